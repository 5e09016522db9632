#pragma once
// Maintenance contracts: a customer's sites, each with the equipment under contract and the service
// schedules that cover it. A contract has no XML form, so a copy through it carries nothing.
#include "Conduit_Card.h"

// How often a schedule repeats, stored as its ordinal. After the four plain units come, for each
// weekday Monday to Sunday, the First ... Last of that weekday in a month: 4 + 5 * weekday + n.
enum TMaintenanceSchedulePeriod : quint8 {
    spDays,
    spWeeks,
    spMonths,
    spYears,
    spFirstMon,
    spSecondMon,
    spThirdMon,
    spFourthMon,
    spLastMon,
    spFirstTue,
    spSecondTue,
    spThirdTue,
    spFourthTue,
    spLastTue,
    spFirstWed,
    spSecondWed,
    spThirdWed,
    spFourthWed,
    spLastWed,
    spFirstThu,
    spSecondThu,
    spThirdThu,
    spFourthThu,
    spLastThu,
    spFirstFri,
    spSecondFri,
    spThirdFri,
    spFourthFri,
    spLastFri,
    spFirstSat,
    spSecondSat,
    spThirdSat,
    spFourthSat,
    spLastSat,
    spFirstSun,
    spSecondSun,
    spThirdSun,
    spFourthSun,
    spLastSun
};
constexpr int MaintenanceSchedulePeriodCount = spLastSun + 1;

// The value names without "sp", indexed by ordinal ("Days" ... "LastSun"); Vardun stores these.
const QStringList& MaintenanceSchedulePeriodNames();
// Empty outside the enumeration.
QString MaintenanceSchedulePeriodName(int ordinal);

// One meter reading of an item, with a free list of counter texts.
class TMaintenanceItemCounter : public TBaseClass {
    TW_CLASS(TBaseClassInfo)
public:
    QString ID;
    TDateTime Date = 0;
    QString JobNumber;

    // Reading at or beyond the count first grows the list with empty texts; the entry is returned
    // trimmed. EListError for a negative index.
    QString GetCounter(int index);
    // Grows the list the same way and stores the value as it is. EListError for a negative index.
    void SetCounter(int index, const QString& value);
    int CounterCount() const { return int(m_counters.size()); }

private:
    void Reach(int index);
    QStringList m_counters;
};

class TMaintenanceItemCounters : public TItemList<TMaintenanceItemCounter> {
    TW_CLASS(TBaseClassInfo)
};

// A piece of equipment under contract.
class TMaintenanceItem : public TBaseClass {
    TW_CLASS(TBaseClassInfo)
public:
    QString ItemID;
    QString ProductID;
    bool IsMaster = false;
    QString Serial;
    QString MasterSerial;
    TDateTime Installed = 0;
    QString Asset;
    int Quantity = 0;
    QString EquipmentType;
    QString Version;
    QString Revision;
    QString Location;
    QString Model;
    QString Details;
    QString Comments;
    double ServiceFee = 0;
    QString ContractJobPriority;
    TDateTime WarrantyStartDate = 0;
    int WarrantyFrequency = 0;
    TMaintenanceSchedulePeriod WarrantyPeriod = spDays;
    TDateTime WarrantyExpiryDate = 0;
    TDateTime WarrantyPurchaseDate = 0;
    TDateTime WarrantyPurchasedFrom = 0; // a date, as Vardun keeps it
    QString WarrantyInvoiceNumber;
    QString WarrantyCountry;
    QString WarrantyJobPriority;
    TMaintenanceItemCounters Counters;
};

class TMaintenanceItems : public TItemList<TMaintenanceItem> {
    TW_CLASS(TBaseClassInfo)
public:
    // The first item with exactly this serial (letter case counts); nullptr when none.
    TMaintenanceItem* FindBySerial(const QString& serial) const;
};

// A contract item that a schedule covers.
class TMaintenanceScheduleItem : public TBaseClass {
    TW_CLASS(TBaseClassInfo)
public:
    QString ItemID;
    double Hours = 0;
    double Cost = 0;
};

class TMaintenanceScheduleItems : public TItemList<TMaintenanceScheduleItem> {
    TW_CLASS(TBaseClassInfo)
};

class TMaintenanceSchedule : public TBaseClass {
    TW_CLASS(TBaseClassInfo)
public:
    QString ScheduleID;
    QString Name;
    QString Description;
    QString Notes;
    QString ScheduleType;
    TDateTime NextSchedule = 0;
    TDateTime Expiry = 0;
    int Frequency = 0;
    TMaintenanceSchedulePeriod Period = spDays;
    double AllocatedHours = 0;
    QString EmployeeID;
    bool AutoComplete = false;
    bool AutoInvoice = false;
    double ScheduledFee = 0;
    TMaintenanceScheduleItems Items;
};

class TMaintenanceSchedules : public TItemList<TMaintenanceSchedule> {
    TW_CLASS(TBaseClassInfo)
};

// Prepaid time of a contract; known to scripts, held by no record of this system.
class TMaintenancePrepaidTime : public TBaseClass {
    TW_CLASS(TBaseClassInfo)
public:
    TDateTime Date = 0;
    QString PrepaidType;
    double Quantity = 0;
    bool Unlimited = false;
    double Reorder = 0;
    double Value = 0;
    TDateTime Expiry = 0;
    QString Comments;
};

class TMaintenancePrepaidTimes : public TItemList<TMaintenancePrepaidTime> {
    TW_CLASS(TBaseClassInfo)
};

// One site of a contract: its card, the equipment there and the schedules.
class TMaintenanceSite : public TBaseClass {
    TW_CLASS(TBaseClassInfo)
public:
    TMaintenanceSite();

    TCustomer Site;
    TMaintenanceItems Items;
    TMaintenanceSchedules Schedules;
};

class TMaintenanceSites : public TItemList<TMaintenanceSite> {
    TW_CLASS(TBaseClassInfo)
};

class TMaintenance : public TConduitItem {
    TW_CLASS(TConduitItemClassInfo)
public:
    TMaintenance(TConduitItemPair* owner, TConduitAccount account);
    void AddScriptFunctions(TScript* script) override;

    QString Prefix;
    QString ID;
    TCustomer Customer;
    QString Details;
    TDateTime StartDate = 0;
    int Months = 0;
    TDateTime Expiry = 0;
    QString ContractType;
    QString WarrantyJobPriority;
    QString ContractJobPriority;
    QString NonContractJobPriority;
    bool ExpireSchedules = false;
    bool ActiveContract = false;
    TMaintenanceSites Sites;

    // Empty while unchanged (caRead); else "<Prefix>-<ID> : <customer's organisation>".
    QString GetAsString() const override;
};

class TMaintenanceConduit : public TConduit {
    TW_CLASS(TConduitClassInfo)
public:
    using TConduit::TConduit;
};
