/*
 * Holds the maintenance contract record: a customer card, contract dates and priorities, and
 * sites. Each site carries a site card, equipment items with counter readings, and schedules with
 * their items; prepaid-time entries are also defined. Schedule periods are named by one fixed
 * list, whose positions are the ordinals used by MaintenanceSchedulePeriodName and by the script
 * enum. AddScriptFunctions on the contract publishes the contract and every nested type and list
 * class, and item counters grow on demand as they are read or written.
 */
#include "Conduit_Maintenance.h"
#include "Records_Script.h"

TW_DEFINE_ITEM_CLASS(TMaintenance, TConduitItem, QStringLiteral("Maintenance"))
TW_DEFINE_CONDUIT_CLASS(TMaintenanceConduit, TConduit, TMaintenance, false, false)
TW_REGISTER_CONDUIT(TMaintenanceConduit, 1400)

TW_DEFINE_BASE_CLASS(TMaintenanceItemCounter, TBaseClass)
TW_DEFINE_BASE_CLASS(TMaintenanceItemCounters, TBaseClass)
TW_DEFINE_BASE_CLASS(TMaintenanceItem, TBaseClass)
TW_DEFINE_BASE_CLASS(TMaintenanceItems, TBaseClass)
TW_DEFINE_BASE_CLASS(TMaintenanceScheduleItem, TBaseClass)
TW_DEFINE_BASE_CLASS(TMaintenanceScheduleItems, TBaseClass)
TW_DEFINE_BASE_CLASS(TMaintenanceSchedule, TBaseClass)
TW_DEFINE_BASE_CLASS(TMaintenanceSchedules, TBaseClass)
TW_DEFINE_BASE_CLASS(TMaintenancePrepaidTime, TBaseClass)
TW_DEFINE_BASE_CLASS(TMaintenancePrepaidTimes, TBaseClass)
TW_DEFINE_BASE_CLASS(TMaintenanceSite, TBaseClass)
TW_DEFINE_BASE_CLASS(TMaintenanceSites, TBaseClass)

const QStringList& MaintenanceSchedulePeriodNames()
{
    // Built once: four plain periods, then the five ordinals for each day from Monday to Sunday,
    // giving 39 names. Index 4 is "FirstMon", 8 is "LastMon", 9 is "FirstTue" and 38 is "LastSun".
    // Reordering either array changes what each ordinal means.
    static const QStringList names = [] {
        QStringList list{QStringLiteral("Days"), QStringLiteral("Weeks"), QStringLiteral("Months"),
                         QStringLiteral("Years")};
        const char* const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
        const char* const nths[] = {"First", "Second", "Third", "Fourth", "Last"};
        for (const char* day : days)
            for (const char* nth : nths)
                list << QString::fromLatin1(nth) + QString::fromLatin1(day);
        return list;
    }();
    return names;
}

QString MaintenanceSchedulePeriodName(int ordinal)
{
    const QStringList& names = MaintenanceSchedulePeriodNames();
    // Ordinals outside 0 to 38, such as -1 or 39, give an empty string.
    return ordinal >= 0 && ordinal < names.size() ? names[ordinal] : QString();
}

// ---- TMaintenanceItemCounter ----------------------------------------------------------------------

void TMaintenanceItemCounter::Reach(int index)
{
    // A negative index goes to RaiseListIndexError before any growth.
    if (index < 0)
        RaiseListIndexError(index);
    // Pads the list with empty strings, so even reading index 5 of an empty list leaves it with 6
    // entries.
    while (m_counters.size() <= index)
        m_counters << QString();
}

QString TMaintenanceItemCounter::GetCounter(int index)
{
    Reach(index);
    // Values are stored as given but read trimmed: setting "  12 " reads back "12".
    return m_counters[index].trimmed();
}

void TMaintenanceItemCounter::SetCounter(int index, const QString& value)
{
    Reach(index);
    m_counters[index] = value;
}

// ---- Lists, sites, contract ------------------------------------------------------------------------

TMaintenanceItem* TMaintenanceItems::FindBySerial(const QString& serial) const
{
    // Searches in order for an exact, case-sensitive serial. With duplicates the first match wins,
    // and nullptr means none; the list keeps the item and the caller gets a plain pointer.
    for (const auto& item : m_items)
        if (item->Serial == serial)
            return item.get();
    return nullptr;
}

// The site card has no pair and always takes the caSource side.
TMaintenanceSite::TMaintenanceSite() : Site(nullptr, caSource)
{
}

TMaintenance::TMaintenance(TConduitItemPair* owner, TConduitAccount account)
    : TConduitItem(owner, account), Customer(nullptr, account)
{
}

QString TMaintenance::GetAsString() const
{
    if (Action() == caRead)
        return QString();
    // Only the organisation name is used, with no fallback. Prefix "MC", ID "104" and organisation
    // Acme give "MC-104 : Acme", and an empty name leaves a trailing " : ".
    return Prefix + QLatin1Char('-') + ID + QStringLiteral(" : ") + Customer.OrgName;
}

void TMaintenance::AddScriptFunctions(TScript* script)
{
    TConduitItem::AddScriptFunctions(script);
    // The enum values are the period names with "sp" in front, in list order (spDays to
    // spLastSun), so an enum value's position is its period ordinal.
    QStringList periods;
    for (const QString& name : MaintenanceSchedulePeriodNames())
        periods << QStringLiteral("sp") + name;
    AddEnum(script, QStringLiteral("TMaintenanceSchedulePeriod"), periods.join(QLatin1Char(',')));
    // The same enum name types WarrantyPeriod and the schedule Period below, both bounded by
    // MaintenanceSchedulePeriodCount.
    const QString period = QStringLiteral("TMaintenanceSchedulePeriod");
    auto p = Publish<TMaintenance>(script);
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

    // The nested types are published from here, as part of the maintenance record's own script
    // registration.
    auto counter = Publish<TMaintenanceItemCounter>(script);
    counter.Str("ID", &TMaintenanceItemCounter::ID);
    counter.Date("Date", &TMaintenanceItemCounter::Date);
    counter.Str("JobNumber", &TMaintenanceItemCounter::JobNumber);
    // The counters property takes an integer index and holds strings, matching GetCounter and
    // SetCounter.
    AddProperty(script, QStringLiteral("TMaintenanceItemCounter"), false, ScriptType::Integer, ScriptType::String,
                QStringLiteral("counters"));

    auto item = Publish<TMaintenanceItem>(script);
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
    // An item's counters are exposed as a TMaintenanceItemCounters object; each entry holds an ID,
    // a date, a job number and the indexed counters.
    item.Obj("Counters", &TMaintenanceItem::Counters, "TMaintenanceItemCounters");

    auto prepaid = Publish<TMaintenancePrepaidTime>(script);
    prepaid.Date("Date", &TMaintenancePrepaidTime::Date);
    prepaid.Str("PrepaidType", &TMaintenancePrepaidTime::PrepaidType);
    prepaid.Dbl("Quantity", &TMaintenancePrepaidTime::Quantity);
    prepaid.Bool("Unlimited", &TMaintenancePrepaidTime::Unlimited);
    prepaid.Dbl("Reorder", &TMaintenancePrepaidTime::Reorder);
    prepaid.Dbl("Value", &TMaintenancePrepaidTime::Value);
    prepaid.Date("Expiry", &TMaintenancePrepaidTime::Expiry);
    prepaid.Str("Comments", &TMaintenancePrepaidTime::Comments);

    auto scheduleItem = Publish<TMaintenanceScheduleItem>(script);
    scheduleItem.Str("ItemID", &TMaintenanceScheduleItem::ItemID);
    scheduleItem.Dbl("Hours", &TMaintenanceScheduleItem::Hours);
    scheduleItem.Dbl("Cost", &TMaintenanceScheduleItem::Cost);

    auto schedule = Publish<TMaintenanceSchedule>(script);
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

    auto site = Publish<TMaintenanceSite>(script);
    // A site's card is published as a TCustomer object, like the contract's own customer.
    site.Obj("Site", &TMaintenanceSite::Site, "TCustomer");
    site.Obj("Items", &TMaintenanceSite::Items, "TMaintenanceItems");
    site.Obj("Schedules", &TMaintenanceSite::Schedules, "TMaintenanceSchedules");

    // Each list class gets an Add function declared as returning its entry type.
    AddItemList<TMaintenanceItemCounters>(script, QStringLiteral("function Add:TMaintenanceItemCounter"));
    AddItemList<TMaintenanceItems>(script, QStringLiteral("function Add:TMaintenanceItem"));
    AddItemList<TMaintenancePrepaidTimes>(script, QStringLiteral("function Add:TMaintenancePrepaidTime"));
    AddItemList<TMaintenanceScheduleItems>(script, QStringLiteral("function Add:TMaintenanceScheduleItem"));
    AddItemList<TMaintenanceSchedules>(script, QStringLiteral("function Add:TMaintenanceSchedule"));
    AddItemList<TMaintenanceSites>(script, QStringLiteral("function Add:TMaintenanceSite"));
}
