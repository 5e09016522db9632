#pragma once
// What the record units share: class references of plain script-visible objects, the list of
// owned items that records keep their lines and contacts in, and the list index error.
#include "Acct_Base.h"
#include "Acct_Base_XmlForm.h"
#include <memory>
#include <vector>

// An index outside a list.
class EListError : public Exception {
    using Exception::Exception;
};
[[noreturn]] void RaiseListIndexError(qint64 index);

// In a .cpp file: the class reference of a class that is no record.
#define TW_DEFINE_BASE_CLASS(Class, Parent)                                                                            \
    const TBaseClassInfo* Class::StaticClass()                                                                         \
    {                                                                                                                  \
        static const TBaseClassInfo info(#Class, Parent::StaticClass());                                               \
        return &info;                                                                                                  \
    }

// A record part that records loaded together may share, such as the customer card of one
// customer's invoices: reads go to the one object, and the first write through a record gives
// that record a copy of its own, so no record sees another's change. T is a record kind with a
// whole-copy CopyFrom.
template <class T>
class TShared {
public:
    template <class... Args>
    explicit TShared(Args&&... args) : m_part(std::make_shared<T>(std::forward<Args>(args)...))
    {
    }
    TShared(const TShared&) = delete;
    TShared& operator=(const TShared&) = delete;

    const T& operator*() const { return *m_part; }
    const T* operator->() const { return m_part.get(); }
    // The part to change: this record's own, copied first while others share it.
    T& Edit()
    {
        if (m_part.use_count() > 1) {
            auto own = std::make_shared<T>(m_part->Owner(), m_part->Account());
            own->CopyFrom(*m_part);
            m_part = std::move(own);
        }
        return *m_part;
    }
    // Reads the other's part from now on, until either record changes it.
    void Share(const TShared& other) { m_part = other.m_part; }
    bool Shared() const { return m_part.use_count() > 1; }

private:
    std::shared_ptr<T> m_part;
};

// A member part to read or to change, whether held by value or shared.
template <class T>
const T& PartOf(const T& part)
{
    return part;
}
template <class T>
const T& PartOf(const TShared<T>& part)
{
    return *part;
}
template <class T>
T& EditPart(T& part)
{
    return part;
}
template <class T>
T& EditPart(TShared<T>& part)
{
    return part.Edit();
}

// An ordered list of items of one class, created empty and owning its items.
template <class T>
class TItemList : public TBaseClass {
public:
    using ItemType = T;

    int Count() const { return int(m_items.size()); }
    // EListError outside the list.
    T* GetItem(int index) const
    {
        if (index < 0 || index >= Count())
            RaiseListIndexError(index);
        return m_items[size_t(index)].get();
    }
    T* operator[](int index) const { return GetItem(index); }
    // Appends a new item with its defaults.
    T* Add()
    {
        m_items.push_back(std::make_unique<T>());
        return m_items.back().get();
    }
    // EListError outside the list.
    void Delete(int index)
    {
        GetItem(index);
        m_items.erase(m_items.begin() + index);
    }
    void Clear() { m_items.clear(); }

    // One child per item, each holding the item's elements under Name, in list order.
    void WriteEntries(TXmlElement& root, const QString& name) const
    {
        for (const auto& item : m_items)
            XmlForm::AddNested(root, name, *item);
    }
    // Appends one item per child of that name (trimmed, any letter case), in order; Args go to
    // the items' ReadXml. The list is not emptied first.
    template <class... Args>
    void ReadEntries(const TXmlElement& root, const QString& name, Args... args)
    {
        for (TXmlElement* e : XmlForm::Entries(root, name))
            Add()->ReadXml(*e, args...);
    }

    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

protected:
    // Inserts a new item at Index (0 to Count); EListError otherwise.
    T* InsertAt(int index)
    {
        if (index < 0 || index > Count())
            RaiseListIndexError(index);
        auto it = m_items.insert(m_items.begin() + index, std::make_unique<T>());
        return it->get();
    }

    std::vector<std::unique_ptr<T>> m_items;
};
