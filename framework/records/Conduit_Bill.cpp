/*
 * Defines the supplier-invoice record kind, registers its conduit at priority 2600, and describes
 * its fields once in a table that drives both its XML form and its script bindings. The display
 * text names the supplier by organisation, or else by card ID.
 */
#include "Conduit_Bill.h"
#include "Format.h"
#include "RecordFields.h"

TW_DEFINE_ITEM_CLASS(TBill, TConduitItem, QStringLiteral("Supplier Invoices"))
TW_DEFINE_CONDUIT_CLASS(TBillConduit, TConduit, TBill, true, true)
TW_REGISTER_CONDUIT(TBillConduit, 2600)

TBill::TBill(TConduitItemPair* owner, TConduitAccount account)
    : TConduitItem(owner, account), Supplier(nullptr, account)
{
}

QString TBill::GetAsString() const
{
    if (Action() == caRead)
        return QString();
    // An organisation name of only blanks falls back to the card ID, e.g. OrgName "  " with CardID
    // "S01" and BillID "123" gives "Invoice 123 from S01".
    QString supplier = Supplier.OrgName.trimmed();
    if (supplier.isEmpty())
        supplier = Supplier.CardID;
    // No leading blank: the name stands in lists and reports beside every other record's.
    QString text = Format(QStringLiteral("Invoice %s from %s"), {BillID, supplier});
    // A purchase ID made of blanks adds nothing; otherwise it is appended as written, without
    // trimming.
    if (!PurchaseID.trimmed().isEmpty())
        text += Format(QStringLiteral(" (PO %s)"), {PurchaseID});
    return text;
}

namespace {
const TRecordFields<TBill>& BillFields()
{
    using B = TBill;
    // A function-local static, so the table is built on the first call and the same one serves
    // every later call, for XML and script alike.
    static const TRecordFields<B> fields{
        //            script         element       place  member
        Field::Text("BillID", "BILLID", 1, &B::BillID),
        Field::Text("PurchaseID", "PURCHASEID", 2, &B::PurchaseID),
        Field::Object("Supplier", "SUPPLIER", 3, &B::Supplier, "TSupplier"),
        Field::Date("Date", "DATE", 4, &B::Date),
        Field::Date("DueDate", "DUEDATE", 5, &B::DueDate),
        Field::Text("Description", "DESCRIPTION", 6, &B::Description),
        Field::Text("Memo", "MEMO", 7, &B::Memo),
        Field::List("Lines", "LINE", 11, &B::Lines, "TMaterialLines", tcPurchaseMaterial),
        Field::Float("ExTotal", "EXTOTAL", 8, &B::ExTotal, TReadRule::KeepLast),
        Field::Float("IncTotal", "INCTOTAL", 9, &B::IncTotal, TReadRule::KeepLast),
        Field::Float("TaxTotal", "TAXTOTAL", 10, &B::TaxTotal, TReadRule::KeepLast),
    };
    return fields;
}
} // namespace

TW_DEFINE_FIELD_XML(TBill, TConduitItem, BillFields)
TW_DEFINE_FIELD_SCRIPT(TBill, TConduitItem, BillFields)
