// The pair grid stays where the user saw it: a click aimed at a row's place on the screen lands on
// that row, whatever the clicks before it, a post or a message changed around the grid.
#include "NoticeLine.h"
#include "PairGrid.h"
#include "TestSupport.h"
#include "queues_fixture.h"
#include <QApplication>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>

namespace {

const TDateTime March5 = EncodeDate(2024, 3, 5);

struct AimCase {
    const char* name;
    // Every invoice whose number is here is held back by the LoadItem script.
    QStringList heldBack;
    // The target refuses these invoices.
    QStringList refused;
    // Rows ticked (through the model) and posted before the user aims; none: no post.
    QList<int> posted;
    // Rows aimed at, one click each, at the places they had on the screen before the first click.
    QList<int> aimed;
    // The invoices ticked after the clicks.
    QStringList ticked;
};

void PrintTo(const AimCase& c, std::ostream* os)
{
    *os << c.name;
}

} // namespace

class GridUnderPointer : public QueuesTest {
protected:
    // Invoices 101 to 100 + Count, a day apart; the target refuses those in Refused, the LoadItem
    // script holds back those in HeldBack and fails on those in ScriptFails, and the target's
    // PostItem script says no, without a reason, to those in PostRefused.
    void Invoices(int count, const QStringList& heldBack = {}, const QStringList& refused = {},
                  const QStringList& scriptFails = {}, const QStringList& postRefused = {}, bool tallRows = false)
    {
        QStringList keys;
        for (const QString& number : refused)
            keys << QStringLiteral("I") + number;
        UseKinds(QStringLiteral("Invoice"), QString(),
                 keys.isEmpty() ? QString() : QStringLiteral("Reject=") + keys.join(QLatin1Char(',')));
        for (int i = 1; i <= count; ++i)
            AddInvoice(QStringLiteral("I%1").arg(100 + i), QStringLiteral("1"), QString::number(100 + i),
                       CustomerName(i, tallRows), March5 + i, 100 + i);
        if (heldBack.isEmpty() && scriptFails.isEmpty() && postRefused.isEmpty())
            return;
        const auto quoted = [](const QStringList& numbers) {
            return numbers.isEmpty() ? QString()
                                     : QStringLiteral("'I") + numbers.join(QStringLiteral("','I")) + QLatin1Char('\'');
        };
        WriteSettings(QStringLiteral("[Scripts]\r\nLanguage=2\r\n"));
        WriteFile(QStringLiteral("tarnwell.fsx"),
                  QStringLiteral("<SCRIPT><TestSource_Invoice_LoadItem>function TestSource_Invoice_LoadItem(Account, "
                                 "Conduit, Item, Accept) {\n  if ([%1].indexOf(String(Item.KeyData)) >= 0) "
                                 "Accept.value = false;\n  if ([%2].indexOf(String(Item.KeyData)) >= 0) throw new "
                                 "Error('no such field');\n}</TestSource_Invoice_LoadItem>"
                                 "<TestTarget_Invoice_PostItem>function TestTarget_Invoice_PostItem(Account, Conduit, "
                                 "Item, Accept) {\n  if ([%3].indexOf(String(Item.KeyData)) >= 0) Accept.value = "
                                 "false;\n}</TestTarget_Invoice_PostItem></SCRIPT>")
                      .arg(quoted(heldBack), quoted(scriptFails), quoted(postRefused)));
    }

    // With TallRows every other customer's name takes more lines than the rest.
    static QString CustomerName(int i, bool tallRows)
    {
        return tallRows && i % 2
            ? QStringLiteral("Customer %1 of the Harbourside Dental and Plumbing Group Pty Ltd").arg(i)
            : QStringLiteral("Customer %1").arg(i);
    }

    // The window at its first size, as it opens, without its maximising a second later.
    TFormMain* StartShown()
    {
        TFormMain* form = Start();
        EXPECT_TRUE(form->Started());
        form->findChild<QTimer*>(QStringLiteral("Timer1"))->stop();
        form->resize(795, 592);
        form->show();
        QApplication::processEvents();
        return form;
    }

    // Where the tick box of Row is on the screen now.
    static QPoint TickPlace(TFormMain* form, int row)
    {
        TPairGrid* grid = form->SyncGrid();
        const QRect cell = grid->visualRect(grid->model()->index(row, TPairModel::colSelected));
        return grid->viewport()->mapToGlobal(cell.center());
    }

    // A press and release of the left button at Place on the screen, on whatever the window shows
    // there now; then the window settles, as it does before the next click of a person.
    static void ClickOnScreen(TFormMain* form, const QPoint& place)
    {
        QWidget* under = form->childAt(form->mapFromGlobal(place));
        ASSERT_NE(under, nullptr);
        Click(under, under->mapFromGlobal(place), Qt::LeftButton);
        QApplication::processEvents();
    }

    // "x,y wxh" of Widget on the screen.
    static QString OnScreen(QWidget* widget)
    {
        const QPoint at = widget->mapToGlobal(QPoint(0, 0));
        return QStringLiteral("%1,%2 %3x%4").arg(at.x()).arg(at.y()).arg(widget->width()).arg(widget->height());
    }

    // The numbers of the invoices ticked, in row order.
    static QStringList TickedInvoices(TFormMain* form)
    {
        QStringList numbers;
        const QStringList texts = Column(form, TPairModel::colSrcData);
        for (int row = 0; row < texts.size(); ++row)
            if (form->PairModel()->Selected(row))
                numbers << texts[row].section(QLatin1Char(' '), 1, 1);
        return numbers;
    }
};

class AimedClicks : public GridUnderPointer, public ::testing::WithParamInterface<AimCase> {};

// Three clicks in a row, each aimed where the user saw its row before the first: the first tick
// of the list, a script's held-back line, and a post (whose status line is long) are each the
// moment the rows used to move.
TEST_P(AimedClicks, TickTheRowsTheyAimAt)
{
    const AimCase& c = GetParam();
    Invoices(31, c.heldBack, c.refused);
    TFormMain* form = StartShown();
    Reload(form);
    ASSERT_EQ(form->ScriptLibraryError(), QString());
    const QString viewport = OnScreen(form->SyncGrid()->viewport());
    if (!c.posted.isEmpty()) {
        for (int row : c.posted)
            form->PairModel()->SetSelected(row, true);
        form->PostData1Click();
        SaveShot(form, QStringLiteral("grid_after_post_%1.png").arg(QLatin1String(c.name)));
    }
    SaveShot(form, QStringLiteral("grid_before_first_tick_%1.png").arg(QLatin1String(c.name)));
    QList<QPoint> places;
    for (int row : c.aimed)
        places << TickPlace(form, row);
    for (int i = 0; i < places.size(); ++i) {
        ClickOnScreen(form, places[i]);
        if (i == 0)
            SaveShot(form, QStringLiteral("grid_after_first_tick_%1.png").arg(QLatin1String(c.name)));
        EXPECT_EQ(OnScreen(form->SyncGrid()->viewport()), viewport) << "after click " << i + 1;
    }
    EXPECT_EQ(TickedInvoices(form), c.ticked);
}

INSTANTIATE_TEST_SUITE_P(
    GridUnderPointer, AimedClicks,
    ::testing::Values(AimCase{"first_tick", {}, {}, {}, {0, 1, 2}, {"101", "102", "103"}},
                      // The first tick on the list: the line above counted none ticked and now counts one.
                      AimCase{"from_the_middle", {}, {}, {}, {1, 2, 3}, {"102", "103", "104"}},
                      AimCase{"held_back", {"103", "110"}, {}, {}, {0, 1, 2}, {"101", "102", "104"}},
                      // Every ticked one posted: the rest are listed unticked under a line saying so.
                      AimCase{"posted", {}, {}, {0, 1, 2}, {0, 1, 2}, {"104", "105", "106"}},
                      // The refused one stays, ticked, with its error under the grid.
                      AimCase{"one_refused", {}, {"102"}, {0, 1, 2}, {1, 2, 3}, {"102", "104", "105", "106"}}),
    [](const ::testing::TestParamInfo<AimCase>& info) { return std::string(info.param.name); });

namespace {

struct PostCase {
    const char* name;
    // The target refuses these invoices, the LoadItem script fails on those in ScriptFails and
    // the PostItem script refuses those in PostRefused without a reason.
    QStringList refused;
    QStringList scriptFails;
    QStringList postRefused;
    // Rows ticked and posted.
    QList<int> ticked;
    // The invoice of the row selected after the post, and whether the list had to scroll to it.
    QString current;
    bool scrolled;
    // The status bar after the post.
    QString says;
    // Rows of two and of more lines alike, so that those above the failed one grow as they come into view.
    bool tallRows = false;
};

void PrintTo(const PostCase& c, std::ostream* os)
{
    *os << c.name;
}

} // namespace

class AfterAPost : public GridUnderPointer, public ::testing::WithParamInterface<PostCase> {};

// After a post the first record that failed is the row selected, so the box below the list shows
// its error, as the status bar says; the list scrolls only when that row is out of view.
TEST_P(AfterAPost, TheFirstFailedRowIsSelectedWithItsErrorBelowTheList)
{
    const PostCase& c = GetParam();
    Invoices(31, {}, c.refused, c.scriptFails, c.postRefused, c.tallRows);
    TFormMain* form = StartShown();
    Reload(form);
    ASSERT_EQ(form->ScriptLibraryError(), QString());
    TPairGrid* grid = form->SyncGrid();
    const QString viewport = OnScreen(grid->viewport());
    for (int row : c.ticked)
        form->PairModel()->SetSelected(row, true);
    form->PostData1Click();
    QApplication::processEvents();
    SaveShot(form, QStringLiteral("after_post_%1.png").arg(QLatin1String(c.name)));

    const QStringList invoices = Column(form, TPairModel::colSrcData);
    const int row = int(invoices.indexOf(
        QStringLiteral("Invoice %1 to %2").arg(c.current, CustomerName(c.current.toInt() - 100, c.tallRows))));
    ASSERT_GE(row, 0);
    EXPECT_EQ(grid->currentIndex().row(), row);
    EXPECT_EQ(grid->SelectedRowNumbers(), QList<int>{row});
    const bool failed = c.refused.contains(c.current);
    EXPECT_EQ(form->PairModel()->Failed(row), failed);
    EXPECT_EQ(form->StatusMemo()->toPlainText(),
              failed ? QStringLiteral("-1 : Record I%1 refused").arg(c.current) : QString());
    // The row is in view whole, and the grid itself did not move.
    const QRect place = grid->visualRect(form->PairModel()->index(row, TPairModel::colSrcData));
    EXPECT_TRUE(grid->viewport()->rect().contains(place)) << place.y() << "+" << place.height();
    EXPECT_EQ(grid->verticalScrollBar()->value() > 0, c.scrolled);
    EXPECT_EQ(OnScreen(grid->viewport()), viewport);
    EXPECT_EQ(form->ActivityText(), c.says);
    // The box after the post gave the same counts.
    EXPECT_TRUE(c.says.startsWith(QStringLiteral("Invoice: ") + m_prompt.Messages.last() + QLatin1Char(';'))
                || c.says.startsWith(QStringLiteral("Invoice: ") + m_prompt.Messages.last() + QLatin1Char('.')))
        << m_prompt.Messages.last().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    GridUnderPointer, AfterAPost,
    ::testing::Values(
        // An unticked row above the refused one stays first in the list.
        PostCase{"one_refused",
                 {"104"},
                 {},
                 {},
                 {1, 2, 3, 4, 5},
                 "104",
                 false,
                 "Invoice: Posting Complete: 4 posted, 1 failed; the failed record is selected, its error below the "
                 "list. Post Data posts the 1 ticked in Invoice."},
        PostCase{"two_refused",
                 {"104", "106"},
                 {},
                 {},
                 {1, 2, 3, 4, 5},
                 "104",
                 false,
                 "Invoice: Posting Complete: 3 posted, 2 failed; the first failed record is selected, its error below "
                 "the list; the other failed one is marked too: click it to see its error. Post Data posts the 2 "
                 "ticked in Invoice."},
        PostCase{"refused_far_down",
                 {"129", "130"},
                 {},
                 {},
                 {26, 27, 28, 29},
                 "129",
                 true,
                 "Invoice: Posting Complete: 2 posted, 2 failed; the first failed record is selected and scrolled "
                 "into view, its error below the list; the other failed one is marked too: click it to see its "
                 "error. Post Data posts the 2 ticked in Invoice."},
        PostCase{"refused_far_down_under_taller_rows",
                 {"129", "130"},
                 {},
                 {},
                 {26, 27, 28, 29},
                 "129",
                 true,
                 "Invoice: Posting Complete: 2 posted, 2 failed; the first failed record is selected and scrolled "
                 "into view, its error below the list; the other failed one is marked too: click it to see its "
                 "error. Post Data posts the 2 ticked in Invoice.",
                 true},
        // The record the script failed on at the reload has no row, and this post did not fail it.
        PostCase{"script_failed_at_reload",
                 {"104"},
                 {"120"},
                 {},
                 {1, 2, 3, 4, 5},
                 "104",
                 false,
                 "Invoice: Posting Complete: 4 posted, 1 failed; the failed record is selected, its error below the "
                 "list. Post Data posts the 1 ticked in Invoice."},
        // Refused by a script without a reason: no mark and no error to promise.
        PostCase{"refused_without_a_reason",
                 {},
                 {},
                 {"104"},
                 {1, 2, 3, 4, 5},
                 "104",
                 false,
                 "Invoice: Posting Complete: 4 posted, 1 failed; the failed record is selected; no error was given "
                 "for it. Post Data posts the 1 ticked in Invoice."},
        PostCase{"one_with_a_reason_one_without",
                 {"104"},
                 {},
                 {"106"},
                 {1, 2, 3, 4, 5},
                 "104",
                 false,
                 "Invoice: Posting Complete: 3 posted, 2 failed; the first failed record is selected, its error below "
                 "the list; the other failed one stays ticked too. Post Data posts the 2 ticked in Invoice."},
        PostCase{"none_failed",
                 {},
                 {},
                 {},
                 {1, 2},
                 "101",
                 false,
                 "Invoice: Posting Complete: 2 posted, 0 failed. None is ticked in Invoice, so Post Data posts "
                 "nothing."}),
    [](const ::testing::TestParamInfo<PostCase>& info) { return std::string(info.param.name); });

TEST_F(GridUnderPointer, TheViewportKeepsItsPlaceThroughTicksPostsAndMessages)
{
    Invoices(31, {}, {"103"});
    TFormMain* form = StartShown();
    Reload(form);
    TPairModel* model = form->PairModel();
    const QString longText = QStringLiteral("Invoice: Posting Complete: 1 posted, 1 failed (the failed records stay "
                                            "in the list, marked; their errors show below it). ")
                                 .repeated(4);
    const struct {
        const char* name;
        std::function<void()> change;
    } steps[] = {
        {"the first tick", [model] { model->SetSelected(0, true); }},
        {"every row ticked by the heading", [form] { form->SyncGridSelectedHeaderClick(); }},
        {"none ticked again",
         [model] {
             for (int row = 0; row < model->rowCount(); ++row)
                 model->SetSelected(row, false);
         }},
        {"a post with a refusal",
         [form, model] {
             model->SetSelected(1, true);
             model->SetSelected(2, true);
             form->PostData1Click();
         }},
        {"the refused row current",
         [form] { form->SyncGrid()->setCurrentIndex(form->PairModel()->index(1, TPairModel::colSrcData)); }},
        {"a long status message", [form, &longText] { form->ShowActivity(longText); }},
        {"a menu hint over it", [form] { form->statusBar()->showMessage(QStringLiteral("Post selected data")); }},
        {"the hint gone", [form] { form->statusBar()->clearMessage(); }},
        {"the list shown again", [form] { form->SideBarItemClick(form->SideBar()->item(0)); }},
    };
    QApplication::processEvents();
    const QString viewport = OnScreen(form->SyncGrid()->viewport());
    const QString line = OnScreen(form->QueueHint());
    const QString bar = OnScreen(form->statusBar());
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        QApplication::processEvents();
        EXPECT_EQ(OnScreen(form->SyncGrid()->viewport()), viewport);
        EXPECT_EQ(OnScreen(form->QueueHint()), line);
        EXPECT_EQ(OnScreen(form->statusBar()), bar);
    }
    EXPECT_EQ(model->rowCount(), 30);
    // The long message is cut on its one line, and whole in its tip.
    EXPECT_EQ(form->ActivityText(), longText);
    EXPECT_TRUE(form->ActivityLine()->Elided());
    EXPECT_EQ(form->ActivityLine()->toolTip(), longText);
    SaveShot(form, QStringLiteral("grid_long_status_message.png"));
}

// The line above the grid counts the records listed whatever is ticked; it asks for attention
// while none is.
TEST_F(GridUnderPointer, TheLineAboveTheGridCountsTheRecordsListedWhateverIsTicked)
{
    Invoices(31);
    TFormMain* form = StartShown();
    Reload(form);
    TPairModel* model = form->PairModel();
    const struct {
        const char* name;
        std::function<void()> change;
        QString said;
        bool highlighted;
    } steps[] = {
        {"none ticked", [] {},
         QStringLiteral("None of these 31 records is ticked, so Post Data would post nothing: tick the ones to post "
                        "in the \"Sel\" column, or click the \"Sel\" heading to tick them all."),
         true},
        {"one ticked", [model] { model->SetSelected(4, true); }, QStringLiteral("1 of these 31 records is ticked."),
         false},
        {"two ticked", [model] { model->SetSelected(5, true); }, QStringLiteral("2 of these 31 records are ticked."),
         false},
        {"the heading inverts them", [form] { form->SyncGridSelectedHeaderClick(); },
         QStringLiteral("29 of these 31 records are ticked."), false},
        {"all ticked",
         [model] {
             model->SetSelected(4, true);
             model->SetSelected(5, true);
         },
         QStringLiteral("All 31 records listed are ticked."), false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        EXPECT_EQ(form->QueueHint()->text(), step.said);
        EXPECT_EQ(form->QueueHint()->Highlighted(), step.highlighted);
        EXPECT_TRUE(form->QueueHint()->isVisible());
    }
}

TEST(NoticeLine, ALongTextIsCutOnItsLastLineAndWholeInItsTip)
{
    TNoticeLine line(2);
    line.resize(400, line.height());
    const int height = line.height();
    const QString sentence = QStringLiteral("The scripts held back 2 records of Invoice when the conduits were last "
                                            "loaded; they are not listed.");
    const struct {
        const char* name;
        QString text;
        int lines;
        bool elided;
    } cases[] = {
        {"empty", QString(), 0, false},
        {"short", QStringLiteral("1 of these 31 records is ticked."), 1, false},
        {"two paragraphs run on", QStringLiteral("2 of these 3 records are ticked.\nHeld back: 1."), 1, false},
        {"long", sentence.repeated(5), 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        line.setText(c.text);
        line.SetHighlighted(c.elided);
        EXPECT_EQ(line.height(), height);
        EXPECT_EQ(line.ShownLines().size(), c.lines) << line.ShownLines().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(line.Elided(), c.elided);
        EXPECT_EQ(line.toolTip(), c.text);
        for (const QString& shown : line.ShownLines())
            EXPECT_LE(line.fontMetrics().horizontalAdvance(shown), line.contentsRect().width()) << shown.toStdString();
    }
    EXPECT_TRUE(line.ShownLines().last().endsWith(QChar(0x2026)));
    // Its height is its own: a bigger font makes it taller, never its text.
    QFont bigger = line.font();
    bigger.setPointSizeF(bigger.pointSizeF() * 2);
    line.setFont(bigger);
    EXPECT_GT(line.height(), height);
}
