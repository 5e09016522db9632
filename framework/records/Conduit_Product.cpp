#include "Conduit_Product.h"
#include "Format.h"
#include "RecordLog.h"
#include <cmath>

TW_DEFINE_ITEM_CLASS(TProduct, TConduitItem, QString())
TW_DEFINE_ITEM_CLASS(TProductMovement, TConduitItem, QStringLiteral("Product Movement"))
TW_DEFINE_CONDUIT_CLASS(TProductConduit, TConduit, TProduct, false, false)
TW_DEFINE_CONDUIT_CLASS(TProductMovementConduit, TConduit, TProductMovement, false, false)
TW_REGISTER_CONDUIT(TProductConduit, 1300)
TW_REGISTER_CONDUIT(TProductMovementConduit, 1310)

using namespace XmlForm;

QString TProduct::GetProductCode(int index) const
{
    return index >= 0 && index < ProductCodeCount() ? m_productCodes[index] : QString();
}

void TProduct::SetProductCode(int index, const QString& value)
{
    if (index < 0)
        RaiseListIndexError(index);
    while (m_productCodes.size() <= index)
        m_productCodes << QString();
    m_productCodes[index] = value;
}

double TProduct::GetSellPrice(int index) const
{
    return index >= 0 && index < SellPriceCount() ? double(m_sellPrices[size_t(index)]) / 1000.0 : 0;
}

namespace {
// Rounded, not cut: 2.01 is 2009.999... thousandths as a double.
double Thousandths(double value)
{
    return std::round(value * 1000.0);
}

bool FitsAsThousandths(double value)
{
    const double thousandths = Thousandths(value);
    return std::isfinite(thousandths) && std::fabs(thousandths) < 9.0e18;
}
}  // namespace

void TProduct::SetSellPrice(int index, double value)
{
    if (index < 0)
        RaiseListIndexError(index);
    const double thousandths = Thousandths(value);
    if (!FitsAsThousandths(value))
        throw EConvertError(QStringLiteral("Sell price %1 is out of range").arg(value));
    if (index >= SellPriceCount())
        m_sellPrices.resize(size_t(index) + 1, 0);
    m_sellPrices[size_t(index)] = qint64(thousandths);
}

QString TProduct::GetAsString() const
{
    if (Action() == caRead)
        return QString();
    return ID + QStringLiteral(" : ") + Description;
}

QString TProduct::ToXML(const QString& name) const
{
    TXmlDocument doc;
    Begin(doc, TConduitItem::ToXML(name), name);
    TXmlElement& r = doc.Root();
    WriteString(r, QStringLiteral("ID"), ID);
    WriteString(r, QStringLiteral("DESCRIPTION"), Description);
    WriteString(r, QStringLiteral("NOTES"), Notes);
    WriteString(r, QStringLiteral("UOM"), UOM);
    WriteString(r, QStringLiteral("BRAND"), Brand);
    WriteBool(r, QStringLiteral("NONSTOCK"), NonStock);
    WriteString(r, QStringLiteral("IMAGE"), Image);
    TXmlElement* accounts = r.ItemNamed(QStringLiteral("ACCOUNTS"));
    WriteString(*accounts, QStringLiteral("ASSET"), AssetAccount);
    WriteString(*accounts, QStringLiteral("INCOME"), IncomeAccount);
    WriteString(*accounts, QStringLiteral("EXPENSE"), ExpenseAccount);
    WriteString(r, QStringLiteral("URL"), URL);
    WriteFloat(r, QStringLiteral("COSTPRICE"), CostPrice);
    WriteString(r, QStringLiteral("COSTTAXCODE"), CostTaxCode);
    WriteString(r, QStringLiteral("SELLTAXCODE"), SellTaxCode);
    WriteString(r, QStringLiteral("BARCODE"), BarCode);
    WriteString(r, QStringLiteral("MANUFACTURER"), Manufacturer);
    WriteString(r, QStringLiteral("MANUFACTURERCODE"), ManufacturerCode);
    if (SellPriceCount() > 0) {
        TXmlElement* prices = r.ItemNamed(QStringLiteral("SELLPRICE"));
        for (int i = 0; i < SellPriceCount(); ++i)
            prices->Add(ZeroPadded(i, 4), FloatToStr(GetSellPrice(i)));
    }
    if (ProductCodeCount() > 0) {
        TXmlElement* codes = r.ItemNamed(QStringLiteral("PRODUCTCODE"));
        for (int i = 0; i < ProductCodeCount(); ++i)
            codes->Add(ZeroPadded(i, 4), m_productCodes[i]);
    }
    return doc.SaveToString();
}

namespace {
// The index a list child names; 0 when it is no number. The child 0001 is written "_0001", since
// an XML name cannot start with a digit; a text in the bare form reads the same.
qint64 ChildIndex(const TXmlElement& child)
{
    QString name = child.Name();
    if (name.startsWith(QLatin1Char('_')))
        name.remove(0, 1);
    qint64 index = 0;
    return TryStrToInt64(name, index) ? index : 0;
}
}  // namespace

void TProduct::FromXML(const QString& xml)
{
    TConduitItem::FromXML(xml);
    TXmlDocument doc;
    Load(doc, xml);
    TXmlElement& r = doc.Root();
    ID = ReadString(r, QStringLiteral("ID"));
    Description = ReadString(r, QStringLiteral("DESCRIPTION"));
    Notes = ReadString(r, QStringLiteral("NOTES"));
    UOM = ReadString(r, QStringLiteral("UOM"));
    Brand = ReadString(r, QStringLiteral("BRAND"));
    NonStock = ReadBool(r, QStringLiteral("NONSTOCK"));
    Image = ReadString(r, QStringLiteral("IMAGE"));
    if (const TXmlElement* accounts = r.Find(QStringLiteral("ACCOUNTS"))) {
        AssetAccount = ReadString(*accounts, QStringLiteral("ASSET"));
        IncomeAccount = ReadString(*accounts, QStringLiteral("INCOME"));
        ExpenseAccount = ReadString(*accounts, QStringLiteral("EXPENSE"));
    } else {
        AssetAccount.clear();
        IncomeAccount.clear();
        ExpenseAccount.clear();
    }
    URL = ReadString(r, QStringLiteral("URL"));
    CostPrice = ReadFloat(r, QStringLiteral("COSTPRICE"));
    CostTaxCode = ReadString(r, QStringLiteral("COSTTAXCODE"));
    SellTaxCode = ReadString(r, QStringLiteral("SELLTAXCODE"));
    BarCode = ReadString(r, QStringLiteral("BARCODE"));
    Manufacturer = ReadString(r, QStringLiteral("MANUFACTURER"));
    ManufacturerCode = ReadString(r, QStringLiteral("MANUFACTURERCODE"));

    for (int i = 0; i < r.Count(); ++i) {
        const TXmlElement* list = r.Item(i);
        const bool prices = list->Name() == QStringLiteral("SELLPRICE");
        if (!prices && list->Name() != QStringLiteral("PRODUCTCODE"))
            continue;
        for (int j = 0; j < list->Count(); ++j) {
            const TXmlElement* entry = list->Item(j);
            const qint64 index = ChildIndex(*entry);
            if (index > MaxXmlListIndex) {
                RecordDebug(QStringLiteral("%1 %2 of product \"%3\" ignored: index above %4")
                                .arg(list->Name(), entry->Name(), ID)
                                .arg(MaxXmlListIndex));
                continue;
            }
            const int at = index < 0 ? -1 : int(index);
            if (prices) {
                const double price = TextToFloat(entry->Value());
                if (at >= 0 && !FitsAsThousandths(price)) {
                    RecordDebug(QStringLiteral("SELLPRICE %1 of product \"%2\" ignored: %3 is out of range")
                                    .arg(entry->Name(), ID, entry->Value()));
                    continue;
                }
                SetSellPrice(at, price);
            }
            else
                SetProductCode(at, entry->Value());
        }
    }
}

QString TProductMovement::GetAsString() const
{
    return QString();
}
