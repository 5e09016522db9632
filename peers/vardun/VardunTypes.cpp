/*
 * Implements the column catalogue and the value rules of the engine. It parses table definitions
 * from a column list, looks up columns and tags ignoring letter case, counts and cuts text by
 * characters, and converts between VFP day numbers and Qt dates. A value bound for a column passes
 * through VfpCoerce, which yields the stored form: QString, qint64, double or null. VfpTypedValue
 * turns that stored form back into the form the automation server answers with. The local helpers
 * raise "Data type mismatch" through Mismatch, so every value that cannot be converted reports the
 * same error text.
 */
#include "VardunTypes.h"
#include "Encoding.h"
#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <cmath>

namespace {
// Subtracting this from a Julian day number gives the VFP day count, so the day after the epoch
// maps to 1.
constexpr qint64 kJulianOfZero = 2415019; // 1899-12-30

QString Lower(const QString& s)
{
    return s.trimmed().toLower();
}

// Returns the width for types whose width is fixed, and 0 for C and N, whose width comes from the
// definition.
int FixedWidth(QChar type)
{
    switch (type.unicode()) {
    case 'I': return 4;
    case 'L': return 1;
    case 'D':
    case 'T':
    case 'B': return 8;
    case 'M': return 4;
    default: return 0;
    }
}

[[noreturn]] void Mismatch()
{
    throw EVardunError(QStringLiteral("Data type mismatch"));
}

// Bool is deliberately absent, so a bool never counts as a number here.
bool IsNumberVariant(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong: return true;
    default: return false;
    }
}

QString NumberText(double d)
{
    // Whole values below 1e15 print without a fraction (3.0 gives "3"). Other values print with 15
    // significant digits (0.1 gives "0.1").
    if (d == std::floor(d) && std::fabs(d) < 1e15)
        return QString::number(qint64(d));
    return QString::number(d, 'g', 15);
}

double ToNumber(const QVariant& value)
{
    if (IsNumberVariant(value))
        return value.toDouble();
    // Blank text counts as 0. Any other text must parse as a number in full, or the conversion
    // fails.
    if (value.typeId() == QMetaType::QString) {
        const QString t = value.toString().trimmed();
        if (t.isEmpty())
            return 0;
        bool ok = false;
        const double d = t.toDouble(&ok); // QString::toDouble is locale independent
        if (!ok)
            Mismatch();
        return d;
    }
    Mismatch();
}

double ToDays(const QVariant& value, bool keepTime)
{
    double d = 0;
    switch (value.typeId()) {
    case QMetaType::QDate: d = VfpDateFromQDate(value.toDate()); break;
    case QMetaType::QDateTime: d = VfpDateTimeFromQDateTime(value.toDateTime()); break;
    // Text must be year-month-day with "-", "/" or "." between the parts. It may be followed,
    // after a space or a T, by hours:minutes and optional seconds. A time of 12:00 adds 0.5 to the
    // day number.
    case QMetaType::QString: {
        const QString t = value.toString().trimmed();
        if (t.isEmpty())
            return 0;
        static const QRegularExpression re(
            QStringLiteral("^(\\d{4})[-/.](\\d{1,2})[-/.](\\d{1,2})(?:[ T](\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?$"));
        const auto m = re.match(t);
        if (!m.hasMatch())
            Mismatch();
        const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        // A date such as month 13 matches the pattern but is not valid, so it is refused here.
        if (!date.isValid())
            Mismatch();
        d = VfpDateFromQDate(date);
        if (m.capturedLength(4))
            d += (m.captured(4).toInt() * 3600 + m.captured(5).toInt() * 60 + m.captured(6).toInt()) / 86400.0;
        break;
    }
    default:
        // Any number passes through as a day count.
        if (!IsNumberVariant(value))
            Mismatch();
        d = value.toDouble();
    }
    // The small nudge keeps a value such as 4.9999999999 from flooring to 4 when the time is
    // dropped.
    return keepTime ? d : std::floor(d + 1e-9);
}
} // namespace

double VfpDateFromQDate(const QDate& date)
{
    // An invalid QDate maps to 0, the empty date.
    return date.isValid() ? double(date.toJulianDay() - kJulianOfZero) : 0.0;
}

double VfpDateTimeFromQDateTime(const QDateTime& value)
{
    if (!value.isValid())
        return 0;
    const QTime t = value.time();
    return VfpDateFromQDate(value.date()) + (t.msecsSinceStartOfDay() / 86400000.0);
}

QDate VfpDateToQDate(double days)
{
    // 0 is the empty date and comes back as a null QDate, the reverse of VfpDateFromQDate.
    if (days == 0)
        return {};
    return QDate::fromJulianDay(qint64(std::floor(days + 1e-9)) + kJulianOfZero);
}

QDateTime VfpDateTimeToQDateTime(double days)
{
    if (days == 0)
        return {};
    const double whole = std::floor(days + 1e-9);
    // The fraction of the day is rounded to milliseconds. The result is clamped to the last
    // millisecond of the day so that rounding near midnight never asks QTime for 86400000.
    const qint64 ms = qint64(std::llround((days - whole) * 86400000.0));
    return QDateTime(VfpDateToQDate(whole),
                     QTime::fromMSecsSinceStartOfDay(int(qBound<qint64>(0, ms, qint64(86399999)))));
}

QVariant TVfpColumn::EmptyValue() const
{
    switch (Type.unicode()) {
    case 'C':
    case 'M': return QString();
    case 'D':
    case 'T':
    case 'B': return 0.0;
    case 'N': return Decimals > 0 ? QVariant(0.0) : QVariant(qint64(0));
    default: return qint64(0);
    }
}

QVariant TVfpColumn::AppendValue() const
{
    // A zero default gives the same value as an empty column.
    if (Default == 0 || !IsNumeric())
        return EmptyValue();
    if (Type == 'B' || (Type == 'N' && Decimals > 0))
        return Default;
    return qint64(Default);
}

int TVfpTable::IndexOf(const QString& column) const
{
    // The first column of a name: the one any name found there before stands for as well.
    return RecentNames.Find(
        column, qsizetype(Columns.size()), [this](int i) { return QStringView(Columns[size_t(i)].Name); },
        [&] {
            // Fallback scan: returns the first column whose name matches ignoring case, or -1.
            for (size_t i = 0; i < Columns.size(); ++i)
                if (SameTextIgnoringCase(Columns[i].Name, column))
                    return int(i);
            return -1;
        });
}

const TVfpColumn* TVfpTable::Column(const QString& name) const
{
    const int i = IndexOf(name);
    return i < 0 ? nullptr : &Columns[size_t(i)];
}

const TVfpTag* TVfpTable::Tag(const QString& name) const
{
    // The name is trimmed, and the first tag whose name matches ignoring case is returned.
    for (const auto& t : Tags)
        if (t.Name.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

TVfpTable TVfpTable::Define(const QString& name, const QString& columns)
{
    TVfpTable table;
    // Name is trimmed and lower-cased for lookups, while FileName keeps the letter case as
    // written.
    table.Name = Lower(name);
    table.FileName = name.trimmed();
    // Split at commas outside parentheses.
    QStringList parts;
    int depth = 0;
    QString cur;
    // Commas inside parentheses belong to a width, so "qty N(10,2), rev I" splits into two parts,
    // not three.
    for (QChar c : columns) {
        if (c == '(')
            ++depth;
        if (c == ')')
            --depth;
        if (c == ',' && depth == 0) {
            parts << cur;
            cur.clear();
            continue;
        }
        cur += c;
    }
    // A trailing comma leaves no extra part. An empty part in the middle fails the pattern below
    // and is refused as an invalid column definition.
    if (!cur.trimmed().isEmpty())
        parts << cur;
    // The clauses must come in this order: name, type letter, optional (width[,decimals]),
    // AUTO[(counter)], DEFAULT(number), NULL.
    static const QRegularExpression re(
        QStringLiteral(
            "^\\s*([A-Za-z_][A-Za-z0-9_]*)\\s+([CNILDTMBcnildtmb])\\s*(?:\\(\\s*(\\d+)\\s*(?:,\\s*(\\d+)\\s*)?\\))?"
            "\\s*(AUTO(?:\\s*\\(\\s*([A-Za-z0-9_]+)\\s*\\))?)?"
            "\\s*(?:DEFAULT\\s*\\(\\s*(-?\\d+(?:\\.\\d+)?)\\s*\\))?\\s*(NULL)?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    for (const QString& part : parts) {
        const auto m = re.match(part);
        if (!m.hasMatch())
            throw EVardunError(QStringLiteral("Invalid column definition: %1").arg(part.trimmed()));
        TVfpColumn col;
        col.Name = m.captured(1).toLower();
        col.Type = m.captured(2).toUpper().at(0);
        const int fixed = FixedWidth(col.Type);
        // A width written for a fixed-width type is ignored.
        col.Width = fixed ? fixed : m.captured(3).toInt();
        // Decimals count only for N; a second number written for any other type is dropped.
        col.Decimals = col.Type == 'N' ? m.captured(4).toInt() : 0;
        if ((col.Type == 'C' || col.Type == 'N') && (col.Width < 1 || col.Width > 254))
            throw EVardunError(QStringLiteral("Invalid column width: %1").arg(part.trimmed()));
        // N(2,2) is refused, while N(3,2) is accepted; N(w,0) is always allowed.
        if (col.Type == 'N' && col.Decimals >= col.Width && col.Decimals > 0)
            throw EVardunError(QStringLiteral("Invalid column decimals: %1").arg(part.trimmed()));
        col.AutoNumber = m.capturedLength(5) > 0;
        if (col.AutoNumber) {
            if (!(col.Type == 'N' || col.Type == 'I' || col.Type == 'C'))
                throw EVardunError(QStringLiteral("Only N, I and C columns can be numbered: %1").arg(part.trimmed()));
            // Without a named counter, the counter is TABLE_COLUMN in upper case, so column "seq"
            // of table "orders" counts with "ORDERS_SEQ".
            col.Counter = m.capturedLength(6) ? m.captured(6).toUpper() : (table.Name + "_" + col.Name).toUpper();
        }
        if (m.capturedLength(7)) {
            if (!col.IsNumeric())
                throw EVardunError(QStringLiteral("Only N and I columns take a default: %1").arg(part.trimmed()));
            col.Default = m.captured(7).toDouble();
        }
        col.Nullable = m.capturedLength(8) > 0;
        // Names are lower-cased above, so "Qty" and "qty" are caught as duplicates.
        if (table.IndexOf(col.Name) >= 0)
            throw EVardunError(QStringLiteral("Duplicate column name: %1").arg(col.Name));
        table.Columns.push_back(col);
    }
    if (table.Columns.empty())
        throw EVardunError(QStringLiteral("A table needs at least one column"));
    return table;
}

TVfpTable& TVfpTable::AddTag(const QString& name, const QString& column)
{
    // When no column is given, the tag indexes the column of the same name. Duplicate tag names
    // are not checked.
    const QString col = Lower(column.isEmpty() ? name : column);
    if (IndexOf(col) < 0)
        throw EVardunError(QStringLiteral("Tag %1: column '%2' is not found").arg(name, col));
    Tags.push_back({Lower(name), col});
    return *this;
}

TVfpTable& TVfpTable::AddUniqueKey(const QString& name, const QStringList& columns)
{
    // The key name is upper-cased for the uniqueness message.
    TVfpUniqueKey key{name.trimmed().toUpper(), {}};
    for (const QString& c : columns) {
        // A missing column raises an error before anything is stored, so the key list never holds
        // a half-built key.
        if (IndexOf(c) < 0)
            throw EVardunError(QStringLiteral("Key %1: column '%2' is not found").arg(name, c));
        key.Columns << Lower(c);
    }
    UniqueKeys.push_back(key);
    return *this;
}

int VfpLength(const QString& text)
{
    int n = text.size();
    // A surrogate pair counts once, while a lone surrogate counts as one character. A letter
    // followed by a character outside the basic plane has size 3 and length 2.
    for (int i = 0; i + 1 < text.size(); ++i)
        if (text.at(i).isHighSurrogate() && text.at(i + 1).isLowSurrogate()) {
            --n;
            ++i;
        }
    return n;
}

QString VfpLeft(const QString& text, int characters)
{
    int i = 0;
    // Steps over a whole pair at a time, so a pair is never split. A count of 0 or less gives
    // empty text.
    for (int taken = 0; i < text.size() && taken < characters; ++taken)
        i += (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ? 2 : 1;
    // When the whole text fits, the original string is returned unchanged.
    return i == text.size() ? text : text.left(i);
}

QString VfpPadRight(const QString& text, int characters, QChar fill)
{
    const int length = VfpLength(text);
    // Text at or over the length is cut to exactly that many characters, so the result never
    // exceeds the count.
    if (length >= characters)
        return VfpLeft(text, characters);
    return text + QString(characters - length, fill);
}

QString VfpRTrim(const QString& text)
{
    int n = text.size();
    // Only blanks are trimmed; tabs and other white space stay.
    while (n > 0 && text.at(n - 1) == QLatin1Char(' '))
        --n;
    return n == text.size() ? text : text.left(n);
}

int VfpCompareText(const QString& a, const QString& b)
{
    const QByteArray x = VfpRTrim(a).toUtf8();
    const QByteArray y = VfpRTrim(b).toUtf8();
    // Comparing UTF-8 bytes orders text by code point. After trimming, "abc " equals "abc", and a
    // proper prefix sorts first.
    const int c = std::memcmp(x.constData(), y.constData(), size_t(std::min(x.size(), y.size())));
    if (c)
        return c < 0 ? -1 : 1;
    return x.size() == y.size() ? 0 : (x.size() < y.size() ? -1 : 1);
}

QVariant VfpCoerce(const QVariant& value, const TVfpColumn& column)
{
    // An invalid QVariant also lands here. A null that is not text becomes null only in a nullable
    // column.
    if (!value.isValid() || value.isNull()) {
        if (value.typeId() == QMetaType::QString) {
            // a null QString is plain empty text
        } else {
            if (column.Nullable)
                return {};
            throw EVardunError(QStringLiteral("Field %1 does not accept null values").arg(column.Name.toUpper()));
        }
    }
    switch (column.Type.unicode()) {
    case 'C':
    case 'M': {
        QString text;
        // Text, UTF-8 bytes and numbers are accepted, so a bool, date or other type into text is a
        // mismatch.
        if (value.typeId() == QMetaType::QString)
            text = value.toString();
        else if (value.typeId() == QMetaType::QByteArray)
            text = QString::fromUtf8(value.toByteArray());
        else if (IsNumberVariant(value))
            text = NumberText(value.toDouble());
        else
            Mismatch();
        // C is cut to its width and then loses trailing blanks, while M keeps its full text.
        if (column.Type == 'C')
            text = VfpRTrim(VfpLeft(text, column.Width));
        return text;
    }
    case 'N':
    case 'I':
    case 'B': {
        if (value.typeId() == QMetaType::Bool)
            Mismatch();
        double d = ToNumber(value);
        if (!std::isfinite(d))
            throw EVardunError(QStringLiteral("Numeric overflow"));
        if (column.Type == 'I') {
            d = std::round(d);
            if (d > 2147483647.0 || d < -2147483648.0)
                throw EVardunError(QStringLiteral("Numeric overflow"));
            return qint64(d);
        }
        if (column.Type == 'B')
            return d;
        const double scale = std::pow(10.0, column.Decimals);
        // The nudge away from zero makes 2.675 round to 2.68 at two decimals. Without it, the
        // binary value just below 2.675 would round to 2.67.
        d = std::round(d * scale + (d >= 0 ? 1e-9 : -1e-9)) / scale;
        // The text form must fit the width: digits, sign and, with decimals, the point.
        const int intDigits = column.Width - (column.Decimals > 0 ? column.Decimals + 1 : 0);
        // A negative value gives one digit to the sign. With N(5,2), 99.99 and -9.99 fit, while
        // 100 and -10 overflow. With N(3,0), 999 and -99 fit.
        if (std::fabs(d) >= std::pow(10.0, d < 0 ? intDigits - 1 : intDigits))
            throw EVardunError(QStringLiteral("Numeric overflow"));
        // N without decimals is stored as qint64 and N with decimals as a double.
        if (column.Decimals == 0)
            return qint64(d);
        return d;
    }
    case 'L': {
        if (value.typeId() == QMetaType::Bool)
            return qint64(value.toBool() ? 1 : 0);
        if (value.typeId() == QMetaType::QString) {
            const QString t = value.toString().trimmed().toUpper();
            // Letter case and surrounding blanks are ignored, and empty text counts as false.
            if (t == ".T." || t == "T" || t == "TRUE" || t == ".Y." || t == "Y")
                return qint64(1);
            if (t == ".F." || t == "F" || t == "FALSE" || t == ".N." || t == "N" || t.isEmpty())
                return qint64(0);
            Mismatch();
        }
        if (IsNumberVariant(value)) {
            const double d = value.toDouble();
            // Only 0 and 1 convert; any other number is a mismatch.
            if (d == 0 || d == 1)
                return qint64(d);
        }
        Mismatch();
    }
    case 'D':
        if (value.typeId() == QMetaType::Bool)
            Mismatch();
        // D drops the time part of the day number, while T keeps it.
        return ToDays(value, false);
    case 'T':
        if (value.typeId() == QMetaType::Bool)
            Mismatch();
        return ToDays(value, true);
    }
    // Reached for a type letter outside the known set.
    Mismatch();
}

QVariant VfpTypedValue(const QVariant& stored, const TVfpColumn& column)
{
    // A null QString is read back as empty text, not as null, matching VfpCoerce.
    if (!stored.isValid() || (stored.isNull() && stored.typeId() != QMetaType::QString))
        return {};
    switch (column.Type.unicode()) {
    case 'C': {
        const QString t = stored.toString();
        // C values are padded back to the width that trimming removed at store time.
        return VfpLength(t) < column.Width ? VfpPadRight(t, column.Width) : t;
    }
    case 'M': return stored.toString();
    case 'N':
        if (column.Decimals == 0)
            return qint64(std::llround(stored.toDouble()));
        return stored.toDouble();
    case 'I': return qint64(std::llround(stored.toDouble()));
    case 'B': return stored.toDouble();
    case 'L': return stored.toDouble() != 0;
    case 'D': {
        const double d = stored.toDouble();
        if (d == 0)
            return QString();
        return VfpDateToQDate(d);
    }
    case 'T': {
        const double d = stored.toDouble();
        if (d == 0)
            return QString();
        return VfpDateTimeToQDateTime(d);
    }
    }
    // A type letter outside the known set returns the stored value unchanged.
    return stored;
}
