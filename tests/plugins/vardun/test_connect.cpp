// Connecting to a Vardun data folder: the steps and their log lines, failures, the shared
// automation object and the system settings.
#include "Acct_Vardun_Session.h"
#include "Conduit_Card.h"
#include "IniFile.h"
#include "TestSupport.h"
#include "VardunServer.h"
#include "vardun_fixture.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <sys/wait.h>
#include <unistd.h>

using namespace vardun_test;

namespace {

TEST(VardunConnect, SuccessfulConnectionLogsEachStep)
{
    TVardunWorld w;
    ASSERT_TRUE(w.Plugin->Connected()) << w.Lines().join('\n').toStdString();
    const QString path = w.DataDir;
    EXPECT_EQ(w.Lines(),
              (QStringList{"Connecting to Vardun ...", "- Opening the Vardun data provider ...",
                           "- Data Source is [" + path + "vardun.db]", "- Data provider Connected OK !",
                           "- Starting the Vardun server (vardun61.global) on [" + path + "]", "- Initialising API",
                           "- Connection Successful", "- Version: 6.813", "- Company: Demo Services Pty Ltd"}));
    // The data folder got the program the views rely on, and the profile is listed in the cache file.
    EXPECT_TRUE(QFileInfo::exists(path + "fieldinfo.fxp"));
    TIniFile cache(w.AppDir + "Vardun.cache");
    EXPECT_EQ(cache.ReadString("Profiles", ".", ""), "20261212100000000");
}

TEST(VardunConnect, FailuresLogTheirReasonAndNeverThePassword)
{
    struct Case {
        const char* name;
        std::function<void(TVardunWorld&, TAcctVardun&)> setUp;
        QStringList expected; // lines that must be there, in this order
    };
    const QString wrong = QStringLiteral("Wrong-Secret-77");
    const Case cases[] = {
        {"wrong password",
         [&](TVardunWorld&, TAcctVardun& p) { p.Password = wrong; },
         {"- Initialising API", "- Invalid user name or password", "- Connection Failed"}},
        {"unknown user",
         [&](TVardunWorld&, TAcctVardun& p) {
             p.UserName = "nobody";
             p.Password = wrong;
         },
         {"- Invalid user name or password", "- Connection Failed"}},
        {"fieldinfo.fxp shipped nowhere",
         [](TVardunWorld& w, TAcctVardun&) { QFile::remove(w.AppDir + "fieldinfo.fxp"); },
         {"- Initialising API", "- Required File \"fieldinfo.fxp\" does cannot be located", "- Connection Failed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TVardunWorld w(true, false);
        c.setUp(w, *w.Plugin);
        w.Plugin->SetConnected(true);
        EXPECT_FALSE(w.Plugin->Connected());
        const QStringList lines = w.Lines();
        int at = 0;
        for (const QString& line : c.expected) {
            int found = -1;
            for (int i = at; i < lines.size() && found < 0; ++i)
                if (lines[i].startsWith(line))
                    found = i;
            EXPECT_GE(found, 0) << line.toStdString() << "\n" << lines.join('\n').toStdString();
            at = std::max(at, found);
        }
        // The cause the log gives is the one the window and standard error show.
        ASSERT_EQ(w.Plugin->Errors().Count(), 1);
        EXPECT_TRUE(lines.contains("- " + w.Plugin->Errors().Items(0)->Message)) << lines.join('\n').toStdString();
        for (const QString& line : lines) {
            EXPECT_FALSE(line.contains(wrong, Qt::CaseInsensitive)) << line.toStdString();
            EXPECT_FALSE(line.contains(kPassword, Qt::CaseInsensitive)) << line.toStdString();
        }
    }
}

// A data folder that cannot serve is named once, by its own cause, in the log and in the error
// the window and standard error show; neither road is tried. Permissions are tested by a process
// that runs as nobody, since the super-user may read and write anywhere.
TEST(VardunConnect, EachDataFolderFaultIsNamedOnceByItsCause)
{
    struct Case {
        const char* name;
        bool asNobody;
        // Sets Path (or leaves the demo folder) and the permissions; the cause the folder gives.
        std::function<QString(TVardunWorld&, TAcctVardun&)> setUp;
    };
    const auto mode = [](const QString& path, int bits) {
        ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::Permissions(bits)));
    };
    const Case cases[] = {
        {"no folder set", false,
         [](TVardunWorld&, TAcctVardun& p) {
             p.Path = "  ";
             return QString("No Vardun data folder is set (\"Path to Vardun\" is empty)");
         }},
        {"a folder that does not exist", false,
         [](TVardunWorld& w, TAcctVardun& p) {
             p.Path = w.Dir.filePath("missing/");
             return "The Vardun data folder [" + p.Path + "] does not exist";
         }},
        {"a path below a file", false,
         [](TVardunWorld& w, TAcctVardun& p) {
             p.Path = w.DataDir + "vardun.db/data";
             return "The Vardun data folder [" + p.Path + "] does not exist";
         }},
        {"a path that is a file", false,
         [](TVardunWorld& w, TAcctVardun& p) {
             p.Path = w.DataDir + "vardun.db";
             return "The Vardun data folder [" + p.Path + "] is a file, not a folder";
         }},
        {"a folder that holds no Vardun data", false,
         [](TVardunWorld& w, TAcctVardun& p) {
             p.Path = w.Dir.filePath("empty");
             QDir().mkpath(p.Path);
             return "Vardun data not found in [" + p.Path + "]: it holds no vardun.db";
         }},
        {"a folder inside one that cannot be entered", true,
         [&](TVardunWorld& w, TAcctVardun& p) {
             const QString locked = w.Dir.filePath("locked");
             CopyDemo(locked + "/data");
             mode(locked, 0x6600);
             p.Path = locked + "/data/";
             return "The Vardun data folder [" + p.Path + "] cannot be read (Permission denied)";
         }},
        {"a folder that cannot be read", true,
         [&](TVardunWorld& w, TAcctVardun&) {
             mode(w.DataDir, 0x3333);
             return "The Vardun data folder [" + w.DataDir + "] cannot be read (Permission denied)";
         }},
        {"a data file that cannot be read", true,
         [&](TVardunWorld& w, TAcctVardun&) {
             mode(w.DataDir + "vardun.db", 0x2222);
             return "The Vardun data file [" + w.DataDir + "vardun.db] cannot be read (Permission denied)";
         }},
        {"a folder that cannot be written", true,
         [&](TVardunWorld& w, TAcctVardun&) {
             mode(w.DataDir, 0x5555);
             return "Cannot write to the Vardun data folder [" + w.DataDir + "] (Permission denied)";
         }},
        {"a data file that cannot be written", true,
         [&](TVardunWorld& w, TAcctVardun&) {
             mode(w.DataDir + "vardun.db", 0x4444);
             return "Cannot write to the Vardun data file [" + w.DataDir + "vardun.db] (Permission denied)";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool provider : {true, false}) {
            SCOPED_TRACE(provider ? "provider" : "automation");
            TVardunWorld w(provider, false);
            QString cause;
            if (c.asNobody) {
                // Open to all, so that only the case's own permissions stop the one who connects.
                for (const QString& folder : {w.Dir.path(), w.AppDir, w.DataDir})
                    mode(folder, 0x7777);
                mode(w.DataDir + "vardun.db", 0x6666);
            }
            cause = c.setUp(w, *w.Plugin);
            if (::testing::Test::HasFatalFailure())
                return;
            const QString result = w.Dir.filePath("result");
            auto connect = [&] {
                w.Plugin->SetConnected(true);
                QFile out(result);
                if (!out.open(QIODevice::WriteOnly))
                    return 1;
                const QStringList said = {w.Plugin->Connected() ? "connected" : "not connected",
                                          ErrorsText(w.Plugin->Errors())};
                out.write((said + w.Lines()).join('\n').toUtf8());
                return 0;
            };
            if (c.asNobody) {
                const int exit = InChildAsNobody(connect);
                for (const QString& folder : {w.Dir.path(), w.Dir.filePath("locked"), w.DataDir})
                    QFile::setPermissions(folder, QFileDevice::Permissions(0x7700));
                QFile::setPermissions(w.DataDir + "vardun.db", QFileDevice::Permissions(0x6600));
                if (exit < 0)
                    GTEST_SKIP() << "no child process as another user here";
                ASSERT_EQ(exit, 0);
            } else {
                ASSERT_EQ(connect(), 0);
            }
            QFile in(result);
            ASSERT_TRUE(in.open(QIODevice::ReadOnly));
            EXPECT_EQ(QString::fromUtf8(in.readAll()).split('\n'),
                      (QStringList{"not connected", "-1 : " + cause, "Connecting to Vardun ...", "- " + cause,
                                   "- Connection Failed"}));
        }
    }
}

// As a user who may write the demo folder, a folder the super-user made still connects: the checks
// ask what this user may do, not whose the files are.
TEST(VardunConnect, AFolderThisUserMayUseConnects)
{
    TVardunWorld w(true, false);
    for (const QString& folder : {w.Dir.path(), w.AppDir, w.DataDir})
        ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::Permissions(0x7777)));
    for (const QString& name : QDir(w.DataDir).entryList(QDir::Files))
        ASSERT_TRUE(QFile::setPermissions(w.DataDir + name, QFileDevice::Permissions(0x6666)));
    const int exit = InChildAsNobody([&] {
        w.Plugin->SetConnected(true);
        return w.Plugin->Connected() && w.Plugin->GetSystemSetting("VERSION").toString() == "6.813" ? 0 : 1;
    });
    if (exit < 0)
        GTEST_SKIP() << "no child process as another user here";
    EXPECT_EQ(exit, 0);
}

// A profile missing from the cache file could lose queue rows to another profile's post: a cache
// file that cannot be written fails the connection, its name in the error, before anything else.
TEST(VardunConnect, ACacheFileThatCannotBeWrittenFailsTheConnection)
{
    TVardunWorld w(true, false);
    const QString cache = w.AppDir + "Vardun.cache";
    QFile::remove(cache);
    ASSERT_TRUE(QDir().mkpath(cache));
    QString error;
    try {
        w.Plugin->SetConnected(true);
    } catch (const std::exception& e) {
        error = ExceptionText(e);
    }
    EXPECT_TRUE(error.contains(cache)) << error.toStdString();
    EXPECT_FALSE(w.Plugin->Connected());
    EXPECT_EQ(w.Lines(), (QStringList{"Connecting to Vardun ...", "- " + error, "- Connection Failed"}));
}

TEST(VardunConnect, AlternativeProgramIdentifierStartsTheServerByIt)
{
    TVardunWorld w(true, false);
    w.Plugin->UseVardun68 = true;
    w.Plugin->AltVardunProgId = "VARDUN70.GLOBAL";
    w.Plugin->SetConnected(true);
    EXPECT_TRUE(w.Plugin->Connected());
    EXPECT_TRUE(w.Lines().contains("- Starting the Vardun server (VARDUN70.GLOBAL) on [" + w.DataDir + "]"))
        << w.Lines().join('\n').toStdString();
}

TEST(VardunConnect, AutomationObjectsByProgramIdentifier)
{
    struct Case {
        const char* progId;
        const char* alt;
        bool created;
    };
    const Case cases[] = {
        {"vardun61.global", "vardun68.global", true},   {"VARDUN61.GLOBAL", "", true},
        {"Vardun68.Global", "other.id", true},          {"my.vardun", "MY.VARDUN", true},
        {"word.application", "vardun68.global", false}, {"", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progId);
        if (c.created) {
            auto server = CreateVardunAutomation(c.progId, c.alt);
            ASSERT_NE(server, nullptr);
            EXPECT_TRUE(server->HasMethod("Vardun_AddJob"));
        } else {
            try {
                CreateVardunAutomation(c.progId, c.alt);
                ADD_FAILURE() << "created";
            } catch (const EVardunError& e) {
                EXPECT_EQ(e.Message(), "Invalid class string");
            }
        }
    }
}

TEST(VardunConnect, SameFolderSharesTheLoginOtherFoldersGetTheirOwn)
{
    TVardunWorld w;
    auto second = w.MakePlugin(w.DataDir);
    w.Debug.clear();
    second->SetConnected(true);
    ASSERT_TRUE(second->Connected());
    EXPECT_TRUE(w.Lines().contains("- Vardun Previously Initialised - using the existing login"));
    EXPECT_EQ(&second->Server(), &w.Plugin->Server());

    // Another folder: a server of its own, so neither writes into the other's data.
    const QString other = w.Dir.filePath("other/");
    CopyDemo(other);
    auto third = w.MakePlugin(other);
    w.Debug.clear();
    third->SetConnected(true);
    ASSERT_TRUE(third->Connected());
    EXPECT_TRUE(w.Lines().contains("- Initialising API"));
    EXPECT_NE(&third->Server(), &w.Plugin->Server());
    third->Server().Vardun_Query("update customer set orgname=\"Third\" where customerid==\"C001\"");
    EXPECT_EQ(w.Rows("select orgname from customer where customerid==\"C001\""), QStringList{"Acme Plumbing Pty Ltd"});

    // After a Disconnect the next Connect logs in again.
    w.Plugin->SetConnected(false);
    w.Debug.clear();
    w.Plugin->SetConnected(true);
    EXPECT_TRUE(w.Lines().contains("- Initialising API"));

    // The object outlives a plugin that held it while another still does.
    w.Plugin.reset();
    EXPECT_EQ(second->GetSystemSetting("company").toString(), "Demo Services Pty Ltd");
}

TEST(VardunConnect, SystemSettings)
{
    TVardunWorld w;
    struct Case {
        const char* name;
        const char* value;
    };
    const Case cases[] = {
        {" version ", "6.813"},  {"COMPANY", "Demo Services Pty Ltd"},
        {"city", "Springfield"}, {"DEFMATCOSTC", "MAT"},
        {"QUOTEINCPL", "False"}, {"TAXRATE", "10.00"},
        {"NOSUCHNAME", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(w.Plugin->GetSystemSetting(c.name).toString(), QString::fromUtf8(c.value)) << c.name;

    // A default tax type that is not a tax code gives no rate.
    w.Plugin->Server().Vardun_Query("update sysvar set val_c=\"XX'\" where var==\"DEFTAXTYPE\"");
    EXPECT_EQ(w.Plugin->GetSystemSetting("TAXRATE").toString(), "");
}

// The temporary tables Vardun's database holds, and their files in the data folder.
QStringList TempTables(const QString& dataDir)
{
    QStringList tables;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("temp-tables"));
        db.setDatabaseName(dataDir + "vardun.db");
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open())
            ADD_FAILURE() << "vardun.db does not open";
        QSqlQuery q(QStringLiteral("select name from sqlite_master where type='table' and (name like 'temppost%' or "
                                   "name like 'shippingnotes%') order by name"),
                    db);
        while (q.next())
            tables << q.value(0).toString();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("temp-tables"));
    for (const QString& file : QDir(dataDir).entryList({"TEMPPOST*", "ShippingNotes*"}, QDir::Files, QDir::Name))
        tables << file;
    return tables;
}

// The id of a process that has ended.
qint64 EndedProcess()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

class VardunTempTables : public ::testing::TestWithParam<bool> {};

// A view on the automation road leaves no table behind once the plugin disconnects; the tables of a
// process that no longer runs go at the next connection, on either road, while a running one's stay.
TEST_P(VardunTempTables, NoneLeftAfterARunAndStaleOnesGoAtConnection)
{
    TVardunWorld w(GetParam(), false);
    QProcess running;
    running.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(running.waitForStarted());
    const QString live = QString::number(running.processId());
    const QString ended = QString::number(EndedProcess());
    for (const QString& table : {"TEMPPOST" + ended + "_1", "TEMPPOST" + live + "_1", "ShippingNotes" + ended})
        w.Exec("select customerid from customer into table " + table);
    ASSERT_EQ(TempTables(w.DataDir).size(), 6);
    const QStringList kept = {"temppost" + live + "_1", "TEMPPOST" + live + "_1.dbf"};

    w.Plugin->SetConnected(true);
    ASSERT_TRUE(w.Plugin->Connected()) << w.Lines().join('\n').toStdString();
    EXPECT_EQ(TempTables(w.DataDir), kept);
    w.Plugin->UseODBC = false;
    EXPECT_EQ(w.Scan(TCustomer::StaticClass()).size(), 3);
    EXPECT_EQ(TempTables(w.DataDir), kept);
    w.Plugin->SetConnected(false);
    EXPECT_EQ(TempTables(w.DataDir), kept);
    running.kill();
    running.waitForFinished();
}

INSTANTIATE_TEST_SUITE_P(Roads, VardunTempTables, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Provider" : "Automation"; });

} // namespace
