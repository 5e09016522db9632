#include "ScriptFront.h"

TScriptTranslation TranslateCppScript(const QString&, const TScriptGlobals&)
{
    TScriptTranslation t;
    t.ErrorMsg = QStringLiteral("This script language is not available yet");
    t.ErrorLine = 1;
    t.ErrorColumn = 1;
    return t;
}
