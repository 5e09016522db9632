#pragma once
// The schema of an embedded company file: tables, views and import tables with typed columns,
// the import error and warning texts, the users; CreateCompanyFile writes a new file from it.
#include <QList>
#include <QString>
#include <QStringList>

namespace MyobDriver {

// Column kinds and what the driver reports for them (ADO Type / DefinedSize):
// Int 3/4, Num 5/8, Date 133/6 (ISO text yyyy-mm-dd), YesNo 129/1, VarChar 200/n, Memo 201/2^31-1.
enum class ColumnType { Int, Num, Date, YesNo, VarChar, Memo };

struct ColumnDef {
    QString Name;
    ColumnType Type = ColumnType::VarChar;
    int Size = 0; // characters of a VarChar (1..255)
    bool PrimaryKey = false; // an Int primary key numbers new rows itself
};

// The SQLite declaration of a column (text columns compare without letter case).
QString ColumnDeclaration(const ColumnDef& column);

enum class TableKind { Table, View, Import };

// An index of a table: its expressions and, for a partial index, the rows it holds (trusted
// text of the schema, never user input).
struct IndexDef {
    QString Expressions;
    QString Where;
};

struct TableDef {
    QString Name;
    TableKind Kind = TableKind::Table;
    QList<ColumnDef> Columns;
    QString ViewSql; // a view's own SELECT (trusted text of the schema, never user input)
    bool Listed = true; // appears in OA_TABLES (an import table always does)
    QList<IndexDef> Indexes;

    TableDef& Int(const QString& name) { return Add({name, ColumnType::Int, 0, false}); }
    TableDef& Key(const QString& name) { return Add({name, ColumnType::Int, 0, true}); }
    TableDef& Num(const QString& name) { return Add({name, ColumnType::Num, 0, false}); }
    TableDef& Date(const QString& name) { return Add({name, ColumnType::Date, 0, false}); }
    TableDef& YesNo(const QString& name) { return Add({name, ColumnType::YesNo, 1, false}); }
    TableDef& Text(const QString& name, int size) { return Add({name, ColumnType::VarChar, size, false}); }
    TableDef& Memo(const QString& name) { return Add({name, ColumnType::Memo, 0, false}); }
    TableDef& Add(const ColumnDef& column);
    TableDef& Index(const QString& expressions, const QString& where = {});
};

struct DataFileInfo {
    QString CompanyName;
    QString Country = "AUS"; // DataFileCountry: AUS, NZ, UK, SG or MY
    QString DatabaseVersion;
};

class CompanySchema {
public:
    // Names are unique without letter case; a second definition of a name raises.
    TableDef& AddTable(const QString& name);
    TableDef& AddImportTable(const QString& name);
    TableDef& AddView(const QString& name, const QString& selectSql);
    const QList<TableDef>& Tables() const { return m_tables; }
    const TableDef* Find(const QString& name) const;

    // ImportErrors row id (reported as NativeError 10000 + id) and ImportWarnings row id (1..9999).
    void AddImportError(int id, const QString& description);
    void AddImportWarning(int id, const QString& description);
    // Passwords are kept as a salted hash, never as given.
    void AddUser(const QString& userName, const QString& password);

    const QList<QPair<int, QString>>& ImportErrors() const { return m_importErrors; }
    const QList<QPair<int, QString>>& ImportWarnings() const { return m_importWarnings; }
    struct User {
        QString Name;
        QString Salt;
        QString Hash;
    };
    const QList<User>& Users() const { return m_users; }

private:
    TableDef& NewTable(const QString& name, TableKind kind);
    QList<TableDef> m_tables;
    QList<QPair<int, QString>> m_importErrors;
    QList<QPair<int, QString>> m_importWarnings;
    QList<User> m_users;
};

// The driver's own error texts (InternalODBCErrors), by NativeErrorNumber.
QList<QPair<int, QString>> InternalOdbcErrors();

// Writes a new company file (an existing file at path is refused): the schema's tables, the
// catalogue OA_TABLES, DataFileInformation, the three error tables and the users. Raises
// Exception on failure and leaves no half-written file behind.
void CreateCompanyFile(const QString& path, const CompanySchema& schema, const DataFileInfo& info);

QString PasswordHash(const QString& salt, const QString& password);

} // namespace MyobDriver
