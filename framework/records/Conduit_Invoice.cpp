#include "Conduit_Invoice.h"
#include "Filter_Invoice.h"
#include "Format.h"

TW_DEFINE_ITEM_CLASS(TInvoice, TConduitItem, QString())
TW_DEFINE_CONDUIT_CLASS(TInvoiceConduit, TConduit, TInvoice, true, true)
TW_REGISTER_CONDUIT(TInvoiceConduit, 2220)

using namespace XmlForm;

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
    if (Action() == caRead || (InvoiceID.isEmpty() && Lines.Count() == 0))
        return QString();
    QString customer = Customer.OrgName.trimmed();
    if (customer.isEmpty())
        customer = Customer.PrimaryContact.Name.GetFull().trimmed();
    if (customer.isEmpty())
        customer = Customer.CardID;
    if (customer.isEmpty())
        customer = QStringLiteral("(Unknown Customer)");
    return Format(QStringLiteral("Invoice %s to %s"), {InvoiceNumberText(InvoiceID), customer});
}

QString TInvoice::ToXML(const QString& name) const
{
    TXmlDocument doc;
    Begin(doc, TConduitItem::ToXML(name), name);
    TXmlElement& r = doc.Root();
    WriteString(r, QStringLiteral("INVOICEID"), InvoiceID);
    WriteString(r, QStringLiteral("JOBCARDID"), JobCardID);
    WriteString(r, QStringLiteral("ORDERNUMBER"), OrderNumber);
    WriteObject(r, QStringLiteral("CUSTOMER"), Customer);
    WriteObject(r, QStringLiteral("SITEADDRESS"), SiteAddress);
    WriteDateTime(r, QStringLiteral("DATE"), Date);
    WriteDateTime(r, QStringLiteral("DUEDATE"), DueDate);
    WriteString(r, QStringLiteral("COMMENT"), Comment);
    WriteString(r, QStringLiteral("MEMO"), Memo);
    WriteString(r, QStringLiteral("DESCRIPTION"), Description);
    WriteString(r, QStringLiteral("SALESPERSON"), Salesperson);
    WriteFloat(r, QStringLiteral("EXTOTAL"), ExTotal);
    WriteFloat(r, QStringLiteral("INCTOTAL"), IncTotal);
    WriteFloat(r, QStringLiteral("TAXTOTAL"), TaxTotal);
    WriteString(r, QStringLiteral("LOCATION"), Location);
    Lines.WriteEntries(r, QStringLiteral("LINE"));
    return doc.SaveToString();
}

void TInvoice::FromXML(const QString& xml)
{
    TConduitItem::FromXML(xml);
    TXmlDocument doc;
    Load(doc, xml);
    const TXmlElement& r = doc.Root();
    InvoiceID = ReadString(r, QStringLiteral("INVOICEID"));
    JobCardID = ReadString(r, QStringLiteral("JOBCARDID"));
    OrderNumber = ReadString(r, QStringLiteral("ORDERNUMBER"));
    Customer.FromXML(ChildXml(r, QStringLiteral("CUSTOMER")));
    SiteAddress.FromXML(ChildXml(r, QStringLiteral("SITEADDRESS")));
    Date = ReadDateTime(r, QStringLiteral("DATE"));
    DueDate = ReadDateTime(r, QStringLiteral("DUEDATE"));
    Comment = ReadString(r, QStringLiteral("COMMENT"));
    Memo = ReadString(r, QStringLiteral("MEMO"));
    Description = ReadString(r, QStringLiteral("DESCRIPTION"));
    for (int i = 0; i < r.Count(); ++i) {
        const TXmlElement* child = r.Item(i);
        const QString tag = child->Name().trimmed().toUpper();
        if (tag == QStringLiteral("LINE"))
            Lines.Add()->FromXML(child->SaveToString(), tcSalesGeneral);
        else if (tag == QStringLiteral("SALESPERSON"))
            Salesperson = child->Value();
        else if (tag == QStringLiteral("LOCATION"))
            Location = child->Value();
        else if (tag == QStringLiteral("EXTOTAL"))
            ExTotal = TextToFloat(child->Value());
        else if (tag == QStringLiteral("INCTOTAL"))
            IncTotal = TextToFloat(child->Value());
        else if (tag == QStringLiteral("TAXTOTAL"))
            TaxTotal = TextToFloat(child->Value());
    }
}

// ---- TInvoiceConduit -------------------------------------------------------------------------------

namespace {
// Digits only after any leading blanks.
bool IsWholeNumber(const QString& text, QStringView& digits)
{
    int start = 0;
    while (start < text.size() && text[start] == QLatin1Char(' '))
        ++start;
    if (start == text.size())
        return false;
    for (int i = start; i < text.size(); ++i)
        if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9'))
            return false;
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
}  // namespace

int CompareInvoiceNumbers(const QString& a, const QString& b)
{
    QStringView da, db;
    // Filled texts compare digits by value only while both fit the fill: "000150" would come after
    // "200" by character code, so whole numbers are compared as numbers.
    if (IsWholeNumber(a, da) && IsWholeNumber(b, db)) {
        if (da.size() != db.size())
            return da.size() < db.size() ? -1 : 1;
        return da.compare(db);
    }
    return FillLeft(a).compare(FillLeft(b), Qt::CaseSensitive);
}

TFilterBase* TInvoiceConduit::CreateFilterFrame(QWidget* owner)
{
    return new TFilterInvoice(owner);
}

bool TInvoiceConduit::AcceptItem(TConduitItem* item)
{
    const auto* invoice = dynamic_cast<const TInvoice*>(item);
    if (!invoice)
        return true;
    if (StartDate > 0 && invoice->Date < StartDate)
        return false;
    if (EndDate > 0 && invoice->Date > EndDate + 1)
        return false;
    const QString from = FromInvoice.trimmed();
    if (!from.isEmpty() && CompareInvoiceNumbers(invoice->InvoiceID, from) < 0)
        return false;
    const QString to = ToInvoice.trimmed();
    if (!to.isEmpty() && CompareInvoiceNumbers(invoice->InvoiceID, to) > 0)
        return false;
    return true;
}
