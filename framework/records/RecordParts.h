#pragma once
// What the record units share: class references of plain script-visible objects, the list of
// owned items that records keep their lines and contacts in, and the list index error.
#include "Acct_Base.h"
#include "Acct_Base_XmlForm.h"
#include <memory>
#include <vector>

// An index outside a list.
class EListError : public Exception { using Exception::Exception; };
[[noreturn]] void RaiseListIndexError(qint64 index);

// In a .cpp file: the class reference of a class that is no record.
#define TW_DEFINE_BASE_CLASS(Class, Parent)                                  \
    const TBaseClassInfo* Class::StaticClass()                               \
    {                                                                        \
        static const TBaseClassInfo info(#Class, Parent::StaticClass());     \
        return &info;                                                        \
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
