/*
 * Runs a script event against a test account, conduit and item wrapped as script objects, then
 * checks what the script changed on those objects and in its by-reference argument.
 */
#include "script_fixtures.h"
#include <gtest/gtest.h>

TEST(ScriptSmoke, RunsAnEventWithObjects)
{
    ScriptFixture f;
    // An empty result from Load means the script loaded; the mixed casing inside it and the
    // lowercase "ev" call expect names to resolve regardless of case.
    ASSERT_EQ(f.Load(QStringLiteral(
        "function Ev(Account, Conduit, Item, Accept) {\n"
        "  Account.debug('key ' + Item.KeyData + ' ' + Item.DisplayName() + ' ' + Conduit.Filter[caSource]);\n"
        "  Item.XML.Root.Items.Add('A').Value;\n"
        "  var l = Item.Lines.Add(); l.Code = 'X'; Item.LINES.items(0).code += 'Y';\n"
        "  Accept.value = !Accept.value;\n"
        "  return Item.XML.SaveToString();\n"
        "}")), QString());
    TScriptTestConduit conduit(&f.account, &f.account);
    conduit.SetFilter(caSource, QStringLiteral("F"));
    TScriptTestItem item(nullptr, caSource);
    item.SetKeyData(QStringLiteral("K1"));
    item.XML().Root().SetName(QStringLiteral("R"));
    QVariantList args{ScriptObject(&f.account), ScriptObject(&conduit), ScriptObject(&item), true};
    // Only the fourth flag is true, so Accept is passed by reference and the script's negation of
    // true is written back into args[3].
    QVariant r = f.script.CallRoutine(QStringLiteral("ev"), args, {false, false, false, true});
    EXPECT_EQ(args[3], QVariant(false));
    EXPECT_EQ(f.account.DebugLines, QStringList{QStringLiteral("key K1 Script Test F")});
    EXPECT_EQ(item.Lines.size(), 1u);
    // "X" set through l, then "Y" appended through items(0), gives "XY" only if both reach the
    // same line.
    EXPECT_EQ(item.Lines[0]->Code, QStringLiteral("XY"));
    EXPECT_TRUE(r.toString().contains(QLatin1String("<A"))) << r.toString().toStdString();
}
