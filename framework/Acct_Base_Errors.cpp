/*
 * Keeps numbered error entries, each held on the heap by the list, so a pointer from Add, Items or
 * FindByCode stays valid until Clear or the list's end. ErrorsText joins the entries' text forms.
 */
#include "Acct_Base_Errors.h"
#include "Format.h"

QString TError::GetText() const
{
    // Code 5 with message "Disk full" gives "5 : Disk full".
    return Format(QStringLiteral("%d : %s"), {Code, Message});
}

TError* TErrors::Items(int index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return m_items[size_t(index)].get();
}

void TErrors::Assign(const TErrors& source)
{
    // Assigning a list to itself would first clear the source, so it returns early.
    if (&source == this)
        return;
    Clear();
    for (const auto& e : source.m_items)
        Add(e->Code, e->Message);
}

TError* TErrors::Add(int code, const QString& message)
{
    m_items.push_back(std::make_unique<TError>(code, message));
    return m_items.back().get();
}

TError* TErrors::FindByCode(int code) const
{
    for (const auto& e : m_items)
        if (e->Code == code)
            return e.get();
    return nullptr;
}

TError* TErrors::AddCopy(const TError* error)
{
    // Copy before adding: the entry may belong to this very list.
    TError copy(0, QStringLiteral("Unknown Error"));
    // A null entry leaves the code 0 and "Unknown Error".
    if (error)
        copy.Assign(*error);
    return Add(copy.Code, copy.Message);
}

QString ErrorsText(const TErrors& errors)
{
    QStringList lines;
    // Indexes here stay in range, so Items never yields nullptr.
    for (int i = 0; i < errors.Count(); ++i)
        lines << errors.Items(i)->GetText();
    return lines.join(QLatin1Char('\n'));
}
