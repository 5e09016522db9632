/*
 * Connects to an ODBC data source through the driver manager and serves it through the
 * DriverConnection interface. OpenOdbc builds a TOdbcConnection, whose constructor allocates the
 * environment and connection handles, checks any named driver, connects without prompting and can
 * switch autocommit off. Statements run directly on a fresh statement handle, every column is
 * fetched as character data, and each value is converted to a QVariant by the column's reported
 * SQL type. Transactions are carried by the autocommit attribute and SQLEndTran. Failures throw
 * Ado::EOleException holding the handle's diagnostic records with connection-string secrets
 * masked, or one fallback record when there are none.
 */
#include "OdbcDriver.h"
#include "CompanySchema.h"
#include "ConnectionString.h"
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <sql.h>
#include <sqlext.h>

namespace MyobDriver {

namespace {

// Searches InternalOdbcErrors linearly for the code; a code not in that list gives an empty text,
// so callers that prepend it get a message with nothing before their own wording.
QString DriverText(int code)
{
    for (const auto& e : InternalOdbcErrors())
        if (e.first == code)
            return e.second;
    return QString();
}

// Every diagnostic record of a handle, with secrets of the connection string masked.
QList<Ado::Error> Diagnostics(SQLSMALLINT type, SQLHANDLE handle)
{
    // A null handle has no records, so the result is then empty and Raise substitutes its fallback
    // text.
    QList<Ado::Error> out;
    if (!handle)
        return out;
    // Records are numbered from 1; the loop ends at the first index SQLGetDiagRec does not answer
    // with success, which after the last record is SQL_NO_DATA.
    for (SQLSMALLINT i = 1;; ++i) {
        // Five SQLSTATE characters plus the terminator.
        SQLCHAR state[6] = {0};
        SQLINTEGER native = 0;
        SQLCHAR message[SQL_MAX_MESSAGE_LENGTH + 1] = {0};
        SQLSMALLINT length = 0;
        // A message longer than the buffer is cut and reported as SQL_SUCCESS_WITH_INFO, which is
        // still kept below.
        const SQLRETURN rc = SQLGetDiagRec(type, handle, i, state, &native, message, sizeof(message), &length);
        if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO)
            break;
        out.append(Ado::Error{int(native),
                              ConnectionString::MaskRaw(QString::fromUtf8(reinterpret_cast<char*>(message))),
                              QString::fromLatin1(reinterpret_cast<char*>(state))});
    }
    return out;
}

// An empty list, as when a handle could not be allocated and so holds no diagnostics, becomes one
// record with native code 0, the fallback text and the general state HY000; the exception
// therefore carries at least one entry.
[[noreturn]] void Raise(QList<Ado::Error> entries, const QString& fallback)
{
    if (entries.isEmpty())
        entries.append(Ado::Error{0, fallback, "HY000"});
    throw Ado::EOleException(entries);
}

// Maps the ODBC column type to an ADO field type. Types not listed fall back to adVarChar, which
// matches how Run reads them: every value arrives as character text.
int AdoType(SQLSMALLINT sqlType)
{
    switch (sqlType) {
    case SQL_CHAR: return Ado::adChar;
    case SQL_VARCHAR: return Ado::adVarChar;
    case SQL_LONGVARCHAR: return Ado::adLongVarChar;
    case SQL_WCHAR: return Ado::adWChar;
    case SQL_WVARCHAR: return Ado::adVarWChar;
    case SQL_WLONGVARCHAR: return Ado::adLongVarWChar;
    case SQL_SMALLINT: return Ado::adSmallInt;
    case SQL_TINYINT: return Ado::adTinyInt;
    case SQL_INTEGER: return Ado::adInteger;
    case SQL_BIGINT: return Ado::adBigInt;
    case SQL_REAL: return Ado::adSingle;
    case SQL_FLOAT:
    case SQL_DOUBLE: return Ado::adDouble;
    case SQL_NUMERIC:
    case SQL_DECIMAL: return Ado::adNumeric;
    case SQL_BIT: return Ado::adBoolean;
    case SQL_TYPE_DATE:
    case SQL_DATE: return Ado::adDBDate;
    case SQL_TYPE_TIME:
    case SQL_TIME: return Ado::adDBTime;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP: return Ado::adDBTimeStamp;
    case SQL_BINARY: return Ado::adBinary;
    case SQL_VARBINARY: return Ado::adVarBinary;
    case SQL_LONGVARBINARY: return Ado::adLongVarBinary;
    default: return Ado::adVarChar;
    }
}

// Fixed-width ADO types get their byte sizes; the rest use the column size the driver reported. A
// size of 0, or of 0x7fffffff and above, becomes 2147483647: a VARCHAR of 40 gives 40, while a
// long text column reported as 0 gives 2147483647.
int DefinedSize(int adoType, SQLULEN columnSize)
{
    switch (adoType) {
    case Ado::adSmallInt: return 2;
    case Ado::adTinyInt: return 1;
    case Ado::adInteger: return 4;
    case Ado::adBigInt: return 8;
    case Ado::adSingle: return 4;
    case Ado::adDouble: return 8;
    case Ado::adBoolean: return 2;
    case Ado::adDBDate: return 6;
    case Ado::adDBTime: return 6;
    case Ado::adDBTimeStamp: return 16;
    default: return columnSize > 0 && columnSize < 0x7fffffff ? int(columnSize) : 2147483647;
    }
}

// Turns a value fetched as character text into a typed QVariant; text that does not parse as the
// column's type is returned as the original string rather than failing. Example: " 42 " in an
// adInteger column becomes qint64 42, while "12.5" in that column fails toLongLong and stays a
// string.
QVariant Convert(int adoType, const QByteArray& text)
{
    const QString s = QString::fromUtf8(text);
    bool ok = false;
    switch (adoType) {
    case Ado::adSmallInt:
    case Ado::adTinyInt:
    case Ado::adInteger:
    case Ado::adBigInt: {
        const qint64 v = s.trimmed().toLongLong(&ok);
        return ok ? QVariant(v) : QVariant(s);
    }
    case Ado::adSingle:
    case Ado::adDouble:
    case Ado::adNumeric: {
        const double v = s.trimmed().toDouble(&ok);
        return ok ? QVariant(v) : QVariant(s);
    }
    // Only "0" and blank text are false; "1", "-1" or "true" all give true.
    case Ado::adBoolean: return QVariant(s.trimmed() != "0" && !s.trimmed().isEmpty());
    case Ado::adDBDate: {
        // Only the first ten characters are read as an ISO date, so a value that carries a time
        // after the date still gives the date.
        const QDate d = QDate::fromString(s.trimmed().left(10), Qt::ISODate);
        return d.isValid() ? QVariant(d) : QVariant(s);
    }
    case Ado::adDBTimeStamp: {
        // The ISO form with milliseconds is tried first, then the space-separated form with
        // seconds; adDBTime columns have no case of their own and stay strings.
        QDateTime dt = QDateTime::fromString(s.trimmed(), Qt::ISODateWithMs);
        if (!dt.isValid())
            dt = QDateTime::fromString(s.trimmed(), "yyyy-MM-dd HH:mm:ss");
        return dt.isValid() ? QVariant(dt) : QVariant(s);
    }
    case Ado::adBinary:
    case Ado::adVarBinary:
    case Ado::adLongVarBinary: return QVariant(text);
    default: return QVariant(s);
    }
}

// Owns one environment handle and one connection handle. m_manualCommit, read from
// SQL_ATTR_AUTOCOMMIT=0 in the connection string, keeps autocommit off for the connection's whole
// life; otherwise autocommit is off only between BeginTrans and the end of that transaction.
class TOdbcConnection final : public DriverConnection {
public:
    explicit TOdbcConnection(const ConnectionString& parsed)
    {
        // A missing key defaults to "1"; only the trimmed value "0" asks for manual commit.
        const bool manual = parsed.Value("SQL_ATTR_AUTOCOMMIT", "1").trimmed() == "0";
        const QString connectionString = OdbcForm(parsed);
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env)))
            Raise({}, "Unable to start the ODBC driver manager");
        // ODBC 3 behaviour has to be declared on the environment before a connection handle is
        // allocated from it.
        SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, m_env, &m_dbc))) {
            // A throwing constructor never reaches the destructor, so the environment handle
            // already allocated is released here.
            Free();
            Raise({}, "Unable to start the ODBC driver manager");
        }
        const QString driver = parsed.Value("DRIVER").trimmed();
        // Checked only when a DRIVER key is present, so a string naming a data source alone goes
        // straight to the driver manager. An unknown driver gets the driver manager's IM002
        // wording with the driver's name appended.
        if (parsed.Has("DRIVER") && !DriverKnown(driver)) {
            Free();
            Raise({Ado::Error{0,
                              "[Driver Manager]Data source name not found and no default driver specified (driver "
                                  + driver + ")",
                              "IM002"}},
                  {});
        }
        // The UTF-8 bytes stay alive in cs for the whole call; no window handle and
        // SQL_DRIVER_NOPROMPT mean the driver is never allowed to show a dialog.
        const QByteArray cs = connectionString.toUtf8();
        SQLSMALLINT outLength = 0;
        const SQLRETURN rc = SQLDriverConnect(m_dbc, nullptr,
                                              reinterpret_cast<SQLCHAR*>(const_cast<char*>(cs.constData())), SQL_NTS,
                                              nullptr, 0, &outLength, SQL_DRIVER_NOPROMPT);
        if (!SQL_SUCCEEDED(rc)) {
            // Diagnostics live on the connection handle, so they are read before Free releases it.
            const auto entries = Diagnostics(SQL_HANDLE_DBC, m_dbc);
            Free();
            Raise(entries, "Unable to connect to the data source");
        }
        m_connected = true;
        m_manualCommit = manual;
        // In manual-commit mode autocommit goes off once here and stays off; BeginTrans and
        // EndTran then only track the flag.
        if (manual)
            SetAutoCommit(false);
    }

    ~TOdbcConnection() override { Close(); }

    // Requires a result set: when Run reports none (SQL_NO_DATA, or a statement without columns)
    // it throws deNotSupported with the invalid-cursor state 24000. Warnings Run collects are
    // dropped here.
    ResultSet Query(const QString& statement) override
    {
        ResultSet rows;
        QList<Ado::Error> info;
        if (!Run(statement, rows, info))
            throw Ado::EOleException(deNotSupported, DriverText(deNotSupported) + ": the statement gives no rows",
                                     "24000");
        return rows;
    }

    // Returns false for a statement without a result set; warnings from SQL_SUCCESS_WITH_INFO are
    // appended to info.
    bool Execute(const QString& statement, ResultSet& rows, QList<Ado::Error>& info) override
    {
        return Run(statement, rows, info);
    }

    // Transactions do not nest: a second BeginTrans before the first ends throws
    // deTransactionActive with state 25000.
    void BeginTrans(QList<Ado::Error>&) override
    {
        CheckOpen();
        if (m_inTransaction)
            throw Ado::EOleException(deTransactionActive, DriverText(deTransactionActive), "25000");
        if (!m_manualCommit)
            SetAutoCommit(false);
        m_inTransaction = true;
    }

    void CommitTrans(QList<Ado::Error>& info) override { EndTran(SQL_COMMIT, info); }
    void RollbackTrans(QList<Ado::Error>& info) override { EndTran(SQL_ROLLBACK, info); }
    bool InTransaction() const override { return m_inTransaction; }

    // Pending work, in a transaction or in manual-commit mode, is rolled back rather than
    // committed before disconnecting. A second call finds m_connected false and both handles null,
    // so it does nothing more; later calls that need the connection fail in CheckOpen.
    void Close() override
    {
        if (m_connected) {
            if (m_inTransaction || m_manualCommit)
                SQLEndTran(SQL_HANDLE_DBC, m_dbc, SQL_ROLLBACK);
            SQLDisconnect(m_dbc);
            m_connected = false;
        }
        m_inTransaction = false;
        Free();
    }

private:
    // Drivers read "key=value;" without blanks; only the driver name goes in braces.
    static QString OdbcForm(const ConnectionString& cs)
    {
        // Keys are trimmed, values are not. A DRIVER value is always braced; other values only
        // when they hold ';' or a brace, with each '}' doubled. Example: a value a;b}c becomes
        // {a;b}}c}, so the driver reads it as one value.
        QString out;
        for (const auto& p : cs.Pairs()) {
            QString v = p.second;
            if (p.first.compare("DRIVER", Qt::CaseInsensitive) == 0 || v.contains(';') || v.contains('{')
                || v.contains('}'))
                v = "{" + v.replace("}", "}}") + "}";
            out += p.first.trimmed() + "=" + v + ";";
        }
        return out;
    }

    // A driver given by its library path must exist; a name must be registered with unixODBC.
    bool DriverKnown(const QString& driver) const
    {
        // A value holding '/' is treated as a library path and only checked for existence. A name
        // is compared case-insensitively with each installed driver SQLDrivers lists, first with
        // SQL_FETCH_FIRST and then SQL_FETCH_NEXT, until the listing stops succeeding.
        if (driver.contains('/'))
            return QFile::exists(driver);
        SQLCHAR name[512];
        SQLCHAR attributes[2048];
        SQLSMALLINT nameLength = 0, attributesLength = 0;
        SQLUSMALLINT direction = SQL_FETCH_FIRST;
        while (SQL_SUCCEEDED(SQLDrivers(m_env, direction, name, sizeof(name), &nameLength, attributes,
                                        sizeof(attributes), &attributesLength))) {
            direction = SQL_FETCH_NEXT;
            if (QString::fromUtf8(reinterpret_cast<char*>(name)).compare(driver, Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    }

    // Throws deNotOpen with state 08003, the ODBC state for a connection that does not exist.
    void CheckOpen() const
    {
        if (!m_connected)
            throw Ado::EOleException(deNotOpen, DriverText(deNotOpen), "08003");
    }

    void SetAutoCommit(bool on)
    {
        // ODBC passes this integer attribute inside the pointer argument, as SQL_IS_UINTEGER
        // declares.
        const SQLRETURN rc = SQLSetConnectAttr(
            m_dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF),
            SQL_IS_UINTEGER);
        if (!SQL_SUCCEEDED(rc))
            Raise(Diagnostics(SQL_HANDLE_DBC, m_dbc), "Unable to change the commit mode");
    }

    // Diagnostics are read after SQLEndTran in both outcomes: on failure they are thrown, on
    // success they are appended to info as warnings. Only outside manual-commit mode is autocommit
    // switched back on afterwards.
    void EndTran(SQLSMALLINT completion, QList<Ado::Error>& info)
    {
        CheckOpen();
        // With manual commit asked on the connection, work done outside BeginTrans is ended here too.
        if (!m_inTransaction && !m_manualCommit)
            throw Ado::EOleException(deNoTransaction, DriverText(deNoTransaction), "25000");
        const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, m_dbc, completion);
        const auto diag = Diagnostics(SQL_HANDLE_DBC, m_dbc);
        if (!SQL_SUCCEEDED(rc))
            Raise(diag, "The transaction could not be ended");
        info.append(diag);
        m_inTransaction = false;
        if (!m_manualCommit)
            SetAutoCommit(true);
    }

    // Each call allocates its own statement handle, and Guard frees it on every exit, including
    // the throws below. Returns false when SQLExecDirect gives SQL_NO_DATA (for example a searched
    // update touching no rows) or when there are no result columns. Otherwise it fills
    // rows.Columns and every row and returns true, even with zero rows.
    bool Run(const QString& statement, ResultSet& rows, QList<Ado::Error>& info)
    {
        CheckOpen();
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &stmt)))
            Raise(Diagnostics(SQL_HANDLE_DBC, m_dbc), "Unable to create a statement");
        struct Guard {
            SQLHSTMT h;
            ~Guard() { SQLFreeHandle(SQL_HANDLE_STMT, h); }
        } guard{stmt};
        const QByteArray sql = statement.toUtf8();
        const SQLRETURN rc = SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.constData())),
                                           SQL_NTS);
        if (rc == SQL_NO_DATA)
            return false;
        if (!SQL_SUCCEEDED(rc))
            Raise(Diagnostics(SQL_HANDLE_STMT, stmt), "The statement failed");
        if (rc == SQL_SUCCESS_WITH_INFO)
            info.append(Diagnostics(SQL_HANDLE_STMT, stmt));
        SQLSMALLINT columns = 0;
        SQLNumResultCols(stmt, &columns);
        if (columns <= 0)
            return false;
        for (SQLUSMALLINT i = 1; i <= SQLUSMALLINT(columns); ++i) {
            // Column names longer than 255 bytes are cut by SQLDescribeCol to fit this buffer.
            SQLCHAR name[256] = {0};
            SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
            SQLULEN size = 0;
            SQLDescribeCol(stmt, i, name, sizeof(name), &nameLength, &type, &size, &digits, &nullable);
            ResultColumn c;
            c.Name = QString::fromUtf8(reinterpret_cast<char*>(name));
            c.Type = AdoType(type);
            c.DefinedSize = DefinedSize(c.Type, size);
            rows.Columns.append(c);
        }
        // Every column of a row is read with SQLGetData before the next SQLFetch, as the loop
        // below does column by column in order.
        for (;;) {
            const SQLRETURN f = SQLFetch(stmt);
            if (f == SQL_NO_DATA)
                break;
            if (!SQL_SUCCEEDED(f))
                Raise(Diagnostics(SQL_HANDLE_STMT, stmt), "Reading the result failed");
            QVector<QVariant> row(columns);
            for (SQLUSMALLINT i = 1; i <= SQLUSMALLINT(columns); ++i) {
                QByteArray value;
                bool isNull = false;
                char buffer[4096];
                // Long values come in pieces. The 4096-byte buffer always ends with a terminator,
                // so a full piece adds 4095 bytes; SQL_SUCCESS_WITH_INFO (truncated) means more
                // remains, SQL_SUCCESS marks the last piece, and SQL_NO_DATA means nothing is
                // left.
                for (;;) {
                    SQLLEN indicator = 0;
                    const SQLRETURN g = SQLGetData(stmt, i, SQL_C_CHAR, buffer, sizeof(buffer), &indicator);
                    if (g == SQL_NO_DATA)
                        break;
                    if (!SQL_SUCCEEDED(g))
                        Raise(Diagnostics(SQL_HANDLE_STMT, stmt), "Reading a value failed");
                    if (indicator == SQL_NULL_DATA) {
                        isNull = true;
                        break;
                    }
                    // Example for a 5000-byte value: the first call reports 5000, at least the
                    // buffer size, so 4095 bytes are taken; the second reports the 905 left and
                    // takes them, giving 5000. An unknown total (SQL_NO_TOTAL) also takes 4095.
                    const size_t chunk = (indicator == SQL_NO_TOTAL || indicator >= SQLLEN(sizeof(buffer)))
                        ? sizeof(buffer) - 1
                        : size_t(indicator);
                    value.append(buffer, qsizetype(chunk));
                    if (g == SQL_SUCCESS)
                        break;
                }
                // SQL NULL becomes an invalid QVariant; anything else is converted by its column's
                // ADO type, with binary types keeping the bytes as fetched.
                row[i - 1] = isNull ? QVariant() : Convert(rows.Columns[i - 1].Type, value);
            }
            rows.Rows.append(row);
        }
        return true;
    }

    // The connection handle is freed before the environment it was allocated from. Both are
    // nulled, so Close, the destructor and the constructor's error paths can all call this.
    void Free()
    {
        if (m_dbc) {
            SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
            m_dbc = SQL_NULL_HDBC;
        }
        if (m_env) {
            SQLFreeHandle(SQL_HANDLE_ENV, m_env);
            m_env = SQL_NULL_HENV;
        }
    }

    SQLHENV m_env = SQL_NULL_HENV;
    SQLHDBC m_dbc = SQL_NULL_HDBC;
    // True only from a successful SQLDriverConnect until Close; m_manualCommit is fixed at
    // construction; m_inTransaction is set by BeginTrans and cleared by EndTran and Close.
    bool m_connected = false;
    bool m_manualCommit = false;
    bool m_inTransaction = false;
};

} // namespace

// Any connection failure throws from the constructor, so a returned pointer is already connected.
std::unique_ptr<DriverConnection> OpenOdbc(const ConnectionString& connectionString)
{
    return std::make_unique<TOdbcConnection>(connectionString);
}

} // namespace MyobDriver
