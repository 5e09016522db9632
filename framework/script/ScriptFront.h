#pragma once
// The front ends of the script languages. Each turns a whole library into JavaScript that the
// engine (QJSEngine) runs, line for line: the code of source line N is written on line N of the
// output (several statements may share a line, none moves to another), so a run-time error's line
// is the user's line. Each front end holds its lexer and grammar; what they share (tokens, the
// writer that keeps lines, string escaping, reserved words, calls with changed arguments, the
// run-time library's declarations) is the back end, ScriptBackEnd.h.
//
// What every front end's output relies on, installed by the engine before the library runs:
// - Every library routine ends, whichever way it leaves, by setting the global __tw_out to an array
//   of its parameters' final values: function F(a, b) { try { ... } finally { __tw_out = [a, b]; } }.
//   The engine reads by-reference arguments of the events (Accept, KeyData ...) back from it.
// - A call of a routine with by-reference parameters (a Pascal "var" parameter, a Basic ByRef, a C++
//   "&", and the run-time library's own, such as Delete(var S ...) or DecodeDate(D, var Y, M, D)) is
//   written
//       __tw_ref(F(x, y), function (o) { y = o[1]; })
//   __tw_ref(result, back) calls back(__tw_out) and gives result. The library's routines set __tw_out
//   as library routines do, and also change a JScript { value: ... } argument in place.
// - The run-time library (ScriptDeclarations.cpp declares it, ScriptRuntime.cpp implements it) and the
//   framework's functions, classes and enumeration values are globals under their canonical names;
//   Names.Global gives those names (and the names of every registered class, also those that are
//   types only, such as TJclSimpleXMLElem). Date() and Now() are TDateTime numbers (days since
//   1899-12-30); "new Date(...)" is still JavaScript's date. Format(Fmt, Args) takes the arguments
//   as one array: Format('%d', [n]). ShowMessage(Text) never shows a box: the text goes to the
//   debug log of the plugin whose event is running.
// - Members of native objects are found without regard to letter case by the engine itself, so a
//   front end writes "item.inctotal" as it stands. Reading, writing or calling a member the object
//   does not have raises the language's error naming the member and the class; a front end that
//   knows an object's class at compile time (Names.Member) refuses the member there instead.
// - A front end may need helpers of its own (integer division, Boolean-or-bitwise "and", 1-based
//   string index ...): it puts them in Runtime, which the engine runs before Js; their names start
//   with "__tw_". Functions that Runtime defines are not taken for library routines.
// - A method of a native object read without a call, x.Count, is the method itself (a function);
//   the front ends read members as __tw_v(x.Count), which calls it.
// - A global routine (of the run-time library or the engine's, Names.Routine) named without
//   brackets is a call without arguments, as PascalScript and BasicScript have it: "Now" is Now().
//   One that needs arguments, or a procedure where a value goes, does not compile. JScript keeps
//   JavaScript's functions as values; only the library's routines that take none get brackets, where
//   the name is not a member, a key or the user's own. A function that still reaches the run-time
//   library or a native object as a value is an error naming it, never a null date or NaN.
// - The framework's own by-reference parameters (NewItem's KeyData and Version, VarClear's V) are
//   written back by the engine into arguments passed as { value: ... } objects; the front ends pass
//   the user's variables so and assign them afterwards (__tw_native).
// - Errors the run time raises itself (a range check, a conversion, an unknown member) are made by
//   __tw_fail(text), which marks them as the engine's, so that their line is reported.
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// The numbers are those of the [Scripts] Language setting.
enum class TScriptLanguage { Pascal = 0, Cpp = 1, JScript = 2, Basic = 3 };

// What a front end may ask of the engine while it translates.
struct TScriptNames {
    // The canonical spelling of a global the engine offers, looked up without regard to letter
    // case; empty when the engine has no such global.
    std::function<QString(const QString& name)> Global;
    // Whether an object declared of the class may have the member (the class, its ancestors and
    // its registered descendants are asked): 1 yes, 0 no, -1 the class is not known to the engine.
    std::function<int(const QString& className, const QString& member)> Member;
    // The classes of an event routine's parameters in their order (the plugin's, the conduit's and,
    // for item events, the record's), by the routine's name; empty for any other routine. A class
    // that is not certain is empty.
    std::function<QStringList(const QString& routine)> EventClasses;
    // The declaration of a global routine the engine registered besides the run-time library, as
    // PascalScript writes it ("function FileExists(const FileName: string): Boolean;"); empty for a
    // global that is no such routine.
    std::function<QString(const QString& name)> Routine;

    QString FindGlobal(const QString& name) const { return Global ? Global(name) : QString(); }
    int FindMember(const QString& className, const QString& member) const
    {
        return Member && !className.isEmpty() ? Member(className, member) : -1;
    }
    QStringList FindEventClasses(const QString& routine) const
    {
        return EventClasses ? EventClasses(routine) : QStringList();
    }
    QString FindRoutine(const QString& name) const { return Routine ? Routine(name) : QString(); }
};

struct TScriptTranslation {
    QString Js;
    QString Runtime; // helpers the output calls, run once before Js
    QString ErrorMsg; // empty when the library compiled; in the terms of the user's language
    int ErrorLine = 0; // 1-based, in the source
    int ErrorColumn = 0; // 1-based
    // JScript: where the output differs from the source, in the order of the text. The Length
    // characters of the source at From became Added characters of the output; no line end is among
    // them. The other languages' output is written anew.
    struct Edit {
        int From;
        int Length;
        int Added;
    };
    std::vector<Edit> Edits;
    bool Ok() const { return ErrorMsg.isEmpty(); }
};

TScriptTranslation TranslatePascalScript(const QString& source, const TScriptNames& names);
TScriptTranslation TranslateCppScript(const QString& source, const TScriptNames& names);
TScriptTranslation TranslateBasicScript(const QString& source, const TScriptNames& names);
// JScript is JavaScript already: the routines' endings (__tw_out) are added, and the members of an
// event routine's parameters are checked.
TScriptTranslation TranslateJScript(const QString& source, const TScriptNames& names);
// An error the engine found in the output of TranslateJScript before running any of it (a syntax
// error, an assignment to what cannot be assigned ...), told where it stands in Source and in the
// user's terms. Message is the engine's ("SyntaxError: Unexpected token `numeric literal'"), Line
// and Column its place in the output (Column 0, or both, when the engine does not say). The token
// standing there is named; a fault at the end of the text (a bracket left open) is placed after the
// last token of the routine left open.
TScriptTranslation JScriptEngineError(const QString& source, const TScriptTranslation& translation,
                                      const QString& message, int line, int column);
// Where JavaScript nests deepest (1-based line and column): the engine refuses code nested too
// deeply without saying where.
void JsDeepestPoint(const QString& js, int* line, int* column);
// The functions JavaScript declares outside any other, with the 1-based line of each "function".
std::vector<std::pair<int, QString>> JsRoutineLines(const QString& js);
