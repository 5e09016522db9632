// "Transaction Queues": reload, the side bar of conduits that found records, the pair grid, its
// pop-up menus and posting.
#include "CycleReport.h"
#include "Errors.h"
#include "Form_Main.h"
#include "Form_Progress.h"
#include "Form_Reload.h"
#include "Format.h"
#include "IniFile.h"
#include "PairGrid.h"
#include "Prompt.h"
#include <QAction>
#include <QApplication>
#include <QBitmap>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTime>

namespace {

// The hourglass for the life of the object.
class TWaitCursor {
public:
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

// The progress window, closed and freed on every way out.
class TProgressScope {
public:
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

TConduit* TFormMain::ShownConduit() const
{
    return m_pairModel ? m_pairModel->Conduit() : nullptr;
}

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
    if (!m_started || !BothConnected() || !BeginBusy(bsReload, QStringLiteral("Reload Data")))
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
    EndBusy();
    if (!loaded)
        return;
    if (m_sideBar->count() > 0) {
        m_sideBar->setCurrentRow(0);
        SideBarItemClick(m_sideBar->item(0));
    }
    ShowReloadOutcome(true);
    if (!failures.isEmpty())
        Prompt().MessageDlg(QStringLiteral("These conduits could not be loaded:\n") + failures.join(QLatin1Char('\n')),
                            mtError, mbOK);
    Prompt().MessageDlg(QStringLiteral("Reload Complete"), mtInformation, mbOK);
}

bool TFormMain::ReloadConduits(QStringList& failures)
{
    QStringList selection;
    if (m_settings.ConduitFilter) {
        TFormReload dialog(m_conduits, m_conduitSelection, ProgramSettingsFileName(), this);
        const int result = RunDialog(dialog);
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
    m_sideBar->clear();
    m_pairModel->Clear();
    m_status->clear();
    const int count = int(m_conduits.size());
    for (int i = 0; i < count; ++i) {
        TConduit* conduit = m_conduits[size_t(i)].get();
        progress->SetOverall(count, i + 1, conduit->DisplayName());
        if (ValueOf(selection, conduit->DisplayName()) != QLatin1String("1"))
            continue;
        // One side is scanned, then the other.
        progress->SetPhase(0, 2);
        try {
            conduit->Load();
        } catch (const std::exception& e) {
            // The other conduits still load.
            AddDebug(conduit, ExceptionText(e));
            failures << conduit->DisplayName() + QStringLiteral(" : ") + ExceptionText(e);
        }
        for (int pair = 0; pair < conduit->PairCount(); ++pair)
            conduit->SetProcess(pair, m_settings.ProcessDefault);
        if (conduit->PairCount() > 0)
            AddSideBarItem(conduit);
    }
    return true;
}

void TFormMain::SideBarItemClick(QListWidgetItem* item)
{
    if (Refused(QStringLiteral("Showing a conduit")))
        return;
    TConduit* conduit = ConduitOfItem(item);
    m_showValues = conduit && conduit->HasDisplayValue();
    m_showDates = conduit && conduit->HasDisplayDate();
    m_syncGrid->clearSelection();
    // Ticks and user actions of the kind on show stay with its pairs while another kind is shown.
    m_pairModel->KeepChoices();
    m_pairModel->Fill(conduit);
    if (m_pairModel->rowCount() > 0)
        m_syncGrid->setCurrentIndex(m_pairModel->index(0, TPairModel::colSrcData));
    AutoSizeColumns();
    ShowStatus();
    ShowTickHint();
}

void TFormMain::ShowTickHint()
{
    const int rows = m_pairModel->rowCount();
    QString hint;
    if (rows > 0 && m_pairModel->SelectedCount() == 0)
        hint = QStringLiteral("None of these %1 records is ticked, so Post Data would post nothing: tick the ones "
                              "to post in the \"Sel\" column, or click the \"Sel\" heading to tick them all.")
                   .arg(rows);
    m_queueHint->setText(hint);
    m_queueHint->setVisible(!hint.isEmpty());
    if (m_activityIsReload)
        ShowReloadOutcome(false);
}

void TFormMain::ShowReloadOutcome(bool justReloaded)
{
    if (justReloaded)
        m_reloadTime = QTime::currentTime().toString(QStringLiteral("HH:mm"));
    const QString& time = m_reloadTime;
    if (m_sideBar->count() == 0) {
        m_syncGrid->SetEmptyText(QStringLiteral("The reload at %1 found no new or changed records in the kinds it "
                                                "scanned: there is nothing to post.")
                                     .arg(time));
        ShowActivity(QStringLiteral("Reload at %1 found nothing to post.").arg(time));
        return;
    }
    int records = 0, ticked = 0;
    for (int i = 0; i < m_sideBar->count(); ++i) {
        TConduit* conduit = ConduitOfItem(m_sideBar->item(i));
        if (!conduit)
            continue;
        records += conduit->PairCount();
        // The ticks of the kind on show are the grid's until it is left.
        if (conduit == ShownConduit()) {
            ticked += m_pairModel->SelectedCount();
            continue;
        }
        for (int pair = 0; pair < conduit->PairCount(); ++pair)
            ticked += conduit->Process(pair) ? 1 : 0;
    }
    QString text = QStringLiteral("Reload at %1 found %2 %3 in %4 %5; %6 ticked to post.")
                       .arg(time)
                       .arg(records)
                       .arg(records == 1 ? QStringLiteral("record") : QStringLiteral("records"))
                       .arg(m_sideBar->count())
                       .arg(m_sideBar->count() == 1 ? QStringLiteral("kind") : QStringLiteral("kinds"))
                       .arg(ticked);
    if (ticked == 0)
        text += QStringLiteral(" Tick records in the \"Sel\" column, or click its heading to tick them all.");
    ShowActivity(text);
    m_activityIsReload = true;
}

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
    const QModelIndex current = m_syncGrid->currentIndex();
    m_status->setPlainText(current.isValid() ? m_pairModel->Text(current.row(), TPairModel::colStatus) : QString());
}

void TFormMain::PostData1Click()
{
    QListWidgetItem* item = m_sideBar->currentItem();
    if (!item || !item->isSelected() || !ShownConduit() || !m_started || !BothConnected())
        return;
    TConduit* conduit = ShownConduit();
    if (m_pairModel->SelectedCount() == 0) {
        if (Refused(QStringLiteral("Post Data")))
            return;
        ShowActivity(QStringLiteral("Nothing was ticked to post in %1.").arg(conduit->DisplayName()));
        Prompt().MessageDlg(QStringLiteral("Nothing was ticked to post"), mtInformation, mbOK);
        return;
    }
    if (!BeginBusy(bsPost, QStringLiteral("Post Data")))
        return;
    QString failure;
    TCycleReport report;
    int ticked = 0;
    {
        TWaitCursor wait;
        TProgressScope progress(this);
        progress->SetOverall(1, 1, conduit->DisplayName());
        ShowActivity(QStringLiteral("Posting %1 ...").arg(conduit->DisplayName()));
        // Posted pairs leave the conduit while the rows still point at them: no painting until refilled.
        m_syncGrid->setUpdatesEnabled(false);
        try {
            m_pairModel->KeepChoices();
            ticked = m_pairModel->SelectedCount();
            report.Loaded(*conduit);
            // The rows would name pairs that are gone.
            m_pairModel->Clear();
            conduit->Post();
            report.Finished(*conduit);
        } catch (const std::exception& e) {
            failure = ExceptionText(e);
            AddDebug(conduit, failure);
            report.Finished(*conduit, failure);
        }
        EndBusy();
        SideBarItemClick(item);
        m_syncGrid->setUpdatesEnabled(true);
    }
    const TConduitOutcome outcome = report.Outcomes().empty() ? TConduitOutcome() : report.Outcomes().back();
    QString text = QStringLiteral("Posting Complete: %1 posted, %2 failed").arg(outcome.Posted).arg(outcome.Failed);
    // Ticked pairs set to "Do Not Process" stay as they were.
    const int untouched = ticked - outcome.Posted - outcome.Failed;
    if (untouched > 0)
        text += QStringLiteral(", %1 not processed").arg(untouched);
    ShowActivity(conduit->DisplayName() + QStringLiteral(": ") + text
                 + (outcome.Failed > 0 ? QStringLiteral(" (the failed records stay in the list, marked; their errors "
                                                        "show below it)")
                                       : QString()));
    if (m_pairModel->rowCount() == 0)
        m_syncGrid->SetEmptyText(QStringLiteral("Every record of %1 was posted.").arg(conduit->DisplayName()));
    if (!failure.isEmpty())
        Prompt().MessageDlg(conduit->DisplayName() + QStringLiteral(" could not be posted : ") + failure, mtError,
                            mbOK);
    Prompt().MessageDlg(text, outcome.Failed > 0 || !failure.isEmpty() ? mtWarning : mtInformation, mbOK);
}

void TFormMain::MarkAsUpdated1Click(QAction* sender)
{
    TConduit* conduit = ShownConduit();
    if (!sender || !conduit || Refused(QStringLiteral("Changing the user action")))
        return;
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
    m_pairModel->InvertSelected();
    if (current.isValid())
        m_syncGrid->selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
}

bool TFormMain::SyncGridCellClick(const QModelIndex& index, Qt::MouseButton button, const QPoint& globalPos)
{
    TConduit* conduit = ShownConduit();
    if (button != Qt::RightButton || !index.isValid() || !conduit || Busy())
        return false;
    m_syncGrid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    switch (index.column()) {
    case TPairModel::colSrcData:
    case TPairModel::colTgtData: {
        const TConduitAccount side = index.column() == TPairModel::colSrcData ? caSource : caTarget;
        const TConduitItem* item = conduit->PairItem(side, m_pairModel->PairIndex(index.row()));
        if (!item || item->AsString().trimmed().isEmpty())
            return false;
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
