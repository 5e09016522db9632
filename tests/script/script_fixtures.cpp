/*
 * Registers a script test item kind that owns a list of lines, plus its conduit and account, and
 * exposes the lines and each line's Code to the script engine. ScriptFixture compiles a program
 * against the account's registrations. EventWorld replaces the in-memory world's source and target
 * with script-running variants and rebuilds the conduit over them. TryScript registers both
 * plugins and a Mem Record's Name and Amount, compiles, and only then hands the script to both. A
 * function-local list gathers one row of the same routines per language; AddSameRoutines fills it
 * at start-up and SameRoutines reads it.
 */
#include "script_fixtures.h"
#include <gtest/gtest.h>

TW_DEFINE_ITEM_CLASS(TScriptTestItem, TConduitItem, QStringLiteral("Script Test"))
TW_DEFINE_CONDUIT_CLASS(TScriptTestConduit, TConduit, TScriptTestItem, false, false)
TW_DEFINE_ACCOUNT_CLASS(TScriptTestAccount, TAccount, QStringLiteral("Script Plugin"),
                        &TScriptTestAccount::ClassSupported)
TW_REGISTER_CONDUIT(TScriptTestConduit, 9100)

QVariant TScriptTestItem::CallMethod(void* instance, const QString& classType, const QString& methodName,
                                     QVariantList& params)
{
    // Calls on the line list go first to the shared list handler, whose factory appends a new
    // owned line and returns its raw pointer; any call the handler does not take falls through to
    // the base item.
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
    // The base item's functions are registered first, so the line list and the published
    // properties are added on top of them.
    TConduitItem::AddScriptFunctions(script);
    AddLineListScriptFunctions(script, QStringLiteral("TScriptLines"), QStringLiteral("TScriptLine"));
    AddPublishedOf<TScriptLine>(
        script, QStringLiteral("TScriptLine"), QStringLiteral("Code"), QStringLiteral("String"),
        [](TScriptLine* l) { return QVariant(l->Code); },
        [](TScriptLine* l, const QVariant& v) { l->Code = v.toString(); });
    // Only a getter is given, so Lines is read-only to scripts; it yields an object typed
    // TScriptLines that wraps the item's vector and is tied to the item.
    AddPublishedOf<TScriptTestItem>(
        script, QStringLiteral("TScriptTestItem"), QStringLiteral("Lines"), QStringLiteral("TScriptLines"),
        [](TScriptTestItem* i) { return ScriptObject(&i->Lines, QStringLiteral("TScriptLines"), i); });
}

QString ScriptFixture::Load(const QString& program)
{
    // Clearing first drops the registrations and lines of any earlier Load, so each call starts
    // from the account's registrations alone.
    script.Clear();
    account.AddScriptFunctions(&script);
    script.Lines() = program.split(QLatin1Char('\n'));
    // An empty result means the program compiled; otherwise the message and position are joined,
    // e.g. "Expected 'end if' at 6:10".
    return script.Compile() ? QString() : script.ErrorMsg() + QStringLiteral(" at ") + script.ErrorPos();
}

namespace {

// A function-local static is built on first use, so rows added from other files' static
// initializers find the vector ready whatever the order of initialization.
std::vector<TSameRoutines>& Rows()
{
    static std::vector<TSameRoutines> rows;
    return rows;
}

} // namespace

EventWorld::EventWorld()
{
    // The in-memory plugins are registered once per process, at the first EventWorld built.
    static const bool registered = (RegisterMemPlugins(), true);
    (void)registered;
    // The old conduit's log and progress handlers are kept before it is reset, because the new
    // conduit built over the replaced plugins must keep them.
    const TDebugEvent onLog = Conduit->OnLog;
    const TProgressEvent onConduitProgress = Conduit->OnProgress;
    Conduit.reset();
    Swap(Source, std::make_unique<TScripted<TMemSource>>(Data.get()));
    Swap(Target, std::make_unique<TScripted<TMemTarget>>(Data.get()));
    Conduit = std::make_unique<TMemConduit>(Source.get(), Target.get());
    Conduit->OnLog = onLog;
    Conduit->OnProgress = onConduitProgress;
}

void EventWorld::UseScript(const QString& program, const QString& language)
{
    // ASSERT_TRUE returns from UseScript only, but it still marks the calling test as failed.
    const QString error = TryScript(program, language);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
}

QString EventWorld::TryScript(const QString& program, const QString& language)
{
    script.Clear();
    Source->AddScriptFunctions(&script);
    Target->AddScriptFunctions(&script);
    // Scripts read and change a Mem Record's name and amount.
    AddClass(&script, TMemRecord::StaticClass());
    AddPublishedOf<TMemRecord>(
        &script, QStringLiteral("TMemRecord"), QStringLiteral("Name"), QStringLiteral("String"),
        [](TMemRecord* r) { return QVariant(r->Name); },
        [](TMemRecord* r, const QVariant& v) { r->Name = v.toString(); });
    AddPublishedOf<TMemRecord>(
        &script, QStringLiteral("TMemRecord"), QStringLiteral("Amount"), QStringLiteral("Double"),
        [](TMemRecord* r) { return QVariant(r->Amount); },
        [](TMemRecord* r, const QVariant& v) { r->Amount = v.toDouble(); });
    // JScript is only the starting value; the trailer uses whatever language ScriptLanguageOf
    // leaves in lang.
    TScriptLanguage lang = TScriptLanguage::JScript;
    ScriptLanguageOf(language, &lang);
    script.Lines() = (QStringLiteral("#language ") + language + QStringLiteral("\n \n") + program
                      + ScriptLanguageTrailer(lang).replace(QStringLiteral("\r\n"), QStringLiteral("\n")))
                         .split(QLatin1Char('\n'));
    // The plugins get the script only after a clean compile; on failure they keep whatever script
    // they had.
    if (!script.Compile())
        return script.ErrorMsg() + QStringLiteral(" at ") + script.ErrorPos();
    Source->SetScript(&script);
    Target->SetScript(&script);
    return QString();
}

// The filter keeps the lines' order; an empty containing matches every line, because
// QString::contains returns true for an empty string.
QStringList EventWorld::Lines(const QStringList& all, const QString& containing) const
{
    QStringList out;
    for (const QString& line : all)
        if (line.contains(containing))
            out << line;
    return out;
}

bool AddSameRoutines(const char* language, const char* library)
{
    // The function returns true so that a language's file can call it as the initializer of a
    // static bool.
    Rows().push_back({QString::fromUtf8(language), QString::fromUtf8(library)});
    return true;
}

const std::vector<TSameRoutines>& SameRoutines()
{
    return Rows();
}
