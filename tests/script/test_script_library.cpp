// The framework's library of global functions and its registration.
#include "TestPlugins.h"
#include "script_fixtures.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Runs one expression of the library in a fresh routine and gives its result as text.
struct LibraryFixture : ScriptFixture {
    QTemporaryDir dir;
    QString Eval(const QString& expression)
    {
        const QString error = Load(QStringLiteral("function Run(D) {\n  return String(%1);\n}").arg(expression));
        if (!error.isEmpty())
            return QStringLiteral("compile: ") + error;
        QVariantList args{dir.path() + QLatin1Char('/')};
        try {
            return script.CallRoutine(QStringLiteral("Run"), args).toString();
        } catch (const EScriptError& e) {
            return QStringLiteral("error: ") + e.Message();
        }
    }
    void Write(const QString& name, const QByteArray& bytes)
    {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray Read(const QString& name)
    {
        QFile file(dir.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
};

} // namespace

TEST(ScriptLibrary, NameTextsAndFolders)
{
    LibraryFixture f;
    struct Case {
        const char* expression;
        const char* expected;
    };
    const Case cases[] = {
        {"ChangeFileExt('/a/b.txt', '.xml')", "/a/b.xml"},
        {"ChangeFileExt('/a.d/b', '.xml')", "/a.d/b.xml"},
        {"ChangeFileExt('b.tar.gz', '')", "b.tar"},
        {"ExtractFilePath('/a/b/c.txt')", "/a/b/"},
        {"ExtractFilePath('c.txt')", ""},
        {"ExtractFileName('/a/b/c.txt')", "c.txt"},
        {"ExtractFileName('/a/b/')", ""},
        {"ExtractFileExt('/a/b/c.txt')", ".txt"},
        {"ExtractFileExt('/a.d/c')", ""},
        {"IncludeTrailingBackslash('/a/b')", "/a/b/"},
        {"IncludeTrailingBackslash('/a/b/')", "/a/b/"},
        {"Base64Encode('Hello')", "SGVsbG8="},
        {"(function(){ var r = {value: null}; Base64Decode('SGVsbG8=', r);"
         " return Array.prototype.slice.call(new Uint8Array(r.value)).join(','); })()",
         "72,101,108,108,111"},
        {"(function(){ var r = {value: new Uint8Array([1, 2]).buffer}; Base64Decode('Aw==', r);"
         " return Array.prototype.slice.call(new Uint8Array(r.value)).join(','); })()",
         "1,2,3"},
        {"Base64Encode(new Uint8Array([0, 255, 1]).buffer)", "AP8B"},
        {"(function(){ var r = {value: 5}; VarClear(r); return r.value === undefined; })()", "true"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(f.Eval(QString::fromLatin1(c.expression)), QString::fromUtf8(c.expected)) << c.expression;
}

TEST(ScriptLibrary, FilesAndFolders)
{
    LibraryFixture f;
    f.Write(QStringLiteral("a.txt"), "alpha");
    f.Write(QStringLiteral("b.txt"), "beta");
    ASSERT_TRUE(QDir(f.dir.path()).mkdir(QStringLiteral("full")));
    f.Write(QStringLiteral("full/x"), "x");
    struct Case {
        const char* expression;
        const char* expected;
    };
    const Case cases[] = {
        {"FileExists(D + 'a.txt')", "true"},
        {"FileExists(D + 'missing.txt')", "false"},
        {"FileExists(D + 'full')", "false"},
        {"FileExists('')", "false"},
        {"DirectoryExists(D + 'full')", "true"},
        {"DirectoryExists(D + 'a.txt')", "false"},
        {"CopyFile(D + 'missing.txt', D + 'c.txt')", "false"},
        {"CopyFile(D + 'a.txt', D + 'a.txt')", "false"},
        {"CopyFile(D + 'a.txt', D + 'no/such/folder/c.txt')", "false"},
        {"RenameFile(D + 'missing.txt', D + 'c.txt')", "false"},
        {"RenameFile(D + 'a.txt', D + 'b.txt')", "false"},
        {"DeleteFile(D + 'missing.txt')", "false"},
        {"CreateDir(D + 'full')", "false"},
        {"CreateDir(D + 'x/y')", "false"},
        {"RemoveDir(D + 'full')", "false"},
        {"ForceDirectories('')", "false"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(f.Eval(QString::fromLatin1(c.expression)), QString::fromUtf8(c.expected)) << c.expression;
    // The failed copies and renames above lost nothing.
    EXPECT_EQ(f.Read(QStringLiteral("a.txt")), QByteArray("alpha"));
    EXPECT_EQ(f.Read(QStringLiteral("b.txt")), QByteArray("beta"));

    EXPECT_EQ(f.Eval(QStringLiteral("CopyFile(D + 'a.txt', D + 'b.txt')")), QStringLiteral("true"));
    EXPECT_EQ(f.Read(QStringLiteral("b.txt")), QByteArray("alpha"));
    EXPECT_EQ(f.Eval(QStringLiteral("RenameFile(D + 'b.txt', D + 'full/moved.txt')")), QStringLiteral("true"));
    EXPECT_EQ(f.Read(QStringLiteral("full/moved.txt")), QByteArray("alpha"));
    EXPECT_EQ(f.Eval(QStringLiteral("DeleteFile(D + 'a.txt')")), QStringLiteral("true"));
    EXPECT_FALSE(QFile::exists(f.dir.filePath(QStringLiteral("a.txt"))));
    EXPECT_EQ(f.Eval(QStringLiteral("ForceDirectories(D + 'p/q/r')")), QStringLiteral("true"));
    EXPECT_TRUE(QDir(f.dir.filePath(QStringLiteral("p/q/r"))).exists());
    EXPECT_EQ(f.Eval(QStringLiteral("CreateDir(D + 'p/new')")), QStringLiteral("true"));
    EXPECT_EQ(f.Eval(QStringLiteral("RemoveDir(D + 'p/new')")), QStringLiteral("true"));
}

TEST(ScriptLibrary, GetFileListClearsThenListsFullPaths)
{
    LibraryFixture f;
    f.Write(QStringLiteral("one.csv"), "1");
    f.Write(QStringLiteral("two.CSV"), "2");
    f.Write(QStringLiteral("three.txt"), "3");
    ASSERT_TRUE(QDir(f.dir.path()).mkdir(QStringLiteral("sub.csv")));
    const QString list = QStringLiteral("(function(){ var l = ['stale']; GetFileList(D + '%1', l); l.sort();"
                                        " return l.map(function(p){ return p.substring(D.length); }).join('|'); })()");
    EXPECT_EQ(f.Eval(list.arg(QStringLiteral("*.csv"))), QStringLiteral("one.csv|sub.csv|two.CSV"));
    EXPECT_EQ(f.Eval(list.arg(QStringLiteral("*.none"))), QString());
    EXPECT_EQ(f.Eval(list.arg(QStringLiteral("missing/*"))), QString());
    // The folder part of the pattern is kept as given.
    EXPECT_EQ(f.Eval(QStringLiteral("(function(){ var l = []; GetFileList(D + 'three.*', l); return l[0] === D + "
                                    "'three.txt'; })()")),
              QStringLiteral("true"));
}

TEST(ScriptRegistry, RegisteringTwiceLeavesOneEntryOfEach)
{
    RegisterMemPlugins(); // a record kind the test plugin does not handle
    TScript script;
    TScriptTestAccount account;
    account.AddScriptFunctions(&script);
    const auto once = script.Registry().Entries();
    account.AddScriptFunctions(&script);
    TScriptTestAccount another;
    another.AddScriptFunctions(&script);
    const auto twice = script.Registry().Entries();
    ASSERT_EQ(once.size(), twice.size());
    for (size_t i = 0; i < once.size(); ++i)
        EXPECT_EQ(once[i].Declaration, twice[i].Declaration);

    const auto* f = script.Registry().FindFunction(QStringLiteral("fileexists"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Category, QStringLiteral("File Management"));
    EXPECT_EQ(f->Declaration, QStringLiteral("function FileExists(const FileName: string): Boolean;"));
    // The plugin walked the conduit registry and registered the record kind it supports.
    const TScriptClass* item = script.Registry().FindClass(QStringLiteral("TScriptTestItem"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Parent, QStringLiteral("TConduitItem"));
    EXPECT_NE(script.Registry().FindClass(QStringLiteral("TScriptTestConduit")), nullptr);
    EXPECT_EQ(script.Registry().FindClass(QStringLiteral("TMemRecord")), nullptr);
    EXPECT_EQ(script.Registry().FindClass(QStringLiteral("TMemConduit")), nullptr);
    EXPECT_NE(script.Registry().FindMember(QStringLiteral("TScriptTestItem"), QStringLiteral("toxml")), nullptr);
    EXPECT_NE(script.Registry().FindEnum(QStringLiteral("TConduitAccount")), nullptr);
}

TEST(ScriptRegistry, HelpersTakeTheNameFromTheDeclaration)
{
    struct Case {
        const char* declaration;
        const char* name;
    };
    const Case cases[] = {
        {"function FileExists(const FileName: string): Boolean;", "FileExists"},
        {"procedure VarClear(V:Variant);", "VarClear"},
        {"function Count:LongInt", "Count"},
        {"function DisplayName : String", "DisplayName"},
        {"PROCEDURE Clear;", "Clear"},
        {"constructor Create(AOwner:TConduitItemPair;Account:TConduitAccount);", "Create"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScriptDeclarationName(QString::fromLatin1(c.declaration)), QString::fromLatin1(c.name));

    TScript script;
    AddClass(&script, QStringLiteral("TThing"), QStringLiteral("TPersistent"));
    AddMethod(&script, QStringLiteral("TThing"), QStringLiteral("function Add:TThing;"));
    AddMethod(&script, QStringLiteral("TThing"), QStringLiteral("  FUNCTION ADD:TTHING;  "));
    AddProperty(&script, QStringLiteral("TThing"), false, QStringLiteral("Integer"), QStringLiteral("TThing"),
                QStringLiteral("Items"));
    AddProperty(&script, QStringLiteral("TThing"), true, QStringLiteral("Integer"), QStringLiteral("String"),
                QStringLiteral("ITEMS"));
    AddFunction(&script, nullptr, QStringLiteral("function Twice(A:Integer):Integer;"), QStringLiteral("x"));
    AddFunction(&script, nullptr, QStringLiteral("function TWICE(B:String):String;"), QStringLiteral("y"));
    const TScriptClass* thing = script.Registry().FindClass(QStringLiteral("tthing"));
    ASSERT_NE(thing, nullptr);
    EXPECT_EQ(thing->Members.size(), 2u);
    EXPECT_EQ(script.Registry().Functions().size(), 1u);
    EXPECT_EQ(script.Registry().FindFunction(QStringLiteral("twice"))->Category, QStringLiteral("x"));
}

TEST(ScriptLibrary, CallMethodComparesNamesTrimmedInAnyCase)
{
    TBaseClass handler;
    for (const char* name : {"FILEEXISTS", "fileexists", " FileExists ", "fIlEeXiStS"}) {
        QVariantList params{QStringLiteral("/no/such/file")};
        EXPECT_EQ(handler.CallMethod(nullptr, QString(), QString::fromLatin1(name), params), QVariant(false)) << name;
    }
    QVariantList params{QStringLiteral("/a/b.txt")};
    EXPECT_EQ(handler.CallMethod(nullptr, QString(), QStringLiteral("extractfilename"), params),
              QVariant(QStringLiteral("b.txt")));
    // A name nobody knows gives nothing.
    EXPECT_FALSE(handler.CallMethod(nullptr, QString(), QStringLiteral("NOSUCHFUNCTION"), params).isValid());
    // Plain properties are never written from a script.
    TXmlElement element(QStringLiteral("E"));
    element.SetValue(QStringLiteral("kept"));
    handler.SetProperty(&element, QStringLiteral("TJclSimpleXMLElem"), QStringLiteral("VALUE"), QStringLiteral("x"));
    EXPECT_EQ(handler.GetProperty(&element, QStringLiteral("TJclSimpleXMLElem"), QStringLiteral("value")),
              QVariant(QStringLiteral("kept")));
}
