/*
 * Turns imported text into the values the company file's tables store, and finds the ids and next
 * numbers that the import rules need. Account numbers go through ReadAccountNumber, which
 * normalises them, and then FindDetailAccount, which looks them up. Tax-code, job and category
 * lookups share KeptScalar, which returns the first column of the first row. TaxCodeID keeps one
 * statement per thread, rebuilt when the region's tax word changes. NextNumber finds the highest
 * number with an expression and filter that IndexNumberColumn indexes spelt exactly the same, so
 * the two must change together.
 */
#include "ImportRuleSupport.h"
#include <QRandomGenerator>
#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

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
    // Years outside 0..9999 don't fit four digits, so they fall back to Qt's ISO text. Inside the
    // range each digit is computed directly: year 987 gives "0987" because y / 1000 is 0.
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
    // The array holds exactly ten UTF-16 units with no terminator, so the length is passed
    // explicitly.
    return QString(reinterpret_cast<const QChar*>(text), 10);
}

double Cents(double amount)
{
    // Rounds half away from zero at two decimals: 12.3456 → 1234.56 → 1235 → 12.35. The result is
    // still a double.
    return std::round(amount * 100.0) / 100.0;
}
bool SameCents(double a, double b)
{
    // Compares whole cent counts rather than the doubles, so 0.1 + 0.2 and 0.3 match although
    // their doubles differ.
    return std::llround(a * 100.0) == std::llround(b * 100.0);
}

QString NewChangeControl()
{
    // Keeps the low 48 bits of a random 64-bit value and prints them as upper-case hex without
    // leading zeros, so the text is one to twelve characters long.
    return QString::number(QRandomGenerator::global()->generate64() & 0xFFFFFFFFFFFFull, 16).toUpper();
}

QVariant TextOrNull(const QString& text)
{
    // Returns the trimmed text, so stored values carry no surrounding spaces; an all-space string
    // becomes null.
    return text.trimmed().isEmpty() ? QVariant() : QVariant(text.trimmed());
}
QVariant IdOrNull(qint64 id)
{
    // A zero id means none and is stored as null, not 0.
    return id ? QVariant(id) : QVariant();
}

AccountRef ReadAccountNumber(const QString& given)
{
    AccountRef r;
    QString t = given.trimmed();
    // Dashes are dropped first, so "1-1100" and "11100" both become "11100". Blank, "0" and "-"
    // leave Given false.
    t.remove('-');
    if (t.isEmpty() || t == u"0"_s)
        return r;
    r.Given = true;
    // Five digits, the first not 0.
    const bool five = t.size() == 5 && t[0] >= u'1' && t[0] <= u'9'
        && std::all_of(t.cbegin() + 1, t.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    // Given but not valid covers any other length, a leading 0 such as "01100", or any non-digit.
    if (!five)
        return r;
    r.Valid = true;
    // Puts one dash back after the first digit: "11100" → "1-1100".
    r.Number = t.left(1) + u"-"_s + t.mid(1);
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
    const auto rows = db.KeptQuery(
        "Accounts", u"select AccountID, AccountTypeID from Accounts where AccountNumber = ?"_s, {ref.Number});
    if (rows.isEmpty())
        return ieAccountNotFound;
    // Only the first matching row is examined. An AccountTypeID of "H", in any case, marks a
    // header account, which is rejected and leaves accountId at 0.
    if (rows[0][1].toString().compare(u"H"_s, Qt::CaseInsensitive) == 0)
        return ieAccountIsHeader;
    accountId = rows[0][0].toLongLong();
    return 0;
}

namespace {
// Lookup tables the import rules rarely write: a read holds until this connection writes them.
qint64 KeptScalar(SqliteDb& db, const QByteArray& table, const QString& sql, const QString& value)
{
    const auto rows = db.KeptQuery(table.constData(), sql, {value});
    // Gives 0 both when nothing matched and when the row has no columns.
    return rows.isEmpty() || rows.first().isEmpty() ? 0 : rows.first().first().toLongLong();
}
} // namespace

qint64 TaxCodeID(SqliteDb& db, const RegionWords& w, const QString& code)
{
    if (code.trimmed().isEmpty())
        return 0;
    // Asked for every line of every sale: the statement is spelt once per region's word.
    thread_local QString tax;
    thread_local QByteArray table;
    thread_local QString sql;
    // The statement is rebuilt only when this thread sees a different tax word; the isEmpty test
    // covers the first call. With w.Tax "GST" the query is "select GSTCodeID from GSTCodes where
    // GSTCode = ?" on table "GSTCodes".
    if (tax != w.Tax || sql.isEmpty()) {
        tax = w.Tax;
        table = (w.Tax + u"Codes"_s).toUtf8();
        sql = u"select "_s + w.Tax + u"CodeID from "_s + w.Tax + u"Codes where "_s + w.Tax + u"Code = ?"_s;
    }
    return KeptScalar(db, table, sql, code.trimmed());
}

qint64 JobID(SqliteDb& db, const QString& jobNumber)
{
    if (jobNumber.trimmed().isEmpty())
        return 0;
    return KeptScalar(db, "Jobs", u"select JobID from Jobs where JobNumber = ?"_s, jobNumber.trimmed());
}

qint64 CategoryID(SqliteDb& db, const RegionWords& w, const QString& code)
{
    if (code.trimmed().isEmpty())
        return 0;
    // Table and column names come from the region words, so this statement is assembled on every
    // call.
    return KeptScalar(db, w.CatTable.toUtf8(),
                      u"select "_s + w.CatID + u" from "_s + w.CatTable + u" where "_s + w.CatCode + u" = ?"_s,
                      code.trimmed());
}

namespace {
// The index and the query must spell these alike for SQLite to use the index.
QString DigitValue(const QString& column)
{
    return u"CAST(trim("_s + column + u") AS INTEGER)"_s;
}
QString DigitRows(const QString& column)
{
    const QString t = u"trim("_s + column + u")"_s;
    // The first GLOB needs a leading digit and the second forbids any non-digit, so "0042" passes
    // and "42A" fails. Leading zeros are stripped before the length test, so zero-padded values of
    // any width still count.
    return t + u" GLOB '[0-9]*' AND "_s + t + u" NOT GLOB '*[^0-9]*' AND length(ltrim("_s + t + u", '0')) <= 18"_s;
}
} // namespace

QString NextNumber(SqliteDb& db, const QString& table, const QString& column)
{
    // Orders by the integer value, not the text, so "00000010" ranks above "9". With no all-digit
    // row, the missing value reads as 0 and the result is "00000001".
    const qint64 highest = db.Scalar(u"select "_s + DigitValue(column) + u" from "_s + table + u" where "_s
                                     + DigitRows(column) + u" order by "_s + DigitValue(column) + u" desc limit 1"_s)
                               .toLongLong();
    // Eight is a minimum width: a highest value of 42 gives "00000043", while 123456789 gives
    // "123456790", neither padded nor cut.
    return u"%1"_s.arg(highest + 1, 8, 10, QChar('0'));
}

void IndexNumberColumn(TableDef& table, const QString& column)
{
    table.Index(column);
    // The second index passes the cast expression and the all-digit filter exactly as NextNumber
    // builds them.
    table.Index(DigitValue(column), DigitRows(column));
}

qint64 NextCardRecordID(SqliteDb& db)
{
    // max skips empty tables. If all three are empty, the null reads as 0 and the first id is 1.
    return db.Scalar(u"select max(m) from (select max(CardRecordID) as m from Customers union all "_s
                     u"select max(CardRecordID) from Suppliers union all select max(CardRecordID) from Employees)"_s)
               .toLongLong()
        + 1;
}

qint64 NextKey(SqliteDb& db, const QString& table, const QString& key)
{
    // coalesce turns an empty table's null into 0, so the first key is 1.
    return db.Scalar(u"select coalesce(max("_s + key + u"), 0) + 1 from "_s + table).toLongLong();
}

bool HasCardColumns(const ImportRow& row)
{
    return !row.Text(u"CardID"_s).isEmpty() || !row.Text(u"CoLastName"_s).isEmpty();
}

CardLookup FindTransactionCard(ImportContext& ctx, const QString& cardTable, const ImportRow& header)
{
    CardLookup found;
    QList<QVector<QVariant>> rows;
    const QString cardId = header.Text(u"CardID"_s);
    // A blank CardID, or "*None" in any case, falls back to the name match. That match compares
    // trimmed names without case and treats a null FirstName as blank.
    if (ctx.IdentifyByCardID() && !cardId.isEmpty() && cardId.compare(u"*None"_s, Qt::CaseInsensitive) != 0)
        rows = ctx.Db().Query(u"select CardRecordID from "_s + cardTable
                                  + u" where CardIdentification = ? "_s
                                    u"order by CardRecordID"_s,
                              {cardId});
    else
        rows = ctx.Db().Query(u"select CardRecordID from "_s + cardTable
                                  + u" where trim(LastName) = ? collate nocase and "_s
                                    u"trim(coalesce(FirstName, '')) = ? collate nocase order by CardRecordID"_s,
                              {header.Text(u"CoLastName"_s), header.Text(u"FirstName"_s)});
    // Matches counts every card found, but only the lowest CardRecordID is kept. Callers report an
    // error on none and a warning on several.
    found.Matches = int(rows.size());
    if (!rows.isEmpty())
        found.CardRecordID = rows[0][0].toLongLong();
    return found;
}

QString JoinAddressLines(const ImportRow& row, const QString& prefix)
{
    QStringList lines;
    for (int i = 1; i <= 4; ++i) {
        const QString l = row.Text(prefix + u"AddressLine%1"_s.arg(i));
        if (!l.isEmpty())
            lines << l;
    }
    return lines.join(u"\r\n"_s);
}

} // namespace MyobDriver::rules
