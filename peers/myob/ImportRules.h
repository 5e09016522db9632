#pragma once
// The import pipeline of the embedded driver. Rows inserted into an import table are staged;
// each table's rule groups them into records, checks rows when they arrive and applies whole
// records at CommitTrans. A record with any error is rejected whole, and so is the commit: when
// one record is rejected, none of that commit is kept.
#include "CompanyFile.h"
#include "Encoding.h"
#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

namespace MyobDriver {

class SqliteDb;

// One error or warning of a row or record. NativeError: 10000 + ImportErrors id, or the
// ImportWarnings id (1..9999). An empty description is filled from the file's error tables;
// callers that only read NativeError look the text up there, so every id a rule reports belongs
// in the schema (CompanySchema::AddImportError / AddImportWarning).
struct ImportIssue {
    int NativeError = 0;
    QString Description;
    bool IsError() const { return NativeError == 0 || NativeError >= 10000; }
};

class ImportIssues {
public:
    void Error(int importErrorId, const QString& description = {})
    {
        m_items.append({10000 + importErrorId, description});
    }
    void Warning(int importWarningId, const QString& description = {})
    {
        m_items.append({importWarningId, description});
    }
    void Add(const ImportIssue& issue) { m_items.append(issue); }
    bool HasErrors() const;
    const QList<ImportIssue>& Items() const { return m_items; }

private:
    QList<ImportIssue> m_items;
};

// A staged row: the columns the statement named, with their values typed by the column
// (integer qint64, real double, text QString, null for NULL). Columns not named are "not given".
// Reads an import date text (see ImportRow::Date).
QDate ParseImportDate(const QString& text);

// Where a statement's columns stand, by name in any letter case; shared by the statement's rows.
class ImportColumnIndex {
public:
    explicit ImportColumnIndex(const QStringList& columns);
    // The first of the columns with that name; -1 when none has it. -2 when only comparing the
    // names one by one can tell (a name that is not ASCII on either side).
    int Find(QStringView column) const;
    int Count() const { return int(m_columns.size()); }

private:
    struct Slot {
        quint32 hash = 0;
        int column = -1; // -1: empty
    };
    int Lookup(QStringView column) const;
    QStringList m_columns;
    std::vector<Slot> m_slots; // open addressing, a power of two long
    bool m_usable = true;
    // The rules ask every row for the same names, each from its own static text.
    mutable TRecentNames m_recent;
};

class ImportRow {
public:
    ImportRow() = default;
    // Index: the positions of the columns the row is then given, in that order, by Add.
    explicit ImportRow(std::shared_ptr<const ImportColumnIndex> index) : m_index(std::move(index))
    {
        m_values.reserve(m_index->Count());
    }

    QString Table; // as written in the statement
    int Statement = 0; // number of the Execute within the transaction, from 1
    int Index = 0; // row within its statement, from 0

    bool Has(const QString& column) const;
    QVariant Value(const QString& column) const; // null when not given
    QString Text(const QString& column) const; // trimmed; "" when not given
    double Number(const QString& column) const; // 0 when not given
    qint64 Integer(const QString& column) const; // 0 when not given
    // The column's text as a date: d/m/yyyy with "/", "-" or "." between the parts, or
    // yyyy-mm-dd; an invalid QDate when blank, not given or not a date.
    QDate Date(const QString& column) const;
    QStringList Columns() const;
    void Set(const QString& column, const QVariant& value);
    // A column the row does not have yet.
    void Add(const QString& column, QVariant&& value);

private:
    int Position(const QString& column) const;
    QList<QPair<QString, QVariant>> m_values;
    std::shared_ptr<const ImportColumnIndex> m_index;
};

struct ImportRecord {
    QString Table;
    QList<const ImportRow*> Rows;
};

// What a rule may use: the company file (reads see committed data; writes happen only inside
// ApplyRecord, within the commit) and the connection's choices.
class ImportContext {
public:
    virtual ~ImportContext() = default;
    virtual SqliteDb& Db() = 0;
    virtual bool IdentifyByCardID() const = 0; // IDENTIFY_BY=CARD_ID (else CARD_NAME)
    // The names of the file's region (DataFileInformation), read again unless a context knows
    // that nobody can change them while it lives.
    virtual RegionWords Words();
};

class ImportRule {
public:
    virtual ~ImportRule() = default;
    // Whether row opens a new record. previous is the last row of this table's open record
    // (nullptr when none). The default makes one record per row.
    virtual bool StartsRecord(const ImportRow* previous, const ImportRow& row) const;
    // Whether a record may go on in a later statement of the same transaction; when not, every
    // record is complete at the end of its statement and CheckRecord runs at Execute.
    virtual bool RecordsSpanStatements() const { return false; }
    // The issue of a row that belongs to no record (StartsRecord false without an open record).
    virtual ImportIssue OrphanRow() const { return {10001, {}}; }
    // At Execute, row by row: errors reject the row (and so its record), warnings are remarks.
    virtual void CheckRow(ImportContext& ctx, const ImportRow& row, ImportIssues& issues);
    // At the end of Execute for statement-bound records, at CommitTrans for spanning ones.
    virtual void CheckRecord(ImportContext& ctx, const ImportRecord& record, ImportIssues& issues);
    // At CommitTrans, inside a savepoint: stores the record. An error rolls its writes back.
    virtual void ApplyRecord(ImportContext& ctx, const ImportRecord& record, ImportIssues& issues) = 0;
};

// The rules are registered per import table name (letter case ignored) for the whole process;
// a later registration of a name replaces the earlier one.
void RegisterImportRule(const QString& importTable, std::shared_ptr<ImportRule> rule);
void UnregisterImportRule(const QString& importTable);
std::shared_ptr<ImportRule> FindImportRule(const QString& importTable);

} // namespace MyobDriver
