// What unattended runs and the start-up tell: the counts of a cycle, the history after it, the
// causes of a store that does not open, the command-line checks and the exit codes.
#include "CommandLine.h"
#include "StoreOpening.h"
#include "queues_fixture.h"
#include <QApplication>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>
#include <QThread>
#include <set>

namespace {

// Converts to the platform's separators, so expected failure texts built from forward-slash paths
// compare equal to the texts the store reports.
QString Native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

// Queues fixture plus a helper that links one source customer to one target customer.
class Unattended : public QueuesTest {
protected:
    // Writes the link on both sides, source key to target key and back, each with the recorded
    // value "1". A record whose own value differs from "1" then counts as changed since the link.
    void Link(TFormMain* form, const QString& sourceKey, const QString& targetKey)
    {
        form->LocalStore()->WriteLink(QStringLiteral("TestSource"), QStringLiteral("TCustomer"), sourceKey, targetKey,
                                      QStringLiteral("1"));
        form->LocalStore()->WriteLink(QStringLiteral("TestTarget"), QStringLiteral("TCustomer"), targetKey, sourceKey,
                                      QStringLiteral("1"));
    }
};

TEST_F(Unattended, ACycleCountsEachConduitAndLogsEveryFailedRecord)
{
    // Two extra settings make this cycle fail. The source setting makes the Invoice rows throw
    // when read, and the target refuses record C3.
    UseKinds(QStringLiteral("Customers,Invoice"), QStringLiteral("DataThrows=Invoice\r\n"),
             QStringLiteral("Reject=C3\r\n"));
    // Both sides changed since the link: C1 and T1 to other versions, C2 and T2 to the same one.
    AddCustomer(QStringLiteral("C1"), QStringLiteral("2"), QStringLiteral("Harbourside Dental"));
    AddCustomer(QStringLiteral("C2"), QStringLiteral("5"), QStringLiteral("Kestrel Plumbing"));
    // C3 and C4 have no link, so both go to the target as new records.
    AddCustomer(QStringLiteral("C3"), QStringLiteral("1"), QStringLiteral("Mt Lofty Vineyards"));
    AddCustomer(QStringLiteral("C4"), QStringLiteral("1"), QStringLiteral("Quarry Lane Bakery"));
    // TargetData() puts these two customers on the target side instead of the source.
    AddCustomer(QStringLiteral("T1"), QStringLiteral("7"), QStringLiteral("Harbourside Dental"), TargetData());
    AddCustomer(QStringLiteral("T2"), QStringLiteral("5"), QStringLiteral("Kestrel Plumbing"), TargetData());
    TFormMain* form = Start();
    ASSERT_TRUE(form->Started());
    Link(form, QStringLiteral("C1"), QStringLiteral("T1"));
    Link(form, QStringLiteral("C2"), QStringLiteral("T2"));

    // ProcessAll still returns true even though one record fails and one conduit stops on an
    // error.
    ASSERT_TRUE(form->ProcessAll());
    const TCycleReport& cycle = form->LastCycle();
    // There is one outcome per configured kind, Customers and Invoice.
    ASSERT_EQ(cycle.Outcomes().size(), 2u);
    for (const TConduitOutcome& o : cycle.Outcomes()) {
        SCOPED_TRACE(o.Conduit.toStdString());
        if (o.Conduit == QLatin1String("Customers")) {
            // C4 written, C2 and T2 marked as updated; C1 and T1 in conflict; C3 refused.
            EXPECT_EQ(o.Posted, 2);
            EXPECT_EQ(o.Failed, 1);
            EXPECT_EQ(o.Skipped, 1);
            EXPECT_EQ(o.Error, QString());
            // Each failed record is logged as "name : code : message".
            EXPECT_EQ(o.FailedRecords, QStringList{QStringLiteral("Mt Lofty Vineyards : -1 : Record C3 refused")});
        } else {
            EXPECT_EQ(o.Conduit, QStringLiteral("Invoice"));
            // The read error stops the Invoice conduit before it counts any record, so only its
            // Error is set.
            EXPECT_EQ(o.Posted + o.Failed + o.Skipped, 0);
            EXPECT_EQ(o.Error, QStringLiteral("the rows of Invoice cannot be read"));
        }
    }
    EXPECT_TRUE(cycle.HasFailures());
    // Record failures come first, then conduit errors. "record" is singular for a count of one.
    EXPECT_EQ(cycle.FailureText(),
              QStringLiteral("1 record failed to post; Invoice stopped on an error "
                             "(the rows of Invoice cannot be read)"));
    const QStringList debug = DebugMessages(form);
    for (const char* line :
         {"Customers : Failed to post Mt Lofty Vineyards : -1 : Record C3 refused",
          "Customers : 2 posted, 1 failed, 1 skipped",
          "Invoice : 0 posted, 0 failed, 0 skipped, stopped on an error : the rows of Invoice cannot be read",
          "Processing cycle ended : 2 posted, 1 failed, 1 skipped"})
        EXPECT_TRUE(debug.contains(QLatin1String(line))) << line << "\n" << debug.join(QLatin1Char('\n')).toStdString();

    // Once C3 is accepted and the conflict is gone, the next cycle has nothing against it.
    WriteFile(QStringLiteral("TestSource.ini"), QStringLiteral("[Test]\r\nKinds=Customers,Invoice\r\n"));
    WriteFile(QStringLiteral("TestTarget.ini"), QStringLiteral("[Test]\r\nKinds=Customers,Invoice\r\n"));
    Stop(form);
    form = Start();
    Link(form, QStringLiteral("C1"), QStringLiteral("T1"));
    // The source-side link now records "2", which equals C1's own value. Only T1 (at "7" against
    // "1") counts as changed, so the conflict is gone.
    form->LocalStore()->WriteLink(QStringLiteral("TestSource"), QStringLiteral("TCustomer"), QStringLiteral("C1"),
                                  QStringLiteral("T1"), QStringLiteral("2"));
    ASSERT_TRUE(form->ProcessAll());
    // The stream shows the failure text if the cycle still fails.
    EXPECT_FALSE(form->LastCycle().HasFailures()) << form->LastCycle().FailureText().toStdString();
    // C3 written, and T1 sent back to the source.
    EXPECT_EQ(form->LastCycle().Totals(), QStringLiteral("2 posted, 0 failed, 0 skipped"));
}

TEST_F(Unattended, AfterACycleTheHistoryShowsTheNewestSession)
{
    // The first cycle sees a single record, S1.
    WriteFile(QStringLiteral("TestSource.data"), QStringLiteral("[Records]\r\nS1=1\r\n"));
    TFormMain* form = Start();
    ASSERT_TRUE(form->ProcessAll());
    // S2 and S3 are added after the first cycle, so the second cycle logs just those two.
    WriteFile(QStringLiteral("TestSource.data"), QStringLiteral("[Records]\r\nS1=1\r\nS2=1\r\nS3=1\r\n"));
    // Page index 3 is the history page.
    form->Pages()->setCurrentIndex(3);
    // A session must already be selected once the page shows after the first cycle.
    const qint64 first = form->SelectedSession();
    ASSERT_GE(first, 0);

    ASSERT_TRUE(form->ProcessAll());
    const QStringList sessions = Rows(form, QStringLiteral("SELECT ID FROM ActSess ORDER BY ID"));
    ASSERT_EQ(sessions.size(), 2);
    // After the second cycle, the newest session (the highest ID) is selected, and the log grid
    // holds its two rows, S2 and S3.
    EXPECT_EQ(form->SelectedSession(), sessions.last().toLongLong());
    EXPECT_EQ(form->LogGrid()->model()->rowCount(), 2);

    // Even when the older session was chosen by hand before the cycle.
    WriteFile(QStringLiteral("TestSource.data"), QStringLiteral("[Records]\r\nS1=1\r\nS2=1\r\nS3=1\r\nS4=1\r\n"));
    // Row 0 is the oldest session, as the assertion on the next line confirms.
    form->SessionGrid()->selectRow(0);
    ASSERT_EQ(form->SelectedSession(), first);
    ASSERT_TRUE(form->ProcessAll());
    // The newest session is selected again. Its log holds one row, the added S4.
    EXPECT_EQ(form->SelectedSession(), Rows(form, QStringLiteral("SELECT max(ID) FROM ActSess")).value(0).toLongLong());
    EXPECT_EQ(form->LogGrid()->model()->rowCount(), 1);
}

// Each case prepares one profile folder so that opening the local store fails in one way. It then
// checks the returned text, whether the store is active, and that no message reached the user.
TEST_F(ShellTest, AStoreThatDoesNotOpenNamesItsCause)
{
    struct Case {
        const char* name;
        // Folder is absolute, with its separator; Name is the same folder within the program folder.
        std::function<void(const QString& folder, const QString& name)> prepare;
        QString failure; // %1 is the folder (native, with its separator)
    };
    // Declared outside the cases, so the other copy's store stays open while OpenLocalStore runs.
    // It is reset at the end of each case.
    std::unique_ptr<TAcctData> holder;
    const Case cases[] = {
        {"opens", [](const QString&, const QString&) {}, QString()},
        {"held by another copy",
         [&holder](const QString& folder, const QString&) {
             holder = std::make_unique<TAcctData>();
             holder->Open(folder, QString(), true, false, true);
         },
         SecondCopyMessage + QStringLiteral("\nThe profile folder %1 is in use by another running copy.")},
        {"damaged",
         [this](const QString&, const QString& name) {
             WriteFile(name + QStringLiteral("/Tarnwell.db"), QStringLiteral("not a database, not at all"));
         },
         QStringLiteral(
             "The local store cannot be opened: %1Tarnwell.db is damaged or not a database (file is not a database).")},
        {"another program's database",
         [](const QString& folder, const QString&) {
             {
                 // The inner block destroys the db handle before removeDatabase. Qt warns if a
                 // connection is removed while a handle to it is still alive.
                 QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("foreign"));
                 db.setDatabaseName(folder + QStringLiteral("Tarnwell.db"));
                 ASSERT_TRUE(db.open());
                 // Leaves a valid SQLite file whose only table is one the store does not expect.
                 QSqlQuery(db).exec(QStringLiteral("CREATE TABLE Orders (ID INTEGER)"));
             }
             QSqlDatabase::removeDatabase(QStringLiteral("foreign"));
         },
         QStringLiteral("The local store cannot be opened: %1Tarnwell.db belongs to another program.")},
        {"lock file that is a folder",
         [](const QString& folder, const QString&) { QDir().mkpath(folder + QStringLiteral("Tarnwell.lock")); },
         QStringLiteral("Cannot create the lock file %1Tarnwell.lock (Is a directory).")},
        {"a file where the folder should be",
         [this](const QString& folder, const QString& name) {
             // The profile folder is replaced by a file of the same name. WriteFile takes the name
             // relative to the program folder.
             QDir(folder).removeRecursively();
             WriteFile(name, QStringLiteral("x"));
         },
         QStringLiteral("Cannot create the folder %1 (a file of that name is in the way).")},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder (Profile1, Profile2, and so on), so no case sees what an
        // earlier one left behind.
        const QString name = QStringLiteral("Profile%1").arg(++n);
        const QString folder = Path(name) + QLatin1Char('/');
        ASSERT_TRUE(QDir().mkpath(folder));
        c.prepare(folder, name);
        QString failure;
        // OpenLocalStore reports through the failure out-parameter and may return null, which the
        // check below allows for.
        std::unique_ptr<TAcctData> store(OpenLocalStore(folder, m_dir.path(), false, failure));
        // The %1 in the expected text is replaced by the native folder with its trailing
        // separator. For example, the damaged case expects that folder followed by Tarnwell.db.
        EXPECT_EQ(failure, QString(c.failure).replace(QStringLiteral("%1"), Native(folder)));
        // The store is open and active exactly when no failure is expected.
        EXPECT_EQ(store && store->Active(), c.failure.isEmpty());
        // Only the caller tells the user, once.
        EXPECT_TRUE(m_prompt.Messages.isEmpty()) << m_prompt.Messages.join(QLatin1Char('\n')).toStdString();
        // Releases the other copy before the next case's folder is prepared.
        holder.reset();
    }
}

TEST(CommandLine, ReadOnceIntoOneValue)
{
    struct Case {
        QStringList params;
        QString switches; // the switches taken: P(rocess), A(utodoc), O(verride), C(heck), H(elp)
        QString profile; // "-" when none was given
        QStringList qt;
        QStringList unknown;
        QString refusal; // without "; nothing was run."; empty when the command line is taken
    };
    // Suffix that every unknown-argument refusal ends with.
    const QString takes = QStringLiteral("; the program takes /PROCESS, /AUTODOC, /OVERRIDE, /CHECK, /PROFILE=<name> "
                                         "and --help, besides Qt's own options (README.md, Switches)");
    // Suffix added to the profile-name refusal only when the name holds a double quote.
    const QString quote = QStringLiteral(" (it holds a double quote: the name is taken as given, quotes included)");
    // Several rules follow from the cases. Switch letters may be in any case, but profile names
    // are compared case-sensitively, so Demo and demo are two profiles. Profile keeps the first
    // name given. Several faults are joined with "; ": unknown arguments first, then a bad name,
    // then several profiles. The count is written as "Two" but as a digit from 3 on.
    const Case cases[] = {
        {{}, "", "-", {}, {}, ""},
        {{"/process"}, "P", "-", {}, {}, ""},
        {{"/Autodoc", "/override"}, "AO", "-", {}, {}, ""},
        {{"/PROCESS", "/autodoc", "/Override", "/check", "/PROFILE=Branch"}, "PAOC", "Branch", {}, {}, ""},
        {{"/PROFILE=Branch", "/Process"}, "P", "Branch", {}, {}, ""},
        // A profile name is taken as given, blanks around the whole switch aside.
        {{"/Profile=My Branch"}, "", "My Branch", {}, {}, ""},
        {{"  /Profile=Head Office  "}, "", "Head Office", {}, {}, ""},
        // The same profile twice names one profile.
        {{"/PROFILE=Shop", "/profile=Shop", "/PROCESS"}, "P", "Shop", {}, {}, ""},
        {{"--help"}, "H", "-", {}, {}, ""},
        {{"/PROCESS", "-h"}, "PH", "-", {}, {}, ""},
        {{"-?"}, "H", "-", {}, {}, ""},
        // Qt's own options, with one dash or two, and their values are Qt's, whatever the values say.
        {{"-platform", "offscreen", "/PROCESS"}, "P", "-", {"-platform", "offscreen"}, {}, ""},
        {{"--style=fusion", "-reverse", "-qwindowtitle", "/PROCESS", "--display", ":0", "-widgetcount"},
         "",
         "-",
         {"--style=fusion", "-reverse", "-qwindowtitle", "/PROCESS", "--display", ":0", "-widgetcount"},
         {},
         ""},
        // Only the whole switch counts, and only in the program's spelling.
        {{"/PROCES"}, "", "-", {}, {"/PROCES"}, "Unknown argument \"/PROCES\"" + takes},
        {{"/PROCESSX", "/PROFILE", "/tmp/file", "/CHECKALL", "/data/CHECK2", "x/PROCESS"},
         "",
         "-",
         {},
         {"/PROCESSX", "/PROFILE", "/tmp/file", "/CHECKALL", "/data/CHECK2", "x/PROCESS"},
         "Unknown arguments \"/PROCESSX\", \"/PROFILE\", \"/tmp/file\", \"/CHECKALL\", \"/data/CHECK2\", \"x/PROCESS\""
             + takes},
        // Arguments without a slash, or with dashes, are no switches: the profile they name is not used.
        {{"/PROCESS", "-PROFILE=demo", "bogus", "--bogus", "--fresh", "PROCESS", " /check"},
         "P",
         "-",
         {},
         {"-PROFILE=demo", "bogus", "--bogus", "--fresh", "PROCESS", " /check"},
         "Unknown arguments \"-PROFILE=demo\" (did you mean /PROFILE=demo?), \"bogus\", \"--bogus\", \"--fresh\", "
         "\"PROCESS\" (did you mean /PROCESS?), \" /check\" (did you mean /CHECK?)"
             + takes},
        // Nothing removes quotes: a quoted switch is none.
        {{"\"/PROFILE=Demo\"", "/PROFILE=Other"},
         "",
         "Other",
         {},
         {"\"/PROFILE=Demo\""},
         "Unknown argument \"\"/PROFILE=Demo\"\"" + takes},
        // Qt takes its options in its own letter case, and only those that take "=" with it.
        {{"-Platform", "xcb", "-platform=offscreen"},
         "",
         "-",
         {},
         {"-Platform", "xcb", "-platform=offscreen"},
         "Unknown arguments \"-Platform\", \"xcb\", \"-platform=offscreen\"" + takes},
        {{"/PROCESS", "-style"}, "P", "-", {"-style"}, {}, "Qt's option \"-style\" needs a value after it"},
        // Two profiles: neither wins.
        {{"/PROCESS", "/PROFILE=demo", "/PROFILE=other"},
         "P",
         "demo",
         {},
         {},
         "Two different profiles were given, \"demo\" and \"other\": name only one of them"},
        {{"/PROFILE=a", "/PROFILE=b", "/PROFILE=a", "/PROFILE=c"},
         "",
         "a",
         {},
         {},
         "3 different profiles were given, \"a\", \"b\" and \"c\": name only one of them"},
        {{"/PROFILE=Demo", "/PROFILE=demo"},
         "",
         "Demo",
         {},
         {},
         "Two different profiles were given, \"Demo\" and \"demo\": name only one of them"},
        // Names that are no folder of the program folder.
        {{"/PROFILE=x\"y"}, "", "x\"y", {}, {}, "The profile name \"x\"y\" is not a folder name" + quote},
        {{"/PROFILE=\"Branch 2\""},
         "",
         "\"Branch 2\"",
         {},
         {},
         "The profile name \"\"Branch 2\"\" is not a folder name" + quote},
        {{"/PROFILE=../x"}, "", "../x", {}, {}, "The profile name \"../x\" is not a folder name"},
        {{"/PROFILE=a/b"}, "", "a/b", {}, {}, "The profile name \"a/b\" is not a folder name"},
        {{"/PROFILE=.."}, "", "..", {}, {}, "The profile name \"..\" is not a folder name"},
        {{"/PROFILE=."}, "", ".", {}, {}, "The profile name \".\" is not a folder name"},
        {{"/PROFILE="}, "", "", {}, {}, "The profile name \"\" is not a folder name"},
        // Every fault is named at once.
        {{"bogus", "/PROFILE=Branch", "/PROFILE=../x"},
         "",
         "Branch",
         {},
         {"bogus"},
         "Unknown argument \"bogus\"" + takes
             + "; The profile name \"../x\" is not a folder name; Two different profiles were given, \"Branch\" and "
               "\"../x\": name only one of them"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params.join(QLatin1Char(' ')).toStdString());
        const TCommandLine line = ReadCommandLine(c.params);
        QString switches;
        // Letters are collected in a fixed P, A, O, C, H order, whatever the order of the
        // arguments; "/PROCESS -h" gives "PH".
        for (const auto& [flag, letter] :
             {std::pair{line.Process, 'P'}, std::pair{line.AutoDoc, 'A'}, std::pair{line.Override, 'O'},
              std::pair{line.Check, 'C'}, std::pair{line.Help, 'H'}})
            if (flag)
                switches += QLatin1Char(letter);
        EXPECT_EQ(switches, c.switches);
        // "-" stands for no profile, so "/PROFILE=", which gives an empty name, stays apart from
        // giving none.
        EXPECT_EQ(line.ProfileGiven() ? line.Profile() : QStringLiteral("-"), c.profile);
        EXPECT_EQ(line.QtOptions, c.qt);
        EXPECT_EQ(line.Unknown, c.unknown);
        // Every refusal ends with the same "; nothing was run." suffix.
        EXPECT_EQ(line.Refusal, c.refusal.isEmpty() ? QString() : c.refusal + QStringLiteral("; nothing was run."));
        EXPECT_EQ(line.Refused(), !c.refusal.isEmpty());
    }
}

TEST(ExitCodes, TheReadmeListsEveryCode)
{
    // The README is found two folders above the test data folder.
    QFile readme(QStringLiteral(TW_TEST_DATA_DIR "/../../README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll());
    // The section starts at its heading and runs to the next "## " heading or to the end of the
    // file.
    const qsizetype start = text.indexOf(QStringLiteral("\n## Exit codes"));
    ASSERT_GE(start, 0);
    // Searching from start + 1 skips the section's own heading.
    const qsizetype end = text.indexOf(QStringLiteral("\n## "), start + 1);
    // With no later heading, end is -1 and mid takes the rest of the text.
    const QString section = text.mid(start, end < 0 ? -1 : end - start);
    std::set<int> listed;
    // An entry is a line that starts with "- `" and a number, such as "- `3`".
    const QRegularExpression item(QStringLiteral("\\n- `(\\d+)`"));
    for (auto it = item.globalMatch(section); it.hasNext();)
        listed.insert(it.next().captured(1).toInt());
    std::set<int> known;
    // Every code from 0 to 255 that has text counts as known. Comparing the two sets fails on a
    // code missing from the README or on one the README lists without text.
    for (int code = 0; code < 256; ++code)
        if (!ExitCodeText(code).isEmpty())
            known.insert(code);
    EXPECT_EQ(listed, known);
}

// Pictures for a person to look at, in "screenshots" beside the test program: the history page
// after a second cycle that had a refused record, and the debug lines of that cycle.
TEST_F(Unattended, ScreenshotsOfTheHistoryAndDebugPagesAfterACycle)
{
    // The target refuses INV-10457, so the second cycle has one failed record.
    UseKinds(QStringLiteral("Customers,Invoice"), QString(), QStringLiteral("Reject=INV-10457\r\n"));
    const TDateTime day = EncodeDate(2024, 3, 4);
    AddCustomer(QStringLiteral("C0107"), QStringLiteral("1"), QStringLiteral("Northgate Medical Centre"));
    AddInvoice(QStringLiteral("INV-10455"), QStringLiteral("1"), QStringLiteral("10455"),
               QStringLiteral("Northgate Medical Centre"), day, 2985.00);
    TFormMain* form = Start();
    form->resize(1000, 600);
    // Shown before the first cycle, so the grabs below have a laid-out window.
    form->show();
    ASSERT_TRUE(form->ProcessAll());
    // Three records are added after the first cycle, so the second cycle logs three rows: one
    // customer and two invoices, one of which is refused.
    AddCustomer(QStringLiteral("C0108"), QStringLiteral("1"), QStringLiteral("Saltbush Engineering"));
    AddInvoice(QStringLiteral("INV-10456"), QStringLiteral("1"), QStringLiteral("10456"),
               QStringLiteral("Riverbend Early Learning"), day, 176.00);
    AddInvoice(QStringLiteral("INV-10457"), QStringLiteral("1"), QStringLiteral("10457"),
               QStringLiteral("Saltbush Engineering"), day, 12740.80);
    form->Pages()->setCurrentIndex(3);
    // An older session is picked by hand before the cycle. The cycle still moves the selection to
    // the newest session, whose three rows are checked next.
    form->SessionGrid()->selectRow(0);
    ASSERT_TRUE(form->ProcessAll());
    EXPECT_EQ(form->LogGrid()->model()->rowCount(), 3);

    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    // Page 3 is the history and page 2 the debug lines; each gets one picture.
    for (int page : {3, 2}) {
        form->Pages()->setCurrentIndex(page);
        form->AutoSizeColumns();
        form->DebugGrid()->scrollToBottom();
        // Processes pending events so the column sizes and the scroll take effect before grab
        // renders the window.
        QApplication::processEvents();
        const QPixmap picture = form->grab();
        ASSERT_FALSE(picture.isNull());
        EXPECT_TRUE(picture.save(
            folder
            + (page == 3 ? QStringLiteral("/history_after_cycle.png") : QStringLiteral("/debug_after_cycle.png"))));
    }
}

// An unattended run keeps the Debug Messages grid off the log while it works, and gives it back.
TEST_F(Unattended, TheDebugGridHasTheRunsLinesOnceTheCycleIsDone)
{
    UseKinds(QStringLiteral("Customers"), QString(), QString());
    AddCustomer(QStringLiteral("C0107"), QStringLiteral("1"), QStringLiteral("Northgate Medical Centre"));
    // Starting with /PROCESS makes the form run a cycle by itself and then hide.
    TFormMain* form = Start({QStringLiteral("/PROCESS")});
    ASSERT_TRUE(form->Started());
    form->show();
    // Waits up to 30 seconds in steps of 10 ms. processEvents lets the run go on while the test
    // waits.
    for (int waited = 0; form->isVisible() && waited < 30000; waited += 10) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->ExitCode(), ecOK);
    // Once the run is done, the grid's model is the debug log again.
    ASSERT_EQ(form->DebugGrid()->model(), &form->DebugLog());
    // The grid shows exactly the log's lines, and at least one of them.
    EXPECT_EQ(form->DebugGrid()->model()->rowCount(), int(form->DebugLog().Lines().size()));
    EXPECT_GT(form->DebugGrid()->model()->rowCount(), 0);
    // No selection model made for a model the grid had before is left listening to the log.
    const QList<QItemSelectionModel*> selections = form->DebugGrid()->findChildren<QItemSelectionModel*>();
    // QTableView::setModel makes a new selection model and does not delete the old one. Exactly
    // one may remain here, the current one, and it must be on the debug log.
    ASSERT_EQ(selections.size(), 1);
    EXPECT_EQ(selections.first(), form->DebugGrid()->selectionModel());
    EXPECT_EQ(selections.first()->model(), &form->DebugLog());
}
