#include "Conduit_Quotation.h"
#include "Filter_Quotation.h"
#include "Format.h"

TW_DEFINE_BASE_CLASS(TQuotationNote, TBaseClass)
TW_DEFINE_BASE_CLASS(TQuotationNotes, TBaseClass)
TW_DEFINE_ITEM_CLASS(TQuotation, TConduitItem, QString())
TW_DEFINE_CONDUIT_CLASS(TQuotationConduit, TConduit, TQuotation, true, true)
TW_REGISTER_CONDUIT(TQuotationConduit, 2000)

using namespace XmlForm;

// ---- TQuotationNote --------------------------------------------------------------------------------

QString TQuotationNote::ToXML(const QString& name) const
{
    TXmlDocument doc;
    Begin(doc, QString(), name);
    TXmlElement& r = doc.Root();
    WriteDateTime(r, QStringLiteral("DATE"), Date);
    WriteString(r, QStringLiteral("USERID"), UserID);
    WriteString(r, QStringLiteral("NOTE"), Note);
    return doc.SaveToString();
}

void TQuotationNote::FromXML(const QString& xml)
{
    TXmlDocument doc;
    Load(doc, xml);
    const TXmlElement& r = doc.Root();
    Date = ReadDateTime(r, QStringLiteral("DATE"));
    UserID = ReadString(r, QStringLiteral("USERID"));
    Note = ReadString(r, QStringLiteral("NOTE")).trimmed();
}

int TQuotationNotes::IndexOf(const TQuotationNote* note) const
{
    if (!note)
        return -1;
    const QString xml = note->ToXML(QStringLiteral("note"));
    for (int i = 0; i < Count(); ++i)
        if (m_items[size_t(i)]->ToXML(QStringLiteral("note")) == xml)
            return i;
    return -1;
}

void TQuotationNotes::Sort()
{
    // Exchange the first neighbours out of order, then look again. Every pair before the exchanged
    // one was in order and is unchanged, so the search resumes one place before it.
    int i = 0;
    while (i + 1 < Count()) {
        TQuotationNote& a = *m_items[size_t(i)];
        TQuotationNote& b = *m_items[size_t(i) + 1];
        if (a.Date > b.Date) {
            const QString xa = a.ToXML(QStringLiteral("note"));
            const QString xb = b.ToXML(QStringLiteral("note"));
            a.FromXML(xb);
            b.FromXML(xa);
            i = i > 0 ? i - 1 : 0;
        } else {
            ++i;
        }
    }
}

// ---- TQuotation ------------------------------------------------------------------------------------

TQuotation::TQuotation(TConduitItemPair* owner, TConduitAccount account)
    : TConduitItem(owner, account), Customer(nullptr, account), Account(nullptr, account),
      Site(nullptr, account), Employee(nullptr, account)
{
}

QString TQuotation::GetAsString() const
{
    if (Action() == caRead)
        return QString();
    QString text = Customer.GetAsString().trimmed();
    const QString title = Title.trimmed();
    if (!title.isEmpty()) {
        if (!text.isEmpty())
            text += QStringLiteral(" - ");
        text += title;
    }
    return text;
}

QString TQuotation::ToXML(const QString& name) const
{
    TXmlDocument doc;
    Begin(doc, TConduitItem::ToXML(name), name);
    TXmlElement& r = doc.Root();
    WriteObject(r, QStringLiteral("CUSTOMER"), Customer);
    WriteObject(r, QStringLiteral("ACCOUNT"), Account);
    WriteObject(r, QStringLiteral("SITE"), Site);
    WriteObject(r, QStringLiteral("EMPLOYEE"), Employee);
    WriteString(r, QStringLiteral("ID"), ID);
    WriteString(r, QStringLiteral("TITLE"), Title);
    WriteString(r, QStringLiteral("INTERNALREFERENCE"), InternalReference);
    WriteString(r, QStringLiteral("CUSTOMERREFERENCE"), CustomerReference);
    WriteString(r, QStringLiteral("BOOKREFERENCE"), BookReference);
    WriteString(r, QStringLiteral("DESCRIPTION"), LinesToText(Description));
    WriteDateTime(r, QStringLiteral("DATE"), Date);
    WriteFloat(r, QStringLiteral("PARTS"), Parts);
    WriteFloat(r, QStringLiteral("LABOUR"), Labour);
    WriteFloat(r, QStringLiteral("COST"), Cost);
    WriteString(r, QStringLiteral("STATUS"), Status);
    Notes.WriteEntries(r, QStringLiteral("NOTE"));
    Tasks.WriteEntries(r, QStringLiteral("TASK"));
    Appointments.WriteEntries(r, QStringLiteral("APPOINTMENT"));
    return doc.SaveToString();
}

void TQuotation::FromXML(const QString& xml)
{
    TConduitItem::FromXML(xml);
    TXmlDocument doc;
    Load(doc, xml);
    const TXmlElement& r = doc.Root();
    Customer.FromXML(ChildXml(r, QStringLiteral("CUSTOMER")));
    Account.FromXML(ChildXml(r, QStringLiteral("ACCOUNT")));
    Site.FromXML(ChildXml(r, QStringLiteral("SITE")));
    Employee.FromXML(ChildXml(r, QStringLiteral("EMPLOYEE")));
    ID = ReadString(r, QStringLiteral("ID"));
    Title = ReadString(r, QStringLiteral("TITLE"));
    InternalReference = ReadString(r, QStringLiteral("INTERNALREFERENCE"));
    CustomerReference = ReadString(r, QStringLiteral("CUSTOMERREFERENCE"));
    BookReference = ReadString(r, QStringLiteral("BOOKREFERENCE"));
    Description = TextToLines(ReadString(r, QStringLiteral("DESCRIPTION")));
    Date = ReadDateTime(r, QStringLiteral("DATE"));
    Parts = ReadFloat(r, QStringLiteral("PARTS"));
    Labour = ReadFloat(r, QStringLiteral("LABOUR"));
    Cost = ReadFloat(r, QStringLiteral("COST"));
    Status = ReadString(r, QStringLiteral("STATUS"));
    for (int i = 0; i < r.Count(); ++i) {
        const TXmlElement* child = r.Item(i);
        const QString tag = child->Name().trimmed().toUpper();
        if (tag == QStringLiteral("NOTE"))
            Notes.Add()->FromXML(child->SaveToString());
        else if (tag == QStringLiteral("TASK"))
            Tasks.Add()->FromXML(child->SaveToString());
        else if (tag == QStringLiteral("APPOINTMENT"))
            Appointments.Add()->FromXML(child->SaveToString());
    }
}

// ---- TQuotationConduit -----------------------------------------------------------------------------

TFilterBase* TQuotationConduit::CreateFilterFrame(QWidget* owner)
{
    return new TFilterQuotation(owner);
}

bool TQuotationConduit::AcceptItem(TConduitItem* item)
{
    if (EmployeeID == QStringLiteral("*"))
        return true;
    const auto* quotation = dynamic_cast<const TQuotation*>(item);
    return quotation && quotation->Employee.EmployeeID == EmployeeID;
}
