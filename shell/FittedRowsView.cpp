/*
 * Table view that fits each row's height to its wrapped text only when that row is painted. Every
 * model change that can move or rewrap rows, and every column resize, clears the per-row
 * "measured" flags. paintEvent then measures just the unmeasured rows in view before Qt paints
 * them.
 */
#include "FittedRowsView.h"
#include <QHeaderView>

TFittedRowsView::TFittedRowsView(QWidget* parent) : QTableView(parent)
{
    setWordWrap(true);
    // Interactive leaves row heights to setRowHeight; a contents-based mode would measure every
    // row itself.
    verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // A column of a new width wraps its texts anew.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, &TFittedRowsView::ForgetMeasuredRows);
}

void TFittedRowsView::setModel(QAbstractItemModel* model)
{
    // Drops the old model's links to this view, so its later changes no longer clear the flags.
    if (QAbstractItemModel* old = QTableView::model())
        disconnect(old, nullptr, this, nullptr);
    QTableView::setModel(model);
    if (model) {
        connect(model, &QAbstractItemModel::modelReset, this, &TFittedRowsView::ForgetMeasuredRows);
        connect(model, &QAbstractItemModel::rowsInserted, this, &TFittedRowsView::ForgetMeasuredRows);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &TFittedRowsView::ForgetMeasuredRows);
        connect(model, &QAbstractItemModel::layoutChanged, this, &TFittedRowsView::ForgetMeasuredRows);
    }
    ForgetMeasuredRows();
}

void TFittedRowsView::ForgetMeasuredRows()
{
    // One flag per model row, all false, and a repaint so the rows in view are measured again.
    m_measured.assign(size_t(model() ? model()->rowCount() : 0), false);
    viewport()->update();
}

void TFittedRowsView::FitVisibleRows()
{
    const QAbstractItemModel* rows = model();
    if (!rows || rows->rowCount() == 0)
        return;
    // Covers a row count that changed without any of the connected signals.
    if (m_measured.size() != size_t(rows->rowCount()))
        m_measured.assign(size_t(rows->rowCount()), false);
    const int bottom = viewport()->height();
    const int base = verticalHeader()->defaultSectionSize();
    // The style measures wrapped text without room above and below it: a row of several lines gets
    // the room of a row of one.
    const int padding = std::max(0, base - fontMetrics().height());
    // Starts at the top row in view, or row 0 when rowAt finds none, and stops at the first row
    // below the viewport.
    for (int row = std::max(0, rowAt(0)); row < rows->rowCount() && rowViewportPosition(row) < bottom; ++row) {
        if (m_measured[size_t(row)])
            continue;
        // Flagged even when the height stays, so the row is not measured again until the flags are
        // cleared.
        m_measured[size_t(row)] = true;
        const int height = std::max(base, sizeHintForRow(row) + padding);
        if (height != rowHeight(row))
            setRowHeight(row, height);
    }
}

void TFittedRowsView::paintEvent(QPaintEvent* event)
{
    // Heights are fitted first, so this paint already uses them.
    FitVisibleRows();
    QTableView::paintEvent(event);
}
