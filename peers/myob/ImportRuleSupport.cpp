#include "ImportRuleSupport.h"
#include <QRandomGenerator>
#include <algorithm>
#include <cmath>

namespace MyobDriver::rules {

RegionWords Words(ImportContext& ctx)
{
    return ctx.Words();
}

QDate ParseDate(const QString& text)
{
    return ParseImportDate(text);
}

QVariant DateValue(const QDate& date)
{
    if (!date.isValid())
        return {};
    int y = 0, m = 0, d = 0;
    date.getDate(&y, &m, &d);
    if (y < 0 || y > 9999)
        return date.toString(Qt::ISODate);
    // Qt's own ISO form takes thousands of instructions, and every imported line has a date.
    const char16_t text[10] = {char16_t(u'0' + y / 1000),
                               char16_t(u'0' + y / 100 % 10),
                               char16_t(u'0' + y / 10 % 10),
                               char16_t(u'0' + y % 10),
                               u'-',
                               char16_t(u'0' + m / 10),
                               char16_t(u'0' + m % 10),
                               u'-',
                               char16_t(u'0' + d / 10),
                               char16_t(u'0' + d % 10)};
    return QString(reinterpret_cast<const QChar*>(text), 10);
}

double Cents(double amount)
{
    return std::round(amount * 100.0) / 100.0;
}
bool SameCents(double a, double b)
{
    return std::llround(a * 100.0) == std::llround(b * 100.0);
}

QString NewChangeControl()
{
    return QString::number(QRandomGenerator::global()->generate64() & 0xFFFFFFFFFFFFull, 16).toUpper();
}

QVariant TextOrNull(const QString& text)
{
    return text.trimmed().isEmpty() ? QVariant() : QVariant(text.trimmed());
}
QVariant IdOrNull(qint64 id)
{
    return id ? QVariant(id) : QVariant();
}

AccountRef ReadAccountNumber(const QString& given)
{
    AccountRef r;
    QString t = given.trimmed();
    t.remove('-');
    if (t.isEmpty() || t == "0")
        return r;
    r.Given = true;
    // Five digits, the first not 0.
    const bool five = t.size() == 5 && t[0] >= u'1' && t[0] <= u'9'
        && std::all_of(t.cbegin() + 1, t.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (!five)
        return r;
    r.Valid = true;
    r.Number = t.left(1) + "-" + t.mid(1);
    return r;
}

int FindDetailAccount(SqliteDb& db, const QString& given, qint64& accountId)
{
    accountId = 0;
    const AccountRef ref = ReadAccountNumber(given);
    if (!ref.Given)
        return ieAccountNotFound;
    if (!ref.Valid)
        return ieAccountNumberInvalid;
    const auto rows = db.KeptQuery("Accounts", "select AccountID, AccountTypeID from Accounts where AccountNumber = ?",
                                   {ref.Number});
    if (rows.isEmpty())
        return ieAccountNotFound;
    if (rows[0][1].toString().compare("H", Qt::CaseInsensitive) == 0)
        return ieAccountIsHeader;
    accountId = rows[0][0].toLongLong();
    return 0;
}

namespace {
// Lookup tables the import rules rarely write: a read holds until this connection writes them.
qint64 KeptScalar(SqliteDb& db, const QByteArray& table, const QString& sql, const QString& value)
{
    const auto rows = db.KeptQuery(table.constData(), sql, {value});
    return rows.isEmpty() || rows.first().isEmpty() ? 0 : rows.first().first().toLongLong();
}
} // namespace

qint64 TaxCodeID(SqliteDb& db, const RegionWords& w, const QString& code)
{
    if (code.trimmed().isEmpty())
        return 0;
    return KeptScalar(db, (w.Tax + "Codes").toUtf8(),
                      "select " + w.Tax + "CodeID from " + w.Tax + "Codes where " + w.Tax + "Code = ?", code.trimmed());
}

qint64 JobID(SqliteDb& db, const QString& jobNumber)
{
    if (jobNumber.trimmed().isEmpty())
        return 0;
    return KeptScalar(db, "Jobs", "select JobID from Jobs where JobNumber = ?", jobNumber.trimmed());
}

qint64 CategoryID(SqliteDb& db, const RegionWords& w, const QString& code)
{
    if (code.trimmed().isEmpty())
        return 0;
    return KeptScalar(db, w.CatTable.toUtf8(),
                      "select " + w.CatID + " from " + w.CatTable + " where " + w.CatCode + " = ?", code.trimmed());
}

namespace {
// The index and the query must spell these alike for SQLite to use the index.
QString DigitValue(const QString& column)
{
    return "CAST(trim(" + column + ") AS INTEGER)";
}
QString DigitRows(const QString& column)
{
    const QString t = "trim(" + column + ")";
    return t + " GLOB '[0-9]*' AND " + t + " NOT GLOB '*[^0-9]*' AND length(ltrim(" + t + ", '0')) <= 18";
}
} // namespace

QString NextNumber(SqliteDb& db, const QString& table, const QString& column)
{
    const qint64 highest = db.Scalar("select " + DigitValue(column) + " from " + table + " where " + DigitRows(column)
                                     + " order by " + DigitValue(column) + " desc limit 1")
                               .toLongLong();
    return QString("%1").arg(highest + 1, 8, 10, QChar('0'));
}

void IndexNumberColumn(TableDef& table, const QString& column)
{
    table.Index(column);
    table.Index(DigitValue(column), DigitRows(column));
}

qint64 NextCardRecordID(SqliteDb& db)
{
    return db.Scalar("select max(m) from (select max(CardRecordID) as m from Customers union all "
                     "select max(CardRecordID) from Suppliers union all select max(CardRecordID) from Employees)")
               .toLongLong()
        + 1;
}

qint64 NextKey(SqliteDb& db, const QString& table, const QString& key)
{
    return db.Scalar("select coalesce(max(" + key + "), 0) + 1 from " + table).toLongLong();
}

bool HasCardColumns(const ImportRow& row)
{
    return !row.Text("CardID").isEmpty() || !row.Text("CoLastName").isEmpty();
}

CardLookup FindTransactionCard(ImportContext& ctx, const QString& cardTable, const ImportRow& header)
{
    CardLookup found;
    QList<QVector<QVariant>> rows;
    const QString cardId = header.Text("CardID");
    if (ctx.IdentifyByCardID() && !cardId.isEmpty() && cardId.compare("*None", Qt::CaseInsensitive) != 0)
        rows = ctx.Db().Query("select CardRecordID from " + cardTable
                                  + " where CardIdentification = ? "
                                    "order by CardRecordID",
                              {cardId});
    else
        rows = ctx.Db().Query("select CardRecordID from " + cardTable
                                  + " where trim(LastName) = ? collate nocase and "
                                    "trim(coalesce(FirstName, '')) = ? collate nocase order by CardRecordID",
                              {header.Text("CoLastName"), header.Text("FirstName")});
    found.Matches = int(rows.size());
    if (!rows.isEmpty())
        found.CardRecordID = rows[0][0].toLongLong();
    return found;
}

QString JoinAddressLines(const ImportRow& row, const QString& prefix)
{
    QStringList lines;
    for (int i = 1; i <= 4; ++i) {
        const QString l = row.Text(prefix + QString("AddressLine%1").arg(i));
        if (!l.isEmpty())
            lines << l;
    }
    return lines.join("\r\n");
}

} // namespace MyobDriver::rules
