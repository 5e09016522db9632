/*
 * Products hold two index-addressed lists beside their field table: alternative product codes as
 * texts, and sell prices as whole thousandths in 64-bit integers that are divided back into
 * doubles when read. WriteXml writes the fields and then each non-empty list as one parent element
 * with numbered children. ReadXml reads the fields, then walks the root's children for those two
 * list elements and stores each entry at the index its name gives, skipping indexes over the limit
 * and prices too large to hold. Scripts reach both lists as indexed properties answered in
 * CallMethod. Product movements add nothing here.
 */
#include "Conduit_Product.h"
#include "Format.h"
#include "RecordFields.h"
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
    // Any index outside the list, negative ones included, reads as empty rather than failing.
    return index >= 0 && index < ProductCodeCount() ? m_productCodes[index] : QString();
}

void TProduct::SetProductCode(int index, const QString& value)
{
    if (index < 0)
        RaiseListIndexError(index);
    // Growing one entry at a time means index 3 on an empty list adds four entries, the first
    // three empty.
    while (m_productCodes.size() <= index)
        m_productCodes << QString();
    m_productCodes[index] = value;
}

double TProduct::GetSellPrice(int index) const
{
    // Stored thousandths are divided back: 2010 reads as 2.01.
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
    // The 9.0e18 bound stays below the largest qint64 (about 9.22e18), so the later cast cannot
    // overflow; NaN and infinities fail isfinite. For example, 1e16 gives 1e19 thousandths and is
    // refused.
    const double thousandths = Thousandths(value);
    return std::isfinite(thousandths) && std::fabs(thousandths) < 9.0e18;
}
} // namespace

void TProduct::SetSellPrice(int index, double value)
{
    if (index < 0)
        RaiseListIndexError(index);
    const double thousandths = Thousandths(value);
    // The range check runs before the list grows, so a refused price leaves the list's size as it
    // was.
    if (!FitsAsThousandths(value))
        throw EConvertError(QStringLiteral("Sell price %1 is out of range").arg(value));
    // Slots added in between become zero prices.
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

namespace {
const TRecordFields<TProduct>& ProductFields()
{
    using P = TProduct;
    // The three account fields are TextIn entries nested in the shared ACCOUNTS element, as ASSET,
    // INCOME and EXPENSE.
    static const TRecordFields<P> fields{
        //            script              element                        place  member
        Field::Text("ID", "ID", 1, &P::ID),
        Field::Text("Description", "DESCRIPTION", 2, &P::Description),
        Field::Text("Notes", "NOTES", 3, &P::Notes),
        Field::Text("UOM", "UOM", 4, &P::UOM),
        Field::Float("CostPrice", "COSTPRICE", 12, &P::CostPrice),
        Field::Text("CostTaxCode", "COSTTAXCODE", 13, &P::CostTaxCode),
        Field::Text("SellTaxCode", "SELLTAXCODE", 14, &P::SellTaxCode),
        Field::Bool("NonStock", "NONSTOCK", 6, &P::NonStock),
        Field::Text("Brand", "BRAND", 5, &P::Brand),
        Field::Text("Image", "IMAGE", 7, &P::Image),
        Field::TextIn("AssetAccount", "ACCOUNTS", "ASSET", 8, &P::AssetAccount),
        Field::TextIn("IncomeAccount", "ACCOUNTS", "INCOME", 9, &P::IncomeAccount),
        Field::TextIn("ExpenseAccount", "ACCOUNTS", "EXPENSE", 10, &P::ExpenseAccount),
        Field::Text("URL", "URL", 11, &P::URL),
        Field::Text("BarCode", "BARCODE", 15, &P::BarCode),
        Field::Text("Manufacturer", "MANUFACTURER", 16, &P::Manufacturer),
        Field::Text("ManufacturerCode", "MANUFACTURERCODE", 17, &P::ManufacturerCode),
    };
    return fields;
}
} // namespace

void TProduct::WriteXml(TXmlElement& root) const
{
    TConduitItem::WriteXml(root);
    ProductFields().Write(*this, root);
    // Each list element is written only when its list has entries, its children named by
    // ZeroPadded with four places. Prices are written from the rounded stored value, not from what
    // was set.
    if (SellPriceCount() > 0) {
        TXmlElement* prices = root.ItemNamed(QStringLiteral("SELLPRICE"));
        for (int i = 0; i < SellPriceCount(); ++i)
            prices->Add(ZeroPadded(i, 4), FloatToStr(GetSellPrice(i)));
    }
    if (ProductCodeCount() > 0) {
        TXmlElement* codes = root.ItemNamed(QStringLiteral("PRODUCTCODE"));
        for (int i = 0; i < ProductCodeCount(); ++i)
            codes->Add(ZeroPadded(i, 4), m_productCodes[i]);
    }
}

namespace {
// The index a list child names; 0 when it is no number. The child 0001 is written "_0001", since
// an XML name cannot start with a digit; a text in the bare form reads the same.
qint64 ChildIndex(const TXmlElement& child)
{
    QString name = child.Name();
    // Only one leading underscore is removed before the name is parsed.
    if (name.startsWith(QLatin1Char('_')))
        name.remove(0, 1);
    qint64 index = 0;
    return TryStrToInt64(name, index) ? index : 0;
}
} // namespace

void TProduct::ReadXml(const TXmlElement& root)
{
    TConduitItem::ReadXml(root);
    ProductFields().Read(*this, root);
    // Every root child is scanned, so if SELLPRICE or PRODUCTCODE appears more than once, all of
    // them are read and later entries at the same index overwrite earlier ones.
    for (int i = 0; i < root.Count(); ++i) {
        const TXmlElement* list = root.Item(i);
        const bool prices = list->Name() == QStringLiteral("SELLPRICE");
        if (!prices && list->Name() != QStringLiteral("PRODUCTCODE"))
            continue;
        for (int j = 0; j < list->Count(); ++j) {
            const TXmlElement* entry = list->Item(j);
            const qint64 index = ChildIndex(*entry);
            // The limit stops one large index in the text from growing a list to that size.
            if (index > MaxXmlListIndex) {
                RecordDebug(QStringLiteral("%1 %2 of product \"%3\" ignored: index above %4")
                                .arg(list->Name(), entry->Name(), ID)
                                .arg(MaxXmlListIndex));
                continue;
            }
            // A negative index is passed on as -1, so the setter raises its list error instead of
            // a truncated cast picking some other slot.
            const int at = index < 0 ? -1 : int(index);
            if (prices) {
                const double price = TextToFloat(entry->Value());
                // A price out of range is logged and skipped rather than raised, so the other
                // entries still load; at a negative index the setter's index error is raised
                // first.
                if (at >= 0 && !FitsAsThousandths(price)) {
                    RecordDebug(QStringLiteral("SELLPRICE %1 of product \"%2\" ignored: %3 is out of range")
                                    .arg(entry->Name(), ID, entry->Value()));
                    continue;
                }
                SetSellPrice(at, price);
            } else
                SetProductCode(at, entry->Value());
        }
    }
}

void TProduct::AddScriptFunctions(TScript* script)
{
    TConduitItem::AddScriptFunctions(script);
    ProductFields().Publish(script);
    // The reads and writes of these indexed properties arrive in CallMethod as the SELLPRICE and
    // PRODUCTCODE GET and SET branches.
    AddProperty(script, QStringLiteral("TProduct"), false, ScriptType::Integer, ScriptType::Double,
                QStringLiteral("SellPrice"));
    AddProperty(script, QStringLiteral("TProduct"), false, ScriptType::Integer, ScriptType::String,
                QStringLiteral("ProductCode"));
}

QVariant TProduct::CallMethod(void* instance, const QString& classType, const QString& methodName, QVariantList& params)
{
    // Trimming and upper-casing let a method name match however it is spaced or cased.
    const QString name = methodName.trimmed().toUpper();
    // Only calls on this object, compared by its TBaseClass address, are handled here; all other
    // calls go to the base class.
    if (instance == static_cast<void*>(static_cast<TBaseClass*>(this))) {
        if (name == QLatin1String("PRODUCTCODE.GET"))
            return GetProductCode(ScriptValue::Index(params));
        if (name == QLatin1String("PRODUCTCODE.SET")) {
            // The setters take their index through GrowIndex with the same limit that XML reading
            // uses.
            const int index = ScriptValue::GrowIndex(params, MaxXmlListIndex);
            const QVariant value = params.value(1);
            // If the value parameter is missing, an empty code is stored.
            SetProductCode(index, value.isValid() ? value.toString() : QString());
            return QVariant();
        }
        if (name == QLatin1String("SELLPRICE.GET"))
            return GetSellPrice(ScriptValue::Index(params));
        if (name == QLatin1String("SELLPRICE.SET")) {
            const int index = ScriptValue::GrowIndex(params, MaxXmlListIndex);
            SetSellPrice(index, ScriptValue::ToDouble(QStringLiteral("SellPrice"), params.value(1)));
            return QVariant();
        }
    }
    return TConduitItem::CallMethod(instance, classType, methodName, params);
}
QString TProductMovement::GetAsString() const
{
    return QString();
}
