#pragma once
// ADO-shaped access to the MYOB company file: Connection, Recordset, Command and the Errors
// collection. The connection string's Driver picks the road: the MYOB driver names open the
// embedded company file, any other name goes to unixODBC.
#include "Errors.h"
#include <QList>
#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

namespace MyobDriver {
class DriverConnection;
struct ResultSet;
}

namespace Ado {

// ADO's DataTypeEnum numbers, as Fields(i).Type reports them.
enum DataTypeEnum {
    adEmpty = 0,
    adSmallInt = 2,
    adInteger = 3,
    adSingle = 4,
    adDouble = 5,
    adCurrency = 6,
    adDate = 7,
    adBoolean = 11,
    adTinyInt = 16,
    adUnsignedTinyInt = 17,
    adUnsignedSmallInt = 18,
    adUnsignedInt = 19,
    adBigInt = 20,
    adUnsignedBigInt = 21,
    adBinary = 128,
    adChar = 129,
    adWChar = 130,
    adNumeric = 131,
    adDBDate = 133,
    adDBTime = 134,
    adDBTimeStamp = 135,
    adVarChar = 200,
    adLongVarChar = 201,
    adVarWChar = 202,
    adLongVarWChar = 203,
    adVarBinary = 204,
    adLongVarBinary = 205
};

enum ObjectStateEnum { adStateClosed = 0, adStateOpen = 1 };
enum CommandTypeEnum { adCmdText = 1 };

// One entry of the Errors collection.
struct Error {
    int NativeError = 0;
    QString Description;
    QString SQLState;
    bool operator==(const Error& other) const
    {
        return NativeError == other.NativeError && Description == other.Description;
    }
};

// The entries of the latest operation only.
class Errors {
public:
    int Count() const { return int(m_items.size()); }
    const Error& Item(int index) const; // ERangeError-like Exception when out of range
    const QList<Error>& Items() const { return m_items; }
    void Clear() { m_items.clear(); }
    void Assign(const QList<Error>& items) { m_items = items; }

private:
    QList<Error> m_items;
};

// Every failure of the driver (either road) raises this one class. The entries also land in the
// connection's Errors; Message() is the first entry's description.
class EOleException : public Exception {
public:
    explicit EOleException(const QList<Error>& entries);
    EOleException(int nativeError, const QString& description, const QString& sqlState = "HY000");
    const QList<Error>& Entries() const { return m_entries; }
    int NativeError() const { return m_entries.isEmpty() ? 0 : m_entries.first().NativeError; }

private:
    QList<Error> m_entries;
};

class Field {
public:
    Field(QString name, int type, int definedSize, const QVariant* value)
        : m_name(std::move(name)), m_type(type), m_definedSize(definedSize), m_value(value)
    {
    }
    const QString& Name() const { return m_name; }
    int Type() const { return m_type; }
    int DefinedSize() const { return m_definedSize; }
    // Null, qint64, double, QDate or QString. Reading off the current row raises.
    QVariant Value() const;

private:
    friend class Recordset;
    QString m_name;
    int m_type;
    int m_definedSize;
    const QVariant* m_value; // the current row's value, nullptr at BOF/EOF
};

class Fields {
public:
    int Count() const { return int(m_items.size()); }
    Field& Item(int index); // raises when out of range
    Field& Item(const QString& name); // letter case ignored; raises when missing
    Field* Find(const QString& name); // nullptr when missing

private:
    friend class Recordset;
    std::vector<Field> m_items;
};

class Connection;

// A forward-only (cursor type 0) record set; the whole result is read when it opens.
class Recordset {
public:
    Recordset();
    ~Recordset();
    // Runs a SELECT (or "GetProductID()") on the connection. A successful read leaves the
    // connection's Errors as they were, so a caller can look up the descriptions of its entries.
    void Open(const QString& source, Connection* activeConnection, int cursorType = 0);
    void Close();
    int State() const { return m_open ? adStateOpen : adStateClosed; }
    bool Bof() const; // ADO BOF (EOF is a C macro, so both read Bof/Eof)
    bool Eof() const;
    void MoveFirst();
    void MoveNext();
    Ado::Fields& Fields();

private:
    friend class Connection;
    friend class Command;
    void Attach(MyobDriver::ResultSet&& result);
    void Point();

    std::unique_ptr<MyobDriver::ResultSet> m_result;
    Ado::Fields m_fields;
    int m_row = 0;
    bool m_open = false;
};

class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Raises EOleException when the data source cannot be opened. ConnectionString() keeps the
    // string with PWD and KEY masked.
    void Open(const QString& connectionString);
    // Discards uncommitted work; may be called on a closed connection.
    void Close();
    int State() const { return m_driver ? adStateOpen : adStateClosed; }
    const QString& ConnectionString() const { return m_maskedConnectionString; }

    // Runs one statement. An INSERT (or another statement without rows) gives nullptr; a SELECT an
    // open record set. Warnings land in Errors without raising.
    std::unique_ptr<Recordset> Execute(const QString& commandText);
    int BeginTrans();
    void CommitTrans();
    void RollbackTrans();

    Ado::Errors& Errors() { return m_errors; }

    MyobDriver::DriverConnection* Driver() const { return m_driver.get(); }

private:
    friend class Recordset;
    friend class Command;
    MyobDriver::DriverConnection& Checked();
    template <typename Fn>
    auto Run(bool clearErrors, Fn&& fn) -> decltype(fn());

    std::unique_ptr<MyobDriver::DriverConnection> m_driver;
    QString m_maskedConnectionString;
    Ado::Errors m_errors;
};

class Command {
public:
    void SetActiveConnection(Connection* connection) { m_connection = connection; }
    Connection* ActiveConnection() const { return m_connection; }
    void SetCommandType(int type) { m_commandType = type; }
    int CommandType() const { return m_commandType; }
    void SetCommandText(const QString& text) { m_commandText = text; }
    const QString& CommandText() const { return m_commandText; }
    // Text commands only (CommandType 1). Clears the connection's Errors first.
    std::unique_ptr<Recordset> Execute();

private:
    Connection* m_connection = nullptr;
    int m_commandType = adCmdText;
    QString m_commandText;
};

} // namespace Ado
