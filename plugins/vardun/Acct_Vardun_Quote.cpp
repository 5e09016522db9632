/*
 * Turns values into literal text for the query strings the plugin builds. Strings go in a
 * delimiter they do not contain, names are checked against a pattern, numbers lose trailing zeros,
 * dates are braced and logicals become .T. or .F.; VfpExact builds padded exact compares.
 * VfpLiteral picks one of these by a QVariant's type. A value no delimiter fits, or a name that
 * fails the pattern, throws EVardunValue instead of being written.
 */
#include "Acct_Vardun_Quote.h"
#include "Format.h"
#include <QRegularExpression>

QString VfpString(const QString& value)
{
    // The value is never escaped; the first delimiter it lacks is used, in the order double quote,
    // single quote, square brackets. So it's becomes "it's", and a value holding all three throws.
    if (!value.contains(QLatin1Char('"')))
        return QLatin1Char('"') + value + QLatin1Char('"');
    if (!value.contains(QLatin1Char('\'')))
        return QLatin1Char('\'') + value + QLatin1Char('\'');
    if (!value.contains(QLatin1Char(']')))
        return QLatin1Char('[') + value + QLatin1Char(']');
    throw EVardunValue(value);
}

QString VfpExact(const QString& column, const QString& value)
{
    // Pads the value to the column's width so that the exact == compare matches a shorter value:
    // ("id","E1") gives id==PADR("E1",LEN(id)).
    return column + QStringLiteral("==PADR(") + VfpString(value) + QStringLiteral(",LEN(") + column
        + QStringLiteral("))");
}

QString VfpName(const QString& name)
{
    // Allows one identifier, optionally followed by a dot and a second one. " cust.id " passes as
    // "cust.id", while "a b" throws with the untrimmed name in the error.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*(\\.[A-Za-z_][A-Za-z0-9_]*)?$"));
    const QString trimmed = name.trimmed();
    if (!pattern.match(trimmed).hasMatch())
        throw EVardunValue(name);
    return trimmed;
}

QString VfpInteger(const QString& text)
{
    qint64 value = 0;
    // Text that does not parse becomes -1.
    if (!TryStrToInt64(text, value))
        value = -1;
    return VfpInteger(value);
}

QString VfpInteger(qint64 value)
{
    return QString::number(value);
}

QString VfpNumber(double value)
{
    // Whole values below 1e15 in size print as plain integers, so 3.0 gives "3".
    if (value == double(qint64(value)) && qAbs(value) < 1e15)
        return QString::number(qint64(value));
    // Ten fixed decimals always include a point, so chopping zeros stops at it: 2.5 gives
    // "2.5000000000", then "2.5".
    QString text = QString::number(value, 'f', 10);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

QString VfpDate(TDateTime value)
{
    // A zero date is written as the empty date {}.
    if (value == 0)
        return QStringLiteral("{}");
    const QDate date = DateTimeToQDate(value);
    // The year is padded to four digits, the month and day to two.
    return QStringLiteral("{^%1/%2/%3}")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QString VfpLiteral(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool: return value.toBool() ? QStringLiteral(".T.") : QStringLiteral(".F.");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort: return VfpInteger(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: return VfpNumber(value.toDouble());
    case QMetaType::QDate: return VfpDate(QDateToDateTime(value.toDate()));
    // Any other type, a date-time included, is quoted as its string form.
    default: return VfpString(value.toString());
    }
}
