// The sync-table, debug and history pages, their exports, and the column widths of the grids.
#include "Acct_Data.h"
#include "Form_Main.h"
#include "PairGrid.h"
#include "Prompt.h"
#include "SyncTableModel.h"
#include <QActionGroup>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QStyle>
#include <QTableView>
#include <QTreeView>
#include <algorithm>

namespace {

// Data columns never shrink below this; the grid scrolls instead.
constexpr int MinimumDataWidth = 80;
// Narrower record texts than this make the user action wrap; narrower than the second, even when
// it wraps, make it show its picture alone.
constexpr int ComfortableDataWidth = 160;
constexpr int ReadableDataWidth = 110;

} // namespace

// The sync table and the log rows can run to hundreds of thousands of rows: each page is filled
// when it is the one on show (the page control refreshes on every change of page), so an
// unattended run, whose window shows the queues, never reads them.
void TFormMain::RefreshViews()
{
    try {
        // Only the sync page's rebuild is gated here; RefreshHistory reloads the session list
        // whenever the store is active, and ShowLogRows checks for the history page itself before
        // reading the log rows.
        if (m_pages->currentWidget() == m_tsSync)
            RefreshSyncView();
        RefreshHistory();
    } catch (const std::exception& e) {
        // Errors from either refresh are reported here rather than passed on; a throw from the
        // sync refresh also skips the history refresh.
        ShowError(QString(), e);
    }
}

void TFormMain::RefreshSyncView()
{
    m_syncModel->Refresh(m_store);
    m_gridSyncView->expandAll();
    // The two key columns are sized to their contents first, because AutoSizeSyncGrid gives the
    // value column whatever viewport width these two leave.
    m_gridSyncView->resizeColumnToContents(TSyncTableModel::colKey);
    m_gridSyncView->resizeColumnToContents(TSyncTableModel::colForeignKey);
    AutoSizeSyncGrid();
}

void TFormMain::RefreshHistory()
{
    // With no store, or one that is not active, the session and log grids keep whatever they last
    // showed.
    if (!m_store || !m_store->Active())
        return;
    // The selected session's ID is read before setQuery resets the model and drops the selection,
    // so the same session can be selected again; -1 means none was selected.
    const qint64 keep = SelectedSession();
    m_sessionModel->setQuery(SessionsQuery(m_store));
    // QSqlQueryModel fetches in batches; every row is fetched so that the row count is the real
    // one and a kept session beyond the first batch is still found.
    while (m_sessionModel->canFetchMore())
        m_sessionModel->fetchMore();
    // Column 0 holds the session ID, which SelectedSession reads but the grid does not show.
    m_gridSessionView->hideColumn(0);
    // The last row is the default, and a row whose ID equals the kept one replaces it; for example
    // keep = -1 selects the last row, and an empty list gives -1, so nothing is selected.
    int row = m_sessionModel->rowCount() - 1;
    for (int i = 0; i < m_sessionModel->rowCount(); ++i)
        if (keep >= 0 && m_sessionModel->index(i, 0).data().toLongLong() == keep)
            row = i;
    if (row >= 0)
        m_gridSessionView->selectRow(row);

    // Called directly so the log rows follow the new session query even when selecting a row
    // raises no selection change, as with an empty list.
    ShowLogRows();
}

void TFormMain::ShowLogRows()
{
    // The log query runs only while the history page is on show.
    if (!m_store || !m_store->Active() || m_pages->currentWidget() != m_tsHistory)
        return;
    try {
        m_logModel->setQuery(LogQuery(m_store, SelectedSession(), m_logFilter, m_logColumns));
    } catch (const std::exception& e) {
        // On a failed query the log grid is emptied rather than left with rows from an earlier
        // session or filter; AutoSizeLogGrid then finds no columns and returns.
        m_logModel->clear();
        ShowError(QString(), e);
        return;
    }
    // Every row is fetched so that the row count is complete and AutoSizeLogGrid reads the ID from
    // the real last row.
    while (m_logModel->canFetchMore())
        m_logModel->fetchMore();
    // A name the query does not return gives -1 and is skipped.
    for (const char* hidden : {"Session", "Source", "Target", "Success", "Value"}) {
        const int column = m_logModel->record().indexOf(QLatin1String(hidden));
        if (column >= 0)
            m_gridLogView->hideColumn(column);
    }
    // A filtered column says so in its heading.
    QStringList described;
    for (auto it = m_logColumns.cbegin(); it != m_logColumns.cend(); ++it) {
        const int column = m_logModel->record().indexOf(it.key());
        if (column >= 0)
            m_logModel->setHeaderData(column, Qt::Horizontal, it.key() + QStringLiteral(" (filtered)"));
        // A value over 60 characters is cut to its first 57 plus "...", giving 60 in all, so one
        // long message cannot fill the line.
        QString value = it.value();
        if (value.size() > 60)
            value = value.left(57) + QStringLiteral("...");
        described << QStringLiteral("%1 is \"%2\"").arg(it.key(), value.simplified());
    }
    // The text is set even with no filters, but the line and its clear button are shown only while
    // at least one column filter is set.
    m_logFilterLine->setText(QStringLiteral("Only rows where ") + described.join(QStringLiteral(" and ")));
    m_logFilterLine->setVisible(!m_logColumns.isEmpty());
    m_clearLogColumns->setVisible(!m_logColumns.isEmpty());
    // Widths come last, since a heading that gained " (filtered)" has a wider size hint that
    // AutoSizeLogGrid uses.
    AutoSizeLogGrid();
}

void TFormMain::SetLogColumnFilter(const QString& column, const QString& value)
{
    // A column outside LogFilterColumns is ignored and nothing is reloaded.
    if (!LogFilterColumns().contains(column))
        return;
    // An empty value removes the column's filter; the "(All)" menu entry relies on this.
    if (value.isEmpty())
        m_logColumns.remove(column);
    else
        m_logColumns.insert(column, value);
    ShowLogRows();
}

void TFormMain::ClearLogColumnFilters()
{
    m_logColumns.clear();
    ShowLogRows();
}

QMenu* TFormMain::LogColumnMenu(int section)
{
    // The clicked section is mapped to its field name, so hidden or reordered columns still
    // resolve by name.
    const QString column = m_logModel->record().fieldName(section);
    if (!LogFilterColumns().contains(column))
        return nullptr;
    // The values of the rows as they would be without this column's own filter.
    TLogColumnFilters others = m_logColumns;
    // The menu lists the values left by every other filter but this column's own, so the user can
    // switch to another value of the same column.
    others.remove(column);
    QStringList values;
    try {
        QSqlQuery query = LogQuery(m_store, SelectedSession(), m_logFilter, others);
        const int field = query.record().indexOf(column);
        // Scanning stops at 200 distinct non-empty values, so values found only after that are not
        // offered; duplicates are skipped with a linear search.
        while (query.next() && values.size() < 200) {
            const QString value = query.value(field).toString();
            if (!value.isEmpty() && !values.contains(value))
                values << value;
        }
    } catch (const std::exception& e) {
        ShowError(QString(), e);
        return nullptr;
    }
    // ID values stay in query order; sorting them as text would put "10" before "9".
    if (column != QLatin1String("ID"))
        values.sort(Qt::CaseInsensitive);
    // Only one menu lives at a time: the previous one is deleted before the window gets a new one.
    delete m_logColumnMenu;
    m_logColumnMenu = new QMenu(this);
    m_logColumnMenu->setObjectName(QStringLiteral("LogColumnMenu"));
    // A QActionGroup is exclusive by default, so at most one entry shows as checked.
    auto* group = new QActionGroup(m_logColumnMenu);
    QAction* all = m_logColumnMenu->addAction(QStringLiteral("(All)"));
    all->setCheckable(true);
    all->setChecked(!m_logColumns.contains(column));
    group->addAction(all);
    connect(all, &QAction::triggered, this, [this, column] { SetLogColumnFilter(column, QString()); });
    m_logColumnMenu->addSeparator();
    for (const QString& value : values) {
        // The caption is simplified and cut to 80 characters, and each "&" is doubled so Qt does
        // not read it as a shortcut; the full value is kept in the action's data and in the
        // lambda.
        QString caption = value.simplified();
        if (caption.size() > 80)
            caption = caption.left(77) + QStringLiteral("...");
        QAction* entry = m_logColumnMenu->addAction(caption.replace(QLatin1Char('&'), QStringLiteral("&&")));
        entry->setData(value);
        entry->setCheckable(true);
        entry->setChecked(m_logColumns.value(column) == value);
        group->addAction(entry);
        connect(entry, &QAction::triggered, this, [this, column, value] { SetLogColumnFilter(column, value); });
    }
    return m_logColumnMenu;
}

void TFormMain::ShowNewestSession()
{
    // Does nothing when the store is inactive or there are no sessions.
    if (!m_store || !m_store->Active() || m_sessionModel->rowCount() == 0)
        return;
    m_gridSessionView->selectRow(m_sessionModel->rowCount() - 1);
    m_gridSessionView->scrollToBottom();
    ShowLogRows();
}

qint64 TFormMain::SelectedSession() const
{
    if (!m_gridSessionView || !m_gridSessionView->selectionModel())
        return -1;
    const QModelIndexList rows = m_gridSessionView->selectionModel()->selectedRows(0);
    if (rows.isEmpty())
        return -1;
    // Reads column 0 of the first selected row; -1 is returned when there is no view, no selection
    // model or no selection.
    return m_sessionModel->index(rows.first().row(), 0).data().toLongLong();
}

QString TFormMain::SelectedSessionName() const
{
    if (!m_gridSessionView || !m_gridSessionView->selectionModel())
        return QString();
    const QModelIndexList rows = m_gridSessionView->selectionModel()->selectedRows(0);
    // Column 1 of the first selected row, or an empty string when nothing is selected.
    return rows.isEmpty() ? QString() : m_sessionModel->index(rows.first().row(), 1).data().toString();
}

void TFormMain::SetLogFilter(TLogFilter filter)
{
    m_logFilter = filter;
    // setChecked raises toggled but not clicked, and clicked is what calls this method, so syncing
    // the button here does not call it again.
    QRadioButton* button = filter == lfSuccessfulPosts ? m_rbSuccess : filter == lfFailedPosts ? m_rbFailure : m_rbAll;
    if (!button->isChecked())
        button->setChecked(true);
    RefreshViews();
}

bool TFormMain::ExportHistory(const QString& fileName)
{
    // Passes the same session, filter and column filters that the log grid's query takes.
    return SaveLines(HistoryExportLines(m_store, SelectedSession(), m_logFilter, m_logColumns), fileName);
}

bool TFormMain::ExportDebug(const QString& fileName)
{
    return SaveLines(m_debug->ExportLines(), fileName);
}

void TFormMain::ExportHistoryClick()
{
    // The proposed name is built from the selected session and the filter, in the profile
    // directory.
    const QString proposed = ProfileDir() + HistoryExportFileName(SelectedSessionName(), m_logFilter);
    const QString fileName = QFileDialog::getSaveFileName(this, QString(), proposed,
                                                          QStringLiteral("Tab-Delimited Text Files (*.txt)"));
    if (fileName.isEmpty())
        return;
    // The chosen name is remembered even if writing fails, and becomes the debug export's proposed
    // name.
    m_lastExportName = QFileInfo(fileName).fileName();
    try {
        // A false return is shown as an error message; exceptions go to ShowError.
        if (!ExportHistory(fileName))
            Prompt().MessageDlg(QStringLiteral("Unable to write ") + fileName, mtError, mbOK);
    } catch (const std::exception& e) {
        ShowError(QString(), e);
    }
}

void TFormMain::ExportDebugClick()
{
    const QString fileName = QFileDialog::getSaveFileName(this, QString(), ProfileDir() + m_lastExportName,
                                                          QStringLiteral("Tab-Delimited Text Files (*.txt)"));
    if (fileName.isEmpty())
        return;
    m_lastExportName = QFileInfo(fileName).fileName();
    // Unlike the history export, exceptions here are not caught in this method.
    if (!ExportDebug(fileName))
        Prompt().MessageDlg(QStringLiteral("Unable to write ") + fileName, mtError, mbOK);
}

// ---- column widths ---------------------------------------------------------------------------------

void TFormMain::AutoSizeColumns()
{
    AutoSizePairGrid();
    AutoSizeSyncGrid();
    AutoSizeLogGrid();
    AutoSizeDebugGrid();
}

void TFormMain::AutoSizePairGrid()
{
    TPairGrid* grid = m_syncGrid;
    // In the two-way layout the status column is hidden and the target action and data columns are
    // shown; the one-way layout does the opposite.
    const bool twoWay = !m_edition.OneWayDisplay;
    grid->setColumnHidden(TPairModel::colStatus, twoWay);
    for (int column : {TPairModel::colTgtAction, TPairModel::colTgtData})
        grid->setColumnHidden(column, !twoWay);
    grid->setColumnHidden(TPairModel::colSrcValue, !m_showValues);
    // Target values and dates show only in the two-way layout and only when their toggle is on.
    grid->setColumnHidden(TPairModel::colTgtValue, !(twoWay && m_showValues));
    grid->setColumnHidden(TPairModel::colSrcDate, !m_showDates);
    grid->setColumnHidden(TPairModel::colTgtDate, !(twoWay && m_showDates));

    // Every column in view at the window's own size: the amounts as wide as they are, and the user
    // action wrapped into more lines, at last its picture alone, while the record texts would be
    // squeezed.
    grid->FitValueColumns();
    // The widths of the visible fixed columns are summed after FitValueColumns has sized the
    // amounts.
    int fixed = 0;
    for (int column :
         {TPairModel::colSelected, TPairModel::colSrcAction, TPairModel::colTgtAction, TPairModel::colSrcValue,
          TPairModel::colTgtValue, TPairModel::colSrcDate, TPairModel::colTgtDate})
        if (!grid->isColumnHidden(column))
            fixed += grid->columnWidth(column);
    int lines = 0;
    // Tries one line and then two, keeping the first whose share of the width left is wide enough;
    // for example a viewport of 900, fixed 300 and a one-line user action of 200 give
    // (900-300-200)/2 = 200 >= 160, so one line; if neither fits, lines stays 0.
    for (const auto& [tried, wanted] : {std::pair(1, ComfortableDataWidth), std::pair(2, ReadableDataWidth)})
        if ((grid->viewport()->width() - fixed - grid->UserActionWidth(tried)) / (twoWay ? 2 : 3) >= wanted) {
            lines = tried;
            break;
        }
    grid->SetUserActionLines(lines);
    // Computed from the user action's width after SetUserActionLines has changed it.
    const int free = grid->viewport()->width() - fixed - grid->columnWidth(TPairModel::colUserAction);
    const int shared = twoWay ? TPairModel::colTgtData : TPairModel::colStatus;
    // Two-way with free = 601 gives 300 to source data and 300 to target data; one-way with free =
    // 600 gives 399 to source data and 200 to the status column.
    const int first = twoWay ? free / 2 : free / 3;
    const int data = twoWay ? first : free - first - 1;
    const int other = twoWay ? free - first - 1 : first;
    // A floor of 80 can make the columns wider than the viewport; the grid then scrolls.
    grid->setColumnWidth(TPairModel::colSrcData, std::max(MinimumDataWidth, data));
    grid->setColumnWidth(shared, std::max(MinimumDataWidth, other));
    m_status->setVisible(twoWay);
    m_footer->setVisible(m_showValues);
    m_footer->update();
}

void TFormMain::AutoSizeSyncGrid()
{
    QTreeView* grid = m_gridSyncView;
    const int fixed = grid->columnWidth(TSyncTableModel::colKey) + grid->columnWidth(TSyncTableModel::colForeignKey);
    // The value column takes what the key columns leave, never less than 80.
    grid->setColumnWidth(TSyncTableModel::colValue, std::max(MinimumDataWidth, grid->viewport()->width() - fixed));
}

void TFormMain::AutoSizeLogGrid()
{
    const QSqlRecord record = m_logModel->record();
    const int id = record.indexOf(QStringLiteral("ID"));
    const int conduit = record.indexOf(QStringLiteral("Conduit"));
    const int name = record.indexOf(QStringLiteral("Name"));
    const int message = record.indexOf(QStringLiteral("Message"));
    // Columns are found by name; if any is missing, as after a failed query cleared the model,
    // widths are left alone.
    if (id < 0 || conduit < 0 || name < 0 || message < 0)
        return;
    QTableView* grid = m_gridLogView;
    QHeaderView* header = grid->horizontalHeader();
    // As wide as their heading (which says when its column is filtered) and their values, those out
    // of view too (the largest number is the last row's; the kinds are the conduits'): the room left
    // goes to the name and the message.
    const QFontMetrics metrics = grid->fontMetrics();
    // The padding is twice the focus frame's horizontal margin plus one, plus 4 more.
    const int padding = 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1) + 4;
    int idWidth = 0;
    if (const int rows = m_logModel->rowCount(); rows > 0)
        idWidth = metrics.horizontalAdvance(m_logModel->index(rows - 1, id).data().toString()) + padding;
    int conduitWidth = 0;
    for (const auto& c : m_conduits)
        conduitWidth = std::max(conduitWidth, metrics.horizontalAdvance(c->DisplayName()) + padding);
    const QAbstractItemView* view = grid; // the contents' width is public there
    for (const auto& [column, width] : {std::pair(id, idWidth), std::pair(conduit, conduitWidth)})
        grid->setColumnWidth(column,
                             std::max({width, header->sectionSizeHint(column), view->sizeHintForColumn(column)}));
    // The rest is split with any odd pixel going to the message: free = 501 gives 250 to the name
    // and 251 to the message, each floored at 80 and at its heading's hint.
    const int free = grid->viewport()->width() - grid->columnWidth(id) - grid->columnWidth(conduit);
    grid->setColumnWidth(name, std::max({MinimumDataWidth, header->sectionSizeHint(name), free / 2}));
    grid->setColumnWidth(message, std::max({MinimumDataWidth, header->sectionSizeHint(message), free - free / 2}));
}

void TFormMain::AutoSizeDebugGrid()
{
    QTableView* grid = m_gridDebug;
    const int free = grid->viewport()->width() - grid->columnWidth(0) - grid->columnWidth(1);
    // Columns 0 and 1 keep their widths and column 2 takes the rest, never less than 80.
    grid->setColumnWidth(2, std::max(MinimumDataWidth, free));
}

void TFormMain::FitSideBarItems()
{
    const QSize cell(m_sideBar->viewport()->width(), m_sideBar->gridSize().height());
    // Returns when the viewport has no width yet or the cell is unchanged, so item sizes are only
    // reset on a real width change.
    if (cell.width() <= 0 || cell == m_sideBar->gridSize())
        return;
    m_sideBar->setGridSize(cell);
    for (int i = 0; i < m_sideBar->count(); ++i)
        m_sideBar->item(i)->setSizeHint(cell);
}

bool TFormMain::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize) {
        // Each viewport watched here had this filter installed when its page was built; a resize
        // sizes only that grid.
        if (watched == m_syncGrid->viewport())
            AutoSizePairGrid();
        else if (watched == m_gridSyncView->viewport())
            AutoSizeSyncGrid();
        else if (watched == m_gridLogView->viewport())
            AutoSizeLogGrid();
        else if (watched == m_gridDebug->viewport())
            AutoSizeDebugGrid();
        else if (watched == m_sideBar->viewport())
            FitSideBarItems();
    }
    // The event always goes on to the base class, so the filter never swallows it.
    return QMainWindow::eventFilter(watched, event);
}
