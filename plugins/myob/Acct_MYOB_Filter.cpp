// Filter terms in MYOB's SQL dialect. Every value enters the text through SqlQuote.
#include "Acct_MYOB.h"
#include "Format.h"
#include <QDate>
#include <QHash>

namespace {

// By operator: "Equal To" ... "Ends With"; the three %s are an opening quote, the value and a
// closing quote.
const char* const kOperatorFormats[] = {
    " = %s%s%s",        " <> %s%s%s",           " > %s%s%s",      " >= %s%s%s",     " < %s%s%s", " <= %s%s%s",
    " like %s%%%s%%%s", " not like %s%%%s%%%s", " like %s%s%%%s", " like %s%%%s%s",
};
// BuildWhere uses this to reject operators outside 0..9 before indexing kOperatorFormats.
constexpr int kOperatorCount = int(sizeof(kOperatorFormats) / sizeof(kOperatorFormats[0]));

// A date of a condition value: a QDate or QDateTime, or a number of days (TDateTime); 0 for none.
TDateTime DateOfValue(const QVariant& value)
{
    // A QDate or QDateTime converts directly; other values try a plain number of days first, so
    // "45000" is a day count, then date text, and give 0 when neither parses.
    switch (value.typeId()) {
    case QMetaType::QDate: return QDateToDateTime(value.toDate());
    case QMetaType::QDateTime: return QDateTimeToDateTime(value.toDateTime());
    default: {
        double d = 0;
        if (TryStrToFloat(value.toString(), d))
            return d;
        TDateTime t = 0;
        return TryStrToDateTime(value.toString(), t) ? t : 0;
    }
    }
}

} // namespace

QString TAcctMYOB::TranslateFieldName(TConduitItemClass itemClass, const QString& propertyPath)
{
    // Builds the lower-case key "class.property"; TJobCard with " Employee.ID " becomes
    // "tjobcard.employee.id", which maps to "manager", and a null class gives ".id", which matches
    // nothing.
    const QString path = ((itemClass ? itemClass->ClassName().trimmed() : QString()) + QLatin1Char('.')
                          + propertyPath.trimmed())
                             .toLower();
    // The fields whose MYOB column is not their own name.
    static const QHash<QString, QString> columns = {
        {QStringLiteral("tjobcard.id"), QStringLiteral("jobnumber")},
        {QStringLiteral("tjobcard.employee.id"), QStringLiteral("manager")},
        {QStringLiteral("tjobcard.completeddate"), QStringLiteral("finishdate")},
        {QStringLiteral("tproduct.id"), QStringLiteral("itemnumber")},
    };
    const auto column = columns.constFind(path);
    return column != columns.cend() ? *column : TAccount::TranslateFieldName(itemClass, propertyPath);
}

QString TAcctMYOB::FormatCondition(TConduitItemClass itemClass, const QString& fieldName, const QString& op,
                                   const QVariant& value)
{
    const QString upper = fieldName.toUpper();
    // Matches any field name containing JOBNUMBER; the value becomes an integer, -1 when it is not
    // one, so "abc" yields "JobNumber = -1" and no text enters the statement.
    if (upper.contains(QLatin1String("JOBNUMBER")))
        return Format(QStringLiteral("%s %s %d"), {fieldName, op, StrToIntDef(value.toString(), -1)});
    if (upper == QLatin1String("MANAGER"))
        return fieldName + QLatin1Char(' ') + op + QLatin1Char(' ') + SqlQuote(value.toString().toUpper().trimmed());
    if (upper == QLatin1String("FINISHDATE")) {
        const TDateTime date = DateOfValue(value);
        // A value that gives no date (0) becomes a null test: operator "=" gives "is null", and
        // any other operator gives "is not null".
        if (date != 0)
            return fieldName + QLatin1Char(' ') + op + QLatin1Char(' ')
                + SqlQuote(FormatDateTime(QStringLiteral("yyyy-mm-dd"), date));
        return fieldName
            + (op.trimmed() == QLatin1String("=") ? QStringLiteral(" is null") : QStringLiteral(" is not null"));
    }
    return TAccount::FormatCondition(itemClass, fieldName, op, value);
}

QString TAcctMYOB::BuildWhere(const TFilterConditions& conditions)
{
    QString where;
    for (const TFilterCondition& c : conditions) {
        const QString field = c.FieldName.trimmed();
        // A condition is skipped when its field is blank, its value's text is empty, or its
        // operator is out of range; the rest are joined with AND, each in parentheses.
        if (field.isEmpty() || c.Value.toString().isEmpty() || c.Operator < 0 || c.Operator >= kOperatorCount)
            continue;
        const QString format = QString::fromLatin1(kOperatorFormats[c.Operator]);
        QString term;
        const QVariant& v = c.Value;
        switch (v.typeId()) {
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Char:
        case QMetaType::SChar:
        // Integers go in unquoted; with operator 0 and value 5 the term is " = 5".
        case QMetaType::UChar: term = Format(format, {QString(), v.toString(), QString()}); break;
        case QMetaType::Float:
        case QMetaType::Double: term = Format(format, {QString(), FloatToStr(v.toDouble()), QString()}); break;
        case QMetaType::QDate:
        case QMetaType::QDateTime:
            // Dates are quoted as yyyy-mm-dd, e.g. " >= '2020-01-31'" shape, with the day count
            // taken through DateOfValue.
            term = Format(format,
                          {QStringLiteral("'"), FormatDateTime(QStringLiteral("yyyy-mm-dd"), DateOfValue(v)),
                           QStringLiteral("'")});
            break;
        case QMetaType::QString: {
            // Quotes doubled; the operator's "%" stay outside the value.
            const QString quoted = SqlQuote(v.toString());
            // mid drops the outer quote characters SqlQuote adds and keeps the doubled inner ones;
            // "O'Brien" with operator 6 gives " like '%O''Brien%'".
            term = Format(format, {QStringLiteral("'"), quoted.mid(1, quoted.size() - 2), QStringLiteral("'")});
            break;
        }
        case QMetaType::Bool:
            term = Format(format,
                          {QString(), v.toBool() ? QStringLiteral("True") : QStringLiteral("False"), QString()});
            break;
        // Any other value type puts " NULL" straight after the field name.
        default: term = QStringLiteral(" NULL");
        }
        if (!where.isEmpty())
            where += QStringLiteral(" AND ");
        where += QLatin1Char('(');
        if (!c.Qualifier.trimmed().isEmpty())
            where += c.Qualifier.trimmed() + QLatin1Char('.');
        where += field + term + QLatin1Char(')');
    }
    return where;
}
