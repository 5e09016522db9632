/*
 * Gives ADO-style access to a MYOB company file over a driver connection that is opened either
 * embedded or through ODBC, chosen by the connection string's DRIVER key. Connection owns the
 * driver and routes every driver call through Run. Run copies failure entries into the Errors
 * collection and turns any other Exception into an EOleException. Execute and Recordset::Open read
 * the whole ResultSet at once. Attach then builds one Field per column, and Point aims each
 * Field's value pointer at the current row's cell, or at nothing when there is no current row.
 * Bof, Eof, MoveFirst and Fields raise through Misuse until the record set is open.
 */
#include "Ado.h"
#include "ConnectionString.h"
#include "DriverConnection.h"
#include "EmbeddedDriver.h"
#include "OdbcDriver.h"

namespace Ado {

using MyobDriver::ResultSet;

namespace {
[[noreturn]] void Misuse(const QString& what)
{
    throw EOleException(MyobDriver::deNotOpen, what, "HY010");
}

// Takes the first entry whose native error is 0 or at least 10000; with none, the first entry;
// with an empty list, an empty text. For example, native errors 42 then 0 give the second entry's
// description.
QString FirstErrorText(const QList<Error>& entries)
{
    for (const auto& e : entries)
        if (e.NativeError == 0 || e.NativeError >= 10000)
            return e.Description;
    return entries.isEmpty() ? QString() : entries.first().Description;
}
} // namespace

const Error& Errors::Item(int index) const
{
    if (index < 0 || index >= m_items.size())
        throw Exception("Index out of range");
    return m_items[index];
}

EOleException::EOleException(const QList<Error>& entries) : Exception(FirstErrorText(entries)), m_entries(entries)
{
}

EOleException::EOleException(int nativeError, const QString& description, const QString& sqlState)
    : Exception(description), m_entries({Error{nativeError, description, sqlState}})
{
}

// m_value is null whenever Point found no current row, so reading before any row or past the last
// one raises HY109.
QVariant Field::Value() const
{
    if (!m_value)
        throw EOleException(MyobDriver::deNotOpen, "Either BOF or EOF is True, or the current record has been deleted",
                            "HY109");
    return *m_value;
}

Field& Fields::Item(int index)
{
    if (index < 0 || index >= Count())
        throw EOleException(0, "Item cannot be found in the collection: " + QString::number(index), "HY000");
    return m_items[size_t(index)];
}

// Linear and case-insensitive, so with duplicate column names the first one wins.
Field* Fields::Find(const QString& name)
{
    for (auto& f : m_items)
        if (f.Name().compare(name, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

Field& Fields::Item(const QString& name)
{
    if (Field* f = Find(name))
        return *f;
    throw EOleException(0, "Item cannot be found in the collection: " + name, "HY000");
}

Recordset::Recordset() = default;
Recordset::~Recordset() = default;

// The Fields hold pointers into m_result's rows, so they are rebuilt here for the new result;
// Close clears them before it resets m_result.
void Recordset::Attach(ResultSet&& result)
{
    m_result = std::make_unique<ResultSet>(std::move(result));
    m_fields.m_items.clear();
    for (const auto& c : m_result->Columns)
        m_fields.m_items.emplace_back(c.Name, c.Type, c.DefinedSize, nullptr);
    m_open = true;
    m_row = 0;
    Point();
}

void Recordset::Point()
{
    // With 3 rows, m_row 3 (after the third MoveNext) is past the rows, so every value pointer
    // becomes nullptr; an empty result has no current row even at m_row 0.
    const bool onRow = m_result && m_row >= 0 && m_row < m_result->Rows.size();
    for (int i = 0; i < int(m_fields.m_items.size()); ++i)
        m_fields.m_items[size_t(i)].m_value = onRow ? &m_result->Rows[m_row][i] : nullptr;
}

void Recordset::Open(const QString& source, Connection* activeConnection, int cursorType)
{
    // The cursor type is ignored: the whole result is read forward only.
    Q_UNUSED(cursorType);
    if (m_open)
        Misuse("The record set is already open");
    if (!activeConnection)
        Misuse("The record set has no connection");
    // Checked raises before Run, so a missing driver does not touch the connection's Errors.
    auto& driver = activeConnection->Checked();
    // Run gets false, so Errors keep earlier entries; on a failed query Close leaves the record
    // set closed before the error propagates.
    activeConnection->Run(false, [&] {
        try {
            Attach(driver.Query(source));
        } catch (const EOleException&) {
            Close();
            throw;
        }
    });
}

void Recordset::Close()
{
    m_fields.m_items.clear();
    m_result.reset();
    m_open = false;
    m_row = 0;
}

bool Recordset::Bof() const
{
    if (!m_open)
        Misuse("The record set is closed");
    // An empty result reports BOF even at row 0.
    return m_result->Rows.isEmpty() || m_row < 0;
}

bool Recordset::Eof() const
{
    if (!m_open)
        Misuse("The record set is closed");
    return m_row >= m_result->Rows.size();
}

void Recordset::MoveFirst()
{
    if (!m_open)
        Misuse("The record set is closed");
    m_row = 0;
    Point();
}

void Recordset::MoveNext()
{
    // Eof also raises when the set is closed, so MoveNext needs no separate check.
    if (Eof())
        throw EOleException(MyobDriver::deNotOpen, "Either BOF or EOF is True, or the current record has been deleted",
                            "HY109");
    ++m_row;
    Point();
}

Fields& Recordset::Fields()
{
    if (!m_open)
        Misuse("The record set is closed");
    return m_fields;
}

Connection::Connection() = default;

// Errors from closing are swallowed so destruction never throws.
Connection::~Connection()
{
    try {
        Close();
    } catch (...) {
    }
}

MyobDriver::DriverConnection& Connection::Checked()
{
    if (!m_driver)
        throw EOleException(MyobDriver::deNotOpen, "Connection is not open", "08003");
    return *m_driver;
}

template <typename Fn>
auto Connection::Run(bool clearErrors, Fn&& fn) -> decltype(fn())
{
    // With false the entries of earlier operations stay until a failure replaces them.
    if (clearErrors)
        m_errors.Clear();
    try {
        return fn();
    } catch (const EOleException& e) {
        m_errors.Assign(e.Entries());
        throw;
    } catch (const Exception& e) {
        // Everything driver-related leaves as the one driver exception class.
        const EOleException ole(0, MyobDriver::ConnectionString::MaskRaw(e.Message()));
        m_errors.Assign(ole.Entries());
        throw ole;
    }
}

void Connection::Open(const QString& connectionString)
{
    // Cleared first, so a second Open leaves only its own 08002 entry.
    m_errors.Clear();
    if (m_driver) {
        const EOleException e(MyobDriver::deNotOpen, "The connection is already open", "08002");
        m_errors.Assign(e.Entries());
        throw e;
    }
    Run(false, [&] {
        const auto cs = MyobDriver::ConnectionString::Parse(connectionString);
        // The trimmed DRIVER value picks the road; the masked string is stored only after the
        // driver opened.
        const QString driver = cs.Value("DRIVER").trimmed();
        if (MyobDriver::IsEmbeddedDriverName(driver))
            m_driver = MyobDriver::OpenEmbedded(cs);
        else
            m_driver = MyobDriver::OpenOdbc(cs);
        m_maskedConnectionString = cs.Masked();
    });
}

void Connection::Close()
{
    if (!m_driver)
        return;
    // Moving the driver out first makes State report closed even if the driver's Close throws, and
    // a repeated Close returns at once.
    auto driver = std::move(m_driver);
    driver->Close();
}

std::unique_ptr<Recordset> Connection::Execute(const QString& commandText)
{
    return Run(true, [&]() -> std::unique_ptr<Recordset> {
        ResultSet rows;
        QList<Error> info;
        const bool hasRows = Checked().Execute(commandText, rows, info);
        // Informational entries replace Errors even on success; a statement without rows gives
        // nullptr.
        m_errors.Assign(info);
        if (!hasRows)
            return nullptr;
        auto rs = std::make_unique<Recordset>();
        rs->Attach(std::move(rows));
        return rs;
    });
}

int Connection::BeginTrans()
{
    return Run(true, [&] {
        QList<Error> info;
        Checked().BeginTrans(info);
        m_errors.Assign(info);
        // Returns 1 on every successful call.
        return 1;
    });
}

void Connection::CommitTrans()
{
    Run(true, [&] {
        QList<Error> info;
        Checked().CommitTrans(info);
        m_errors.Assign(info);
    });
}

void Connection::RollbackTrans()
{
    Run(true, [&] {
        QList<Error> info;
        Checked().RollbackTrans(info);
        m_errors.Assign(info);
    });
}

std::unique_ptr<Recordset> Command::Execute()
{
    if (!m_connection)
        throw EOleException(MyobDriver::deNotOpen, "The command has no active connection", "08003");
    // A missing connection raises without touching any Errors; a non-text command type records its
    // entry on the connection before raising.
    if (m_commandType != adCmdText) {
        const EOleException e(MyobDriver::deNotSupported, "Only text commands (CommandType 1) are supported", "HYC00");
        m_connection->m_errors.Assign(e.Entries());
        throw e;
    }
    return m_connection->Execute(m_commandText);
}

} // namespace Ado
