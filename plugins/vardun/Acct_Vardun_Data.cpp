// Reading Vardun: OpenView on the provider and the automation road, tables, counters and the
// single-value lookups every record kind uses.
#include "Acct_Vardun.h"
#include "Acct_Vardun_Session.h"
#include "Acct_Vardun_TableNames.h"
#include "Conduit_CardCode.h"
#include "DataSetRows.h"
#include "Format.h"
#include "Prompt.h"
#include "VardunProvider.h"
#include "VardunTypes.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <limits>

using namespace vardun_tables;

namespace {

// Process-wide, so two plugin objects of one run never draw the same temporary name.
int g_tempCounter = 1;

// The automation road retries only a name that is in use; any other failure is the statement's own.
constexpr int kViewAttempts = 10;

// AutomationView retries with a fresh name only for messages containing "in use" or "already
// exists", compared without regard to case.
bool NameInUse(const QString& message)
{
    return message.contains(QLatin1String("in use"), Qt::CaseInsensitive)
        || message.contains(QLatin1String("already exists"), Qt::CaseInsensitive);
}

// A view table refuses a row whose value its column type cannot hold.
bool ValueNotHeld(const QString& message)
{
    // Recognised by two message texts. A match sends AutomationView to its fallback of reading the
    // rows straight from the engine.
    return message.contains(QLatin1String("Data type mismatch"), Qt::CaseInsensitive)
        || message.contains(QLatin1String("Numeric overflow"), Qt::CaseInsensitive);
}

bool IsIdentChar(QChar c)
{
    // Letters, digits and underscore mark a word boundary, so "x_where" or "whereas" is never
    // taken as the keyword.
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Top-level clause keywords of a statement: positions outside literals and parentheses.
struct TClauses {
    int Where = -1; // start of "where"
    int End = -1; // start of the first ORDER BY, GROUP BY, HAVING, UNION or INTO after FROM/WHERE
    // Set whenever a top-level "order by" appears, even after End has been fixed by an earlier
    // clause such as "union".
    bool Order = false;
};

// One left-to-right scan. close holds the character that ends the current literal (a double quote,
// a single quote or ']'), and depth counts open parentheses. Keywords are looked for only outside
// literals at depth 0. A doubled quote closes the literal and reopens it at once, so the scan ends
// in the same state.
TClauses FindClauses(const QString& s)
{
    TClauses result;
    int depth = 0;
    QChar close;
    const int n = int(s.size());
    auto wordAt = [&](int i, QLatin1String word) {
        const int len = int(word.size());
        if (i + len > n || QStringView(s).mid(i, len).compare(word, Qt::CaseInsensitive) != 0)
            return false;
        if (i > 0 && IsIdentChar(s.at(i - 1)))
            return false;
        return i + len == n || !IsIdentChar(s.at(i + len));
    };
    // At least one whitespace character must separate the two words: "order by" and "order\nby"
    // match, "orderby" does not.
    auto followedBy = [&](int i, QLatin1String word, QLatin1String next) {
        if (!wordAt(i, word))
            return false;
        int j = i + int(word.size());
        while (j < n && s.at(j).isSpace())
            ++j;
        return j > i + int(word.size()) && wordAt(j, next);
    };
    for (int i = 0; i < n; ++i) {
        const QChar c = s.at(i);
        if (!close.isNull()) {
            if (c == close)
                close = QChar();
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            close = c;
        } else if (c == QLatin1Char('[')) {
            close = QLatin1Char(']');
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            --depth;
        } else if (depth == 0) {
            const bool order = followedBy(i, QLatin1String("order"), QLatin1String("by"));
            // Only the first top-level "where" before any ending clause counts. For example,
            // "select * from t where a=1 order by b" gives Where at "where", End at "order" and
            // Order true.
            if (result.Where < 0 && result.End < 0 && wordAt(i, QLatin1String("where")))
                result.Where = i;
            else if (result.End < 0
                     && (order || followedBy(i, QLatin1String("group"), QLatin1String("by"))
                         || wordAt(i, QLatin1String("having")) || wordAt(i, QLatin1String("union"))
                         || wordAt(i, QLatin1String("into"))))
                result.End = i;
            if (order)
                result.Order = true;
        }
    }
    return result;
}

// A value of the automation server into a field of the memory dataset.
QVariant FieldValue(const QVariant& value)
{
    // Text is trimmed, and blank text becomes a null field. Dates become TDateTime day numbers,
    // and invalid ones become null. Other values pass through unchanged.
    switch (value.typeId()) {
    case QMetaType::QString: {
        const QString text = value.toString().trimmed();
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
    case QMetaType::QDate: return value.toDate().isValid() ? QVariant(QDateToDateTime(value.toDate())) : QVariant();
    case QMetaType::QDateTime:
        return value.toDateTime().isValid() ? QVariant(QDateTimeToDateTime(value.toDateTime())) : QVariant();
    default: return value;
    }
}

// A blank number column is 0 to Vardun, as its automation server reads it.
bool BlankNumber(const QVariant& value)
{
    // Only text that is empty or all spaces counts as blank. A non-text zero does not.
    return value.typeId() == QMetaType::QString && value.toString().trimmed().isEmpty();
}

// A provider result into a memory dataset, fields typed as the provider types them (C trimmed on
// the right, L Boolean, an empty date empty). The values are moved, not copied: the copy of a large
// selection would cost as much as the selection itself.
void FillFromResult(vardun::TVardunResult&& result, TMemData& target)
{
    target.ClearFields();
    std::vector<TFieldType> types;
    for (const TVfpColumn& c : result.Columns) {
        TFieldType type = ftString;
        int size = 0;
        switch (c.Type.unicode()) {
        case 'C': size = c.Width; break;
        case 'M': type = ftMemo; break;
        // A number column with decimals is a float. Without decimals, a width above 9 makes it a
        // large integer: N(12,2) gives ftFloat, N(10,0) gives ftLargeint and N(9,0) gives
        // ftInteger. A type letter not listed stays ftString with size 0.
        case 'N': type = c.Decimals > 0 ? ftFloat : (c.Width > 9 ? ftLargeint : ftInteger); break;
        case 'I': type = ftInteger; break;
        case 'B': type = ftFloat; break;
        case 'L': type = ftBoolean; break;
        case 'D': type = ftDate; break;
        case 'T': type = ftDateTime; break;
        }
        target.FieldDefs().Add(c.Name, type, size);
        types.push_back(type);
    }
    target.Open();
    const size_t width = types.size();
    std::vector<QVariant> values;
    // The values sit in one flat row-major vector, width slots per row, which AppendStoredRows
    // takes whole.
    values.reserve(result.Rows.size() * width);
    for (QVariantList& row : result.Rows) {
        for (size_t i = 0; i < width; ++i) {
            // A row shorter than the columns is padded with null values. Each present value is
            // moved out of the row, not copied.
            QVariant v = i < size_t(row.size()) ? std::move(row[qsizetype(i)]) : QVariant();
            if (v.isValid()) {
                switch (types[i]) {
                case ftString:
                    // A string is rebuilt only when it ends in a space, so most text values are
                    // kept without a new copy.
                    if (v.typeId() != QMetaType::QString)
                        v = VfpRTrim(v.toString());
                    else if (static_cast<const QString*>(v.constData())->endsWith(QLatin1Char(' ')))
                        v = VfpRTrim(*static_cast<const QString*>(v.constData()));
                    break;
                case ftMemo:
                    if (v.typeId() != QMetaType::QString)
                        v = v.toString();
                    break;
                case ftBoolean: v = v.toLongLong() != 0; break;
                case ftDate:
                case ftDateTime: {
                    const double days = v.toDouble();
                    // A day number of 0 is an empty date and becomes null. Any other day number is
                    // kept as a double.
                    v = days == 0 ? QVariant() : QVariant(days);
                    break;
                }
                case ftFloat:
                    // Text where Vardun keeps a number stays as it is: read as a number it fails
                    // its record by name, where 0 would have posted.
                    if (v.typeId() != QMetaType::Double)
                        v = BlankNumber(v) ? QVariant(0.0) : TDataSet::ReadValue(target.FieldDefs().Items(int(i)), v);
                    break;
                default:
                    // Integer and large-integer columns land here: blank text becomes 0, and any
                    // other value that is not a 64-bit integer goes through ReadValue.
                    if (v.typeId() != QMetaType::LongLong)
                        v = BlankNumber(v) ? QVariant(qint64(0))
                                           : TDataSet::ReadValue(target.FieldDefs().Items(int(i)), v);
                }
            }
            values.push_back(std::move(v));
        }
        // Given back at once (a clear keeps the room): a large result is not held twice over.
        row = QVariantList();
    }
    target.AppendStoredRows(std::move(values));
    target.First();
}

} // namespace

// An empty condition returns the statement untouched. Otherwise the condition goes before the
// first ending clause. For example, "select * from t where a=1 order by b" with "c=2" gives
// "select * from t where (a=1) and (c=2) order by b", and "select * from t" gives "select * from t
// where c=2".
QString AddCondition(const QString& statement, const QString& condition)
{
    if (condition.trimmed().isEmpty())
        return statement;
    const TClauses clauses = FindClauses(statement);
    const int end = clauses.End < 0 ? int(statement.size()) : clauses.End;
    const QString tail = clauses.End < 0 ? QString() : QLatin1Char(' ') + statement.mid(end);
    if (clauses.Where < 0)
        return statement.left(end).trimmed() + QStringLiteral(" where ") + condition + tail;
    // The 5 is the length of "where": the statement's own condition runs from just after the
    // keyword up to the ending clause.
    const QString own = statement.mid(clauses.Where + 5, end - clauses.Where - 5).trimmed();
    return statement.left(clauses.Where + 5) + QStringLiteral(" (") + own + QStringLiteral(") and (") + condition
        + QLatin1Char(')') + tail;
}

bool HasOrderClause(const QString& statement)
{
    return FindClauses(statement).Order;
}

// ---- tables ----------------------------------------------------------------------------------------

TVardunTables::TVardunTables(TAcctVardun& plugin) : m_plugin(plugin)
{
}

TVardunTables::~TVardunTables()
{
    // The aliases are reverted only when more exceptions are in flight than m_exceptions counts,
    // which is when the scope is left by a throw. Close runs in every case.
    if (std::uncaught_exceptions() > m_exceptions)
        Revert();
    Close();
}

bool TVardunTables::Open(const QString& table)
{
    // The alias is recorded even when the open returns false, so Close still tries to close it.
    const bool opened = m_plugin.OpenTable(table);
    m_aliases << table;
    return opened;
}

void TVardunTables::OpenAs(const QString& table, const QString& alias, const QString& order)
{
    m_plugin.OpenTableAs(table, alias, order);
    // With a blank alias, the table name is what gets closed later.
    m_aliases << (alias.trimmed().isEmpty() ? table : alias);
}

void TVardunTables::Revert()
{
    // The failure of one alias is swallowed so that the rest are still reverted.
    for (const QString& alias : std::as_const(m_aliases)) {
        try {
            m_plugin.Server().Vardun_tablerevert(alias);
        } catch (const std::exception&) {
        }
    }
}

void TVardunTables::Close()
{
    // Aliases close in the reverse order of opening. The list ends empty, so a second Close does
    // nothing.
    while (!m_aliases.isEmpty()) {
        const QString alias = m_aliases.takeLast();
        try {
            m_plugin.Server().Vardun_Close(alias);
        } catch (const std::exception&) {
        }
    }
}

TAllOrNothing::TAllOrNothing(vardun::TVardunServer& server) : m_engine(server.Engine())
{
    // A savepoint is taken at once. The destructor rolls back to it unless Release ran to the end.
    m_engine.Savepoint();
}

TAllOrNothing::~TAllOrNothing()
{
    if (!m_released)
        m_engine.RollbackToSavepoint();
}

void TAllOrNothing::Release()
{
    // If the engine's Release throws, m_released stays false and the destructor still rolls back.
    m_engine.Release();
    m_released = true;
}

bool TAcctVardun::OpenTable(const QString& table)
{
    // Server() throws when there is no logged-in session, so a table is opened only on a live
    // connection to an existing folder.
    CheckDataFolder();
    return Server().Vardun_Net_Use(table);
}

bool TAcctVardun::OpenTableAs(const QString& table, const QString& alias, const QString& order)
{
    CheckDataFolder();
    return Server().Vardun_Net_Use(table, alias, order);
}

// ---- views -----------------------------------------------------------------------------------------

std::unique_ptr<TDataSet> TAcctVardun::OpenView(const QString& text, const QString& condition, const QString& order)
{
    return View(text, condition, order, false);
}

std::unique_ptr<TDataSet> TAcctVardun::ScanView(const QString& text, const QString& condition, const QString& order)
{
    return View(text, condition, order, true);
}

std::unique_ptr<TDataSet> TAcctVardun::View(const QString& text, const QString& condition, const QString& order,
                                            bool raise)
{
    // The provider road is taken whenever Provider() gives an active provider. raise decides
    // between a throw and an empty dataset on failure: OpenView passes false and ScanView passes
    // true.
    std::unique_ptr<TDataSet> data = Provider() ? ProviderView(text, condition, order, raise)
                                                : AutomationView(text, condition, order, raise);
    // A column the reader asks for and the view lacks is then named with its table.
    data->SetName(dataset_rows::ViewTable(text));
    return data;
}

std::unique_ptr<TDataSet> TAcctVardun::ProviderView(const QString& text, const QString& condition, const QString& order,
                                                    bool raise)
{
    // Text that does not begin with SELECT is taken as a table name. The automation road looks
    // instead for "SELECT " anywhere in the text.
    QString statement = text.trimmed().toUpper().startsWith(QLatin1String("SELECT"))
        ? text
        : QStringLiteral("select * from %1").arg(text);
    statement = AddCondition(statement, condition);
    // The order is appended only when the statement carries no top-level "order by" of its own.
    if (!order.trimmed().isEmpty() && !HasOrderClause(statement))
        statement += QStringLiteral(" order by ") + order;
    Debug(statement);
    auto data = std::make_unique<TMemData>();
    try {
        FillFromResult(Provider()->Engine().Query(statement), *data);
    } catch (const std::exception& e) {
        Debug(QStringLiteral("Unable to open table [") + text + QLatin1Char(']'));
        if (raise)
            throw EVardunError(QStringLiteral("Unable to open table [%1] : %2").arg(text, ExceptionText(e)));
        // Without raise, a failed query gives a dataset with no fields and no rows.
        return std::make_unique<TMemData>();
    }
    return data;
}

std::unique_ptr<TDataSet> TAcctVardun::FedScanView(const QString& text, const QString& condition, const QString& order)
{
    // Always the automation road, always raising, and with the rows fed in batches rather than
    // copied whole.
    std::unique_ptr<TDataSet> data = AutomationView(text, condition, order, true, true);
    data->SetName(dataset_rows::ViewTable(text));
    return data;
}

namespace {

// The rows of a view table still to be copied, a batch at a time. The table is closed and removed
// once the last row is read or the rows are dropped; a plugin that is gone by then leaves the table
// to the clean-up of stale tables at the next connection.
class TViewTableFeed {
public:
    TViewTableFeed(TAcctVardun& plugin, std::weak_ptr<char> lifetime, QString name, QStringList columns,
                   qint64 remaining)
        : m_plugin(plugin), m_lifetime(std::move(lifetime)), m_name(std::move(name)), m_columns(std::move(columns)),
          m_remaining(remaining)
    {
    }
    ~TViewTableFeed() { Finish(); }
    TViewTableFeed(const TViewTableFeed&) = delete;
    TViewTableFeed& operator=(const TViewTableFeed&) = delete;

    // Copies at most 512 rows per call and returns true while rows remain. For example, 1300 rows
    // arrive as 512, 512 and 276, and the third call returns false after closing the table.
    bool Next(TMemData& data)
    {
        constexpr qint64 kRowsAtOnce = 512;
        if (m_done)
            return false;
        // m_plugin may no longer exist once the lifetime token has expired, so the feed throws
        // instead of touching it.
        if (m_lifetime.expired())
            throw EVardunError(QStringLiteral("The view [%1] was closed with its connection").arg(m_name));
        const qint64 count = std::min(kRowsAtOnce, m_remaining);
        m_plugin.CopyTempTableRows(m_name, m_columns, data, count);
        m_remaining -= count;
        if (m_remaining <= 0)
            Finish();
        return !m_done;
    }

private:
    // m_done makes this run once. When the plugin is gone, the table is left for the clean-up of
    // stale tables.
    void Finish()
    {
        if (m_done)
            return;
        m_done = true;
        if (!m_lifetime.expired())
            m_plugin.CloseViewTable(m_name);
    }

    TAcctVardun& m_plugin;
    std::weak_ptr<char> m_lifetime;
    QString m_name;
    QStringList m_columns;
    qint64 m_remaining;
    bool m_done = false;
};

} // namespace

void TAcctVardun::CloseViewTable(const QString& name)
{
    // A failed close is only logged: the table's files are deleted either way.
    try {
        Server().Vardun_Close(name);
    } catch (const std::exception& e) {
        Debug(QStringLiteral("Unable to close [") + name + QStringLiteral("] : ") + ExceptionText(e));
    }
    DeleteTempTable(name);
}

// The query writes into a temporary table named from the process prefix and a counter, which is
// then opened and copied into a memory dataset. Up to kViewAttempts names are tried.
std::unique_ptr<TDataSet> TAcctVardun::AutomationView(const QString& text, const QString& condition,
                                                      const QString& order, bool raise, bool fed)
{
    const QString base = text.toUpper().contains(QLatin1String("SELECT ")) ? text
                                                                           : QStringLiteral("select * from ") + text;
    // The log shows the statement before the condition and the order are added.
    Debug(base);
    QString statement = AddCondition(base, condition);
    if (!order.trimmed().isEmpty() && !HasOrderClause(statement))
        statement += QStringLiteral(" order by ") + order;

    vardun::TVardunServer& server = Server();
    QString name;
    QString error;
    bool opened = false;
    for (int attempt = 0; attempt < kViewAttempts && !opened; ++attempt) {
        // The counter advances on every attempt, whether or not the query succeeded, so a retry
        // never reuses a name. counted stops a second increment when the query ran but the open
        // failed.
        name = TempTablePrefix() + QString::number(g_tempCounter);
        // Any file left under this name is removed before the query writes the table.
        DeleteTempTable(name);
        bool counted = false;
        try {
            server.Vardun_Query(statement + QStringLiteral(" into table ") + name);
            ++g_tempCounter;
            counted = true;
            OpenTableAs(name, name, QString());
            opened = true;
        } catch (const std::exception& e) {
            if (!counted)
                ++g_tempCounter;
            error = ExceptionText(e);
            // Only a name clash is retried: any other error ends the attempts, keeping its
            // message.
            if (!NameInUse(error))
                break;
        }
    }
    auto data = std::make_unique<TMemData>();
    if (!opened && ValueNotHeld(error)) {
        // The view's table cannot hold a value of the rows (text or an infinity where Vardun keeps
        // a number). The rows are read as Vardun stores them instead, so that the record holding
        // it fails by name and the others are read.
        try {
            // The same statement without "into table" runs straight on the engine, and its rows
            // are typed by FillFromResult.
            FillFromResult(server.Engine().Query(statement), *data);
            return data;
        } catch (const std::exception& e) {
            error = ExceptionText(e);
        }
    }
    if (!opened) {
        Debug(QStringLiteral("Unable to open table [") + text + QLatin1Char(']'));
        // Without raise, a failed view gives an empty dataset with no fields.
        if (raise)
            throw EVardunError(QStringLiteral("Unable to open table [%1] : %2").arg(text, error));
        return data;
    }
    if (fed) {
        QStringList columns;
        qint64 rows = 0;
        try {
            // If setting up the columns throws, the table is closed and deleted before the
            // exception goes on.
            rows = StartTempTableCopy(name, *data, columns);
        } catch (...) {
            CloseViewTable(name);
            throw;
        }
        // With no rows there is nothing to feed, so the table goes at once.
        if (rows <= 0) {
            CloseViewTable(name);
            data->First();
            return data;
        }
        // From here the feed holds the table: it closes it once read, or once the rows are dropped.
        auto feed = std::make_shared<TViewTableFeed>(*this, m_lifetime, name, columns, rows);
        // The feed is shared by the lambda, which keeps it alive as long as the dataset holds it.
        // The row count is clamped to the range of an int.
        data->SetFeed([feed](TMemData& d) { return feed->Next(d); },
                      int(std::min<qint64>(rows, std::numeric_limits<int>::max())));
        data->First();
        return data;
    }
    // The table has served once it is copied: it goes at once, so that none is left behind.
    try {
        CopyTempTable(name, *data);
    } catch (...) {
        // On a failed copy the table is still closed and deleted before the exception goes on.
        server.Vardun_Close(name);
        DeleteTempTable(name);
        throw;
    }
    server.Vardun_Close(name);
    DeleteTempTable(name);
    data->First();
    return data;
}

int TAcctVardun::TempTableCounter()
{
    return g_tempCounter;
}

// Reads the column count, then each column's name, type, width and decimals, numbered from 1.
// Matching fields are added and the table is moved to its first row. Returns the row count.
qint64 TAcctVardun::StartTempTableCopy(const QString& name, TMemData& data, QStringList& columns)
{
    vardun::TVardunServer& server = Server();
    const QString quoted = VfpString(name);
    const int count = int(server.Vardun_vfpfunc(QStringLiteral("FCount(%1)").arg(quoted)).toLongLong());
    columns.clear();
    for (int i = 1; i <= count; ++i) {
        const QString column =
            server.Vardun_vfpfunc(QStringLiteral("field(%1,%2)").arg(i).arg(quoted)).toString().trimmed();
        const QString type = server.Vardun_vfpfunc(QStringLiteral("fieldinfo(%1,%2,\"TYPE\")").arg(quoted).arg(i))
                                 .toString()
                                 .trimmed()
                                 .toUpper();
        const int width = int(
            server.Vardun_vfpfunc(QStringLiteral("fieldinfo(%1,%2,\"WIDTH\")").arg(quoted).arg(i)).toLongLong());
        const int decimals = int(
            server.Vardun_vfpfunc(QStringLiteral("fieldinfo(%1,%2,\"DECIMALS\")").arg(quoted).arg(i)).toLongLong());
        // Lower case, as the provider names them: a record's raw row reads the same on both roads.
        const QString field = column.toLower();
        const QChar t = type.isEmpty() ? QChar() : type.at(0);
        if (t == QLatin1Char('C')) {
            data.FieldDefs().Add(field, ftString, width);
        } else if (t == QLatin1Char('I') || (t == QLatin1Char('N') && decimals == 0)) {
            data.FieldDefs().Add(field, ftLargeint);
        } else if (t == QLatin1Char('N') || t == QLatin1Char('B')) {
            data.FieldDefs().Add(field, ftFloat);
        } else if (t == QLatin1Char('L')) {
            data.FieldDefs().Add(field, ftBoolean);
        } else if (t == QLatin1Char('M')) {
            data.FieldDefs().Add(field, ftMemo);
        } else if (t == QLatin1Char('T')) {
            data.FieldDefs().Add(field, ftDateTime);
        } else if (t == QLatin1Char('D')) {
            data.FieldDefs().Add(field, ftDate);
        } else {
            Debug(column + QStringLiteral(" : ") + type);
            Prompt().ShowMessage(column + QStringLiteral(" : ") + type);
            // A column of an unknown type keeps an empty placeholder. CopyTempTableRows skips it
            // and advances its field index only past named columns, so names and field definitions
            // stay aligned.
            columns << QString();
            continue;
        }
        columns << column;
    }
    data.Open();
    const qint64 rows = server.Vardun_Count(name);
    // The table is positioned at its top only when it holds rows.
    if (rows > 0)
        server.Vardun_Skip(name, QStringLiteral("TOP"));
    return rows;
}

// Each row takes width null slots first. A column whose read fails, or whose value FieldValue
// makes null, leaves its slot null. A value the field cannot store is logged and left null as
// well. Exactly one record is skipped per row copied.
void TAcctVardun::CopyTempTableRows(const QString& name, const QStringList& columns, TMemData& data, qint64 count)
{
    vardun::TVardunServer& server = Server();
    const size_t width = size_t(data.FieldCount());
    std::vector<QVariant> values;
    values.reserve(size_t(count) * width);
    for (qint64 row = 0; row < count; ++row) {
        const size_t first = values.size();
        values.resize(first + width);
        int fieldIndex = 0;
        for (const QString& column : columns) {
            if (column.isEmpty())
                continue;
            const TField* field = data.Fields(fieldIndex++);
            QVariant value;
            try {
                value = FieldValue(server.Vardun_Read(name, column));
            } catch (const std::exception& e) {
                Debug(QStringLiteral("SetField Failed : Field=\"") + column + QStringLiteral("\" : ")
                      + ExceptionText(e));
                continue;
            }
            if (!value.isValid())
                continue;
            try {
                values[first + size_t(field->Index())] = TDataSet::StoredValue(field->Def(), value);
            } catch (const std::exception& e) {
                Debug(QStringLiteral("SetField Failed : Field=\"") + column + QStringLiteral("\" Value=\"")
                      + value.toString() + QStringLiteral("\" : ") + ExceptionText(e));
            }
        }
        server.Vardun_Skip(name, 1);
    }
    data.AppendStoredRows(std::move(values));
}

void TAcctVardun::CopyTempTable(const QString& name, TMemData& data)
{
    QStringList columns;
    const qint64 rows = StartTempTableCopy(name, data, columns);
    if (rows > 0)
        CopyTempTableRows(name, columns, data, rows);
}

void TAcctVardun::ExecOleDbStatement(const QString& sql)
{
    // Without an active provider the statement is not run at all.
    if (vardun::TVardunProvider* provider = Provider())
        provider->Execute(sql);
}

void TAcctVardun::DeleteTempTable(const QString& name)
{
    const QDir folder(Path);
    if (Path.trimmed().isEmpty() || !folder.exists())
        return;
    // Every file whose name before the last extension matches the table, in any case, is removed.
    // The engine is then asked to forget the table.
    const QString wanted = name.toLower();
    for (const QString& file : folder.entryList(QDir::Files)) {
        if (QFileInfo(file).completeBaseName().toLower() != wanted)
            continue;
        if (!QFile::remove(folder.filePath(file)))
            Debug(QStringLiteral("Unable to Delete File [") + folder.filePath(file) + QLatin1Char(']'));
    }
    ForgetTempTables({name});
}

void TAcctVardun::ForgetTempTables(const QStringList& names)
{
    // A table whose files are gone is gone for Vardun too, once Vardun looks for it.
    if (!m_session || !m_session->Server || !m_session->Server->LoggedIn())
        return;
    // FindTable is called only so that the engine notices the files are gone. A failure is logged
    // and the next name is tried.
    for (const QString& name : names) {
        try {
            m_session->Server->Engine().FindTable(name);
        } catch (const std::exception& e) {
            Debug(QStringLiteral("Unable to remove the table [") + name + QStringLiteral("] : ") + ExceptionText(e));
        }
    }
}

void TAcctVardun::RunFillSeq(const QString& table, const QString& field)
{
    try {
        const QString target = QDir(Path).filePath(QStringLiteral("fillseq.fxp"));
        // fillseq.fxp is copied from the program's folder when the data folder lacks it. The
        // result of the copy is not checked: a failed copy shows up as a failed call below.
        if (!QFileInfo::exists(target))
            QFile::copy(AppDir() + QStringLiteral("fillseq.fxp"), target);
        Server().Vardun_vfpfunc(
            QStringLiteral("fillseq(%1,%2,.T.)").arg(VfpString(table.toUpper()), VfpString(field.toUpper())));
    } catch (const std::exception&) {
        // Any failure, the copy's or the call's, is only logged: the caller goes on.
        Debug(QStringLiteral("Unable to execute fillseq() for ") + table + QStringLiteral(" ..."));
    }
}

void TAcctVardun::AssignNextNumber(const QString& table)
{
    struct TCounter {
        const char* Table;
        const char* Counter;
        const char* Column;
    };
    static const TCounter counters[] = {
        {"contacts", "CONTSEQ", "seq"}, {"suppinv", "SINVSEQ", "sinvseq"}, {"mainsite", "MSITESEQ", "siteseq"}};
    const TCounter* counter = nullptr;
    // Only contacts, suppinv and mainsite have counters, matched trimmed and without regard to
    // case. Any other table returns without a change.
    for (const TCounter& c : counters)
        if (table.trimmed().compare(QLatin1String(c.Table), Qt::CaseInsensitive) == 0)
            counter = &c;
    if (!counter)
        return;
    vardun::TVardunServer& server = Server();
    TVardunTables tables(*this);
    tables.Open(QStringLiteral("sysvar"));
    // Two rows numbered alike would make the sites and contacts of a card ambiguous.
    if (!server.Vardun_Locate(QStringLiteral("sysvar"),
                              VfpExact(QStringLiteral("var"), QLatin1String(counter->Counter))))
        throw EVardunError(QStringLiteral("Counter %1 missing").arg(QLatin1String(counter->Counter)));
    const qint64 n = server.Vardun_Read(QStringLiteral("sysvar"), QStringLiteral("val_n")).toLongLong();
    // The sysvar row is raised and committed before the table's column is set. If val_n is 41, the
    // sysvar row becomes 42 and the record gets 41. A failed update throws before the number is
    // used.
    server.Vardun_Replace(QStringLiteral("sysvar"), QStringLiteral("val_n"), n + 1);
    if (!server.Vardun_TableUpdate(QStringLiteral("sysvar")))
        throw EVardunError(QStringLiteral("Counter %1 could not be updated").arg(QLatin1String(counter->Counter)));
    server.Vardun_Replace(table, QLatin1String(counter->Column), n);
}

double TAcctVardun::GetTaxRate(const QString& code)
{
    vardun::TVardunServer& server = Server();
    TVardunTables tables(*this);
    tables.OpenAs(kCode, QStringLiteral("c1"), QString());
    // The type column is compared with "Tax Codes" padded to the column's length, so the
    // comparison is exact.
    const QString condition = QStringLiteral("type==PADR(\"Tax Codes\",LEN(type)) and ")
        + VfpExact(QStringLiteral("codeid"), code);
    // An unknown tax code gives a rate of 0.
    if (!server.Vardun_Locate(QStringLiteral("c1"), condition))
        return 0;
    return RowNumber(QStringLiteral("c1"), kCode, QStringLiteral("codeval"), condition);
}

QString TAcctVardun::LookupCardID(const QString& keyField, const QString& keyValue)
{
    vardun::TVardunServer& server = Server();
    TVardunTables tables(*this);
    tables.Open(kCustomer);
    if (!server.Vardun_Locate(kCustomer, VfpExact(VfpName(keyField), keyValue)))
        return QString();
    // Returns the trimmed customerid of the first matching customer, or empty text when none
    // matches.
    return server.Vardun_Read(kCustomer, QStringLiteral("customerid")).toString().trimmed();
}

// Reads the column from the view's first row only. Gives 0 when there are no rows or no such
// column.
int TAcctVardun::TableInteger(const QString& table, const QString& condition, const QString& column)
{
    std::unique_ptr<TDataSet> data = OpenView(table, condition, QString());
    if (!data || data->Eof())
        return 0;
    TField* field = data->FindField(column);
    return field ? field->AsInteger() : 0;
}

namespace {
qint64 JobNumber(const QString& jobID)
{
    qint64 value = 0;
    // A job ID that is not an integer becomes 0 in the conditions below.
    return TryStrToInt64(jobID, value) ? value : 0;
}
}

int TAcctVardun::StageSeqOf(const QString& jobID, int stage)
{
    return TableInteger(kStages, QStringLiteral("servcardid=%1 and stage=%2").arg(JobNumber(jobID)).arg(stage),
                        QStringLiteral("stageseq"));
}

int TAcctVardun::VariationSeqOf(const QString& jobID, int stage, int variation)
{
    return TableInteger(
        kVariations,
        QStringLiteral("servcardid=%1 and stage=%2 and varno=%3").arg(JobNumber(jobID)).arg(stage).arg(variation),
        QStringLiteral("varseq"));
}

int TAcctVardun::StageNoOf(const QString& jobID, int stageSeq)
{
    return TableInteger(kStages, QStringLiteral("servcardid=%1 and stageseq=%2").arg(JobNumber(jobID)).arg(stageSeq),
                        QStringLiteral("stage"));
}

int TAcctVardun::VariationNoOf(const QString& jobID, int stageSeq, int variationSeq)
{
    return TableInteger(kVariations,
                        QStringLiteral("servcardid=%1 and stageseq=%2 and varseq=%3")
                            .arg(JobNumber(jobID))
                            .arg(stageSeq)
                            .arg(variationSeq),
                        QStringLiteral("varno"));
}

QVariant TAcctVardun::GetField(const QString& table, const QString& fieldName, const QString& keyField,
                               const QVariant& keyValue)
{
    // The table, field and key field are quoted as text. The key value is written as a literal of
    // its own type.
    return Server().Vardun_vfpfunc(
        QStringLiteral("getfield(%1,%2,%3,%4)")
            .arg(VfpString(table), VfpString(fieldName), VfpString(keyField), VfpLiteral(keyValue)));
}

void TAcctVardun::CheckNoDate(const QString& table, const QString& column, const QString& condition)
{
    // Asked only of a date that read as none: the stored value, which no road of the automation
    // server or the provider gives as it is.
    const vardun::TVardunResult stored = Server().Engine().Query(
        QStringLiteral("select %1 from %2 where %3").arg(column, table, condition));
    for (const QVariantList& row : stored.Rows) {
        const QVariant value = row.value(0);
        if (value.typeId() != QMetaType::QString)
            continue;
        const QString text = value.toString().trimmed();
        // Only non-blank text is reported: the first such row throws, quoting at most 60
        // characters followed by "...". Values that are not text are passed over.
        if (!text.isEmpty())
            throw EVardunReadValue(
                QStringLiteral("%1.%2 holds \"%3\", which is not a date")
                    .arg(table, column, text.size() > 60 ? text.left(60) + QStringLiteral("...") : text));
    }
}

double TAcctVardun::RowNumber(const QString& alias, const QString& table, const QString& column,
                              const QString& condition)
{
    // A finite, non-zero read is returned at once. Only 0 or a non-finite value leads to the
    // stored values being looked at.
    const double value = Server().Vardun_Read(alias, column).toDouble();
    if (std::isfinite(value) && value != 0)
        return value;
    const vardun::TVardunResult stored = Server().Engine().Query(
        QStringLiteral("select %1 from %2 where %3").arg(column, table, condition));
    for (const QVariantList& row : stored.Rows) {
        TMemData held;
        held.SetName(table);
        held.AddField(column, ftFloat);
        held.Open();
        // Each stored value is read into a one-field dataset named after the table, so that
        // dataset_rows::Number sees it as this table's column.
        held.AppendStoredRows({TDataSet::ReadValue(held.FieldDefs().Items(0), row.value(0))});
        // Blank is 0 to Vardun.
        if (held.Fields(0)->AsString().trimmed().isEmpty())
            continue;
        // Called only for what it does with the stored value; its result is not used. The value
        // first read is what gets returned.
        dataset_rows::Number(&held, column);
    }
    return value;
}

std::unique_ptr<TDataSet> TAcctVardun::CodeListView(TConduitItemClass codeClass, const QString& filter)
{
    const QString type = QStringLiteral("type=") + VfpString(CodeSectionName(codeClass));
    QString condition = type;
    // Customer codes keep codeval 1 or 3 and supplier codes keep codeval 2 or 3. Other code kinds
    // are filtered by section alone.
    if (codeClass && codeClass->InheritsFrom(TCustomerCode::StaticClass()))
        condition = QLatin1Char('(') + type + QStringLiteral(") and ((codeval=1) or (codeval=3))");
    else if (codeClass && codeClass->InheritsFrom(TSupplierCode::StaticClass()))
        condition = QLatin1Char('(') + type + QStringLiteral(") and ((codeval=2) or (codeval=3))");
    // A scan view, so a failed read throws. Rows are ordered by codeid.
    return ScanView(kCode, JoinConditions({condition, filter}), QStringLiteral("codeid"));
}
