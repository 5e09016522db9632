// The import pipeline of the embedded driver: INSERT text forms, staging until CommitTrans,
// transactions, record-level rejection and the error ranges.
#include "Fixture.h"
#include "SqlParser.h"

using namespace fixture;

namespace {

// The INSERT text the plugin builds: lower-case columns, LF line ends, "values ( (row), (row) );".
QString BuildInsert(const QString& table, const QStringList& columns, const QList<QStringList>& rows)
{
    // Builds one line per column and one indented block per row. For columns code,name and the row
    // 'A','B' it gives "insert into t (\n  code,\n  name\n) values (\n\n  (\n    'A',\n    'B'\n
    // )\n);".
    QString s = "insert into " + table + " (";
    for (int i = 0; i < columns.size(); ++i)
        s += QString(i ? "," : "") + "\n  " + columns[i];
    s += "\n) values (\n";
    for (int r = 0; r < rows.size(); ++r) {
        // Rows after the first are preceded by ", ", so each comma sits between one closing
        // parenthesis and the next row's newline.
        if (r)
            s += ", ";
        s += "\n  (";
        for (int i = 0; i < rows[r].size(); ++i)
            s += QString(i ? "," : "") + "\n    " + rows[r][i];
        s += "\n  )";
    }
    return s + "\n);";
}

// Column order for the widget rows below; every row must give one literal per name.
const QStringList kWidgetColumns = {"code", "name", "price", "qty", "added"};

// Only code is wrapped in quotes here. Name and price are passed as ready literals, so a name
// default or argument must carry its own quotes. Quantity and date are fixed.
QString OneWidget(const QString& code, const QString& name = "'Gadget'", const QString& price = "1.00")
{
    return BuildInsert("import_widgets", kWidgetColumns, {{"'" + code + "'", name, price, "1", "'03/03/2024'"}});
}

} // namespace

// stored holds each new widget as code|name|price, with a null column written as empty text,
// because of the replaceInStrings below.
struct InsertCase {
    const char* name;
    QString sql;
    QStringList stored; // code|name|price of the new widgets
};

TEST_F(Company, InsertTextFormsAreStagedAndAppliedAtCommit)
{
    // Values are normalised on storing: 1.50 becomes 1.5 and -0.00 becomes 0. A left-out name
    // reads back empty and a left-out price as 0. Both the wrapped (( )) form and the plain form
    // are accepted, as is the full signed 64-bit range.
    const InsertCase cases[] = {
        {"three rows in the wrapped form",
         BuildInsert("import_widgets", kWidgetColumns,
                     {{"'A1'", "'First'", "1.50", "1", "'01/02/2024'"},
                      {"'A2'", "'Second'", "-0.00", "0", "''"},
                      {"'A3'", "'Back\\slash'", "1234567.89", "-3", "'03/03/2024'"}}),
         {"A1|First|1.5", "A2|Second|0", "A3|Back\\slash|1234567.89"}},
        {"the standard form",
         "INSERT INTO Import_Widgets (CODE, Name) VALUES ('B1', 'Std'), ('B2', 'Std two')",
         {"B1|Std|0", "B2|Std two|0"}},
        {"quoted numbers and an empty amount",
         "insert into import_widgets (code, price, qty) values (('C1', '4.50', ''))",
         {"C1||4.5"}},
        {"a doubled quote and no final semicolon",
         "insert into import_widgets (code, name) values ('D1', 'O''Brien')",
         {"D1|O'Brien|0"}},
        {"a subset of the columns",
         BuildInsert("import_widgets", {"name", "code"}, {{"'Only name'", "'E1'"}}),
         {"E1|Only name|0"}},
        {"whole numbers at both ends of the 64-bit range",
         "insert into import_widgets (code, qty) values ('F1', 9223372036854775807), ('F2', -9223372036854775808)",
         {"F1||0", "F2||0"}},
    };
    for (const auto& ic : cases) {
        SCOPED_TRACE(ic.name);
        // Each case opens its own connection and deletes its rows at the end. The fixture holds
        // six widgets, so widgetid > 6 selects only this case's rows.
        auto c = Open();
        c->BeginTrans();
        // An INSERT returns no recordset and leaves Errors empty.
        EXPECT_EQ(c->Execute(ic.sql), nullptr);
        EXPECT_EQ(c->Errors().Count(), 0);
        // Before CommitTrans the rows are only staged, so widgets still counts the fixture's six.
        EXPECT_EQ(Rows(*c, "select count(*) from widgets"), QStringList({"6"}));
        c->CommitTrans();
        EXPECT_EQ(c->Errors().Count(), 0);
        EXPECT_EQ(Rows(*c, "select code, name, price from widgets where widgetid > 6 order by widgetid")
                      .replaceInStrings("<null>", ""),
                  ic.stored);
        c->Close();
        // Deletes the case's rows straight in the SQLite file at path after Close, so the next
        // case again starts from six widgets.
        SqliteDb(path, SqliteDb::OpenExisting).Exec("delete from widgets where widgetid > 6");
    }
}

// native is the NativeError that the single Errors entry must carry.
struct BadInsert {
    const char* name;
    QString sql;
    int native;
};

TEST_F(Company, MalformedInsertsFailWithoutStagingAnything)
{
    // Cases expecting 0 are rejected values or columns: a count mismatch, a decimal comma, an
    // unknown or repeated column, wrong types, and numbers out of range. 9223372036854775808 fails
    // while -9223372036854775808 was stored above, so the limit is the signed 64-bit range. The
    // expression, the second statement and the subquery expect 20008.
    const BadInsert cases[] = {
        {"value count", "insert into import_widgets (code, name) values (('X1'))", 0},
        {"decimal comma", BuildInsert("import_widgets", {"code", "price"}, {{"'X2'", "3,50"}}), 0},
        {"unknown column", "insert into import_widgets (code, colour) values ('X3', 'red')", 0},
        {"column named twice", "insert into import_widgets (code, CODE) values ('X4', 'X5')", 0},
        {"text in a number column", "insert into import_widgets (code, price) values ('X6', 'cheap')", 0},
        {"fraction in a whole-number column", "insert into import_widgets (code, qty) values ('X7', 2.5)", 0},
        {"a whole number past 64 bits", "insert into import_widgets (code, qty) values ('X10', 99999999999999999999)",
         0},
        {"2^63 in a whole-number column", "insert into import_widgets (code, qty) values ('X11', 9223372036854775808)",
         0},
        {"minus 10^300 in a whole-number column",
         "insert into import_widgets (code, qty) values ('X12', -1" + QString(300, '0') + ")", 0},
        {"past the double range in a number column",
         "insert into import_widgets (code, price) values ('X13', 1" + QString(400, '0') + ".5)", 0},
        {"past the double range, quoted",
         "insert into import_widgets (code, price) values ('X14', '-1" + QString(400, '0') + "')", 0},
        {"past the double range in a text column",
         "insert into import_widgets (code, name) values ('X15', 1" + QString(400, '0') + ")", 0},
        {"an expression as value", "insert into import_widgets (code, qty) values ('X8', 1+1)", 20008},
        {"a second statement", "insert into import_widgets (code) values ('X9'); delete from widgets", 20008},
        {"select inside values", "insert into import_widgets (code) values ((select code from widgets))", 20008},
    };
    // All the bad statements share one transaction. Only OK1 is found after the commit, so none of
    // them staged a row.
    auto c = Open();
    c->BeginTrans();
    for (const auto& bc : cases) {
        SCOPED_TRACE(bc.name);
        EXPECT_THROW(c->Execute(bc.sql), Ado::EOleException);
        // Each failure replaces Errors with exactly one entry rather than adding to the entry left
        // by the previous case.
        ASSERT_EQ(c->Errors().Count(), 1);
        EXPECT_EQ(c->Errors().Item(0).NativeError, bc.native);
        EXPECT_FALSE(c->Errors().Item(0).Description.isEmpty());
    }
    c->Execute(OneWidget("OK1"));
    c->CommitTrans();
    EXPECT_EQ(c->Errors().Count(), 0);
    EXPECT_EQ(Rows(*c, "select code from widgets where widgetid > 6"), QStringList({"OK1"}));
}

TEST_F(Company, TransactionsKeepNothingBeforeCommit)
{
    {
        // Inside the transaction neither widgets nor the import table import_widgets shows the
        // staged row.
        auto c = Open();
        c->BeginTrans();
        c->Execute(OneWidget("T1"));
        EXPECT_EQ(Rows(*c, "select code from widgets where code = 'T1'"), QStringList());
        EXPECT_EQ(Rows(*c, "select * from import_widgets"), QStringList());
        // Rollback discards T1, and BeginTrans then works again on the same connection.
        c->RollbackTrans();
        c->BeginTrans();
        c->Execute(OneWidget("T2"));
        c->CommitTrans();
        EXPECT_EQ(Rows(*c, "select code from widgets where code like 'T%'"), QStringList({"T2"}));

        // With autocommit off a statement outside BeginTrans waits for CommitTrans too.
        c->Execute(OneWidget("T3"));
        c->Execute(OneWidget("T4"));
        c->Close(); // never committed: dropped
    }
    // A fresh connection sees only T2, so the closed connection's T3 and T4 were never stored.
    auto c = Open();
    EXPECT_EQ(Rows(*c, "select code from widgets where code like 'T%'"), QStringList({"T2"}));

    // Each act must throw with native, and must leave that same number as the only entry in
    // Errors.
    struct StateCase {
        const char* name;
        std::function<void(Ado::Connection&)> act;
        int native;
    };
    const StateCase states[] = {
        {"commit without a transaction", [](Ado::Connection& x) { x.CommitTrans(); }, 20007},
        {"rollback without a transaction", [](Ado::Connection& x) { x.RollbackTrans(); }, 20007},
        {"a second BeginTrans",
         [](Ado::Connection& x) {
             x.BeginTrans();
             // The second call throws while the first transaction stays open, which is why the
             // recovery below starts with RollbackTrans.
             x.BeginTrans();
         },
         20006},
    };
    for (const auto& s : states) {
        SCOPED_TRACE(s.name);
        try {
            s.act(*c);
            ADD_FAILURE() << "no error";
        } catch (const Ado::EOleException& e) {
            EXPECT_EQ(e.NativeError(), s.native);
            ASSERT_EQ(c->Errors().Count(), 1);
            EXPECT_EQ(c->Errors().Item(0).NativeError, s.native);
        }
    }
    // The recovery after a refused BeginTrans: roll back, begin again, go on.
    c->RollbackTrans();
    c->BeginTrans();
    c->Execute(OneWidget("T5"));
    c->CommitTrans();
    // Only T2 and T5 are present: T1, T3 and T4 stayed discarded.
    EXPECT_EQ(Rows(*c, "select code from widgets where code like 'T%' order by code"), QStringList({"T2", "T5"}));

    // A default-constructed connection was never opened, so both a transaction and a query on it
    // throw.
    Ado::Connection closed;
    EXPECT_THROW(closed.BeginTrans(), Ado::EOleException);
    EXPECT_THROW(closed.Execute("select * from widgets"), Ado::EOleException);
}

TEST_F(Company, AutocommitOnStoresEachStatementAtOnce)
{
    // The fixture string carries SQL_ATTR_AUTOCOMMIT=0; switching it to 1 makes each Execute store
    // its rows at once.
    QString cs = ConnectionString();
    cs.replace("SQL_ATTR_AUTOCOMMIT=0", "SQL_ATTR_AUTOCOMMIT=1");
    auto c = Open(cs);
    c->Execute(OneWidget("AC1"));
    EXPECT_EQ(Rows(*c, "select code from widgets where code = 'AC1'"), QStringList({"AC1"}));
    // An empty code still gives the row error 10003 without a transaction, and Execute raises it.
    EXPECT_THROW(c->Execute(OneWidget("")), Ado::EOleException);
    EXPECT_EQ(Natives(c->Errors()), QList<int>({10003}));
    // With autocommit on there is no open transaction, so CommitTrans throws.
    EXPECT_THROW(c->CommitTrans(), Ado::EOleException);
}

TEST_F(Company, RowErrorsRejectTheirRecordAndAreListedAgainAtCommit)
{
    auto c = Open();
    c->BeginTrans();
    // An error row raises at Execute with the import error number and its description.
    try {
        // The first row has an empty code. The second row is valid and stays staged despite the
        // raise, as R1 at the end shows.
        c->Execute(BuildInsert("import_widgets", kWidgetColumns,
                               {{"''", "'No code'", "1.00", "1", "''"}, {"'R1'", "'Good'", "1.00", "1", "''"}}));
        ADD_FAILURE() << "accepted";
    } catch (const Ado::EOleException& e) {
        EXPECT_EQ(e.Message(), "Code is required");
    }
    ASSERT_EQ(Natives(c->Errors()), QList<int>({10003}));
    EXPECT_EQ(c->Errors().Item(0).Description, "Code is required");

    // A warning alone never raises; it stays in Errors with its description.
    c->Execute(OneWidget("R2", "'" + QString(40, 'x') + "'"));
    // The 40-character name yields only the warning entry 1 and no raise, and R2 is still stored
    // at commit.
    ASSERT_EQ(Natives(c->Errors()), QList<int>({1}));
    EXPECT_EQ(c->Errors().Item(0).Description, "Text cut to the column size");

    // Errors and warnings in one statement: raised with both entries.
    EXPECT_THROW(c->Execute(BuildInsert("import_widgets", kWidgetColumns,
                                        {{"'R3'", "'" + QString(40, 'y') + "'", "-1.00", "1", "''"}})),
                 Ado::EOleException);
    // Entries keep their statement order here: the cut-name warning 1 comes before the price error
    // 10004.
    EXPECT_EQ(Natives(c->Errors()), QList<int>({1, 10004}));
    EXPECT_EQ(c->Errors().Item(1).Description, "Price is negative");

    // A successful read keeps the entries; the next operation replaces them.
    EXPECT_EQ(Rows(*c, "select Description from ImportErrors where ImportErrorID=3"),
              QStringList({"Code is required"}));
    // The select succeeded, yet Errors still holds the two entries left by the failing Execute.
    EXPECT_EQ(c->Errors().Count(), 2);

    c->CommitTrans();
    // At commit Errors lists the error of each rejected record again, and the warning 1 is not
    // repeated.
    EXPECT_EQ(Natives(c->Errors()), QList<int>({10003, 10004}));
    // Only the rejected record is dropped; the good ones of the same commit are kept.
    EXPECT_EQ(Rows(*c, "select code from widgets where widgetid > 6 order by code"), QStringList({"R1", "R2"}));
}

TEST_F(Company, RecordsSpanningStatementsAreRejectedWhole)
{
    auto c = Open();
    // A row with an orderno opens a record, and rows with an empty orderno join the last record
    // opened, across statements as well.
    const QStringList cols = {"orderno", "code", "qty"};
    c->BeginTrans();
    // Order 1: a good line, a bad line, a good line, sent one row per statement.
    c->Execute(BuildInsert("import_orders", cols, {{"'O1'", "'W100'", "1.00"}}));
    // NOPE raises 10002 at Execute, but it only marks order 1; the record is dropped at commit.
    EXPECT_THROW(c->Execute(BuildInsert("import_orders", cols, {{"''", "'NOPE'", "1.00"}})), Ado::EOleException);
    EXPECT_EQ(Natives(c->Errors()), QList<int>({10002}));
    // This line with quantity -2.00 leaves only native 7 in Errors and does not raise, so order 1
    // goes on collecting lines.
    c->Execute(BuildInsert("import_orders", cols, {{"''", "'W200'", "-2.00"}}));
    EXPECT_EQ(Natives(c->Errors()), QList<int>({7}));
    // Order 2: good, in one statement.
    c->Execute(BuildInsert("import_orders", cols, {{"'O2'", "'W100'", "1.00"}, {"''", "'J00007'", "1.00"}}));
    // Order 3: a header without lines fails its record check at commit.
    c->Execute(BuildInsert("import_orders", cols, {{"'O3'", "''", "0.00"}}));
    // The O2 and O3 statements replaced the earlier entry, and O3's missing lines are not yet
    // checked.
    EXPECT_EQ(c->Errors().Count(), 0);
    c->CommitTrans();
    EXPECT_EQ(Natives(c->Errors()), QList<int>({10002, 10006}));
    EXPECT_EQ(c->Errors().Item(1).Description, "Record has no lines");
    // Order 1 is dropped whole, good lines and all; order 2 is kept.
    EXPECT_EQ(Rows(*c, "select OrderNo, Lines, CardMode from orders"), QStringList({"O2|2|CARD_ID"}));

    // A line before any header belongs to no record.
    c->BeginTrans();
    // No header is open in this new transaction, because the previous commit closed order 3's
    // record.
    EXPECT_THROW(c->Execute(BuildInsert("import_orders", cols, {{"''", "'W100'", "1.00"}})), Ado::EOleException);
    EXPECT_EQ(Natives(c->Errors()), QList<int>({10001}));
    EXPECT_EQ(c->Errors().Item(0).Description, "Row does not belong to a record");
    c->CommitTrans();
    EXPECT_EQ(Natives(c->Errors()), QList<int>({10001}));
    // Still one order: the commit added nothing for the orphan line.
    EXPECT_EQ(Rows(*c, "select count(*) from orders"), QStringList({"1"}));
}

TEST_F(Company, FailuresWhileApplyingUndoTheirOwnRecordOnly)
{
    auto c = Open();
    c->BeginTrans();
    // Staging accepts all four codes. The failures for HALF and BOOM surface only at CommitTrans,
    // as 10005 and 20013, in the order the rows were sent.
    for (const char* code : {"P1", "HALF", "BOOM", "P2"})
        c->Execute(OneWidget(code));
    c->CommitTrans();
    ASSERT_EQ(Natives(c->Errors()), QList<int>({10005, 20013}));
    EXPECT_EQ(c->Errors().Item(0).Description, "Half-written record");
    EXPECT_TRUE(c->Errors().Item(1).Description.contains("the store refused the row"));
    // What HALF had written before it failed is undone; P1 and P2 are kept.
    EXPECT_EQ(Rows(*c, "select code from widgets where widgetid > 6 order by code"), QStringList({"P1", "P2"}));
}

// Opened for writing, a company file whose file or folder cannot be written is refused with the
// read-only error; opened for reading it is served.
TEST_F(Company, AFileThatCannotBeWrittenIsRefusedForWritingAtOpen)
{
    QString readOnly = ConnectionString();
    readOnly.replace("ACCESS_TYPE=READ_WRITE", "ACCESS_TYPE=READ_ONLY");
    // all sets every bit. readable drops write and execute. enterable adds execute back, so the
    // folder can be entered and listed but not written.
    const auto all = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
        | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther
        | QFileDevice::ExeOther;
    const auto readable = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    const auto enterable = readable | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    const struct {
        const char* name;
        QFileDevice::Permissions file, folder;
    } cases[] = {
        {"a file that cannot be written", readable, all},
        {"a folder that cannot be written", all, enterable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QFile::setPermissions(path, c.file));
        ASSERT_TRUE(QFile::setPermissions(dir.path(), c.folder));
        // InChildAsNobody runs the lambda as another user and returns its result, negative when no
        // such child can be made. 0 means the write open was refused with 20010 and the exact
        // message, and the read-only open served W100. 1 to 4 name which step went wrong.
        const int result = InChildAsNobody([&] {
            try {
                Open();
                return 1;
            } catch (const Ado::EOleException& e) {
                if (e.NativeError() != 20010 || e.Message() != "Company file is open read-only: " + path)
                    return 2;
            }
            try {
                return Rows(*Open(readOnly), "select code from widgets where widgetid=1") == QStringList{"W100"} ? 0
                                                                                                                 : 3;
            } catch (const std::exception&) {
                return 4;
            }
        });
        // Restored before the result is checked, since GTEST_SKIP returns at once and would
        // otherwise leave the file and folder unwritable.
        QFile::setPermissions(dir.path(), all);
        QFile::setPermissions(path, all);
        if (result < 0)
            GTEST_SKIP() << "no child process as another user here";
        EXPECT_EQ(result, 0);
    }
}

TEST_F(Company, ConnectionChoicesReachTheImport)
{
    QString readOnly = ConnectionString();
    readOnly.replace("ACCESS_TYPE=READ_WRITE", "ACCESS_TYPE=READ_ONLY");
    // The read-only connection opens and begins a transaction; the refusal 20010 only comes at
    // Execute of the INSERT.
    auto ro = Open(readOnly);
    ro->BeginTrans();
    EXPECT_THROW(ro->Execute(OneWidget("RO1")), Ado::EOleException);
    EXPECT_EQ(Natives(ro->Errors()), QList<int>({20010}));
    ro->Close();

    QString byName = ConnectionString();
    // Key and value are both lower-cased, and the commit still stores CARD_NAME in CardMode, so
    // neither is read by letter case.
    byName.replace("IDENTIFY_BY=CARD_ID", "identify_by=card_name");
    auto c = Open(byName);
    c->BeginTrans();
    c->Execute("insert into import_orders (orderno, code) values ('N1', 'W100')");
    c->CommitTrans();
    EXPECT_EQ(Rows(*c, "select CardMode from orders"), QStringList({"CARD_NAME"}));
}

TEST(ImportDates, DayMonthYearAndIsoFormsAreRead)
{
    // Slash, dash and dot forms put the day first, so 1/12/2026 is 1 December. Day and month may
    // have one or two digits, and spaces around are trimmed. The year needs four digits. The ISO
    // form needs two-digit month and day and nothing after. Mixed separators, impossible dates and
    // non-ASCII digits give a null QDate.
    const QPair<const char*, QDate> cases[] = {
        {"03/03/2024", QDate(2024, 3, 3)},
        {"3/3/2024", QDate(2024, 3, 3)},
        {" 29-02-2024 ", QDate(2024, 2, 29)},
        {"31.12.1999", QDate(1999, 12, 31)},
        {"2024-03-03", QDate(2024, 3, 3)},
        {"", QDate()},
        {"30/02/2024", QDate()},
        {"03/13/2024", QDate()},
        {"03/03-2024", QDate()},
        {"03/03/24", QDate()},
        {"2024/03/03", QDate()},
        {"today", QDate()},
        {"1/12/2026", QDate(2026, 12, 1)},
        {"12/1/2026", QDate(2026, 1, 12)},
        {"7.7.2026", QDate(2026, 7, 7)},
        {"123/1/2026", QDate()},
        {"1/123/2026", QDate()},
        {"1//2026", QDate()},
        {"01/01/20261", QDate()},
        {"2024-3-03", QDate()},
        {"2024-03-03x", QDate()},
        {"2024.03.03", QDate()},
        {"\u0661/1/2026", QDate()}, // an Arabic-Indic digit one is a digit to the pattern but not a number
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(MyobDriver::ParseImportDate(QString::fromUtf8(c.first)), c.second);
    }
}

TEST(InsertLiterals, NumbersReadAsQtReadsThem)
{
    const QString texts[] = {"0.00",
                             "41000.50",
                             "2.5",
                             "007.250",
                             "1.",
                             ".5",
                             "0.1",
                             "123.45678901234567890",
                             "99999999999999999999.99",
                             "12345678901234567890123456789012345.5"};
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        for (const bool negative : {false, true}) {
            const MyobDriver::SqlInsert ins = MyobDriver::ParseInsert("insert into t (a) values ("
                                                                      + QString(negative ? "-" : "") + text + ")");
            ASSERT_EQ(ins.rows.size(), 1);
            const QVariant value = ins.rows[0][0];
            EXPECT_EQ(value.typeId(), QMetaType::Double);
            const double expected = text.toDouble();
            EXPECT_EQ(value.toDouble(), negative ? -expected : expected);
        }
    }
    // Literals with no decimal point come back as qint64 rather than double, keeping their sign.
    const MyobDriver::SqlInsert whole = MyobDriver::ParseInsert("insert into t (a, b) values (42, -7)");
    EXPECT_EQ(whole.rows[0][0], QVariant(qint64(42)));
    EXPECT_EQ(whole.rows[0][1], QVariant(qint64(-7)));
}

// A row finds its columns through the statement's index as it would by comparing names one by one.
TEST(ImportRows, FindColumnsThroughTheIndexAsByComparingNames)
{
    // columns are the statement's own names; asked are further names looked up besides them.
    struct Case {
        QStringList columns;
        QStringList asked;
    };
    // Case-insensitive misses must agree too: a prefix, a longer name, the empty name, a name not
    // in the statement, and a 69-character prefix of a 70-character name.
    const Case cases[] = {
        {{"InvoiceNumber", "CoLastName", "Amount"},
         {"InvoiceNumber", "invoicenumber", "INVOICENUMBER", "CoLastName", "colastname", "Amount", "Amoun", "Amounts",
          "", "Job"}},
        // Unicode case folding: the Kelvin sign and the long s match k and s.
        {{"k", "s", "Total"}, {"\u212A", "K", "\u017F", "S", "total", "TOTAL"}},
        {{"\u212A", "Total"}, {"k", "K", "\u212A", "total"}},
        {{"Na\u00EFve", "Total"}, {"NA\u00CFVE", "na\u00efve", "Naive", "total"}},
        {{QString(70, 'x'), "Total"}, {QString(70, 'X'), QString(69, 'x'), "total"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.columns.join(",").toStdString());
        // plain has no index and compares names one by one. indexed shares an index built from the
        // same columns. Both rows get the same values, 1 upward, in the same order.
        MyobDriver::ImportRow plain;
        MyobDriver::ImportRow indexed(std::make_shared<const MyobDriver::ImportColumnIndex>(c.columns));
        for (int i = 0; i < c.columns.size(); ++i) {
            plain.Add(c.columns[i], QVariant(i + 1));
            indexed.Add(c.columns[i], QVariant(i + 1));
        }
        // A column set later is found after the statement's own ones.
        for (MyobDriver::ImportRow* row : {&plain, &indexed}) {
            // Job is outside the index, and the first column is set again under its upper-case
            // name; both rows must treat these alike.
            row->Set("Job", QVariant("J1"));
            row->Set(c.columns.first().toUpper(), QVariant(100));
        }
        for (const QString& name : c.asked + c.columns) {
            SCOPED_TRACE(name.toStdString());
            EXPECT_EQ(indexed.Has(name), plain.Has(name));
            EXPECT_EQ(indexed.Value(name), plain.Value(name));
        }
        // The column lists must agree too, in content and order, so the extra Job column lands in
        // the same place in both.
        EXPECT_EQ(indexed.Columns(), plain.Columns());
    }
}

// A name asked again from the same storage is answered again when its text has changed there.
TEST(ImportRows, ANameChangedInItsStorageIsLookedUpAgain)
{
    // Find gives a name's position in the list ignoring letter case, and -1 when it is absent.
    const MyobDriver::ImportColumnIndex index({"Amount", "Job", "Memo"});
    QString name = "amount";
    // detach gives name its own buffer so that the writes below change the text in place.
    name.detach();
    const QChar* storage = name.constData();
    EXPECT_EQ(index.Find(name), 0);
    EXPECT_EQ(index.Find(name), 0);
    name[0] = u'B';
    name[1] = u'u';
    // The address is unchanged. The -1 that follows therefore shows Find compares the current text
    // and does not answer from where the string is stored.
    ASSERT_EQ(name.constData(), storage);
    EXPECT_EQ(index.Find(name), -1);
    // left(3) plus the replacement gives JOB, found at 1 whatever its letter case.
    name = name.left(3);
    name.replace(0, 3, "JOB");
    EXPECT_EQ(index.Find(name), 1);
    // Find also takes a UTF-16 literal directly, in either letter case.
    EXPECT_EQ(index.Find(u"memo"), 2);
    EXPECT_EQ(index.Find(u"MEMO"), 2);
}
