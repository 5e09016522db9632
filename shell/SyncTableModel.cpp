/*
 * Shows the sync table as a three-level item tree: a top row per category, a row per package under
 * it, and one three-column link row under each package. Refresh rebuilds the whole tree on every
 * call. It relies on the query's ORDER BY Category, Package, Key, so each group arrives as one
 * contiguous run.
 */
#include "SyncTableModel.h"
#include "Acct_Data.h"
#include "Errors.h"
#include <QSqlError>
#include <QSqlQuery>

TSyncTableModel::TSyncTableModel(QObject* parent) : QStandardItemModel(parent)
{
    setHorizontalHeaderLabels({QStringLiteral("Key"), QStringLiteral("Value"), QStringLiteral("ForeignKey")});
}

void TSyncTableModel::Refresh(TAcctData* store)
{
    // Clearing comes first, so a null or closed store leaves an empty model rather than stale
    // rows.
    removeRows(0, rowCount());
    if (!store || !store->Active())
        return;
    QSqlQuery query(store->Database());
    query.setForwardOnly(true);
    if (!query.prepare(
            QStringLiteral("SELECT \"Category\", \"Package\", \"Key\", \"Value\", \"ForeignKey\" FROM \"%1\" "
                           "ORDER BY \"Category\", \"Package\", \"Key\"")
                .arg(TAcctData::SyncTableName))
        || !query.exec())
        throw EDatabaseError(QStringLiteral("Local store: ") + query.lastError().text());
    QStandardItem* category = nullptr;
    QStandardItem* package = nullptr;
    while (query.next()) {
        const QString c = query.value(0).toString(), p = query.value(1).toString();
        // A new category row starts whenever the category text changes. The package is reset so
        // that the same package name under the next category still gets its own row.
        if (!category || category->text() != c) {
            category = new QStandardItem(c);
            appendRow(category);
            package = nullptr;
        }
        // Link rows hang under the current package. Their three items line up with the header
        // columns Key, Value and ForeignKey (colKey, colValue, colForeignKey).
        if (!package || package->text() != p) {
            package = new QStandardItem(p);
            category->appendRow(package);
        }
        package->appendRow({new QStandardItem(query.value(2).toString()), new QStandardItem(query.value(3).toString()),
                            new QStandardItem(query.value(4).toString())});
    }
}
