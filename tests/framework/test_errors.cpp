/*
 * Tests the error list, the fixed table of transaction code names and the category list that maps
 * each category and transaction code to an account. Errors are kept as code and message entries,
 * and ErrorsText joins them as "code : message" lines. Categories are found or added by trimmed,
 * case-sensitive name; a category with an empty name is the default that account lookups fall back
 * to. SaveToConfig and LoadFromConfig store categories as one list section plus one numbered
 * section per category.
 */
#include "Acct_Base.h"
#include "Acct_Data.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(Errors, TextForms)
{
    TErrors errors;
    // An empty list gives an empty string, with no trailing newline.
    EXPECT_EQ(ErrorsText(errors), QString());
    errors.Add(5, QStringLiteral("a"));
    EXPECT_EQ(ErrorsText(errors), QStringLiteral("5 : a"));
    errors.Add(7, QStringLiteral("b"));
    EXPECT_EQ(ErrorsText(errors), QStringLiteral("5 : a\n7 : b"));
    // A negative code is formatted like any other; Items returns nullptr past the last entry.
    errors.Add(-1, QStringLiteral("free text"));
    EXPECT_EQ(errors.Items(2)->GetText(), QStringLiteral("-1 : free text"));
    EXPECT_EQ(errors.Items(3), nullptr);
}

TEST(Errors, CatalogueCopies)
{
    TErrors catalogue;
    catalogue.Add(300, QStringLiteral("Customer not found"));
    catalogue.Add(301, QStringLiteral("Tax code not found"));
    // Codes may repeat, and FindByCode returns the first entry with that code.
    catalogue.Add(300, QStringLiteral("duplicate number"));

    TErrors errors;
    TError* copied = errors.AddCopy(catalogue.FindByCode(301));
    EXPECT_EQ(copied->Code, 301);
    EXPECT_EQ(copied->Message, QStringLiteral("Tax code not found"));
    // Copying a null entry, as FindByCode gives for an unknown code, adds code 0 with "Unknown
    // Error" instead of failing.
    TError* missing = errors.AddCopy(catalogue.FindByCode(999));
    EXPECT_EQ(missing->Code, 0);
    EXPECT_EQ(missing->Message, QStringLiteral("Unknown Error"));
    EXPECT_EQ(catalogue.FindByCode(300)->Message, QStringLiteral("Customer not found"));

    // Copying an entry of the same list.
    errors.AddCopy(errors.Items(0));
    EXPECT_EQ(errors.Items(2)->Code, 301);

    TErrors pairErrors;
    pairErrors.Add(1, QStringLiteral("old"));
    // Assign replaces the old entries with copies of the other list's entries.
    pairErrors.Assign(errors);
    EXPECT_EQ(ErrorsText(pairErrors), ErrorsText(errors));
    // Assigning a list to itself leaves all three entries in place.
    pairErrors.Assign(pairErrors);
    EXPECT_EQ(pairErrors.Count(), 3);
    // The copies are separate, so clearing the original does not touch them.
    errors.Clear();
    EXPECT_EQ(pairErrors.Count(), 3);
}

TEST(TransactionCodes, Names)
{
    // Names in the order of the code values, from 0 to TransactionCodeCount - 1.
    const char* names[] = {"Sales - Labour",
                           "Sales - Material",
                           "Sales - General",
                           "Sales - Freight",
                           "Sales - Fees",
                           "Sales - Rounding",
                           "Purchases - Material",
                           "Purchases - Freight",
                           "Purchases - Rounding",
                           "COGS",
                           "Receipts",
                           "Equipment"};
    for (int i = 0; i < TransactionCodeCount; ++i)
        EXPECT_EQ(TransactionCodeName(i), QString::fromLatin1(names[i]));
    // The last code, 11, is tcSalesAsset, so the table holds 12 names.
    EXPECT_EQ(int(tcSalesAsset), 11);
    // Codes outside 0 to 11 give an empty name.
    EXPECT_EQ(TransactionCodeName(12), QString());
    EXPECT_EQ(TransactionCodeName(-1), QString());
}

TEST(Categories, FindOrAddComparesTrimmedWithCase)
{
    TConduitCategories categories;
    categories.FindOrAdd(QStringLiteral("North"));
    struct Case {
        const char* name;
        int count;
    };
    // The count after each call: a trimmed exact match finds "North", "north" adds a second entry,
    // an empty name adds a third, and a blank name trims to empty and finds that third entry.
    const Case cases[] = {{" North ", 1}, {"North", 1}, {"north", 2}, {"", 3}, {"  ", 3}};
    for (const Case& c : cases) {
        categories.FindOrAdd(QString::fromLatin1(c.name));
        EXPECT_EQ(categories.Count(), c.count) << c.name;
    }
    // The new entry keeps the name it was given.
    EXPECT_EQ(categories.Items(1)->Name, QStringLiteral("north"));
}

TEST(Categories, AccountFallsBackToDefault)
{
    TConduitCategories categories;
    // An empty name stands for the default category; both calls reach the same entry, which then
    // holds two values.
    categories.FindOrAdd(QString())->SetValue(TransactionCodeName(tcSalesLabour), QStringLiteral("4-1000"));
    categories.FindOrAdd(QString())->SetValue(TransactionCodeName(tcCOGS), QStringLiteral("5-0000"));
    categories.FindOrAdd(QStringLiteral("North"))
        ->SetValue(TransactionCodeName(tcSalesLabour), QStringLiteral("4-2000"));
    // A category's own value comes first, then the default's value for the same code, then an
    // empty string.
    EXPECT_EQ(categories.AccountFor(QStringLiteral("North"), tcSalesLabour), QStringLiteral("4-2000"));
    EXPECT_EQ(categories.AccountFor(QStringLiteral("North"), tcCOGS), QStringLiteral("5-0000"));
    EXPECT_EQ(categories.AccountFor(QStringLiteral("South"), tcSalesLabour), QStringLiteral("4-1000"));
    EXPECT_EQ(categories.AccountFor(QStringLiteral("South"), tcReceipts), QString());
    // Looking up an unknown category adds nothing that a later save would write.
    EXPECT_EQ(categories.Count(), 2);
    TConduitCategories none;
    // With no default category, a lookup returns empty and adds nothing.
    EXPECT_EQ(none.AccountFor(QStringLiteral("North"), tcSalesLabour), QString());
    EXPECT_EQ(none.Count(), 0);
}

TEST(Categories, SaveSkipsEmptyAndLoadsBack)
{
    QTemporaryDir dir;
    TAccountConfig config(dir.path(), QStringLiteral("MYOB"));
    TConduitCategories categories;
    // The first category keeps the empty default name.
    TConduitCategory* def = categories.Add();
    def->SetValue(QStringLiteral("Sales - Labour"), QStringLiteral("4-1000"));
    def->SetValue(QStringLiteral("COGS"), QStringLiteral("5-0000"));
    // Category A has no values, so saving skips it.
    categories.Add()->Name = QStringLiteral("A");
    TConduitCategory* b = categories.Add();
    b->Name = QStringLiteral("B");
    b->SetValue(QStringLiteral("Receipts"), QStringLiteral("1-1000"));

    // Leftovers of an earlier save are replaced.
    config.WriteString(QStringLiteral("Category"), QStringLiteral("005"), false, QStringLiteral("~Old"));
    config.WriteString(QStringLiteral("Category 005"), QStringLiteral("~COGS"), false, QStringLiteral("9"));

    // Saving replaces the old list section and removes numbered sections that are left over, such
    // as 005.
    categories.SaveToConfig(config, QStringLiteral("Category"));
    // Each saved category is numbered by its position in the list with three digits. A's 001 is
    // skipped, not renumbered. The list values are "~" followed by the name, so the default saves
    // as "~".
    EXPECT_EQ(config.ReadSection(QStringLiteral("Category")), (QStringList{"000=~", "002=~B"}));
    EXPECT_EQ(config.ReadSection(QStringLiteral("Category 000")),
              (QStringList{"Sales - Labour=4-1000", "COGS=5-0000"}));
    // Each category's values go in a section named after the list section and its number.
    EXPECT_EQ(config.ReadSection(QStringLiteral("Category 002")), QStringList{"Receipts=1-1000"});
    EXPECT_FALSE(config.SectionExists(QStringLiteral("Category 005")));
    EXPECT_FALSE(config.SectionExists(QStringLiteral("Category 001")));
    // Saving writes with tracking off, so the config is not marked modified.
    EXPECT_FALSE(config.Modified());

    TConduitCategories loaded;
    // The category already present must be gone after loading.
    loaded.FindOrAdd(QStringLiteral("stale"));
    loaded.LoadFromConfig(config, QStringLiteral("Category"));
    // Only the two saved categories come back; the skipped empty one does not reappear.
    ASSERT_EQ(loaded.Count(), 2);
    EXPECT_EQ(loaded.Items(0)->Name, QString());
    EXPECT_EQ(loaded.Items(0)->Values, def->Values);
    EXPECT_EQ(loaded.Items(1)->Name, QStringLiteral("B"));
    EXPECT_EQ(loaded.Items(1)->GetValue(QStringLiteral("Receipts")), QStringLiteral("1-1000"));
}

TEST(Categories, NameWithTildeLosesOnlyTheFirst)
{
    QTemporaryDir dir;
    TAccountConfig config(dir.path(), QStringLiteral("Vardun"));
    TConduitCategories categories;
    TConduitCategory* c = categories.Add();
    c->Name = QStringLiteral("a~b~");
    c->SetValue(QStringLiteral("COGS"), QStringLiteral("1"));
    // Saving prefixes the name with "~", so "a~b~" is stored as "~a~b~".
    categories.SaveToConfig(config, QStringLiteral("Categories"));
    TConduitCategories loaded;
    loaded.LoadFromConfig(config, QStringLiteral("Categories"));
    ASSERT_EQ(loaded.Count(), 1);
    EXPECT_EQ(loaded.Items(0)->Name, QStringLiteral("a~b~"));

    // A hand-written list value with a "~" inside, not in front.
    config.WriteString(QStringLiteral("Categories"), QStringLiteral("000"), false, QStringLiteral("x~y"));
    loaded.LoadFromConfig(config, QStringLiteral("Categories"));
    // Loading removes only the first "~" wherever it stands, so "x~y" reads back as "xy", while a
    // saved name loses just its added prefix.
    EXPECT_EQ(loaded.Items(0)->Name, QStringLiteral("xy"));
}

} // namespace
