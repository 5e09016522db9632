#pragma once
// Transaction codes and the per-category account maps that turn them into account codes.
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TAccountConfig;

// Keys of every category; the ordinals are written to the XML form.
enum TTransactionCode : quint8 {
    tcSalesLabour,
    tcSalesMaterial,
    tcSalesGeneral,
    tcSalesFreight,
    tcSalesFees,
    tcSalesRounding,
    tcPurchaseMaterial,
    tcPurchaseFreight,
    tcPurchaseRounding,
    tcCOGS,
    tcReceipts,
    tcSalesAsset
};
constexpr int TransactionCodeCount = tcSalesAsset + 1;
// "Sales - Labour" ... "Equipment"; empty for a value out of range.
QString TransactionCodeName(int code);

class TConduitCategory {
public:
    QString Name; // empty for the default category
    QStringList Values; // transaction-code display name = account code
    QString GetValue(const QString& name) const;
    void SetValue(const QString& name, const QString& value); // an empty value removes the line
};

class TConduitCategories {
public:
    TConduitCategories() = default;
    TConduitCategories(const TConduitCategories&) = delete;
    TConduitCategories& operator=(const TConduitCategories&) = delete;

    TConduitCategory* Add();
    TConduitCategory* Items(int index) const; // nullptr when out of range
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
