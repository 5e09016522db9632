/*
 * Merges one record into another, taking only what the source actually gives: text and line lists
 * count when they have non-blank text, numbers when they are nonzero, and anything else leaves the
 * held value alone. Names, addresses and card terms are taken as a block whenever any part of them
 * is given, so the blank parts of that block overwrite the held ones. Contacts, cards and
 * employees merge their nested name and address parts through those same block rules. A few flags
 * and enumerations have no "not given" state and are always copied.
 */
#include "RecordMerge.h"
#include "Conduit_Card.h"
#include "Conduit_Employee.h"
#include "Conduit_GLCode.h"
#include "Conduit_JobCode.h"
#include "Conduit_LabourCode.h"
#include "Conduit_PaymentCode.h"
#include "Conduit_Product.h"
#include "Conduit_ProductCode.h"
#include "Conduit_TaxCode.h"
#include "Conduit_TermsCode.h"

namespace {

// Blank-only text such as "  " counts as not given, so it never overwrites a held value.
bool Given(const QString& text)
{
    return !text.trimmed().isEmpty();
}

// A list counts as given when any line has non-blank text; a list of only blank lines leaves the
// held list as it is.
bool Given(const QStringList& lines)
{
    for (const QString& line : lines)
        if (Given(line))
            return true;
    return false;
}

// Picks the QString or QStringList overload of Given; a given list replaces the held list whole
// and is not appended to it.
template <typename T>
void Take(T& into, const T& from)
{
    if (Given(from))
        into = from;
}

// Zero means not given, so merging can never set a held number back to zero.
void TakeNumber(double& into, double from)
{
    if (from != 0)
        into = from;
}

void TakeNumber(int& into, int from)
{
    if (from != 0)
        into = from;
}

// Null when code is not of kind Code, which lets the code merge apply each kind's own fields only
// to that kind.
template <typename Code>
const Code* As(const TCustomCode& code)
{
    return dynamic_cast<const Code*>(&code);
}

} // namespace

void MergeGiven(TContactName& into, const TContactName& from)
{
    // The name parts move together: a source with only First "Ann" also sets Middle and Last to
    // the source's blanks.
    if (Given(from.First) || Given(from.Middle) || Given(from.Last)) {
        into.First = from.First;
        into.Middle = from.Middle;
        into.Last = from.Last;
    }
}

void MergeGiven(TContactAddress& into, const TContactAddress& from)
{
    // The five address lines likewise move as one block, while Area and MapReference are merged on
    // their own.
    if (Given(from.Street) || Given(from.City) || Given(from.State) || Given(from.PostCode) || Given(from.Country)) {
        into.Street = from.Street;
        into.City = from.City;
        into.State = from.State;
        into.PostCode = from.PostCode;
        into.Country = from.Country;
    }
    Take(into.Area, from.Area);
    Take(into.MapReference, from.MapReference);
}

void MergeGiven(TContact& into, const TContact& from)
{
    MergeGiven(into.Name, from.Name);
    MergeGiven(into.DeliveryAddress, from.DeliveryAddress);
    MergeGiven(into.BillingAddress, from.BillingAddress);
    Take(into.Phone1, from.Phone1);
    Take(into.Phone2, from.Phone2);
    Take(into.Fax, from.Fax);
    Take(into.Mobile, from.Mobile);
    Take(into.Email, from.Email);
    Take(into.Title, from.Title);
    Take(into.Salutation, from.Salutation);
    Take(into.Website, from.Website);
}

void MergeGiven(TCard& into, const TCard& from)
{
    Take(into.CardID, from.CardID);
    Take(into.BillID, from.BillID);
    MergeGiven(into.PrimaryContact, from.PrimaryContact);
    Take(into.AdditionalIdentifier, from.AdditionalIdentifier);
    Take(into.OrgName, from.OrgName);
    Take(into.TaxCode, from.TaxCode);
    // Terms follow their CodeID: Days and Base come with it even when zero, and without a CodeID
    // all three stay as held.
    if (Given(from.Terms.CodeID)) {
        into.Terms.CodeID = from.Terms.CodeID;
        into.Terms.Days = from.Terms.Days;
        into.Terms.Base = from.Terms.Base;
    }
    Take(into.CustomerCode, from.CustomerCode);
    Take(into.ABN, from.ABN);
    TakeNumber(into.CreditLimit, from.CreditLimit);
    TakeNumber(into.Status, from.Status);
    Take(into.GeneralNotes, from.GeneralNotes);
    Take(into.TechnicalNotes, from.TechnicalNotes);
}

void MergeGiven(TEmployee& into, const TEmployee& from)
{
    Take(into.EmployeeID, from.EmployeeID);
    MergeGiven(into.Name, from.Name);
    MergeGiven(into.Address, from.Address);
    Take(into.Phone1, from.Phone1);
    Take(into.Phone2, from.Phone2);
    Take(into.Fax, from.Fax);
    Take(into.Mobile, from.Mobile);
    Take(into.Email, from.Email);
    Take(into.Title, from.Title);
    TakeNumber(into.DateOfBirth, from.DateOfBirth);
    Take(into.Classification, from.Classification);
    Take(into.LabourType, from.LabourType);
    TakeNumber(into.HourlyCost, from.HourlyCost);
    TakeNumber(into.OverheadCost, from.OverheadCost);
    TakeNumber(into.PayRate, from.PayRate);
    Take(into.Group, from.Group);
}

void MergeGiven(TProduct& into, const TProduct& from)
{
    Take(into.ID, from.ID);
    Take(into.Description, from.Description);
    Take(into.Notes, from.Notes);
    Take(into.UOM, from.UOM);
    TakeNumber(into.CostPrice, from.CostPrice);
    Take(into.CostTaxCode, from.CostTaxCode);
    Take(into.SellTaxCode, from.SellTaxCode);
    // NonStock has no "not given" state, so the source's flag always replaces the held one.
    into.NonStock = from.NonStock;
    Take(into.Brand, from.Brand);
    Take(into.Image, from.Image);
    Take(into.AssetAccount, from.AssetAccount);
    Take(into.IncomeAccount, from.IncomeAccount);
    Take(into.ExpenseAccount, from.ExpenseAccount);
    Take(into.URL, from.URL);
    Take(into.BarCode, from.BarCode);
    Take(into.Manufacturer, from.Manufacturer);
    Take(into.ManufacturerCode, from.ManufacturerCode);
    // The loop runs over the source's counts, and each non-blank code or nonzero price replaces
    // into's entry at the same index.
    for (int i = 0; i < from.ProductCodeCount(); ++i)
        if (Given(from.GetProductCode(i)))
            into.SetProductCode(i, from.GetProductCode(i));
    for (int i = 0; i < from.SellPriceCount(); ++i)
        if (from.GetSellPrice(i) != 0)
            into.SetSellPrice(i, from.GetSellPrice(i));
}

void MergeGiven(TCustomCode& into, const TCustomCode& from)
{
    Take(into.CodeID, from.CodeID);
    Take(into.Description, from.Description);
    // Only from's kind is tested and into is cast to that same kind, so both codes must be of one
    // kind.
    if (const auto* gl = As<TGLCode>(from))
        Take(static_cast<TGLCode&>(into).AccountType, gl->AccountType);
    if (const auto* job = As<TJobCode>(from))
        TakeNumber(static_cast<TJobCode&>(into).Color, job->Color);
    if (const auto* tax = As<TTaxCode>(from))
        TakeNumber(static_cast<TTaxCode&>(into).Rate, tax->Rate);
    if (const auto* labour = As<TLabourCode>(from))
        TakeNumber(static_cast<TLabourCode&>(into).Rate, labour->Rate);
    // PaymentType, and Base below, are copied without any "given" test.
    if (const auto* payment = As<TPaymentCode>(from))
        static_cast<TPaymentCode&>(into).PaymentType = payment->PaymentType;
    if (const auto* terms = As<TTermsCode>(from)) {
        auto& held = static_cast<TTermsCode&>(into);
        TakeNumber(held.Days, terms->Days);
        held.Base = terms->Base;
    }
    if (const auto* product = As<TProductCode>(from))
        Take(static_cast<TProductCode&>(into).ParentCode, product->ParentCode);
}
