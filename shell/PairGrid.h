#pragma once
// The pair grid of the "Transaction Queues" page: the pair table of the conduit on show (ticks and
// user actions stay here until Post Data hands them to the conduit), its view and the footer that
// sums the two value columns.
#include "Acct_Base.h"
#include <QAbstractTableModel>
#include <QIcon>
#include <QTableView>
#include <memory>
#include <vector>

// Empty for no record; else the record's text, trimmed. A record none of whose fields is set (the
// receiving side of a failed post) says nothing rather than its kind's text with holes; a deleted
// record without text of its own (such a record, or the ":" left by joining two empty fields)
// shows its key instead.
QString ItemDisplayText(const TConduitItem* item);
// "$1,234.50" and "-$1,234.50"; an amount that rounds to zero cents shows nothing.
QString CurrencyText(double value);
// "dd/mm/yy"; empty for a date that is not after 0.
QString DisplayDateText(TDateTime date);

// The pictures of record actions (none for caRead) and of user actions.
QIcon RecordActionIcon(int action);
QIcon UserActionIcon(int userAction);
// The picture of a pair whose last post failed.
QIcon PostErrorIcon();

class TPairModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn {
        colSelected,
        colSrcAction,
        colSrcDate,
        colSrcData,
        colSrcValue,
        colUserAction,
        colTgtAction,
        colTgtDate,
        colTgtData,
        colTgtValue,
        colStatus,
        ColumnCount
    };
    // Texts of the table's string fields are cut to these lengths.
    static constexpr int DataSize = 254;
    static constexpr int SrcDateSize = 10;
    static constexpr int TgtDateSize = 20;

    explicit TPairModel(QObject* parent = nullptr);
    ~TPairModel() override;

    // Captions of the two data columns.
    void SetCaptions(const QString& source, const QString& target);
    // The user-action column's heading ("User Action").
    void SetUserActionHeading(const QString& heading);
    // One row per pair of the conduit, in pair order; every row takes the pair's tick and user
    // action. The conduit must keep its pairs unchanged until the next Fill or Clear: texts are
    // read from the pairs when a row is first shown.
    void Fill(TConduit* conduit);
    void Clear();
    TConduit* Conduit() const { return m_conduit; }
    // Hands every row's tick and user action to its pair, so that they outlive the grid.
    void KeepChoices() const;
    int SelectedCount() const;
    // Ticked rows with that user action.
    int SelectedCount(quint8 userAction) const;

    int PairIndex(int row) const;
    // The pair's last post failed: its errors are in the status, its picture in the record-action column.
    bool Failed(int row) const;
    bool Selected(int row) const;
    void SetSelected(int row, bool value);
    void InvertSelected();
    quint8 UserAction(int row) const;
    void SetUserAction(int row, quint8 value);
    QString Text(int row, int column) const; // the cell's text as shown
    double SourceTotal() const { return m_totals[caSource]; }
    double TargetTotal() const { return m_totals[caTarget]; }
    // The value of Side whose text is the longest: the largest amount, negative when any is.
    double WidestValue(TConduitAccount side) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

signals:
    void TotalsChanged();

private:
    struct Texts;
    struct Row {
        int Index = 0;
        bool Selected = false;
        bool Failed = false;
        quint8 UserAction = 0;
        quint8 SrcAction = 0;
        quint8 TgtAction = 0;
        double SrcValue = 0;
        double TgtValue = 0;
        mutable std::unique_ptr<Texts> Shown;
    };
    const Texts& TextsOf(const Row& row) const;

    TConduit* m_conduit = nullptr;
    std::vector<Row> m_rows;
    double m_totals[2] = {0, 0};
    double m_largest[2] = {0, 0};
    bool m_negative[2] = {false, false};
    QString m_captions[2];
    QString m_userActionHeading = QStringLiteral("User Action");
};

// The grid: no sorting, several rows selectable; a row grows to fit its text when it comes into
// view (measuring every row of a large conduit up front would hold up the first paint).
class QStyledItemDelegate;

class TPairGrid : public QTableView {
    Q_OBJECT
public:
    explicit TPairGrid(QWidget* parent = nullptr);
    TPairModel* PairModel() const { return m_model; }
    void SetPairModel(TPairModel* model);
    // Rows in view that have not been measured yet get the height their texts need.
    void FitVisibleRows();
    // Row current and alone selected, the grid scrolled no further than it needs to be in view
    // whole at the height it is drawn with; true when the grid scrolled.
    bool SelectRow(int row);
    // The value columns as wide as their amounts, their heading and the footer's totals.
    void FitValueColumns();
    // The user-action column for its captions on Lines lines (1 or 2), or, with 0, for its pictures
    // alone (the caption is the cell's tip) under a heading on two lines.
    void SetUserActionLines(int lines);
    int UserActionLines() const { return m_userActionLines; }
    // The width SetUserActionLines would give the column.
    int UserActionWidth(int lines) const;
    // Rows selected in the grid, in row order; the current row when none is selected.
    QList<int> SelectedRowNumbers() const;
    // The line drawn in the middle of the grid while it has no rows.
    void SetEmptyText(const QString& text);
    QString EmptyText() const { return m_emptyText; }

signals:
    // Any mouse button on a cell, after the grid has handled the press.
    void CellClicked(const QModelIndex& index, Qt::MouseButton button, const QPoint& globalPos);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Row as high as its texts need, unless it was measured already.
    void FitRow(int row);
    void ForgetMeasuredRows();
    // The heading as high as two lines, whether the user action's heading takes one or two: a
    // heading that changed its height after a post would move every row under the pointer.
    void FixHeadingHeight();
    TPairModel* m_model = nullptr;
    std::vector<bool> m_measured;
    QString m_emptyText;
    int m_userActionLines = 1;
    QStyledItemDelegate* m_centred = nullptr;
};

// Sums of the two value columns, drawn under those columns of the grid.
class TPairFooter : public QWidget {
    Q_OBJECT
public:
    explicit TPairFooter(TPairGrid* grid, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TPairGrid* m_grid;
};
