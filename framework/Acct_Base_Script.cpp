// The script bridge: method and property handlers and the registration with the script engine.
#include "Acct_Base.h"

QVariant TBaseClass::CallMethod(void*, const QString&, const QString&, QVariantList&)
{
    return QVariant();
}

QVariant TBaseClass::GetProperty(void*, const QString&, const QString&)
{
    return QVariant();
}

void TBaseClass::SetProperty(void*, const QString&, const QString&, const QVariant&)
{
}

void TBaseClass::AddScriptFunctions(TScript*)
{
}

QVariant TConduitItem::CallMethod(void* instance, const QString& classType, const QString& methodName,
                                  QVariantList& params)
{
    return TBaseClass::CallMethod(instance, classType, methodName, params);
}

void TConduitItem::AddScriptFunctions(TScript* script)
{
    TBaseClass::AddScriptFunctions(script);
}

QVariant TConduit::CallMethod(void* instance, const QString& classType, const QString& methodName,
                              QVariantList& params)
{
    return TBaseClass::CallMethod(instance, classType, methodName, params);
}

void TConduit::AddScriptFunctions(TScript* script)
{
    TBaseClass::AddScriptFunctions(script);
}

QVariant TAccount::CallMethod(void* instance, const QString& classType, const QString& methodName,
                              QVariantList& params)
{
    return TBaseClass::CallMethod(instance, classType, methodName, params);
}

void TAccount::AddScriptFunctions(TScript* script)
{
    TBaseClass::AddScriptFunctions(script);
}
