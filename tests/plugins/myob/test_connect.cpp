// Connecting to a company file: the debug lines, the driver name, the failures, the definition
// file and the region words.
#include "CompanyFile.h"
#include "ConnectionString.h"
#include "IniFile.h"
#include "MyobFixture.h"
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

using namespace myobfixture;

TEST_F(MyobPlugin, ConnectsToTheDemoCompanyLoggingEveryStep)
{
    // Connect is the fixture's helper; on failure the whole debug log is printed to show how far
    // the connection got.
    ASSERT_TRUE(Connect()) << debug.join("\n").toStdString();
    // The first 13 log lines must match in this exact order. The four version lines come from the
    // program file's version resource, and the driver name is chosen from those versions.
    const QStringList expectedStart = {
        "Connecting to MYOB ...",
        " - MYOB Executable is [" + program + "]",
        " - MYOB DataFile is [" + company + "]",
        " - MYOB User Name is [Administrator]",
        " - MYOB Identifier is [CARD_ID]",
        " - [MYOBP.EXE] Version Information : ",
        "   * CompanyName : Tarnwell demo",
        "   * FileDescription : Stand-in MYOB program file",
        "   * FileVersion : 19.0.1.0",
        "   * ProductVersion : 19.0 Australia",
        "- MYOB ODBC Driver Name is MYOAU1001",
        "- Creating MYOB ODBC connection ...",
        "- Opening MYOB Data File ...",
    };
    // Checking the size first means mid has enough lines to compare.
    ASSERT_GE(debug.size(), expectedStart.size());
    EXPECT_EQ(debug.mid(0, expectedStart.size()), expectedStart);
    const QStringList strings = Lines("- Connection String is ");
    // One connection string is logged when the first driver name opens the file.
    ASSERT_EQ(strings.size(), 1);
    // The logged string shows every key with PWD and KEY masked as ****. Paths and the user name
    // are braced. Counting the keys gives the 14 pairs that the password test below checks.
    EXPECT_EQ(strings[0],
              "- Connection String is Driver={MYOAU1001}; TYPE=MYOB; ACCESS_TYPE=READ_WRITE; DATABASE={" + company
                  + "}; UID={Administrator}; PWD=****; KEY=****; HOST_EXE_PATH={" + program
                  + "}; NETWORK_PROTOCOL=TCPIP; DRIVER_COMPLETION=DRIVER_NOPROMPT; SQL_LOGIN_TIMEOUT=90; "
                    "SQL_ATTR_AUTOCOMMIT=0; SUPPRESS_WARNINGS=TRUE; IDENTIFY_BY=CARD_ID;");
    EXPECT_TRUE(debug.contains("- Retrieving Data File Information ..."));
    // The fixture's folder starts without a definition file, so this first connection builds it.
    EXPECT_TRUE(debug.contains("[MYOB.ddl] does not exist - recreating .."));
    // The last line names the driver product, its version and the company file's region.
    EXPECT_EQ(debug.last(), "Connection Successful - Tarnwell Company File Driver TW-2026.1 (AUS)");

    EXPECT_NE(plugin->Connection(), nullptr);
    EXPECT_EQ(plugin->Region().Name, "AUS");
    EXPECT_EQ(plugin->Region().TaxPrefix, "tax");
    EXPECT_EQ(plugin->DefinitionFile(), folder + "MYOB.ddl");
    EXPECT_TRUE(plugin->IdentifyByCardID());
    EXPECT_EQ(plugin->TransactionDepth(), 0);
    EXPECT_TRUE(plugin->TaxCodesLoaded());
    // Setting names are matched after trimming and regardless of case: "  company " and "PRODUCT"
    // both resolve. A name with no setting, such as "Owner", gives an empty string.
    EXPECT_EQ(plugin->GetSystemSetting("  company ").toString(), "Clearwater Demo (AUS)");
    EXPECT_EQ(plugin->GetSystemSetting("Region").toString(), "AUS");
    EXPECT_EQ(plugin->GetSystemSetting("PRODUCT").toString(), "Tarnwell Company File Driver");
    EXPECT_EQ(plugin->GetSystemSetting("Owner").toString(), "");

    // A second connect finds the definition file and does not rebuild it.
    ASSERT_TRUE(plugin->Disconnect());
    EXPECT_EQ(plugin->Connection(), nullptr);
    ASSERT_TRUE(Connect());
    // No line about MYOB.ddl appears because the file now exists.
    EXPECT_TRUE(Lines("[MYOB.ddl]").isEmpty());
}

TEST_F(MyobPlugin, EachFailureEndsConnectWithItsLineAndItsReason)
{
    MakeCompany();
    const QString aFile = folder + "plain.txt";
    // An empty ordinary file, so an archive folder under it cannot be created.
    QFile(aFile).open(QIODevice::WriteOnly);
    // Keeps the in-use case's connection open across Connect. It is reset right after, so later
    // cases find the company file free.
    std::unique_ptr<Ado::Connection> holder;
    struct Case {
        const char* name;
        std::function<void(TTestMYOB&)> setup;
        QString lastLine;
        // Whether Connect got as far as logging "Creating MYOB ODBC connection". The first four
        // cases stop in the plugin's own checks before that line.
        bool reachesDriver;
        // Errors from the plugin's own checks carry -1; errors from the driver carry its 2000x
        // codes.
        QString reason; // the plugin's errors, whatever the debug setting
    };
    // Trace for the second reserved-password case: "  PassWord " is trimmed and upper-cased, then
    // reported as PASSWORD.
    const Case cases[] = {
        {"missing program file", [&](TTestMYOB& p) { p.Application = folder + "nothere.exe"; },
         "- MYOB Executable does not exist !", false,
         "-1 : The MYOB program file " + folder + "nothere.exe does not exist"},
        {"reserved password", [](TTestMYOB& p) { p.Password = "PASSWORD"; },
         "- This password is reserved and cannot be used in this context.", false,
         "-1 : The MYOB password PASSWORD is reserved and cannot be used"},
        {"reserved password, any case, blanks around", [](TTestMYOB& p) { p.Password = "  PassWord "; },
         "- This password is reserved and cannot be used in this context.", false,
         "-1 : The MYOB password PASSWORD is reserved and cannot be used"},
        {"archive folder under a file",
         [&](TTestMYOB& p) {
             p.SQLArchiveEnabled = true;
             p.SQLArchivePath = aFile + "/SQL/";
         },
         "- Unable to create SQL Archive in " + aFile + "/SQL/!", false,
         "-1 : Unable to create SQL Archive in " + aFile + "/SQL/!"},
        {"missing company file", [&](TTestMYOB& p) { p.DataFile = folder + "none.myo"; },
         "Error : Company file not found: " + folder + "none.myo", true,
         "20001 : Company file not found: " + folder + "none.myo"},
        {"missing folder", [&](TTestMYOB& p) { p.DataFile = folder + "gone/none.myo"; },
         "Error : Company file not found: " + folder + "gone/none.myo", true,
         "20001 : Company file not found: " + folder + "gone/none.myo (the folder " + folder + "gone does not exist)"},
        {"wrong password", [](TTestMYOB& p) { p.Password = "passwords"; }, "Error : Invalid user name or password",
         true, "20003 : Invalid user name or password"},
        {"company file in use",
         [&](TTestMYOB& p) {
             // Opening a connection with the plugin's own connection string holds the company
             // file, so the plugin's Connect finds it in use.
             holder = std::make_unique<Ado::Connection>();
             holder->Open(p.ConnectionString("MYOAU1001", false));
         },
         "Error : Company file is in use: " + company, true, "20002 : Company file is in use: " + company},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewPlugin();
        c.setup(*plugin);
        // Cleared after setup, so the last line and the contains check reflect only this Connect.
        debug.clear();
        EXPECT_FALSE(plugin->Connect());
        holder.reset();
        EXPECT_EQ(::ErrorsText(plugin->Errors()), c.reason);
        ASSERT_FALSE(debug.isEmpty());
        EXPECT_EQ(debug.last(), c.lastLine);
        EXPECT_EQ(debug.contains("- Creating MYOB ODBC connection ..."), c.reachesDriver);
        // None of these failures may set off the driver-name fallback.
        EXPECT_TRUE(Lines("- Driver cannot be found").isEmpty());
        EXPECT_EQ(plugin->Connection(), nullptr);
    }
    // A failed connect leaves the company file free for the next one.
    NewPlugin();
    // All connections from the loop are gone, so a fresh plugin must connect normally.
    EXPECT_TRUE(Connect());
}

// A company file the program may not write is refused at once, with the driver's read-only error,
// instead of connecting and failing every write.
TEST_F(MyobPlugin, ACompanyFileThatCannotBeWrittenIsRefusedWithTheReadOnlyError)
{
    MakeCompany();
    // The definition file has to exist before the folder becomes unwritable; otherwise the
    // connection would fail building it rather than on the company file.
    ASSERT_TRUE(Connect()); // the definition file is made while the folder can be written
    plugin->Disconnect();
    const auto readable = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    // The folder is readable and searchable by all, but writable by the owner only. The company
    // file becomes read-only for everyone. The child runs as another user, so the owner's write
    // bit does not help it.
    ASSERT_TRUE(QFile::setPermissions(dir.path(),
                                      readable | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther
                                          | QFileDevice::WriteOwner));
    ASSERT_TRUE(QFile::setPermissions(company, readable));
    const QString expected = "20010 : Company file is open read-only: " + company;
    // The child's result is 0 only when Connect fails, the error text matches, and the last log
    // line is the driver's read-only error. A negative result means no such child could be
    // started.
    const int result = InChildAsNobody([&] {
        NewPlugin();
        return !plugin->Connect() && ::ErrorsText(plugin->Errors()) == expected
                && debug.last() == "Error : Company file is open read-only: " + company
            ? 0
            : 1;
    });
    // Write access is restored before the skip check, so both paths leave the company file
    // writable for the owner.
    QFile::setPermissions(company, readable | QFileDevice::WriteOwner);
    if (result < 0)
        GTEST_SKIP() << "no child process as another user here";
    EXPECT_EQ(result, 0) << expected.toStdString();
}

TEST_F(MyobPlugin, ProgramFileWithoutVersionResourceRaises)
{
    QFile f(program);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The program file is replaced with a built file that, by the test's expectation, has no
    // version resource.
    f.write(PeFileWithResource(QByteArray(16, '\1'), false, 6));
    f.close();
    // This failure reaches the caller as a thrown Exception, not as a false return, and no
    // connection is left behind.
    EXPECT_THROW(plugin->Connect(), Exception);
    EXPECT_EQ(plugin->Connection(), nullptr);
}

TEST_F(MyobPlugin, DriverNamesByVersion)
{
    const struct {
        const char* file;
        const char* product;
        const char* driver;
    } cases[] = {
        {"19.0.1.0", "19.0 Australia", "MYOAU1001"},
        {"19.0", "NZ 19.0", "MYONZ0901"},
        {"19.5", "Premier 19", "MYO0901"},
        {"19.2", "Asia Pacific", "MYOMY0901"},
        {"19.2", "Build 23", "MYOMY0901"},
        {"12.5.1", "Australia", "MYOAU0901"}, // "12.5" before "12"
        {"12.1", "Australia", "MYOAU0801"},
        {"11.0", "", "MYOB_ODBC_7"},
        {"11.0", "NZ", "MYOB_ODBC_NZ7"},
        {"18.1", "Australia", "MYOSG1221"},
        {"13.0", "", "MYOSG0901"},
        {"23.0", "", "ABSSSG1753"},
        {"10.0", "Australia", "MYOB_ODBC"},
        {"", "", "MYOB_ODBC"},
    };
    // The choice reads both version strings. Traces: "12.5.1" with "Australia" gives MYOAU0901
    // while "12.1" gives MYOAU0801. "11.0" with "NZ" gives MYOB_ODBC_NZ7. Versions without a
    // listed name, such as "10.0" or an empty one, give MYOB_ODBC.
    for (const auto& c : cases)
        EXPECT_EQ(MyobDriverName(c.file, c.product), c.driver) << c.file << " / " << c.product;

    // The names reach the driver: an NZ program file of version 12.5 opens the AUS demo file.
    WriteMyobProgramFile(program, "12.5.1", "NZ 12.5");
    ASSERT_TRUE(Connect()) << debug.join("\n").toStdString();
    // Same version as the "12.5.1" row, but the NZ product text picks MYONZ0901 instead of
    // MYOAU0901.
    EXPECT_TRUE(debug.contains("- MYOB ODBC Driver Name is MYONZ0901"));
}

TEST_F(MyobPlugin, UnknownDriverFallsBackOnceOtherErrorsAreNotRetried)
{
    // ForcedDriver replaces the name chosen from the program file's versions.
    plugin->ForcedDriver = "MYOXX9999";
    ASSERT_TRUE(Connect()) << debug.join("\n").toStdString();
    // Only the "not found" error from the unknown name sets off a single retry with MYOB_ODBC.
    // Both connection strings are logged, in that order.
    EXPECT_EQ(Lines("- Driver cannot be found"),
              QStringList({"- Driver cannot be found - falling back to {MYOB_ODBC}"}));
    const QStringList strings = Lines("- Connection String is ");
    ASSERT_EQ(strings.size(), 2);
    EXPECT_TRUE(strings[0].startsWith("- Connection String is Driver={MYOXX9999}; "));
    EXPECT_TRUE(strings[1].startsWith("- Connection String is Driver={MYOB_ODBC}; "));

    // The second Open's failure ends Connect: one fallback only.
    NewPlugin();
    plugin->ForcedDriver = "MYOXX9999";
    // A missing company file makes the retry fail too. Connect then stops with the driver's error
    // instead of trying again.
    plugin->DataFile = folder + "none.myo";
    debug.clear();
    EXPECT_FALSE(plugin->Connect());
    EXPECT_EQ(Lines("- Driver cannot be found").size(), 1);
    EXPECT_EQ(Lines("- Connection String is ").size(), 2);
    EXPECT_TRUE(debug.last().startsWith("Error : Company file not found"));
}

// Each password contains characters of the connection-string syntax: ';', '}', '{', or a whole
// "KEY=" or "ACCESS_TYPE=" pair.
TEST_F(MyobPlugin, PasswordAndKeyNeverReachTheLog)
{
    MakeCompany();
    const QString passwords[] = {"s3cret", "a;b", "x}y; KEY=abc", "}}{", "open; ACCESS_TYPE=READ_ONLY"};
    for (const QString& password : passwords) {
        SCOPED_TRACE(password.toStdString());
        // The company file knows the user with this password, so Connect only succeeds when the
        // password reaches the driver whole.
        plugin.reset();
        OnFile("delete from Users");
        // The stored hash is made from this password, so the login only succeeds when the driver
        // receives it unchanged.
        OnFile("insert into Users values ('Administrator', 'salt', ?)", {MyobDriver::PasswordHash("salt", password)});
        NewPlugin();
        plugin->Password = password;
        // A key with a searchable pattern, so the log can be checked for it.
        plugin->DeveloperKey = QString("0123456789ABCDEF").repeated(8);
        ASSERT_TRUE(Connect()) << debug.join("\n").toStdString();
        for (const QString& line : debug) {
            EXPECT_FALSE(line.contains(password)) << line.toStdString();
            EXPECT_FALSE(line.contains("0123456789ABCDEF")) << line.toStdString();
        }
        const QStringList strings = Lines("- Connection String is ");
        ASSERT_EQ(strings.size(), 1);
        EXPECT_TRUE(strings[0].contains("; PWD=****; KEY=****; "));
        // The values cannot add keys: the string parses back to the values given.
        const auto parsed = MyobDriver::ConnectionString::Parse(plugin->ConnectionString("MYOAU1001", false));
        EXPECT_EQ(parsed.Value("PWD"), password);
        EXPECT_EQ(parsed.Value("ACCESS_TYPE"), "READ_WRITE");
        EXPECT_EQ(parsed.Value("KEY"), plugin->DeveloperKey);
        EXPECT_EQ(parsed.Pairs().size(), 14);
    }
}

TEST_F(MyobPlugin, RegionsNameTheirDefinitionFileAndWords)
{
    // Each row gives a region's definition-file name and the table and column words that Region
    // supplies for it. UK differs most: vat, town and carriage, with first tax code E.
    const struct {
        const char* region;
        const char* ddl;
        const char* tax;
        const char* town;
        const char* freight;
        const char* categories;
        const char* categoryCode;
        const char* firstTaxCode;
    } cases[] = {
        {"NZ", "MYOB NZ.ddl", "tax", "city", "freight", "costcentres", "costcentreidentification", "FRE"},
        {"UK", "MYOB UK.ddl", "vat", "town", "carriage", "costcentres", "costcentreidentification", "E"},
        {"SG", "MYOB SG.ddl", "tax", "city", "freight", "categories", "categoryidentification", "FRE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.region);
        NewPlugin();
        MakeCompany(c.region);
        ASSERT_TRUE(Connect()) << debug.join("\n").toStdString();
        EXPECT_EQ(plugin->DefinitionFile(), folder + c.ddl);
        EXPECT_TRUE(QFile::exists(folder + c.ddl));
        EXPECT_TRUE(debug.contains(QString("[%1] does not exist - recreating ..").arg(c.ddl)));
        // The connection line ends with the region in parentheses, for example "(UK)".
        EXPECT_TRUE(debug.last().endsWith(QString("(%1)").arg(c.region)));
        const TMyobRegion& r = plugin->Region();
        EXPECT_EQ(r.TaxPrefix, c.tax);
        EXPECT_EQ(r.CityColumn, c.town);
        EXPECT_EQ(r.FreightWord, c.freight);
        EXPECT_EQ(r.CategoryTable, c.categories);
        EXPECT_EQ(r.CategoryCodeColumn, c.categoryCode);
        // The caches read the region's tax table.
        const QStringList ids = Rows(QString("select %1codeid from %1codes order by %1code").arg(c.tax));
        ASSERT_FALSE(ids.isEmpty());
        // TaxCodeOf maps a code id to its code through the cache filled at connect; the lowest
        // code for the region is expected here.
        EXPECT_EQ(plugin->TaxCodeOf(ids.first().toLongLong()), c.firstTaxCode);
    }
}

TEST_F(MyobPlugin, DefinitionFileIsRebuiltWithTheNoTermsSectionsSkippingUnreadableTables)
{
    MakeCompany();
    // Two listed tables that cannot be read: one that does not exist and one whose name contains a
    // semicolon. Both are logged and skipped, and Connect still succeeds.
    OnFile("insert into OA_TABLES values (null, 'MYOB', 'vanished_table', 'TABLE', 'Import table')");
    OnFile("insert into OA_TABLES values (null, 'MYOB', 'items; drop', 'TABLE', '')");
    ASSERT_TRUE(Connect()) << debug.join("\n").toStdString();
    EXPECT_TRUE(debug.contains("Unable to Save DDL for : vanished_table"));
    EXPECT_TRUE(debug.contains("Unable to Save DDL for : items; drop"));

    TMemIniFile ddl(folder + "MYOB.ddl");
    // Each noterms section repeats its table's columns without paymentisdue and balanceduedays,
    // starting at cardid.
    const QStringList withTerms = ddl.ReadSection("import_customer_cards");
    const QStringList noTerms = ddl.ReadSection("import_customer_cards_noterms");
    ASSERT_FALSE(noTerms.isEmpty());
    EXPECT_TRUE(withTerms.contains("paymentisdue"));
    EXPECT_TRUE(withTerms.contains("balanceduedays"));
    EXPECT_FALSE(noTerms.contains("paymentisdue"));
    EXPECT_FALSE(noTerms.contains("balanceduedays"));
    EXPECT_EQ(noTerms.first(), "cardid");
    EXPECT_TRUE(ddl.SectionExists("import_supplier_cards_noterms"));
    EXPECT_FALSE(ddl.ReadSection("import_supplier_cards_noterms").contains("paymentisdue"));
    // Each column value is a type and size, for example "String,255". Numeric columns carry size
    // 0.
    EXPECT_EQ(ddl.ReadString("import_accounts", "accountname", ""), "String,255");
    EXPECT_EQ(ddl.ReadString("customers", "creditlimit", ""), "Float,0");
    EXPECT_EQ(ddl.ReadString("customers", "customerid", ""), "Integer,0");
    EXPECT_FALSE(ddl.SectionExists("vanished_table"));
    // No section lists a recid column.
    for (const QString& section : ddl.ReadSections())
        EXPECT_FALSE(ddl.ValueExists(section, "recid")) << section.toStdString();

    // Writers build their tables from it.
    const auto table = plugin->CreateMemData("import_customer_cards_noterms");
    // CreateMemData builds one field for each key in the named section.
    EXPECT_EQ(table->FieldCount(), noTerms.size());
}

// The program comes with a definition file for each region's company files, the same as a first
// connection makes from the company file; with it, a first connection makes none.
TEST_F(MyobPlugin, TheShippedDefinitionFilesAreThoseTheCompanyFilesDescribe)
{
    for (const QString& region : MyobDriver::CompanyRegions()) {
        SCOPED_TRACE(region.toStdString());
        // AUS uses MYOB.ddl; each other region uses "MYOB <region>.ddl".
        const QString name = region == "AUS" ? "MYOB.ddl" : "MYOB " + region + ".ddl";
        NewPlugin();
        MakeCompany(region);
        ASSERT_TRUE(Connect()) << debug.join("\n").toStdString();
        ASSERT_TRUE(debug.contains("[" + name + "] does not exist - recreating .."));
        QFile made(folder + name), shipped(QString(TW_MYOB_FILES) + "/" + name);
        ASSERT_TRUE(made.open(QIODevice::ReadOnly));
        ASSERT_TRUE(shipped.open(QIODevice::ReadOnly)) << shipped.fileName().toStdString();
        // A byte comparison: any change to how the file is written must also be made in the
        // shipped copy.
        EXPECT_TRUE(made.readAll() == shipped.readAll()) << "the shipped " << name.toStdString() << " is out of date";

        made.close();
        ASSERT_TRUE(made.remove());
        // With the shipped copy in place, the next connection must not rebuild it.
        ASSERT_TRUE(QFile::copy(shipped.fileName(), folder + name));
        NewPlugin();
        ASSERT_TRUE(Connect()) << debug.join("\n").toStdString();
        EXPECT_TRUE(Lines("[" + name + "]").isEmpty());
    }
}

// A definition file that lacks a section the writers need (one a stopped write left short) is made
// anew; where its folder cannot be written, the connection fails once, naming the file and the
// folder, instead of every write failing for want of the section.
TEST_F(MyobPlugin, ADefinitionFileLackingAWritersSectionIsMadeAnewOrRefusedOnce)
{
    // The company file in a folder anyone may write; the program folder is the fixture's.
    ASSERT_TRUE(QDir(folder).mkdir("data"));
    // 0x7777 sets every read, write and execute flag, so the child running as another user can
    // still use the data folder.
    ASSERT_TRUE(QFile::setPermissions(folder + "data", QFileDevice::Permissions(0x7777)));
    MakeCompany("AUS", folder + "data/AUS.myo");
    ASSERT_TRUE(Connect());
    plugin->Disconnect();
    QFile file(folder + "MYOB.ddl");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    file.close();
    // Cut inside the first writer's section.
    const QByteArray shortened = whole.left(whole.indexOf("[import_customer_cards]"));
    auto writeShort = [&] {
        QFile out(folder + "MYOB.ddl");
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(shortened);
    };
    writeShort();
    NewPlugin();
    ASSERT_TRUE(Connect()) << debug.join("\n").toStdString();
    // The missing section is detected, and the rebuilt file matches the complete one byte for
    // byte.
    EXPECT_TRUE(debug.contains("[MYOB.ddl] has no section [import_customer_cards] - recreating .."));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll() == whole);
    file.close();
    plugin->Disconnect();

    writeShort();
    const auto open = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::ExeOwner
        | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    // The program folder that holds the definition file is left writable by its owner only, so the
    // child cannot rebuild the file there.
    ASSERT_TRUE(QFile::setPermissions(dir.path(), open | QFileDevice::WriteOwner));
    // 0x6666 gives read and write to all, so the company file itself does not stop the child; only
    // the definition file does.
    ASSERT_TRUE(QFile::setPermissions(company, QFileDevice::Permissions(0x6666)));
    const QString expected = "-1 : The definition file MYOB.ddl has no section [import_customer_cards] and cannot be "
                             "written in the folder "
        + QDir::toNativeSeparators(dir.path());
    const int result = InChildAsNobody([&] {
        NewPlugin();
        plugin->DataFile = company;
        // The error continues after the folder name with a parenthesised part, so only the text up
        // to " (" is compared.
        return !plugin->Connect() && ::ErrorsText(plugin->Errors()).startsWith(expected + " (") ? 0 : 1;
    });
    if (result < 0)
        GTEST_SKIP() << "no child process as another user here";
    EXPECT_EQ(result, 0) << expected.toStdString();
}

TEST_F(MyobPlugin, SleepCountWaitsWhileEventsRun)
{
    // A count of 1 delays Connect by at least 1000 ms.
    plugin->SleepCount = 1;
    bool ranDuringConnect = false;
    // A zero-delay timer can only fire if events are processed during the wait. Firing before
    // StartupWaitDone turns true proves Connect processes events while it sleeps.
    QTimer::singleShot(0, [&] { ranDuringConnect = !plugin->StartupWaitDone(); });
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(Connect());
    EXPECT_GE(clock.elapsed(), 1000);
    EXPECT_TRUE(ranDuringConnect);
    EXPECT_TRUE(plugin->StartupWaitDone());
}

TEST_F(MyobPlugin, TransactionDepthIsZeroAfterDisconnectAndConnect)
{
    ASSERT_TRUE(Connect());
    plugin->BeginTransaction();
    plugin->BeginTransaction();
    // Nested BeginTransaction calls count up. Disconnect drops the count to 0 without any matching
    // end calls.
    EXPECT_EQ(plugin->TransactionDepth(), 2);
    ASSERT_TRUE(plugin->Disconnect());
    EXPECT_EQ(plugin->TransactionDepth(), 0);
    ASSERT_TRUE(Connect());
    EXPECT_EQ(plugin->TransactionDepth(), 0);
    // A write after the reconnect is committed, not kept in a transaction nobody ends.
    EXPECT_TRUE(plugin->ExecuteSQL(AccountsInsert({{"61500", "Travel"}}), true)) << ErrorsText().toStdString();
    EXPECT_EQ(Rows("select accountname from accounts where accountnumber='6-1500'"), QStringList({"Travel"}));
}

TEST_F(MyobPlugin, TheProgramFileToolWritesTheVersionsTheDriverNameComesFrom)
{
    QProcess tool;
    tool.start(TW_MYOB_PROGRAM_TOOL, {"--file-version", "19.2.0.7", "--product-version", "NZ Edition 19", program});
    ASSERT_TRUE(tool.waitForFinished(30000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    ASSERT_TRUE(Connect()) << debug.join("\n").toStdString();
    EXPECT_TRUE(debug.contains("   * FileVersion : 19.2.0.7"));
    EXPECT_TRUE(debug.contains("- MYOB ODBC Driver Name is MYONZ0901"));

    // Without an output file it refuses, and writes nothing.
    QProcess bad;
    // Only versions are given and no file path, so the tool must exit with code 2.
    bad.start(TW_MYOB_PROGRAM_TOOL, {"--file-version", "19"});
    ASSERT_TRUE(bad.waitForFinished(30000));
    EXPECT_EQ(bad.exitCode(), 2);
}
