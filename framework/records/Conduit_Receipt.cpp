#include "Conduit_Receipt.h"
#include "Conduit_Invoice.h"
#include "Format.h"

TW_DEFINE_BASE_CLASS(TReceiptItem, TBaseClass)
TW_DEFINE_BASE_CLASS(TReceiptItems, TBaseClass)
TW_DEFINE_ITEM_CLASS(TReceipt, TConduitItem, QString())
TW_DEFINE_CONDUIT_CLASS(TReceiptConduit, TConduit, TReceipt, true, true)
TW_REGISTER_CONDUIT(TReceiptConduit, 2300)

using namespace XmlForm;

// ---- TReceiptItem ----------------------------------------------------------------------------------

QString TReceiptItem::ToXML(const QString& name) const
{
    TXmlDocument doc;
    Begin(doc, QString(), name);
    TXmlElement& r = doc.Root();
    WriteString(r, QStringLiteral("INVOICEID"), InvoiceID);
    WriteString(r, QStringLiteral("PAYMENTCODE"), PaymentCode);
    WriteEnum(r, QStringLiteral("PAYMENTTYPE"), PaymentType);
    WriteString(r, QStringLiteral("CATEGORYCODE"), CategoryCode);
    WriteDateTime(r, QStringLiteral("DATE"), Date);
    WriteFloat(r, QStringLiteral("AMOUNT"), Amount);
    WriteString(r, QStringLiteral("ACCOUNTCODE"), AccountCode);
    WriteString(r, QStringLiteral("BANKACCOUNTNUMBER"), BankAccountNumber);
    WriteString(r, QStringLiteral("BANKACCOUNTNAME"), BankAccountName);
    WriteString(r, QStringLiteral("BANKNAME"), BankName);
    WriteString(r, QStringLiteral("BANKBRANCH"), BankBranch);
    WriteString(r, QStringLiteral("CHEQUENUMBER"), ChequeNumber);
    WriteString(r, QStringLiteral("NOTES"), Notes);
    WriteString(r, QStringLiteral("REFERENCE"), Reference);
    WriteString(r, QStringLiteral("CARDHOLDER"), CardHolder);
    WriteString(r, QStringLiteral("CARDNUMBER"), CardNumber);
    WriteString(r, QStringLiteral("EXPIRYDATE"), ExpiryDate);
    WriteString(r, QStringLiteral("AUTHORISATION"), Authorisation);
    return doc.SaveToString();
}

void TReceiptItem::FromXML(const QString& xml)
{
    TXmlDocument doc;
    Load(doc, xml);
    const TXmlElement& r = doc.Root();
    InvoiceID = ReadString(r, QStringLiteral("INVOICEID"));
    PaymentCode = ReadString(r, QStringLiteral("PAYMENTCODE"));
    // One byte, as stored: a missing element (-1) reads as 255.
    PaymentType = TPaymentType(quint8(ReadInteger(r, QStringLiteral("PAYMENTTYPE"))));
    CategoryCode = ReadString(r, QStringLiteral("CATEGORYCODE"));
    Date = ReadDateTime(r, QStringLiteral("DATE"));
    Amount = ReadFloat(r, QStringLiteral("AMOUNT"));
    AccountCode = ReadString(r, QStringLiteral("ACCOUNTCODE"));
    BankAccountNumber = ReadString(r, QStringLiteral("BANKACCOUNTNUMBER"));
    BankAccountName = ReadString(r, QStringLiteral("BANKACCOUNTNAME"));
    BankName = ReadString(r, QStringLiteral("BANKNAME"));
    BankBranch = ReadString(r, QStringLiteral("BANKBRANCH"));
    ChequeNumber = ReadString(r, QStringLiteral("CHEQUENUMBER"));
    Notes = ReadString(r, QStringLiteral("NOTES"));
    Reference = ReadString(r, QStringLiteral("REFERENCE"));
    CardHolder = ReadString(r, QStringLiteral("CARDHOLDER"));
    CardNumber = ReadString(r, QStringLiteral("CARDNUMBER"));
    ExpiryDate = ReadString(r, QStringLiteral("EXPIRYDATE"));
    Authorisation = ReadString(r, QStringLiteral("AUTHORISATION"));
}

double TReceiptItems::Total() const
{
    double sum = 0;
    for (const auto& item : m_items)
        sum += item->Amount;
    return sum;
}

// ---- TReceipt --------------------------------------------------------------------------------------

TReceipt::TReceipt(TConduitItemPair* owner, TConduitAccount account)
    : TConduitItem(owner, account), Customer(nullptr, account)
{
}

QString TReceipt::GetAsString() const
{
    if (Action() == caRead || Items.Count() == 0)
        return QString();
    QString text = Format(QStringLiteral("%s Payment"), {Items[0]->PaymentCode});
    if (Items.Count() == 1)
        return text + Format(QStringLiteral(" for Invoice %s"), {InvoiceNumberText(Items[0]->InvoiceID)});
    text += Format(QStringLiteral(" for Invoices %s"), {InvoiceNumberText(Items[0]->InvoiceID)});
    for (int i = 1; i < Items.Count(); ++i)
        text += Format(QStringLiteral(", %s"), {InvoiceNumberText(Items[i]->InvoiceID)});
    return text;
}

TDateTime TReceipt::GetDisplayDate() const
{
    return Items.Count() > 0 ? Items[0]->Date : 0;
}

QString TReceipt::ToXML(const QString& name) const
{
    TXmlDocument doc;
    Begin(doc, TConduitItem::ToXML(name), name);
    TXmlElement& r = doc.Root();
    WriteString(r, QStringLiteral("BATCHID"), BatchID);
    WriteObject(r, QStringLiteral("CUSTOMER"), Customer);
    Items.WriteEntries(r, QStringLiteral("LINE"));
    return doc.SaveToString();
}

void TReceipt::FromXML(const QString& xml)
{
    TConduitItem::FromXML(xml);
    TXmlDocument doc;
    Load(doc, xml);
    const TXmlElement& r = doc.Root();
    BatchID = ReadString(r, QStringLiteral("BATCHID"));
    Customer.FromXML(ChildXml(r, QStringLiteral("CUSTOMER")));
    for (TXmlElement* e : Entries(r, QStringLiteral("LINE")))
        Items.Add()->FromXML(e->SaveToString());
}
