#include "Conduit_Maintenance.h"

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
    return ordinal >= 0 && ordinal < names.size() ? names[ordinal] : QString();
}

// ---- TMaintenanceItemCounter ----------------------------------------------------------------------

void TMaintenanceItemCounter::Reach(int index)
{
    if (index < 0)
        RaiseListIndexError(index);
    while (m_counters.size() <= index)
        m_counters << QString();
}

QString TMaintenanceItemCounter::GetCounter(int index)
{
    Reach(index);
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
    for (const auto& item : m_items)
        if (item->Serial == serial)
            return item.get();
    return nullptr;
}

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
    return Prefix + QLatin1Char('-') + ID + QStringLiteral(" : ") + Customer.OrgName;
}
