/*
 * Builds a company-file schema in memory and writes it out as a new SQLite file. TableDef gathers
 * columns and indexes through chained calls that refuse clashing names and bad sizes.
 * CompanySchema holds the tables, the import error and warning texts and the users, and keeps
 * table names apart from each other and from the fixed tables. CreateCompanyFile creates six fixed
 * tables, then the schema's tables, and fills the catalogue, the error tables and the users inside
 * one transaction. If any step raises, it deletes the file.
 */
#include "CompanySchema.h"
#include "DriverConnection.h"
#include "SqliteDb.h"
#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>

namespace MyobDriver {

// Only an Int marked PrimaryKey becomes INTEGER PRIMARY KEY. The text-like types get NOCASE
// collation, so comparisons on them ignore letter case. For example, a VarChar named Name with
// size 30 gives the quoted name followed by VARCHAR(30) COLLATE NOCASE.
QString ColumnDeclaration(const ColumnDef& c)
{
    const QString name = QuoteIdentifier(c.Name);
    switch (c.Type) {
    case ColumnType::Int: return name + (c.PrimaryKey ? " INTEGER PRIMARY KEY" : " INTEGER");
    case ColumnType::Num: return name + " REAL";
    case ColumnType::Date: return name + " DATE";
    case ColumnType::YesNo: return name + " CHAR(1) COLLATE NOCASE";
    case ColumnType::VarChar: return name + QString(" VARCHAR(%1) COLLATE NOCASE").arg(c.Size);
    case ColumnType::Memo: return name + " TEXT COLLATE NOCASE";
    }
    // Reached only for a value outside the enum; the column then has no declared type.
    return name;
}

TableDef& TableDef::Add(const ColumnDef& column)
{
    for (const auto& c : Columns)
        if (c.Name.compare(column.Name, Qt::CaseInsensitive) == 0)
            throw Exception("Column " + column.Name + " is defined twice in " + Name);
    if (column.Type == ColumnType::VarChar && (column.Size < 1 || column.Size > 255))
        throw Exception("Column " + column.Name + " of " + Name + " needs a size of 1 to 255");
    Columns.append(column);
    return *this;
}

// The expressions and the optional filter are stored as given and are pasted into CREATE INDEX
// when the file is written.
TableDef& TableDef::Index(const QString& expressions, const QString& where)
{
    if (Kind == TableKind::View)
        throw Exception("The view " + Name + " cannot have an index");
    Indexes.append({expressions, where});
    return *this;
}

// Refuses three kinds of name: one already defined in any letter case, one of the six fixed tables
// that CreateCompanyFile makes itself, and one with the sqlite_ prefix, which SQLite keeps for its
// own tables.
TableDef& CompanySchema::NewTable(const QString& name, TableKind kind)
{
    static const QStringList reserved = {"OA_TABLES",    "DataFileInformation", "InternalODBCErrors",
                                         "ImportErrors", "ImportWarnings",      "Users"};
    if (Find(name) || reserved.contains(name, Qt::CaseInsensitive) || name.startsWith("sqlite_", Qt::CaseInsensitive))
        throw Exception("The table " + name + " is defined twice or is reserved");
    TableDef t;
    t.Name = name;
    t.Kind = kind;
    m_tables.append(t);
    // The reference points into m_tables. A later append may move the list's storage, so use it
    // before defining the next table.
    return m_tables.last();
}

TableDef& CompanySchema::AddTable(const QString& name)
{
    return NewTable(name, TableKind::Table);
}
TableDef& CompanySchema::AddImportTable(const QString& name)
{
    return NewTable(name, TableKind::Import);
}

// selectSql is stored as given and later pasted after AS in CREATE VIEW.
TableDef& CompanySchema::AddView(const QString& name, const QString& selectSql)
{
    TableDef& t = NewTable(name, TableKind::View);
    t.ViewSql = selectSql;
    return t;
}

// A linear scan without letter case. It returns a pointer into m_tables, or null when no table has
// the name.
const TableDef* CompanySchema::Find(const QString& name) const
{
    for (const auto& t : m_tables)
        if (t.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

// Ids here are not checked for duplicates. ImportErrorID is an INTEGER PRIMARY KEY, so a repeated
// id collides when the file is written, and the whole creation fails.
void CompanySchema::AddImportError(int id, const QString& description)
{
    if (id < 1 || id > 9999)
        throw Exception("An import error id runs from 1 to 9999");
    m_importErrors.append({id, description});
}

void CompanySchema::AddImportWarning(int id, const QString& description)
{
    if (id < 1 || id > 9999)
        throw Exception("An import warning id runs from 1 to 9999");
    m_importWarnings.append({id, description});
}

// SHA-256 of the salt, a colon and the password in UTF-8, given as 64 hex characters, which fills
// the 64-character PasswordHash column exactly. The embedded driver's login check recomputes this
// from the stored salt.
QString PasswordHash(const QString& salt, const QString& password)
{
    return QString::fromLatin1(
        QCryptographicHash::hash((salt + ":" + password).toUtf8(), QCryptographicHash::Sha256).toHex());
}

void CompanySchema::AddUser(const QString& userName, const QString& password)
{
    User u;
    u.Name = userName;
    // A random 64-bit value written in hex, at most 16 characters, so it fits the 32-character
    // PasswordSalt column. A fresh salt per user makes equal passwords hash differently.
    u.Salt = QString::number(QRandomGenerator::system()->generate64(), 16);
    u.Hash = PasswordHash(u.Salt, password);
    m_users.append(u);
}

// The default driver texts, keyed by driver error number. CreateCompanyFile writes them into the
// file, and the embedded driver falls back on this list when the file lacks a code.
QList<QPair<int, QString>> InternalOdbcErrors()
{
    return {
        {deFileNotFound, "Company file not found"},
        {deFileInUse, "Company file is in use"},
        {deLoginFailed, "Invalid user name or password"},
        {deFileDamaged, "Not a company file this edition can read, or a damaged one"},
        {deNotOpen, "Connection is not open"},
        {deTransactionActive, "A transaction is already active"},
        {deNoTransaction, "No transaction is active"},
        {deNotSupported, "Statement not supported"},
        {deNotImportTable, "Table cannot be written (not an import table)"},
        {deReadOnly, "Company file is open read-only"},
        {deBadConnectionString, "Connection string or key not valid"},
        {deNoImportRule, "No import rule is registered for this table"},
        {deImportFailed, "The import failed inside the company file"},
    };
}

namespace {
// A view becomes CREATE VIEW over its own SELECT. A table gets its column declarations, then one
// CREATE INDEX per index, named after the table with _ix and a count from 1 (for example
// Sales_ix1, Sales_ix2). WHERE is added only for a partial index.
void CreateTable(SqliteDb& db, const TableDef& t)
{
    if (t.Kind == TableKind::View) {
        db.Exec("CREATE VIEW " + QuoteIdentifier(t.Name) + " AS " + t.ViewSql);
        return;
    }
    QStringList cols;
    for (const auto& c : t.Columns)
        cols << ColumnDeclaration(c);
    db.Exec("CREATE TABLE " + QuoteIdentifier(t.Name) + " (" + cols.join(", ") + ")");
    for (int i = 0; i < t.Indexes.size(); ++i) {
        const IndexDef& x = t.Indexes[i];
        db.Exec(QString("CREATE INDEX %1 ON %2 (%3)%4")
                    .arg(QuoteIdentifier(QString("%1_ix%2").arg(t.Name).arg(i + 1)), QuoteIdentifier(t.Name),
                         x.Expressions, x.Where.isEmpty() ? QString() : " WHERE " + x.Where));
    }
}

// Runs one parameterised insert per pair, so the target table must have exactly two columns.
void FillErrors(SqliteDb& db, const QString& table, const QList<QPair<int, QString>>& rows)
{
    for (const auto& r : rows)
        db.Exec("INSERT INTO " + QuoteIdentifier(table) + " VALUES (?, ?)", {r.first, r.second});
}
} // namespace

void CreateCompanyFile(const QString& path, const CompanySchema& schema, const DataFileInfo& info)
{
    // An existing path is refused so that a file already in use is never overwritten.
    if (QFile::exists(path))
        throw Exception("The company file " + path + " exists already");
    try {
        SqliteDb db(path, SqliteDb::CreateNew);
        // One transaction holds every table and row: after a failure nothing is committed, and the
        // catch below deletes the file.
        db.Exec("BEGIN");
        // The fixed tables are built with the same TableDef helpers. NewTable reserves their
        // names, so a schema cannot define them a second time.
        TableDef dfi;
        dfi.Name = "DataFileInformation";
        dfi.Text("CompanyName", 60).Text("DataFileCountry", 3).Text("DatabaseVersion", 20);
        TableDef oa;
        oa.Name = "OA_TABLES";
        oa.Text("TABLE_QUALIFIER", 128)
            .Text("TABLE_OWNER", 128)
            .Text("TABLE_NAME", 128)
            .Text("TABLE_TYPE", 32)
            .Text("REMARKS", 254);
        TableDef internal;
        internal.Name = "InternalODBCErrors";
        internal.Key("NativeErrorNumber").Text("Description", 255);
        TableDef ie;
        ie.Name = "ImportErrors";
        ie.Key("ImportErrorID").Text("Description", 255);
        TableDef iw;
        iw.Name = "ImportWarnings";
        iw.Key("ImportWarningID").Text("Description", 255);
        TableDef users;
        users.Name = "Users";
        users.Text("UserName", 30).Text("PasswordSalt", 32).Text("PasswordHash", 64);
        // The fixed tables come first, so the schema's views can select from them.
        for (const TableDef* t : {&dfi, &oa, &internal, &ie, &iw, &users})
            CreateTable(db, *t);
        for (const auto& t : schema.Tables())
            CreateTable(db, t);

        db.Exec("INSERT INTO DataFileInformation VALUES (?, ?, ?)",
                {info.CompanyName, info.Country, info.DatabaseVersion});
        // Only listed tables and every import table enter the catalogue, by lower-case name. The
        // 'Import table' remark is what the embedded driver reads back to know which tables accept
        // INSERT.
        for (const auto& t : schema.Tables()) {
            if (!t.Listed && t.Kind != TableKind::Import)
                continue;
            db.Exec("INSERT INTO OA_TABLES VALUES (?, 'MYOB', ?, ?, ?)",
                    {QString(), t.Name.toLower(), t.Kind == TableKind::View ? "VIEW" : "TABLE",
                     t.Kind == TableKind::Import ? "Import table" : ""});
        }
        FillErrors(db, "InternalODBCErrors", InternalOdbcErrors());
        FillErrors(db, "ImportErrors", schema.ImportErrors());
        FillErrors(db, "ImportWarnings", schema.ImportWarnings());
        for (const auto& u : schema.Users())
            db.Exec("INSERT INTO Users VALUES (?, ?, ?)", {u.Name, u.Salt, u.Hash});
        db.Exec("COMMIT");
    } catch (const Exception& e) {
        // db was declared inside the try block, so it is already destroyed and closed by the time
        // the partial file is removed.
        QFile::remove(path);
        throw Exception("Unable to create the company file " + path + ": " + e.Message());
    }
}

} // namespace MyobDriver
