#pragma once
// A table whose rows grow to the height of their wrapped texts as they come into view: measuring
// every row of a long table up front would hold up its first paint.
#include <QTableView>
#include <vector>

class TFittedRowsView : public QTableView {
    Q_OBJECT
public:
    explicit TFittedRowsView(QWidget* parent = nullptr);
    void setModel(QAbstractItemModel* model) override;
    // Rows in view that have not been measured yet get the height their texts need at the
    // columns' widths, never less than a row of one line.
    void FitVisibleRows();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void ForgetMeasuredRows();
    std::vector<bool> m_measured;
};
