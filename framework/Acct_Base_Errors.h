#pragma once
// Numbered error messages, transaction codes and the per-category account maps.
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TAccountConfig;

class TError {
public:
    TError() = default;
    TError(int code, const QString& message) : Code(code), Message(message) {}
    int Code = 0;
    QString Message;
    // "%d : %s"
    QString GetText() const;
    void Assign(const TError& source) { Code = source.Code; Message = source.Message; }
};

class TErrors {
public:
    TErrors() = default;
    TErrors(const TErrors&) = delete;
    TErrors& operator=(const TErrors&) = delete;

    int Count() const { return int(m_items.size()); }
    TError* Items(int index) const;          // nullptr when out of range
    void Clear() { m_items.clear(); }
    void Assign(const TErrors& source);      // copies every entry
    TError* Add(int code, const QString& message);
    TError* FindByCode(int code) const;      // first entry with the code, or nullptr
    // Appends (0, "Unknown Error"), then copies Error's code and message into it when given.
    TError* AddCopy(const TError* error);

private:
    std::vector<std::unique_ptr<TError>> m_items;
};

// The text forms of all entries, joined by a single line feed.
QString ErrorsText(const TErrors& errors);

// Keys of every category; the ordinals are written to the XML form.
enum TTransactionCode : quint8 {
    tcSalesLabour, tcSalesMaterial, tcSalesGeneral, tcSalesFreight, tcSalesFees, tcSalesRounding,
    tcPurchaseMaterial, tcPurchaseFreight, tcPurchaseRounding, tcCOGS, tcReceipts, tcSalesAsset
};
constexpr int TransactionCodeCount = tcSalesAsset + 1;
// "Sales - Labour" ... "Equipment"; empty for a value out of range.
QString TransactionCodeName(int code);

class TConduitCategory {
public:
    QString Name;          // empty for the default category
    QStringList Values;    // transaction-code display name = account code
    QString GetValue(const QString& name) const;
    void SetValue(const QString& name, const QString& value);   // an empty value removes the line
};

class TConduitCategories {
public:
    TConduitCategories() = default;
    TConduitCategories(const TConduitCategories&) = delete;
    TConduitCategories& operator=(const TConduitCategories&) = delete;

    TConduitCategory* Add();
    TConduitCategory* Items(int index) const;   // nullptr when out of range
    int Count() const { return int(m_items.size()); }
    void Clear() { m_items.clear(); }
    // The first category whose trimmed name equals the trimmed Name (letter case counts);
    // appended with the untrimmed Name when there is none.
    TConduitCategory* FindOrAdd(const QString& name);
    // As FindOrAdd, but nullptr when there is none.
    TConduitCategory* Find(const QString& name) const;
    // The account of a transaction code for a category, falling back to the default category.
    // Adds nothing: a lookup while posting must not leave empty categories for SaveConfig.
    QString AccountFor(const QString& category, TTransactionCode code) const;

    void LoadFromConfig(TAccountConfig& config, const QString& section);
    void SaveToConfig(TAccountConfig& config, const QString& section) const;

private:
    std::vector<std::unique_ptr<TConduitCategory>> m_items;
};
