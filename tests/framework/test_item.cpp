/*
 * Tests record pairs and records: the placeholders a pair makes, handing a loaded record to a
 * pair, class names and display names, and which side counts as the origin for each user action.
 * Records are copied by writing one to XML and reading it into another, so the XML tests check
 * element names, value formats, inheritance order and how text that is missing or bad reads back.
 * The remaining tests check the helpers that read and write the date text used in that XML.
 */
#include "test_kinds.h"
#include <gtest/gtest.h>

namespace {

TEST(RecordPair, NewPairHoldsTwoPlaceholders)
{
    TTestConduit conduit(nullptr, nullptr);
    // A pair built from a conduit makes one placeholder of the conduit's item class for each side.
    TConduitItemPair pair(&conduit);
    EXPECT_EQ(pair.Conduit(), &conduit);
    EXPECT_EQ(pair.UserAction(), 0);
    EXPECT_TRUE(pair.Process());
    EXPECT_EQ(pair.Errors().Count(), 0);
    // Each placeholder starts with the read action, an empty key and no version, and knows its
    // side, its pair and the conduit.
    for (TConduitAccount side : {caSource, caTarget}) {
        TConduitItem* item = pair.GetItem(side);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->ClassType(), TTestItem::StaticClass());
        EXPECT_EQ(item->Action(), caRead);
        EXPECT_TRUE(item->KeyData().isEmpty());
        EXPECT_FALSE(item->Version().isValid());
        EXPECT_EQ(item->Account(), side);
        EXPECT_EQ(item->Owner(), &pair);
        EXPECT_EQ(item->Conduit(), &conduit);
    }
}

TEST(RecordPair, SetItemReplacesAndAdopts)
{
    TTestConduit conduit(nullptr, nullptr);
    TConduitItemPair pair(&conduit);
    // The record is made with no conduit, as a loader might make it, to show the pair supplies
    // one.
    auto loaded = std::make_unique<TTestItem>(nullptr, caTarget);
    loaded->SetKeyData(QStringLiteral("K1"));
    TTestItem* raw = loaded.get();
    EXPECT_EQ(raw->Conduit(), nullptr);
    // The pair takes ownership of the record and becomes its owner, which also links it to the
    // conduit.
    pair.SetItem(caTarget, std::move(loaded));
    EXPECT_EQ(pair.Items(caTarget), raw);
    EXPECT_EQ(raw->Owner(), &pair);
    EXPECT_EQ(raw->Conduit(), &conduit);
    EXPECT_NE(pair.Items(caSource), raw);
    // A null record is rejected with an exception, and the placeholder already in that slot stays.
    EXPECT_THROW(pair.SetItem(caSource, nullptr), EFrameworkError);
    EXPECT_NE(pair.Items(caSource), nullptr);
}

TEST(RecordPair, BaseConduitCannotHoldPairs)
{
    TConduit conduit(nullptr, nullptr);
    // The base conduit has no item class to make placeholders from, so AddPair throws and adds no
    // pair.
    EXPECT_THROW(conduit.AddPair(caSource, QStringLiteral("X")), EFrameworkError);
    EXPECT_EQ(conduit.PairCount(), 0);
}

TEST(RecordBase, AsStringAndDisplayNames)
{
    TTestItem item(nullptr, caSource);
    item.SetKeyData(QStringLiteral("A1"));
    // AsString is the class name, "->", then the key.
    EXPECT_EQ(item.AsString(), QStringLiteral("TTestItem->A1"));
    EXPECT_EQ(item.DisplayValue(), 0.0);
    EXPECT_EQ(item.DisplayDate(), 0.0);
    EXPECT_EQ(item.CreateEditFrame(nullptr), nullptr);

    struct Case {
        const char* className;
        const char* displayName;
    };
    // One leading T is removed whether upper or lower case, so a bare "T" gives an empty name, and
    // a name without the prefix stays as it is.
    const Case cases[] = {{"TInvoice", "Invoice"}, {"tInvoice", "Invoice"}, {"Invoice", "Invoice"}, {"T", ""}};
    for (const Case& c : cases)
        EXPECT_EQ(StripClassPrefix(QString::fromLatin1(c.className)), QString::fromLatin1(c.displayName))
            << c.className;
    EXPECT_EQ(TTestItem::StaticClass()->DisplayName(), QStringLiteral("TestItem"));
    EXPECT_EQ(TTestChild::StaticClass()->DisplayName(), QStringLiteral("Test Child"));
    // The conduit's display name is that of the record class it handles.
    EXPECT_EQ(TTestConduit::StaticClass()->DisplayName(), QStringLiteral("TestItem"));
    EXPECT_TRUE(TTestChild::StaticClass()->InheritsFrom(TConduitItem::StaticClass()));
    EXPECT_FALSE(TTestItem::StaticClass()->InheritsFrom(TTestChild::StaticClass()));
}

TEST(RecordBase, IsOriginSideByUserAction)
{
    struct Case {
        quint8 userAction;
        bool source;
        bool target;
    };
    // User action 0 makes the source the origin, 1 the target, 2 neither and 3 both.
    const Case cases[] = {{0, true, false}, {1, false, true}, {2, false, false}, {3, true, true}};
    TTestConduit conduit(nullptr, nullptr);
    TConduitItemPair pair(&conduit);
    for (const Case& c : cases) {
        pair.SetUserAction(c.userAction);
        EXPECT_EQ(pair.Items(caSource)->IsOriginSide(), c.source) << int(c.userAction);
        EXPECT_EQ(pair.Items(caTarget)->IsOriginSide(), c.target) << int(c.userAction);
    }
    // A record without a pair has no user action to go by, so it is never the origin.
    TTestItem loose(nullptr, caSource);
    EXPECT_FALSE(loose.IsOriginSide());
}

TEST(RecordBase, OtherSideTable)
{
    EXPECT_EQ(OtherSide(caSource), caTarget);
    EXPECT_EQ(OtherSide(caTarget), caSource);
}

// ---- XML form --------------------------------------------------------------------------------------

TEST(RecordXml, RoundTripThroughAssign)
{
    TTestItem from(nullptr, caSource);
    from.Name = QStringLiteral("Smith & <Sons>");
    from.Count = 1234567890123LL;
    from.Flag = true;
    from.Amount = 12.5;
    // The time includes seconds, so the copy must keep the date value to about a billionth of a
    // day.
    from.When = EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 0);
    from.Part->Code = QStringLiteral("P1");
    for (const char* code : {"L1", "L2", "L3"}) {
        from.Lines.push_back(std::make_unique<TTestPart>(nullptr, caSource));
        from.Lines.back()->Code = QString::fromLatin1(code);
    }
    from.SetKeyData(QStringLiteral("K"));

    TTestItem to(nullptr, caTarget);
    // Assign copies through the XML form, so only what the record writes to XML reaches the copy,
    // including the nested part and every line.
    to.Assign(&from);
    EXPECT_EQ(to.Name, from.Name);
    EXPECT_EQ(to.Count, from.Count);
    EXPECT_TRUE(to.Flag);
    EXPECT_DOUBLE_EQ(to.Amount, 12.5);
    EXPECT_NEAR(to.When, from.When, 1e-9);
    EXPECT_EQ(to.Part->Code, QStringLiteral("P1"));
    ASSERT_EQ(to.Lines.size(), 3u);
    EXPECT_EQ(to.Lines[0]->Code, QStringLiteral("L1"));
    EXPECT_EQ(to.Lines[2]->Code, QStringLiteral("L3"));
    // The base writes no element: key, version and action are not copied.
    EXPECT_TRUE(to.KeyData().isEmpty());

    const QString xml = from.ToXML(QStringLiteral("TTestItem"));
    EXPECT_TRUE(xml.startsWith(QStringLiteral("<TTestItem>"))) << xml.toStdString();
    // True is written as -1, and the date uses "yyyy-mm-dd hh:mm:ss" with a fraction after the
    // dot.
    EXPECT_TRUE(xml.contains(QStringLiteral("<FLAG>-1</FLAG>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<WHEN>2024-03-05 14:07:09.0</WHEN>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("&amp;")));
    // The text is a fragment with the given root name and no XML declaration, and special
    // characters are escaped.
    EXPECT_FALSE(xml.contains(QStringLiteral("<?xml")));
}

TEST(RecordXml, ReadingNeverEmptiesLists)
{
    TTestItem from(nullptr, caSource);
    from.Lines.push_back(std::make_unique<TTestPart>(nullptr, caSource));
    TTestItem to(nullptr, caTarget);
    // Reading XML adds lines to the list that is already there, so a second Assign leaves two
    // lines, not one.
    to.Assign(&from);
    to.Assign(&from);
    EXPECT_EQ(to.Lines.size(), 2u);
}

TEST(RecordXml, InheritanceWritesParentElementsFirst)
{
    TTestChild child(nullptr, caSource);
    child.Name = QStringLiteral("N");
    child.Extra = QStringLiteral("E");
    const QString xml = child.ToXML(QStringLiteral("CHILD"));
    EXPECT_TRUE(xml.startsWith(QStringLiteral("<CHILD>")));
    // A child's XML holds its parent's elements before its own, and reading it back fills both.
    EXPECT_LT(xml.indexOf(QStringLiteral("<NAME>")), xml.indexOf(QStringLiteral("<EXTRA>")));
    TTestChild copy(nullptr, caTarget);
    copy.FromXML(xml);
    EXPECT_EQ(copy.Name, QStringLiteral("N"));
    EXPECT_EQ(copy.Extra, QStringLiteral("E"));

    // A record of another kind reads what it knows.
    TTestItem base(nullptr, caTarget);
    // A record of the parent class reads the elements it knows and ignores the rest.
    base.Assign(&child);
    EXPECT_EQ(base.Name, QStringLiteral("N"));
}

TEST(RecordXml, AssignFromNonRecordDoesNothing)
{
    TTestItem item(nullptr, caSource);
    item.Name = QStringLiteral("keep");
    TTestConduit conduit(nullptr, nullptr);
    // Neither an object that is not a record nor null changes the record.
    item.Assign(&conduit);
    item.Assign(nullptr);
    EXPECT_EQ(item.Name, QStringLiteral("keep"));
}

TEST(RecordXml, ValueReadingRules)
{
    struct Case {
        const char* text;
        qint64 integer;
        bool boolean;
        double number;
    };
    // Integer reads give -1 for text that is not a whole number, including "1.5"; surrounding
    // blanks are allowed. Bool reads are true for "true" in any case and for any non-zero number.
    // Float reads give 0 for text that is not a number.
    const Case cases[] = {
        {"", -1, false, 0},
        {"abc", -1, false, 0},
        {"-1", -1, true, -1},
        {"0", 0, false, 0},
        {"2", 2, true, 2},
        {"true", -1, true, 0},
        {"TRUE", -1, true, 0},
        {"false", -1, false, 0},
        {" 42 ", 42, true, 42},
        {"1.5", -1, true, 1.5},
        {"9223372036854775807", 9223372036854775807LL, true, 9.223372036854775807e18},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromLatin1(c.text);
        EXPECT_EQ(XmlForm::TextToInteger(text), c.integer) << c.text;
        EXPECT_EQ(XmlForm::TextToBool(text), c.boolean) << c.text;
        EXPECT_DOUBLE_EQ(XmlForm::TextToFloat(text), c.number) << c.text;
    }
}

TEST(RecordXml, MissingElementsReadAsEmpty)
{
    TXmlDocument doc;
    // Load fills the document from the given text.
    XmlForm::Load(doc, QStringLiteral("<R><FLOAT>abc</FLOAT><BOOL>-1</BOOL></R>"));
    const TXmlElement& root = doc.Root();
    // A missing element reads as -1 for integers, an empty string, false and a date of 0.
    EXPECT_EQ(XmlForm::ReadInteger(root, QStringLiteral("MISSING")), -1);
    EXPECT_EQ(XmlForm::ReadString(root, QStringLiteral("MISSING")), QString());
    EXPECT_EQ(XmlForm::ReadFloat(root, QStringLiteral("FLOAT")), 0.0);
    // Element names match regardless of case, so "bool" finds BOOL.
    EXPECT_TRUE(XmlForm::ReadBool(root, QStringLiteral("bool")));
    EXPECT_FALSE(XmlForm::ReadBool(root, QStringLiteral("MISSING")));
    EXPECT_EQ(XmlForm::ReadDateTime(root, QStringLiteral("MISSING")), 0.0);
}

TEST(RecordXml, WritingANameTwiceOverwrites)
{
    TXmlDocument doc;
    // Begin starts the document with root R; the empty first argument is passed as the code shows.
    XmlForm::Begin(doc, QString(), QStringLiteral("R"));
    XmlForm::WriteString(doc.Root(), QStringLiteral("NAME"), QStringLiteral("a"));
    // "name" matches "NAME" regardless of case, so its value replaces the first one and the root
    // keeps two elements.
    XmlForm::WriteString(doc.Root(), QStringLiteral("name"), QStringLiteral("b"));
    XmlForm::WriteFloat(doc.Root(), QStringLiteral("F"), 1.0 / 3.0);
    EXPECT_EQ(doc.Root().Count(), 2);
    EXPECT_EQ(XmlForm::ReadString(doc.Root(), QStringLiteral("NAME")), QStringLiteral("b"));
    // Floats are written with fifteen significant digits.
    EXPECT_EQ(XmlForm::ReadString(doc.Root(), QStringLiteral("F")), QStringLiteral("0.333333333333333"));
}

TEST(RecordXml, MalformedTextReadsAsEmptyRecord)
{
    TTestItem item(nullptr, caSource);
    // The closing tag is cut short, so the text cannot be parsed and every field keeps the value a
    // missing element gives.
    item.FromXML(QStringLiteral("<R><NAME>x</R"));
    EXPECT_EQ(item.Name, QString());
    EXPECT_EQ(item.Count, -1);
}

// ---- date text -------------------------------------------------------------------------------------

TEST(DateText, Parse)
{
    const TDateTime day = EncodeDate(2024, 3, 5);
    struct Case {
        const char* text;
        TDateTime expected;
    };
    // The date is read from fixed columns: an unpadded month or day shifts the fields and fails to
    // 0, while a blank before a single digit is accepted. A sign, a year, month or day out of
    // range, an impossible day or a bad date fails the whole value, time included. Time fields are
    // not range checked, so 25:61:70 adds that many seconds, and an hour that cannot be read
    // counts as 0. Either a space or "T" may separate date and time.
    const Case cases[] = {
        {"2024-03-05", day},
        {"2024-3-5", 0},
        {"  2024-3-5  ", 0},
        {"2024-13-01 10:00:00.0", 0},
        {"2024-03-05 10:00:00.7", day + (10 * 3600 + 0.007) / 86400.0},
        {"2024-03-05 10:00:00.250", day + (10 * 3600 + 0.002) / 86400.0},
        {"2024-03-05 10:00:00.05", day + (10 * 3600 + 0.0) / 86400.0},
        {"2024-03-05 25:61:70.0", day + (25 * 3600 + 61 * 60 + 70) / 86400.0},
        {"2024-03-05 xx:30:00.0", day + (30 * 60) / 86400.0},
        {"2023-02-30", 0},
        {"0000-01-01", 0},
        {"2024-00-10", 0},
        {"2024-01-32", 0},
        {"abcdefghij", 0},
        {"", 0},
        {"2024-03-05T10:00:00", day + 10 / 24.0},
        {"2024- 3- 5", day},
        {"2024-03-05 1x:00:00.0", day},
        {"2024-+3-05", 0},
    };
    // The results are fractions of days, so they are compared with a small tolerance.
    for (const Case& c : cases)
        EXPECT_NEAR(ParseDateTimeText(QString::fromLatin1(c.text)), c.expected, 1e-10) << c.text;
}

TEST(DateText, FormatWritesMillisecondsWithoutLeadingZeros)
{
    const TDateTime day = EncodeDate(2024, 3, 5);
    struct Case {
        int ms;
        const char* text;
    };
    // Milliseconds are written without leading zeros, so 5 ms becomes ".5" and 0 ms becomes ".0".
    const Case cases[] = {{250, "2024-03-05 10:00:00.250"},
                          {5, "2024-03-05 10:00:00.5"},
                          {0, "2024-03-05 10:00:00.0"},
                          {999, "2024-03-05 10:00:00.999"}};
    for (const Case& c : cases)
        EXPECT_EQ(FormatDateTimeText(QStringLiteral(" "), day + EncodeTime(10, 0, 0, c.ms)),
                  QString::fromLatin1(c.text));
    // The first argument is the text placed between date and time; midnight still writes the full
    // time.
    EXPECT_EQ(FormatDateTimeText(QStringLiteral("T"), day), QStringLiteral("2024-03-05T00:00:00.0"));
}

} // namespace
