#pragma once
// "Match Card ID's": lines up the records of one kind that already exist on both sides before the
// first synchronisation, by equal ID or by equal description, and writes the IDs of the "from"
// side into the matched records of the "to" side. Meant for cards, employees and code lists.
#include "Acct_Base.h"
#include "Prompt.h"
#include <QAbstractTableModel>
#include <QDialog>
#include <QHash>
#include <QSortFilterProxyModel>
#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QTableView;

// The ID of a record: EmployeeID, CardID or CodeID; "ERROR" for other kinds.
QString MatchID(const TConduitItem* item);
// The employee's full name, the card's text or the code's description; "ERROR" for other kinds.
QString MatchDescription(const TConduitItem* item);
// Sets the property MatchID reads; nothing for other kinds.
void SetMatchID(TConduitItem* item, const QString& id);
// Why the plugin cannot give a record of this kind another ID by updating it; empty when it can.
// Vardun keeps the ID of a record it holds (its other records refer to it by that ID); MYOB files
// cards and employees under their card ID while it identifies cards by card ID ([General]
// UseCardID, on by default), and accounts under their number, so a new ID there would add a second
// record instead of changing this one.
QString IDChangeRefusal(TAccount* plugin, TConduitItemClass itemClass);

struct TMatchRow {
    QString Description;
    QString ID;
    bool Matched = false;
};

// One side's table. In the right ("to") table an unmatched row with an ID is red.
class TMatchTable : public QAbstractTableModel {
    Q_OBJECT
public:
    TMatchTable(bool isTarget, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    const std::vector<TMatchRow>& Rows() const { return m_rows; }
    const TMatchRow& Row(int row) const { return m_rows.at(size_t(row)); }
    void Append(const TMatchRow& row);
    void SetRow(int row, const QString& id, bool matched);
    void Clear();

    static const QColor MatchedColour; // lime
    static const QColor UnmatchedColour; // red

private:
    bool m_isTarget;
    std::vector<TMatchRow> m_rows;
};

// "Show": every row, the rows not matched, or the matched rows.
class TMatchFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    enum Mode { AllRecords, UnmatchedRecords, MatchedRecords };
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void SetMode(Mode mode);
    Mode CurrentMode() const { return m_mode; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    Mode m_mode = AllRecords;
};

class TFormMatchID : public QDialog {
    Q_OBJECT
public:
    TFormMatchID(TAccount* source, TAccount* target, QWidget* parent = nullptr);
    ~TFormMatchID() override;

    // Lists the conduits for which either direction applies.
    void FormShow();
    void cbClassesChange();
    void cbActionChange();
    void BitBtn1Click(); // Reload Data
    void cbShowPropertiesChange();
    // Match Record. Refused with a message when another right record holds the ID or is matched
    // to it, or when the receiving plugin cannot give its record another ID.
    void SpeedButton1Click();
    void SpeedButton2Click(); // Release Record
    // Match All Records; leaves out IDs held or matched elsewhere, refused as Match Record is.
    void SpeedButton3Click();
    // Process Now: each matched right record whose ID changes is written through the receiving
    // plugin, unless that plugin's settings keep the kind from being updated; the records are read
    // again to see that each took its ID. What was written and what failed, with the reasons, goes
    // to a message, the status line and the session history (one line per record).
    void SpeedButton4Click();
    void FormClose();

    // Of the last Process Now: IDs written, IDs that failed, matched records that had their ID.
    int LastWritten() const { return m_written; }
    int LastFailed() const { return m_failed; }
    int LastUnchanged() const { return m_unchanged; }
    QLabel* Status() const { return m_status; }

    QComboBox* Classes() const { return m_cbClasses; }
    QComboBox* Directions() const { return m_cbAction; }
    QComboBox* ShowFilter() const { return m_cbShow; }
    QTableView* SourceGrid() const { return m_gridSource; }
    QTableView* TargetGrid() const { return m_gridTarget; }
    TMatchTable* SourceTable() const { return m_memSource; }
    TMatchTable* TargetTable() const { return m_memTarget; }
    TConduitItem* TargetItem(int row) const;
    // Current rows as rows of the tables (-1 when none); setting one makes it current in its grid.
    int CurrentSourceRow() const;
    int CurrentTargetRow() const;
    void SetCurrentSourceRow(int row);
    void SetCurrentTargetRow(int row);

protected:
    void done(int result) override;

private:
    TConduitClass ChosenClass() const;
    void EmptyTables();
    // Rows from one plugin's match dataset, as records of the kind.
    void LoadSide(TAccount* plugin, TConduit* conduit, TConduitAccount side, bool target);
    bool RefusedMatch(int targetRow, const QString& id);
    void Refuse(const QString& message);
    int SourceRowWithID(const QString& id, bool unmatchedOnly) const;
    struct TWrite;
    // Reads the receiving side again and fails each write whose record does not hold its new ID.
    void CheckWritten(std::vector<TWrite>& writes, QStringList& notes);
    // A line of the session history, as the receiving plugin's post result.
    void LogResult(const QString& name, const QString& message, bool success);
    void Report(const QString& status, const QString& message, TMsgDlgType type);

    TAccount* m_source;
    TAccount* m_target;
    TAccount* m_from = nullptr; // of the loaded tables
    TAccount* m_to = nullptr;
    TConduitItemClass m_loadedClass = nullptr;
    // Of the loaded tables, for the receiving plugin's BeforeLoad and the history lines.
    std::unique_ptr<TConduit> m_conduit;
    std::vector<std::unique_ptr<TConduitItem>> m_sourceItems;
    std::vector<std::unique_ptr<TConduitItem>> m_targetItems;
    QHash<QString, std::vector<int>> m_sourceByID;
    int m_written = 0;
    int m_failed = 0;
    int m_unchanged = 0;

    QComboBox* m_cbClasses;
    QComboBox* m_cbAction;
    QComboBox* m_cbShow;
    QLabel* m_lblFrom;
    QLabel* m_lblTo;
    TMatchTable* m_memSource;
    TMatchTable* m_memTarget;
    TMatchFilter* m_filterSource;
    TMatchFilter* m_filterTarget;
    QTableView* m_gridSource;
    QTableView* m_gridTarget;
    QLabel* m_status;
};
