#pragma once
// Scripts kept in a plugin: a named text of several lines. The record class is "TScript"; in C++
// it is TScriptRecord, since TScript names the compiled script library.
#include "RecordParts.h"
#include <QStringList>

class TScriptRecord : public TConduitItem {
    TW_CLASS(TConduitItemClassInfo)
public:
    using TConduitItem::TConduitItem;
    void AddScriptFunctions(TScript* script) override;

    QString ID;
    QStringList Script;

    // Empty while unchanged (caRead); else "<ID> : <first line that is not blank> ...".
    QString GetAsString() const override;
};

class TScriptConduit : public TConduit {
    TW_CLASS(TConduitClassInfo)
public:
    using TConduit::TConduit;
};
