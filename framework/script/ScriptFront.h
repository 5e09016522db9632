#pragma once
// The front ends of the script languages. Each turns a whole library into JavaScript that the
// engine (QJSEngine) runs, line for line: the code of source line N is written on line N of the
// output (several statements may share a line, none moves to another), so a run-time error's line
// is the user's line.
//
// What every front end's output relies on, installed by the engine before the library runs:
// - Every library routine ends, whichever way it leaves, by setting the global __tw_out to an array
//   of its parameters' final values: function F(a, b) { try { ... } finally { __tw_out = [a, b]; } }.
//   The engine reads by-reference arguments of the events (Accept, KeyData ...) back from it.
// - A call of a library routine with by-reference parameters of the library's own (a Pascal
//   "var" parameter, a Basic ByRef, a C++ "&") is written
//       __tw_ref(F(x, y), function (o) { y = o[1]; })
//   __tw_ref(result, back) calls back(__tw_out) and gives result.
// - The run-time library (IntToStr, StrToInt, StrToIntDef, FloatToStr, StrToFloat, FormatFloat,
//   Format, Copy, Pos, Delete, Insert, Length, UpperCase, LowerCase, Trim, Date, Now,
//   FormatDateTime, DateToStr, ShowMessage) and the framework's functions, classes and enumeration
//   values are globals under their canonical names; the Globals lookup gives those names (and the
//   names of every registered class, also those that are types only, such as TJclSimpleXMLElem).
//   Calling conventions of the library (ScriptRuntime.cpp):
//   - Delete(S, Index, Count) and Insert(Sub, S, Index) cannot change a JavaScript variable: they
//     return the changed text, and a front end writes it into the variable the user passed:
//         s = Delete(s, 2, 3);      s = Insert('x', s, 1);
//     (a JScript { value: ... } argument is changed in place as well).
//   - Date() and Now() are TDateTime numbers (days since 1899-12-30); "new Date(...)" is still
//     JavaScript's date. Format(Fmt, Args) takes the arguments as one array: Format('%d', [n]).
//   - ShowMessage(Text) never shows a box: the text goes to the debug log of the plugin whose
//     event is running.
// - Members of native objects are found without regard to letter case by the engine itself, so a
//   front end writes "item.inctotal" as it stands.
// - A front end may need helpers of its own (integer division, Boolean-or-bitwise "and", 1-based
//   string index ...): it puts them in Runtime, which the engine runs before Js; their names start
//   with "__tw_". Functions that Runtime defines are not taken for library routines.
// - A method of a native object read without a call, x.Count, is the method itself (a function);
//   the PascalScript front end reads members as __tw_v(x.Count), which calls it (see its Runtime).
// - The framework's own by-reference parameters (NewItem's KeyData and Version, VarClear's V) are
//   written back by the engine into arguments passed as { value: ... } objects; the PascalScript
//   front end passes the user's variables so and assigns them afterwards (__tw_mcall in its
//   Runtime).
#include <QString>
#include <functional>

// The numbers are those of the [Scripts] Language setting.
enum class TScriptLanguage { Pascal = 0, Cpp = 1, JScript = 2, Basic = 3 };

// The canonical spelling of a global the engine offers, looked up without regard to letter case;
// empty when the engine has no such global.
using TScriptGlobals = std::function<QString(const QString& name)>;

struct TScriptTranslation {
    QString Js;
    QString Runtime; // helpers the output calls, run once before Js
    QString ErrorMsg; // empty when the library compiled; in the terms of the user's language
    int ErrorLine = 0; // 1-based, in the source
    int ErrorColumn = 0; // 1-based
    bool Ok() const { return ErrorMsg.isEmpty(); }
};

TScriptTranslation TranslatePascalScript(const QString& source, const TScriptGlobals& globals);
TScriptTranslation TranslateCppScript(const QString& source, const TScriptGlobals& globals);
TScriptTranslation TranslateBasicScript(const QString& source, const TScriptGlobals& globals);
// JScript is JavaScript already: only the routines' endings (__tw_out) are added.
TScriptTranslation TranslateJScript(const QString& source, const TScriptGlobals& globals);
