#pragma once
// The sync table's links as a tree: record class, then plugin package, then one row per link
// (Key, Value, ForeignKey).
#include <QStandardItemModel>

class TAcctData;

class TSyncTableModel : public QStandardItemModel {
    Q_OBJECT
public:
    enum TColumn { colKey, colValue, colForeignKey };
    explicit TSyncTableModel(QObject* parent = nullptr);
    // Reads the table again; empty when the store is not open. EDatabaseError when reading fails.
    void Refresh(TAcctData* store);
};
