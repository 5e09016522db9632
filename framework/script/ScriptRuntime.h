#pragma once
// The run-time library every script language calls (IntToStr ... ShowMessage), installed by the
// engine as globals before the library runs, and the engine's own helpers (__tw_out, __tw_ref).
#include <QString>
#include <QStringList>

class QJSEngine;
class TScript;

// The names of the run-time library, in their canonical spelling.
const QStringList& ScriptRuntimeNames();

// Installs the library into the engine; ShowMessage goes to the engine's OnShowMessage.
void InstallScriptRuntime(QJSEngine* engine, TScript* script);

// "#,##0.00", "0.###", "0.00E+00", sections "positive;negative;zero", text in '...' or "...".
QString ScriptFormatFloat(const QString& format, double value);
