#include "ScriptFront.h"

TScriptTranslation TranslatePascalScript(const QString&, const TScriptGlobals&)
{
    TScriptTranslation t;
    t.ErrorMsg = QStringLiteral("This script language is not available yet");
    t.ErrorLine = 1;
    t.ErrorColumn = 1;
    return t;
}
