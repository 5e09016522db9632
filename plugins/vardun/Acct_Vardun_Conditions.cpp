// The plugin's answers to the framework's condition operations.
#include "Acct_Vardun.h"
#include "Conduit_Assignment.h"
#include "Conduit_JobCard.h"
#include "Conduit_LabourCode.h"
#include "Conduit_Product.h"
#include "Format.h"
#include <QHash>

namespace {

// True only when itemClass is set and inherits from cls, so a null class never matches any kind
// and callers need no null check of their own.
bool Is(TConduitItemClass itemClass, TConduitItemClass cls)
{
    return itemClass && itemClass->InheritsFrom(cls);
}

} // namespace

// The key is the lower-cased class name, a dot and the trimmed property path. For example, a class
// named TJobCard with " CompletedDate " gives "tjobcard.completeddate", which maps to "datecomp".
// A null class gives a key that starts with the dot, which no entry matches.
QString TAcctVardun::TranslateFieldName(TConduitItemClass itemClass, const QString& propertyPath)
{
    // Several paths share a column: a quotation's id and a job card's jobcardid both map to
    // servcardid, and both employee paths map to employeeid. The child tables map to a column
    // qualified by their table.
    static const QHash<QString, QString> columns = {
        {QStringLiteral("tcustomer.orgname"), QStringLiteral("orgname")},
        {QStringLiteral("tquotation.employeeid"), QStringLiteral("sales")},
        {QStringLiteral("tquotation.id"), QStringLiteral("servcardid")},
        {QStringLiteral("tjobcard.jobcardid"), QStringLiteral("servcardid")},
        {QStringLiteral("tjobcard.employee.id"), QStringLiteral("employeeid")},
        {QStringLiteral("tjobcard.employee.employeeid"), QStringLiteral("employeeid")},
        {QStringLiteral("tjobcard.completeddate"), QStringLiteral("datecomp")},
        {QStringLiteral("tassignment.id"), QStringLiteral("seq")},
        {QStringLiteral("tassignment.employeeid"), QStringLiteral("employeeid")},
        {QStringLiteral("tassignment.completeddate"), QStringLiteral("completed")},
        {QStringLiteral("tjobcardlabour.jobcardid"), QStringLiteral("time.servcardid")},
        {QStringLiteral("tjobcardmaterial.jobcardid"), QStringLiteral("sevdetl.servcardid")},
        {QStringLiteral("tjobcardequipment.jobcardid"), QStringLiteral("sevitems.servcardid")},
        {QStringLiteral("tproduct.id"), QStringLiteral("productid")},
        {QStringLiteral("tlabourcode.id"), QStringLiteral("codeid")},
    };
    const QString key =
        ((itemClass ? itemClass->ClassName() : QString()) + QLatin1Char('.') + propertyPath.trimmed()).toLower();
    const auto it = columns.constFind(key);
    // A path the table does not hold goes to the base translation unchanged, untrimmed and in its
    // original case.
    if (it != columns.constEnd())
        return *it;
    return TAccount::TranslateFieldName(itemClass, propertyPath);
}

QString TAcctVardun::FormatCondition(TConduitItemClass itemClass, const QString& fieldName, const QString& op,
                                     const QVariant& value)
{
    // Only the test uses the upper-cased name; every returned text keeps fieldName as it was
    // passed. The branches run in order, so a SERVCARDID column is numeric even for a class that a
    // later branch would also match.
    const QString column = fieldName.toUpper();
    const bool assignment = Is(itemClass, TAssignment::StaticClass());
    const bool jobCard = Is(itemClass, TJobCard::StaticClass());
    // Any column containing SERVCARDID counts, qualified ones such as "time.servcardid" included.
    // A value that does not parse as an integer becomes -1, so "abc" gives "servcardid = -1".
    if (column.contains(QLatin1String("SERVCARDID")) || (assignment && column == QLatin1String("SEQ"))) {
        qint64 number = -1;
        if (!TryStrToInt64(value.toString(), number))
            number = -1;
        return QStringLiteral("%1 %2 %3").arg(fieldName, op).arg(number);
    }
    // Identifier columns compare as upper-cased, trimmed text in Vardun's delimiters. For example,
    // " c001 " becomes VfpString("C001"). CUSTOMERID and SALES match for any class.
    if (((jobCard || assignment) && column == QLatin1String("EMPLOYEEID")) || column == QLatin1String("SALES")
        || column == QLatin1String("CUSTOMERID")
        || (Is(itemClass, TProduct::StaticClass()) && column == QLatin1String("PRODUCTID"))
        || (Is(itemClass, TLabourCode::StaticClass()) && column == QLatin1String("CODEID")))
        return QStringLiteral("%1 %2 %3").arg(fieldName, op, VfpString(value.toString().toUpper().trimmed()));
    // The value is read as a TDateTime day number. A value of zero, including any value that does
    // not convert to a number, gives "{}". Any other value gives date(y,m,d).
    if ((jobCard && column == QLatin1String("DATECOMP")) || (assignment && column == QLatin1String("COMPLETED"))) {
        const TDateTime date = value.toDouble();
        if (date != 0)
            return QStringLiteral("%1 %2 date(%3)")
                .arg(fieldName, op, FormatDateTime(QStringLiteral("yyyy,m,d"), date));
        return QStringLiteral("%1 %2 {}").arg(fieldName, op);
    }
    // The base text would put the value between single quotes with the quotes doubled, which Vardun
    // reads as two quotes: text takes Vardun's own delimiters instead.
    if (value.typeId() == QMetaType::QString)
        return QStringLiteral("%1 %2 %3").arg(fieldName, op, VfpString(value.toString()));
    // Numbers, booleans and other non-text values are left to the base formatting.
    return TAccount::FormatCondition(itemClass, fieldName, op, value);
}

// Each kept condition becomes one parenthesised term, and the terms are joined by AND. The result
// carries no WHERE keyword and is empty when no condition survives the checks.
QString TAcctVardun::BuildWhere(const TFilterConditions& conditions)
{
    // The formats are indexed by Operator 0 to 9. Operators 6, 8 and 9 share "like": they differ
    // only in where the string branch places '%'. For a value that is not text they compare
    // without wildcards.
    static const char* const formats[] = {
        " %1 = %2",  " %1 <> %2",   " %1 > %2",        " %1 >= %2",   " %1 < %2",
        " %1 <= %2", " %1 like %2", " %1 not like %2", " %1 like %2", " %1 like %2",
    };
    QString where;
    for (const TFilterCondition& c : conditions) {
        // A condition is skipped when its field name is blank or its value reads as empty text. A
        // null value and an invalid date are both skipped this way.
        if (c.FieldName.trimmed().isEmpty() || c.Value.toString().isEmpty())
            continue;
        if (c.Operator < 0 || c.Operator > 9)
            continue;
        // With a qualifier q, the field becomes "q.FieldName".
        QString field = c.Qualifier.trimmed().isEmpty() ? c.FieldName : c.Qualifier + QLatin1Char('.') + c.FieldName;
        QString value;
        switch (c.Value.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong: value = QString::number(c.Value.toLongLong()); break;
        case QMetaType::Double:
        case QMetaType::Float: value = FloatToStr(c.Value.toDouble()); break;
        case QMetaType::Bool: value = c.Value.toBool() ? QStringLiteral("True") : QStringLiteral("False"); break;
        case QMetaType::QDate:
            // A date-time keeps only its date part, as a quoted 'yyyy-MM-dd' literal.
            value = QLatin1Char('\'') + c.Value.toDate().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('\'');
            break;
        case QMetaType::QDateTime:
            value = QLatin1Char('\'') + c.Value.toDateTime().date().toString(QStringLiteral("yyyy-MM-dd"))
                + QLatin1Char('\'');
            break;
        case QMetaType::QString: {
            // The wildcards of the last four operators go inside the literal.
            QString text = c.Value.toString().toUpper();
            // For example, value "abc" with operator 8 gives UPPER(field) like VfpString("ABC%"),
            // and operator 9 gives "%ABC".
            if (c.Operator == 6 || c.Operator == 7)
                text = QLatin1Char('%') + text + QLatin1Char('%');
            else if (c.Operator == 8)
                text += QLatin1Char('%');
            else if (c.Operator == 9)
                text.prepend(QLatin1Char('%'));
            // Both the column and the literal are upper-cased, so the comparison ignores case.
            field = QStringLiteral("UPPER(") + field + QLatin1Char(')');
            value = VfpString(text);
            break;
        }
        default: value = QString();
        }
        // A value of a type the switch does not list ends up empty, and its term is " NULL" in
        // place of a comparison.
        const QString term = value.isEmpty() ? QStringLiteral(" NULL")
                                             : QString::fromLatin1(formats[c.Operator]).arg(field, value);
        if (!where.isEmpty())
            where += QStringLiteral(" AND ");
        where += QLatin1Char('(') + term + QLatin1Char(')');
    }
    return where;
}
