// "Transaction Queues": reload, the side bar of conduits that found records, the pair grid, its
// pop-up menus and posting.
#include "Form_Main.h"
#include "ErrorText.h"
#include "Form_Progress.h"
#include "Form_Reload.h"
#include "Format.h"
#include "IniFile.h"
#include "PairGrid.h"
#include "Prompt.h"
#include <QAction>
#include <QApplication>
#include <QBitmap>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>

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
    explicit TProgressScope(QWidget* owner) : m_form(std::make_unique<TFormProgress>(owner))
    {
        m_form->show();
    }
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
    m_sideBar->clear();
    m_pairModel->Clear();
    m_status->clear();
    const int count = int(m_conduits.size());
    for (int i = 0; i < count; ++i) {
        TConduit* conduit = m_conduits[size_t(i)].get();
        progress->SetOverall(count, i + 1, conduit->DisplayName());
        if (ValueOf(selection, conduit->DisplayName()) != QLatin1String("1"))
            continue;
        try {
            conduit->Load();
        } catch (const std::exception& e) {
            // The other conduits still load.
            AddDebug(conduit, ErrorText(e));
            failures << conduit->DisplayName() + QStringLiteral(" : ") + ErrorText(e);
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
    TConduit* conduit = nullptr;
    if (item) {
        void* held = item->data(Qt::UserRole).value<void*>();
        for (const auto& c : m_conduits)
            if (c.get() == held)
                conduit = c.get();
    }
    m_showValues = conduit && conduit->HasDisplayValue();
    m_showDates = conduit && conduit->HasDisplayDate();
    m_syncGrid->clearSelection();
    m_pairModel->Fill(conduit);
    if (m_pairModel->rowCount() > 0)
        m_syncGrid->setCurrentIndex(m_pairModel->index(0, TPairModel::colSrcData));
    AutoSizeColumns();
    ShowStatus();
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
    if (!BeginBusy(bsPost, QStringLiteral("Post Data")))
        return;
    QString failure;
    {
        TWaitCursor wait;
        TProgressScope progress(this);
        progress->SetOverall(1, 0, conduit->DisplayName());
        // Posted pairs leave the conduit while the rows still point at them: no painting until refilled.
        m_syncGrid->setUpdatesEnabled(false);
        try {
            for (int row = 0; row < m_pairModel->rowCount(); ++row) {
                const int index = m_pairModel->PairIndex(row);
                conduit->SetProcess(index, m_pairModel->Selected(row));
                conduit->SetUserAction(index, m_pairModel->UserAction(row));
            }
            conduit->Post();
        } catch (const std::exception& e) {
            failure = ErrorText(e);
            AddDebug(conduit, failure);
        }
        EndBusy();
        SideBarItemClick(item);
        m_syncGrid->setUpdatesEnabled(true);
    }
    if (!failure.isEmpty())
        Prompt().MessageDlg(conduit->DisplayName() + QStringLiteral(" could not be posted : ") + failure, mtError, mbOK);
    Prompt().MessageDlg(QStringLiteral("Posting Complete"), mtInformation, mbOK);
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
    case TPairModel::colUserAction:
        m_pmSync->popup(globalPos);
        return true;
    default:
        return false;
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
