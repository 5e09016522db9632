/*
 * Exercises the in-memory dataset TMemData and its TField objects with gtest: type names and kind
 * checks, conversion of values into a field's declared type, refusals raised as EConvertError or
 * EDatabaseError, cursor moves with Bof and Eof, edit states, auto-increment numbering, Locate,
 * copying, field definitions, forward reading that releases passed rows, and tables fed by a
 * callback. Most tests build a fresh TMemData, add fields, call Open before any row work, and then
 * check what the fields read back after Append or Edit followed by Post. The PlatformPeople
 * fixture gives a shared three-row table with its cursor on the first row. A last test checks
 * SameTextIgnoringCase against Qt's case-insensitive compare.
 */
#include "DataSet.h"
#include "Encoding.h"
#include "Errors.h"
#include "QtPrinters.h"
#include <gtest/gtest.h>

namespace {
// A small table: id (auto-increment), name (string of 10), amount (float), due (date).
struct PlatformPeople : public ::testing::Test {
    // The table each fixture test works on; gtest builds a new fixture object for every TEST_F, so
    // no test sees another's rows.
    TMemData t;
    // Fields must be added before Open, and AppendRow takes values in field order; a null QVariant
    // for ID lets the counter number the rows 1 to 3. Row two has a null Due and row three a Due
    // of 0.0, so null and zero dates can be told apart (Locate relies on this).
    void SetUp() override
    {
        t.SetName("People");
        t.AddField("ID", ftAutoInc);
        t.AddField("Name", ftString, 10);
        t.AddField("Amount", ftFloat);
        t.AddField("Due", ftDate);
        t.Open();
        t.AppendRow({QVariant(), "Alice", 10.5, EncodeDate(2024, 3, 5)});
        t.AppendRow({QVariant(), "bob", 0.0, QVariant()});
        t.AppendRow({QVariant(), "Carol", -2.25, 0.0});
        // AppendRow leaves the cursor on the appended row, so First puts every test on Alice at
        // record 1.
        t.First();
    }
    // Uses lowercase "name", relying on FieldByName ignoring case; the walk moves the cursor and
    // leaves it at Eof on the last row.
    QStringList Names()
    {
        QStringList names;
        for (t.First(); !t.Eof(); t.Next())
            names << t.FieldByName("name")->AsString();
        return names;
    }
};
}

TEST(PlatformDataSetTypes, NamesAndKinds)
{
    // Indexed by the TFieldType value, so this list's order must match the enum's; the ASSERT
    // stops the loop from reading past the array if FieldTypeCount changes.
    const char* names[] = {
        "Unknown",    "String",    "SmallInt", "Integer",    "Word",         "Boolean",     "Float",    "Currency",
        "BCD",        "Date",      "Time",     "DateTime",   "Bytes",        "VarBytes",    "AutoInc",  "Blob",
        "Memo",       "Graphic",   "FmtMemo",  "ParadoxOle", "dBaseOle",     "TypedBinary", "Cursor",   "FixedChar",
        "WideString", "LargeInt",  "ADT",      "Array",      "Reference",    "DataSet",     "HugeBlob", "HugeClob",
        "Variant",    "Interface", "Dispatch", "Guid",       "SQLTimeStamp", "FMTBcdField",
    };
    ASSERT_EQ(std::size(names), size_t(FieldTypeCount));
    for (int i = 0; i < FieldTypeCount; ++i)
        EXPECT_EQ(FieldTypeName(TFieldType(i)), names[i]) << i;
    // A value outside the enum, 99, falls back to the name "Unknown" rather than failing.
    EXPECT_EQ(FieldTypeName(TFieldType(99)), "Unknown");

    struct Case {
        TFieldType type;
        bool str, integer, flt, date, blob;
    };
    // Each row gives the expected results of IsStringType, IsIntegerType, IsFloatType, IsDateType
    // and IsBlobType in that order: ftMemo counts as both string and blob, ftAutoInc as integer,
    // ftCurrency and ftFMTBcd as float, ftTime and ftTimeStamp as date, and ftBoolean as none of
    // them.
    const Case cases[] = {
        {ftString, true, false, false, false, false},   {ftWideString, true, false, false, false, false},
        {ftMemo, true, false, false, false, true},      {ftSmallint, false, true, false, false, false},
        {ftAutoInc, false, true, false, false, false},  {ftLargeint, false, true, false, false, false},
        {ftCurrency, false, false, true, false, false}, {ftFMTBcd, false, false, true, false, false},
        {ftTime, false, false, false, true, false},     {ftTimeStamp, false, false, false, true, false},
        {ftBlob, false, false, false, false, true},     {ftBoolean, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        // The type name goes into each failure message so a failing row can be told apart from the
        // others.
        EXPECT_EQ(IsStringType(c.type), c.str) << FieldTypeName(c.type).toStdString();
        EXPECT_EQ(IsIntegerType(c.type), c.integer) << FieldTypeName(c.type).toStdString();
        EXPECT_EQ(IsFloatType(c.type), c.flt) << FieldTypeName(c.type).toStdString();
        EXPECT_EQ(IsDateType(c.type), c.date) << FieldTypeName(c.type).toStdString();
        EXPECT_EQ(IsBlobType(c.type), c.blob) << FieldTypeName(c.type).toStdString();
    }
}

TEST(PlatformDataSetTypes, ValuesAreStoredInTheFieldsType)
{
    // Each case writes in through SetValue into a one-field table of the given type and size, then
    // checks AsString, AsLargeInt, AsFloat and AsBoolean.
    struct Case {
        TFieldType type;
        int size;
        QVariant in;
        const char* asString;
        qint64 asInt;
        double asFloat;
        bool asBool;
    };
    // Worked examples: integer reads round to nearest, so 2.6 stored as ftInteger reads 3, float
    // 1.5 reads AsLargeInt 2, and currency 1234.5678 reads 1235. "f" stored as boolean prints
    // "False" and -1 prints "True". An emoji counts as one character, so size 3 keeps "ab😀".
    // ftMemo ignores its size. 0.1 + 0.2 prints as "0.3" while AsFloat keeps the exact double. A
    // date plus 0.75 drops the fraction.
    const Case cases[] = {
        {ftString, 5, "abcdefg", "abcde", 0, 0, false}, // cut to the field's size
        {ftString, 5, 12, "12", 12, 12, true},
        {ftString, 0, " 7 ", " 7 ", 7, 7, true},
        {ftWideString, 3, QString::fromUtf8("žluť"), "žlu", 0, 0, false},
        {ftString, 3, QString::fromUtf8("ab😀c"), "ab😀", 0, 0, false}, // sizes count characters
        {ftString, 2, QString::fromUtf8("a😀"), "a😀", 0, 0, false},
        {ftMemo, 5, "longer than five", "longer than five", 0, 0, false},
        {ftInteger, 0, "42", "42", 42, 42, true},
        {ftInteger, 0, 2.6, "3", 3, 3, true},
        {ftSmallint, 0, -32768, "-32768", -32768, -32768, true},
        {ftLargeint, 0, qint64(9000000000LL), "9000000000", 9000000000LL, 9e9, true},
        {ftInteger, 0, "", "", 0, 0, false}, // empty text is null
        {ftBoolean, 0, "True", "True", 1, 1, true},
        {ftBoolean, 0, "f", "False", 0, 0, false},
        {ftBoolean, 0, -1, "True", 1, 1, true},
        {ftFloat, 0, "1.5", "1.5", 2, 1.5, true},
        {ftFloat, 0, 3, "3", 3, 3, true},
        {ftCurrency, 0, 1234.5678, "1234.5678", 1235, 1234.5678, true},
        {ftFloat, 0, 0.1 + 0.2, "0.3", 0, 0.30000000000000004, true},
        {ftDate, 0, "2024-03-05", "2024-03-05", 45356, 45356, true},
        {ftDate, 0, EncodeDate(2024, 3, 5) + 0.75, "2024-03-05", 45356, 45356, true}, // time dropped
        {ftTime, 0, "14:30", "14:30:00", 0, 14.5 / 24, true},
        {ftDateTime, 0, QDateTime(QDate(2024, 3, 5), QTime(6, 0)), "2024-03-05 06:00:00", 45356, 45356.25, true},
        {ftDateTime, 0, QDate(2024, 3, 5), "2024-03-05", 45356, 45356, true},
        {ftBlob, 0, QByteArray("\x01\x02", 2), "\x01\x02", 0, 0, false},
        {ftBlob, 0, QString::fromUtf8("é"), "é", 0, 0, false},
    };
    // A fresh table per case stops values leaking between cases; Append before SetValue is needed
    // because writes outside edit or insert raise (see WritesNeedEditOrInsert).
    for (const Case& c : cases) {
        TMemData t;
        TField* f = t.AddField("F", c.type, c.size);
        t.Open();
        t.Append();
        f->SetValue(c.in);
        t.Post();
        // Label for failure messages, built from the type name and the input's text.
        const std::string what = FieldTypeName(c.type).toStdString() + " <- " + c.in.toString().toStdString();
        EXPECT_EQ(f->AsString(), QString::fromUtf8(c.asString)) << what;
        EXPECT_EQ(f->AsLargeInt(), c.asInt) << what;
        EXPECT_DOUBLE_EQ(f->AsFloat(), c.asFloat) << what;
        EXPECT_EQ(f->AsBoolean(), c.asBool) << what;
    }
}

TEST(PlatformDataSetTypes, ValuesThatCannotBeStoredRaise)
{
    struct Case {
        TFieldType type;
        QVariant in;
    };
    // Inputs each typed field must refuse: non-numeric text, values outside the ftInteger,
    // ftSmallint or ftWord range, "1,5" with a comma, an unknown boolean word, a day/month/year
    // date, a day that does not exist, and a double far past the 64-bit range.
    const Case cases[] = {
        {ftInteger, "12a"},  {ftInteger, qint64(1) << 40}, {ftSmallint, 40000},    {ftWord, -1},
        {ftFloat, "1,5"},    {ftBoolean, "maybe"},         {ftDate, "05/03/2024"}, {ftDateTime, "2023-02-30"},
        {ftLargeint, 1e300},
    };
    for (const Case& c : cases) {
        TMemData t;
        TField* f = t.AddField("Total", c.type);
        t.Open();
        t.Append();
        // Only EConvertError is caught, and its message must name the field "Total"; any other
        // exception type escapes and fails the test.
        try {
            f->SetValue(c.in);
            ADD_FAILURE() << FieldTypeName(c.type).toStdString() << " took " << c.in.toString().toStdString();
        } catch (const EConvertError& e) {
            EXPECT_TRUE(e.Message().contains("Total")) << e.Message().toStdString();
        }
        EXPECT_TRUE(f->IsNull()) << "a refused value leaves the field as it was";
    }
    // A 64-bit value read as a 32-bit integer is refused, not wrapped.
    TMemData t;
    TField* big = t.AddField("Big", ftLargeint);
    t.Open();
    t.AppendRow({qint64(1) << 40});
    EXPECT_THROW(big->AsInteger(), EConvertError);
    // The failed 32-bit read leaves the stored value untouched.
    EXPECT_EQ(big->AsLargeInt(), qint64(1) << 40);
}

TEST(PlatformDataSetTypes, NullAndZeroDatesReadAsZero)
{
    struct Case {
        TFieldType type;
        QVariant in;
        bool isNull;
        const char* asString;
    };
    // Null and a zero date differ in IsNull, and for ftTime also in text: both read 0 as a
    // date-time and as a float. A zero ftDate or ftDateTime prints empty, while a zero ftTime
    // prints "00:00:00". An invalid QDateTime and empty text are both stored as null.
    const Case cases[] = {
        {ftDate, QVariant(), true, ""},      {ftDate, 0.0, false, ""},       {ftDateTime, QVariant(), true, ""},
        {ftDateTime, 0.0, false, ""},        {ftTime, QVariant(), true, ""}, {ftTime, 0.0, false, "00:00:00"},
        {ftDateTime, QDateTime(), true, ""}, {ftDate, "", true, ""},         {ftTimeStamp, QVariant(), true, ""},
    };
    for (const Case& c : cases) {
        TMemData t;
        TField* f = t.AddField("D", c.type);
        t.Open();
        // AppendRow stores and posts the row in one call, so the field reads from the posted row.
        t.AppendRow({c.in});
        const std::string what = FieldTypeName(c.type).toStdString() + " <- " + c.in.toString().toStdString();
        EXPECT_EQ(f->IsNull(), c.isNull) << what;
        EXPECT_EQ(f->AsDateTime(), 0) << what;
        EXPECT_EQ(f->AsFloat(), 0) << what;
        EXPECT_EQ(f->AsString(), c.asString) << what;
    }
}

TEST_F(PlatformPeople, NavigationFollowsTheClassicCursor)
{
    struct Step {
        const char* op;
        int recNo;
        bool bof;
        bool eof;
        const char* name;
    };
    // Each step applies an operation and then checks RecNo, Bof, Eof and Name. Bof is true only
    // after First or after a Prior that could not move, and Eof only after Last or a Next that
    // could not move; the cursor stays on row 1 or row 3 rather than leaving the data.
    const Step steps[] = {
        {"first", 1, true, false, "Alice"},    {"next", 2, false, false, "bob"},
        {"next", 3, false, false, "Carol"},    {"next", 3, false, true, "Carol"}, // stays on the last row
        {"prior", 2, false, false, "bob"},     {"prior", 1, false, false, "Alice"},
        {"prior", 1, true, false, "Alice"},    {"last", 3, false, true, "Carol"},
        {"moveby-5", 1, true, false, "Alice"}, {"moveby+1", 2, false, false, "bob"},
        {"moveby+5", 3, false, true, "Carol"}, {"recno2", 2, false, false, "bob"},
    };
    for (const Step& s : steps) {
        const QString op = s.op;
        // MoveBy returns the distance actually moved: from row 3, MoveBy(-5) stops at row 1 and
        // returns -2; from row 2, MoveBy(5) stops at row 3 and returns 1. Either way Bof or Eof is
        // set as First or Last would set it.
        if (op == "first")
            t.First();
        else if (op == "next")
            t.Next();
        else if (op == "prior")
            t.Prior();
        else if (op == "last")
            t.Last();
        else if (op == "moveby-5")
            EXPECT_EQ(t.MoveBy(-5), -2);
        else if (op == "moveby+1")
            EXPECT_EQ(t.MoveBy(1), 1);
        else if (op == "moveby+5")
            EXPECT_EQ(t.MoveBy(5), 1);
        else if (op == "recno2")
            t.SetRecNo(2);
        EXPECT_EQ(t.RecNo(), s.recNo) << s.op;
        EXPECT_EQ(t.Bof(), s.bof) << s.op;
        EXPECT_EQ(t.Eof(), s.eof) << s.op;
        EXPECT_EQ(t.FieldByName("Name")->AsString(), s.name) << s.op;
    }
    // After all the moves, a full walk still gives the same three rows in the same order.
    EXPECT_EQ(Names(), QStringList({"Alice", "bob", "Carol"}));
}

TEST(PlatformDataSetNavigation, AnEmptyDatasetIsAtBothEnds)
{
    TMemData t;
    TField* f = t.AddField("A", ftInteger);
    t.Open();
    // Pass 0 checks right after Open, then passes 1 to 3 check after Next, Last and Prior: with no
    // rows every move leaves Bof, Eof and IsEmpty true and RecNo 0.
    for (int i = 0; i < 4; ++i) {
        if (i == 1)
            t.Next();
        if (i == 2)
            t.Last();
        if (i == 3)
            t.Prior();
        EXPECT_TRUE(t.Bof());
        EXPECT_TRUE(t.Eof());
        EXPECT_TRUE(t.IsEmpty());
        EXPECT_EQ(t.RecNo(), 0);
    }
    // A field with no row reads as null, and AsInteger gives 0 rather than raising; Delete with no
    // row raises EDatabaseError.
    EXPECT_TRUE(f->IsNull());
    EXPECT_EQ(f->AsInteger(), 0);
    EXPECT_THROW(t.Delete(), EDatabaseError);
}

TEST_F(PlatformPeople, FieldsByNameIgnoreCaseAndMissingNamesRaise)
{
    // Both spellings return the same TField pointer.
    EXPECT_EQ(t.FieldByName("NAME"), t.FieldByName("name"));
    EXPECT_EQ(t.FieldByName("amount")->Index(), 2);
    // FindField and Fields return nullptr for a missing name or for an index past the last field
    // (four fields, indexes 0 to 3), while FieldByName raises instead.
    EXPECT_EQ(t.FindField("missing"), nullptr);
    EXPECT_EQ(t.Fields(4), nullptr);
    EXPECT_EQ(t.FieldNames(), QStringList({"ID", "Name", "Amount", "Due"}));
    // The message must name both the missing field and the dataset name set in SetUp.
    try {
        t.FieldByName("Customer");
        FAIL() << "missing field found";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains("Customer")) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains("People")) << e.Message().toStdString();
    }
}

TEST_F(PlatformPeople, AutoIncrementNumbersAreGivenOnPost)
{
    TField* id = t.FieldByName("ID");
    EXPECT_EQ(Names().size(), 3);
    t.First();
    EXPECT_EQ(id->AsInteger(), 1);
    t.Last();
    EXPECT_EQ(id->AsInteger(), 3);

    // Worked numbers: rows 1 to 3 exist; the cancelled Dave row takes no number, so Erin gets 4;
    // Fred's explicit 10 lifts the counter, so Gina gets 11; Gina is then deleted and Hugo gets
    // 12, not 11. AppendRow also accepts fewer values than there are fields.
    t.Append();
    EXPECT_TRUE(id->IsNull()); // not yet numbered
    t.FieldByName("Name")->SetValue("Dave");
    t.Cancel(); // a cancelled row uses no number
    t.Append();
    t.FieldByName("Name")->SetValue("Erin");
    t.Post();
    EXPECT_EQ(id->AsInteger(), 4);
    t.AppendRow({10, "Fred"}); // an explicit number moves the counter on
    t.AppendRow({QVariant(), "Gina"});
    EXPECT_EQ(id->AsInteger(), 11);
    t.Delete();
    t.AppendRow({QVariant(), "Hugo"}); // a deleted number is not reused
    EXPECT_EQ(id->AsInteger(), 12);
}

TEST_F(PlatformPeople, WritesNeedEditOrInsert)
{
    TField* name = t.FieldByName("Name");
    // In browse state SetValue, Clear and SetAsDateTime all raise EDatabaseError, the SetValue
    // message names the field, and the row keeps "Alice".
    try {
        name->SetValue("Zed");
        FAIL() << "write in browse state accepted";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains("Name")) << e.Message().toStdString();
    }
    EXPECT_THROW(name->Clear(), EDatabaseError);
    EXPECT_THROW(t.FieldByName("Due")->SetAsDateTime(1), EDatabaseError);
    EXPECT_EQ(name->AsString(), "Alice");

    // Edit moves to dsEdit; Cancel restores the row as it was, while Post stores the change and
    // returns to dsBrowse without adding a row, so RecordCount stays 3.
    t.Edit();
    EXPECT_EQ(t.State(), dsEdit);
    name->SetValue("Alicia");
    EXPECT_EQ(name->AsString(), "Alicia"); // the edited value is what the field reads
    t.Cancel();
    EXPECT_EQ(name->AsString(), "Alice");
    t.Edit();
    name->SetValue("Alicia");
    t.FieldByName("Due")->Clear();
    t.Post();
    EXPECT_EQ(t.State(), dsBrowse);
    EXPECT_EQ(name->AsString(), "Alicia");
    EXPECT_TRUE(t.FieldByName("Due")->IsNull());
    EXPECT_EQ(t.RecordCount(), 3);
}

TEST_F(PlatformPeople, MovingAwayPostsAPendingEdit)
{
    // Edit on row 1 followed by a move must leave the new name stored and the state back to
    // dsBrowse.
    t.Edit();
    t.FieldByName("Name")->SetValue("Ann");
    t.Next(); // posts first
    EXPECT_EQ(t.State(), dsBrowse);
    EXPECT_EQ(t.FieldByName("Name")->AsString(), "bob");
    t.Append(); // an untouched new row is dropped
    t.First();
    EXPECT_EQ(t.RecordCount(), 3);
    EXPECT_EQ(Names(), QStringList({"Ann", "bob", "Carol"}));
}

TEST_F(PlatformPeople, InsertEditDeleteKeepTheCursorSensible)
{
    // Insert places the new row before row 2, and after Post the cursor stays on it at RecNo 2,
    // pushing bob to row 3.
    t.SetRecNo(2);
    t.Insert(); // before the current row
    t.FieldByName("Name")->SetValue("Ben");
    t.Post();
    EXPECT_EQ(t.RecNo(), 2);
    EXPECT_EQ(Names(), QStringList({"Alice", "Ben", "bob", "Carol"}));

    t.SetRecNo(2);
    t.Delete(); // the next row becomes current
    EXPECT_EQ(t.FieldByName("Name")->AsString(), "bob");
    EXPECT_FALSE(t.Eof());
    t.Last();
    t.Delete(); // the last row: on the new last row, at the end
    EXPECT_EQ(t.FieldByName("Name")->AsString(), "bob");
    EXPECT_TRUE(t.Eof());

    // The classic delete-while-walking loop visits every row once.
    t.AppendRow({QVariant(), "Dora"});
    t.AppendRow({QVariant(), "Eve"});
    // The loop advances only when it keeps a row, because after a Delete the next row is already
    // current and a Next would skip one. Trace: Alice is kept, bob is deleted and Dora becomes
    // current, Dora is kept, then Eve, the last row, is deleted, which sets Eof and ends the loop.
    QStringList seen;
    for (t.First(); !t.Eof();) {
        seen << t.FieldByName("Name")->AsString();
        if (t.FieldByName("Name")->AsString().startsWith("E") || t.FieldByName("Name")->AsString() == "bob")
            t.Delete();
        else
            t.Next();
    }
    EXPECT_EQ(seen, QStringList({"Alice", "bob", "Dora", "Eve"}));
    EXPECT_EQ(Names(), QStringList({"Alice", "Dora"}));

    // Edit on an empty table starts a new row.
    t.EmptyTable();
    EXPECT_TRUE(t.IsEmpty());
    t.Edit();
    // The state is dsInsert rather than dsEdit because there is no row to edit; Post then adds the
    // single row.
    EXPECT_EQ(t.State(), dsInsert);
    t.FieldByName("Name")->SetValue("New");
    t.Post();
    EXPECT_EQ(Names(), QStringList({"New"}));
}

TEST(PlatformDataSetRequired, ARequiredFieldMustHaveAValue)
{
    TMemData t;
    t.AddField("ID", ftAutoInc);
    t.AddField("Code", ftString, 5, true);
    t.Open();
    // With the required Code unset, Post raises but the row stays open, so setting Code and
    // posting again succeeds and takes number 1. AppendRow with a null Code raises as well and
    // adds nothing.
    t.Append();
    EXPECT_THROW(t.Post(), EDatabaseError);
    EXPECT_EQ(t.State(), dsInsert); // still editing: nothing lost
    t.FieldByName("Code")->SetValue("A");
    t.Post();
    EXPECT_EQ(t.FieldByName("ID")->AsInteger(), 1); // the failed post used no number
    EXPECT_THROW(t.AppendRow({QVariant(), QVariant()}), EDatabaseError);
    EXPECT_EQ(t.RecordCount(), 1);
}

TEST_F(PlatformPeople, Locate)
{
    // Bobby is a fourth row with Amount 0 and the same Due as Alice, giving prefix and multi-field
    // keys a second candidate.
    t.AppendRow({QVariant(), "Bobby", 0.0, EncodeDate(2024, 3, 5)});
    struct Case {
        const char* fields;
        QVariantList values;
        int options;
        int recNo;
    };
    // Every case starts at row 1; recNo 0 means not found, and the cursor must then stay on row 1.
    // Matching is exact and case-sensitive by default, so "BOB" needs loCaseInsensitive.
    // loPartialKey matches prefixes: "Bob" finds Bobby at row 4 but not bob, while "bo" with case
    // ignored finds bob first at row 2. Field lists are split on semicolons, ignore case and allow
    // a space after the semicolon.
    const Case cases[] = {
        {"Name", {"bob"}, 0, 2},
        {"Name", {"BOB"}, 0, 0},
        {"Name", {"BOB"}, loCaseInsensitive, 2},
        {"Name", {"Bob"}, loPartialKey, 4},
        {"Name", {"bo"}, loPartialKey | loCaseInsensitive, 2},
        {"name;AMOUNT", {"Carol", -2.25}, 0, 3},
        {"Name; Amount", {"Carol", "-2.25"}, 0, 3}, // a value in any form its field can read
        {"Amount;Due", {0, QDate(2024, 3, 5)}, 0, 4},
        {"Due", {QVariant()}, 0, 2}, // null finds null only
        {"ID", {"3"}, 0, 3},
        {"ID", {"x"}, 0, 0}, // cannot be an ID: no row
        {"Name", {"Alice and more"}, 0, 0}, // longer than the field: no match
    };
    // Amount 0 with Alice's Due skips bob, whose Due is null, and finds Bobby at row 4; "x" cannot
    // convert to an ID, so it matches nothing instead of raising.
    for (const Case& c : cases) {
        t.SetRecNo(1);
        const bool found = t.Locate(c.fields, c.values, c.options);
        EXPECT_EQ(found, c.recNo != 0) << c.fields << " " << c.values.value(0).toString().toStdString();
        EXPECT_EQ(t.RecNo(), found ? c.recNo : 1) << c.fields << " " << c.values.value(0).toString().toStdString();
    }
    // An unknown field, more field names than values, and an empty field list all raise
    // EDatabaseError.
    EXPECT_THROW(t.Locate("Nope", {1}), EDatabaseError);
    EXPECT_THROW(t.Locate("Name;ID", {"bob"}), EDatabaseError);
    EXPECT_THROW(t.Locate("", {}), EDatabaseError);
}

TEST(PlatformMemData, ClosedTablesRefuseWork)
{
    TMemData t;
    TField* f = t.AddField("A", ftInteger);
    // Before Open every read, move and write raises EDatabaseError, even though the field object
    // already exists.
    EXPECT_FALSE(t.Active());
    EXPECT_THROW(f->AsInteger(), EDatabaseError);
    EXPECT_THROW(t.Append(), EDatabaseError);
    EXPECT_THROW(t.First(), EDatabaseError);
    EXPECT_THROW(t.AppendRow({1}), EDatabaseError);
    t.Open();
    t.AppendRow({1});
    t.Close();
    t.Open();
    EXPECT_TRUE(t.IsEmpty()); // closing drops the rows
    EXPECT_EQ(t.FieldByName("a"), f); // and the field stays the same object
}

TEST(PlatformMemData, FieldsAddedToAnOpenTableAndCopies)
{
    TMemData t;
    t.AddField("id", ftInteger);
    t.Open();
    t.AppendRow({1});
    t.AppendRow({2});
    // A field added to an open table shows as null on existing rows; a second field whose name
    // differs only in case raises and leaves the count at 2.
    TField* name = t.AddField("name", ftString, 20);
    EXPECT_THROW(t.AddField("NAME", ftString, 5), EDatabaseError);
    EXPECT_EQ(t.FieldCount(), 2);
    t.First();
    EXPECT_TRUE(name->IsNull());
    t.Edit();
    name->SetValue("first");
    t.Post();
    t.AppendRow({3, "third"});

    TMemData copy;
    // CopyFrom takes field names, sizes and every row, and leaves the copy open on row 1.
    copy.CopyFrom(t);
    EXPECT_EQ(copy.FieldNames(), QStringList({"id", "name"}));
    EXPECT_EQ(copy.FieldByName("name")->Size(), 20);
    EXPECT_EQ(copy.RecordCount(), 3);
    EXPECT_EQ(copy.RecNo(), 1);
    QStringList rows;
    for (copy.First(); !copy.Eof(); copy.Next())
        rows << copy.Fields(0)->AsString() + ":" + copy.Fields(1)->AsString();
    EXPECT_EQ(rows, QStringList({"1:first", "2:", "3:third"}));
    // RowValue indexes rows and fields from zero: row 2, field 1 is "third"; row 3 is past the end
    // and gives an invalid QVariant.
    EXPECT_EQ(t.RowValue(2, 1), QVariant("third"));
    EXPECT_FALSE(t.RowValue(3, 0).isValid());

    TMemData shape;
    // With false as the second argument only the fields are copied; the copy is still open but has
    // no rows.
    shape.CopyFrom(t, false);
    EXPECT_EQ(shape.FieldCount(), 2);
    EXPECT_TRUE(shape.IsEmpty());
    EXPECT_TRUE(shape.Active());

    t.Edit();
    EXPECT_THROW(shape.CopyFrom(t), EDatabaseError); // a pending edit would be lost
    t.Cancel();

    // Definitions taken over whole replace the fields and drop the rows.
    TMemData defined;
    defined.AddField("old", ftInteger);
    defined.Open();
    defined.AppendRow({1});
    // DefineFields replaces the "old" field with t's definitions, drops its row and closes the
    // table, so it must be reopened. The taken-over definitions keep size 20 and still refuse a
    // name that differs only in case.
    defined.DefineFields(t.FieldDefs());
    EXPECT_FALSE(defined.Active());
    defined.Open();
    EXPECT_EQ(defined.FieldNames(), QStringList({"id", "name"}));
    EXPECT_TRUE(defined.IsEmpty());
    EXPECT_EQ(defined.FieldByName("NAME")->Size(), 20);
    EXPECT_THROW(defined.AddField("Name", ftString, 5), EDatabaseError);
    defined.AppendRow({4, "fourth"});
    EXPECT_EQ(defined.FieldByName("name")->AsString(), "fourth");

    // ClearFields removes fields and definitions alike and leaves the table closed.
    copy.ClearFields();
    EXPECT_EQ(copy.FieldCount(), 0);
    EXPECT_EQ(copy.FieldDefs().Count(), 0);
    EXPECT_FALSE(copy.Active());
}

// A name asked from the same text finds its field again after the fields changed, and after the
// text changed in place.
TEST(PlatformMemData, ANameFindsItsFieldAfterTheFieldsOrTheNameChanged)
{
    TMemData t;
    t.AddField("amount", ftFloat);
    t.AddField("job", ftString, 10);
    // detach gives the string its own buffer, so the writes below change only this object; the
    // repeated FindField checks that a second lookup with the same object gives the same field.
    QString name = "JOB";
    name.detach();
    EXPECT_EQ(t.FindField(name), t.Fields(1));
    EXPECT_EQ(t.FindField(name), t.Fields(1));
    // Rewritten in place to "Mem", the same string object must find no field.
    name[0] = u'M';
    name[1] = u'e';
    name[2] = u'm';
    EXPECT_EQ(t.FindField(name), nullptr);
    name = "job";
    EXPECT_EQ(t.FindField(name), t.Fields(1));
    // After ClearFields and adding the fields in the other order, "job" is at index 0 and the
    // lookup follows it; once job is gone the lookup gives nullptr.
    t.ClearFields();
    t.AddField("job", ftString, 10);
    t.AddField("amount", ftFloat);
    EXPECT_EQ(t.FindField(name), t.Fields(0));
    t.ClearFields();
    t.AddField("amount", ftFloat);
    EXPECT_EQ(t.FindField(name), nullptr);
    EXPECT_EQ(t.FindField("AMOUNT"), t.Fields(0));
}

TEST(PlatformMemData, FieldDefsDriveOpen)
{
    TMemData t;
    // Definitions added through FieldDefs become fields at Open; a duplicate name in another case
    // raises, and IndexOf ignores case and returns -1 when the name is absent.
    t.FieldDefs().Add("Code", ftString, 4);
    t.FieldDefs().Add("Qty", ftSmallint);
    EXPECT_THROW(t.FieldDefs().Add("code", ftInteger), EDatabaseError);
    EXPECT_EQ(t.FieldDefs().IndexOf("QTY"), 1);
    EXPECT_EQ(t.FieldDefs().IndexOf("none"), -1);
    t.Open();
    ASSERT_EQ(t.FieldCount(), 2);
    EXPECT_EQ(t.Fields(1)->DataType(), ftSmallint);
    // The size of 4 cuts "ABCDEF" to "ABCD", and the smallint reads back as a qint64 QVariant.
    t.AppendRow({"ABCDEF", 5});
    EXPECT_EQ(t.Fields(0)->AsString(), "ABCD");
    EXPECT_EQ(t.Fields(1)->Value(), QVariant(qint64(5)));

    // Definitions added beside AddField, before and after it, each become their own field at once,
    // and the fields AddField gave stay the dataset's own through Open.
    TMemData mixed;
    mixed.FieldDefs().Add("Code", ftString, 4);
    TField* qty = mixed.AddField("Qty", ftSmallint);
    mixed.FieldDefs().Add("Note", ftString, 8);
    TField* price = mixed.AddField("Price", ftFloat);
    // Definitions and AddField interleave in call order (Code, Qty, Note, Price), all four are
    // counted before Open, and Open keeps the pointers AddField returned at indexes 1 and 3.
    EXPECT_EQ(mixed.FieldCount(), 4);
    mixed.Open();
    ASSERT_EQ(mixed.FieldCount(), 4);
    EXPECT_EQ(mixed.Fields(1), qty);
    EXPECT_EQ(mixed.Fields(3), price);
    EXPECT_EQ(mixed.FieldNames(), QStringList({"Code", "Qty", "Note", "Price"}));
    EXPECT_EQ(mixed.Fields(2)->Size(), 8);
    mixed.AppendRow({"ABCDEF", 5, "remarked", 1.5});
    EXPECT_EQ(mixed.FieldByName("Note")->AsString(), "remarked");
    EXPECT_EQ(mixed.FieldByName("Price")->AsFloat(), 1.5);
}

TEST(PlatformMemData, StoredRowsAreTakenOverWhole)
{
    TMemData data;
    data.AddField("Name", ftString, 10);
    data.AddField("Qty", ftLargeint);
    data.Open();
    data.AppendRow({"first", 1});
    // AppendStoredRows takes a flat list, field values row after row: four values for two fields
    // make two rows, second and third, with third's Qty null.
    data.AppendStoredRows({QString("second"), qint64(2), QString("third"), QVariant()});
    ASSERT_EQ(data.RecordCount(), 3);
    data.Last();
    EXPECT_EQ(data.FieldByName("Name")->AsString(), "third");
    EXPECT_TRUE(data.FieldByName("Qty")->IsNull());
    data.First();
    data.Next();
    EXPECT_EQ(data.FieldByName("Qty")->AsLargeInt(), 2);
    // Half a row, or a table whose fields need AppendRow's checks, is refused and nothing is added.
    EXPECT_THROW(data.AppendStoredRows({QString("half")}), EDatabaseError);
    EXPECT_EQ(data.RecordCount(), 3);
    TMemData required;
    required.AddField("Name", ftString, 10, true);
    required.Open();
    // A required field is enough for AppendStoredRows to refuse, even when a value is given for
    // it.
    EXPECT_THROW(required.AppendStoredRows({QString("x")}), EDatabaseError);
    EXPECT_EQ(required.RecordCount(), 0);
}

// A forward reader that lets passed rows go reads every row once, in order, to the end.
TEST(PlatformMemData, AForwardReaderReadsEveryRowWhileThePassedOnesGo)
{
    TMemData t;
    t.AddField("N", ftInteger);
    t.AddField("Text", ftString, 20);
    t.Open();
    // 100 rows; releasing after each step drops the rows already passed, so RecordCount falls
    // below 10 while reading, yet every N from 0 to 99 is read in order and the current row keeps
    // its values.
    const int count = 100;
    for (int i = 0; i < count; ++i)
        t.AppendRow({i, QString("row %1").arg(i)});
    QList<int> read;
    int smallest = count;
    for (t.First(); !t.Eof(); t.Next()) {
        read << t.FieldByName("N")->AsInteger();
        EXPECT_EQ(t.FieldByName("Text")->AsString(), QString("row %1").arg(read.last()));
        t.ReleasePassedRows();
        smallest = std::min(smallest, t.RecordCount());
        EXPECT_EQ(t.FieldByName("N")->AsInteger(), read.last()) << "the current row stays";
    }
    QList<int> expected;
    for (int i = 0; i < count; ++i)
        expected << i;
    EXPECT_EQ(read, expected);
    EXPECT_LT(smallest, 10) << "the passed rows went";

    // A row being edited keeps everything where it is.
    TMemData e;
    e.AddField("N", ftInteger);
    e.Open();
    for (int i = 0; i < 10; ++i)
        e.AppendRow({i});
    // At RecNo 9 (N 8) eight rows lie behind. While editing, releasing keeps all ten; after Cancel
    // it drops those eight, leaving two rows with the current one, N 8, now at RecNo 1.
    e.SetRecNo(9);
    e.Edit();
    e.ReleasePassedRows();
    EXPECT_EQ(e.RecordCount(), 10);
    e.Cancel();
    e.ReleasePassedRows();
    EXPECT_EQ(e.RecordCount(), 2);
    EXPECT_EQ(e.RecNo(), 1);
    EXPECT_EQ(e.FieldByName("N")->AsInteger(), 8);
}

// A table fed as it is read: forward reading takes the rows a few at a time, anything else takes
// them all first, and the feed goes once it is done.
TEST(PlatformMemData, AFedTableGivesItsRowsAsTheyAreReached)
{
    // Counter shared with the feed: next is the next value to hand out, total how many exist,
    // calls how many times the feed ran, and alive turns false once the feed's captures are
    // destroyed.
    struct Source {
        int next = 0, total = 10, calls = 0;
        bool alive = true;
    };
    auto make = [](std::shared_ptr<Source> source) {
        auto t = std::make_unique<TMemData>();
        t->AddField("N", ftInteger);
        t->Open();
        // A null shared_ptr whose deleter marks the source dead; the feed captures it, so the
        // deleter runs when the table drops the last copy of the feed.
        auto gone = std::shared_ptr<void>(nullptr, [source](void*) { source->alive = false; });
        // Each feed call appends up to three values through AppendStoredRows and returns whether
        // more remain; the second argument equals the row count RecordCount then reports.
        t->SetFeed(
            [source, gone](TMemData& d) {
                ++source->calls;
                std::vector<QVariant> rows;
                for (int i = 0; i < 3 && source->next < source->total; ++i)
                    rows.push_back(qint64(source->next++));
                d.AppendStoredRows(std::move(rows));
                return source->next < source->total;
            },
            source->total);
        return t;
    };

    auto source = std::make_shared<Source>();
    auto t = make(source);
    EXPECT_EQ(t->RecordCount(), 10);
    QList<int> read;
    for (t->First(); !t->Eof(); t->Next()) {
        read << t->FieldByName("N")->AsInteger();
        t->ReleasePassedRows();
        EXPECT_EQ(t->FieldByName("N")->AsInteger(), read.last());
    }
    EXPECT_EQ(read, QList<int>({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // Ten values three at a time take four calls (3, 3, 3 and 1), the last returning false, after
    // which the feed is released.
    EXPECT_EQ(source->calls, 4);
    EXPECT_FALSE(source->alive) << "a finished feed lets go of what it holds";

    struct Case {
        const char* what;
        std::function<void(TMemData&)> act;
        int record; // the current row's N afterwards
    };
    // Each action needs rows beyond the first batch, so the feed runs to the end (next reaches 10)
    // and is released. SetRecNo(8) lands on N 7 because values start at 0; after RowValue the
    // current row is still N 0; AppendRow adds N 10 after the fed rows and makes it current.
    const Case cases[] = {
        {"Last", [](TMemData& d) { d.Last(); }, 9},
        {"SetRecNo", [](TMemData& d) { d.SetRecNo(8); }, 7},
        {"Locate", [](TMemData& d) { EXPECT_TRUE(d.Locate("N", {6})); }, 6},
        {"RowValue", [](TMemData& d) { EXPECT_EQ(d.RowValue(9, 0).toInt(), 9); }, 0},
        {"AppendRow", [](TMemData& d) { d.AppendRow({qint64(10)}); }, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = std::make_shared<Source>();
        auto d = make(s);
        d->First();
        c.act(*d);
        EXPECT_EQ(d->FieldByName("N")->AsInteger(), c.record);
        EXPECT_EQ(s->next, 10);
        EXPECT_FALSE(s->alive);
    }

    // Closed half read, the feed goes with what it holds; an empty feed is an empty table.
    auto half = std::make_shared<Source>();
    // Closing part way releases the feed without running it to the end.
    auto h = make(half);
    h->First();
    h->Close();
    EXPECT_FALSE(half->alive);
    EXPECT_LT(half->next, 10);
    auto none = std::make_shared<Source>();
    none->total = 0;
    // A source with total 0 appends nothing and returns false on its first call, so First finds
    // Eof and no rows.
    auto e = make(none);
    e->First();
    EXPECT_TRUE(e->Eof());
    EXPECT_EQ(e->RecordCount(), 0);
}

TEST(NameMatching, IgnoringCaseAgreesWithQtsComparison)
{
    // Two characters that each take a surrogate pair in QString, used to test case matching beyond
    // 16-bit code units.
    const QString deseretUpper = QString::fromUcs4(U"\U00010400"), deseretLower = QString::fromUcs4(U"\U00010428");
    // Pairs cover ASCII case, punctuation that differs from its partner by the same bit as ASCII
    // letter case, accented letters, multi-character and special case mappings, and unequal
    // lengths; the expected answer is whatever QString::compare with Qt::CaseInsensitive gives.
    const struct {
        QString a, b;
    } pairs[] = {
        {"SaleStatus", "salestatus"},
        {"CardID", "CARDID"},
        {"CardID", "CardIDs"},
        {"Card_ID", "Card-ID"},
        {"", ""},
        {"@", "`"},
        {"[", "{"},
        {"Ärger", "ärger"},
        {"Ärger", "Arger"},
        {"straße", "STRASSE"},
        {"KELVIN", "\u212Aelvin"},
        {"x" + deseretUpper, "X" + deseretLower},
        {"ſ", "s"},
        {"\u03A3", "\u03C2"},
        {"ab" + deseretUpper, "ab"},
        {"id", "İd"},
    };
    // Both argument orders are checked, so SameTextIgnoringCase must give the same answer either
    // way.
    for (const auto& p : pairs) {
        const bool qt = p.a.compare(p.b, Qt::CaseInsensitive) == 0;
        EXPECT_EQ(SameTextIgnoringCase(p.a, p.b), qt) << p.a.toStdString() << " / " << p.b.toStdString();
        EXPECT_EQ(SameTextIgnoringCase(p.b, p.a), qt) << p.b.toStdString() << " / " << p.a.toStdString();
    }
    // The same checks with strings built by QStringLiteral.
    EXPECT_TRUE(SameTextIgnoringCase(QStringLiteral("SaleStatus"), QStringLiteral("SALESTATUS")));
    EXPECT_FALSE(SameTextIgnoringCase(QStringLiteral("SaleStatus"), QStringLiteral("SaleStatur")));
}
