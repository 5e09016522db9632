/*
 * Tests the account's in-memory table helpers. LoadDefinition and SaveDefinition read and write
 * field layouts in the account's definition ini file, one section per table. CreateMemData builds
 * an open table from one or more sections and gives it a unique name. CalcVersion hashes the
 * current row's field values, minus any excluded names, into eight hex digits. FormatRecordLine
 * joins the current row into one line and can also dump its fields to a file. Each fixture writes
 * its definition text or rows into the fixture's temporary folder before calling the account.
 */
#include "DataSet.h"
#include "Format.h"
#include "IniFile.h"
#include "frames_plugin.h"
#include <QFile>

namespace {

struct FramesMemData : PluginFixture {
    void WriteDefinition(const QString& text)
    {
        // Opening for writing replaces any earlier definition file, so each test starts from
        // exactly the text it passes.
        QFile file(account->DefinitionFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }
    // Name, type and size of every field, one text per field.
    static QStringList Layout(const TDataSet& data)
    {
        QStringList out;
        for (int i = 0; i < data.FieldCount(); ++i) {
            const TField* f = data.Fields(i);
            // The first arg call fills %1 and %2 together, and the second call fills the remaining
            // %3 with the size.
            out << QStringLiteral("%1:%2:%3").arg(f->FieldName(), FieldTypeName(f->DataType())).arg(f->Size());
        }
        return out;
    }
};

TEST_F(FramesMemData, DefinitionTypeNamesGiveTheirFields)
{
    struct Case {
        const char* value;
        TFieldType type;
        int size;
    };
    // Type names match whatever their case, and WideString reads as a string. String sizes above
    // 255 clip to 255, a size of 0 becomes 1, and a missing size becomes 20. Unknown names become
    // 254-character strings.
    const Case cases[] = {
        {"INTEGER,0", ftInteger, 0},
        {"STRING,300", ftString, 255},
        {"String,40", ftString, 40},
        {"string,0", ftString, 1},
        {"WideString,12", ftString, 12},
        {"STRING,abc", ftString, 20}, // a size that is not a number counts as 20
        {"STRING", ftString, 20},
        {"MEMO", ftMemo, 0},
        {"Blob,0", ftBlob, 0},
        {"LONG,0", ftLargeint, 0},
        {"SmallInt,0", ftSmallint, 0},
        {"Boolean,0", ftBoolean, 0},
        {"Float,0", ftFloat, 0},
        {"Date,0", ftDate, 0},
        {"Time,0", ftTime, 0},
        {"DateTime,0", ftDateTime, 0},
        {"Currency,0", ftString, 254}, // written by the dataset model but not read back as a number
        {"LargeInt,0", ftString, 254},
        {"AutoInc,0", ftString, 254},
        {"Nonsense,7,extra", ftString, 254},
    };
    // Builds one section "t" with keys f0 through f19 in case order and CRLF line ends.
    QString text = QStringLiteral("[t]\r\n");
    for (size_t i = 0; i < std::size(cases); ++i)
        text += QStringLiteral("f%1=%2\r\n").arg(i).arg(QLatin1String(cases[i].value));
    WriteDefinition(text);

    TMemData data;
    account->LoadDefinition(&data, QStringLiteral("t"));
    // Fields come out in file order, one per key, so index i matches case i.
    ASSERT_EQ(data.FieldCount(), int(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].value);
        const TField* f = data.Fields(int(i));
        EXPECT_EQ(f->FieldName(), QStringLiteral("f%1").arg(i));
        EXPECT_EQ(f->DataType(), cases[i].type);
        EXPECT_EQ(f->Size(), cases[i].size);
    }
}

TEST_F(FramesMemData, SectionsSharingANameNumberTheRepeats)
{
    WriteDefinition(QStringLiteral("[card]\r\nid=INTEGER,0\r\nname=STRING,30\r\n"
                                   "[address]\r\nid=INTEGER,0\r\nstreet=STRING,50\r\n"
                                   "[phone]\r\nid=INTEGER,0\r\nid1=STRING,10\r\n"));
    TMemData data;
    data.AddField(QStringLiteral("old"), ftInteger);
    // Sections are separated by commas, and the space before "phone" is trimmed. The field "old"
    // added first does not survive the load.
    account->LoadDefinition(&data, QStringLiteral("card,address, phone"));
    // A repeated name gets the lowest number that makes it free. The address id becomes id1, and
    // the phone id becomes id2 because id1 is taken. The phone's own id1 then collides and becomes
    // id11.
    EXPECT_EQ(Layout(data),
              (QStringList{QStringLiteral("id:Integer:0"), QStringLiteral("name:String:30"),
                           QStringLiteral("id1:Integer:0"), QStringLiteral("street:String:50"),
                           QStringLiteral("id2:Integer:0"), QStringLiteral("id11:String:10")}));
}

TEST_F(FramesMemData, SaveRewritesOneSectionAndLoadReadsItBack)
{
    // The file starts with an unrelated section and a stale card section, so the test can see what
    // saving replaces and what it keeps.
    WriteDefinition(QStringLiteral("[other]\r\nkeep=INTEGER,0\r\n[card]\r\nstale=STRING,5\r\n"));
    TMemData source;
    source.AddField(QStringLiteral("RecID"), ftInteger);
    source.AddField(QStringLiteral("Code"), ftString, 10);
    source.AddField(QStringLiteral("TaxCode"), ftString, 3);
    source.AddField(QStringLiteral("Notes"), ftMemo);
    source.AddField(QStringLiteral("Rate"), ftFloat);
    source.AddField(QStringLiteral("Opened"), ftDate);
    // Exclusions are separated by semicolons and match regardless of case, so RecID and TaxCode
    // are dropped.
    account->SaveDefinition(&source, QStringLiteral("card"), QStringLiteral("recid;TAXCODE"));

    TMemIniFile ini(account->DefinitionFile());
    EXPECT_EQ(ini.ReadSections(), (QStringList{QStringLiteral("other"), QStringLiteral("card")}));
    // The card section is rewritten whole: the stale key is gone. Names are saved in lower case,
    // and non-string types get size 0.
    EXPECT_EQ(ini.ReadSectionValues(QStringLiteral("card")),
              (QStringList{QStringLiteral("code=String,10"), QStringLiteral("notes=Memo,0"),
                           QStringLiteral("rate=Float,0"), QStringLiteral("opened=Date,0")}));
    // The other section keeps its key, value and place before card.
    EXPECT_EQ(ini.ReadString(QStringLiteral("other"), QStringLiteral("keep"), QString()), QStringLiteral("INTEGER,0"));

    // Reading the saved section back gives the same names, types and sizes.
    auto table = account->CreateMemData(QStringLiteral("card"));
    EXPECT_EQ(Layout(*table),
              (QStringList{QStringLiteral("code:String:10"), QStringLiteral("notes:Memo:0"),
                           QStringLiteral("rate:Float:0"), QStringLiteral("opened:Date:0")}));
}

TEST_F(FramesMemData, ExcludeMatchesWholeNamesOnly)
{
    TMemData source;
    source.AddField(QStringLiteral("taxcode"), ftString, 3);
    source.AddField(QStringLiteral("code"), ftString, 3);
    source.AddField(QStringLiteral("recid"), ftInteger);
    source.AddField(QStringLiteral("recidx"), ftInteger);
    // The space after the semicolon is trimmed. Only whole names are excluded, so code and recidx
    // stay even though taxcode and recid contain them.
    account->SaveDefinition(&source, QStringLiteral("t"), QStringLiteral("taxcode; recid"));
    TMemIniFile ini(account->DefinitionFile());
    EXPECT_EQ(ini.ReadSection(QStringLiteral("t")), (QStringList{QStringLiteral("code"), QStringLiteral("recidx")}));
}

TEST_F(FramesMemData, CreatedTablesAreOpenAndNamedApart)
{
    WriteDefinition(QStringLiteral("[card]\r\nid=INTEGER,0\r\n[item-list]\r\nno=STRING,8\r\n"));
    auto first = account->CreateMemData(QStringLiteral("card,item-list"));
    auto second = account->CreateMemData(QStringLiteral("card,item-list"));
    // The name is "tbl", then the section list without its comma and hyphen, then the lowest free
    // counter: "card,item-list" gives tblcarditemlist_1.
    EXPECT_EQ(first->Name(), QStringLiteral("tblcarditemlist_1"));
    EXPECT_EQ(second->Name(), QStringLiteral("tblcarditemlist_2"));
    EXPECT_TRUE(first->Active());
    // The created table has both sections' fields in order and is already open for records.
    EXPECT_EQ(first->FieldNames(), (QStringList{QStringLiteral("id"), QStringLiteral("no")}));
    first->Append();
    first->FieldByName(QStringLiteral("no"))->SetAsString(QStringLiteral("N1"));
    first->Post();
    EXPECT_EQ(first->RecordCount(), 1);

    first.reset(); // a freed table's name is free again
    auto third = account->CreateMemData(QStringLiteral("card,item-list"));
    // Counter 1 is given again once the table holding it is destroyed.
    EXPECT_EQ(third->Name(), QStringLiteral("tblcarditemlist_1"));
}

TEST_F(FramesMemData, MissingSectionGivesAnEmptyTable)
{
    // No definition is written in this test, and a missing section still gives an open table with
    // no fields.
    auto table = account->CreateMemData(QStringLiteral("nothing"));
    EXPECT_TRUE(table->Active());
    EXPECT_EQ(table->FieldCount(), 0);
}

// A card row with a change-control column the version must not see.
struct FramesVersion : PluginFixture {
    TMemData data;
    void SetUp() override
    {
        PluginFixture::SetUp();
        data.AddField(QStringLiteral("Name"), ftString, 30);
        data.AddField(QStringLiteral("Balance"), ftFloat);
        data.AddField(QStringLiteral("Opened"), ftDate);
        // This is the column the version tests exclude.
        data.AddField(QStringLiteral("ChangeControl"), ftString, 20);
        data.Open();
        // AppendRow takes the values in field order.
        AddRow(QStringLiteral("Acme & Co"), 12.5, EncodeDate(2024, 3, 5), QStringLiteral("A1"));
    }
    void AddRow(const QString& name, double balance, TDateTime opened, const QString& change)
    {
        data.AppendRow({name, balance, opened, change});
    }
    QString Version(const QString& exclude)
    {
        QString v;
        // CalcVersion reads the current row and writes its result into v.
        account->CalcVersion(&data, exclude, v);
        return v;
    }
};

TEST_F(FramesVersion, StableEightUpperCaseDigits)
{
    // Positions on the single row the fixture added.
    data.First();
    // Stored versions are compared with new ones: a row must never hash differently. The values are the
    // ELF hash of the document text, worked out apart from this code.
    EXPECT_EQ(Version(QString()), QStringLiteral("047E3FCA"));
    EXPECT_EQ(Version(QStringLiteral("changecontrol")), QStringLiteral("0CDC4CDA"));
}

TEST_F(FramesVersion, ExcludedColumnsNeverChangeTheVersion)
{
    // The second row differs from the first only in ChangeControl, and the third only in Balance.
    AddRow(QStringLiteral("Acme & Co"), 12.5, EncodeDate(2024, 3, 5), QStringLiteral("B7"));
    AddRow(QStringLiteral("Acme & Co"), 12.51, EncodeDate(2024, 3, 5), QStringLiteral("A1"));
    data.First();
    // Exclusions may be padded with spaces, and recid names no field here, so it has no effect.
    const QString base = Version(QStringLiteral(" ChangeControl , recid"));
    const QString all = Version(QString());
    data.Next();
    EXPECT_EQ(Version(QStringLiteral(" ChangeControl , recid")), base);
    // A semicolon list and an upper-case name give the same result as the comma list.
    EXPECT_EQ(Version(QStringLiteral("recid;CHANGECONTROL")), base);
    // Without an exclusion, the different ChangeControl value changes the version.
    EXPECT_NE(Version(QString()), all);
    data.Next();
    // The third row's balance differs, so the version changes even with ChangeControl excluded.
    EXPECT_NE(Version(QStringLiteral("changecontrol")), base);
    // Excluding a name does not exclude columns that merely contain it.
    EXPECT_NE(Version(QStringLiteral("control")), base);
}

// The version is the ELF hash of the row's document text: one element per field, named by the
// upper-cased field name, an element named twice holding the later value. Worked out here with the
// document model itself, row by row, to hold the hash to it for every kind of text.
QString DocumentVersion(TDataSet* data, const QStringList& excluded)
{
    TXmlDocument doc;
    // Without the prolog, the text is only the element tree built from the row.
    doc.SetProlog(false);
    for (int i = 0; i < data->FieldCount(); ++i) {
        // Trimming and upper-casing make "Name" and "name " the same element, so the later field's
        // value is the one hashed.
        const QString name = data->Fields(i)->FieldName().trimmed().toUpper();
        if (!excluded.contains(name))
            doc.Root().ItemNamed(name)->SetValue(data->Fields(i)->AsString());
    }
    quint32 hash = 0;
    for (char ch : doc.SaveToString().toUtf8()) {
        // Casting to quint8 adds UTF-8 bytes above 0x7F as 128 to 255 instead of as negative
        // chars.
        hash = (hash << 4) + quint8(ch);
        // When the top four bits are set, they are folded down into bits 4 to 7 and then cleared,
        // so the hash stays within 28 bits.
        if (const quint32 high = hash & 0xF0000000u)
            hash ^= high >> 24;
        hash &= 0x0FFFFFFFu;
    }
    // Because of that 28-bit mask, the first of the eight zero-padded digits is always 0.
    return QStringLiteral("%1").arg(hash, 8, 16, QLatin1Char('0')).toUpper();
}

TEST_F(FramesVersion, EveryKindOfTextHashesAsItsDocument)
{
    TMemData rows;
    rows.AddField(QStringLiteral("Name"), ftString, 60);
    rows.AddField(QStringLiteral("name "), ftString, 60); // the same element: the later value counts
    rows.AddField(QStringLiteral(" my field "), ftMemo);
    rows.AddField(QStringLiteral("1st"), ftInteger);
    rows.AddField(QStringLiteral("Amount"), ftFloat);
    rows.Open();
    // The texts cover empty, XML special characters, control characters, non-BMP characters, an
    // unpaired surrogate and whitespace-only values.
    const QString texts[] = {
        QString(),
        QStringLiteral("plain"),
        QStringLiteral("O'Brien & <Sons> \"Ltd\""),
        QStringLiteral("two\r\nlines\tand tab"),
        QString::fromUtf8("Zürich ☃ 😀"),
        QString(QChar(0x01)) + QStringLiteral("bell"),
        QString(QChar(0xD800)) + QStringLiteral("x"),
        QStringLiteral("   "),
    };
    int n = 0;
    for (const QString& a : texts)
        for (const QString& b : {QString(), QStringLiteral("B")})
            rows.AppendRow({a, b, a + b, n++, n * 0.5});
    // The last set names every field, both Name fields through NAME, so its rows hash an empty
    // document.
    const QStringList excludes[] = {
        {},
        {QStringLiteral("AMOUNT")},
        {QStringLiteral("NAME"), QStringLiteral("MY FIELD"), QStringLiteral("1ST"), QStringLiteral("AMOUNT")}};
    for (const QStringList& exclude : excludes) {
        for (rows.First(); !rows.Eof(); rows.Next()) {
            SCOPED_TRACE(rows.RecNo());
            QString v;
            // The names are upper case while the fields are not, so exclusion must match
            // regardless of case for this to equal DocumentVersion.
            account->CalcVersion(&rows, exclude.join(QLatin1Char(',')), v);
            EXPECT_EQ(v, DocumentVersion(&rows, exclude)) << exclude.join(QLatin1Char(',')).toStdString();
        }
    }
    // Another layout between two rows of the first is no trouble.
    data.First();
    const QString before = Version(QString());
    rows.First();
    QString other;
    account->CalcVersion(&rows, QString(), other);
    // The fixture row's version is the same before and after hashing a row of another layout.
    EXPECT_EQ(Version(QString()), before);
}

struct FramesLine : PluginFixture {
    TMemData data;
    void SetUp() override
    {
        PluginFixture::SetUp();
        data.AddField(QStringLiteral("Code"), ftString, 10);
        data.AddField(QStringLiteral("Price"), ftFloat);
        data.AddField(QStringLiteral("Sold"), ftDate);
        data.AddField(QStringLiteral("Qty"), ftInteger);
        data.Open();
        // One row: "AB" in a 10-wide string, a three-decimal price, a date and an integer.
        data.AppendRow({QStringLiteral("AB"), 3.456, EncodeDate(2024, 3, 5), 7});
    }
};

TEST_F(FramesLine, FieldsJoinedTrimmed)
{
    struct Case {
        const char* separator;
        bool keepPadding;
        bool quote;
        const char* line;
    };
    // Prices show two decimals, so 3.456 gives 3.46. Padding is kept only inside quotes, which
    // wrap the string and the integer but not the price or date. An empty separator joins the
    // values directly.
    const Case cases[] = {
        {"|", true, false, "AB|3.46|2024-03-05|7"},
        {"|", false, false, "AB|3.46|2024-03-05|7"},
        {";", false, true, "\"AB\";3.46;2024-03-05;\"7\""},
        {";", true, true, "\"AB        \";3.46;2024-03-05;\"7\""},
        {"", true, false, "AB3.462024-03-057"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Starting with text checks that the result replaces the line rather than adding to it.
        QString line = QStringLiteral("left over");
        account->FormatRecordLine(&data, QLatin1String(c.separator), line, QStringLiteral("yyyy-mm-dd"), c.keepPadding,
                                  c.quote);
        EXPECT_EQ(line, QLatin1String(c.line));
    }
    QString line;
    // The date format argument alone decides how the date is written.
    account->FormatRecordLine(&data, QStringLiteral("|"), line, QStringLiteral("dd/mm/yyyy"), true, false);
    EXPECT_EQ(line, QStringLiteral("AB|3.46|05/03/2024|7"));
}

TEST_F(FramesLine, DumpFileHoldsTheUntrimmedFieldsAndTheLine)
{
    const QString dump = Path(QStringLiteral("row.txt"));
    QFile::remove(dump);
    {
        QFile old(dump);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // The seven old lines must not appear in the result, which shows the dump replaces the
        // file rather than adding to it.
        old.write("replaced\r\nreplaced\r\nreplaced\r\nreplaced\r\nreplaced\r\nreplaced\r\nreplaced\r\n");
    }
    QString line;
    account->FormatRecordLine(&data, QStringLiteral("|"), line, QStringLiteral("yyyy-mm-dd"), true, false, dump);
    QFile file(dump);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Each field is written untrimmed as Name=[value], with the code padded to 10 and the price
    // right-aligned. A blank line and the joined line follow.
    EXPECT_EQ(QString::fromUtf8(file.readAll()),
              QStringLiteral("Code=[AB        ]\r\nPrice=[           3.46]\r\nSold=[2024-03-05]\r\nQty=[7]\r\n"
                             "\r\nAB|3.46|2024-03-05|7\r\n"));
}

TEST_F(FramesLine, UnwritableDumpFileIsAnError)
{
    QString line;
    // The folder "missing" does not exist, so the dump cannot be created and FormatRecordLine
    // throws Exception.
    EXPECT_THROW(account->FormatRecordLine(&data, QStringLiteral("|"), line, QStringLiteral("yyyy-mm-dd"), true, false,
                                           Path(QStringLiteral("missing/row.txt"))),
                 Exception);
}

} // namespace
