/*
 * Registers the script record by hand, under the script-facing class name "TScript", with a
 * factory lambda that creates TScriptRecord. It also builds the record's display text and
 * publishes ID and Script.
 */
#include "Conduit_Script.h"
#include "Records_Script.h"

const TConduitItemClassInfo* TScriptRecord::StaticClass()
{
    static const TConduitItemClassInfo info(
        "TScript", TConduitItem::StaticClass(),
        [](TConduitItemPair* o, TConduitAccount a) -> std::unique_ptr<TConduitItem> {
            return std::make_unique<TScriptRecord>(o, a);
        });
    return &info;
}
TW_DEFINE_CONDUIT_CLASS(TScriptConduit, TConduit, TScriptRecord, false, false)
TW_REGISTER_CONDUIT(TScriptConduit, 600)

QString TScriptRecord::GetAsString() const
{
    if (Action() == caRead)
        return QString();
    // Used when every line is blank or there are none.
    QString first = QStringLiteral("(empty)");
    for (const QString& line : Script)
        if (!line.trimmed().isEmpty()) {
            // The chosen line is kept untrimmed. Example: ID "S1" with lines "", "  ", "Run" gives
            // "S1 : Run ...".
            first = line;
            break;
        }
    return ID + QStringLiteral(" : ") + first + QStringLiteral(" ...");
}

void TScriptRecord::AddScriptFunctions(TScript* script)
{
    TConduitItem::AddScriptFunctions(script);
    auto p = Publish<TScriptRecord>(script);
    p.Str("ID", &TScriptRecord::ID);
    p.Lines("Script", &TScriptRecord::Script, true);
}
