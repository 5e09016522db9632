// Native objects in scripts: members in any letter case, documents and elements, errors, records,
// conduits, plugins, line lists, and freed objects reported instead of touched.
#include "DataSet.h"
#include "script_fixtures.h"
#include <gtest/gtest.h>

namespace {

// A record with an XML document, a conduit between two instances of the test plugin.
struct ObjectFixture : ScriptFixture {
    TScriptTestAccount target;
    TScriptTestConduit conduit{&account, &target};
    std::unique_ptr<TScriptTestItem> item = std::make_unique<TScriptTestItem>(nullptr, caSource);

    ObjectFixture()
    {
        item->SetKeyData(QStringLiteral("K1"));
        item->XML().LoadFromString(QStringLiteral("<INVOICE><NAME>Alpha</NAME><TOTAL>12.50</TOTAL></INVOICE>"));
    }
    // Runs Body as function Run(Account, Conduit, Item) and gives its result as text.
    QString Run(const QString& body)
    {
        const QString error = Load(QStringLiteral("function Run(Account, Conduit, Item) {\n%1\n}").arg(body));
        if (!error.isEmpty())
            return QStringLiteral("compile: ") + error;
        QVariantList args{ScriptObject(&account), ScriptObject(&conduit), ScriptObject(item.get())};
        try {
            return script.CallRoutine(QStringLiteral("Run"), args).toString();
        } catch (const EScriptError& e) {
            return QStringLiteral("error: ") + e.Message();
        }
    }
};

} // namespace

TEST(ScriptObjects, ElementsByPositionAndByName)
{
    ObjectFixture f;
    struct Case {
        const char* body;
        const char* expected;
    };
    const Case cases[] = {
        {"return Item.XML.Root.Items.Count();", "2"},
        {"return Item.XML.Root.Items[0].Value;", "Alpha"},
        {"return Item.XML.Root.Items.Item(1).Value;", "12.50"},
        {"return Item.XML.Root.Items.Item[1].Value;", "12.50"},
        {"return Item.XML.Root.Items.ItemNamed('total').Value;", "12.50"},
        {"return Item.XML.Root.Items.ItemNamed['NAME'].Value;", "Alpha"},
        {"return Item.XML.Root.Items.ItemNamed('MISSING') === null;", "true"},
        {"return Item.XML.Root.Items[5] === null;", "true"},
        {"var e = Item.XML.Root.Items.Add('NOTE'); return Item.XML.Root.Items.Count() + ':' + e.Value;", "3:"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(f.Run(QString::fromLatin1(c.body)), QString::fromLatin1(c.expected)) << c.body;
    // Only the Add above changed the document; reading a missing name added nothing.
    EXPECT_EQ(f.item->XML().Root().Count(), 3);
    EXPECT_EQ(f.item->XML().Root().Item(2)->Name(), QStringLiteral("NOTE"));
}

TEST(ScriptObjects, WritingAnElementValueChangesNothing)
{
    ObjectFixture f;
    EXPECT_EQ(f.Run(QStringLiteral("var e = Item.XML.Root.Items[0]; e.Value = 'Changed'; e.VALUE = 'x';"
                                   " return e.Value;")),
              QStringLiteral("Alpha"));
    EXPECT_EQ(f.item->XML().Root().Item(0)->Value(), QStringLiteral("Alpha"));
}

TEST(ScriptObjects, MemberNamesWorkInAnyLetterCase)
{
    ObjectFixture f;
    for (const char* body : {"return Item.XML.Root.Items.Count();", "return Item.xml.root.items.count();",
                             "return Item.XML.ROOT.ITEMS.COUNT();", "return Item.xMl.rOOt.iTeMs.CoUnT();"})
        EXPECT_EQ(f.Run(QString::fromLatin1(body)), QStringLiteral("2")) << body;
    for (const char* body :
         {"Account.Debug('a');", "Account.debug('b');", "Account.DEBUG('c');", "Account. Debug ('d');"})
        f.Run(QString::fromLatin1(body));
    EXPECT_EQ(f.account.DebugLines, (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(f.Run(QStringLiteral("return Item.displayname() + '|' + Conduit.DisplayName();")),
              QStringLiteral("Script Test|Script Test"));
}

TEST(ScriptObjects, DocumentsLoadAndSave)
{
    ObjectFixture f;
    const QString saved = f.Run(
        QStringLiteral("Item.XML.LoadFromString('<A><B>1</B></A>'); return Item.XML.SaveToString();"));
    EXPECT_EQ(saved, f.item->XML().SaveToString());
    ASSERT_EQ(f.item->XML().Root().Count(), 1);
    EXPECT_EQ(f.item->XML().Root().Item(0)->Value(), QStringLiteral("1"));
    EXPECT_EQ(f.item->XML().Root().Name(), QStringLiteral("A"));
    EXPECT_TRUE(f.Run(QStringLiteral("Item.XML.LoadFromString('<A><B>');")).startsWith(QLatin1String("error: ")));
}

TEST(ScriptObjects, RecordsConduitsAndPlugins)
{
    ObjectFixture f;
    f.conduit.SetFilter(caTarget, QStringLiteral("amount > 5"));
    struct Case {
        const char* body;
        const char* expected;
    };
    const Case cases[] = {
        {"return Item.KeyData + '|' + Item.AsString + '|' + Item.Action + '|' + Item.DisplayValue;",
         "K1|TScriptTestItem->K1|0|0"},
        {"Item.KeyData = 'K2'; Item.Version = 'v9'; Item.Action = 1; return Item.KeyData;", "K2"},
        {"return Conduit.Filter[caTarget] + '|' + Conduit.Filter(caSource);", "amount > 5|"},
        {"Conduit.Filter[caSource] = 'x = 1'; return Conduit.filter[caSource];", "x = 1"},
        {"return Conduit.Account[caTarget] === null;", "false"},
        {"return Conduit.Account(caSource).DisplayName();", "Script Plugin"},
        {"return Item.Conduit === null;", "true"},
        {"return Account.Connected;", "false"},
        {"var e = Account.Errors.Add(-1, 'refused'); return e.Code + ' ' + e.Message + ' ' + Account.Errors.Count();",
         "-1 refused 1"},
        {"Item.AsString = 'x';",
         "error: Assignment to read-only property 'AsString' of TScriptTestItem is not allowed in \"Run\" at line 2"},
        {"Item.Action = 9;", "error: Invalid action (9) in \"Run\" at line 2"},
        {"return Conduit.Filter[7];", "error: Invalid conduit side (7) in \"Run\" at line 2"},
        {"return Item.ToXML('X');", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(f.Run(QString::fromLatin1(c.body)), QString::fromLatin1(c.expected)) << c.body;
    EXPECT_EQ(f.item->KeyData(), QStringLiteral("K2"));
    EXPECT_EQ(f.item->Version(), QVariant(QStringLiteral("v9")));
    EXPECT_EQ(f.item->Action(), caNew);
    EXPECT_EQ(f.conduit.Filter(caSource), QStringLiteral("x = 1"));
    ASSERT_EQ(f.account.Errors().Count(), 1);
    EXPECT_EQ(f.account.Errors().Items(0)->Message, QStringLiteral("refused"));
}

TEST(ScriptObjects, ScriptsCreateRecordsAndCallThePlugin)
{
    ObjectFixture f;
    EXPECT_EQ(f.Run(QStringLiteral("var r = TScriptTestItem.Create(null, caTarget); r.KeyData = 'S7';\n"
                                   "var key = {value: 'K'}, version = {value: ''};\n"
                                   "var ok = Account.NewItem(r, key, version);\n"
                                   "return ok + '|' + key.value + '|' + version.value + '|' + r.DisplayName();")),
              QStringLiteral("true|N-K|v2|Script Test"));
    EXPECT_EQ(f.account.NewItemSources, QStringList{QStringLiteral("S7")});
    EXPECT_TRUE(f.Run(QStringLiteral("return TScriptTestItem.Create(null, 5);")).startsWith(QLatin1String("error: ")));
    EXPECT_TRUE(f.Run(QStringLiteral("return Account.getDataset(Item, '');")).startsWith(QLatin1String("error: ")));
}

TEST(ScriptObjects, DatasetsFromThePluginAreReadable)
{
    struct ViewAccount : TScriptTestAccount {
        std::unique_ptr<TDataSet> OpenView(const QString& table, const QString&, const QString&) override
        {
            auto data = std::make_unique<TMemData>();
            data->AddField(QStringLiteral("NAME"), ftString, 20);
            data->Open();
            for (const QString& name : {table + QLatin1Char('1'), table + QLatin1Char('2')}) {
                data->Append();
                data->FieldByName(QStringLiteral("NAME"))->SetAsString(name);
                data->Post();
            }
            return data;
        }
    } account;
    TScript script;
    account.AddScriptFunctions(&script);
    script.Lines() << QStringLiteral("function Run(Account) { var d = Account.OpenView('t', '', ''); var s = '';"
                                     " for (d.First(); !d.Eof; d.Next()) s += d.FieldByName('name').AsString + ';';"
                                     " return d.RecordCount + ':' + s; }");
    ASSERT_TRUE(script.Compile()) << script.ErrorMsg().toStdString();
    QVariantList args{ScriptObject(&account)};
    EXPECT_EQ(script.CallRoutine(QStringLiteral("Run"), args), QVariant(QStringLiteral("2:t1;t2;")));
}

TEST(ScriptObjects, LineListsAddReadAndDelete)
{
    ObjectFixture f;
    EXPECT_EQ(f.Run(QStringLiteral("var a = Item.Lines.Add(); a.Code = 'A'; Item.Lines.add().code = 'B';"
                                   " Item.Lines.Delete(0); return Item.Lines.Items(0).Code;")),
              QStringLiteral("B"));
    ASSERT_EQ(f.item->Lines.size(), 1u);
    EXPECT_EQ(f.item->Lines[0]->Code, QStringLiteral("B"));
    EXPECT_EQ(f.Run(QStringLiteral("return Item.Lines.Items(3);")),
              QStringLiteral("error: List index out of bounds (3) in \"Run\" at line 2"));
}

TEST(ScriptObjects, FreedObjectsAreReportedNotTouched)
{
    ObjectFixture f;
    ASSERT_EQ(f.Load(QStringLiteral(
                  "var kept, element, line, error;\n"
                  "function Keep(Account, Conduit, Item) {\n"
                  "  kept = Item; element = Item.XML.Root.Items[0];\n"
                  "  line = Item.Lines.Add(); error = Account.Errors.Add(1, 'x');\n"
                  "}\n"
                  "function Use(what) {\n"
                  "  try { return String(what == 'kept' ? kept.KeyData : what == 'element' ? element.Value\n"
                  "    : what == 'line' ? line.Code : error.Message); } catch (e) { return 'caught: ' + e.message; }\n"
                  "}")),
              QString());
    QVariantList args{ScriptObject(&f.account), ScriptObject(&f.conduit), ScriptObject(f.item.get())};
    f.script.CallRoutine(QStringLiteral("Keep"), args);
    auto use = [&](const char* what) {
        QVariantList a{QString::fromLatin1(what)};
        return f.script.CallRoutine(QStringLiteral("Use"), a).toString();
    };
    EXPECT_EQ(use("kept"), QStringLiteral("K1"));
    EXPECT_EQ(use("element"), QStringLiteral("Alpha"));

    f.item->XML().LoadFromString(QStringLiteral("<OTHER/>")); // frees the old elements
    EXPECT_EQ(use("element"), QStringLiteral("caught: TJclSimpleXMLElem object has been freed"));
    f.item->Lines.clear();
    EXPECT_EQ(use("line"), QStringLiteral("caught: TScriptLine object has been freed"));
    f.account.Errors().Clear();
    EXPECT_EQ(use("error"), QStringLiteral("caught: TError object has been freed"));
    f.item.reset();
    EXPECT_EQ(use("kept"), QStringLiteral("caught: TScriptTestItem object has been freed"));
}

namespace {

// A library class added at start-up, as record units add theirs: indexed counters served by the
// framework's CallMethod through a class handler.
struct TCounterLine {
    std::vector<int> Counters;
};

const bool counterLineRegistered = [] {
    AddScriptLibraryExtension([](TScript* script) {
        AddClass(script, QStringLiteral("TCounterLine"), QStringLiteral("TPersistent"));
        AddProperty(script, QStringLiteral("TCounterLine"), false, QStringLiteral("Integer"), QStringLiteral("Integer"),
                    QStringLiteral("Counters"));
    });
    AddScriptClassHandler(QStringLiteral("TCounterLine"),
                          [](void* instance, const QString& name, QVariantList& params, QVariant& result) {
                              auto* line = static_cast<TCounterLine*>(instance);
                              const int index = params.value(0).toInt();
                              if (name == QLatin1String("COUNTERS.GET")) {
                                  result = index >= 0 && index < int(line->Counters.size()) ? line->Counters[index] : 0;
                                  return true;
                              }
                              if (name == QLatin1String("COUNTERS.SET") && index >= 0) {
                                  if (index >= int(line->Counters.size()))
                                      line->Counters.resize(size_t(index) + 1);
                                  line->Counters[size_t(index)] = params.value(1).toInt();
                                  return true;
                              }
                              return false;
                          });
    return true;
}();

} // namespace

TEST(ScriptObjects, LibraryExtensionsServeIndexedPropertiesOfTheirClasses)
{
    ASSERT_TRUE(counterLineRegistered);
    ObjectFixture f;
    TCounterLine line;
    ASSERT_EQ(f.Load(QStringLiteral("function Run(L) { L.Counters[2] = 7; L.counters(0); L.COUNTERS[1] = 3;\n"
                                    "  return L.Counters(2) + ',' + L.Counters[1] + ',' + L.Counters[9]; }")),
              QString());
    QVariantList args{ScriptObject(&line, QStringLiteral("TCounterLine"), f.item.get())};
    EXPECT_EQ(f.script.CallRoutine(QStringLiteral("Run"), args), QVariant(QStringLiteral("7,3,0")));
    EXPECT_EQ(line.Counters, (std::vector<int>{0, 3, 7}));
    // The line belongs to the record: once the record is gone the script is told.
    f.item.reset();
    EXPECT_THROW(f.script.CallRoutine(QStringLiteral("Run"), args), EScriptError);
}
