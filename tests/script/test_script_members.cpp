// The member check never refuses a member that exists: every member the framework registers for
// every record kind, its conduit and its plugin compiles in every language, and every property a
// record kind publishes is read through the engine.
#include "script_fixtures.h"
#include <gtest/gtest.h>

namespace {

// The members of a registered class and of its ancestors, constructors left out.
QStringList MembersOf(const TScriptRegistry& registry, const QString& className)
{
    QStringList names;
    for (const TScriptClass* c = registry.FindClass(className); c; c = registry.FindClass(c->Parent)) {
        for (const TScriptMember& m : c->Members)
            if (!m.Declaration.trimmed().startsWith(QLatin1String("constructor"), Qt::CaseInsensitive)
                && !names.contains(m.Name, Qt::CaseInsensitive))
                names << m.Name;
        if (c->Parent.isEmpty())
            break;
    }
    return names;
}

struct Kind {
    QString Conduit; // display name without blanks
    QString ConduitClass;
    QString ItemClass;
    const TConduitItemClassInfo* Info;
};

// The record kinds of the registry, each with the conduit that carries it.
std::vector<Kind> Kinds()
{
    std::vector<Kind> kinds;
    const TConduitFactory& conduits = ConduitFactory();
    for (int i = 0; i < conduits.Count(); ++i) {
        const TConduitClass cls = conduits.GetClass(i);
        if (!cls || !cls->ItemClass())
            continue;
        std::unique_ptr<TConduit> conduit = cls->Create(nullptr, nullptr);
        kinds.push_back({conduit->DisplayName().remove(QLatin1Char(' ')), conduit->ClassName(),
                         cls->ItemClass()->ClassName(), cls->ItemClass()});
    }
    return kinds;
}

} // namespace

TEST(ScriptMembers, EveryRegisteredMemberOfEveryRecordKindCompilesInEveryLanguage)
{
    EventWorld w;
    TScript probe;
    w.Source->AddScriptFunctions(&probe);
    const std::vector<Kind> kinds = Kinds();
    ASSERT_GT(kinds.size(), 20u); // the record units are linked: the check meets the real kinds
    const QStringList accountMembers = MembersOf(probe.Registry(), QStringLiteral("TMemSource"));
    QString pascal, cpp, jscript, basic;
    for (const Kind& k : kinds) {
        QStringList uses;
        for (const QString& m : MembersOf(probe.Registry(), k.ItemClass))
            uses << QStringLiteral("Item.") + m;
        for (const QString& m : MembersOf(probe.Registry(), k.ConduitClass))
            uses << QStringLiteral("Conduit.") + m;
        for (const QString& m : accountMembers)
            uses << QStringLiteral("Account.") + m;
        const QString routine = QStringLiteral("MemSource_%1_LoadItem").arg(k.Conduit);
        pascal += QStringLiteral("procedure %1(Account: TMemSource; Conduit: %2; Item: %3; var Accept: Boolean);\n"
                                 "begin\n  %4;\nend;\n")
                      .arg(routine, k.ConduitClass, k.ItemClass, uses.join(QStringLiteral(";\n  ")));
        cpp += QStringLiteral("void %1(TMemSource Account, %2 Conduit, %3 Item, bool Accept)\n{\n  %4;\n}\n")
                   .arg(routine, k.ConduitClass, k.ItemClass, uses.join(QStringLiteral(";\n  ")));
        jscript += QStringLiteral("function %1(Account, Conduit, Item, Accept)\n{\n  %2;\n}\n")
                       .arg(routine, uses.join(QStringLiteral(";\n  ")));
        basic += QStringLiteral("sub %1(Account, Conduit, Item, Accept)\n  Dim x\n  x = %2\nend sub\n")
                     .arg(routine, uses.join(QStringLiteral("\n  x = ")));
    }
    for (const auto& [language, program] :
         {std::pair{"PascalScript", pascal}, {"C++Script", cpp}, {"JScript", jscript}, {"BasicScript", basic}})
        EXPECT_EQ(w.TryScript(program, QLatin1String(language)), QString()) << language;
}

TEST(ScriptMembers, EveryPublishedPropertyOfEveryRecordKindIsReadThroughTheEngine)
{
    ScriptFixture f;
    QString program;
    std::vector<std::pair<QString, const TConduitItemClassInfo*>> routines;
    const std::vector<Kind> kinds = Kinds();
    f.script.Clear();
    f.account.AddScriptFunctions(&f.script);
    for (const Kind& k : kinds) {
        k.Info->Create(nullptr, caSource)->AddScriptFunctions(&f.script);
        QStringList reads;
        for (const TScriptClass* c = f.script.Registry().FindClass(k.ItemClass); c;
             c = f.script.Registry().FindClass(c->Parent)) {
            for (const TScriptMember& m : c->Members)
                if (m.MemberKind == TScriptMember::Published)
                    reads << QStringLiteral("Item.") + m.Name;
            if (c->Parent.isEmpty())
                break;
        }
        const QString routine = QStringLiteral("Read%1").arg(k.ItemClass);
        program +=
            QStringLiteral("function %1(Item) { return [%2].length; }\n").arg(routine, reads.join(QLatin1Char(',')));
        routines.emplace_back(routine, k.Info);
    }
    f.script.Lines() = program.split(QLatin1Char('\n'));
    ASSERT_TRUE(f.script.Compile()) << f.script.ErrorMsg().toStdString();
    for (const auto& [routine, info] : routines) {
        std::unique_ptr<TConduitItem> item = info->Create(nullptr, caSource);
        QVariantList args{ScriptObject(item.get())};
        try {
            EXPECT_GT(f.script.CallRoutine(routine, args).toInt(), 0) << routine.toStdString();
        } catch (const EScriptError& e) {
            ADD_FAILURE() << routine.toStdString() << ": " << e.Message().toStdString();
        }
    }
}

TEST(ScriptMembers, AnEventsParametersAreTypedByItsRoutinesName)
{
    TScriptRegistry registry;
    registry.AddEventClasses(
        QStringLiteral("MYOB_Invoice_"),
        {QStringLiteral("TAcctMYOB"), QStringLiteral("TInvoiceConduit"), QStringLiteral("TInvoice")});
    EXPECT_EQ(
        registry.EventClasses(QStringLiteral("myob_invoice_postitem")),
        (QStringList{QStringLiteral("TAcctMYOB"), QStringLiteral("TInvoiceConduit"), QStringLiteral("TInvoice")}));
    EXPECT_EQ(registry.EventClasses(QStringLiteral("MYOB_Invoice_BeforePost")),
              (QStringList{QStringLiteral("TAcctMYOB"), QStringLiteral("TInvoiceConduit")}));
    EXPECT_EQ(registry.EventClasses(QStringLiteral("MYOB_Invoice_Helper")), QStringList());
    EXPECT_EQ(registry.EventClasses(QStringLiteral("Vardun_Invoice_LoadItem")), QStringList());
    // Two plugins of one name whose classes differ: only what they share is certain.
    registry.AddEventClasses(
        QStringLiteral("MYOB_Invoice_"),
        {QStringLiteral("TAcctOther"), QStringLiteral("TInvoiceConduit"), QStringLiteral("TInvoice")});
    EXPECT_EQ(registry.EventClasses(QStringLiteral("MYOB_Invoice_LoadItem")),
              (QStringList{QString(), QStringLiteral("TInvoiceConduit"), QStringLiteral("TInvoice")}));
}
