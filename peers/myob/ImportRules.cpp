/*
 * Stages import rows and finds their columns by name in any letter case, parses import dates,
 * supplies the default rule hooks and keeps the process-wide rule registry. ImportColumnIndex is
 * built once from a statement's column names into an open-addressed hash table of ASCII-folded
 * names; Find passes the name to m_recent with Lookup as its fallback. ImportRow::Position trusts
 * the index for the statement's own columns and scans by name only where the index cannot answer.
 * Registry access is serialized by one mutex, with table names lower-cased as keys.
 */
#include "ImportRules.h"
#include "Encoding.h"
#include "SqliteDb.h"
#include <QHash>
#include <QMutex>
#include <QRegularExpression>

namespace MyobDriver {

bool ImportIssues::HasErrors() const
{
    // An issue counts as an error when IsError holds (id 0 or 10000 and up); warnings alone give
    // false.
    for (const auto& i : m_items)
        if (i.IsError())
            return true;
    return false;
}

namespace {

// A hash of Name in ASCII lower case; false when it is not ASCII.
bool AsciiFoldedHash(QStringView name, quint32& hash)
{
    // FNV-1a over UTF-16 units with A–Z folded to a–z, so "Name" and "NAME" hash alike.
    hash = 2166136261u;
    for (const QChar ch : name) {
        char16_t c = ch.unicode();
        if (c >= 0x80)
            return false;
        if (c >= 'A' && c <= 'Z')
            c += 'a' - 'A';
        hash = (hash ^ c) * 16777619u;
    }
    return true;
}

} // namespace

ImportColumnIndex::ImportColumnIndex(const QStringList& columns) : m_columns(columns)
{
    // Smallest power of two from 8 that is at least twice the column count (5 columns give 16), so
    // the table stays at most half full and every probe reaches an empty slot.
    size_t size = 8;
    while (size < size_t(columns.size()) * 2)
        size *= 2;
    m_slots.resize(size);
    // A name outside ASCII may match another one only by Unicode case folding.
    for (int i = 0; i < columns.size(); ++i) {
        quint32 hash = 0;
        if (!AsciiFoldedHash(columns[i], hash)) {
            // One non-ASCII name disables the whole index; Lookup then answers -2 and callers
            // compare names one by one.
            m_usable = false;
            return;
        }
        // Linear probing; the mask wraps the position because the size is a power of two.
        for (size_t at = hash & (size - 1);; at = (at + 1) & (size - 1)) {
            Slot& slot = m_slots[at];
            if (slot.column < 0) {
                slot = {hash, i};
                break;
            }
            // A repeated name leaves the earlier column in its slot, so Find reports the first
            // one.
            if (slot.hash == hash && SameTextIgnoringCase(m_columns[slot.column], columns[i]))
                break; // the first of a name stays
        }
    }
}

int ImportColumnIndex::Find(QStringView column) const
{
    // The first column of a name: the one any name found there before stands for as well.
    return m_recent.Find(
        column, m_columns.size(), [this](int i) { return QStringView(m_columns[i]); }, [&] { return Lookup(column); });
}

int ImportColumnIndex::Lookup(QStringView column) const
{
    quint32 hash = 0;
    if (!m_usable || !AsciiFoldedHash(column, hash))
        return -2;
    const size_t mask = m_slots.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
        const Slot& slot = m_slots[at];
        // An empty slot ends the probe: no indexed column has this name.
        if (slot.column < 0)
            return -1;
        if (slot.hash == hash && SameTextIgnoringCase(m_columns[slot.column], column))
            return slot.column;
    }
}

int ImportRow::Position(const QString& column) const
{
    qsizetype from = 0;
    // -2, or an index position past this row's values, leaves from at 0 so every value is scanned.
    if (m_index) {
        const int found = m_index->Find(column);
        if (found >= 0 && found < m_values.size())
            return found;
        // Columns Set added after the statement's own ones are not in the index.
        if (found == -1)
            from = m_index->Count();
    }
    for (qsizetype i = from; i < m_values.size(); ++i)
        if (SameTextIgnoringCase(m_values[i].first, column))
            return int(i);
    return -1;
}

bool ImportRow::Has(const QString& column) const
{
    return Position(column) >= 0;
}

QVariant ImportRow::Value(const QString& column) const
{
    const int at = Position(column);
    return at >= 0 ? m_values[at].second : QVariant();
}

QString ImportRow::Text(const QString& column) const
{
    return Value(column).toString().trimmed();
}
double ImportRow::Number(const QString& column) const
{
    return Value(column).toDouble();
}
qint64 ImportRow::Integer(const QString& column) const
{
    return Value(column).toLongLong();
}

QStringList ImportRow::Columns() const
{
    QStringList names;
    for (const auto& v : m_values)
        names << v.first;
    return names;
}

void ImportRow::Set(const QString& column, const QVariant& value)
{
    // Replaces the first column of that name; only a name the row lacks is appended.
    if (const int at = Position(column); at >= 0)
        m_values[at].second = value;
    else
        m_values.append({column, value});
}

void ImportRow::Add(const QString& column, QVariant&& value)
{
    // No duplicate check: a second Add of a name is shadowed by the first in Position.
    m_values.append({column, std::move(value)});
}

namespace {

// The ASCII forms of ParseImportDate's patterns read by hand; false when the text is not one.
bool PlainImportDate(QStringView t, QDate& date)
{
    auto digits = [&](qsizetype from, qsizetype count, int& value) {
        value = 0;
        for (qsizetype i = from; i < from + count; ++i) {
            const char16_t c = t[i].unicode();
            if (c < '0' || c > '9')
                return false;
            value = value * 10 + (c - '0');
        }
        return true;
    };
    int year = 0, month = 0, day = 0;
    const qsizetype n = t.size();
    // yyyy-mm-dd with fixed positions; QDate yields an invalid date for a month or day out of
    // range, and true is still returned.
    if (n == 10 && t[4] == u'-' && t[7] == u'-' && digits(0, 4, year) && digits(5, 2, month) && digits(8, 2, day)) {
        date = QDate(year, month, day);
        return true;
    }
    // d/m/yyyy with one or two digits for the day and the month, the same separator twice.
    for (const qsizetype dayDigits : {1, 2})
        for (const qsizetype monthDigits : {1, 2}) {
            // The separators sit after the day and after the month; for "1/12/2024" first is 1,
            // second is 4 and n must be 9.
            const qsizetype first = dayDigits, second = dayDigits + 1 + monthDigits;
            if (n != second + 5)
                continue;
            const QChar sep = t[first];
            if ((sep == u'/' || sep == u'.' || sep == u'-') && t[second] == sep && digits(0, dayDigits, day)
                && digits(first + 1, monthDigits, month) && digits(second + 1, 4, year)) {
                date = QDate(year, month, day);
                return true;
            }
        }
    return false;
}

} // namespace

QDate ParseImportDate(const QString& text)
{
    // The hand reader runs first; the expressions are tried only when it declines.
    const QString t = text.trimmed();
    if (QDate plain; PlainImportDate(t, plain))
        return plain;
    static const QRegularExpression dmy(R"(^(\d{1,2})([/.-])(\d{1,2})\2(\d{4})$)");
    static const QRegularExpression iso(R"(^(\d{4})-(\d{2})-(\d{2})$)");
    if (const auto m = iso.match(t); m.hasMatch())
        return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // dmy captures day, separator, month, year, so the arguments are reordered into year, month,
    // day.
    if (const auto m = dmy.match(t); m.hasMatch())
        return QDate(m.captured(4).toInt(), m.captured(3).toInt(), m.captured(1).toInt());
    return QDate();
}

QDate ImportRow::Date(const QString& column) const
{
    return ParseImportDate(Text(column));
}

RegionWords ImportContext::Words()
{
    // Queried on every call, so a changed DataFileCountry is seen at once.
    return WordsOfRegion(Db().Scalar("select DataFileCountry from DataFileInformation").toString());
}

bool ImportRule::StartsRecord(const ImportRow*, const ImportRow&) const
{
    return true;
}
void ImportRule::CheckRow(ImportContext&, const ImportRow&, ImportIssues&)
{
}
void ImportRule::CheckRecord(ImportContext&, const ImportRecord&, ImportIssues&)
{
}

namespace {
// Function-local statics are built on first use, which C++ makes thread-safe, and hold for the
// whole process.
QMutex& RegistryMutex()
{
    static QMutex m;
    return m;
}
QHash<QString, std::shared_ptr<ImportRule>>& Registry()
{
    static QHash<QString, std::shared_ptr<ImportRule>> r;
    return r;
}
} // namespace

void RegisterImportRule(const QString& importTable, std::shared_ptr<ImportRule> rule)
{
    QMutexLocker lock(&RegistryMutex());
    // QHash::insert replaces any rule already under the lower-cased name.
    Registry().insert(importTable.toLower(), std::move(rule));
}

void UnregisterImportRule(const QString& importTable)
{
    QMutexLocker lock(&RegistryMutex());
    Registry().remove(importTable.toLower());
}

std::shared_ptr<ImportRule> FindImportRule(const QString& importTable)
{
    QMutexLocker lock(&RegistryMutex());
    // A name with no rule yields an empty shared_ptr.
    return Registry().value(importTable.toLower());
}

} // namespace MyobDriver
