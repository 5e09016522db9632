// The plugin's script methods: GetField and ExecSQL.
#include "Acct_Vardun.h"
#include "Script.h"
#include "VardunServer.h"

// Only calls made on this plugin instance are handled here; all others go to TAccount. Method
// names are matched trimmed and without regard to case.
QVariant TAcctVardun::CallMethod(void* instance, const QString& classType, const QString& methodName,
                                 QVariantList& params)
{
    if (instance == static_cast<void*>(static_cast<TBaseClass*>(this))) {
        const QString name = methodName.trimmed().toUpper();
        if (name == QLatin1String("GETFIELD")) {
            // The key goes in as the script wrote it: a script passes "\"C001\"" or 42.
            return Server().Vardun_vfpfunc(QStringLiteral("getfield(%1,%2,%3,%4)")
                                               .arg(VfpString(params.value(0).toString()),
                                                    VfpString(params.value(1).toString()),
                                                    VfpString(params.value(2).toString()), params.value(3).toString()));
        }
        if (name == QLatin1String("EXECSQL")) {
            // The query's result is discarded, and ExecSQL always returns an empty variant.
            Server().Vardun_Query(params.value(0).toString());
            return QVariant();
        }
    }
    return TAccount::CallMethod(instance, classType, methodName, params);
}

void TAcctVardun::AddScriptFunctions(TScript* script)
{
    TAccount::AddScriptFunctions(script);
    AddMethod(script, QStringLiteral("TAcctVardun"),
              QStringLiteral("function GetField(TableName,FieldName,KeyField:String;KeyValue:Variant):Variant"));
    AddMethod(script, QStringLiteral("TAcctVardun"), QStringLiteral("procedure ExecSQL(SQL:String)"));
}
