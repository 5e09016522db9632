// The SQL layer: reads into memory tables, INSERT text, statements, import errors, transactions,
// the archive and the masking of card numbers.
#include "DriverConnection.h"
#include "Format.h"
#include "MyobFixture.h"
#include <QDirIterator>
#include <QRegularExpression>
#include <cmath>
#include <limits>

using namespace myobfixture;

namespace {

// Asks the driver itself whether a transaction is open, apart from the plugin's own depth counter,
// so the tests can check that both agree after a commit, a rollback or a refusal.
bool InDriverTransaction(TAcctMYOB& plugin)
{
    return plugin.Connection()->Driver()->InTransaction();
}

} // namespace

// Each test starts connected and with the debug log emptied, so checks such as debug.first() or
// debug.isEmpty() see only the lines the test's own calls wrote.
class MyobSql : public MyobPlugin {
protected:
    void SetUp() override
    {
        MyobPlugin::SetUp();
        ASSERT_TRUE(Connect()) << debug.join("\n").toStdString();
        debug.clear();
    }

    // The names of those of the accounts that exist.
    QStringList AccountNames(const QStringList& numbers)
    {
        // One query per number, with the results joined, so a number with no account adds nothing
        // and the list can be shorter than the input: three numbers with one missing give two
        // names. The lookups use the dashed form, such as 6-2000, of the numbers the inserts were
        // given as 62000.
        QStringList out;
        for (const QString& n : numbers)
            out << Rows("select accountname from accounts where accountnumber=" + SqlQuote(n));
        return out;
    }
};

TEST_F(MyobSql, OpenViewCopiesEveryRowWithTheFieldKindOfItsType)
{
    // The filter leaves out the '*None' card and the order is by card, so the first row is C001
    // and the last is O'Brien's Hardware.
    const auto customers = plugin->OpenView("customers", "cardidentification<>'*None'", "cardidentification");
    ASSERT_EQ(customers->RecordCount(), 3);
    EXPECT_EQ(customers->RecNo(), 1);
    // The expected kind for each field: strings carry their length, and the other kinds report a
    // size of 0.
    const struct {
        const char* field;
        TFieldType type;
        int size;
    } kinds[] = {
        {"CardRecordID", ftInteger, 0}, {"Name", ftString, 82},          {"IsInactive", ftString, 1},
        {"CreditLimit", ftFloat, 0},    {"LastSaleDate", ftDateTime, 0}, {"Notes", ftMemo, 0},
    };
    for (const auto& k : kinds) {
        const TField* f = customers->FindField(k.field);
        ASSERT_NE(f, nullptr) << k.field;
        EXPECT_EQ(f->DataType(), k.type) << k.field;
        EXPECT_EQ(f->Size(), k.size) << k.field;
    }
    EXPECT_EQ(customers->FieldByName("cardidentification")->AsString(), "C001");
    customers->Last();
    EXPECT_EQ(customers->FieldByName("Name")->AsString(), "O'Brien's Hardware");

    // A statement is run as given, in any letter case, with the condition and order appended.
    EXPECT_EQ(
        Rows("SeLeCt cardidentification, name from customers where cardidentification like 'C%' order by name desc"),
        QStringList({"C002|Smith, Jo", "C003|O'Brien's Hardware", "C001|Acme Plumbing Pty Ltd"}));
    // When the first argument is a full statement, the filter and the order are appended to it.
    // Only "Smith, Jo" matches 'S%', so one row is expected.
    const auto appended = plugin->OpenView("select cardidentification from customers", "name like 'S%'", "name");
    EXPECT_EQ(appended->RecordCount(), 1);
    // A column named twice keeps both values, also when the view is opened again and its fields
    // are those kept from the first time.
    for (const char* card : {"C001", "C002"}) {
        // The second column, also named name, comes back as name1. It is opened for two cards so
        // that the second open runs with the fields kept from the first.
        const auto twice = plugin->OpenView("select name, cardidentification as name from customers",
                                            QString("cardidentification='%1'").arg(card), "");
        ASSERT_EQ(twice->FieldNames(), QStringList({"name", "name1"}));
        EXPECT_EQ(twice->Fields(1)->AsString(), card);
    }
    // Opening the table again with a new filter gives the same field list as the first open.
    const auto again = plugin->OpenView("customers", "cardidentification='C002'", "");
    EXPECT_EQ(again->FieldNames(), customers->FieldNames());
    EXPECT_EQ(again->FieldByName("name")->AsString(), "Smith, Jo");
    // Columns without rows.
    const auto empty = plugin->OpenView("import_accounts", "0=1", "");
    EXPECT_EQ(empty->FieldNames(), QStringList({"AccountNumber", "AccountName"}));
    EXPECT_TRUE(empty->Eof());
    // What the driver refuses reaches the caller.
    EXPECT_THROW(plugin->OpenView("nosuchtable", "", ""), Ado::EOleException);
}

TEST_F(MyobSql, BuildInsertRendersEachFieldKind)
{
    TMemData data;
    data.AddField("recid", ftInteger);
    data.AddField("id", ftString, 10);
    data.AddField("cardid", ftString, 255);
    data.AddField("amount", ftFloat);
    data.AddField("qty", ftInteger);
    data.AddField("sold", ftDate);
    data.AddField("notes", ftMemo);
    data.AddField("flag", ftBoolean);
    data.Open();
    // This is 253 x's, two spaces, then 20 y's, 275 characters in all. Cutting to 255 leaves the
    // x's and the two spaces, and trimming drops the spaces, so the statement holds exactly 253
    // x's.
    const QString longText = QString("x").repeated(253) + "  " + QString("y").repeated(20);
    // The tab becomes one space and CR LF becomes two spaces, which gives 'O''Brien''s Hardware
    // Ltd'. The float gets two decimals, giving 2.50, and true is written as 'True'.
    data.AppendRow({7, "A1", "O'Brien's\tHardware\r\nLtd", 2.5, 3, EncodeDate(2024, 3, 3), longText, true});
    // Null numbers are sent as 0.00 and 0, the date 0.0 and the empty memo as '', and false as
    // 'False'.
    data.AppendRow({8, "A2", "Plain", QVariant(), QVariant(), 0.0, QString(), false});
    data.First();
    // "RecID;" also leaves out "id", the tail of an entry.
    const QString statement = plugin->BuildInsert(&data, "import_test", 5, " RecID; ");
    EXPECT_EQ(statement,
              "insert into import_test (\n"
              "  cardid,\n  amount,\n  qty,\n  sold,\n  notes,\n  flag\n"
              ") values (\n"
              "\n  (\n    'O''Brien''s Hardware  Ltd',\n    2.50,\n    3,\n    '03/03/2024',\n    '"
                  + QString("x").repeated(253)
                  + "',\n    'True'\n  ), "
                    "\n  (\n    'Plain',\n    0.00,\n    0,\n    '',\n    '',\n    'False'\n  )"
                    "\n);");
    // Every row was used, so the dataset is at its end, and a further call finds no row and
    // returns an empty string.
    EXPECT_TRUE(data.Eof());
    EXPECT_EQ(plugin->BuildInsert(&data, "import_test", 5, ""), "");

    // One row at a time leaves the dataset on the next one.
    data.AppendRow({9, "A3", "Third", 1.0, 1, 0.0, QString(), false});
    data.First();
    // With RecordID;CardID; the field recid is kept, because "recid" is not the end of "recordid".
    // The fields id and cardid are left out.
    const QString first = plugin->BuildInsert(&data, "import_test", 1, "RecordID;CardID;");
    EXPECT_EQ(data.RecNo(), 2);
    EXPECT_TRUE(first.startsWith("insert into import_test (\n  recid,\n  amount,"));
    // Each row in the statement opens with a newline, two spaces and "(", so counting that text
    // counts the rows.
    EXPECT_EQ(first.count("\n  ("), 1);
    // BuildInsertAll starts from the first row and takes at most 5.
    data.Last();
    // The dataset is on its last row, yet all three rows are written, because BuildInsertAll
    // rewinds first.
    EXPECT_EQ(plugin->BuildInsertAll(&data, "import_test", "").count("\n  ("), 3);
}

// The last word on what is sent: an amount MYOB would keep as another number, or a date that is
// none, never leaves in a statement, whichever writer built it.
TEST_F(MyobSql, BuildInsertSendsNoValueMyobCannotHold)
{
    // The limit 90071992547409.92 is 2^53 cents (9007199254740992 / 100). The negative case sits
    // exactly on it and is still sent, so the bound is inclusive.
    const struct {
        double amount;
        double sold;
        QString error; // empty: sent
    } cases[] = {
        {1e13, EncodeDate(2024, 3, 3), ""},
        {-90071992547409.92, 0, ""},
        {1e16, 0, "import_test.amount is 1e+16, more than MYOB holds to the cent (90071992547409.92 at most)"},
        {-1e300, 0, "import_test.amount is -1e+300, more than MYOB holds to the cent (90071992547409.92 at most)"},
        {std::numeric_limits<double>::infinity(), 0, "import_test.amount is inf, which is not an amount"},
        {-std::numeric_limits<double>::infinity(), 0, "import_test.amount is -inf, which is not an amount"},
        {std::nan(""), 0, "import_test.amount is nan, which is not an amount"},
        {1, 3e6, "import_test.sold is 3e+06, which is not a date"}, // beyond the year 9999
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error.toStdString());
        TMemData data;
        data.AddField("amount", ftFloat);
        data.AddField("sold", ftDate);
        data.Open();
        data.AppendRow({c.amount, c.sold});
        data.First();
        if (c.error.isEmpty()) {
            // For a value that is sent, the statement must hold the amount as fixed text with two
            // decimals.
            EXPECT_TRUE(plugin->BuildInsert(&data, "import_test", 1, "").contains(FloatToFixed(c.amount, 2)));
            continue;
        }
        try {
            plugin->BuildInsert(&data, "import_test", 1, "");
            ADD_FAILURE() << "sent";
        } catch (const Exception& e) {
            // Each refusal names the table, the field and the value, and ends with the same tail
            // that says the statement was not sent.
            EXPECT_EQ(e.Message(), c.error + "; the statement is not sent");
        }
    }
}

TEST(MyobText, CleaningAndQuoting)
{
    // Each single quote is doubled inside the literal, so the text after the quote in the third
    // case stays inside one string and cannot end it.
    EXPECT_EQ(SqlQuote("O'Brien's"), "'O''Brien''s'");
    EXPECT_EQ(SqlQuote(""), "''");
    EXPECT_EQ(SqlQuote("x'); delete from items; --"), "'x''); delete from items; --'");
    // AppendQuoted must give the same text as SqlQuote, including for values that are empty, made
    // only of quotes, or that start or end with one.
    for (const QString value : {"", "'", "''", "'lead", "trail'", "mid'dle", "plain"}) {
        QString appended = "x";
        AppendQuoted(appended, value);
        EXPECT_EQ(appended, "x" + SqlQuote(value)) << value.toStdString();
    }
    const struct {
        QString in;
        QString text;
        QString line;
    } cases[] = {
        {"O'Brien's\tHardware", "O'Brien's Hardware", "O'Brien's Hardware"},
        {"  two\r\nlines\n", "two  lines", "two\r\nlines"},
        {QString("a").repeated(254) + " bc", QString("a").repeated(254), QString("a").repeated(254)},
        {QString("z").repeated(300), QString("z").repeated(255), QString("z").repeated(255)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CleanText(c.in), c.text) << c.in.toStdString();
        EXPECT_EQ(CleanLine(c.in), c.line) << c.in.toStdString();
    }
}

TEST_F(MyobSql, StatementsUpTo32768CharactersAreExecuted)
{
    // Spaces are put in just after the first "(", inside the column list, to pad the statement to
    // exactly `length` characters without changing what it inserts.
    auto padded = [&](const QString& number, int length) {
        const QString s = AccountsInsert({{number, "Padded"}});
        const int at = s.indexOf('(') + 1;
        return s.left(at) + QString(length - s.size(), ' ') + s.mid(at);
    };
    const QString longest = padded("62000", 32768);
    ASSERT_EQ(longest.size(), 32768);
    EXPECT_TRUE(plugin->ExecuteSQL(longest, true)) << ErrorsText().toStdString();
    EXPECT_EQ(AccountNames({"6-2000"}), QStringList({"Padded"}));

    debug.clear();
    const QString tooLong = padded("62100", 32769);
    // One character over the limit is refused before anything is logged or sent. The log stays
    // empty, no transaction is left open and the row is not stored.
    EXPECT_FALSE(plugin->ExecuteSQL(tooLong, true));
    EXPECT_EQ(ErrorsText(), "-1 : Transaction is too large to post!");
    EXPECT_TRUE(debug.isEmpty());
    EXPECT_EQ(plugin->TransactionDepth(), 0);
    EXPECT_FALSE(InDriverTransaction(*plugin));
    EXPECT_TRUE(AccountNames({"6-2100"}).isEmpty());
}

TEST_F(MyobSql, ImportErrorsByNumberRange)
{
    const struct {
        const char* name;
        QList<int> numbers;
        QString defaultText;
        QString errors;
        QStringList lines;
    } cases[] = {
        {"error and warning",
         {10017, 23},
         "",
         "10017 : Job number is required",
         {"Import Returns 10017 - Job number is required", "Import Returns 23 - Unknown Error"}},
        {"warning only", {7}, "", "", {"Import Returns 7 - Quantity on hand is now negative"}},
        {"negative warning", {-5}, "", "", {"Import Returns -5 - Unknown Error"}},
        {"no number takes the message",
         {0},
         "Syntax error near 'x'",
         "0 : Syntax error near 'x'",
         {"Import Returns 0 - Syntax error near 'x'"}},
        {"driver error",
         {20003},
         "",
         "20003 : Invalid user name or password",
         {"Import Returns 20003 - Invalid user name or password"}},
        {"import error without a row", {15000}, "", "15000 : Unknown Error", {"Import Returns 15000 - Unknown Error"}},
        {"an exception with an empty list", {}, "Driver failed", "0 : Driver failed", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QList<Ado::Error> entries;
        for (int n : c.numbers)
            entries.append(Ado::Error{n, "as the driver put it", n >= 10000 || n == 0 ? "HY000" : "01000"});
        plugin->Connection()->Errors().Assign(entries);
        debug.clear();
        // Each entry logs "Import Returns N - text", with the text from the plugin's own table, or
        // "Unknown Error" for a number it lacks. The driver's message is never used, and only 0
        // takes the default text. An empty list still gives error 0 with the default text, but
        // logs nothing.
        plugin->ReportImportErrors(c.defaultText, false);
        EXPECT_EQ(ErrorsText(), c.errors);
        EXPECT_EQ(debug, c.lines);
    }

    // With its own transaction an error rolls back before the lookups.
    plugin->BeginTransaction();
    plugin->Connection()->Errors().Assign({Ado::Error{10012, "", "HY000"}});
    // The true flag ends the plugin's own transaction. Both the depth and the driver's state are
    // checked to show it was rolled back.
    plugin->ReportImportErrors(QString(), true);
    EXPECT_EQ(ErrorsText(), "10012 : Account name is required");
    EXPECT_EQ(plugin->TransactionDepth(), 0);
    EXPECT_FALSE(InDriverTransaction(*plugin));
}

TEST_F(MyobSql, RejectedRecordFailsItsStatement)
{
    // An empty account name is refused by the import. The statement is logged first, then the
    // import line, and the transaction ExecuteSQL opened is closed again.
    EXPECT_FALSE(plugin->ExecuteSQL(AccountsInsert({{"62200", ""}}), true));
    EXPECT_EQ(ErrorsText(), "10012 : Account name is required");
    EXPECT_TRUE(debug.contains("Import Returns 10012 - Account name is required"));
    EXPECT_TRUE(debug.first().startsWith("insert into import_accounts ("));
    EXPECT_EQ(plugin->TransactionDepth(), 0);
    EXPECT_FALSE(InDriverTransaction(*plugin));

    // A statement the driver cannot parse.
    EXPECT_FALSE(plugin->ExecuteSQL("insert into import_accounts values (", true));
    // A statement the driver cannot parse gives exactly one error, carrying the driver's own
    // message.
    ASSERT_EQ(plugin->Errors().Count(), 1);
    EXPECT_FALSE(plugin->Errors().Items(0)->Message.isEmpty());
}

TEST_F(MyobSql, NestedTransactionsCommitOnceAtTheOutermostEnd)
{
    plugin->BeginTransaction();
    plugin->BeginTransaction();
    EXPECT_EQ(plugin->TransactionDepth(), 2);
    // false runs inside the transactions already open instead of opening one of its own.
    EXPECT_TRUE(plugin->ExecuteSQL(AccountsInsert({{"62300", "Nested"}}), false));
    EXPECT_TRUE(plugin->EndTransaction());
    EXPECT_EQ(plugin->TransactionDepth(), 1);
    EXPECT_TRUE(InDriverTransaction(*plugin));
    // The inner end only lowers the depth. The driver's transaction stays open and the row is not
    // yet visible.
    EXPECT_TRUE(AccountNames({"6-2300"}).isEmpty());
    EXPECT_TRUE(plugin->EndTransaction());
    EXPECT_EQ(plugin->TransactionDepth(), 0);
    EXPECT_FALSE(InDriverTransaction(*plugin));
    EXPECT_EQ(AccountNames({"6-2300"}), QStringList({"Nested"}));
    // Ending with nothing open commits nothing.
    EXPECT_TRUE(plugin->EndTransaction());
    EXPECT_EQ(plugin->TransactionDepth(), 0);
}

TEST_F(MyobSql, CommitThatRaisesFailsTheWriteAndLaterWritesAreKept)
{
    {
        TMyobTransaction document(*plugin);
        EXPECT_TRUE(document.Execute(AccountsInsert({{"62400", "Lost"}})));
        plugin->Connection()->RollbackTrans(); // the driver loses the transaction under the plugin
        // The failed commit reports the driver's 20007 and still resets the depth to 0, so the
        // later writes below open fresh transactions of their own.
        EXPECT_FALSE(document.Commit());
        EXPECT_EQ(ErrorsText(), "20007 : No transaction is active");
        EXPECT_EQ(plugin->TransactionDepth(), 0);
    }
    EXPECT_TRUE(plugin->ExecuteSQL(AccountsInsert({{"62500", "Kept"}}), true)) << ErrorsText().toStdString();
    EXPECT_TRUE(plugin->ExecuteSQL(AccountsInsert({{"62600", "Kept too"}}), true)) << ErrorsText().toStdString();
    // Three numbers give two names because 6-2400 was never stored.
    EXPECT_EQ(AccountNames({"6-2400", "6-2500", "6-2600"}), QStringList({"Kept", "Kept too"}));
    EXPECT_FALSE(InDriverTransaction(*plugin));
}

TEST_F(MyobSql, AFailedRowRollsTheWholeDocumentBack)
{
    const struct {
        const char* name;
        QList<QPair<QString, QString>> rows;
        QString errors;
    } cases[] = {
        {"middle row rejected",
         {{"62700", "One"}, {"62800", ""}, {"62900", "Three"}},
         "10012 : Account name is required"},
        {"every failed row reported",
         {{"62700", "One"}, {"62800", ""}, {"12", "Bad number"}},
         "10012 : Account name is required\n10011 : Account number is not valid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMyobTransaction document(*plugin);
        for (const auto& row : c.rows)
            document.Execute(AccountsInsert({row}));
        EXPECT_FALSE(document.Commit());
        EXPECT_EQ(ErrorsText(), c.errors);
        EXPECT_EQ(plugin->TransactionDepth(), 0);
        // None of the rows is kept, not even those that were accepted.
        EXPECT_TRUE(AccountNames({"6-2700", "6-2800", "6-2900"}).isEmpty());
    }

    // The same rows without the failed one are kept together.
    TMyobTransaction document(*plugin);
    document.Execute(AccountsInsert({{"62700", "One"}}));
    document.Execute(AccountsInsert({{"62900", "Three"}}));
    EXPECT_TRUE(document.Commit()) << ErrorsText().toStdString();
    EXPECT_EQ(AccountNames({"6-2700", "6-2900"}), QStringList({"One", "Three"}));
}

TEST_F(MyobSql, ANestedWritersFailureRollsTheOuterDocumentBack)
{
    {
        TMyobTransaction document(*plugin);
        EXPECT_TRUE(document.Execute(AccountsInsert({{"63000", "Outer"}})));
        // A failure inside the document, even one from a call that asked for its own transaction,
        // spoils the document. Later Execute calls return false and Commit fails.
        EXPECT_FALSE(plugin->ExecuteSQL(AccountsInsert({{"63100", ""}}), true));
        EXPECT_FALSE(document.Execute(AccountsInsert({{"63200", "After"}})));
        EXPECT_FALSE(document.Commit());
        EXPECT_FALSE(plugin->Errors().Count() == 0);
    }
    {
        // Left without Commit: rolled back.
        TMyobTransaction document(*plugin);
        // The document goes out of scope without Commit, and its row is rolled back.
        document.Execute(AccountsInsert({{"63300", "Abandoned"}}));
    }
    EXPECT_EQ(plugin->TransactionDepth(), 0);
    EXPECT_FALSE(InDriverTransaction(*plugin));
    EXPECT_TRUE(AccountNames({"6-3000", "6-3100", "6-3200", "6-3300"}).isEmpty());
}

TEST_F(MyobSql, CardNumbersAreMaskedInTheLogButSentWhole)
{
    EXPECT_TRUE(plugin->ExecuteSQL(AccountsInsert({{"63400", "Card 4111 1111 1111 1111"}}), true));
    ASSERT_FALSE(debug.isEmpty());
    // The log keeps the last four digits and masks the others with '*', keeping the spaces between
    // the groups. The row is stored with the full number.
    EXPECT_TRUE(debug.first().contains("'Card **** **** **** 1111'")) << debug.first().toStdString();
    for (const QString& line : debug)
        EXPECT_FALSE(line.contains("4111 1111 1111 1111"));
    EXPECT_EQ(AccountNames({"6-3400"}), QStringList({"Card 4111 1111 1111 1111"}));
}

TEST_F(MyobSql, ArchiveKeepsEveryStatementUnderASafeName)
{
    plugin->SQLArchiveEnabled = true;
    plugin->SQLArchivePath = folder + "SQL/";
    ASSERT_TRUE(QDir().mkpath(plugin->SQLArchivePath));
    // Two identical reads still produce two archive files.
    plugin->OpenView("select * from customers where name like 'O''B%'", "", "");
    plugin->OpenView("select * from customers where name like 'O''B%'", "", "");
    const auto table = plugin->CreateMemData("import_accounts");
    table->AppendRow({"63500", "Visa 4111-1111-1111-1111"});
    // The kind in the file name is the text in lower case, with each run of other characters made
    // one underscore. So "import_accounts/../../x" becomes import_accounts_x, and the name cannot
    // reach outside the folder.
    plugin->BuildInsertAll(table.get(), "import_accounts/../../x", "");

    QStringList names = QDir(plugin->SQLArchivePath).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(names.size(), 3) << names.join(", ").toStdString();
    // A file name is 17 digits, a dash, 6 digits, a space, the kind, then .txt.
    static const QRegularExpression form("^\\d{17}-\\d{6} ([a-z0-9_]+)\\.txt$");
    QStringList kinds;
    for (const QString& n : names) {
        const auto m = form.match(n);
        ASSERT_TRUE(m.hasMatch()) << n.toStdString();
        kinds << m.captured(1);
    }
    kinds.sort();
    EXPECT_EQ(kinds,
              QStringList({"import_accounts_x", "select_from_customers_where_name_like_o_b",
                           "select_from_customers_where_name_like_o_b"}));
    QFile insert(plugin->SQLArchivePath + names.filter("import_accounts").first());
    ASSERT_TRUE(insert.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(insert.readAll());
    // The archived text ends its lines with CR LF, where the statement itself uses LF.
    EXPECT_TRUE(text.startsWith("insert into import_accounts/../../x (\r\n  accountnumber,\r\n"));
    EXPECT_TRUE(text.endsWith(");\r\n"));
    // Masking keeps the dashes between the groups of digits.
    EXPECT_TRUE(text.contains("'Visa ****-****-****-1111'"));

    // A read whose statement cannot be archived fails.
    QDir(plugin->SQLArchivePath).removeRecursively();
    // A plain file named SQL now stands where the folder was, so the archive cannot be written and
    // the read throws.
    QFile(folder + "SQL").open(QIODevice::WriteOnly);
    EXPECT_THROW(plugin->OpenView("customers", "", ""), Exception);
}

TEST_F(MyobPlugin, AGenericDriverIsJudgedBySqlState)
{
    // The test is skipped when no SQLite ODBC driver is found.
    const QString driver = SqliteOdbcDriver();
    if (driver.isEmpty())
        GTEST_SKIP() << "Debian's SQLite ODBC driver (libsqliteodbc) is not installed";
    // The company file read as a plain SQLite database: a driver whose numbers mean nothing to
    // the import rules (SQLite reports 19 for a broken constraint, 1 for an unknown table).
    MakeCompany();
    OnFile("create table plain (id integer primary key, name varchar(20) not null)");
    // These force the plugin to use the SQLite driver in place of the usual one, under the product
    // name SQLite.
    plugin->ForcedDriver = driver;
    plugin->ForcedProduct = "SQLite";
    ASSERT_TRUE(Connect()) << debug.join("\n").toStdString();

    EXPECT_TRUE(plugin->ExecuteSQL("insert into plain values (1, 'one')", true)) << ErrorsText().toStdString();
    const struct {
        const char* statement;
        int code;
        const char* text;
    } failures[] = {
        {"insert into plain values (1, 'again')", 19, "UNIQUE constraint failed"},
        {"insert into plain values (2, null)", 19, "NOT NULL constraint failed"},
        {"insert into nosuch values (1)", 1, "no such table"},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.statement);
        // Each failure gives one error carrying SQLite's own code and text, and no transaction is
        // left open.
        EXPECT_FALSE(plugin->ExecuteSQL(f.statement, true));
        ASSERT_EQ(plugin->Errors().Count(), 1);
        EXPECT_EQ(plugin->Errors().Items(0)->Code, f.code);
        EXPECT_TRUE(plugin->Errors().Items(0)->Message.contains(f.text)) << ErrorsText().toStdString();
        EXPECT_EQ(plugin->TransactionDepth(), 0);
    }
    // Only the first insert is kept; all three failures stored nothing.
    EXPECT_EQ(Rows("select name from plain"), QStringList({"one"}));
}
