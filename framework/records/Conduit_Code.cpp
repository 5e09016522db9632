/*
 * Defines the two code base classes, with display names built from their class names, and a
 * two-field table that drives their XML form and script bindings.
 */
#include "Conduit_Code.h"
#include "RecordFields.h"

TW_DEFINE_ITEM_CLASS(TCustomCode, TConduitItem, CodeDisplayName(QStringLiteral("TCustomCode")))
TW_DEFINE_ITEM_CLASS(TCode, TCustomCode, CodeDisplayName(QStringLiteral("TCode")))

QString CodeDisplayName(const QString& className)
{
    QString name = StripClassPrefix(className);
    static const QString code = QStringLiteral("Code");
    // indexOf finds the first "Code": for "CustomCode" that is at 6, and 6 + 4 equals the length
    // 10, so a blank goes in to give "Custom Code"; a name like "CodeCode" matches at 0 and gets
    // no blank.
    const int at = name.indexOf(code);
    if (at >= 0 && at + code.size() == name.size())
        name.insert(at, QLatin1Char(' '));
    return name;
}

QString TCustomCode::GetAsString() const
{
    if (Action() == caRead)
        return QString();
    return CodeID + QStringLiteral(" : ") + Description;
}

namespace {
const TRecordFields<TCustomCode>& CustomCodeFields()
{
    static const TRecordFields<TCustomCode> fields{
        //          script         element        place  member
        Field::Text("CodeID", "CODEID", 1, &TCustomCode::CodeID),
        Field::Text("Description", "DESCRIPTION", 2, &TCustomCode::Description),
    };
    return fields;
}
} // namespace

TW_DEFINE_FIELD_XML(TCustomCode, TConduitItem, CustomCodeFields)
TW_DEFINE_FIELD_SCRIPT(TCustomCode, TConduitItem, CustomCodeFields)
