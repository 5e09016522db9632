/*
 * Fills the detail line, contact parts, card, employee and product records with fixed, non-default
 * values, so record tests can compare what survives a copy or an XML round trip against known
 * values. Each Fill function only assigns fields and never clears any, so it expects a freshly
 * built record. FillContact builds on FillName and FillAddress, and FillCard and FillEmployee
 * reuse them, so changing one of those helpers changes every record that nests a name or an
 * address. FillCard appends to OtherContacts, so calling it twice on one card leaves two other
 * contacts.
 */
#pragma once
// Filled records shared by the record tests.
#include "Conduit_Card.h"
#include "Conduit_DetailLines.h"
#include "Conduit_Employee.h"
#include "Conduit_Product.h"
#include "DateTime.h"

inline void FillDetail(TDetailLine& l)
{
    l.Sequence = 3;
    l.TransactionCode = tcSalesFreight;
    l.CategoryCode = QStringLiteral("CAT");
    l.ID = QStringLiteral("P-1");
    // The angle brackets and ampersand are characters that XML markup uses, so a round trip
    // through the XML form also checks that they come back intact.
    l.Description = QStringLiteral("Pipe <20mm> & fittings");
    l.QtyUsed = 2.5;
    // QtyUsed and QtyBilled differ (2.5 and 2), so a swapped or dropped quantity shows up in a
    // comparison.
    l.QtyBilled = 2;
    l.Cost = 1.25;
    l.Price = 3.1;
    l.TaxCode = QStringLiteral("GST");
    l.TaxRate = 10;
    l.TaxAmount = 0.62;
    // The figures agree with each other: QtyBilled 2 times Price 3.1 is 6.2, TaxRate 10 percent of
    // that is 0.62, and 6.2 plus 0.62 gives this Total of 6.82.
    l.Total = 6.82;
    l.AccountCode = QStringLiteral("4-1000");
    l.JobCardID = QStringLiteral("J7");
    l.StageID = QStringLiteral("S1");
    l.VariationID = QStringLiteral("V2");
    l.CustomerID = QStringLiteral("C9");
    l.TypeID = QStringLiteral("T");
    l.AreaID = QStringLiteral("NORTH");
    l.IsHeaderRow = true;
}

inline void FillName(TContactName& n)
{
    n.First = QStringLiteral("John");
    n.Middle = QStringLiteral("Paul");
    n.Last = QStringLiteral("Smith");
}

inline void FillAddress(TContactAddress& a)
{
    a.Street = QStringList{QStringLiteral("Unit 4"), QStringLiteral("12 High St")};
    a.City = QStringLiteral("Sydney");
    a.State = QStringLiteral("NSW");
    a.PostCode = QStringLiteral("2000");
    a.Country = QStringLiteral("Australia");
}

inline void FillContact(TContact& c, const QString& tag)
{
    FillName(c.Name);
    FillAddress(c.DeliveryAddress);
    c.BillingAddress.Street = QStringList{QStringLiteral("PO Box 1")};
    c.BillingAddress.City = QStringLiteral("Perth");
    c.Phone1 = tag + QStringLiteral("-1");
    c.Phone2 = tag + QStringLiteral("-2");
    c.Fax = tag + QStringLiteral("-F");
    c.Mobile = tag + QStringLiteral("-M");
    c.Email = tag + QStringLiteral("@example.com");
    c.Title = QStringLiteral("Manager");
    c.Salutation = QStringLiteral("Mr");
    c.Website = QStringLiteral("www.example.com");
}

inline void FillCard(TCard& c)
{
    c.CardID = QStringLiteral("CUST01");
    c.BillID = QStringLiteral("B1");
    FillContact(c.PrimaryContact, QStringLiteral("P"));
    FillContact(*c.OtherContacts.Add(), QStringLiteral("O1"));
    c.AdditionalIdentifier = QStringLiteral("AI");
    c.OrgName = QStringLiteral("Acme Pty Ltd");
    c.TaxCode = QStringLiteral("GST");
    c.Terms.CodeID = QStringLiteral("30D");
    c.CustomerCode = QStringLiteral("RETAIL");
    c.ABN = QStringLiteral("12 345 678 901");
    c.CreditLimit = 5000.5;
    c.Status = 2;
    c.GeneralNotes = QStringList{QStringLiteral("Gate code 1234"), QStringLiteral("Dog on site")};
    c.TechnicalNotes = QStringList{QStringLiteral("3-phase")};
}

inline void FillEmployee(TEmployee& e)
{
    e.EmployeeID = QStringLiteral("E42");
    FillName(e.Name);
    FillAddress(e.Address);
    e.Phone1 = QStringLiteral("1");
    e.Phone2 = QStringLiteral("2");
    e.Fax = QStringLiteral("3");
    e.Mobile = QStringLiteral("4");
    e.Email = QStringLiteral("e@example.com");
    e.Title = QStringLiteral("Tech");
    // This is a date with no time added; the employee test adds a time part itself to check that
    // Assign keeps it.
    e.DateOfBirth = EncodeDate(1980, 7, 14);
    e.Classification = QStringLiteral("Senior");
    e.LabourType = QStringLiteral("FIELD");
    e.HourlyCost = 42.5;
    e.OverheadCost = 7.25;
    e.PayRate = 55;
    e.Group = QStringLiteral("Service");
}

inline void FillProduct(TProduct& p)
{
    p.ID = QStringLiteral("WID-1");
    p.Description = QStringLiteral("Widget");
    p.Notes = QStringLiteral("Fragile");
    p.UOM = QStringLiteral("EA");
    p.CostPrice = 4.75;
    p.CostTaxCode = QStringLiteral("GST");
    p.SellTaxCode = QStringLiteral("GST");
    p.NonStock = true;
    p.Brand = QStringLiteral("Acme");
    p.Image = QStringLiteral("widget.jpg");
    p.AssetAccount = QStringLiteral("1-1300");
    p.IncomeAccount = QStringLiteral("4-1000");
    p.ExpenseAccount = QStringLiteral("5-1000");
    // The query string holds '?', '=' and '&', so the XML form has to carry them without loss.
    p.URL = QStringLiteral("http://example.com/w?a=1&b=2");
    p.BarCode = QStringLiteral("9300000000001");
    p.Manufacturer = QStringLiteral("Acme Inc");
    p.ManufacturerCode = QStringLiteral("AW1");
    // Two sell prices and two product codes, at indices 0 and 1, let a comparison catch both a
    // lost entry and a swapped order.
    p.SetSellPrice(0, 10);
    p.SetSellPrice(1, 12.5);
    p.SetProductCode(0, QStringLiteral("ALT-A"));
    p.SetProductCode(1, QStringLiteral("ALT-B"));
}
