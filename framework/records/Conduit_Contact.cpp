#include "Conduit_Contact.h"
#include "Format.h"
#include "IniFile.h"

TW_DEFINE_BASE_CLASS(TContactName, TBaseClass)
TW_DEFINE_BASE_CLASS(TContactAddress, TBaseClass)
TW_DEFINE_BASE_CLASS(TContact, TBaseClass)
TW_DEFINE_BASE_CLASS(TContacts, TBaseClass)

using namespace XmlForm;

QString LocaleTableFileName()
{
    return ProfileDir() + QStringLiteral("locale.dat");
}

// ---- TContactName ----------------------------------------------------------------------------------

QString TContactName::GetFull() const
{
    if (!Middle.isEmpty())
        return First + QLatin1Char(' ') + Middle + QLatin1Char(' ') + Last;
    return First + QLatin1Char(' ') + Last;
}

void TContactName::SetFull(const QString& value)
{
    QString text = value;
    const int comma = text.indexOf(QLatin1Char(','));
    if (comma >= 0)
        text = text.mid(comma + 1).trimmed() + QLatin1Char(' ') + text.left(comma).trimmed();
    text.replace(QLatin1Char(' '), QLatin1Char('\n'));
    const QStringList words = TextToLines(text);
    First.clear();
    Middle.clear();
    Last.clear();
    if (!words.isEmpty()) {
        First = words[0];
        int next = 1;
        if (words.size() - next > 1)
            Middle = words[next++];
        for (; next < words.size(); ++next)
            Last += QLatin1Char(' ') + words[next];
    }
    First = First.trimmed();
    Middle = Middle.trimmed();
    Last = Last.trimmed();
}

QString TContactName::ToXML(const QString& name) const
{
    TXmlDocument doc;
    Begin(doc, QString(), name);
    TXmlElement& r = doc.Root();
    WriteString(r, QStringLiteral("FIRST"), First);
    // Stored files carry the middle name with one trailing blank.
    WriteString(r, QStringLiteral("MIDDLE"), Middle + QLatin1Char(' '));
    WriteString(r, QStringLiteral("LAST"), Last);
    return doc.SaveToString();
}

void TContactName::FromXML(const QString& xml)
{
    TXmlDocument doc;
    Load(doc, xml);
    const TXmlElement& r = doc.Root();
    SetFull(r.Value());
    if (!GetFull().trimmed().isEmpty())
        return;
    First = ReadString(r, QStringLiteral("FIRST"));
    Middle = ReadString(r, QStringLiteral("MIDDLE"));
    // Drop the blank the writer adds, so that copies of copies stay equal.
    if (Middle.endsWith(QLatin1Char(' ')))
        Middle.chop(1);
    Last = ReadString(r, QStringLiteral("LAST"));
}

// ---- TContactAddress -------------------------------------------------------------------------------

void TContactAddress::ToLines(QStringList& lines) const
{
    lines = Street;
    lines << (City + QStringLiteral("  ") + State + QStringLiteral("  ") + PostCode).toUpper();
    if (!Country.trimmed().isEmpty())
        lines << Country.toUpper();
}

void TContactAddress::FromLines(const QStringList& lines)
{
    const TIniFile table(LocaleTableFileName());
    FromLines(lines, table);
}

void TContactAddress::FromLines(const QStringList& lines, const TIniFile& table)
{
    QStringList work;
    for (const QString& line : lines)
        if (!line.trimmed().isEmpty())
            work << line;
    if (work.isEmpty())
        return;

    Country = table.ReadString(QStringLiteral("Countries"), work.last(), QString());
    if (!Country.isEmpty())
        work.removeLast();

    if (!work.isEmpty()) {
        QString cityLine = work.last();
        cityLine.replace(QLatin1Char(','), QLatin1Char(' '));
        cityLine = QLatin1Char(' ') + cityLine + QLatin1Char(' ');
        const QStringList states = table.ReadSection(QStringLiteral("States"));
        for (const QString& key : states) {
            const int at = cityLine.indexOf(QLatin1Char(' ') + key + QLatin1Char(' '), 0, Qt::CaseSensitive);
            if (at < 0)
                continue;
            City = cityLine.left(at + 1).trimmed();
            State = table.ReadString(QStringLiteral("States"), key, QString());
            if (State.isEmpty())
                State = key;
            PostCode = cityLine.mid(at + 1 + key.size()).trimmed();
            work.removeLast();
            break;
        }
    }
    Street = work;
}

QString TContactAddress::ToXML(const QString& name) const
{
    TXmlDocument doc;
    Begin(doc, QString(), name);
    TXmlElement& r = doc.Root();
    WriteString(r, QStringLiteral("STREET"), LinesToText(Street));
    WriteString(r, QStringLiteral("CITY"), City);
    WriteString(r, QStringLiteral("STATE"), State);
    WriteString(r, QStringLiteral("POSTCODE"), PostCode);
    WriteString(r, QStringLiteral("COUNTRY"), Country);
    return doc.SaveToString();
}

void TContactAddress::FromXML(const QString& xml)
{
    TXmlDocument doc;
    Load(doc, xml);
    const TXmlElement& r = doc.Root();
    Street = TextToLines(ReadString(r, QStringLiteral("STREET")));
    City = ReadString(r, QStringLiteral("CITY"));
    State = ReadString(r, QStringLiteral("STATE"));
    PostCode = ReadString(r, QStringLiteral("POSTCODE"));
    Country = ReadString(r, QStringLiteral("COUNTRY"));
}

// ---- TContact --------------------------------------------------------------------------------------

QString TContact::ToXML(const QString& name) const
{
    TXmlDocument doc;
    Begin(doc, QString(), name);
    TXmlElement& r = doc.Root();
    WriteObject(r, QStringLiteral("NAME"), Name);
    WriteObject(r, QStringLiteral("DELIVERYADDRESS"), DeliveryAddress);
    WriteObject(r, QStringLiteral("BILLINGADDRESS"), BillingAddress);
    WriteString(r, QStringLiteral("PHONE1"), Phone1);
    WriteString(r, QStringLiteral("PHONE2"), Phone2);
    WriteString(r, QStringLiteral("FAX"), Fax);
    WriteString(r, QStringLiteral("MOBILE"), Mobile);
    WriteString(r, QStringLiteral("EMAIL"), Email);
    WriteString(r, QStringLiteral("TITLE"), Title);
    WriteString(r, QStringLiteral("SALUTATION"), Salutation);
    WriteString(r, QStringLiteral("WEBSITE"), Website);
    return doc.SaveToString();
}

void TContact::FromXML(const QString& xml)
{
    TXmlDocument doc;
    Load(doc, xml);
    const TXmlElement& r = doc.Root();
    Name.FromXML(ChildXml(r, QStringLiteral("NAME")));
    DeliveryAddress.FromXML(ChildXml(r, QStringLiteral("DELIVERYADDRESS")));
    BillingAddress.FromXML(ChildXml(r, QStringLiteral("BILLINGADDRESS")));
    Phone1 = ReadString(r, QStringLiteral("PHONE1"));
    Phone2 = ReadString(r, QStringLiteral("PHONE2"));
    Fax = ReadString(r, QStringLiteral("FAX"));
    Mobile = ReadString(r, QStringLiteral("MOBILE"));
    Email = ReadString(r, QStringLiteral("EMAIL"));
    Title = ReadString(r, QStringLiteral("TITLE"));
    Salutation = ReadString(r, QStringLiteral("SALUTATION"));
    if (!Entries(r, QStringLiteral("WEBSITE")).isEmpty())
        Website = ReadString(r, QStringLiteral("WEBSITE"));
}

void TContacts::ReadEntries(const TXmlElement& root, const QString& name)
{
    for (TXmlElement* e : Entries(root, name))
        Add()->FromXML(e->SaveToString());
}
