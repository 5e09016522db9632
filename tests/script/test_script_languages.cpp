// The same routines in every script language, run through the scan and the post of the test
// plugins: each language gives the same result. Other languages add their rows in their own files
// (AddSameRoutines).
#include "script_fixtures.h"
#include <gtest/gtest.h>

namespace {

const bool pascalRow = AddSameRoutines("PascalScript", R"(procedure AddSuffix(var Text: String; Suffix: String);
begin
  Text := Text + Suffix;
end;

procedure MemSource_MemRecord_BeforeLoad ( Account : TMemSource; Conduit : TMemConduit );
begin
  Conduit.Filter[caSource] := 'AMOUNT > 0';
end;

procedure MemSource_MemRecord_LoadItem ( Account : TMemSource; Conduit: TMemConduit; Item : TMemRecord; var Accept : Boolean );
begin
  if item.name = 'Blocked Pty' then
    Accept := False;
end;

procedure MemTarget_MemRecord_PostItem ( Account : TMemTarget; Conduit: TMemConduit; Item : TMemRecord; var Accept : Boolean );
var
  Name: String;
begin
  Name := Item.Name;
  AddSuffix(Name, ' (posted)');
  Item.Name := Name;
end;
)");

const bool jscriptRow = AddSameRoutines("JScript", R"(function AddSuffix(Text, Suffix) {
  Text.value = Text.value + Suffix;
}

function MemSource_MemRecord_BeforeLoad ( TMemSource, TMemConduit )
{
  TMemConduit.Filter[caSource] = 'AMOUNT > 0';
}

function MemSource_MemRecord_LoadItem ( Account, Conduit, Item, Accept )
{
  if (Item.Name == 'Blocked Pty')
    Accept = false;
}

function MemTarget_MemRecord_PostItem ( Account, Conduit, Item, Accept )
{
  var name = { value: Item.Name };
  AddSuffix(name, ' (posted)');
  Item.Name = name.value;
}
)");

} // namespace

TEST(ScriptLanguages, TheSameRoutinesGiveTheSameResultInEachLanguage)
{
    ASSERT_TRUE(pascalRow && jscriptRow);
    for (const TSameRoutines& row : SameRoutines()) {
        SCOPED_TRACE(row.Language.toStdString());
        EventWorld w;
        w.Source->AddRow(QStringLiteral("S1"), QStringLiteral("1"), QStringLiteral("Alpha Ltd"), 10);
        w.Source->AddRow(QStringLiteral("S2"), QStringLiteral("1"), QStringLiteral("Blocked Pty"), 20);
        w.Source->AddRow(QStringLiteral("S3"), QStringLiteral("1"), QStringLiteral("Gamma Co"), 30);
        w.UseScript(row.Library, row.Language);
        if (HasFatalFailure())
            continue;
        w.Load();
        EXPECT_EQ(w.Source->LastFilter, QStringLiteral("AMOUNT > 0"));
        EXPECT_EQ(w.PairKeys(), (QStringList{QStringLiteral("S1/S1"), QStringLiteral("S3/S3")}));
        w.Post();
        EXPECT_EQ(w.Target->Writes, (QStringList{QStringLiteral("New S1"), QStringLiteral("New S3")}));
        QStringList written;
        for (const TMemRow& r : w.Target->Rows())
            written << r.Name;
        EXPECT_EQ(written, (QStringList{QStringLiteral("Alpha Ltd (posted)"), QStringLiteral("Gamma Co (posted)")}));
    }
}
