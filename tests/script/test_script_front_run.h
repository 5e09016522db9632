#pragma once
// Runs a front end's translation in a bare JavaScript engine, with small stand-ins for what the
// script engine installs (the by-reference hand-back and a few library functions).
#include "ScriptFront.h"
#include <QJSEngine>
#include <QStringList>

struct FrontRun {
    TScriptTranslation T;
    QJSEngine Engine;
    QString LoadError; // a JavaScript error while the translation loaded

    FrontRun(const QString& source, TScriptTranslation (*translate)(const QString&, const TScriptNames&))
    {
        T = translate(source, Globals());
        if (!T.Ok())
            return;
        Engine.installExtensions(QJSEngine::ConsoleExtension);
        Engine.evaluate(QStringLiteral(
            "var __tw_out;\n"
            "function __tw_ref(r, back) { back(__tw_out); return r; }\n"
            "function __tw_fail(t) { throw new Error(t); }\n"
            "function __tw_length(n) { return n; }\n"
            "var Messages = [];\n"
            "function ShowMessage(s) { Messages.push(String(s)); }\n"
            "function IntToStr(i) { return String(Math.trunc(i)); }\n"
            "function UpperCase(s) { return String(s).toUpperCase(); }\n"
            "function Length(s) { return String(s).length; }\n"
            "var caSource = 0, caTarget = 1;\n"
            "function Delete(s, i, n) { __tw_out = [s.substring(0, i - 1) + s.substring(i - 1 + n)]; }\n"
            "function Insert(sub, s, i) { __tw_out = [sub, s.substring(0, i - 1) + sub + s.substring(i - 1)]; }\n"
            "function Format(f, a) { return f.replace('%d', a[0]); }\n"));
        const QJSValue runtime = Engine.evaluate(T.Runtime);
        const QJSValue js = Engine.evaluate(T.Js, QStringLiteral("library"));
        if (runtime.isError())
            LoadError = runtime.toString();
        else if (js.isError())
            LoadError = js.toString();
    }

    // The engine's globals, found in any letter case.
    static TScriptNames Globals()
    {
        TScriptNames names;
        names.Global = [](const QString& name) {
            static const QStringList known = {
                QStringLiteral("ShowMessage"), QStringLiteral("IntToStr"), QStringLiteral("UpperCase"),
                QStringLiteral("Length"),      QStringLiteral("caSource"), QStringLiteral("caTarget"),
                QStringLiteral("Delete"),      QStringLiteral("Insert"),   QStringLiteral("Format")};
            for (const QString& k : known)
                if (k.compare(name, Qt::CaseInsensitive) == 0)
                    return k;
            return QString();
        };
        return names;
    }

    QJSValue Call(const QString& name, const QJSValueList& args = {})
    {
        return Engine.globalObject().property(name).call(args);
    }
    // The final values of the last routine's parameters, as the engine reads them back.
    QJSValue Out(int i) { return Engine.globalObject().property(QStringLiteral("__tw_out")).property(quint32(i)); }
    QString Messages() { return Engine.evaluate(QStringLiteral("Messages.join('|')")).toString(); }
    // A record: members in their own letter case, a method read without parentheses, and an indexed
    // property read with brackets or called with parentheses, as the engine's are.
    QJSValue Record(const QString& customer)
    {
        QJSValue make = Engine.evaluate(QStringLiteral(
            "(function (c) { var lines = ['a', 'b', 'c'];"
            " return { CustomerID: c, Total: 10, Lines: { Count: function () { return lines.length; },"
            " Items: new Proxy(function (i) { return lines[i]; }, { get: function (t, k) { return lines[k]; } }),"
            " Add: function (s) { lines.push(s); return s; } } }; })"));
        return make.call({QJSValue(customer)});
    }
};

// A library of one routine Run(Account, Conduit, Item) run by the script engine on native objects:
// a record with an XML document and a line list, a conduit between two test plugins.
#include "script_fixtures.h"

struct NativeRun : ScriptFixture {
    TScriptTestAccount target;
    TScriptTestConduit conduit{&account, &target};
    std::unique_ptr<TScriptTestItem> item = std::make_unique<TScriptTestItem>(nullptr, caSource);

    NativeRun()
    {
        item->XML().LoadFromString(QStringLiteral("<INVOICE><NAME>Alpha</NAME><TOTAL>12.50</TOTAL></INVOICE>"));
    }
    QString Run(const QString& language, const QString& program)
    {
        script.Clear();
        account.AddScriptFunctions(&script);
        item->AddScriptFunctions(&script);
        script.Lines() = (QStringLiteral("#language %1\n \n").arg(language) + program).split(QLatin1Char('\n'));
        if (language == QLatin1String("C++Script"))
            script.Lines() << QString() << QStringLiteral("{") << QStringLiteral("}");
        if (!script.Compile())
            return QStringLiteral("compile: %1 at %2").arg(script.ErrorMsg(), script.ErrorPos());
        QVariantList args{ScriptObject(&account), ScriptObject(&conduit), ScriptObject(item.get())};
        try {
            return script.CallRoutine(QStringLiteral("Run"), args).toString();
        } catch (const EScriptError& e) {
            return QStringLiteral("error: ") + e.Message();
        }
    }
};
