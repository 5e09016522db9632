/*
 * Implements the name, address and contact records: joining and splitting names, parsing free
 * address lines against a locale table, and their XML forms and script classes. TContactName
 * writes and reads its three parts by hand. Address and contact map their members through static
 * field tables, which are handed to TW_DEFINE_PART_XML and published to scripts. Address parsing
 * drops blank lines, takes a known country off the last line, then looks in the new last line for
 * a state key to split off city, state and post code; the lines left over become the street.
 */
#include "Conduit_Contact.h"
#include "Format.h"
#include "IniFile.h"
#include "RecordFields.h"

TW_DEFINE_BASE_CLASS(TContactName, TBaseClass)
TW_DEFINE_BASE_CLASS(TContactAddress, TBaseClass)
TW_DEFINE_BASE_CLASS(TContact, TBaseClass)
TW_DEFINE_BASE_CLASS(TContacts, TBaseClass)

using namespace XmlForm;

QString LocaleTableFileName()
{
    // The file name is appended directly, so the folder text must already end with a separator.
    return ProfileDir() + QStringLiteral("locale.dat");
}

// ---- TContactName ----------------------------------------------------------------------------------

void TContacts::CopyFrom(const TContacts& other)
{
    // Without this guard, Clear() would empty the source before anything was copied from it.
    if (&other == this)
        return;
    Clear();
    m_items.reserve(other.m_items.size());
    // Each contact is copied by assignment into a newly added item, so the two lists share no
    // items.
    for (const auto& contact : other)
        *Add() = *contact;
}

// Nothing is trimmed, so an empty First gives a leading blank: First "" and Last "Smith" give "
// Smith".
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
    // Only the first comma counts. "Smith, John Paul" has its comma at 5 and becomes "John Paul
    // Smith".
    if (comma >= 0)
        text = text.mid(comma + 1).trimmed() + QLatin1Char(' ') + text.left(comma).trimmed();
    // Blanks become line breaks so that TextToLines returns one entry per word.
    text.replace(QLatin1Char(' '), QLatin1Char('\n'));
    const QStringList words = TextToLines(text);
    First.clear();
    Middle.clear();
    Last.clear();
    if (!words.isEmpty()) {
        First = words[0];
        int next = 1;
        // A middle name is taken only when at least two words follow the first. "John Smith"
        // leaves Middle empty and Last " Smith". "John Paul van Dyke" gives Middle "Paul" and Last
        // " van Dyke".
        if (words.size() - next > 1)
            Middle = words[next++];
        for (; next < words.size(); ++next)
            Last += QLatin1Char(' ') + words[next];
    }
    // Trimming removes the leading blank that the loop adds to Last.
    First = First.trimmed();
    Middle = Middle.trimmed();
    Last = Last.trimmed();
}

QString TContactName::ToXML(const QString& name) const
{
    return ObjectToXML(*this, name);
}

void TContactName::FromXML(const QString& xml)
{
    ObjectFromXML(*this, xml);
}

void TContactName::WriteXml(TXmlElement& root) const
{
    WriteString(root, QStringLiteral("FIRST"), First);
    // Stored files carry the middle name with one trailing blank.
    WriteString(root, QStringLiteral("MIDDLE"), Middle + QLatin1Char(' '));
    WriteString(root, QStringLiteral("LAST"), Last);
}

void TContactName::ReadXml(const TXmlElement& root)
{
    // The element's own text is tried first as a full name, and SetFull clears all three parts
    // before it splits.
    SetFull(root.Value());
    // With all parts empty GetFull returns " ", so the trim is needed for the parts to be read
    // from the child elements.
    if (!GetFull().trimmed().isEmpty())
        return;
    First = ReadString(root, QStringLiteral("FIRST"));
    Middle = ReadString(root, QStringLiteral("MIDDLE"));
    // Drop the blank the writer adds, so that copies of copies stay equal.
    if (Middle.endsWith(QLatin1Char(' ')))
        Middle.chop(1);
    Last = ReadString(root, QStringLiteral("LAST"));
}

// ---- TContactAddress -------------------------------------------------------------------------------

void TContactAddress::ToLines(QStringList& lines) const
{
    // Any existing content of lines is replaced by the street lines.
    lines = Street;
    // This line is always added, even when all three parts are empty. City "Northam", State "XY",
    // PostCode "1234" give "NORTHAM  XY  1234".
    lines << (City + QStringLiteral("  ") + State + QStringLiteral("  ") + PostCode).toUpper();
    if (!Country.trimmed().isEmpty())
        lines << Country.toUpper();
}

void TContactAddress::FromLines(const QStringList& lines)
{
    // The table is opened on every call; the two-argument form lets a caller reuse one table for
    // many addresses.
    const TIniFile table(LocaleTableFileName());
    FromLines(lines, table);
}

void TContactAddress::FromLines(const QStringList& lines, const TIniFile& table)
{
    QStringList work;
    for (const QString& line : lines)
        if (!line.trimmed().isEmpty())
            work << line;
    // Input that is all blank leaves every field as it was.
    if (work.isEmpty())
        return;

    // The last line is a key in [Countries], and the key's value is stored. A miss leaves Country
    // empty and keeps the line for the city and state search.
    Country = table.ReadString(QStringLiteral("Countries"), work.last(), QString());
    if (!Country.isEmpty())
        work.removeLast();

    if (!work.isEmpty()) {
        QString cityLine = work.last();
        cityLine.replace(QLatin1Char(','), QLatin1Char(' '));
        // Commas become blanks and the line is padded so a key matches as a whole word, even at
        // either end. "Northam, XY 1234" becomes " Northam  XY 1234 ".
        cityLine = QLatin1Char(' ') + cityLine + QLatin1Char(' ');
        const QStringList states = table.ReadSection(QStringLiteral("States"));
        // Keys are tried in section order, case-sensitively, and the first key found wins, not the
        // one placed earliest in the line.
        for (const QString& key : states) {
            const int at = cityLine.indexOf(QLatin1Char(' ') + key + QLatin1Char(' '), 0, Qt::CaseSensitive);
            if (at < 0)
                continue;
            // In the example " XY " is found at 9, so City is the trimmed left(10), "Northam", and
            // PostCode is the trimmed mid(12), "1234".
            City = cityLine.left(at + 1).trimmed();
            // A key with an empty value is stored as the state itself.
            State = table.ReadString(QStringLiteral("States"), key, QString());
            if (State.isEmpty())
                State = key;
            PostCode = cityLine.mid(at + 1 + key.size()).trimmed();
            // The city line is removed only on a match. Otherwise it stays in Street, and City,
            // State and PostCode keep their previous values.
            work.removeLast();
            break;
        }
    }
    Street = work;
}

namespace {

const TRecordFields<TContactAddress>& AddressFields()
{
    using A = TContactAddress;
    // Built once on first use. Area and MapReference have no element and place 0, so they are
    // script-only.
    static const TRecordFields<A> fields{
        //           script          element     place  member
        Field::Lines("Street", "STREET", 1, &A::Street),
        Field::Text("City", "CITY", 2, &A::City),
        Field::Text("State", "STATE", 3, &A::State),
        Field::Text("PostCode", "POSTCODE", 4, &A::PostCode),
        Field::Text("Country", "COUNTRY", 5, &A::Country),
        Field::Text("Area", nullptr, 0, &A::Area),
        Field::Text("MapReference", nullptr, 0, &A::MapReference),
    };
    return fields;
}

const TRecordFields<TContact>& ContactFields()
{
    using C = TContact;
    // The Object entries name their classes by string: "TContactName" and "TContactAddress".
    static const TRecordFields<C> fields{
        //            script             element            place  member
        Field::Object("Name", "NAME", 1, &C::Name, "TContactName"),
        Field::Object("DeliveryAddress", "DELIVERYADDRESS", 2, &C::DeliveryAddress, "TContactAddress"),
        Field::Object("BillingAddress", "BILLINGADDRESS", 3, &C::BillingAddress, "TContactAddress"),
        Field::Text("Phone1", "PHONE1", 4, &C::Phone1),
        Field::Text("Phone2", "PHONE2", 5, &C::Phone2),
        Field::Text("Fax", "FAX", 6, &C::Fax),
        Field::Text("Mobile", "MOBILE", 7, &C::Mobile),
        Field::Text("Email", "EMAIL", 8, &C::Email),
        Field::Text("Title", "TITLE", 9, &C::Title),
        Field::Text("Salutation", "SALUTATION", 10, &C::Salutation),
        Field::Text("Website", "WEBSITE", 11, &C::Website, TReadRule::KeepFirst),
    };
    return fields;
}

} // namespace

TW_DEFINE_PART_XML(TContactAddress, AddressFields)

// ---- TContact --------------------------------------------------------------------------------------

TW_DEFINE_PART_XML(TContact, ContactFields)

void AddContactScriptClasses(TScript* script)
{
    // TContactName has no field table, so its three parts are published one by one.
    auto name = Publish<TContactName>(script);
    name.Str("First", &TContactName::First);
    name.Str("Middle", &TContactName::Middle);
    name.Str("Last", &TContactName::Last);
    // The name and address classes are published before the contact, whose Object fields refer to
    // them by class name.
    AddressFields().Publish(script);
    ContactFields().Publish(script);
}
