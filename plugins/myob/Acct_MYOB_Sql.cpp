// Reads, writes, transactions and import errors over the ADO connection; statement text.
#include "Acct_MYOB.h"
#include "Ado.h"
#include "DataSetRows.h"
#include "Format.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QThread>
#include <QTimer>
#include <algorithm>

namespace {

// Statements longer than this many characters are refused by ExecuteSQL before they reach the
// connection, with an error and no transaction begun.
constexpr int kMaxStatementLength = 32768;

// Maps an ADO column type code to the field type the in-memory table uses. A code not listed, text
// types included, falls to ftString.
TFieldType FieldTypeOfAdo(int adoType)
{
    switch (adoType) {
    case 2:
    case 16:
    case 17:
    case 18: return ftSmallint;
    case 3:
    case 19:
    case 20:
    case 21: return ftInteger;
    case 4:
    case 5:
    case 14:
    case 131:
    case 139: return ftFloat;
    case 6: return ftCurrency;
    case 7:
    case 64:
    case 133:
    case 134:
    case 135: return ftDateTime;
    case 11: return ftBoolean;
    case 128:
    case 204:
    case 205: return ftBlob;
    case 201:
    case 203: return ftMemo;
    default: return ftString;
    }
}

// Truncates to 255 characters first and trims afterwards, so the result is at most 255 characters
// and may be shorter. Spaces that the cut leaves at the end are dropped as well.
QString Cut255(QString text)
{
    text.truncate(255);
    return text.trimmed();
}

// An archive file's name part: letters, digits and "_" of Kind, at most 60 characters.
QString ArchiveKind(const QString& kind)
{
    // Runs are replaced after lowering case, so upper-case letters survive as lower-case. For
    // example "Sale Invoice!" becomes "sale_invoice_", and then "sale_invoice" once the edges are
    // stripped.
    static const QRegularExpression unsafe(QStringLiteral("[^a-z0-9_]+"));
    QString name = kind.toLower().replace(unsafe, QStringLiteral("_"));
    while (name.startsWith(QLatin1Char('_')))
        name.remove(0, 1);
    // Leading underscores go before the cut and trailing ones after it, so a cut that ends on an
    // underscore does not leave one. A kind made only of symbols ends empty and falls back to
    // "sql".
    name.truncate(60);
    while (name.endsWith(QLatin1Char('_')))
        name.chop(1);
    return name.isEmpty() ? QStringLiteral("sql") : name;
}

} // namespace

// Appends Value as a quoted SQL literal, doubling each single quote inside it. For "O'Brien" the
// loop copies "O'" and adds a second quote, then the tail "Brien" follows, giving 'O''Brien'. An
// empty value gives ''.
void AppendQuoted(QString& statement, const QString& value)
{
    statement += QLatin1Char('\'');
    qsizetype from = 0;
    for (qsizetype quote = value.indexOf(QLatin1Char('\'')); quote >= 0;
         quote = value.indexOf(QLatin1Char('\''), quote + 1)) {
        // Copies the text up to and including this quote; the extra quote appended next makes the
        // pair.
        statement += QStringView(value).mid(from, quote + 1 - from);
        statement += QLatin1Char('\'');
        from = quote + 1;
    }
    statement += QStringView(value).mid(from);
    statement += QLatin1Char('\'');
}

QString SqlQuote(const QString& value)
{
    QString quoted;
    AppendQuoted(quoted, value);
    return quoted;
}

// Turns tabs, carriage returns and line feeds into spaces and then applies Cut255, so the value
// fits on one line of a statement and is at most 255 characters.
QString CleanText(const QString& text)
{
    const auto isBreak = [](QChar c) {
        return c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
    };
    // Most texts have nothing to clean and are not copied.
    if (std::none_of(text.cbegin(), text.cend(), isBreak))
        return Cut255(text);
    QString t = text;
    for (QChar& c : t)
        if (isBreak(c))
            c = QLatin1Char(' ');
    return Cut255(t);
}

// Only tabs are replaced here; line breaks are kept.
QString CleanLine(const QString& text)
{
    return Cut255(QString(text).replace(QLatin1Char('\t'), QLatin1Char(' ')));
}

// Waits without stopping the Qt event loop when an application object exists: a local loop runs
// until a single-shot timer quits it, so timers and window events keep being served. Without an
// application it simply sleeps the thread. A wait of zero or less returns at once, so callers may
// pass a remaining time that has already run out.
void WaitProcessingEvents(qint64 milliseconds)
{
    if (milliseconds <= 0)
        return;
    if (!QCoreApplication::instance()) {
        QThread::msleep(quint64(milliseconds));
        return;
    }
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // QTimer takes an int, so longer waits are clamped to its maximum.
    timer.start(int(qMin<qint64>(milliseconds, std::numeric_limits<int>::max())));
    loop.exec();
}

// Statements and queries reach the connection through here, so a closed connection surfaces as the
// same exception type the driver raises and lands in the same catch blocks.
Ado::Connection& TAcctMYOB::OpenConnectionOrRaise() const
{
    if (Ado::Connection* c = Connection())
        return *c;
    throw Ado::EOleException(20005, QStringLiteral("Connection is not open"), QStringLiteral("08003"));
}

// Runs a query and copies its whole result into a TMemData positioned at its first row. Text
// holding "SELECT " is run as given; anything else is taken as a table name and gets "select *
// from" in front. Condition and Order, when given, are appended as where and order by clauses as
// they stand, so callers quote values themselves, for instance with SqlQuote.
std::unique_ptr<TDataSet> TAcctMYOB::OpenView(const QString& tableOrStatement, const QString& condition,
                                              const QString& order)
{
    QString statement = tableOrStatement.toUpper().contains(QLatin1String("SELECT "))
        ? tableOrStatement
        : QStringLiteral("select * from ") + tableOrStatement;
    if (!condition.isEmpty())
        statement += QStringLiteral(" where ") + condition;
    if (!order.isEmpty())
        statement += QStringLiteral(" order by ") + order;
    // The query is archived before it runs, so a failing one is still on file.
    ArchiveSQL(statement, tableOrStatement);

    Ado::Recordset records;
    records.Open(statement, &OpenConnectionOrRaise(), 0);
    auto table = std::make_unique<TMemData>();
    Ado::Fields& fields = records.Fields();
    const int count = fields.Count();
    table->DefineFields(ViewFields(tableOrStatement, fields));
    table->Open();
    // A column that is missing is then named with its table, and so is a value that is no number.
    table->SetName(dataset_rows::ViewTable(tableOrStatement));
    // An empty result has both Bof and Eof set; MoveFirst is not called on it.
    if (!(records.Bof() && records.Eof())) {
        int rows = 0;
        // A first pass counts rows so that the value buffer is reserved once. The values are then
        // stored row after row, Count per row: 3 rows of 4 columns fill 12 slots.
        for (records.MoveFirst(); !records.Eof(); records.MoveNext())
            ++rows;
        const TFieldDefs& defs = table->FieldDefs();
        std::vector<QVariant> values;
        values.reserve(size_t(rows) * size_t(count));
        // Text where MYOB keeps a number stays as it is: read as a number it fails its record by
        // name, where 0 would have been posted or compared.
        for (records.MoveFirst(); !records.Eof(); records.MoveNext())
            for (int i = 0; i < count; ++i)
                values.push_back(TDataSet::ReadValue(defs.Items(i), fields.Item(i).Value()));
        table->AppendStoredRows(std::move(values));
    }
    records.Close();
    table->First();
    return table;
}

// Gives the field definitions for a result, reusing those built for the same table or statement
// text while its columns (name, type and size) are unchanged. The returned reference points into
// m_viewFields and stays valid only until that cache is cleared or the entry is replaced by a
// later call.
const TFieldDefs& TAcctMYOB::ViewFields(const QString& tableOrStatement, Ado::Fields& fields)
{
    const int count = fields.Count();
    QList<TViewColumn> columns;
    columns.reserve(count);
    for (int i = 0; i < count; ++i) {
        const Ado::Field& f = fields.Item(i);
        columns.append({f.Name(), f.Type(), f.DefinedSize()});
    }
    if (const auto known = m_viewFields.constFind(tableOrStatement);
        known != m_viewFields.cend() && known->Columns == columns)
        return known->Defs;
    TFieldDefs defs;
    for (const TViewColumn& c : std::as_const(columns)) {
        const TFieldType type = FieldTypeOfAdo(c.Type);
        // A result may name a column twice; each keeps its own field.
        QString name = c.Name;
        // A repeated name gets the lowest free number: two "Amount" columns become "Amount" and
        // "Amount1", and a third becomes "Amount2".
        for (int n = 1; defs.IndexOf(name) >= 0; ++n)
            name = c.Name + QString::number(n);
        // Only text fields keep a size, and a negative driver size becomes 0.
        defs.Add(name, type, type == ftString ? qMax(0, c.Size) : 0);
    }
    constexpr int kMaxViews = 256;
    // The cache is emptied whole once it holds 256 entries, which bounds its size when many
    // distinct statements are run.
    if (m_viewFields.size() >= kMaxViews)
        m_viewFields.clear();
    return m_viewFields.insert(tableOrStatement, TViewFields{std::move(columns), std::move(defs)})->Defs;
}

// --- transactions ---

void TAcctMYOB::BeginTransaction()
{
    // Only the outermost call opens a driver transaction; inner calls just count. If BeginTrans
    // fails, a rollback is tried and the begin is retried once. A second failure propagates and
    // leaves the depth as it was.
    if (m_transactionDepth <= 0) {
        Ado::Connection& c = OpenConnectionOrRaise();
        try {
            c.BeginTrans();
        } catch (const Ado::EOleException&) {
            try {
                c.RollbackTrans();
            } catch (const Ado::EOleException&) {
            }
            c.BeginTrans();
        }
        m_transactionDepth = 0;
    }
    // The depth is at least 1 afterwards: 0 becomes 1, 2 becomes 3, and a depth that went negative
    // is reset first.
    m_transactionDepth = qMax(1, m_transactionDepth + 1);
}

bool TAcctMYOB::EndTransaction()
{
    // Inner levels only count down and report success, and the floor of 0 keeps an unmatched call
    // from driving the depth negative. Only the call that brings the depth down from 1 commits.
    if (m_transactionDepth != 1) {
        m_transactionDepth = qMax(0, m_transactionDepth - 1);
        return true;
    }
    // The depth drops on every road, so that a failed commit never keeps later writes uncommitted.
    m_transactionDepth = 0;
    // Success means the commit raised nothing and added no error; errors already listed before the
    // commit do not count against it.
    const int before = Errors().Count();
    try {
        OpenConnectionOrRaise().CommitTrans();
        // Records the driver dropped while committing are reported here.
        AddImportErrors(QString(), false, Errors());
    } catch (const std::exception& e) {
        // Driver exceptions are expanded with the connection's own error list. Any other exception
        // is added as one entry with code 0.
        if (dynamic_cast<const Ado::EOleException*>(&e))
            AddImportErrors(ExceptionText(e), true, Errors());
        else
            Errors().Add(0, ExceptionText(e));
        // The rollback count grows even when the driver rollback itself fails.
        ++m_rollbacks;
        if (Ado::Connection* c = Connection()) {
            try {
                c->RollbackTrans();
            } catch (const std::exception&) {
            }
        }
        return false;
    }
    return Errors().Count() == before;
}

// Closes every nesting level at once. The rollback count grows even when no transaction was open,
// but the driver is called only when one was. A failing driver rollback is logged, not thrown.
void TAcctMYOB::RollbackTransaction()
{
    const bool open = m_transactionDepth > 0;
    m_transactionDepth = 0;
    ++m_rollbacks;
    if (!open)
        return;
    if (Ado::Connection* c = Connection()) {
        try {
            c->RollbackTrans();
        } catch (const std::exception& e) {
            Debug(QStringLiteral("Rollback failed : ") + ExceptionText(e));
        }
    }
}

// Opens a transaction on construction and, unless Commit is called, rolls it back on destruction.
// The plugin's rollback count is kept as it stands once the transaction is open.
TMyobTransaction::TMyobTransaction(TAcctMYOB& plugin) : m_plugin(plugin)
{
    m_plugin.BeginTransaction();
    m_rollbacks = m_plugin.RollbackCount();
}

TMyobTransaction::~TMyobTransaction()
{
    if (!m_done && !RolledBack())
        m_plugin.RollbackTransaction();
}

bool TMyobTransaction::Execute(const QString& statement)
{
    if (RolledBack())
        return false;
    // ExecuteSQL clears the plugin's errors first, so what is copied after it belongs to this
    // statement alone. Errors gather across statements in m_errors.
    const bool ok = m_plugin.ExecuteSQL(statement, false);
    for (int i = 0; i < m_plugin.Errors().Count(); ++i)
        m_errors.append({m_plugin.Errors().Items(i)->Code, m_plugin.Errors().Items(i)->Message});
    return ok;
}

// Puts the gathered errors back on the plugin, whose list later calls such as ExecuteSQL clear.
void TMyobTransaction::RestoreErrors()
{
    m_plugin.Errors().Clear();
    for (const auto& e : m_errors)
        m_plugin.Errors().Add(e.first, e.second);
}

// Commits at most once; a second call returns false. Any error gathered by Execute rolls the whole
// transaction back, so it writes all its statements or none. A transaction rolled back in the
// meantime reports its errors, or a generic one when there were none.
bool TMyobTransaction::Commit()
{
    if (m_done)
        return false;
    m_done = true;
    if (RolledBack()) {
        if (m_errors.isEmpty())
            m_errors.append({-1, QStringLiteral("The transaction was rolled back; nothing was written.")});
        RestoreErrors();
        return false;
    }
    if (!m_errors.isEmpty()) {
        m_plugin.RollbackTransaction();
        RestoreErrors();
        return false;
    }
    // The list is cleared so that EndTransaction's comparison counts only errors raised by the
    // commit.
    m_plugin.Errors().Clear();
    return m_plugin.EndTransaction();
}

// --- statements ---

bool TAcctMYOB::ExecuteSQL(const QString& statement, bool ownTransaction)
{
    Errors().Clear();
    // The limit is checked before debugging and before any transaction is begun, so a refused
    // statement leaves no transaction open.
    if (statement.size() > kMaxStatementLength) {
        Errors().Add(-1, QStringLiteral("Transaction is too large to post!"));
        return false;
    }
    if (DebugWanted())
        Debug(MaskCardNumbers(statement));
    if (ownTransaction)
        BeginTransaction();
    try {
        QElapsedTimer started;
        started.start();
        OpenConnectionOrRaise().Execute(statement);
        // PostingDelay is in seconds, and the time the statement itself took counts toward it.
        // With a delay of 1.5 and 400 ms spent executing, the wait is 1100 ms; a statement slower
        // than the delay does not wait at all.
        WaitProcessingEvents(qint64(PostingDelay * 1000) - started.elapsed());
        // Errors the driver listed without raising an exception are gathered here as well.
        ReportImportErrors(QString(), ownTransaction);
    } catch (const Ado::EOleException& e) {
        ReportErrors(e.Message(), true, ownTransaction);
    } catch (const std::exception&) {
        // Any non-driver exception is reported as a syntax error that shows the statement with
        // card numbers masked.
        Errors().Add(-9999, QStringLiteral("SQL Syntax Error:\n") + MaskCardNumbers(statement));
    }
    if (ownTransaction) {
        if (Errors().Count() > 0)
            RollbackTransaction();
        else
            EndTransaction();
    }
    // True only when no error was recorded; otherwise Errors() holds the reasons.
    return Errors().Count() == 0;
}

// An empty default text means nothing was raised, so the listed entries alone decide whether there
// is an error.
void TAcctMYOB::ReportImportErrors(const QString& defaultText, bool ownTransaction)
{
    ReportErrors(defaultText, !defaultText.isEmpty(), ownTransaction);
}

void TAcctMYOB::ReportErrors(const QString& defaultText, bool raised, bool ownTransaction)
{
    Errors().Clear();
    AddImportErrors(defaultText, raised, Errors());
    if (ownTransaction && Errors().Count() > 0)
        RollbackTransaction();
}

// For the MYOB driver, native number 0 and numbers from 10000 up are errors. Numbers 1 to 9999,
// and negative ones, are warnings that are only logged.
bool TAcctMYOB::IsErrorEntry(int nativeError, const QString& sqlState) const
{
    // A generic driver's numbers are its own (SQLite's 1 and 19 are real errors): only the
    // SQLSTATE class "01" makes a warning there.
    if (m_genericDriver)
        return !sqlState.startsWith(QLatin1String("01"));
    return nativeError == 0 || nativeError >= 10000;
}

// Looks up the text for a native error number and caches it per number. Numbers from 20000 up are
// looked up in InternalODBCErrors by that number. Numbers 10000 to 19999 go to ImportErrors with
// 10000 taken off, so 10042 reads ImportErrorID=42. Numbers 1 to 9999 go to ImportWarnings. Number
// 0 gives the default text. A number not found gives "Unknown Error" and is not cached, so it is
// looked up again the next time.
QString TAcctMYOB::ImportErrorText(int number, const QString& defaultText)
{
    if (number == 0)
        return defaultText;
    if (const auto known = m_importErrorTexts.constFind(number); known != m_importErrorTexts.constEnd())
        return known.value();
    QString table, condition;
    if (number >= 20000) {
        table = QStringLiteral("InternalODBCErrors");
        condition = QStringLiteral("NativeErrorNumber=") + QString::number(number);
    } else if (number >= 10000) {
        table = QStringLiteral("ImportErrors");
        condition = QStringLiteral("ImportErrorID=") + QString::number(number - 10000);
    } else {
        table = QStringLiteral("ImportWarnings");
        condition = QStringLiteral("ImportWarningID=") + QString::number(number);
    }
    const std::unique_ptr<TDataSet> row = OpenView(table, condition, QString());
    const TField* description = row->FindField(QStringLiteral("Description"));
    if (row->IsEmpty() || !description)
        return QStringLiteral("Unknown Error");
    return *m_importErrorTexts.insert(number, description->AsString());
}

// Adds the connection's listed errors to Into, with their texts masked for card numbers; warnings
// are only written to the debug log. A failure while reading the list is itself added as one entry
// with code 0.
void TAcctMYOB::AddImportErrors(const QString& defaultText, bool raised, TErrors& into)
{
    const int before = into.Count();
    try {
        const QList<Ado::Error> entries = m_connection ? m_connection->Errors().Items() : QList<Ado::Error>();
        for (const Ado::Error& entry : entries) {
            const int n = entry.NativeError;
            const bool error = IsErrorEntry(n, entry.SQLState);
            QString text;
            if (m_genericDriver)
                text = entry.Description.isEmpty() ? defaultText : entry.Description;
            else
                text = ImportErrorText(n, defaultText);
            if (text.isEmpty() && n != 0)
                text = QStringLiteral("Unknown Error");
            if (DebugWanted())
                Debug(Format(QStringLiteral("Import Returns %d - %s"), {n, MaskCardNumbers(text)}));
            if (error)
                into.Add(n, MaskCardNumbers(text));
        }
    } catch (const std::exception& e) {
        into.Add(0, ExceptionText(e));
    }
    // A raised error is a failure even when the driver listed no error with it.
    if (raised && into.Count() == before)
        into.Add(0, defaultText.isEmpty() ? QStringLiteral("Unknown Error") : MaskCardNumbers(defaultText));
}

// Columns the insert statements leave out, each name followed by ";". When cards are identified by
// CardID, CardID is sent.
QString TAcctMYOB::InsertExclusions() const
{
    return m_identifyByCardID ? QStringLiteral("RecID;RecordID;") : QStringLiteral("RecID;CardID;RecordID;");
}

// Builds one insert statement of up to MaxRows rows, starting at the data set's current row and
// advancing it. The data set is left on the first row not written, so repeated calls send the rest
// in batches. Returns an empty string at Eof.
QString TAcctMYOB::BuildInsert(TDataSet* dataSet, const QString& tableName, int maxRows, const QString& exclusions)
{
    if (dataSet->Eof())
        return QString();
    // Every statement of a kind has the same columns and exclusions: each name is looked up once.
    QHash<QString, bool>& excludedByName = m_excludedColumns[exclusions];
    QList<TField*> columns;
    qsizetype namesLength = 0;
    for (int i = 0; i < dataSet->FieldCount(); ++i) {
        TField* field = dataSet->Fields(i);
        auto known = excludedByName.constFind(field->FieldName());
        if (known == excludedByName.cend())
            known = excludedByName.insert(
                field->FieldName(),
                exclusions.trimmed().contains(field->FieldName() + QLatin1Char(';'), Qt::CaseInsensitive));
        if (!known.value()) {
            columns << field;
            namesLength += field->FieldName().size() + 4;
        }
    }
    QString s;
    // Sized for the usual statement, so that it is seldom copied while it grows.
    s.reserve(64 + tableName.size() + namesLength + 24 * columns.size() * (maxRows < 1 ? 1 : std::min(maxRows, 5)));
    s += QStringLiteral("insert into ") + tableName + QStringLiteral(" (");
    for (int i = 0; i < columns.size(); ++i) {
        if (i > 0)
            s += QLatin1Char(',');
        s += QLatin1String("\n  ");
        s += columns[i]->FieldName();
    }
    s += QStringLiteral("\n) values (\n");
    for (int row = 0; row < maxRows && !dataSet->Eof(); ++row) {
        if (row > 0)
            s += QStringLiteral(", ");
        s += QStringLiteral("\n  (");
        for (int i = 0; i < columns.size(); ++i) {
            if (i > 0)
                s += QLatin1Char(',');
            s += QLatin1String("\n    ");
            const TField* field = columns[i];
            // The writers check what they send; this is the last word: a value MYOB would keep as
            // another number, or as no date, is never sent.
            auto refuse = [&](double value, bool date) {
                // Throwing here stops the whole statement, rows already built included, and the
                // message names the table and column.
                if (!ValueFits(value, date))
                    throw Exception(ValueFault({tableName + QLatin1Char('.') + field->FieldName(), value, date})
                                    + QStringLiteral("; the statement is not sent"));
            };
            switch (field->DataType()) {
            // Integers are written as they are; floats pass the range check and are written with
            // two decimals.
            case ftInteger: s += QString::number(field->AsInteger()); break;
            case ftFloat: {
                const double value = field->AsFloat();
                refuse(value, false);
                s += FloatToFixed(value, 2);
                break;
            }
            case ftDate:
            case ftDateTime: {
                const TDateTime date = field->AsDateTime();
                refuse(date, true);
                // A zero date is written as an empty literal, and any other date as dd/mm/yyyy in
                // quotes.
                s += date == 0
                    ? QStringLiteral("''")
                    : QLatin1Char('\'') + FormatDateTime(QStringLiteral("dd/mm/yyyy"), date) + QLatin1Char('\'');
                break;
            }
            // Any other type is sent as text, with breaks turned to spaces, cut to 255 characters
            // and quoted.
            default: AppendQuoted(s, CleanText(field->AsString()));
            }
        }
        s += QStringLiteral("\n  )");
        dataSet->Next();
    }
    s += QStringLiteral("\n);");
    // Each built statement is archived when archiving is on.
    ArchiveSQL(s, tableName);
    return s;
}

// Rewinds the data set and builds the first batch of at most five rows. The data set then stands
// on the sixth row, or at its end.
QString TAcctMYOB::BuildInsertAll(TDataSet* dataSet, const QString& tableName, const QString& exclusions)
{
    dataSet->First();
    return BuildInsert(dataSet, tableName, 5, exclusions);
}

// Writes the statement, with card numbers masked, to a file of its own under SQLArchivePath when
// archiving is on; a write failure throws. The path is joined with no separator, so SQLArchivePath
// must end with one for the files to land in the folder.
void TAcctMYOB::ArchiveSQL(const QString& statement, const QString& kind)
{
    if (!SQLArchiveEnabled)
        return;
    const QString stamp = FormatDateTime(QStringLiteral("yyyymmddhhnnsszzz"), Now());
    const QString name = ArchiveKind(kind);
    QString path;
    // Two statements of one millisecond must not replace each other's file.
    do {
        // The counter makes names within one millisecond differ, and the loop skips any name that
        // already exists, such as one left by an earlier run.
        path = SQLArchivePath + stamp + QLatin1Char('-') + ZeroPadded(++m_archiveCounter, 6) + QLatin1Char(' ') + name
            + QStringLiteral(".txt");
    } while (QFileInfo::exists(path));
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves no half-written archive.
    QSaveFile file(path);
    const QByteArray text = LinesToText(TextToLines(MaskCardNumbers(statement))).toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(text) < 0 || !file.commit())
        throw Exception(QStringLiteral("Unable to write the SQL archive \"%1\": %2").arg(path, file.errorString()));
}

// Gives an empty, open table with the columns of the named definition-file section. The parsed
// definitions are kept per section, so the file is read only for the first request of each
// section. A section that yields no columns throws and is not cached.
std::unique_ptr<TMemData> TAcctMYOB::ImportTable(const QString& sections)
{
    // Parsing the definition file for every sale took a sixth of a posting cycle.
    if (const auto known = m_importFields.constFind(sections); known != m_importFields.cend()) {
        auto table = std::make_unique<TMemData>();
        table->DefineFields(*known);
        table->Open();
        return table;
    }
    std::unique_ptr<TMemData> table = CreateMemData(sections);
    // Without its section every column would be missing; say which file lacks it.
    if (table->FieldCount() == 0)
        throw Exception(
            QStringLiteral("The definition file \"%1\" has no section [%2]").arg(DefinitionFile(), sections));
    m_importFields.insert(sections, table->FieldDefs());
    return table;
}
