#include "script_fixtures.h"

TW_DEFINE_ITEM_CLASS(TScriptTestItem, TConduitItem, QStringLiteral("Script Test"))
TW_DEFINE_CONDUIT_CLASS(TScriptTestConduit, TConduit, TScriptTestItem, false, false)
TW_DEFINE_ACCOUNT_CLASS(TScriptTestAccount, TAccount, QStringLiteral("Script Plugin"),
                        &TScriptTestAccount::ClassSupported)
TW_REGISTER_CONDUIT(TScriptTestConduit, 9100)

QVariant TScriptTestItem::CallMethod(void* instance, const QString& classType, const QString& methodName,
                                     QVariantList& params)
{
    if (classType == QLatin1String("TScriptLines")) {
        QVariant result;
        if (ScriptLineList(&Lines, QStringLiteral("TScriptLine"), methodName, params, result, [this] {
                Lines.push_back(std::make_unique<TScriptLine>());
                return Lines.back().get();
            }))
            return result;
    }
    return TConduitItem::CallMethod(instance, classType, methodName, params);
}

void TScriptTestItem::AddScriptFunctions(TScript* script)
{
    TConduitItem::AddScriptFunctions(script);
    AddLineListScriptFunctions(script, QStringLiteral("TScriptLines"), QStringLiteral("TScriptLine"));
    AddPublishedOf<TScriptLine>(
        script, QStringLiteral("TScriptLine"), QStringLiteral("Code"), QStringLiteral("String"),
        [](TScriptLine* l) { return QVariant(l->Code); },
        [](TScriptLine* l, const QVariant& v) { l->Code = v.toString(); });
    AddPublishedOf<TScriptTestItem>(script, QStringLiteral("TScriptTestItem"), QStringLiteral("Lines"),
                                    QStringLiteral("TScriptLines"), [](TScriptTestItem* i) {
                                        return ScriptObject(&i->Lines, QStringLiteral("TScriptLines"), i);
                                    });
}

QString ScriptFixture::Load(const QString& program)
{
    script.Clear();
    account.AddScriptFunctions(&script);
    script.Lines() = program.split(QLatin1Char('\n'));
    return script.Compile() ? QString() : script.ErrorMsg() + QStringLiteral(" at ") + script.ErrorPos();
}
