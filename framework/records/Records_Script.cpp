// What scripts see of the record kinds: each kind's published properties, its owned lists and
// sub-objects, the enumerations its properties use, and the handlers of list and counter methods.
#include "Conduit_Assignment.h"
#include "Conduit_Bill.h"
#include "Conduit_COGS.h"
#include "Conduit_Card.h"
#include "Conduit_Code.h"
#include "Conduit_Contact.h"
#include "Conduit_DetailLines.h"
#include "Conduit_Employee.h"
#include "Conduit_GLCode.h"
#include "Conduit_Invoice.h"
#include "Conduit_JobCard.h"
#include "Conduit_JobCode.h"
#include "Conduit_LabourCode.h"
#include "Conduit_Maintenance.h"
#include "Conduit_Payment.h"
#include "Conduit_PaymentCode.h"
#include "Conduit_Product.h"
#include "Conduit_ProductCode.h"
#include "Conduit_Purchase.h"
#include "Conduit_Quotation.h"
#include "Conduit_Receipt.h"
#include "Conduit_Script.h"
#include "Conduit_ShippingNote.h"
#include "Conduit_TaxCode.h"
#include "Conduit_TermsCode.h"
#include "Conduit_Timesheet.h"
#include "Script.h"
#include <QRegularExpression>

namespace {

const QString kString = QStringLiteral("String");
const QString kInteger = QStringLiteral("Integer");
const QString kDouble = QStringLiteral("Double");
const QString kBoolean = QStringLiteral("Boolean");
const QString kDateTime = QStringLiteral("TDateTime");
const QString kStrings = QStringLiteral("TStrings");

[[noreturn]] void InvalidValue(const QString& name, const QVariant& value)
{
    throw EScriptError(QStringLiteral("Invalid value for %1 (%2)").arg(name, value.toString()));
}

double ToDouble(const QString& name, const QVariant& value)
{
    bool ok = false;
    const double d = value.toDouble(&ok);
    if (!ok)
        InvalidValue(name, value);
    return d;
}

int ToInt(const QString& name, const QVariant& value)
{
    bool ok = false;
    const int i = value.toInt(&ok);
    if (!ok)
        InvalidValue(name, value);
    return i;
}

int IndexParam(const QVariantList& params)
{
    return ToInt(QStringLiteral("the index"), params.value(0));
}

// The index of a write that grows a list: a script's stray index must not grow it by millions of
// entries, so indexes above what the record's XML form can carry are refused with the list's index
// error. A negative index is left to the list's own rule.
int GrowIndexParam(const QVariantList& params, int maxIndex)
{
    const int index = IndexParam(params);
    if (index > maxIndex)
        RaiseListIndexError(index);
    return index;
}

// A string list written from a script: an array of lines, or a text split at its line breaks (a
// final line break adds no empty line).
QStringList ToLines(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<QVariantList>() ||
        value.metaType() == QMetaType::fromType<QStringList>())
        return value.toStringList();
    if (!value.isValid())
        return {};
    QString text = value.toString();
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(text.endsWith(QLatin1String("\r\n")) ? 2 : 1);
    if (text.isEmpty())
        return {};
    static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
    return text.split(breaks);
}

// Published properties of class C, registered on the script class Cls.
template <class C>
struct Published {
    TScript* script;
    QString cls;

    void Str(const char* name, QString C::*f) const
    {
        AddPublishedOf<C>(
            script, cls, QString::fromLatin1(name), kString, [f](C* o) { return QVariant(o->*f); },
            [f](C* o, const QVariant& v) { o->*f = v.isValid() ? v.toString() : QString(); });
    }
    void Int(const char* name, int C::*f) const
    {
        const QString n = QString::fromLatin1(name);
        AddPublishedOf<C>(
            script, cls, n, kInteger, [f](C* o) { return QVariant(o->*f); },
            [f, n](C* o, const QVariant& v) { o->*f = ToInt(n, v); });
    }
    void Dbl(const char* name, double C::*f, const QString& type = kDouble) const
    {
        const QString n = QString::fromLatin1(name);
        AddPublishedOf<C>(
            script, cls, n, type, [f](C* o) { return QVariant(o->*f); },
            [f, n](C* o, const QVariant& v) { o->*f = ToDouble(n, v); });
    }
    void Date(const char* name, TDateTime C::*f) const { Dbl(name, f, kDateTime); }
    void Bool(const char* name, bool C::*f) const
    {
        AddPublishedOf<C>(
            script, cls, QString::fromLatin1(name), kBoolean, [f](C* o) { return QVariant(o->*f); },
            [f](C* o, const QVariant& v) { o->*f = v.toBool(); });
    }
    // An enumeration stored as its ordinal; an ordinal outside the type is refused.
    template <class E>
    void Enum(const char* name, E C::*f, const QString& type, int count) const
    {
        const QString n = QString::fromLatin1(name);
        AddPublishedOf<C>(
            script, cls, n, type, [f](C* o) { return QVariant(int(o->*f)); },
            [f, n, count](C* o, const QVariant& v) {
                const int i = ToInt(n, v);
                if (i < 0 || i >= count)
                    InvalidValue(n, v);
                o->*f = E(i);
            });
    }
    void Lines(const char* name, QStringList C::*f, bool readOnly = false) const
    {
        std::function<void(C*, const QVariant&)> set;
        if (!readOnly)
            set = [f](C* o, const QVariant& v) { o->*f = ToLines(v); };
        AddPublishedOf<C>(
            script, cls, QString::fromLatin1(name), kStrings, [f](C* o) { return QVariant(o->*f); }, set);
    }
    // An owned object (sub-record, contact, list): read-only, it lives as long as its owner.
    template <class T>
    void Obj(const char* name, T C::*f, const char* type) const
    {
        AddPublishedOf<C>(script, cls, QString::fromLatin1(name), QString::fromLatin1(type),
                          [f](C* o) { return ScriptObject(static_cast<TBaseClass*>(&(o->*f))); });
    }
};

template <class C>
Published<C> Pub(TScript* script)
{
    AddClass(script, C::StaticClass());
    return Published<C>{script, C::StaticClass()->ClassName()};
}

// A list class with "Add" and the indexed property Items; Declaration is the text of its Add. Count
// stands in for the engine's collection class, without which a script cannot walk the list.
template <class List>
void AddItemList(TScript* script, const QString& addDeclaration)
{
    AddClass(script, List::ItemType::StaticClass());
    AddClass(script, List::StaticClass());
    const QString list = List::StaticClass()->ClassName();
    AddMethod(script, list, addDeclaration);
    AddProperty(script, list, false, kInteger, List::ItemType::StaticClass()->ClassName(), QStringLiteral("Items"));
    AddMethod(script, list, QStringLiteral("function Count:Integer;"));
}

// ---- the classes of the framework's library: contacts and lines ----

void AddContactClasses(TScript* s)
{
    auto name = Pub<TContactName>(s);
    name.Str("First", &TContactName::First);
    name.Str("Middle", &TContactName::Middle);
    name.Str("Last", &TContactName::Last);

    auto address = Pub<TContactAddress>(s);
    address.Lines("Street", &TContactAddress::Street);
    address.Str("City", &TContactAddress::City);
    address.Str("State", &TContactAddress::State);
    address.Str("PostCode", &TContactAddress::PostCode);
    address.Str("Country", &TContactAddress::Country);
    address.Str("Area", &TContactAddress::Area);
    address.Str("MapReference", &TContactAddress::MapReference);

    auto contact = Pub<TContact>(s);
    contact.Obj("Name", &TContact::Name, "TContactName");
    contact.Obj("DeliveryAddress", &TContact::DeliveryAddress, "TContactAddress");
    contact.Obj("BillingAddress", &TContact::BillingAddress, "TContactAddress");
    contact.Str("Phone1", &TContact::Phone1);
    contact.Str("Phone2", &TContact::Phone2);
    contact.Str("Fax", &TContact::Fax);
    contact.Str("Mobile", &TContact::Mobile);
    contact.Str("Email", &TContact::Email);
    contact.Str("Title", &TContact::Title);
    contact.Str("Salutation", &TContact::Salutation);
    contact.Str("Website", &TContact::Website);
}

template <class List>
void AddLineList(TScript* s)
{
    // The item class first, with its ancestors, so that a line kind shows the common fields too.
    AddClass(s, List::ItemType::StaticClass());
    AddClass(s, List::StaticClass());
    AddLineListScriptFunctions(s, List::StaticClass()->ClassName(), List::ItemType::StaticClass()->ClassName());
    // The engine's collection class offers the number of items; scripts need it to walk a list.
    AddMethod(s, List::StaticClass()->ClassName(), QStringLiteral("function Count:Integer;"));
}

void AddLineClasses(TScript* s)
{
    AddEnum(s, QStringLiteral("TTransactionCode"),
            QStringLiteral("tcSalesLabour,tcSalesMaterial,tcSalesGeneral,tcSalesFreight,tcSalesFees,"
                           "tcSalesRounding,tcPurchaseMaterial,tcPurchaseFreight,tcPurchaseRounding,tcCOGS,"
                           "tcReceipts,tcSalesAsset"));
    auto line = Pub<TDetailLine>(s);
    line.Int("Sequence", &TDetailLine::Sequence);
    line.Enum("TransactionCode", &TDetailLine::TransactionCode, QStringLiteral("TTransactionCode"),
              TransactionCodeCount);
    line.Str("CategoryCode", &TDetailLine::CategoryCode);
    line.Str("ID", &TDetailLine::ID);
    line.Str("Description", &TDetailLine::Description);
    line.Dbl("QtyUsed", &TDetailLine::QtyUsed);
    line.Dbl("QtyBilled", &TDetailLine::QtyBilled);
    line.Dbl("Cost", &TDetailLine::Cost);
    line.Dbl("Price", &TDetailLine::Price);
    line.Str("TaxCode", &TDetailLine::TaxCode);
    line.Dbl("TaxRate", &TDetailLine::TaxRate);
    line.Dbl("TaxAmount", &TDetailLine::TaxAmount);
    line.Dbl("Total", &TDetailLine::Total);
    line.Str("AccountCode", &TDetailLine::AccountCode);
    line.Str("JobCardID", &TDetailLine::JobCardID);
    line.Str("StageID", &TDetailLine::StageID);
    line.Str("VariationID", &TDetailLine::VariationID);
    line.Str("CustomerID", &TDetailLine::CustomerID);
    line.Str("TypeID", &TDetailLine::TypeID);
    line.Str("AreaID", &TDetailLine::AreaID);
    line.Bool("IsHeaderRow", &TDetailLine::IsHeaderRow);

    auto labour = Pub<TLabourLine>(s);
    labour.Date("Date", &TLabourLine::Date);
    labour.Str("EmployeeID", &TLabourLine::EmployeeID);
    labour.Date("StartTime", &TLabourLine::StartTime);
    labour.Date("FinishTime", &TLabourLine::FinishTime);
    labour.Int("StartOdometer", &TLabourLine::StartOdometer);
    labour.Int("FinishOdometer", &TLabourLine::FinishOdometer);
    labour.Str("Reference", &TLabourLine::Reference);

    auto material = Pub<TMaterialLine>(s);
    material.Date("Date", &TMaterialLine::Date);
    material.Str("EmployeeID", &TMaterialLine::EmployeeID);
    material.Str("Location", &TMaterialLine::Location);
    material.Str("UOM", &TMaterialLine::UOM);
    material.Str("Serial", &TMaterialLine::Serial);
    material.Str("Reference", &TMaterialLine::Reference);

    auto equipment = Pub<TEquipmentLine>(s);
    equipment.Str("AssetNo", &TEquipmentLine::AssetNo);
    equipment.Str("SerialNo", &TEquipmentLine::SerialNo);
    equipment.Str("Model", &TEquipmentLine::Model);
    equipment.Str("FaultCode", &TEquipmentLine::FaultCode);
    equipment.Str("RepairCode", &TEquipmentLine::RepairCode);
    AddProperty(s, QStringLiteral("TEquipmentLine"), false, kInteger, kInteger, QStringLiteral("Counters"));

    auto task = Pub<TTaskLine>(s);
    task.Str("JobCardID", &TTaskLine::JobCardID);
    task.Str("TaskID", &TTaskLine::TaskID);
    task.Str("UserID", &TTaskLine::UserID);
    task.Str("Description", &TTaskLine::Description);
    task.Dbl("PartsCost", &TTaskLine::PartsCost);
    task.Dbl("PartsSell", &TTaskLine::PartsSell);
    task.Dbl("LabourCost", &TTaskLine::LabourCost);
    task.Dbl("LabourSell", &TTaskLine::LabourSell);

    auto document = Pub<TLinkedDocument>(s);
    document.Str("Title", &TLinkedDocument::Title);
    document.Str("FileName", &TLinkedDocument::FileName);
    // The contents travel as bytes, which Base64Encode reads and Base64Decode writes.
    AddPublishedOf<TLinkedDocument>(
        s, QStringLiteral("TLinkedDocument"), QStringLiteral("Contents"), QStringLiteral("TStream"),
        [](TLinkedDocument* d) { return QVariant(d->Contents()); },
        [](TLinkedDocument* d, const QVariant& v) {
            d->Contents() = v.metaType() == QMetaType::fromType<QByteArray>() ? v.toByteArray()
                                                                               : v.toString().toUtf8();
        });

    AddLineList<TDetailLines>(s);
    AddLineList<TMaterialLines>(s);
    AddLineList<TLabourLines>(s);
    AddLineList<TEquipmentLines>(s);
    AddLineList<TTaskLines>(s);
    AddLineList<TLinkedDocuments>(s);
}

// ---- method handlers of lists and counters, whoever serves the object ----

template <class List>
List* ListOf(void* instance)
{
    return dynamic_cast<List*>(static_cast<TBaseClass*>(instance));
}

// "ADD", "ITEMS.GET", "COUNT" and, when allowed, "DELETE" of a list of owned items. Items reach the
// script as objects of their own, so a deleted item is reported as freed, never touched.
template <class List>
bool ListCall(void* instance, const QString& name, QVariantList& params, QVariant& result, bool withDelete)
{
    List* list = ListOf<List>(instance);
    if (!list)
        return false;
    if (name == QLatin1String("ADD")) {
        result = ScriptObject(static_cast<TBaseClass*>(list->Add()));
        return true;
    }
    if (name == QLatin1String("ITEMS.GET")) {
        result = ScriptObject(static_cast<TBaseClass*>(list->GetItem(IndexParam(params))));
        return true;
    }
    if (name == QLatin1String("COUNT")) {
        result = list->Count();
        return true;
    }
    if (withDelete && name == QLatin1String("DELETE")) {
        list->Delete(IndexParam(params));
        result = QVariant();
        return true;
    }
    return false;
}

template <class List>
void HandleList(bool withDelete)
{
    AddScriptClassHandler(List::StaticClass()->ClassName(),
                          [withDelete](void* instance, const QString& name, QVariantList& params, QVariant& result) {
                              return ListCall<List>(instance, name, params, result, withDelete);
                          });
}

// "COUNTERS.GET" / "COUNTERS.SET" of an object with integer counters.
template <class C>
bool IntCounters(C* object, const QString& name, QVariantList& params, QVariant& result)
{
    if (!object)
        return false;
    if (name == QLatin1String("COUNTERS.GET")) {
        result = object->GetCounter(IndexParam(params));
        return true;
    }
    if (name == QLatin1String("COUNTERS.SET")) {
        const int index = GrowIndexParam(params, TEquipmentLine::MaxCounterIndex);
        object->SetCounter(index, ToInt(QStringLiteral("Counters"), params.value(1)));
        result = QVariant();
        return true;
    }
    return false;
}

bool QuotationNotesCall(void* instance, const QString& name, QVariantList& params, QVariant& result)
{
    TQuotationNotes* notes = ListOf<TQuotationNotes>(instance);
    if (!notes)
        return false;
    if (name == QLatin1String("SORT")) {
        notes->Sort();
        result = QVariant();
        return true;
    }
    if (name == QLatin1String("INDEXOF")) {
        result = notes->IndexOf(ScriptBase<TQuotationNote>(params.value(0)));
        return true;
    }
    return ListCall<TQuotationNotes>(instance, name, params, result, false);
}

bool MaintenanceCounterCall(void* instance, const QString& name, QVariantList& params, QVariant& result)
{
    auto* counter = dynamic_cast<TMaintenanceItemCounter*>(static_cast<TBaseClass*>(instance));
    if (!counter)
        return false;
    // Reading a counter grows the list too.
    if (name == QLatin1String("COUNTERS.GET")) {
        const int index = GrowIndexParam(params, TEquipmentLine::MaxCounterIndex);
        result = counter->GetCounter(index);
        return true;
    }
    if (name == QLatin1String("COUNTERS.SET")) {
        const int index = GrowIndexParam(params, TEquipmentLine::MaxCounterIndex);
        const QVariant value = params.value(1);
        counter->SetCounter(index, value.isValid() ? value.toString() : QString());
        result = QVariant();
        return true;
    }
    return false;
}

[[maybe_unused]] const bool handlersInstalled = [] {
    HandleList<TDetailLines>(true);
    HandleList<TMaterialLines>(true);
    HandleList<TLabourLines>(true);
    HandleList<TEquipmentLines>(true);
    HandleList<TTaskLines>(true);
    HandleList<TLinkedDocuments>(true);
    HandleList<TReceiptItems>(false);
    HandleList<TPaymentItems>(false);
    HandleList<TShippingNoteLines>(false);
    HandleList<TMaintenanceItemCounters>(false);
    HandleList<TMaintenanceItems>(false);
    HandleList<TMaintenancePrepaidTimes>(false);
    HandleList<TMaintenanceScheduleItems>(false);
    HandleList<TMaintenanceSchedules>(false);
    HandleList<TMaintenanceSites>(false);
    AddScriptClassHandler(QStringLiteral("TQuotationNotes"), &QuotationNotesCall);
    AddScriptClassHandler(QStringLiteral("TMaintenanceItemCounter"), &MaintenanceCounterCall);
    AddScriptClassHandler(QStringLiteral("TEquipmentLine"),
                          [](void* instance, const QString& name, QVariantList& params, QVariant& result) {
                              return IntCounters(dynamic_cast<TEquipmentLine*>(static_cast<TBaseClass*>(instance)),
                                                 name, params, result);
                          });
    AddScriptLibraryExtension([](TScript* s) {
        AddContactClasses(s);
        AddLineClasses(s);
    });
    return true;
}();

}   // namespace

// ---- code lists ------------------------------------------------------------------------------------

void TCustomCode::AddScriptFunctions(TScript* script)
{
    TConduitItem::AddScriptFunctions(script);
    auto p = Pub<TCustomCode>(script);
    p.Str("CodeID", &TCustomCode::CodeID);
    p.Str("Description", &TCustomCode::Description);
}

void TGLCode::AddScriptFunctions(TScript* script)
{
    TCode::AddScriptFunctions(script);
    Pub<TGLCode>(script).Str("AccountType", &TGLCode::AccountType);
}

void TJobCode::AddScriptFunctions(TScript* script)
{
    TCode::AddScriptFunctions(script);
    Pub<TJobCode>(script).Int("Color", &TJobCode::Color);
}

void TTaxCode::AddScriptFunctions(TScript* script)
{
    TCustomCode::AddScriptFunctions(script);
    Pub<TTaxCode>(script).Dbl("Rate", &TTaxCode::Rate);
}

void TTermsCode::AddScriptFunctions(TScript* script)
{
    TCustomCode::AddScriptFunctions(script);
    AddEnum(script, QStringLiteral("TTermsBase"), QStringLiteral("tbInvoice,tbStatement"));
    auto p = Pub<TTermsCode>(script);
    p.Enum("Base", &TTermsCode::Base, QStringLiteral("TTermsBase"), 2);
    p.Int("Days", &TTermsCode::Days);
}

void TPaymentCode::AddScriptFunctions(TScript* script)
{
    TCustomCode::AddScriptFunctions(script);
    // The payment-type enumeration itself is not offered to scripts: the property reads as its ordinal.
    Pub<TPaymentCode>(script).Enum("PaymentType", &TPaymentCode::PaymentType, QStringLiteral("TPaymentType"),
                                   ptOther + 1);
}

void TLabourCode::AddScriptFunctions(TScript* script)
{
    TCustomCode::AddScriptFunctions(script);
    Pub<TLabourCode>(script).Dbl("Rate", &TLabourCode::Rate);
}

void TProductCode::AddScriptFunctions(TScript* script)
{
    TCustomCode::AddScriptFunctions(script);
    Pub<TProductCode>(script).Str("ParentCode", &TProductCode::ParentCode);
}

// ---- cards and employees ---------------------------------------------------------------------------

void TCard::AddScriptFunctions(TScript* script)
{
    TConduitItem::AddScriptFunctions(script);
    auto p = Pub<TCard>(script);
    p.Str("CardID", &TCard::CardID);
    p.Str("BillID", &TCard::BillID);
    p.Obj("PrimaryContact", &TCard::PrimaryContact, "TContact");
    p.Str("AdditionalIdentifier", &TCard::AdditionalIdentifier);
    p.Str("OrgName", &TCard::OrgName);
    p.Str("TaxCode", &TCard::TaxCode);
    p.Obj("Terms", &TCard::Terms, "TTermsCode");
    p.Str("CustomerCode", &TCard::CustomerCode);
    p.Str("ABN", &TCard::ABN);
    p.Dbl("CreditLimit", &TCard::CreditLimit);
    p.Int("Status", &TCard::Status);
    p.Lines("GeneralNotes", &TCard::GeneralNotes);
    p.Lines("TechnicalNotes", &TCard::TechnicalNotes);
}

void TCard::AddCardScriptFunctions(TScript* script)
{
    AddScriptFunctions(script);
    Terms.AddScriptFunctions(script);
}

void TEmployee::AddScriptFunctions(TScript* script)
{
    TConduitItem::AddScriptFunctions(script);
    auto p = Pub<TEmployee>(script);
    p.Str("EmployeeID", &TEmployee::EmployeeID);
    p.Obj("Name", &TEmployee::Name, "TContactName");
    p.Obj("Address", &TEmployee::Address, "TContactAddress");
    p.Str("Phone1", &TEmployee::Phone1);
    p.Str("Phone2", &TEmployee::Phone2);
    p.Str("Fax", &TEmployee::Fax);
    p.Str("Mobile", &TEmployee::Mobile);
    p.Str("Email", &TEmployee::Email);
    p.Str("Title", &TEmployee::Title);
    p.Date("DateOfBirth", &TEmployee::DateOfBirth);
    p.Str("Classification", &TEmployee::Classification);
    p.Str("LabourType", &TEmployee::LabourType);
    p.Dbl("HourlyCost", &TEmployee::HourlyCost);
    p.Dbl("OverheadCost", &TEmployee::OverheadCost);
    p.Dbl("PayRate", &TEmployee::PayRate);
    p.Str("Group", &TEmployee::Group);
}

// ---- products and scripts --------------------------------------------------------------------------

void TProduct::AddScriptFunctions(TScript* script)
{
    TConduitItem::AddScriptFunctions(script);
    auto p = Pub<TProduct>(script);
    p.Str("ID", &TProduct::ID);
    p.Str("Description", &TProduct::Description);
    p.Str("Notes", &TProduct::Notes);
    p.Str("UOM", &TProduct::UOM);
    p.Dbl("CostPrice", &TProduct::CostPrice);
    p.Str("CostTaxCode", &TProduct::CostTaxCode);
    p.Str("SellTaxCode", &TProduct::SellTaxCode);
    p.Bool("NonStock", &TProduct::NonStock);
    p.Str("Brand", &TProduct::Brand);
    p.Str("Image", &TProduct::Image);
    p.Str("AssetAccount", &TProduct::AssetAccount);
    p.Str("IncomeAccount", &TProduct::IncomeAccount);
    p.Str("ExpenseAccount", &TProduct::ExpenseAccount);
    p.Str("URL", &TProduct::URL);
    p.Str("BarCode", &TProduct::BarCode);
    p.Str("Manufacturer", &TProduct::Manufacturer);
    p.Str("ManufacturerCode", &TProduct::ManufacturerCode);
    AddProperty(script, QStringLiteral("TProduct"), false, kInteger, kDouble,
                QStringLiteral("SellPrice"));
    AddProperty(script, QStringLiteral("TProduct"), false, kInteger, kString,
                QStringLiteral("ProductCode"));
}

QVariant TProduct::CallMethod(void* instance, const QString& classType, const QString& methodName,
                              QVariantList& params)
{
    const QString name = methodName.trimmed().toUpper();
    if (instance == static_cast<void*>(static_cast<TBaseClass*>(this))) {
        if (name == QLatin1String("PRODUCTCODE.GET"))
            return GetProductCode(IndexParam(params));
        if (name == QLatin1String("PRODUCTCODE.SET")) {
            const int index = GrowIndexParam(params, MaxXmlListIndex);
            const QVariant value = params.value(1);
            SetProductCode(index, value.isValid() ? value.toString() : QString());
            return QVariant();
        }
        if (name == QLatin1String("SELLPRICE.GET"))
            return GetSellPrice(IndexParam(params));
        if (name == QLatin1String("SELLPRICE.SET")) {
            const int index = GrowIndexParam(params, MaxXmlListIndex);
            SetSellPrice(index, ToDouble(QStringLiteral("SellPrice"), params.value(1)));
            return QVariant();
        }
    }
    return TConduitItem::CallMethod(instance, classType, methodName, params);
}

void TScriptRecord::AddScriptFunctions(TScript* script)
{
    TConduitItem::AddScriptFunctions(script);
    auto p = Pub<TScriptRecord>(script);
    p.Str("ID", &TScriptRecord::ID);
    p.Lines("Script", &TScriptRecord::Script, true);
}

// ---- sales, receipts and purchases -----------------------------------------------------------------

void TInvoice::AddScriptFunctions(TScript* script)
{
    TConduitItem::AddScriptFunctions(script);
    auto p = Pub<TInvoice>(script);
    p.Str("OrderNumber", &TInvoice::OrderNumber);
    p.Obj("Customer", &TInvoice::Customer, "TCustomer");
    p.Obj("SiteAddress", &TInvoice::SiteAddress, "TContactAddress");
    p.Date("Date", &TInvoice::Date);
    p.Date("DueDate", &TInvoice::DueDate);
    p.Str("Description", &TInvoice::Description);
    p.Str("InvoiceID", &TInvoice::InvoiceID);
    p.Str("JobCardID", &TInvoice::JobCardID);
    p.Str("Comment", &TInvoice::Comment);
    p.Str("Memo", &TInvoice::Memo);
    p.Str("Salesperson", &TInvoice::Salesperson);
    p.Obj("Lines", &TInvoice::Lines, "TDetailLines");
    p.Dbl("ExTotal", &TInvoice::ExTotal);
    p.Dbl("IncTotal", &TInvoice::IncTotal);
    p.Dbl("TaxTotal", &TInvoice::TaxTotal);
    p.Str("Location", &TInvoice::Location);
}

void TReceipt::AddScriptFunctions(TScript* script)
{
    TConduitItem::AddScriptFunctions(script);
    auto p = Pub<TReceipt>(script);
    p.Str("BatchID", &TReceipt::BatchID);
    p.Obj("Customer", &TReceipt::Customer, "TCustomer");
    p.Obj("Items", &TReceipt::Items, "TReceiptItems");

    auto item = Pub<TReceiptItem>(script);
    item.Str("InvoiceID", &TReceiptItem::InvoiceID);
    item.Str("PaymentCode", &TReceiptItem::PaymentCode);
    item.Enum("PaymentType", &TReceiptItem::PaymentType, QStringLiteral("TPaymentType"), ptOther + 1);
    item.Str("CategoryCode", &TReceiptItem::CategoryCode);
    item.Date("Date", &TReceiptItem::Date);
    item.Dbl("Amount", &TReceiptItem::Amount);
    item.Str("AccountCode", &TReceiptItem::AccountCode);
    item.Str("BankAccountNumber", &TReceiptItem::BankAccountNumber);
    item.Str("BankAccountName", &TReceiptItem::BankAccountName);
    item.Str("BankName", &TReceiptItem::BankName);
    item.Str("BankBranch", &TReceiptItem::BankBranch);
    item.Str("ChequeNumber", &TReceiptItem::ChequeNumber);
    item.Str("Notes", &TReceiptItem::Notes);
    item.Str("Reference", &TReceiptItem::Reference);
    item.Str("CardHolder", &TReceiptItem::CardHolder);
    item.Str("CardNumber", &TReceiptItem::CardNumber);
    item.Str("ExpiryDate", &TReceiptItem::ExpiryDate);
    item.Str("Authorisation", &TReceiptItem::Authorisation);
    AddItemList<TReceiptItems>(script, QStringLiteral("function Add:TReceiptItem"));

    Customer.AddCardScriptFunctions(script);
}

void TBill::AddScriptFunctions(TScript* script)
{
    TConduitItem::AddScriptFunctions(script);
    auto p = Pub<TBill>(script);
    p.Str("BillID", &TBill::BillID);
    p.Str("PurchaseID", &TBill::PurchaseID);
    p.Obj("Supplier", &TBill::Supplier, "TSupplier");
    p.Date("Date", &TBill::Date);
    p.Date("DueDate", &TBill::DueDate);
    p.Str("Description", &TBill::Description);
    p.Str("Memo", &TBill::Memo);
    p.Obj("Lines", &TBill::Lines, "TMaterialLines");
    p.Dbl("ExTotal", &TBill::ExTotal);
    p.Dbl("IncTotal", &TBill::IncTotal);
    p.Dbl("TaxTotal", &TBill::TaxTotal);
}

void TPayment::AddScriptFunctions(TScript* script)
{
    TConduitItem::AddScriptFunctions(script);
    auto p = Pub<TPayment>(script);
    p.Str("PaymentNumber", &TPayment::PaymentNumber);
    p.Obj("Supplier", &TPayment::Supplier, "TSupplier");
    p.Date("Date", &TPayment::Date);
    p.Obj("Items", &TPayment::Items, "TPaymentItems");

    auto item = Pub<TPaymentItem>(script);
    item.Date("Date", &TPaymentItem::Date);
    item.Str("InvoiceID", &TPaymentItem::InvoiceID);
    item.Str("InvoiceKey", &TPaymentItem::InvoiceKey);
    item.Str("OrderID", &TPaymentItem::OrderID);
    item.Dbl("Amount", &TPaymentItem::Amount);
    AddItemList<TPaymentItems>(script, QStringLiteral("function Add:TPaymentItem"));

    Supplier.AddCardScriptFunctions(script);
}

void TPurchase::AddScriptFunctions(TScript* script)
{
    TConduitItem::AddScriptFunctions(script);
    auto p = Pub<TPurchase>(script);
    p.Str("PurchaseID", &TPurchase::PurchaseID);
    p.Date("Date", &TPurchase::Date);
    p.Obj("Supplier", &TPurchase::Supplier, "TSupplier");
    p.Obj("Lines", &TPurchase::Lines, "TMaterialLines");
    p.Obj("DeliveryAddress", &TPurchase::DeliveryAddress, "TContactAddress");
    p.Obj("BillingAddress", &TPurchase::BillingAddress, "TContactAddress");
    p.Obj("Employee", &TPurchase::Employee, "TEmployee");
    p.Lines("Instructions", &TPurchase::Instructions);
    p.Date("DeliveryDate", &TPurchase::DeliveryDate);
    p.Str("DeliveryMethod", &TPurchase::DeliveryMethod);
    p.Str("JobReference", &TPurchase::JobReference);
    p.Str("Reference", &TPurchase::Reference);
    p.Str("Comment", &TPurchase::Comment);
    p.Str("DepartmentCode", &TPurchase::DepartmentCode);

    Supplier.AddCardScriptFunctions(script);
    Employee.AddScriptFunctions(script);
}

void TShippingNote::AddScriptFunctions(TScript* script)
{
    TConduitItem::AddScriptFunctions(script);
    auto p = Pub<TShippingNote>(script);
    p.Str("ShippingNoteID", &TShippingNote::ShippingNoteID);
    p.Str("OrderNumber", &TShippingNote::OrderNumber);
    p.Date("Date", &TShippingNote::Date);
    p.Obj("Supplier", &TShippingNote::Supplier, "TSupplier");
    p.Obj("Lines", &TShippingNote::Lines, "TShippingNoteLines");
    p.Obj("DeliveryAddress", &TShippingNote::DeliveryAddress, "TContactAddress");

    auto line = Pub<TShippingNoteLine>(script);
    line.Str("ProductID", &TShippingNoteLine::ProductID);
    line.Str("Description", &TShippingNoteLine::Description);
    line.Dbl("Quantity", &TShippingNoteLine::Quantity);
    line.Dbl("Total", &TShippingNoteLine::Total);
    line.Dbl("TaxAmount", &TShippingNoteLine::TaxAmount);
    line.Str("TaxCode", &TShippingNoteLine::TaxCode);
    line.Bool("Approved", &TShippingNoteLine::Approved);
    AddItemList<TShippingNoteLines>(script, QStringLiteral("function Add:TShippingNoteLine"));

    Supplier.AddCardScriptFunctions(script);
}

// ---- job cards, quotations, contracts and the other job records ------------------------------------

void TCustomJobCard::AddScriptFunctions(TScript* script)
{
    TConduitItem::AddScriptFunctions(script);
    auto p = Pub<TCustomJobCard>(script);
    p.Str("JobCardID", &TCustomJobCard::JobCardID);
    p.Str("OrderNumber", &TCustomJobCard::OrderNumber);
    p.Str("JobType", &TCustomJobCard::JobType);
    p.Str("ServiceCode", &TCustomJobCard::ServiceCode);
    p.Str("DepartmentCode", &TCustomJobCard::DepartmentCode);
    p.Str("StatusCode", &TCustomJobCard::StatusCode);
    p.Str("Reference", &TCustomJobCard::Reference);
    p.Str("FaultCode", &TCustomJobCard::FaultCode);
    p.Str("RepairCode", &TCustomJobCard::RepairCode);
    p.Str("PriorityCode", &TCustomJobCard::PriorityCode);
    p.Str("CustomerReference", &TCustomJobCard::CustomerReference);
    p.Str("JobName", &TCustomJobCard::JobName);
    p.Date("Date", &TCustomJobCard::Date);
    p.Date("JobDate", &TCustomJobCard::JobDate);
    p.Date("StartTime1", &TCustomJobCard::StartTime1);
    p.Date("StartTime2", &TCustomJobCard::StartTime2);
    p.Date("CompletedDate", &TCustomJobCard::CompletedDate);
    p.Dbl("PartsCost", &TCustomJobCard::PartsCost);
    p.Dbl("PartsTotal", &TCustomJobCard::PartsTotal);
    p.Dbl("LabourCost", &TCustomJobCard::LabourCost);
    p.Dbl("LabourTotal", &TCustomJobCard::LabourTotal);
    p.Dbl("QuotedPartsCost", &TCustomJobCard::QuotedPartsCost);
    p.Dbl("QuotedPartsTotal", &TCustomJobCard::QuotedPartsTotal);
    p.Dbl("QuotedLabourCost", &TCustomJobCard::QuotedLabourCost);
    p.Dbl("QuotedLabourTotal", &TCustomJobCard::QuotedLabourTotal);
    p.Dbl("EstimatedHours", &TCustomJobCard::EstimatedHours);
    p.Dbl("DeliveryFee", &TCustomJobCard::DeliveryFee);
    p.Dbl("Servicefee", &TCustomJobCard::Servicefee);
    p.Str("TaxCode", &TCustomJobCard::TaxCode);
    p.Dbl("TaxRate", &TCustomJobCard::TaxRate);
    p.Dbl("TaxAmount", &TCustomJobCard::TaxAmount);
    p.Dbl("JobTotal", &TCustomJobCard::JobTotal);
    p.Lines("ServiceRequested", &TCustomJobCard::ServiceRequested);
    p.Lines("WorkPerformed", &TCustomJobCard::WorkPerformed);
    p.Obj("Customer", &TCustomJobCard::Customer, "TCustomer");
    p.Obj("Account", &TCustomJobCard::Account, "TCustomer");
    p.Obj("Site", &TCustomJobCard::Site, "TCustomer");
    p.Obj("Employee", &TCustomJobCard::Employee, "TEmployee");
    p.Obj("Labour", &TCustomJobCard::Labour, "TLabourLines");
    p.Obj("Parts", &TCustomJobCard::Parts, "TMaterialLines");
    p.Obj("QuotedParts", &TCustomJobCard::QuotedParts, "TMaterialLines");
    p.Obj("Equipment", &TCustomJobCard::Equipment, "TEquipmentLines");
    p.Obj("Tasks", &TCustomJobCard::Tasks, "TTaskLines");
    p.Obj("Documents", &TCustomJobCard::Documents, "TLinkedDocuments");

    Customer.AddCardScriptFunctions(script);
    Account.AddCardScriptFunctions(script);
    Site.AddCardScriptFunctions(script);
    Employee.AddScriptFunctions(script);
}

void TJobCardTask::AddScriptFunctions(TScript* script)
{
    TConduitItem::AddScriptFunctions(script);
    auto p = Pub<TJobCardTask>(script);
    p.Str("JobCardID", &TJobCardTask::JobCardID);
    p.Str("TaskID", &TJobCardTask::TaskID);
    p.Str("Description", &TJobCardTask::Description);
    p.Dbl("PartsCost", &TJobCardTask::PartsCost);
    p.Dbl("PartsSell", &TJobCardTask::PartsSell);
    p.Dbl("LabourCost", &TJobCardTask::LabourCost);
    p.Dbl("LabourSell", &TJobCardTask::LabourSell);
}

void TJobCardLine::AddScriptFunctions(TScript* script)
{
    TConduitItem::AddScriptFunctions(script);
    auto p = Pub<TJobCardLine>(script);
    p.Int("Sequence", &TJobCardLine::Sequence);
    p.Str("JobCardID", &TJobCardLine::JobCardID);
    p.Int("Stage", &TJobCardLine::Stage);
    p.Int("Variation", &TJobCardLine::Variation);
    p.Str("ID", &TJobCardLine::ID);
    p.Str("Description", &TJobCardLine::Description);
    p.Dbl("QtyUsed", &TJobCardLine::QtyUsed);
    p.Dbl("QtyBilled", &TJobCardLine::QtyBilled);
    p.Dbl("Cost", &TJobCardLine::Cost);
    p.Dbl("Price", &TJobCardLine::Price);
    p.Str("TaxCode", &TJobCardLine::TaxCode);
    p.Dbl("TaxRate", &TJobCardLine::TaxRate);
    p.Dbl("TaxAmount", &TJobCardLine::TaxAmount);
    p.Dbl("Total", &TJobCardLine::Total);
    p.Str("AccountCode", &TJobCardLine::AccountCode);
    p.Str("TypeID", &TJobCardLine::TypeID);
    p.Str("AreaID", &TJobCardLine::AreaID);
}

void TJobCardLabour::AddScriptFunctions(TScript* script)
{
    TJobCardLine::AddScriptFunctions(script);
    auto p = Pub<TJobCardLabour>(script);
    p.Date("Date", &TJobCardLabour::Date);
    p.Str("EmployeeID", &TJobCardLabour::EmployeeID);
    p.Date("StartTime", &TJobCardLabour::StartTime);
    p.Date("FinishTime", &TJobCardLabour::FinishTime);
    p.Int("StartOdometer", &TJobCardLabour::StartOdometer);
    p.Int("FinishOdometer", &TJobCardLabour::FinishOdometer);
    p.Str("Reference", &TJobCardLabour::Reference);
}

void TJobCardMaterial::AddScriptFunctions(TScript* script)
{
    TJobCardLine::AddScriptFunctions(script);
    auto p = Pub<TJobCardMaterial>(script);
    p.Date("Date", &TJobCardMaterial::Date);
    p.Str("EmployeeID", &TJobCardMaterial::EmployeeID);
    p.Str("Location", &TJobCardMaterial::Location);
    p.Str("UOM", &TJobCardMaterial::UOM);
    p.Str("SerialNumber", &TJobCardMaterial::SerialNumber);
    p.Str("Reference", &TJobCardMaterial::Reference);
}

void TJobCardEquipment::AddScriptFunctions(TScript* script)
{
    TJobCardLine::AddScriptFunctions(script);
    auto p = Pub<TJobCardEquipment>(script);
    p.Str("FaultCode", &TJobCardEquipment::FaultCode);
    p.Str("RepairCode", &TJobCardEquipment::RepairCode);
    p.Str("AssetNo", &TJobCardEquipment::AssetNo);
    p.Str("SerialNo", &TJobCardEquipment::SerialNo);
    p.Str("Model", &TJobCardEquipment::Model);
    p.Date("DateChecked", &TJobCardEquipment::DateChecked);
    p.Str("Details", &TJobCardEquipment::Details);
    p.Str("Comments", &TJobCardEquipment::Comments);
    AddProperty(script, QStringLiteral("TJobCardEquipment"), false, kInteger, kInteger, QStringLiteral("Counters"));
}

QVariant TJobCardEquipment::CallMethod(void* instance, const QString& classType, const QString& methodName,
                                       QVariantList& params)
{
    if (instance == static_cast<void*>(static_cast<TBaseClass*>(this))) {
        QVariant result;
        if (IntCounters(this, methodName.trimmed().toUpper(), params, result))
            return result;
    }
    return TJobCardLine::CallMethod(instance, classType, methodName, params);
}

void TQuotation::AddScriptFunctions(TScript* script)
{
    TConduitItem::AddScriptFunctions(script);
    auto p = Pub<TQuotation>(script);
    p.Obj("Customer", &TQuotation::Customer, "TCustomer");
    p.Obj("Account", &TQuotation::Account, "TCustomer");
    p.Obj("Site", &TQuotation::Site, "TCustomer");
    p.Obj("Employee", &TQuotation::Employee, "TEmployee");
    p.Str("ID", &TQuotation::ID);
    p.Date("Date", &TQuotation::Date);
    p.Str("Title", &TQuotation::Title);
    p.Lines("Description", &TQuotation::Description);
    p.Str("Status", &TQuotation::Status);
    p.Dbl("Parts", &TQuotation::Parts);
    p.Dbl("Labour", &TQuotation::Labour);
    p.Dbl("Cost", &TQuotation::Cost);
    p.Obj("Notes", &TQuotation::Notes, "TQuotationNotes");
    p.Obj("Tasks", &TQuotation::Tasks, "TTaskLines");
    p.Str("InternalReference", &TQuotation::InternalReference);
    p.Str("CustomerReference", &TQuotation::CustomerReference);
    p.Str("BookReference", &TQuotation::BookReference);

    auto note = Pub<TQuotationNote>(script);
    note.Date("Date", &TQuotationNote::Date);
    note.Str("UserID", &TQuotationNote::UserID);
    note.Str("Note", &TQuotationNote::Note);
    AddItemList<TQuotationNotes>(script, QStringLiteral("function Add:TQuotationNote"));
    AddMethod(script, QStringLiteral("TQuotationNotes"), QStringLiteral("procedure Sort"));
    AddMethod(script, QStringLiteral("TQuotationNotes"), QStringLiteral("function IndexOf(Note:TQuotationNote):LongInt"));

    Customer.AddCardScriptFunctions(script);
}

void TMaintenance::AddScriptFunctions(TScript* script)
{
    TConduitItem::AddScriptFunctions(script);
    QStringList periods;
    for (const QString& name : MaintenanceSchedulePeriodNames())
        periods << QStringLiteral("sp") + name;
    AddEnum(script, QStringLiteral("TMaintenanceSchedulePeriod"), periods.join(QLatin1Char(',')));
    const QString period = QStringLiteral("TMaintenanceSchedulePeriod");
    auto p = Pub<TMaintenance>(script);
    p.Str("Prefix", &TMaintenance::Prefix);
    p.Str("ID", &TMaintenance::ID);
    p.Obj("Customer", &TMaintenance::Customer, "TCustomer");
    p.Str("Details", &TMaintenance::Details);
    p.Date("StartDate", &TMaintenance::StartDate);
    p.Int("Months", &TMaintenance::Months);
    p.Date("Expiry", &TMaintenance::Expiry);
    p.Str("ContractType", &TMaintenance::ContractType);
    p.Str("WarrantyJobPriority", &TMaintenance::WarrantyJobPriority);
    p.Str("ContractJobPriority", &TMaintenance::ContractJobPriority);
    p.Str("NonContractJobPriority", &TMaintenance::NonContractJobPriority);
    p.Bool("ExpireSchedules", &TMaintenance::ExpireSchedules);
    p.Bool("ActiveContract", &TMaintenance::ActiveContract);
    p.Obj("Sites", &TMaintenance::Sites, "TMaintenanceSites");

    Customer.AddCardScriptFunctions(script);

    auto counter = Pub<TMaintenanceItemCounter>(script);
    counter.Str("ID", &TMaintenanceItemCounter::ID);
    counter.Date("Date", &TMaintenanceItemCounter::Date);
    counter.Str("JobNumber", &TMaintenanceItemCounter::JobNumber);
    AddProperty(script, QStringLiteral("TMaintenanceItemCounter"), false, kInteger, kString,
                QStringLiteral("counters"));

    auto item = Pub<TMaintenanceItem>(script);
    item.Str("ItemID", &TMaintenanceItem::ItemID);
    item.Str("ProductID", &TMaintenanceItem::ProductID);
    item.Bool("IsMaster", &TMaintenanceItem::IsMaster);
    item.Str("Serial", &TMaintenanceItem::Serial);
    item.Str("MasterSerial", &TMaintenanceItem::MasterSerial);
    item.Date("Installed", &TMaintenanceItem::Installed);
    item.Str("Asset", &TMaintenanceItem::Asset);
    item.Int("Quantity", &TMaintenanceItem::Quantity);
    item.Str("EquipmentType", &TMaintenanceItem::EquipmentType);
    item.Str("Version", &TMaintenanceItem::Version);
    item.Str("Revision", &TMaintenanceItem::Revision);
    item.Str("Location", &TMaintenanceItem::Location);
    item.Str("Model", &TMaintenanceItem::Model);
    item.Str("Details", &TMaintenanceItem::Details);
    item.Str("Comments", &TMaintenanceItem::Comments);
    item.Dbl("ServiceFee", &TMaintenanceItem::ServiceFee);
    item.Str("ContractJobPriority", &TMaintenanceItem::ContractJobPriority);
    item.Date("WarrantyStartDate", &TMaintenanceItem::WarrantyStartDate);
    item.Int("WarrantyFrequency", &TMaintenanceItem::WarrantyFrequency);
    item.Enum("WarrantyPeriod", &TMaintenanceItem::WarrantyPeriod, period, MaintenanceSchedulePeriodCount);
    item.Date("WarrantyExpiryDate", &TMaintenanceItem::WarrantyExpiryDate);
    item.Date("WarrantyPurchaseDate", &TMaintenanceItem::WarrantyPurchaseDate);
    item.Date("WarrantyPurchasedFrom", &TMaintenanceItem::WarrantyPurchasedFrom);
    item.Str("WarrantyInvoiceNumber", &TMaintenanceItem::WarrantyInvoiceNumber);
    item.Str("WarrantyCountry", &TMaintenanceItem::WarrantyCountry);
    item.Str("WarrantyJobPriority", &TMaintenanceItem::WarrantyJobPriority);
    item.Obj("Counters", &TMaintenanceItem::Counters, "TMaintenanceItemCounters");

    auto prepaid = Pub<TMaintenancePrepaidTime>(script);
    prepaid.Date("Date", &TMaintenancePrepaidTime::Date);
    prepaid.Str("PrepaidType", &TMaintenancePrepaidTime::PrepaidType);
    prepaid.Dbl("Quantity", &TMaintenancePrepaidTime::Quantity);
    prepaid.Bool("Unlimited", &TMaintenancePrepaidTime::Unlimited);
    prepaid.Dbl("Reorder", &TMaintenancePrepaidTime::Reorder);
    prepaid.Dbl("Value", &TMaintenancePrepaidTime::Value);
    prepaid.Date("Expiry", &TMaintenancePrepaidTime::Expiry);
    prepaid.Str("Comments", &TMaintenancePrepaidTime::Comments);

    auto scheduleItem = Pub<TMaintenanceScheduleItem>(script);
    scheduleItem.Str("ItemID", &TMaintenanceScheduleItem::ItemID);
    scheduleItem.Dbl("Hours", &TMaintenanceScheduleItem::Hours);
    scheduleItem.Dbl("Cost", &TMaintenanceScheduleItem::Cost);

    auto schedule = Pub<TMaintenanceSchedule>(script);
    schedule.Str("ScheduleID", &TMaintenanceSchedule::ScheduleID);
    schedule.Str("Name", &TMaintenanceSchedule::Name);
    schedule.Str("Description", &TMaintenanceSchedule::Description);
    schedule.Str("Notes", &TMaintenanceSchedule::Notes);
    schedule.Str("ScheduleType", &TMaintenanceSchedule::ScheduleType);
    schedule.Date("NextSchedule", &TMaintenanceSchedule::NextSchedule);
    schedule.Date("Expiry", &TMaintenanceSchedule::Expiry);
    schedule.Int("Frequency", &TMaintenanceSchedule::Frequency);
    schedule.Enum("Period", &TMaintenanceSchedule::Period, period, MaintenanceSchedulePeriodCount);
    schedule.Dbl("AllocatedHours", &TMaintenanceSchedule::AllocatedHours);
    schedule.Str("EmployeeID", &TMaintenanceSchedule::EmployeeID);
    schedule.Bool("AutoComplete", &TMaintenanceSchedule::AutoComplete);
    schedule.Bool("AutoInvoice", &TMaintenanceSchedule::AutoInvoice);
    schedule.Dbl("ScheduledFee", &TMaintenanceSchedule::ScheduledFee);
    schedule.Obj("Items", &TMaintenanceSchedule::Items, "TMaintenanceScheduleItems");

    auto site = Pub<TMaintenanceSite>(script);
    site.Obj("Site", &TMaintenanceSite::Site, "TCustomer");
    site.Obj("Items", &TMaintenanceSite::Items, "TMaintenanceItems");
    site.Obj("Schedules", &TMaintenanceSite::Schedules, "TMaintenanceSchedules");

    AddItemList<TMaintenanceItemCounters>(script, QStringLiteral("function Add:TMaintenanceItemCounter"));
    AddItemList<TMaintenanceItems>(script, QStringLiteral("function Add:TMaintenanceItem"));
    AddItemList<TMaintenancePrepaidTimes>(script, QStringLiteral("function Add:TMaintenancePrepaidTime"));
    AddItemList<TMaintenanceScheduleItems>(script, QStringLiteral("function Add:TMaintenanceScheduleItem"));
    AddItemList<TMaintenanceSchedules>(script, QStringLiteral("function Add:TMaintenanceSchedule"));
    AddItemList<TMaintenanceSites>(script, QStringLiteral("function Add:TMaintenanceSite"));
}

void TAssignment::AddScriptFunctions(TScript* script)
{
    TConduitItem::AddScriptFunctions(script);
    auto p = Pub<TAssignment>(script);
    p.Str("ID", &TAssignment::ID);
    p.Str("JobCardID", &TAssignment::JobCardID);
    p.Int("JobStageID", &TAssignment::JobStageID);
    p.Int("JobVariationID", &TAssignment::JobVariationID);
    p.Obj("Customer", &TAssignment::Customer, "TCustomer");
    p.Str("SiteID", &TAssignment::SiteID);
    p.Str("SiteName", &TAssignment::SiteName);
    p.Obj("SiteContact", &TAssignment::SiteContact, "TContact");
    p.Str("EmployeeID", &TAssignment::EmployeeID);
    p.Date("Date", &TAssignment::Date);
    p.Date("Start", &TAssignment::Start);
    p.Date("Finish", &TAssignment::Finish);
    p.Str("Title", &TAssignment::Title);
    p.Lines("Description", &TAssignment::Description);
    p.Date("Completed", &TAssignment::Completed);
    p.Date("Acknowledged", &TAssignment::Acknowledged);
    p.Int("Color", &TAssignment::Color);
    p.Str("AssignmentType", &TAssignment::AssignmentType);
    p.Obj("Equipment", &TAssignment::Equipment, "TEquipmentLines");
    p.Obj("Parts", &TAssignment::Parts, "TMaterialLines");
    p.Obj("Labour", &TAssignment::Labour, "TLabourLines");
    p.Obj("Documents", &TAssignment::Documents, "TLinkedDocuments");
}

void TCOGS::AddScriptFunctions(TScript* script)
{
    TConduitItem::AddScriptFunctions(script);
    auto p = Pub<TCOGS>(script);
    p.Int("SequenceID", &TCOGS::SequenceID);
    p.Str("JobCardID", &TCOGS::JobCardID);
    p.Obj("Customer", &TCOGS::Customer, "TCustomer");
    p.Str("CategoryCode", &TCOGS::CategoryCode);
    p.Str("InventoryAccountCode", &TCOGS::InventoryAccountCode);
    p.Str("COGSAccountCode", &TCOGS::COGSAccountCode);
    p.Date("Date", &TCOGS::Date);
    p.Str("Description", &TCOGS::Description);
    p.Dbl("Amount", &TCOGS::Amount);
    p.Str("Location", &TCOGS::Location);
}

void TTimesheet::AddScriptFunctions(TScript* script)
{
    TConduitItem::AddScriptFunctions(script);
    auto p = Pub<TTimesheet>(script);
    p.Int("SequenceID", &TTimesheet::SequenceID);
    p.Obj("Customer", &TTimesheet::Customer, "TCustomer");
    p.Obj("Employee", &TTimesheet::Employee, "TEmployee");
    p.Str("JobCardID", &TTimesheet::JobCardID);
    p.Date("Date", &TTimesheet::Date);
    p.Str("LabourCode", &TTimesheet::LabourCode);
    p.Str("Description", &TTimesheet::Description);
    p.Dbl("Hours", &TTimesheet::Hours);
    p.Dbl("Cost", &TTimesheet::Cost);
    p.Str("CategoryCode", &TTimesheet::CategoryCode);
    p.Str("PayrollAccountCode", &TTimesheet::PayrollAccountCode);
    p.Str("LabourAccountCode", &TTimesheet::LabourAccountCode);

    Customer.AddCardScriptFunctions(script);
    Employee.AddScriptFunctions(script);
}
