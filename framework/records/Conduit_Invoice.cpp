/*
 * Builds the sales invoice's text form and its XML and script forms from one field table, and
 * filters invoices in the conduit. AcceptItem checks the date bounds first. It then checks the
 * trimmed From/To bounds through CompareInvoiceNumbers, which compares whole numbers by digit
 * count and then by digits, and other texts left-filled to 100 characters.
 */
#include "Conduit_Invoice.h"
#include "Filter_Invoice.h"
#include "Format.h"
#include "RecordFields.h"

TW_DEFINE_ITEM_CLASS(TInvoice, TConduitItem, QString())
TW_DEFINE_CONDUIT_CLASS(TInvoiceConduit, TConduit, TInvoice, true, true)
TW_REGISTER_CONDUIT(TInvoiceConduit, 2220)

QString InvoiceNumberText(const QString& invoiceID)
{
    QString text = invoiceID.trimmed();
    int skip = 0;
    while (text.size() - skip >= 2 && text[skip] == QLatin1Char('0'))
        ++skip;
    return text.mid(skip);
}

TInvoice::TInvoice(TConduitItemPair* owner, TConduitAccount account)
    : TConduitItem(owner, account), Customer(nullptr, account)
{
}

QString TInvoice::GetAsString() const
{
    // An invoice with lines but no number still gets a text with an empty number: two lines, no ID
    // and customer Acme give "Invoice  to Acme".
    if (Action() == caRead || (InvoiceID.isEmpty() && Lines.Count() == 0))
        return QString();
    // The customer falls back from the organisation name to the primary contact's full name (both
    // trimmed), then to the untrimmed card ID, then to a fixed placeholder.
    QString customer = Customer->OrgName.trimmed();
    if (customer.isEmpty())
        customer = Customer->PrimaryContact.Name.GetFull().trimmed();
    if (customer.isEmpty())
        customer = Customer->CardID;
    if (customer.isEmpty())
        customer = QStringLiteral("(Unknown Customer)");
    return Format(QStringLiteral("Invoice %s to %s"), {InvoiceNumberText(InvoiceID), customer});
}

namespace {
const TRecordFields<TInvoice>& InvoiceFields()
{
    using I = TInvoice;
    static const TRecordFields<I> fields{
        //            script          element        place  member
        Field::Text("OrderNumber", "ORDERNUMBER", 3, &I::OrderNumber),
        Field::Object("Customer", "CUSTOMER", 4, &I::Customer, "TCustomer"),
        Field::Object("SiteAddress", "SITEADDRESS", 5, &I::SiteAddress, "TContactAddress"),
        Field::Date("Date", "DATE", 6, &I::Date),
        Field::Date("DueDate", "DUEDATE", 7, &I::DueDate),
        Field::Text("Description", "DESCRIPTION", 10, &I::Description),
        Field::Text("InvoiceID", "INVOICEID", 1, &I::InvoiceID),
        Field::Text("JobCardID", "JOBCARDID", 2, &I::JobCardID),
        Field::Text("Comment", "COMMENT", 8, &I::Comment),
        Field::Text("Memo", "MEMO", 9, &I::Memo),
        Field::Text("Salesperson", "SALESPERSON", 11, &I::Salesperson, TReadRule::KeepLast),
        Field::List("Lines", "LINE", 16, &I::Lines, "TDetailLines", tcSalesGeneral),
        Field::Float("ExTotal", "EXTOTAL", 12, &I::ExTotal, TReadRule::KeepLast),
        Field::Float("IncTotal", "INCTOTAL", 13, &I::IncTotal, TReadRule::KeepLast),
        Field::Float("TaxTotal", "TAXTOTAL", 14, &I::TaxTotal, TReadRule::KeepLast),
        Field::Text("Location", "LOCATION", 15, &I::Location, TReadRule::KeepLast),
    };
    return fields;
}
} // namespace

TW_DEFINE_FIELD_XML(TInvoice, TConduitItem, InvoiceFields)
TW_DEFINE_FIELD_SCRIPT(TInvoice, TConduitItem, InvoiceFields)

// ---- TInvoiceConduit -------------------------------------------------------------------------------

namespace {
// Digits only after any leading blanks.
bool IsWholeNumber(const QString& text, QStringView& digits)
{
    // Only spaces count as blanks. A tab, a trailing space or a sign means the text is not a whole
    // number, and neither is an empty or all-blank text.
    int start = 0;
    while (start < text.size() && text[start] == QLatin1Char(' '))
        ++start;
    if (start == text.size())
        return false;
    for (int i = start; i < text.size(); ++i)
        if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9'))
            return false;
    // Leading zeros go but the last digit stays, so "000" gives "0". With no leading zeros left,
    // more digits always means a larger number.
    while (start < text.size() - 1 && text[start] == QLatin1Char('0'))
        ++start;
    digits = QStringView(text).mid(start);
    return true;
}

QString FillLeft(const QString& text)
{
    constexpr int width = 100;
    return text.size() >= width ? text : QString(width - text.size(), QLatin1Char(' ')) + text;
}
} // namespace

int CompareInvoiceNumbers(const QString& a, const QString& b)
{
    QStringView da, db;
    // Filled texts compare digits by value only while both fit the fill: "000150" would come after
    // "200" by character code, so whole numbers are compared as numbers.
    if (IsWholeNumber(a, da) && IsWholeNumber(b, db)) {
        // Trace "000150" against "200": the digits "150" and "200" are the same length, so the
        // digit texts decide and the first is smaller. "1000" beats "999" on length alone.
        if (da.size() != db.size())
            return da.size() < db.size() ? -1 : 1;
        return da.compare(db);
    }
    // Spaces sort below digits and letters, so filling puts shorter texts first: "B" comes before
    // "A1", and "A" before "12".
    return FillLeft(a).compare(FillLeft(b), Qt::CaseSensitive);
}

TFilterBase* TInvoiceConduit::CreateFilterFrame(QWidget* owner)
{
    return new TFilterInvoice(owner);
}

bool TInvoiceConduit::AcceptItem(TConduitItem* item)
{
    // Items that are not invoices always pass.
    const auto* invoice = dynamic_cast<const TInvoice*>(item);
    if (!invoice)
        return true;
    if (StartDate > 0 && invoice->Date < StartDate)
        return false;
    // With EndDate 45000, a date of 45001.0 passes and 45001.5 does not.
    if (EndDate > 0 && invoice->Date > EndDate + 1)
        return false;
    // The bounds are trimmed but the invoice ID is not. Leading blanks on the ID only stop
    // mattering when both sides are whole numbers.
    const QString from = FromInvoice.trimmed();
    if (!from.isEmpty() && CompareInvoiceNumbers(invoice->InvoiceID, from) < 0)
        return false;
    const QString to = ToInvoice.trimmed();
    if (!to.isEmpty() && CompareInvoiceNumbers(invoice->InvoiceID, to) > 0)
        return false;
    return true;
}
