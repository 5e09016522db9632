// Names, addresses and contacts: full-name rules, the XML fragments and the address parser.
#include "Conduit_Contact.h"
#include "IniFile.h"
#include "fixtures.h"
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// GetFull puts a blank after First and a blank after a non-empty Middle, then Last. An empty First
// or Last still leaves its blank: "" "" "Smith" gives " Smith", and all parts empty give " ".
TEST(RecordsContactName, GetFull)
{
    struct Case {
        const char* first;
        const char* middle;
        const char* last;
        const char* full;
    };
    const Case cases[] = {
        {"John", "", "Smith", "John Smith"}, {"John", "Paul", "Smith", "John Paul Smith"},
        {"", "", "Smith", " Smith"},         {"", "", "", " "},
        {"John", "", "", "John "},
    };
    for (const Case& c : cases) {
        TContactName name;
        name.First = QString::fromUtf8(c.first);
        name.Middle = QString::fromUtf8(c.middle);
        name.Last = QString::fromUtf8(c.last);
        EXPECT_EQ(name.GetFull(), QString::fromUtf8(c.full));
    }
}

// SetFull trims around the first comma and swaps "Last, rest". It splits words on blanks and line
// breaks but not tabs. The first word becomes First, the second becomes Middle, and the rest
// joined with blanks becomes Last ("John Paul Smith Jones" gives Last "Smith Jones"). A single
// word fills only First, and a null value clears all three parts.
TEST(RecordsContactName, SetFull)
{
    struct Case {
        QString value;
        const char* first;
        const char* middle;
        const char* last;
    };
    const Case cases[] = {
        {QStringLiteral("John Smith"), "John", "", "Smith"},
        {QStringLiteral("Smith, John"), "John", "", "Smith"},
        {QStringLiteral("John  Smith"), "John", "", "Smith"}, // the run of blanks gives an empty word
        {QStringLiteral("Cher"), "Cher", "", ""},
        {QStringLiteral("John Paul Smith Jones"), "John", "Paul", "Smith Jones"},
        {QStringLiteral("Smith, John Paul"), "John", "Paul", "Smith"},
        {QStringLiteral("  Smith ,  John  "), "John", "", "Smith"},
        {QStringLiteral("Mary\nAnn Lee"), "Mary", "Ann", "Lee"}, // a line break splits too
        {QStringLiteral("Mary\tAnn Lee"), "Mary\tAnn", "", "Lee"}, // a tab does not
        {QStringLiteral("Smith, John, Jr"), "John,", "Jr", "Smith"}, // only the first comma turns
        {QString(), "", "", ""},
    };
    for (const Case& c : cases) {
        TContactName name;
        // Each case starts from "old" in every part, which shows that SetFull clears the parts the
        // value does not supply.
        name.First = QStringLiteral("old");
        name.Middle = QStringLiteral("old");
        name.Last = QStringLiteral("old");
        name.SetFull(c.value);
        EXPECT_EQ(name.First, QString::fromUtf8(c.first)) << qPrintable(c.value);
        EXPECT_EQ(name.Middle, QString::fromUtf8(c.middle)) << qPrintable(c.value);
        EXPECT_EQ(name.Last, QString::fromUtf8(c.last)) << qPrintable(c.value);
    }
}

// When the NAME element has text of its own, FromXML parses it by the SetFull rules. Otherwise it
// reads FIRST, MIDDLE and LAST, and a missing MIDDLE leaves Middle empty.
TEST(RecordsContactName, RootTextWinsOverTheElements)
{
    TContactName name;
    name.FromXML(QStringLiteral("<NAME>Smith, John</NAME>"));
    EXPECT_EQ(name.First, QStringLiteral("John"));
    EXPECT_EQ(name.Last, QStringLiteral("Smith"));

    name.FromXML(QStringLiteral("<NAME><FIRST>Ann</FIRST><LAST>Lee</LAST></NAME>"));
    EXPECT_EQ(name.First, QStringLiteral("Ann"));
    EXPECT_TRUE(name.Middle.isEmpty());
    EXPECT_EQ(name.Last, QStringLiteral("Lee"));
}

// ToXML writes MIDDLE with one trailing blank ("Paul" gives "Paul ", empty gives " "), and FromXML
// removes exactly one. So "Paul  " keeps its two trailing blanks over repeated round trips,
// neither growing nor being trimmed.
TEST(RecordsContactName, MiddleNameDoesNotGrowOnCopies)
{
    struct Case {
        QString middle;
        QString written;
    };
    const Case cases[] = {
        {QStringLiteral("Paul"), QStringLiteral("Paul ")},
        {QString(), QStringLiteral(" ")},
        {QStringLiteral("Paul  "), QStringLiteral("Paul   ")},
    };
    for (const Case& c : cases) {
        TContactName name;
        FillName(name);
        name.Middle = c.middle;
        const QString xml = name.ToXML(QStringLiteral("NAME"));
        TXmlDocument doc;
        doc.LoadFromString(xml);
        EXPECT_EQ(doc.Root().Find(QStringLiteral("MIDDLE"))->Value(), c.written);

        TContactName copy;
        copy.FromXML(xml);
        TContactName copyOfCopy;
        copyOfCopy.FromXML(copy.ToXML(QStringLiteral("NAME")));
        EXPECT_EQ(copy.Middle, c.middle);
        EXPECT_EQ(copyOfCopy.Middle, c.middle);
        EXPECT_EQ(copyOfCopy.GetFull(), name.GetFull());
    }
}

// Website changes only when its lowercase "website" element is present, and its leading blank is
// kept. Other fields such as Fax are cleared when their elements are missing.
TEST(RecordsContact, WebsiteOnlyWhenPresent)
{
    TContact contact;
    contact.Website = QStringLiteral("keep.example.com");
    contact.FromXML(QStringLiteral("<C><FAX>02 9999</FAX><PHONE1>1</PHONE1></C>"));
    EXPECT_EQ(contact.Website, QStringLiteral("keep.example.com"));
    EXPECT_EQ(contact.Fax, QStringLiteral("02 9999"));
    EXPECT_EQ(contact.Phone1, QStringLiteral("1"));

    contact.FromXML(QStringLiteral("<C><website> new.example.com</website></C>"));
    EXPECT_EQ(contact.Website, QStringLiteral(" new.example.com"));
    EXPECT_TRUE(contact.Fax.isEmpty());
}

// The address XML form does not carry Area or MapReference, so reading it leaves the copy's own
// "North" and "12 C4" in place.
TEST(RecordsContactAddress, XmlKeepsAreaAndMapReference)
{
    TContactAddress address;
    FillAddress(address);
    TContactAddress copy;
    copy.Area = QStringLiteral("North");
    copy.MapReference = QStringLiteral("12 C4");
    copy.FromXML(address.ToXML(QStringLiteral("ADDRESS")));
    EXPECT_EQ(copy.Street, address.Street);
    EXPECT_EQ(copy.Country, QStringLiteral("Australia"));
    EXPECT_EQ(copy.Area, QStringLiteral("North"));
    EXPECT_EQ(copy.MapReference, QStringLiteral("12 C4"));
}

// ToLines replaces the list with the street lines, then "CITY  STATE  POSTCODE" upper-cased with
// two blanks between parts, then the upper-cased country if it is not blank. Area is never
// printed. An all-empty address with a blank country gives the single line of four blanks from the
// two separators.
TEST(RecordsContactAddress, ToLines)
{
    TContactAddress address;
    address.Street = QStringList{QStringLiteral("1 Main Rd")};
    address.City = QStringLiteral("Perth");
    address.State = QStringLiteral("WA");
    address.PostCode = QStringLiteral("6000");
    address.Area = QStringLiteral("never printed");
    QStringList lines{QStringLiteral("old")};
    address.ToLines(lines);
    EXPECT_EQ(lines, (QStringList{QStringLiteral("1 Main Rd"), QStringLiteral("PERTH  WA  6000")}));

    address.Country = QStringLiteral("Australia");
    address.ToLines(lines);
    EXPECT_EQ(lines.last(), QStringLiteral("AUSTRALIA"));

    TContactAddress empty;
    empty.Country = QStringLiteral("   ");
    empty.ToLines(lines);
    EXPECT_EQ(lines, QStringList{QStringLiteral("    ")});
}

// The profile folder holds the small table of this test folder.
class RecordsAddressParser : public ::testing::Test {
protected:
    // SetUp copies this folder's locale table into a temporary profile folder and points the
    // program paths at it, so FromLines reads only this table. A test may delete the copy to see
    // how parsing behaves with no table; the folder lasts as long as the fixture.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(
            QFile::copy(QStringLiteral(TW_TEST_DATA_DIR "/locale.dat"), dir.filePath(QStringLiteral("locale.dat"))));
        SetProgramPaths(dir.path() + QLatin1Char('/'), QStringLiteral("tarnwell"));
    }
    QTemporaryDir dir;
};

// Blank lines are dropped, and Area is never touched. A last line found in the table as a country
// sets Country ("nz" gives "New Zealand"); otherwise Country is cleared. A line holding a city, a
// known state and the rest becomes City, State and PostCode ("VIC" maps to "Victoria", and "WA",
// with an empty value in the table, stays as it is) and leaves Street. When no state is found,
// Street holds every line and City, State and PostCode keep their old values.
TEST_F(RecordsAddressParser, FromLines)
{
    struct Case {
        QStringList lines;
        QStringList street;
        const char* city;
        const char* state;
        const char* postCode;
        const char* country;
    };
    // Every address starts as City "Old", State "OS", PostCode "0000", Country "Oldland".
    const Case cases[] = {
        {{"12 High St", "Sydney, NSW 2000", "Australia"}, {"12 High St"}, "Sydney", "NSW", "2000", "Australia"},
        {{"Unit 4", "MELBOURNE VIC 3000"}, {"Unit 4"}, "MELBOURNE", "Victoria", "3000", ""},
        {{"1 Main Rd", "PERTH WA 6000"}, {"1 Main Rd"}, "PERTH", "WA", "6000", ""}, // empty value: the key
        {{"SYDNEY NSW 2000 EXTRA"}, {}, "SYDNEY", "NSW", "2000 EXTRA", ""},
        {{"1 Main Rd", "Nowhere 9999"}, {"1 Main Rd", "Nowhere 9999"}, "Old", "OS", "0000", ""},
        {{"1 Main Rd", "BRISBANE QLD 4000"}, {"1 Main Rd", "BRISBANE QLD 4000"}, "Old", "OS", "0000", ""},
        {{"5 Bay Rd", "", "  ", "Auckland", "nz"}, {"5 Bay Rd", "Auckland"}, "Old", "OS", "0000", "New Zealand"},
        {{"Sydney NSW"}, {}, "Sydney", "NSW", "", ""},
        {{"Australia"}, {}, "Old", "OS", "0000", "Australia"},
        {{"  12 High St", "Newcastle NSWX 2300"}, {"  12 High St", "Newcastle NSWX 2300"}, "Old", "OS", "0000", ""},
    };
    for (const Case& c : cases) {
        TContactAddress address;
        address.Street = QStringList{QStringLiteral("old street")};
        address.City = QStringLiteral("Old");
        address.State = QStringLiteral("OS");
        address.PostCode = QStringLiteral("0000");
        address.Country = QStringLiteral("Oldland");
        address.Area = QStringLiteral("A");
        address.FromLines(c.lines);
        const QString label = c.lines.join(QStringLiteral(" / "));
        EXPECT_EQ(address.Street, c.street) << qPrintable(label);
        EXPECT_EQ(address.City, QString::fromUtf8(c.city)) << qPrintable(label);
        EXPECT_EQ(address.State, QString::fromUtf8(c.state)) << qPrintable(label);
        EXPECT_EQ(address.PostCode, QString::fromUtf8(c.postCode)) << qPrintable(label);
        EXPECT_EQ(address.Country, QString::fromUtf8(c.country)) << qPrintable(label);
        EXPECT_EQ(address.Area, QStringLiteral("A"));
    }
}

// All-blank lines change nothing, not even Country, which non-blank input would otherwise clear.
TEST_F(RecordsAddressParser, BlankLinesChangeNothing)
{
    TContactAddress address;
    FillAddress(address);
    address.FromLines(QStringList{QString(), QStringLiteral("   ")});
    TContactAddress expected;
    FillAddress(expected);
    EXPECT_EQ(address.ToXML(QStringLiteral("A")), expected.ToXML(QStringLiteral("A")));
}

// A ToLines then FromLines round trip gives back the street, state and postcode, but the city
// comes back upper-cased.
TEST_F(RecordsAddressParser, ParsesWhatToLinesWrote)
{
    TContactAddress address;
    address.Street = QStringList{QStringLiteral("Unit 4"), QStringLiteral("12 High St")};
    address.City = QStringLiteral("Sydney");
    address.State = QStringLiteral("NSW");
    address.PostCode = QStringLiteral("2000");
    QStringList lines;
    address.ToLines(lines);
    TContactAddress parsed;
    parsed.FromLines(lines);
    EXPECT_EQ(parsed.Street, address.Street);
    EXPECT_EQ(parsed.City, QStringLiteral("SYDNEY"));
    EXPECT_EQ(parsed.State, QStringLiteral("NSW"));
    EXPECT_EQ(parsed.PostCode, QStringLiteral("2000"));
}

// With the table deleted, no state or country can be found: Country is cleared, City stays empty
// and all three lines go to Street.
TEST_F(RecordsAddressParser, MissingTableParsesNoStateAndNoCountry)
{
    QFile::remove(dir.filePath(QStringLiteral("locale.dat")));
    TContactAddress address;
    address.Country = QStringLiteral("Oldland");
    address.FromLines(
        QStringList{QStringLiteral("1 Main Rd"), QStringLiteral("Sydney NSW 2000"), QStringLiteral("Australia")});
    EXPECT_TRUE(address.Country.isEmpty());
    EXPECT_TRUE(address.City.isEmpty());
    EXPECT_EQ(address.Street.size(), 3);
}

} // namespace
