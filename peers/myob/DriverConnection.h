#pragma once
// The road behind an Ado::Connection: the embedded company-file driver or unixODBC.
#include "Ado.h"
#include <QList>
#include <QString>
#include <QVariant>
#include <QVector>

namespace MyobDriver {

struct ResultColumn {
    QString Name;
    int Type = Ado::adVarChar;
    int DefinedSize = 255;
};

// A whole result, read at once.
struct ResultSet {
    QList<ResultColumn> Columns;
    QList<QVector<QVariant>> Rows;
};

// Driver error numbers (InternalODBCErrors).
enum DriverError {
    deFileNotFound = 20001,
    deFileInUse = 20002,
    deLoginFailed = 20003,
    deFileDamaged = 20004,
    deNotOpen = 20005,
    deTransactionActive = 20006,
    deNoTransaction = 20007,
    deNotSupported = 20008,
    deNotImportTable = 20009,
    deReadOnly = 20010,
    deBadConnectionString = 20011,
    deNoImportRule = 20012,
    deImportFailed = 20013,
};

// Every operation raises Ado::EOleException on failure; entries that do not make an operation
// fail (warnings, records dropped at commit) are appended to `info`.
class DriverConnection {
public:
    virtual ~DriverConnection() = default;
    virtual ResultSet Query(const QString& statement) = 0;
    // Returns true and fills `rows` when the statement gave a result.
    virtual bool Execute(const QString& statement, ResultSet& rows, QList<Ado::Error>& info) = 0;
    virtual void BeginTrans(QList<Ado::Error>& info) = 0;
    virtual void CommitTrans(QList<Ado::Error>& info) = 0;
    virtual void RollbackTrans(QList<Ado::Error>& info) = 0;
    virtual bool InTransaction() const = 0;
    virtual void Close() = 0;
};

// The driver names that open the embedded company file (letter case ignored).
bool IsEmbeddedDriverName(const QString& name);
QStringList EmbeddedDriverNames();

} // namespace MyobDriver
