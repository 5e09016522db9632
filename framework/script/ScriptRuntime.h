#pragma once
// The run-time library every script language calls (IntToStr ... VarArrayCreate, declared in
// ScriptDeclarations.cpp), installed by the engine as globals before the library runs, and the
// engine's own helpers (__tw_out, __tw_ref, the errors in the library's language).
#include "ScriptFront.h"
#include <QString>
#include <QStringList>

class QJSEngine;
class TScript;

// The names of the run-time library, in their canonical spelling.
const QStringList& ScriptRuntimeNames();

// Installs the library into the engine; ShowMessage goes to the engine's OnShowMessage, errors are
// worded as Language words them.
void InstallScriptRuntime(QJSEngine* engine, TScript* script, TScriptLanguage language);

// "#,##0.00", "0.###", "0.00E+00", sections "positive;negative;zero", text in '...' or "...".
QString ScriptFormatFloat(const QString& format, double value);

// An edit mask applied to a text: "(000) 000-0000;0;_" and "5551234567" give "(555) 123-4567".
// The mask's second field ("1") says the text holds the literals too; the third is the blank.
QString ScriptFormatMaskText(const QString& editMask, const QString& value);
