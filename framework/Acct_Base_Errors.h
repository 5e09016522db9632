#pragma once
// Numbered error messages. (Transaction codes and categories, once here: Acct_Base_Categories.h.)
#include "Acct_Base_Categories.h"
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TError {
public:
    TError() = default;
    TError(int code, const QString& message) : Code(code), Message(message) {}
    int Code = 0;
    QString Message;
    // "%d : %s"
    QString GetText() const;
    void Assign(const TError& source)
    {
        Code = source.Code;
        Message = source.Message;
    }
};

class TErrors {
public:
    TErrors() = default;
    TErrors(const TErrors&) = delete;
    TErrors& operator=(const TErrors&) = delete;

    int Count() const { return int(m_items.size()); }
    TError* Items(int index) const; // nullptr when out of range
    void Clear() { m_items.clear(); }
    void Assign(const TErrors& source); // copies every entry
    TError* Add(int code, const QString& message);
    TError* FindByCode(int code) const; // first entry with the code, or nullptr
    // Appends (0, "Unknown Error"), then copies Error's code and message into it when given.
    TError* AddCopy(const TError* error);

private:
    std::vector<std::unique_ptr<TError>> m_items;
};

// The text forms of all entries, joined by a single line feed.
QString ErrorsText(const TErrors& errors);
