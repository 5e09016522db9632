#pragma once
// Products with their lists of sell prices and alternative product codes, and product movements.
#include "RecordParts.h"
#include <QStringList>

class TProduct : public TConduitItem {
    TW_CLASS(TConduitItemClassInfo)
public:
    using TConduitItem::TConduitItem;
    void AddScriptFunctions(TScript* script) override;
    QVariant CallMethod(void* instance, const QString& classType, const QString& methodName,
                        QVariantList& params) override;
    // Indexes of the SELLPRICE and PRODUCTCODE children of an XML text above this are ignored.
    static constexpr int MaxXmlListIndex = XmlForm::MaxListIndex;

    QString ID;
    QString Description;
    QString Notes;
    QString UOM;
    double CostPrice = 0;
    QString CostTaxCode;
    QString SellTaxCode;
    bool NonStock = false;
    QString Brand;
    QString Image;
    QString AssetAccount;
    QString IncomeAccount;
    QString ExpenseAccount;
    QString URL;
    QString BarCode;
    QString Manufacturer;
    QString ManufacturerCode;

    int ProductCodeCount() const { return int(m_productCodes.size()); }
    // Empty outside the list.
    QString GetProductCode(int index) const;
    // Grows the list with empty codes up to Index; EListError for a negative Index.
    void SetProductCode(int index, const QString& value);

    int SellPriceCount() const { return int(m_sellPrices.size()); }
    // 0 outside the list.
    double GetSellPrice(int index) const;
    // Kept to the nearest thousandth; grows the list with zeros up to Index. EListError for a
    // negative Index, EConvertError for a price that is no number or out of range.
    void SetSellPrice(int index, double value);

    // Empty while unchanged (caRead); else "<ID> : <Description>".
    QString GetAsString() const override;
    void WriteXml(TXmlElement& root) const override;
    // Entries at indexes the text does not name stay.
    void ReadXml(const TXmlElement& root) override;

private:
    QStringList m_productCodes;
    std::vector<qint64> m_sellPrices; // thousandths of a currency unit
};

// Carries only the raw row a plugin read.
class TProductMovement : public TConduitItem {
    TW_CLASS(TConduitItemClassInfo)
public:
    using TConduitItem::TConduitItem;
    // Always empty.
    QString GetAsString() const override;
};

class TProductConduit : public TConduit {
    TW_CLASS(TConduitClassInfo)
public:
    using TConduit::TConduit;
};

class TProductMovementConduit : public TConduit {
    TW_CLASS(TConduitClassInfo)
public:
    using TConduit::TConduit;
};
