/*
 * Maps each category's transaction codes to account codes. A category holds "display name=account"
 * lines keyed by TransactionCodeName. AccountFor looks a code up in the named category, then in
 * the default one whose name is blank. LoadFromConfig and SaveToConfig keep the list as one
 * listing section plus one section per category.
 */
#include "Acct_Base_Categories.h"
#include "Acct_Base_Config.h"
#include "Acct_Base_Types.h"
#include "Format.h"

QString TransactionCodeName(int code)
{
    // Indexed by the code, so the order must follow TTransactionCode.
    static const char* const names[TransactionCodeCount] = {"Sales - Labour",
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
    if (code < 0 || code >= TransactionCodeCount)
        return QString();
    return QString::fromLatin1(names[code]);
}

QString TConduitCategory::GetValue(const QString& name) const
{
    return ValueOf(Values, name);
}

void TConduitCategory::SetValue(const QString& name, const QString& value)
{
    SetValueOf(Values, name, value);
}

TConduitCategory* TConduitCategories::Add()
{
    m_items.push_back(std::make_unique<TConduitCategory>());
    return m_items.back().get();
}

TConduitCategory* TConduitCategories::Items(int index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return m_items[size_t(index)].get();
}

TConduitCategory* TConduitCategories::Find(const QString& name) const
{
    // Both sides are trimmed, so " Main" and "Main " find the same category, and any blank name
    // finds the default.
    const QString wanted = name.trimmed();
    for (const auto& c : m_items)
        if (c->Name.trimmed() == wanted)
            return c.get();
    return nullptr;
}

TConduitCategory* TConduitCategories::FindOrAdd(const QString& name)
{
    if (TConduitCategory* found = Find(name))
        return found;
    TConduitCategory* c = Add();
    c->Name = name;
    return c;
}

QString TConduitCategories::AccountFor(const QString& category, TTransactionCode code) const
{
    const QString key = TransactionCodeName(code);
    const TConduitCategory* c = Find(category);
    QString account = c ? c->GetValue(key) : QString();
    // An empty answer, whether the category is missing or has no line for the code, falls back to
    // the default category.
    if (account.isEmpty()) {
        const TConduitCategory* fallback = Find(QString());
        if (fallback)
            account = fallback->GetValue(key);
    }
    return account;
}

void TConduitCategories::LoadFromConfig(TAccountConfig& config, const QString& section)
{
    Clear();
    const QStringList lines = config.ReadSection(section);
    for (const QString& line : lines) {
        TConduitCategory* c = Add();
        QString name = ValueOfLine(line);
        // SaveToConfig writes each name behind a '~'; dropping the first one turns "~Main" back
        // into "Main" and "~" into the default category's empty name.
        const int tilde = name.indexOf(QLatin1Char('~'));
        if (tilde >= 0)
            name.remove(tilde, 1);
        c->Name = name;
        // The lines come from the section named "<section> <key>", where the key is that of the
        // listing line.
        const QStringList values = config.ReadSection(section + QLatin1Char(' ') + NameOfLine(line));
        for (const QString& v : values)
            c->SetValue(NameOfLine(v), ValueOfLine(v));
    }
}

void TConduitCategories::SaveToConfig(TAccountConfig& config, const QString& section) const
{
    // The old per-category sections are deleted by the keys the listing holds now, before the
    // listing itself, so none outlives a shorter list.
    const QStringList old = config.ReadSection(section);
    for (const QString& line : old)
        config.Delete(section + QLatin1Char(' ') + NameOfLine(line));
    config.Delete(section);
    for (int i = 0; i < Count(); ++i) {
        const TConduitCategory* c = m_items[size_t(i)].get();
        // A category with no lines is not written, so it is gone after the next load, and the keys
        // skip its position.
        if (c->Values.isEmpty())
            continue;
        config.WriteString(section, ZeroPadded(i, 3), false, QStringLiteral("~") + c->Name);
        config.WriteSection(section + QLatin1Char(' ') + ZeroPadded(i, 3), c->Values, false);
    }
}
