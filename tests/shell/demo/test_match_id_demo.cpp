// ID matching between the real plugins on the demo: the Vardun data folder and the MYOB company
// file, the customers and suppliers already posted to MYOB by a cycle, the demo's settings. Both
// files are dumped before and after "Process Now" and compared cell by cell.
#include "Acct_Data.h"
#include "Acct_MYOB.h"
#include "Acct_Vardun.h"
#include "CompanyDemo.h"
#include "Form_MatchID.h"
#include "Prompt.h"
#include "SqliteDb.h"
#include "TestSupport.h"
#include "VardunDemo.h"
#include "VersionResourceWriter.h"
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMap>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

// Google Test calls a PrintTo overload to show a value in a failure message; this one prints a
// QString in double quotes.
void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// The same password is given to the demo folder when it is made and written into Vardun.ini, so
// the two always agree.
const QString kPassword = QStringLiteral("Demo-Pass-1");

// The demo Vardun data folder, made once for the program and copied for each test.
QString VardunTemplate()
{
    // Being static, the folder outlives every test and is removed only when the program ends.
    static QTemporaryDir dir;
    // The lambda runs only on the first call, so the demo folder is built once and each later call
    // returns the same path.
    static const QString folder = [] {
        const QString path = dir.filePath(QStringLiteral("vardun"));
        vardun::TVardunDemoOptions options;
        options.Password = kPassword;
        vardun::CreateVardunDemo(path, options);
        return path;
    }();
    return folder;
}

// Each line ends in CRLF, the last one too: {"[General]", "Path=x"} is written as
// "[General]\r\nPath=x\r\n". A failed open ends only this function, through the fatal assertion.
void WriteText(const QString& path, const QStringList& lines)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write((lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
}

// Every table of an SQLite file: its column names, then its rows in rowid order.
using TDump = QMap<QString, QStringList>;

TDump Dump(const QString& file)
{
    TDump dump;
    for (const QString& table :
         SqliteRows(file, QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"))) {
        QStringList columns;
        for (const QString& row : SqliteRows(file, QStringLiteral("PRAGMA table_info(\"%1\")").arg(table)))
            columns << row.section(QLatin1Char('|'), 1, 1);
        dump[table] << columns.join(QLatin1Char('|'))
                    << SqliteRows(file, QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(table));
    }
    return dump;
}

// "table[row] column: before -> after" for each cell that differs; rows added or removed by count.
QStringList Changes(const TDump& before, const TDump& after)
{
    QStringList changes;
    // The tables of both dumps are taken together, so a table found on one side only still counts.
    // Its missing side is an empty list.
    QStringList tables = before.keys() + after.keys();
    tables.removeDuplicates();
    for (const QString& table : tables) {
        const QStringList a = before.value(table), b = after.value(table);
        // Rows can only be paired by position, so a change in count is reported once, as counts
        // without the header, and no cell of that table is compared.
        if (a.size() != b.size()) {
            changes << QStringLiteral("%1: %2 rows -> %3 rows").arg(table).arg(a.size() - 1).arg(b.size() - 1);
            continue;
        }
        const QStringList columns = a.value(0).split(QLatin1Char('|'));
        // Row 1 is the first data row after the header. The number in a message is that position
        // in rowid order, not the rowid.
        for (int row = 1; row < a.size(); ++row) {
            if (a[row] == b[row])
                continue;
            const QStringList x = a[row].split(QLatin1Char('|')), y = b[row].split(QLatin1Char('|'));
            // A value holding '|' splits into extra fields, and so does a header that does not
            // fit. Such a row is shown whole, before and after.
            if (x.size() != y.size() || x.size() != columns.size()) {
                changes << QStringLiteral("%1[%2]: %3 -> %4").arg(table).arg(row).arg(a[row], b[row]);
                continue;
            }
            // Each differing cell gives one entry, such as "myob.Customers[2] CardIdentification:
            // ACME-OLD -> C001".
            for (int c = 0; c < x.size(); ++c)
                if (x[c] != y[c])
                    changes << QStringLiteral("%1[%2] %3: %4 -> %5").arg(table).arg(row).arg(columns[c], x[c], y[c]);
        }
    }
    return changes;
}

QStringList Items(const QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

} // namespace

// Each test gets its own app and Vardun folders, the demo MYOB company and both settings files. It
// then runs the demo's first cycle, so the Vardun customers and suppliers are already in MYOB when
// the test body starts.
class MatchIDDemo : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Both folders keep a trailing slash, because every later path is built by appending a
        // file name.
        m_app = m_dir.filePath(QStringLiteral("app")) + QLatin1Char('/');
        m_vardun = m_dir.filePath(QStringLiteral("vardun")) + QLatin1Char('/');
        m_company = m_app + QStringLiteral("company.myo");
        QDir().mkpath(m_app);
        QDir().mkpath(m_vardun);
        SetProgramPaths(m_app, QStringLiteral("tarnwell"));
        for (const char* name : {"fieldinfo.fxp", "fillseq.fxp"})
            QFile::copy(QStringLiteral(TW_VARDUN_FILES "/") + QLatin1String(name), m_app + QLatin1String(name));
        // The template is built on first use and only copied, so a test's writes never reach the
        // shared folder.
        const QDir from(VardunTemplate());
        for (const QString& name : from.entryList(QDir::Files))
            QFile::copy(from.filePath(name), m_vardun + name);
        MyobDriver::CreateDemoCompany(m_company, QStringLiteral("AUS"));
        // MYOB.ini names this file as its Application, so both must use the same path.
        WriteMyobProgramFile(m_app + QStringLiteral("myobp.exe"), QStringLiteral("19.0.1.0"),
                             QStringLiteral("19.0 Australia"));
        // The demo's settings: Vardun takes no cards from MYOB; MYOB finds cards by their card ID.
        WriteVardunSettings({QStringLiteral("Customers=Read,noNew,noUpdate,noDelete"),
                             QStringLiteral("Suppliers=Read,noNew,noUpdate,noDelete")});
        WriteMyobSettings(true);
        m_store = std::make_unique<TAcctData>();
        m_store->Open(m_app, m_app, true, false, true);
        // A store that fails to open stops the test here with the store's last error.
        ASSERT_TRUE(m_store->Active()) << m_store->LastError().toStdString();
        // The plugins read the settings files written just above, so the settings must come first.
        Connect();
        // The demo's first cycle: the cards reach MYOB.
        for (const QString& kind : {QStringLiteral("Customers"), QStringLiteral("Suppliers")}) {
            // Each kind gets a conduit from Vardun to MYOB. The setup requires that loading finds
            // pairs and that posting leaves none, and on failure it prints the post log.
            std::unique_ptr<TConduit> conduit = ConduitFactory().CreateConduit(kind, m_source.get(), m_target.get());
            conduit->Load();
            ASSERT_GT(conduit->PairCount(), 0) << kind.toStdString();
            conduit->Post();
            ASSERT_EQ(conduit->PairCount(), 0) << kind.toStdString() << m_posts.join('\n').toStdString();
        }
        // The cycle's posts are dropped, so each test sees only its own posts.
        m_posts.clear();
    }

    void TearDown() override
    {
        // Each object is reset before the one it holds a pointer to: the dialog before the
        // plugins, and the plugins before the store they were made with.
        m_dialog.reset();
        m_source.reset();
        m_target.reset();
        m_store.reset();
    }

    void WriteVardunSettings(const QStringList& capabilities)
    {
        // The capability lines follow the [Capabilities] header, so an empty list leaves that
        // section empty. The password is stored as "<ENC>" followed by the Base64 of its UTF-8
        // bytes.
        WriteText(m_app + QStringLiteral("Vardun.ini"),
                  QStringList{QStringLiteral("[General]"), QStringLiteral("Path=") + m_vardun,
                              QStringLiteral("UserName=admin"),
                              QStringLiteral("Password=<ENC>") + QString::fromLatin1(kPassword.toUtf8().toBase64()),
                              QStringLiteral("[Capabilities]")}
                      + capabilities);
    }

    void WriteMyobSettings(bool useCardID)
    {
        // The flag is written as 0 or 1 in UseCardID.
        WriteText(m_app + QStringLiteral("MYOB.ini"),
                  {QStringLiteral("[General]"), QStringLiteral("DataFile=") + m_company,
                   QStringLiteral("Application=") + m_app + QStringLiteral("myobp.exe"),
                   QStringLiteral("UserName=Administrator"), QStringLiteral("UseCardID=%1").arg(int(useCardID)),
                   QStringLiteral("PostingDelay=0"), QStringLiteral("SleepCount=0")});
    }

    // Both plugins made anew from their settings files and connected.
    void Connect()
    {
        // The dialog points at the old plugins, so it goes first.
        m_dialog.reset();
        m_source.reset();
        m_target.reset();
        m_source = std::make_unique<TAcctVardun>(m_store.get());
        m_target = std::make_unique<TAcctMYOB>(m_store.get());
        for (TAccount* plugin : {static_cast<TAccount*>(m_source.get()), static_cast<TAccount*>(m_target.get())}) {
            // Each plugin reads the settings files here, which is why every settings change is
            // followed by a new Connect.
            plugin->LoadConfig();
            // Each post adds one line, "conduit | from -> to | text | message | ok or failed". A
            // missing conduit gives an empty name and a missing plugin gives "-". The tests
            // compare these lines exactly.
            plugin->OnPostLog = [this](TAccount*, TConduit* conduit, TAccount* from, TAccount* to, const QString& text,
                                       const QString& message, bool success, double) {
                m_posts << QStringLiteral("%1 | %2 -> %3 | %4 | %5 | %6")
                               .arg(conduit ? conduit->DisplayName() : QString(), from ? from->DisplayName() : "-",
                                    to ? to->DisplayName() : "-", text, message, success ? "ok" : "failed");
            };
            plugin->SetConnected(true);
            // A fatal failure here ends only Connect. The caller goes on running.
            ASSERT_TRUE(plugin->Connected()) << plugin->DisplayName().toStdString();
        }
    }

    // The dialog on a conduit and a direction ("From Vardun to MYOB" ...), reloaded.
    TFormMatchID* Open(const QString& conduit, const QString& direction)
    {
        // Each call replaces the previous dialog. The change handlers are called by hand after
        // each selection, as a user's choice would trigger them, and a text that is not found sets
        // index -1.
        m_dialog = std::make_unique<TFormMatchID>(m_source.get(), m_target.get());
        m_dialog->FormShow();
        m_dialog->Classes()->setCurrentIndex(m_dialog->Classes()->findText(conduit));
        m_dialog->cbClassesChange();
        m_dialog->Directions()->setCurrentIndex(m_dialog->Directions()->findText(direction));
        m_dialog->cbActionChange();
        m_dialog->BitBtn1Click();
        return m_dialog.get();
    }

    // Body with both plugins disconnected: MYOB's connection keeps its company file locked once it
    // has written.
    void Offline(const std::function<void()>& body)
    {
        // The body runs between the disconnect and the reconnect, so anything that reads or writes
        // the files directly must go through here.
        for (TAccount* plugin : {static_cast<TAccount*>(m_source.get()), static_cast<TAccount*>(m_target.get())})
            plugin->SetConnected(false);
        // The reconnect uses EXPECT rather than ASSERT, so the caller still goes on to check what
        // the body did.
        body();
        for (TAccount* plugin : {static_cast<TAccount*>(m_source.get()), static_cast<TAccount*>(m_target.get())}) {
            plugin->SetConnected(true);
            EXPECT_TRUE(plugin->Connected()) << plugin->DisplayName().toStdString();
        }
    }

    TDump Files()
    {
        TDump dump;
        // The dump is read while both plugins are offline, so MYOB's lock on the company file is
        // released.
        Offline([&] { dump = ReadFiles(); });
        return dump;
    }

    TDump ReadFiles() const
    {
        TDump dump;
        // The prefixes keep tables with the same name in the two files apart in one map, and they
        // name the file in each change, as in "myob.Customers".
        for (const auto& [prefix, file] : {std::pair(QStringLiteral("vardun."), m_vardun + QStringLiteral("vardun.db")),
                                           std::pair(QStringLiteral("myob."), m_company)}) {
            const TDump one = Dump(file);
            for (auto it = one.begin(); it != one.end(); ++it)
                dump.insert(prefix + it.key(), it.value());
        }
        return dump;
    }

    // The temporary folder is declared first, so it is destroyed last and removes the files only
    // after everything else is gone.
    QTemporaryDir m_dir;
    QString m_app, m_vardun, m_company;
    std::unique_ptr<TAcctData> m_store;
    std::unique_ptr<TAcctVardun> m_source;
    std::unique_ptr<TAcctMYOB> m_target;
    std::unique_ptr<TFormMatchID> m_dialog;
    TScriptedPrompt m_prompt;
    // The scope is built from m_prompt, which is declared just before it. The tests read the
    // messages shown from m_prompt.Messages.
    TPromptScope m_scope{&m_prompt};
    QStringList m_posts;
};

// Nothing changed in the dialog: whatever kind and direction, "Process Now" writes nothing at all.
TEST_F(MatchIDDemo, ProcessNowWithNothingChangedWritesNothingInEitherFile)
{
    // Vardun may take every kind here, so that each direction reaches its writes.
    WriteVardunSettings({});
    // A new Connect makes the plugins read the Vardun.ini just rewritten, which has no capability
    // lines.
    Connect();
    // This local dialog only lists the conduits and their directions. Each case opens its own
    // dialog through Open.
    TFormMatchID dialog(m_source.get(), m_target.get());
    dialog.FormShow();
    const QStringList conduits = Items(dialog.Classes());
    for (const QString& kind : {QStringLiteral("Customers"), QStringLiteral("Suppliers"), QStringLiteral("Employees"),
                                QStringLiteral("GL Code"), QStringLiteral("Tax Code")})
        EXPECT_TRUE(conduits.contains(kind)) << kind.toStdString();
    int checked = 0;
    // Only Customers, Suppliers, Employees and names ending in "Code" go on. Every other kind is
    // skipped.
    for (const QString& conduit : conduits) {
        // Only the kinds with an ID are matched; the dialog shows the others as "ERROR".
        if (!QStringList{QStringLiteral("Customers"), QStringLiteral("Suppliers"), QStringLiteral("Employees")}
                 .contains(conduit)
            && !conduit.endsWith(QLatin1String("Code")))
            continue;
        dialog.Classes()->setCurrentIndex(dialog.Classes()->findText(conduit));
        dialog.cbClassesChange();
        // The directions come from the local dialog after its conduit has changed, so they belong
        // to that conduit.
        for (const QString& direction : Items(dialog.Directions())) {
            const std::string label = (conduit + QLatin1Char(' ') + direction).toStdString();
            TFormMatchID* shown = Open(conduit, direction);
            // The before dump is taken after Open, so only the writes of "Process Now" are
            // compared.
            const TDump before = Files();
            // Both logs are cleared, so exactly one message and no posts can be required of this
            // click.
            m_prompt.Messages.clear();
            m_posts.clear();
            shown->SpeedButton4Click();
            EXPECT_EQ(Changes(before, Files()), QStringList()) << label;
            EXPECT_EQ(shown->LastWritten() + shown->LastFailed(), 0) << label;
            ASSERT_EQ(m_prompt.Messages.size(), 1) << label;
            EXPECT_TRUE(m_prompt.Messages[0].startsWith(QStringLiteral("Nothing to write: ")))
                << label << ": " << m_prompt.Messages[0].toStdString();
            EXPECT_TRUE(m_posts.isEmpty()) << label;
            ++checked;
        }
    }
    // The count proves that at least 6 conduit and direction pairs were really checked, and not
    // all skipped.
    EXPECT_GE(checked, 6);
    // The cards posted by the cycle are matched by their equal IDs.
    TFormMatchID* cards = Open(QStringLiteral("Customers"), QStringLiteral("From Vardun to MYOB"));
    m_prompt.Messages.clear();
    cards->SpeedButton4Click();
    EXPECT_EQ(m_prompt.Messages,
              QStringList{QStringLiteral("Nothing to write: 3 matched records in MYOB already have their IDs.")});
}

// The demo's Vardun takes no customers from MYOB: "Process Now" that way says so and writes nothing.
TEST_F(MatchIDDemo, VardunSettingsThatForbidUpdatesAreNamedAndNothingIsWritten)
{
    // The setup's Vardun.ini forbids new cards, updates and deletes for both kinds.
    for (const QString& kind : {QStringLiteral("Customers"), QStringLiteral("Suppliers")}) {
        TFormMatchID* dialog = Open(kind, QStringLiteral("From MYOB to Vardun"));
        const TDump before = Files();
        m_prompt.Messages.clear();
        m_posts.clear();
        dialog->SpeedButton4Click();
        EXPECT_EQ(Changes(before, Files()), QStringList()) << kind.toStdString();
        // The refusal quotes the whole [Capabilities] line and the full path of Vardun.ini. m_app
        // already ends in a slash.
        const QString refusal = QStringLiteral("Nothing was written: Vardun's settings keep %1 from being updated: "
                                               "[Capabilities] %1=Read,noNew,noUpdate,noDelete in %2Vardun.ini.")
                                    .arg(kind, m_app);
        EXPECT_EQ(m_prompt.Messages, QStringList{refusal});
        EXPECT_EQ(dialog->Status()->text(),
                  QStringLiteral("Nothing was written: the Vardun settings keep %1 from being updated.").arg(kind));
        // The demo matches 3 customers and 2 suppliers.
        const int matched = kind == QLatin1String("Customers") ? 3 : 2;
        // The refusal is also logged as one failed post per kind, with the matched count in its
        // text.
        EXPECT_EQ(m_posts,
                  QStringList{QStringLiteral("%1 | MYOB -> Vardun | ID Matching (%2 matched %1) | %3 | failed")
                                  .arg(kind)
                                  .arg(matched)
                                  .arg(refusal)});
    }
}

// MYOB finding cards by name takes a new card ID: only that card's ID (and its change stamp, as
// MYOB marks every edited card) differs afterwards.
TEST_F(MatchIDDemo, ANewIDChangesTheIDAndNothingElse)
{
    // With UseCardID=0, MYOB finds cards by name. The new Connect makes the MYOB plugin read this
    // setting.
    WriteMyobSettings(false);
    Connect();
    // A card MYOB holds under another ID.
    Offline([&] {
        // The company file is changed directly while offline, so that MYOB holds the C001 card
        // under the ID ACME-OLD.
        MyobDriver::SqliteDb(m_company, MyobDriver::SqliteDb::OpenExisting)
            .Exec(QStringLiteral(
                "update Customers set CardIdentification = 'ACME-OLD' where CardIdentification = 'C001'"));
    });
    TFormMatchID* dialog = Open(QStringLiteral("Customers"), QStringLiteral("From Vardun to MYOB"));
    // Returns the index of the first row with that ID, or -1 if there is none.
    const auto row = [](const TMatchTable* table, const QString& id) {
        for (int i = 0; i < table->rowCount(); ++i)
            if (table->Row(i).ID == id)
                return i;
        return -1;
    };
    const int left = row(dialog->SourceTable(), QStringLiteral("C001"));
    const int right = row(dialog->TargetTable(), QStringLiteral("ACME-OLD"));
    ASSERT_GE(left, 0);
    ASSERT_GE(right, 0);
    // Both rows are made current before SpeedButton1Click. The write that follows changes ACME-OLD
    // to C001.
    dialog->SetCurrentSourceRow(left);
    dialog->SetCurrentTargetRow(right);
    dialog->SpeedButton1Click();
    // The before dump comes after that step, so only the write of "Process Now" shows up.
    const TDump before = Files();
    m_prompt.Messages.clear();
    dialog->SpeedButton4Click();

    const QStringList changes = Changes(before, Files());
    // The only two changed cells are the ID and ChangeControl. Their order follows the column
    // order, so either entry may hold the ID.
    ASSERT_EQ(changes.size(), 2) << changes.join('\n').toStdString();
    EXPECT_TRUE(changes[0].startsWith(QStringLiteral("myob.Customers["))) << changes[0].toStdString();
    EXPECT_TRUE(changes[0].endsWith(QStringLiteral("] CardIdentification: ACME-OLD -> C001"))
                || changes[1].endsWith(QStringLiteral("] CardIdentification: ACME-OLD -> C001")))
        << changes.join('\n').toStdString();
    // Exactly one of the two changes is the ChangeControl stamp.
    EXPECT_TRUE(changes.filter(QStringLiteral("ChangeControl")).size() == 1) << changes.join('\n').toStdString();
    EXPECT_EQ(dialog->LastWritten(), 1);
    ASSERT_EQ(m_prompt.Messages.size(), 1);
    EXPECT_TRUE(m_prompt.Messages[0].startsWith(QStringLiteral("1 ID written to MYOB (Customers).")))
        << m_prompt.Messages[0].toStdString();
    // The post's text is the card's name in the demo data.
    EXPECT_EQ(m_posts,
              QStringList{QStringLiteral("Customers | Vardun -> MYOB | Acme Plumbing Pty Ltd | ID Matching: "
                                         "the ID changed from \"ACME-OLD\" to \"C001\" | ok")});

    // Written once: a second click has nothing left to write.
    const TDump after = Files();
    m_prompt.Messages.clear();
    dialog->SpeedButton4Click();
    // The files are compared with the dump taken after the first write, so any second write would
    // show here.
    EXPECT_EQ(Changes(after, Files()), QStringList());
}
