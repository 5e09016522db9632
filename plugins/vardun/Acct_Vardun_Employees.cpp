// Employees: one employ row each.
#include "Acct_Vardun.h"
#include "Acct_Vardun_Rows.h"
#include "Acct_Vardun_TableNames.h"
#include "Conduit_Employee.h"
#include "RecordMerge.h"
#include "VardunServer.h"

using namespace vardun_tables;

namespace {

using vardun_rows::Trimmed;

// Column name used for every lookup and write of the employee's ID in the employ table.
const QString kEmployeeID = QStringLiteral("employeeid");

// "-001" to "-999" after the name.
constexpr int kMaxSuffix = 999;
// Room kept for the suffix: a dash and three digits. For a column 10 wide and the base
// "SMITHSON.J", the stem is "SMITHS" and the first candidate "SMITHS-001" is again 10 characters.
constexpr int kSuffixWidth = 4;

} // namespace

// Copies one employ row into Employee. The text columns handled by Trimmed lose their padding,
// while emptype, deflabtype and group are taken as read. It always answers true, and WriteEmployee
// also uses it to read the row Vardun already holds.
bool TAcctVardun::LoadEmployee(TDataSet* d, TEmployee* employee)
{
    employee->EmployeeID = Trimmed(d, "employeeid");
    employee->Name.SetFull(Trimmed(d, "name"));
    employee->Phone1 = Trimmed(d, "phone");
    employee->Fax = Trimmed(d, "fax");
    employee->Mobile = Trimmed(d, "mobile");
    employee->Email = Trimmed(d, "email");
    employee->DateOfBirth = d->FieldByName(QStringLiteral("dob"))->AsDateTime();
    employee->Classification = d->FieldByName(QStringLiteral("emptype"))->AsString();
    employee->LabourType = d->FieldByName(QStringLiteral("deflabtype"))->AsString();
    employee->Group = d->FieldByName(QStringLiteral("group"))->AsString();
    return true;
}

// The ID must fit the column: a longer one would be cut when written and could then equal an
// employee that already exists.
QString TAcctVardun::FreeEmployeeID(TEmployee* employee)
{
    // The base ID is "LAST.F" in upper case when both name parts are given. Last "Smith" with
    // first "John" gives "SMITH.J". Otherwise the whole name in upper case is used, which may be
    // empty.
    const QString first = employee->Name.First.trimmed();
    const QString last = employee->Name.Last.trimmed();
    const QString base = !first.isEmpty() && !last.isEmpty()
        ? QStringLiteral("%1.%2").arg(last, first.left(1)).toUpper()
        : employee->Name.GetFull().trimmed().toUpper();
    // The ".f." condition matches no row, so this fetches only the column layout, from which the
    // employeeid width is read.
    std::unique_ptr<TDataSet> columns = ScanView(kEmploy, QStringLiteral(".f."), QString());
    const int width = columns->FieldByName(kEmployeeID)->Size();

    vardun::TVardunServer& server = Server();
    TVardunTables tables(*this);
    tables.Open(kEmploy);
    // The first candidate is the base itself, cut to the column width. It is used when no row has
    // it yet.
    const QString whole = (width > 0 ? base.left(width) : base).trimmed();
    if (!server.Vardun_Locate(kEmploy, VfpExact(kEmployeeID, whole)))
        return whole;
    const QString stem = (width > kSuffixWidth ? base.left(width - kSuffixWidth) : base).trimmed();
    // Tries "-001" to "-999" in order and returns the first suffix no row uses.
    for (int n = 1; n <= kMaxSuffix; ++n) {
        const QString id = QStringLiteral("%1-%2").arg(stem).arg(n, 3, 10, QLatin1Char('0'));
        if (!server.Vardun_Locate(kEmploy, kEmployeeID + QLatin1Char('=') + VfpString(id)))
            return id;
    }
    // Reached only when all 999 suffixed IDs are already taken.
    throw EVardunError(QStringLiteral("No free employee ID for [%1]").arg(base));
}

namespace {

// The columns an employee is written into, in the writer's order.
TVardunColumns EmployeeColumns(const TEmployee& employee)
{
    // A DateOfBirth of 0 is written as an empty value rather than a date.
    return {{QStringLiteral("name"), employee.Name.GetFull()},
            {QStringLiteral("phone"), employee.Phone1},
            {QStringLiteral("fax"), employee.Fax},
            {QStringLiteral("mobile"), employee.Mobile},
            {QStringLiteral("email"), employee.Email},
            {QStringLiteral("dob"),
             employee.DateOfBirth == 0 ? QVariant(QString()) : QVariant(DateTimeToQDate(employee.DateOfBirth))},
            {QStringLiteral("emptype"), employee.Classification},
            {QStringLiteral("deflabtype"), employee.LabourType},
            {QStringLiteral("hourlycost"), employee.HourlyCost},
            {QStringLiteral("hourlyovhd"), employee.OverheadCost},
            {QStringLiteral("group"), employee.Group}};
}

} // namespace

// StoredKey is the employee's key in Vardun for an update, empty for a new employee. An update
// without an EmployeeID finds the row by that key rather than adding a second employee. Of a row
// Vardun holds only the columns that change are written; an update changes only what the given
// record gives (RecordMerge.h).
bool TAcctVardun::WriteEmployee(TEmployee* employee, const QString& storedKey, QString& key, QString& version)
{
    vardun::TVardunServer& server = Server();
    // The ID is compared and written in upper case without padding.
    QString id = employee->EmployeeID.toUpper().trimmed();
    QString condition;
    // With no ID, the stored key finds the row. With an ID, the ID does. With neither, there is no
    // condition and no held row.
    if (id.isEmpty() && !storedKey.trimmed().isEmpty())
        condition = VfpExact(kEmployeeID, storedKey.trimmed());
    else if (!id.isEmpty())
        condition = VfpExact(kEmployeeID, id);
    // The employee as Vardun holds it, read before the row is taken for writing.
    TEmployee held(nullptr, caTarget), merged(nullptr, caTarget);
    bool hasHeld = false;
    if (!condition.isEmpty()) {
        std::unique_ptr<TDataSet> row = ScanView(kEmploy, condition, QString());
        row->First();
        if (!row->Eof()) {
            LoadEmployee(row.get(), &held);
            LoadEmployee(row.get(), &merged);
            // When updating, Merged starts as the held employee and takes over only what the given
            // record supplies.
            if (m_updating)
                MergeGiven(merged, *employee);
            hasHeld = true;
        }
    }

    TVardunTables tables(*this);
    tables.Open(kEmploy);
    bool found = false;
    // Only a keyless update is located by the stored key here. Every other case is located by ID
    // below.
    if (id.isEmpty() && !condition.isEmpty())
        found = server.Vardun_Locate(kEmploy, condition);
    if (!found) {
        if (id.isEmpty())
            id = FreeEmployeeID(employee);
        // FreeEmployeeID returns an empty ID when the name is empty and no row holds the empty ID.
        if (id.isEmpty()) {
            Errors().Add(-1, QStringLiteral("The employee has neither an ID nor a name"));
            return false;
        }
        found = server.Vardun_Locate(kEmploy, VfpExact(kEmployeeID, id));
    }
    bool writeAll = !EmployeeFieldFiltering;
    if (!found) {
        // A new row gets the ID and the default security group from the setup, and then has every
        // column written.
        server.Vardun_Append(kEmploy);
        server.Vardun_Replace(kEmploy, kEmployeeID, id);
        server.Vardun_Replace(
            kEmploy, QStringLiteral("group"),
            server.Vardun_vfpfunc(QStringLiteral("V_FIND(\"SETUP_DEFSECGRP\")")).toString().trimmed());
        writeAll = true;
    }
    // Only the changed columns are written, and only when the row now current is the one read as
    // held (same ID). Otherwise every column of the given employee is passed to SetField.
    if (found && hasHeld && server.Vardun_Read(kEmploy, kEmployeeID).toString().trimmed() == held.EmployeeID) {
        SetChangedFields(EmployeeFieldList, kEmploy, writeAll, EmployeeColumns(m_updating ? merged : *employee),
                         EmployeeColumns(held));
    } else {
        for (const auto& column : EmployeeColumns(*employee))
            SetField(EmployeeFieldList, kEmploy, writeAll, column.second, column.first);
    }
    // A failed save throws rather than returning false.
    if (!server.Vardun_TableUpdate(kEmploy))
        throw EVardunError(QStringLiteral("Unable to save the employee [%1]").arg(id));
    // Key and version are read back from the saved row, so the caller gets the ID as Vardun stored
    // it.
    key = server.Vardun_Read(kEmploy, kEmployeeID).toString().trimmed();
    version = server.Vardun_Read(kEmploy, QStringLiteral("rev")).toString().trimmed();
    return true;
}

bool TAcctVardun::NewEmployee(TEmployee* employee, QString& key, QString& version)
{
    return WriteEmployee(employee, QString(), key, version);
}

bool TAcctVardun::UpdateEmployee(TEmployee* employee, const QString& key, QString& version)
{
    // The key of the update is already known, so the key WriteEmployee reads back is discarded.
    QString copy;
    return WriteEmployee(employee, key, copy, version);
}

// Answers true even when no row has the key: an employee already gone counts as deleted.
bool TAcctVardun::DeleteEmployee(TEmployee*, const QString& key)
{
    TVardunTables tables(*this);
    tables.Open(kEmploy);
    if (Server().Vardun_Locate(kEmploy, VfpExact(kEmployeeID, key)))
        Server().Vardun_Delete(kEmploy);
    return true;
}
