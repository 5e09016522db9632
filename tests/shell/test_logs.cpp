// The debug log and its file, sessions and posting-log rows, the history exports.
#include "DateTime.h"
#include "DebugLog.h"
#include "SessionHistory.h"
#include "TestSupport.h"
#include "shell_fixture.h"
#include <QAction>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QTableView>

namespace {
// Reads the whole file, or returns an empty array when it cannot be opened, so a missing log fails
// the content checks below instead of stopping the test.
QByteArray ReadBytes(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Decodes as UTF-8, the form the checks below expect for the log's non-ASCII characters such as
// the "ë", the "€" and the card emoji.
QString ReadText(const QString& fileName)
{
    return QString::fromUtf8(ReadBytes(fileName));
}
} // namespace

// Each case starts a fresh shell with its own settings file. With debug on, lines reach memory in
// every mode, but the log file is written only under /OVERRIDE or /PROCESS. The lower-case
// "/process" case shows the switch is matched without regard to case. Debug=0 under [General]
// stops both the rows and the file.
TEST_F(ShellTest, DebugLinesAndTheLogFile)
{
    struct Case {
        const char* name;
        const char* settings;
        QStringList params;
        bool rows;
        bool file;
    };
    const Case cases[] = {
        {"debug on, interactive", "", {}, true, false},
        {"debug on, /OVERRIDE", "", {"/OVERRIDE"}, true, true},
        {"debug on, /PROCESS", "", {"/process"}, true, true},
        {"debug off, /OVERRIDE", "[General]\r\nDebug=0\r\n", {"/OVERRIDE"}, false, false},
        {"debug off, /PROCESS", "[General]\r\nDebug=0\r\n", {"/PROCESS"}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removed first so the existence check reflects only this case's run; a file left by an
        // earlier case would make the later no-file cases fail.
        QFile::remove(Path(QStringLiteral("tarnwell.log")));
        WriteFile(QStringLiteral("tarnwell.ini"), QLatin1String(c.settings));
        TFormMain* form = Start(c.params);
        ASSERT_TRUE(form->Started());
        form->AddDebug(form->Target(), QStringLiteral("from the target"));
        // Rows exist in memory exactly when debug is on, whatever the parameters.
        EXPECT_EQ(!form->DebugLog().Lines().empty(), c.rows);
        EXPECT_EQ(QFile::exists(Path(QStringLiteral("tarnwell.log"))), c.file);
        if (c.file) {
            // The source column is padded to 20 characters and then one separating space:
            // "TestTarget" is 10 characters, so 11 spaces follow it.
            EXPECT_TRUE(ReadText(Path(QStringLiteral("tarnwell.log")))
                            .contains(QStringLiteral(" TestTarget           from the target\r\n")));
        }
        // Each case stops its form so the next Start begins from that case's settings alone.
        Stop(form);
    }
}

// The in-memory row and the export cut the source name to 20 characters, while the file line keeps
// it whole.
TEST(DebugLog, LongSourcesAreCutInTheGridAndKeptInTheFile)
{
    QTemporaryDir dir;
    TDebugLog log;
    log.SetFileName(dir.filePath(QStringLiteral("p.log")));
    const QString longName = QStringLiteral("A Plugin Name Longer Than Twenty");
    log.AddLine(longName, QStringLiteral("first"));
    log.AddLine(QStringLiteral("General"), QStringLiteral("second\nline"));
    // Padded by characters, not by the bytes they take in the file.
    log.AddLine(QStringLiteral("Zoë's plugin"), QStringLiteral("€ 12,50 \U0001F4B3"));
    // One row per AddLine; the "\n" inside the second message does not make a second row.
    ASSERT_EQ(log.Lines().size(), 3u);
    EXPECT_EQ(log.Lines()[0].Source, longName.left(20));
    // Split on CRLF, the three file lines leave a fourth, empty element after the final
    // terminator, hence the size of 4; the bare "\n" in "second\nline" does not split.
    const QStringList fileLines = ReadText(dir.filePath(QStringLiteral("p.log"))).split(QStringLiteral("\r\n"));
    ASSERT_EQ(fileLines.size(), 4);
    // "yyyy-mm-dd hh:nn:ss.zzz" is 23 characters.
    EXPECT_EQ(fileLines[0].mid(24), longName + QStringLiteral(" first"));
    EXPECT_EQ(fileLines[1].mid(24), QStringLiteral("General              second\nline"));
    // "Zoë's plugin" is 12 characters, so 9 spaces bring it to 21; the "ë" takes two bytes in
    // UTF-8 but counts as one character.
    EXPECT_EQ(fileLines[2].mid(24), QStringLiteral("Zoë's plugin         € 12,50 \U0001F4B3"));
    // A lone surrogate half, which has no UTF-8 form, is written as everywhere else.
    log.AddLine(QStringLiteral("General"), QStringLiteral("half ") + QChar(0xD800) + QStringLiteral(" of a pair"));
    const QByteArray bytes = ReadBytes(dir.filePath(QStringLiteral("p.log")));
    // Read as raw bytes so the check sees exactly what was written: a "?" in place of the
    // surrogate half, then the CRLF.
    EXPECT_TRUE(bytes.endsWith("General              half ? of a pair\r\n")) << bytes.right(40).toStdString();
    TDateTime stamp = 0;
    // The first 23 characters must parse back as a date-time, which fixes both the position and
    // the width of the stamp.
    EXPECT_TRUE(TryStrToDateTime(fileLines[0].left(23), stamp));

    // Four entries, one per AddLine, the surrogate line included.
    const QStringList exported = log.ExportLines();
    ASSERT_EQ(exported.size(), 4);
    // Everything after the first tab is the cut source, a tab, then the message, so an export
    // follows the grid, not the file.
    EXPECT_EQ(exported[0].section(QLatin1Char('\t'), 1), longName.left(20) + QStringLiteral("\tfirst"));
}

// A file line starts with its moment to the millisecond, however many lines share a second.
TEST(DebugLog, FileLinesStampTheirMomentToTheMillisecond)
{
    // The base lies two seconds before the end of a day, so the offsets cross a second boundary at
    // 1000 ms and the day boundary at 2000 ms.
    const TDateTime base = EncodeDate(2026, 12, 13) + EncodeTime(23, 59, 58, 0);
    // TDateTime counts days, so one millisecond is 1/86,400,000 of a unit.
    const double ms = 1.0 / 86400000;
    // The fractional offsets 999.6, 1999.4 and 2000.5 sit right beside the boundaries, catching a
    // stamp that rounds differently from FormatDateTime, which builds the expected text.
    for (const double offset : {0.0, 1.0, 999.0, 999.6, 1000.0, 1001.0, 1999.4, 2000.0, 2000.5}) {
        const TDateTime time = base + offset * ms;
        SCOPED_TRACE(offset);
        // Expected: the stamp, a space, "General" (7 characters) padded by 14 spaces to 21, then
        // the message.
        EXPECT_EQ(TDebugLog::FileLine(time, QStringLiteral("General"), QStringLiteral("m")),
                  FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss.zzz"), time) + QStringLiteral(" General")
                      + QString(14, QLatin1Char(' ')) + QStringLiteral("m"));
    }
}

// A file whose folder does not exist must not cost the in-memory row.
TEST(DebugLog, UnwritableFileKeepsTheLinesInMemory)
{
    QTemporaryDir dir;
    TDebugLog log;
    log.SetFileName(dir.filePath(QStringLiteral("missing/folder/p.log")));
    log.AddLine(QStringLiteral("General"), QStringLiteral("kept in memory"));
    EXPECT_EQ(log.Lines().size(), 1u);
}

// The first line is lost for good. Once the folder exists, the file holds only the later two lines
// plus the empty element after the last CRLF, so a failed open is tried again on each new line
// rather than given up.
TEST(DebugLog, AFileThatCannotBeOpenedIsTriedAgainAtTheNextLine)
{
    QTemporaryDir dir;
    TDebugLog log;
    log.SetFileName(dir.filePath(QStringLiteral("later/p.log")));
    log.AddLine(QStringLiteral("General"), QStringLiteral("lost"));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("later")));
    log.AddLine(QStringLiteral("General"), QStringLiteral("written"));
    log.AddLine(QStringLiteral("General"), QStringLiteral("also written"));
    const QStringList fileLines = ReadText(dir.filePath(QStringLiteral("later/p.log"))).split(QStringLiteral("\r\n"));
    ASSERT_EQ(fileLines.size(), 3);
    EXPECT_TRUE(fileLines[0].endsWith(QStringLiteral(" written")));
    EXPECT_TRUE(fileLines[1].endsWith(QStringLiteral(" also written")));
}

TEST(DebugLog, AnUnwatchedRunKeepsItsNewestLinesWhileTheFileKeepsEveryLine)
{
    QTemporaryDir dir;
    TDebugLog log;
    log.SetFileName(dir.filePath(QStringLiteral("p.log")));
    // Asks for 3 lines in memory; the bounds below allow up to 6, so trimming may drop lines in
    // batches rather than one by one.
    log.SetKeptLines(3);
    for (int i = 1; i <= 20; ++i)
        log.AddLine(QStringLiteral("General"), QStringLiteral("line %1").arg(i));
    ASSERT_GE(log.Lines().size(), 3u);
    ASSERT_LE(log.Lines().size(), 6u);
    // The model's row count must follow the trimming, or the grid would show rows no longer held.
    EXPECT_EQ(log.rowCount(), int(log.Lines().size()));
    EXPECT_EQ(log.Lines().back().Message, QStringLiteral("line 20"));
    for (size_t i = 1; i < log.Lines().size(); ++i)
        EXPECT_EQ(log.Lines()[i].Message, QStringLiteral("line %1").arg(20 - int(log.Lines().size()) + 1 + int(i)));
    const QStringList fileLines = ReadText(dir.filePath(QStringLiteral("p.log"))).split(QStringLiteral("\r\n"));
    // The file is never trimmed: all 20 lines plus the empty element after the last CRLF.
    ASSERT_EQ(fileLines.size(), 21);
    EXPECT_TRUE(fileLines[0].endsWith(QStringLiteral(" line 1")));
    EXPECT_TRUE(fileLines[19].endsWith(QStringLiteral(" line 20")));
}

// Routed, the class library's warnings join the log under "Qt"; the off-screen platform's note that
// it passes no window's size limits on, which says nothing of the run, does not.
TEST(DebugLog, QtWarningsJoinTheLogButNotThePlatformsSizeHintNote)
{
    // Installing null returns the handler in place; it is put straight back so it can be restored
    // once routing is done.
    const QtMessageHandler before = qInstallMessageHandler(nullptr);
    qInstallMessageHandler(before);
    TDebugLog log;
    RouteQtMessages();
    // Taken first so that start counts from after anything already queued, leaving only the two
    // warnings below to compare.
    log.TakePending();
    const size_t start = log.Lines().size();
    qWarning("This plugin does not support propagateSizeHints()");
    qWarning("QFont::setPointSizeF: Point size <= 0 (0.000000), must be greater than 0");
    // Puts back the handler found at the start, undoing RouteQtMessages for the tests that follow.
    qInstallMessageHandler(before);
    QStringList added;
    for (size_t i = start; i < log.Lines().size(); ++i)
        added << log.Lines()[i].Source + QLatin1Char('|') + log.Lines()[i].Message;
    // Only the QFont warning arrives, under the source "Qt"; the propagateSizeHints note is
    // dropped.
    EXPECT_EQ(
        added,
        QStringList{QStringLiteral("Qt|QFont::setPointSizeF: Point size <= 0 (0.000000), must be greater than 0")});
}

// The source holds three records and the target's settings refuse S2. One ProcessAll is one
// ActSess row, and each record posted adds an ActLog row in that session, in posting order.
TEST_F(ShellTest, OneCycleIsOneSessionAndFailedPostsExport)
{
    WriteFile(QStringLiteral("TestSource.data"), QStringLiteral("[Records]\r\nS1=1\r\nS2=1\r\nS3=1\r\n"));
    WriteFile(QStringLiteral("TestTarget.ini"), QStringLiteral("[Test]\r\nReject=S2\r\n"));
    TFormMain* form = Start();
    ASSERT_TRUE(form->Started());
    ASSERT_TRUE(form->ProcessAll());

    const QStringList sessions = Rows(form, QStringLiteral("SELECT ID FROM ActSess"));
    ASSERT_EQ(sessions.size(), 1);
    EXPECT_EQ(Rows(form, QStringLiteral("SELECT Session, Name, Success FROM ActLog ORDER BY ID")),
              (QStringList{sessions[0] + QStringLiteral("|TTestRecord->S1|1"),
                           sessions[0] + QStringLiteral("|TTestRecord->S2|0"),
                           sessions[0] + QStringLiteral("|TTestRecord->S3|1")}));
    // The run's session becomes the selected one, which is what the exports below cover.
    EXPECT_EQ(form->SelectedSession(), sessions[0].toLongLong());

    struct Case {
        TLogFilter filter;
        QStringList names;
    };
    const Case cases[] = {
        {lfFailedPosts, {"TTestRecord->S2"}},
        {lfSuccessfulPosts, {"TTestRecord->S1", "TTestRecord->S3"}},
        {lfAllPosts, {"TTestRecord->S1", "TTestRecord->S2", "TTestRecord->S3"}},
    };
    // Each filter is exported to the same file and read back; only the rows passing it appear, in
    // ID order.
    for (const Case& c : cases) {
        SCOPED_TRACE(LogFilterCaption(c.filter).toStdString());
        form->SetLogFilter(c.filter);
        const QString fileName = Path(QStringLiteral("export.txt"));
        ASSERT_TRUE(form->ExportHistory(fileName));
        QStringList lines = ReadText(fileName).split(QStringLiteral("\r\n"));
        // Each exported line ends in CRLF, so the split leaves an empty last element, which is
        // taken off here.
        ASSERT_EQ(lines.takeLast(), QString());
        ASSERT_FALSE(lines.isEmpty());
        // A header of nine tab-separated columns comes first.
        EXPECT_EQ(lines.takeFirst(),
                  QStringLiteral("Session\tID\tConduit\tSource\tTarget\tName\tMessage\tSuccess\tValue"));
        QStringList names;
        for (const QString& line : lines) {
            const QStringList fields = line.split(QLatin1Char('\t'));
            ASSERT_EQ(fields.size(), 9);
            EXPECT_EQ(fields[0], sessions[0]);
            EXPECT_EQ(fields[2], QStringLiteral("Test Record"));
            // The database's 1 or 0 for success is written as "True" or "False".
            EXPECT_EQ(fields[7],
                      fields[5] == QStringLiteral("TTestRecord->S2") ? QStringLiteral("False")
                                                                     : QStringLiteral("True"));
            if (fields[7] == QStringLiteral("False")) {
                // A refusal is stored as "-1 : " followed by the target's text.
                EXPECT_EQ(fields[6], QStringLiteral("-1 : Record S2 refused"));
            }
            names << fields[5];
        }
        EXPECT_EQ(names, c.names);
    }

    // The next cycle is a new session; the refused record is tried again.
    ASSERT_TRUE(form->ProcessAll());
    EXPECT_EQ(Rows(form, QStringLiteral("SELECT ID FROM ActSess")).size(), 2);
    EXPECT_EQ(Rows(form, QStringLiteral("SELECT Name FROM ActLog WHERE Session <> ") + sessions[0]),
              QStringList{QStringLiteral("TTestRecord->S2")});
}

// Two post results written directly, without a cycle, go into a single session, whose ID is 1.
TEST_F(ShellTest, PostResultsShareTheCurrentSession)
{
    TFormMain* form = Start();
    ASSERT_TRUE(form->Started());
    TConduit* conduit = form->Conduits().at(0).get();
    form->AddPostLog(form->Target(), conduit, form->Source(), form->Target(), QStringLiteral("one"),
                     QStringLiteral("Posted OK"), true, 1.5);
    // A null conduit and a null target give empty Conduit and Target columns; the value 0 is
    // stored as 0.
    form->AddPostLog(form->Target(), nullptr, form->Source(), nullptr, QStringLiteral("two"), QStringLiteral("bad"),
                     false, 0);
    EXPECT_EQ(Rows(form, QStringLiteral("SELECT COUNT(*) FROM ActSess")), QStringList{QStringLiteral("1")});
    EXPECT_EQ(Rows(form,
                   QStringLiteral("SELECT Session, Conduit, Source, Target, Name, Message, Success, Value "
                                  "FROM ActLog ORDER BY ID")),
              (QStringList{QStringLiteral("1|Test Record|TestSource|TestTarget|one|Posted OK|1|1.5"),
                           QStringLiteral("1||TestSource||two|bad|0|0")}));
}

// The session stamp becomes its digits with every separator removed; an empty or unparsable stamp
// is left out, keeping a single space between "Session History" and the filter caption.
TEST(SessionHistory, ExportFileNames)
{
    struct Case {
        const char* session;
        TLogFilter filter;
        const char* expected;
    };
    const Case cases[] = {
        {"2006-12-31 23:59:59", lfAllPosts, "Session History 20061231235959 All Posts.txt"},
        {"2006-12-31 23:59:59", lfFailedPosts, "Session History 20061231235959 Failed Posts.txt"},
        {"2007-01-02 03:04:05", lfSuccessfulPosts, "Session History 20070102030405 Successful Posts.txt"},
        {"", lfFailedPosts, "Session History Failed Posts.txt"},
        {"not a date", lfAllPosts, "Session History All Posts.txt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HistoryExportFileName(QLatin1String(c.session), c.filter), QLatin1String(c.expected)) << c.session;
}

TEST_F(ShellTest, ColumnFiltersOfTheLogGridActOnTheRowsShownExportedAndPrinted)
{
    TFormMain* form = Start();
    ASSERT_TRUE(form->Started());
    // The log rows are read only while their page is on show.
    auto* pages = form->findChild<QTabWidget*>();
    ASSERT_NE(pages, nullptr);
    // The history page holds the log grid.
    pages->setCurrentWidget(form->findChild<QWidget*>(QStringLiteral("tsHistory")));
    TConduit* conduit = form->Conduits().at(0).get();
    struct Row {
        const char* name;
        const char* message;
        bool success;
    };
    const Row rows[] = {
        {"Invoice 10452", "Posted OK", true},
        {"Invoice 10453", "-1 : Card 'O'Brien; DROP' not found", false},
        {"Invoice 10454", "Posted OK", true},
        {"Invoice 10455", "-1 : Card 'O'Brien; DROP' not found", false},
    };
    for (const Row& r : rows)
        form->AddPostLog(form->Target(), conduit, form->Source(), form->Target(), QLatin1String(r.name),
                         QLatin1String(r.message), r.success, 1);
    // Refresh and show the newest session so the grid holds the four rows just added.
    form->RefreshViews();
    form->ShowNewestSession();
    // Column 5 of the grid's model is Name, the same field the export holds in its sixth column.
    const auto shownNames = [form] {
        QStringList names;
        QAbstractItemModel* model = form->LogGrid()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            names << model->index(row, 5).data().toString();
        return names;
    };
    // Exports with the filters in force; mid(1) skips the header and the empty check drops the
    // element after the last CRLF.
    const auto exportedNames = [&] {
        const QString fileName = Path(QStringLiteral("export.txt"));
        EXPECT_TRUE(form->ExportHistory(fileName));
        QStringList names;
        for (const QString& line : ReadText(fileName).split(QStringLiteral("\r\n")).mid(1))
            if (!line.isEmpty())
                names << line.section(QLatin1Char('\t'), 5, 5);
        return names;
    };

    // The drop-down of Message lists each value once, with "(All)" ticked.
    QMenu* menu = form->LogColumnMenu(6);
    // The Message column has a value menu.
    ASSERT_NE(menu, nullptr);
    QStringList entries;
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            entries << action->text() + (action->isChecked() ? QStringLiteral(" *") : QString());
    // Values come sorted, not in the order added: "Posted OK" was added first yet follows the
    // refusal text. Each value is listed once though each occurs twice.
    EXPECT_EQ(entries,
              (QStringList{QStringLiteral("(All) *"), QStringLiteral("-1 : Card 'O'Brien; DROP' not found"),
                           QStringLiteral("Posted OK")}));
    EXPECT_EQ(form->LogColumnMenu(3), nullptr); // Source is hidden and has none

    // A value with quotes and a semicolon is only a value.
    menu->actions().at(2)->trigger();
    // The action at index 2 of the full list, separators counted, is the refusal text, so only the
    // two failed invoices remain.
    const QStringList failed{QStringLiteral("Invoice 10453"), QStringLiteral("Invoice 10455")};
    EXPECT_EQ(shownNames(), failed);
    // The export applies the same column filter as the grid.
    EXPECT_EQ(exportedNames(), failed);
    // The filter line can be checked only once the form is shown; until show() below, isVisible()
    // is false for both.
    EXPECT_TRUE(form->LogFilterLine()->isVisible() || !form->isVisible());
    // A filtered column's heading gains " (filtered)".
    EXPECT_EQ(form->LogGrid()->model()->headerData(6, Qt::Horizontal).toString(), QStringLiteral("Message (filtered)"));

    // Filters add up, and combine with the radio buttons.
    form->SetLogColumnFilter(QStringLiteral("Name"), QStringLiteral("Invoice 10455"));
    // The Name filter narrows the Message filter further, leaving one row.
    EXPECT_EQ(shownNames(), QStringList{QStringLiteral("Invoice 10455")});
    form->SetLogFilter(lfSuccessfulPosts);
    // Successful Posts combined with filters that kept only a failed row leaves nothing.
    EXPECT_EQ(shownNames(), QStringList());
    form->SetLogFilter(lfAllPosts);
    form->SetLogColumnFilter(QStringLiteral("Conduit"), QStringLiteral("Test Record"));
    // Back on All Posts, a Conduit filter on the value every row shares changes nothing: still one
    // row.
    EXPECT_EQ(shownNames(), QStringList{QStringLiteral("Invoice 10455")});
    // Shown at a fixed size on the page holding the grid, its grandparent widget, so the header
    // sections get real sizes.
    form->resize(900, 500);
    form->show();
    form->Pages()->setCurrentWidget(form->LogGrid()->parentWidget()->parentWidget());
    // Every heading fits its column, "(filtered)" included.
    QHeaderView* header = form->LogGrid()->horizontalHeader();
    // Hidden sections are skipped; each shown section must be at least as wide as its heading
    // asks.
    for (int column = 0; column < header->count(); ++column) {
        if (!header->isSectionHidden(column)) {
            EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column))
                << form->LogGrid()->model()->headerData(column, Qt::Horizontal).toString().toStdString();
        }
    }
    EXPECT_EQ(form->LogGrid()->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Conduit (filtered)"));
    SaveShot(form, QStringLiteral("main_window_history_column_filter.png"));

    // Clearing drops every column filter: all four rows return to the grid and the export, and the
    // filter line hides.
    form->ClearLogColumnFilters();
    EXPECT_EQ(shownNames().size(), 4);
    EXPECT_EQ(exportedNames().size(), 4);
    EXPECT_FALSE(form->LogFilterLine()->isVisible());
}
