// "Transaction Queues": reload, the side bar of conduits that found records, the pair grid, its
// pop-up menus and posting.
#include "CycleReport.h"
#include "Errors.h"
#include "Form_Main.h"
#include "Form_Progress.h"
#include "Form_Reload.h"
#include "Format.h"
#include "IniFile.h"
#include "NoticeLine.h"
#include "PairGrid.h"
#include "Prompt.h"
#include <QAction>
#include <QApplication>
#include <QBitmap>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTime>
#include <algorithm>

namespace {

// The hourglass for the life of the object.
class TWaitCursor {
public:
    // Copying is forbidden so each set of the override cursor is restored exactly once.
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

// The progress window, closed and freed on every way out.
class TProgressScope {
public:
    // The window is shown as soon as the scope starts; on leaving, by return or by exception, it
    // is finished, closed, and then freed by the unique_ptr.
    explicit TProgressScope(QWidget* owner) : m_form(std::make_unique<TFormProgress>(owner)) { m_form->show(); }
    ~TProgressScope()
    {
        m_form->Finish();
        m_form->close();
    }
    TFormProgress* operator->() const { return m_form.get(); }

private:
    std::unique_ptr<TFormProgress> m_form;
};

} // namespace

// Null before the pair model exists, and whenever the model was filled with no conduit.
TConduit* TFormMain::ShownConduit() const
{
    return m_pairModel ? m_pairModel->Conduit() : nullptr;
}

// The item keeps a raw pointer to the conduit under Qt::UserRole; ConduitOfItem turns it back into
// a conduit only when it matches one the window still owns. Each item takes the side bar's grid
// size, so all items line up.
QListWidgetItem* TFormMain::AddSideBarItem(TConduit* conduit)
{
    const QImage picture = conduit->GetBitmap();
    QPixmap pixmap = QPixmap::fromImage(picture);
    // Pictures without transparency of their own treat white as transparent.
    if (!pixmap.isNull() && !picture.hasAlphaChannel())
        pixmap.setMask(pixmap.createMaskFromColor(Qt::white));
    auto* item = new QListWidgetItem(QIcon(pixmap), conduit->DisplayName(), m_sideBar);
    item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(conduit)));
    item->setToolTip(conduit->DisplayName());
    item->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
    item->setSizeHint(m_sideBar->gridSize());
    return item;
}

void TFormMain::ReloadData1Click()
{
    // The guards run in this order so that BeginBusy comes last: any refusal before it returns
    // without needing EndBusy.
    if (!m_started || !BothConnected() || Refused(QStringLiteral("Reload Data"))
        || RefusedByScripts(QStringLiteral("Reload Data")) || !BeginBusy(bsReload, QStringLiteral("Reload Data")))
        return;
    QStringList failures;
    bool loaded = false;
    try {
        loaded = ReloadConduits(failures);
    } catch (const std::exception& e) {
        EndBusy();
        ShowError(QStringLiteral("Reload Data"), e);
        return;
    }
    // EndBusy must come before SideBarItemClick below, which refuses to show a conduit while the
    // window is busy.
    EndBusy();
    // A cancelled selection dialog leaves the window as it is, with no outcome line and no boxes.
    if (!loaded)
        return;
    // The first kind found is shown and made current, so its pairs fill the grid.
    if (m_sideBar->count() > 0) {
        m_sideBar->setCurrentRow(0);
        SideBarItemClick(m_sideBar->item(0));
    }
    ShowReloadOutcome();
    // The side bar may be empty: no kind on show refreshes the line above the grid.
    ShowTickHint();
    // Conduits that failed to load are listed in one box, and "Reload Complete" follows even then.
    if (!failures.isEmpty())
        Prompt().MessageDlg(QStringLiteral("These conduits could not be loaded:\n") + failures.join(QLatin1Char('\n')),
                            mtError, mbOK);
    Prompt().MessageDlg(QStringLiteral("Reload Complete"), mtInformation, mbOK);
}

// The selection is a list of "Name=1" entries: from the dialog when the conduit filter is on,
// otherwise every conduit with "=1". Returns false only when the dialog was cancelled.
bool TFormMain::ReloadConduits(QStringList& failures)
{
    QStringList selection;
    if (m_settings.ConduitFilter) {
        TFormReload dialog(m_conduits, m_conduitSelection, ProgramSettingsFileName(), this);
        const int result = RunDialog(dialog);
        // Defaults saved in the dialog are read back into the selection even when the dialog is
        // then cancelled.
        if (dialog.DefaultsSaved())
            ReadConduitSelection(TIniFile(ProgramSettingsFileName()), m_conduitSelection);
        if (result != QDialog::Accepted)
            return false;
        selection = dialog.Selection();
    } else {
        for (const auto& conduit : m_conduits)
            selection << conduit->DisplayName() + QStringLiteral("=1");
    }

    TWaitCursor wait;
    TProgressScope progress(this);
    ShowActivity(QStringLiteral("Reloading: scanning both plugins for new and changed records ..."));
    // A conduit left out of this reload keeps its pairs, and with them the user's ticks.
    m_pairModel->KeepChoices();
    // The side bar, the grid, the status memo and the held-back counts all start empty; every
    // conduit loaded below adds its own again.
    m_sideBar->clear();
    m_pairModel->Clear();
    m_status->clear();
    m_scriptHeld.clear();
    const int count = int(m_conduits.size());
    for (int i = 0; i < count; ++i) {
        TConduit* conduit = m_conduits[size_t(i)].get();
        // The overall progress counts every conduit, including those skipped, so the bar reaches
        // its end: with 4 conduits the third shows as 3 of 4.
        progress->SetOverall(count, i + 1, conduit->DisplayName());
        // A conduit runs only when its value in the selection is exactly "1"; "Invoice=0", or a
        // name that is absent, skips it.
        if (ValueOf(selection, conduit->DisplayName()) != QLatin1String("1"))
            continue;
        // One side is scanned, then the other.
        progress->SetPhase(0, 2);
        // A load that throws is logged and listed in failures, and the loop goes on to the next
        // conduit.
        try {
            conduit->Load();
            NoteScriptHeld(*conduit);
        } catch (const std::exception& e) {
            // The other conduits still load.
            AddDebug(conduit, ExceptionText(e));
            failures << conduit->DisplayName() + QStringLiteral(" : ") + ExceptionText(e);
        }
        // Every pair the conduit now has, even after a failed load, takes the program's default
        // tick, replacing any earlier choice for this conduit.
        for (int pair = 0; pair < conduit->PairCount(); ++pair)
            conduit->SetProcess(pair, m_settings.ProcessDefault);
        // Only conduits holding pairs get a side-bar item, so a kind with nothing found is not
        // offered.
        if (conduit->PairCount() > 0)
            AddSideBarItem(conduit);
    }
    // True even when some conduits failed: those failures come back in the list.
    return true;
}

void TFormMain::SideBarItemClick(QListWidgetItem* item)
{
    // Refused while busy; a null item, or one whose conduit is no longer owned, fills the grid
    // with no conduit and empties it.
    if (Refused(QStringLiteral("Showing a conduit")))
        return;
    TConduit* conduit = ConduitOfItem(item);
    m_showValues = conduit && conduit->HasDisplayValue();
    m_showDates = conduit && conduit->HasDisplayDate();
    m_syncGrid->clearSelection();
    // Ticks and user actions of the kind on show stay with its pairs while another kind is shown.
    m_pairModel->KeepChoices();
    m_pairModel->Fill(conduit);
    // The first row's source data becomes current so the status memo and the pop-up menus have a
    // row to work on.
    if (m_pairModel->rowCount() > 0)
        m_syncGrid->setCurrentIndex(m_pairModel->index(0, TPairModel::colSrcData));
    AutoSizeColumns();
    ShowStatus();
    ShowTickHint();
}

namespace {

// How many of the rows listed are ticked, at least one: the count of rows stays whatever is ticked.
QString TickedOfListedText(int rows, int ticked)
{
    // Called only with ticked above zero. Example: 5 rows with 2 ticked gives "2 of these 5
    // records are ticked."; 5 rows with 5 ticked gives "All 5 records listed are ticked."
    if (rows == 1)
        return QStringLiteral("The 1 record listed is ticked.");
    if (ticked == rows)
        return QStringLiteral("All %1 records listed are ticked.").arg(rows);
    return QStringLiteral("%1 of these %2 records %3 ticked.")
        .arg(ticked)
        .arg(rows)
        .arg(ticked == 1 ? QStringLiteral("is") : QStringLiteral("are"));
}

} // namespace

void TFormMain::ShowTickHint()
{
    // Builds up to three lines (the tick count, what blocks the commands, what the scripts held
    // back) and highlights the line whenever nothing is ticked, something blocks, or something was
    // held back.
    const int rows = m_pairModel->rowCount();
    const int ticked = m_pairModel->SelectedCount();
    QStringList hint;
    // An empty grid says it itself.
    if (rows > 0 && ticked == 0) {
        QString none = (rows == 1 ? QStringLiteral("The 1 record listed is not ticked")
                                  : QStringLiteral("None of these %1 records is ticked").arg(rows))
            + QStringLiteral(", so Post Data would post nothing: tick the ones to post in the \"Sel\" column, or "
                             "click the \"Sel\" heading to tick them all.");
        const QString others = OtherTicksText(false);
        if (!others.isEmpty())
            none += QStringLiteral(" (%1: Post Data posts only the kind on show.)").arg(others);
        hint << none;
    } else if (rows > 0) {
        hint << TickedOfListedText(rows, ticked);
    }
    // With no rows, the empty grid already shows the blocking text through SetReadyEmptyText, so
    // it is not said twice.
    const QString blocked = rows > 0 ? BlockedText() : QString();
    const QString held = ScriptHeldText();
    hint << blocked << held;
    // Empty parts are dropped so the joined text has no blank lines.
    hint.removeAll(QString());
    m_queueHint->setText(hint.join(QLatin1Char('\n')));
    m_queueHint->SetHighlighted((rows > 0 && ticked == 0) || !blocked.isEmpty() || !held.isEmpty());
    // When the activity line follows the ticks, it is refreshed with the same head so its counts
    // match the grid.
    if (m_activityTicks)
        ShowActivityWithTicks(m_activityHead);
}

void TFormMain::NoteScriptHeld(const TConduit& conduit)
{
    // Adds up the last scan of both plugins of the conduit, skipping a side with no plugin: source
    // held 2 and target held 1 give Held 3. The entry is kept only when one of the three counts is
    // above zero. Plugin names and reasons are each listed once.
    TScriptHeld held{conduit.DisplayName()};
    for (TConduitAccount side : {caSource, caTarget}) {
        if (const TAccount* plugin = conduit.Account(side)) {
            held.Held += plugin->LastScanScripts().Held;
            held.Failed += int(plugin->LastScanScripts().Failed.size());
            for (const TUnreadRecord& unread : plugin->LastScanScripts().Unread) {
                ++held.Unread;
                if (!held.UnreadFrom.contains(plugin->DisplayName()))
                    held.UnreadFrom << plugin->DisplayName();
                if (!held.UnreadWhy.contains(unread.Why))
                    held.UnreadWhy << unread.Why;
            }
        }
    }
    if (held.Held > 0 || held.Failed > 0 || held.Unread > 0)
        m_scriptHeld.push_back(held);
}

QString TFormMain::ScriptHeldText() const
{
    // Each of the three counts goes through the same lambda, chosen by a pointer to a member of
    // TScriptHeld; a count that totals zero gives no line.
    struct TCounted {
        int Total = 0;
        QString Head; // "2 records of Invoice", or "5 records"
        QString Detail; // " (2 of Customers, 3 of Invoice)" for more kinds than one
    };
    // Held 2 in Customers and 3 in Invoice give Total 5, Head "5 records" and Detail " (2 of
    // Customers, 3 of Invoice)"; a single kind with 1 gives Head "1 record of Invoice" and an
    // empty Detail.
    const auto counted = [this](int TScriptHeld::*count) {
        TCounted c;
        QStringList kinds;
        QString kind;
        for (const TScriptHeld& held : m_scriptHeld) {
            if (held.*count == 0)
                continue;
            c.Total += held.*count;
            kind = held.Kind;
            kinds << QStringLiteral("%1 of %2").arg(held.*count).arg(held.Kind);
        }
        c.Head = QString::number(c.Total) + (c.Total == 1 ? QStringLiteral(" record") : QStringLiteral(" records"));
        // With exactly one contributing kind, kind holds that kind's name. With none, Total is 0
        // and the callers below skip the line.
        if (kinds.size() == 1)
            c.Head += QStringLiteral(" of ") + kind;
        else
            c.Detail = QStringLiteral(" (") + kinds.join(QStringLiteral(", ")) + QLatin1Char(')');
        return c;
    };
    QStringList lines;
    const TCounted held = counted(&TScriptHeld::Held);
    if (held.Total > 0)
        lines << QStringLiteral("The scripts held back %1 when the conduits were last loaded%2; they are not listed.%3")
                     .arg(held.Head, held.Detail,
                          m_settings.DebugEnabled ? QStringLiteral(" The Debug Messages page names each one.")
                                                  : QString());
    const TCounted failed = counted(&TScriptHeld::Failed);
    if (failed.Total > 0)
        lines << QStringLiteral("The LoadItem script failed on %1%2, which %3 not listed; Session History says why.")
                     .arg(failed.Head, failed.Detail, failed.Total == 1 ? QStringLiteral("is") : QStringLiteral("are"));
    const TCounted unread = counted(&TScriptHeld::Unread);
    if (unread.Total > 0) {
        // The plugins and reasons are merged over all kinds, each kept once, in the order first
        // seen.
        QStringList from, why;
        for (const TScriptHeld& held : m_scriptHeld) {
            for (const QString& name : held.UnreadFrom)
                if (!from.contains(name))
                    from << name;
            for (const QString& word : held.UnreadWhy)
                if (!why.contains(word))
                    why << word;
        }
        // "1 record of Supplier Invoices could not be read from Vardun (bad date), so it is not listed"
        lines << QStringLiteral("%1%2 could not be read from %3 (%4), so %5 not listed; Session History says why.")
                     .arg(unread.Head, unread.Detail, from.join(QStringLiteral(" and ")),
                          why.join(QStringLiteral(", ")),
                          unread.Total == 1 ? QStringLiteral("it is") : QStringLiteral("they are"));
    }
    return lines.join(QLatin1Char('\n'));
}

// Counts the ticked pairs of every side-bar conduit except the one on show. Entries read "3 in
// Customers", and the first gains " more ticked" or " ticked" at its first space: "3 more ticked
// in Customers, 2 in Receipt".
QString TFormMain::OtherTicksText(bool more) const
{
    QStringList kinds;
    for (int i = 0; i < m_sideBar->count(); ++i) {
        TConduit* conduit = ConduitOfItem(m_sideBar->item(i));
        if (!conduit || conduit == ShownConduit())
            continue;
        int ticked = 0;
        for (int pair = 0; pair < conduit->PairCount(); ++pair)
            ticked += conduit->Process(pair) ? 1 : 0;
        if (ticked > 0)
            kinds << QStringLiteral("%1 in %2").arg(ticked).arg(conduit->DisplayName());
    }
    if (kinds.isEmpty())
        return QString();
    // "3 more ticked in Customers, 2 in Receipt"
    kinds.first().insert(kinds.first().indexOf(QLatin1Char(' ')),
                         more ? QStringLiteral(" more ticked") : QStringLiteral(" ticked"));
    return kinds.join(QStringLiteral(", "));
}

void TFormMain::SetReadyEmptyText(const QString& text)
{
    // The text is kept for later, while the grid's empty text shows what blocks the commands
    // whenever anything does.
    m_readyEmptyText = text;
    const QString blocked = BlockedText();
    m_syncGrid->SetEmptyText(blocked.isEmpty() ? text : blocked);
}

void TFormMain::ShowReloadOutcome()
{
    // The reload time, as HH:mm, is kept for later messages as well.
    m_reloadTime = QTime::currentTime().toString(QStringLiteral("HH:mm"));
    const QString& time = m_reloadTime;
    // With no kinds found, the empty grid says whether the scripts held records back or nothing
    // new was found at all.
    if (m_sideBar->count() == 0) {
        SetReadyEmptyText(m_scriptHeld.empty()
                              ? QStringLiteral("The reload at %1 found no new or changed records in the kinds it "
                                               "scanned: there is nothing to post.")
                                    .arg(time)
                              : QStringLiteral("The reload at %1 found nothing the scripts let through: there is "
                                               "nothing to post.")
                                    .arg(time));
        ShowActivityWithTicks(QStringLiteral("Reload at %1 found nothing to post.").arg(time));
        return;
    }
    // Counts the pairs of every listed kind: 4 in Invoice and 1 in Customers give "Reload at 09:15
    // found 5 records in 2 kinds."
    int records = 0;
    for (int i = 0; i < m_sideBar->count(); ++i)
        if (TConduit* conduit = ConduitOfItem(m_sideBar->item(i)))
            records += conduit->PairCount();
    ShowActivityWithTicks(QStringLiteral("Reload at %1 found %2 %3 in %4 %5.")
                              .arg(time)
                              .arg(records)
                              .arg(records == 1 ? QStringLiteral("record") : QStringLiteral("records"))
                              .arg(m_sideBar->count())
                              .arg(m_sideBar->count() == 1 ? QStringLiteral("kind") : QStringLiteral("kinds")));
}

namespace {

// What Post Data does with the ticked pairs of the kind on show: a pair set to "Do Not Process"
// stays as it is, so it is not counted as one to post.
QString PostsText(int ticked, int doNotProcess, const QString& kind)
{
    // Ticked 5 with 2 set to Do Not Process gives "Post Data posts 3 of the 5 ticked in Invoice; 2
    // ticked are set to Do Not Process".
    if (doNotProcess == 0)
        return QStringLiteral("Post Data posts the %1 ticked in %2").arg(ticked).arg(kind);
    if (doNotProcess == ticked)
        return QStringLiteral("Post Data posts nothing in %1: %2 set to Do Not Process (a right click on User Action "
                              "chooses another action)")
            .arg(kind,
                 ticked == 1 ? QStringLiteral("the 1 ticked is") : QStringLiteral("the %1 ticked are").arg(ticked));
    return QStringLiteral("Post Data posts %1 of the %2 ticked in %3; %4 set to Do Not Process")
        .arg(ticked - doNotProcess)
        .arg(ticked)
        .arg(kind)
        .arg(doNotProcess == 1 ? QStringLiteral("1 ticked is") : QStringLiteral("%1 ticked are").arg(doNotProcess));
}

} // namespace

// Post Data posts the kind on show alone: the count says so, and names the ticks waiting elsewhere.
QString TFormMain::TicksText() const
{
    // With no conduit on show the text holds only the other kinds' ticks. Ticks of the kind on
    // show make the others read "more ticked". A full stop is added only to text that is not
    // empty.
    TConduit* shown = ShownConduit();
    const int ticked = shown ? m_pairModel->SelectedCount() : 0;
    const QString others = OtherTicksText(ticked > 0);
    QString text;
    if (!shown)
        text = others;
    else if (m_pairModel->rowCount() == 0)
        text = QStringLiteral("Nothing is left in %1").arg(shown->DisplayName());
    else if (ticked > 0)
        text = PostsText(ticked, m_pairModel->SelectedCount(uaDoNotProcess), shown->DisplayName());
    else
        text = QStringLiteral("None is ticked in %1, so Post Data posts nothing").arg(shown->DisplayName());
    if (shown && !others.isEmpty())
        text += QStringLiteral("; ") + others;
    return text.isEmpty() ? text : text + QLatin1Char('.');
}

// The stored pointer is compared with the owned conduits and used only once it matches one, so an
// item left from removed conduits gives nullptr.
TConduit* TFormMain::ConduitOfItem(QListWidgetItem* item) const
{
    if (!item)
        return nullptr;
    void* held = item->data(Qt::UserRole).value<void*>();
    for (const auto& c : m_conduits)
        if (c.get() == held)
            return c.get();
    return nullptr;
}

void TFormMain::ShowStatus()
{
    // The memo shows the Status column of the current row, and empties when there is none.
    const QModelIndex current = m_syncGrid->currentIndex();
    m_status->setPlainText(current.isValid() ? m_pairModel->Text(current.row(), TPairModel::colStatus) : QString());
}

void TFormMain::PostData1Click()
{
    // Posting needs a current side-bar item that is also selected and a conduit on show; only that
    // conduit is posted.
    QListWidgetItem* item = m_sideBar->currentItem();
    if (!item || !item->isSelected() || !ShownConduit() || !m_started || !BothConnected())
        return;
    TConduit* conduit = ShownConduit();
    if (Refused(QStringLiteral("Post Data")) || RefusedByScripts(QStringLiteral("Post Data")))
        return;
    // With nothing ticked, the activity line and a box say so and name the ticks waiting in other
    // kinds; the window does not become busy.
    if (m_pairModel->SelectedCount() == 0) {
        const QString others = OtherTicksText(false);
        ShowActivityWithTicks(QString());
        Prompt().MessageDlg(QStringLiteral("Nothing was ticked to post")
                                + (others.isEmpty() ? QString()
                                                    : QStringLiteral("\n\n%1: Post Data posts only the kind on "
                                                                     "show, so choose each in the side bar to post "
                                                                     "its ticked records.")
                                                          .arg(others)),
                            mtInformation, mbOK);
        return;
    }
    // Busy starts only after the checks above, so their early returns need no EndBusy.
    if (!BeginBusy(bsPost, QStringLiteral("Post Data")))
        return;
    QString failure;
    TCycleReport report;
    QList<int> failedRows;
    bool scrolled = false;
    int ticked = 0;
    int doNotProcess = 0;
    {
        TWaitCursor wait;
        TProgressScope progress(this);
        progress->SetOverall(1, 1, conduit->DisplayName());
        ShowActivity(QStringLiteral("Posting %1 ...").arg(conduit->DisplayName()));
        // Posted pairs leave the conduit while the rows still point at them: no painting until refilled.
        m_syncGrid->setUpdatesEnabled(false);
        try {
            // The choices are written back to the conduit before counting and before the report
            // takes its snapshot of the loaded conduit; the model is then cleared because posting
            // removes pairs its rows point at.
            m_pairModel->KeepChoices();
            ticked = m_pairModel->SelectedCount();
            doNotProcess = m_pairModel->SelectedCount(uaDoNotProcess);
            report.Loaded(*conduit);
            // The rows would name pairs that are gone.
            m_pairModel->Clear();
            conduit->Post();
            report.Finished(*conduit);
        } catch (const std::exception& e) {
            failure = ExceptionText(e);
            AddDebug(conduit, failure);
            // A thrown post still finishes the report, with the failure text, so the outcome below
            // exists in both cases.
            report.Finished(*conduit, failure);
        }
        // Ending the busy state comes before SideBarItemClick, which refuses while busy; the
        // refill also makes the rows match the pairs left after the post.
        EndBusy();
        SideBarItemClick(item);
        // The rows still ticked for posting are the pairs that failed: the first is shown, its error
        // with it.
        for (int row = 0; row < m_pairModel->rowCount(); ++row)
            if (m_pairModel->Selected(row) && m_pairModel->UserAction(row) != uaDoNotProcess)
                failedRows << row;
        if (!failedRows.isEmpty())
            scrolled = m_syncGrid->SelectRow(failedRows.first());
        m_syncGrid->setUpdatesEnabled(true);
    }
    // The one outcome this report holds, or a default one when there is none.
    const TConduitOutcome outcome = report.Outcomes().empty() ? TConduitOutcome() : report.Outcomes().back();
    // What the LoadItem script failed at the last reload has no row and was not posted now: the
    // line above the grid counts it.
    const int failed = int(failedRows.size());
    QString text = QStringLiteral("Posting Complete: %1 posted, %2 failed").arg(outcome.Posted).arg(failed);
    // Ticked pairs set to "Do Not Process" stay as they were.
    const int untouched = ticked - outcome.Posted - failed;
    if (untouched > 0)
        text += QStringLiteral(", %1 not processed").arg(untouched)
            + (untouched == doNotProcess ? QStringLiteral(" (set to Do Not Process)") : QString());
    if (m_pairModel->rowCount() == 0)
        SetReadyEmptyText(QStringLiteral("Every record of %1 was posted.").arg(conduit->DisplayName()));
    // Ticks in the other kinds were not posted, and are not to be forgotten.
    const QString others = OtherTicksText(true);
    ShowActivityWithTicks(conduit->DisplayName() + QStringLiteral(": ") + text + FailedRowsText(failedRows, scrolled));
    if (!others.isEmpty())
        text += QStringLiteral("\n\n%1: Post Data posts only the kind on show, so choose each in the side bar to "
                               "post its ticked records.")
                    .arg(others);
    // A thrown post is told first in its own error box; the summary follows as a warning when
    // anything failed.
    if (!failure.isEmpty())
        Prompt().MessageDlg(conduit->DisplayName() + QStringLiteral(" could not be posted : ") + failure, mtError,
                            mbOK);
    Prompt().MessageDlg(text, failed > 0 || !failure.isEmpty() ? mtWarning : mtInformation, mbOK);
}

QString TFormMain::FailedRowsText(const QList<int>& rows, bool scrolled) const
{
    // Two failed rows, the first with an error, scrolled, with the memo visible give "; the first
    // failed record is selected and scrolled into view, its error below the list; the other failed
    // one is marked too: click it to see its error".
    if (rows.isEmpty())
        return QString();
    const int first = rows.first();
    // In the one-way layout the errors are a column of the grid.
    const bool below = !m_status->isHidden();
    const bool hasError = !m_pairModel->Text(first, TPairModel::colStatus).isEmpty();
    // A pair refused without a reason (a PostItem script's "no") has no mark and nothing to show.
    const bool othersMarked = std::all_of(rows.begin() + 1, rows.end(),
                                          [this](int row) { return m_pairModel->Failed(row); });
    QString text = rows.size() == 1 ? QStringLiteral("; the failed record is selected")
                                    : QStringLiteral("; the first failed record is selected");
    if (scrolled)
        text += QStringLiteral(" and scrolled into view");
    if (!hasError)
        text += QStringLiteral("; no error was given for it");
    else
        text += below ? QStringLiteral(", its error below the list")
                      : QStringLiteral(", its error in its Status column");
    if (rows.size() == 2)
        text += othersMarked ? QStringLiteral("; the other failed one is marked too: click it to see its error")
                             : QStringLiteral("; the other failed one stays ticked too");
    else if (rows.size() > 2)
        text += othersMarked ? QStringLiteral("; the others are marked too: click one to see its error")
                             : QStringLiteral("; the others stay ticked too");
    return text;
}

void TFormMain::MarkAsUpdated1Click(QAction* sender)
{
    TConduit* conduit = ShownConduit();
    if (!sender || !conduit || Refused(QStringLiteral("Changing the user action")))
        return;
    // The user action comes from the menu entry's data and is applied both to the model row and to
    // the conduit's pair for every selected row. The current cell is then set back without
    // changing the selection.
    const quint8 action = quint8(sender->data().toInt());
    TWaitCursor wait;
    const QModelIndex current = m_syncGrid->currentIndex();
    for (int row : m_syncGrid->SelectedRowNumbers()) {
        m_pairModel->SetUserAction(row, action);
        conduit->SetUserAction(m_pairModel->PairIndex(row), action);
    }
    if (current.isValid())
        m_syncGrid->selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
}

void TFormMain::SyncGridSelectedHeaderClick()
{
    if (!ShownConduit() || Refused(QStringLiteral("Ticking every pair")))
        return;
    const QModelIndex current = m_syncGrid->currentIndex();
    // Ticks or unticks every row of the kind on show, and sets the current cell back as it was.
    m_pairModel->InvertSelected();
    if (current.isValid())
        m_syncGrid->selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
}

bool TFormMain::SyncGridCellClick(const QModelIndex& index, Qt::MouseButton button, const QPoint& globalPos)
{
    TConduit* conduit = ShownConduit();
    // Only right clicks on a valid cell open a menu, and none opens while a reload, post or cycle
    // runs.
    if (button != Qt::RightButton || !index.isValid() || !conduit || Busy())
        return false;
    m_syncGrid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    switch (index.column()) {
    case TPairModel::colSrcData:
    case TPairModel::colTgtData: {
        const TConduitAccount side = index.column() == TPairModel::colSrcData ? caSource : caTarget;
        const TConduitItem* item = conduit->PairItem(side, m_pairModel->PairIndex(index.row()));
        // A side with no record, or one whose text is blank, opens no menu.
        if (!item || item->AsString().trimmed().isEmpty())
            return false;
        // The side is stored on the menu entry for ViewXMLData1Click; the entry is enabled only
        // when a data view is set.
        m_viewXMLData->setData(int(side));
        m_viewXMLData->setEnabled(static_cast<bool>(OnViewData));
        m_pmView->popup(globalPos);
        return true;
    }
    case TPairModel::colUserAction: m_pmSync->popup(globalPos); return true;
    default: return false;
    }
}

void TFormMain::pmSyncPopup()
{
    // In the one-way layout the "target updates source" and "Do Not Process" entries are hidden;
    // all other entries keep their visibility.
    const QList<QAction*> entries = m_pmSync->actions();
    for (QAction* entry : entries) {
        const int action = entry->data().toInt();
        if (action == uaTargetUpdatesSource || action == uaDoNotProcess)
            entry->setVisible(!m_edition.OneWayDisplay);
    }
}

void TFormMain::ViewXMLData1Click()
{
    TConduit* conduit = ShownConduit();
    const QModelIndex current = m_syncGrid->currentIndex();
    if (!conduit || !current.isValid() || !OnViewData || Refused(QStringLiteral("View / Edit Data")))
        return;
    // Any stored value other than caTarget means the source side.
    const TConduitAccount side = m_viewXMLData->data().toInt() == caTarget ? caTarget : caSource;
    try {
        OnViewData(conduit, m_pairModel->PairIndex(current.row()), side);
    } catch (const std::exception& e) {
        ShowError(QStringLiteral("View / Edit Data"), e);
    }
    // Ticks not yet posted survive the refill.
    for (int row = 0; row < m_pairModel->rowCount(); ++row)
        conduit->SetProcess(m_pairModel->PairIndex(row), m_pairModel->Selected(row));
    SideBarItemClick(m_sideBar->currentItem());
}
