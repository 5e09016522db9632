// Maintenance contracts: the tree of maintain (the contract), mainsite (one row per customer card the
// contract serves), maindetl (the equipment at a site), schedule (a site's service schedules) and
// schitems (the items a schedule covers).
#include "Acct_Vardun_Jobs.h"
#include "Conduit_Maintenance.h"
#include <optional>

using namespace vardun_jobs;

namespace {

const QString kMaintain = QStringLiteral("maintain");
const QString kSites = QStringLiteral("mainsite");
const QString kItems = QStringLiteral("maindetl");
const QString kSchedules = QStringLiteral("schedule");
const QString kScheduleItems = QStringLiteral("schitems");

// Serial numbers are kept in upper case, so every lookup by serial is made in upper case too.
QString Serial(const QString& serial)
{
    return serial.toUpper();
}

// Character columns compare without their padding.
QString Unpadded(QString text)
{
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    return text;
}

// What a schedule row holds of a schedule, as Vardun keeps it.
struct TScheduleValues {
    QString Type;
    QString Description;
    qint64 NextDay = 0;
    QString Notes;
    QString Employee;
    QString PeriodType;
    qint64 Frequency = 0;
    bool operator==(const TScheduleValues&) const = default;
};

TScheduleValues ValuesOf(const TMaintenanceSchedule& s)
{
    return {Unpadded(s.ScheduleType),
            Unpadded(s.Description),
            qint64(DateOf(s.NextSchedule)),
            s.Notes,
            Unpadded(s.EmployeeID),
            MaintenanceSchedulePeriodName(s.Period),
            s.Frequency};
}

TScheduleValues ValuesOf(TDataSet* row)
{
    auto text = [&](const char* column) { return Unpadded(row->FieldByName(QLatin1String(column))->AsString()); };
    return {text("schedtype"),
            text("scheddesc"),
            qint64(DateOf(row->FieldByName(QStringLiteral("nextsched"))->AsDateTime())),
            row->FieldByName(QStringLiteral("mainwork"))->AsString(),
            text("employeeid"),
            text("pertype"),
            row->FieldByName(QStringLiteral("period"))->AsLargeInt()};
}

// The columns of a schedule row that come from the record, on the current row.
void WriteSchedule(vardun::TVardunServer& server, const TMaintenanceSchedule& s)
{
    server.Vardun_Replace(kSchedules, QStringLiteral("schedtype"), s.ScheduleType);
    server.Vardun_Replace(kSchedules, QStringLiteral("scheddesc"), s.Description);
    server.Vardun_Replace(kSchedules, QStringLiteral("nextsched"), s.NextSchedule);
    server.Vardun_Replace(kSchedules, QStringLiteral("mainwork"), s.Notes);
    server.Vardun_Replace(kSchedules, QStringLiteral("employeeid"), s.EmployeeID);
    server.Vardun_Replace(kSchedules, QStringLiteral("pertype"), MaintenanceSchedulePeriodName(s.Period));
    server.Vardun_Replace(kSchedules, QStringLiteral("period"), s.Frequency);
}

struct TStoredSchedule {
    qint64 Sequence = 0;
    TScheduleValues Values;
};

// NewMaintenance in its steps: the checks, the contract row, then per site its row, its items,
// the items it no longer lists, its ended schedules and its open ones with the items they cover.
class TContractWriter {
public:
    TContractWriter(TAcctVardun& plugin, TMaintenance* contract) : m_plugin(plugin), m_contract(contract) {}

    bool Run(QString& key, QString& version)
    {
        m_plugin.Errors().Clear();
        if (!Check())
            return false;
        m_server = &m_plugin.Server();
        m_tables.emplace(m_plugin);
        for (const QString& table : {kMaintain, kSites, kItems, kSchedules, kScheduleItems})
            m_tables->Open(table);
        WriteContract();
        for (const auto& site : m_contract->Sites) {
            WriteSite(*site);
            WriteItems(*site);
            RemoveUnlisted(*site);
            EndSchedules(*site);
            WriteOpenSchedules(*site);
        }
        // The scan knows the contract by its key column: answer with that, as stored.
        key = m_server->Vardun_Read(kMaintain, m_keyField).toString().trimmed();
        version = m_server->Vardun_Read(kMaintain, QStringLiteral("rev")).toString();
        return m_plugin.Errors().Count() == 0;
    }

private:
    // The contract's ID and the cards of its customer and sites.
    bool Check()
    {
        // A contract without an ID could never be found again: every write would add another.
        if (m_contract->ID.trimmed().isEmpty()) {
            m_plugin.Errors().Add(-1, QStringLiteral("Maintenance contract has no ID"));
            return false;
        }
        m_customer = m_plugin.LookupCardID(m_plugin.ClientKeyField, m_contract->Customer.CardID);
        if (m_customer.isEmpty())
            m_plugin.Errors().Add(
                -1, Format(QStringLiteral("Cannot Find Maintenance Customer [%s]"), {m_contract->Customer.CardID}));
        for (const auto& site : m_contract->Sites) {
            const QString card = site->Site.CardID;
            if (card != m_contract->Customer.CardID && m_plugin.LookupCardID(m_plugin.ClientKeyField, card).isEmpty())
                m_plugin.Errors().Add(-1, Format(QStringLiteral("Cannot Find Site Customer [%s]"), {card}));
        }
        return m_plugin.Errors().Count() == 0;
    }

    void WriteContract()
    {
        vardun::TVardunServer& server = *m_server;
        // The key column holds the ID as written; under "mano" that is the ID in upper case.
        m_keyField = VfpName(m_plugin.MaintKeyField.trimmed());
        const bool keyIsMano = m_keyField.compare(QLatin1String("mano"), Qt::CaseInsensitive) == 0;
        const QString storedID = keyIsMano ? m_contract->ID.toUpper() : m_contract->ID;
        if (!server.Vardun_Locate(kMaintain, VfpExact(m_keyField, storedID))) {
            server.Vardun_Append(kMaintain);
            server.Vardun_Replace(kMaintain, m_keyField, m_contract->ID);
            server.Vardun_Replace(kMaintain, QStringLiteral("mano"), m_contract->ID.toUpper());
            server.Vardun_Replace(kMaintain, QStringLiteral("prefix"), m_contract->Prefix.toUpper());
        }
        server.Vardun_Replace(kMaintain, QStringLiteral("customerid"), m_customer);
        server.Vardun_Replace(kMaintain, QStringLiteral("details"), m_contract->Details);
        Commit(server, kMaintain);
        m_contractSeq = server.Vardun_Read(kMaintain, QStringLiteral("mainseq")).toLongLong();
    }

    void WriteSite(const TMaintenanceSite& site)
    {
        vardun::TVardunServer& server = *m_server;
        const QString card = m_plugin.LookupCardID(m_plugin.ClientKeyField, site.Site.CardID);
        if (!server.Vardun_Locate(kSites,
                                  QStringLiteral("mainseq=%1 and ").arg(m_contractSeq)
                                      + VfpExact(QStringLiteral("customerid"), card))) {
            server.Vardun_Append(kSites);
            server.Vardun_Replace(kSites, QStringLiteral("mainseq"), m_contractSeq);
            server.Vardun_Replace(kSites, QStringLiteral("customerid"), card);
            m_plugin.AssignNextNumber(kSites);
        }
        Commit(server, kSites);
        m_siteSeq = server.Vardun_Read(kSites, QStringLiteral("siteseq")).toLongLong();
        m_ofSite = QStringLiteral("mainseq=%1 and siteseq=%2").arg(m_contractSeq).arg(m_siteSeq);
    }

    void WriteItems(const TMaintenanceSite& site)
    {
        vardun::TVardunServer& server = *m_server;
        for (const auto& item : site.Items) {
            if (!server.Vardun_Locate(kItems,
                                      m_ofSite + QStringLiteral(" and ")
                                          + VfpExact(QStringLiteral("serialnum"), Serial(item->Serial)))) {
                server.Vardun_Append(kItems);
                server.Vardun_Replace(kItems, QStringLiteral("mainseq"), m_contractSeq);
                server.Vardun_Replace(kItems, QStringLiteral("siteseq"), m_siteSeq);
                server.Vardun_Replace(kItems, QStringLiteral("serialnum"), Serial(item->Serial));
            }
            server.Vardun_Replace(kItems, QStringLiteral("productid"), item->ProductID.toUpper());
            server.Vardun_Replace(kItems, QStringLiteral("details"), item->Details);
            server.Vardun_Replace(kItems, QStringLiteral("comments"), item->Comments);
            Commit(server, kItems);
        }
    }

    // Items the record no longer lists leave the site. The filter goes again at once: it would
    // hide the next site's items from the lookups above.
    void RemoveUnlisted(const TMaintenanceSite& site)
    {
        vardun::TVardunServer& server = *m_server;
        server.Vardun_Filter(kItems, m_ofSite);
        const qint64 count = server.Vardun_Count(kItems);
        server.Vardun_Skip(kItems, QStringLiteral("TOP"));
        for (qint64 i = 0; i < count; ++i) {
            const QString serial = server.Vardun_Read(kItems, QStringLiteral("serialnum")).toString().trimmed();
            bool listed = false;
            for (const auto& item : site.Items)
                listed = listed || Serial(item->Serial) == serial;
            if (!listed)
                server.Vardun_Delete(kItems);
            server.Vardun_Skip(kItems, 1);
        }
        server.Vardun_Filter(kItems, QString());
    }

    // Ending schedules first: an open schedule of the record must never be matched to a row that
    // this write then ends.
    void EndSchedules(const TMaintenanceSite& site)
    {
        vardun::TVardunServer& server = *m_server;
        for (const auto& schedule : site.Schedules) {
            if (schedule->Expiry == 0)
                continue;
            if (server.Vardun_Locate(kSchedules,
                                     QStringLiteral("siteseq=%1 and ").arg(m_siteSeq)
                                         + VfpExact(QStringLiteral("schedtype"), schedule->ScheduleType))) {
                server.Vardun_Replace(kSchedules, QStringLiteral("expires"), schedule->Expiry);
                Commit(server, kSchedules);
            }
        }
    }

    // An open schedule is found again among the site's open rows, so that a contract sent again
    // does not add its schedules again: a row it leaves unchanged, else one of its type and
    // period, else one of its type. A row serves one schedule.
    void WriteOpenSchedules(const TMaintenanceSite& site)
    {
        std::vector<const TMaintenanceSchedule*> open;
        std::vector<TScheduleValues> wanted;
        for (const auto& schedule : site.Schedules)
            if (schedule->Expiry == 0) {
                open.push_back(schedule.get());
                wanted.push_back(ValuesOf(*schedule));
            }
        std::vector<TStoredSchedule> stored;
        if (!open.empty()) {
            std::unique_ptr<TDataSet> rows = m_plugin.ScanView(
                kSchedules, QStringLiteral("siteseq=%1 and EMPTY(expires)").arg(m_siteSeq), QStringLiteral("schedseq"));
            for (rows->First(); !rows->Eof(); rows->Next())
                stored.push_back({rows->FieldByName(QStringLiteral("schedseq"))->AsLargeInt(), ValuesOf(rows.get())});
        }
        const std::vector<int> match = PairRows(
            open.size(), stored.size(),
            {[&](size_t i, size_t r) { return wanted[i] == stored[r].Values; },
             [&](size_t i, size_t r) {
                 const TScheduleValues& row = stored[r].Values;
                 return wanted[i].Type == row.Type && wanted[i].PeriodType == row.PeriodType
                     && wanted[i].Frequency == row.Frequency;
             },
             [&](size_t i, size_t r) { return wanted[i].Type == stored[r].Values.Type; }});
        for (size_t i = 0; i < open.size(); ++i) {
            const qint64 scheduleSeq = WriteOpenSchedule(*open[i], wanted[i],
                                                         match[i] >= 0 ? &stored[size_t(match[i])] : nullptr);
            CoverItems(*open[i], scheduleSeq);
        }
    }

    // The row the schedule was matched to, rewritten when it changed, or a new row; its schedseq.
    qint64 WriteOpenSchedule(const TMaintenanceSchedule& schedule, const TScheduleValues& wanted,
                             const TStoredSchedule* row)
    {
        vardun::TVardunServer& server = *m_server;
        if (row) {
            if (!(row->Values == wanted)) {
                if (!server.Vardun_Locate(kSchedules, QStringLiteral("schedseq=%1").arg(row->Sequence)))
                    throw EVardunError(QStringLiteral("Schedule %1 is no longer in Vardun").arg(row->Sequence));
                WriteSchedule(server, schedule);
                Commit(server, kSchedules);
            }
            return row->Sequence;
        }
        server.Vardun_Append(kSchedules);
        server.Vardun_Replace(kSchedules, QStringLiteral("siteseq"), m_siteSeq);
        WriteSchedule(server, schedule);
        server.Vardun_Replace(kSchedules, QStringLiteral("expires"), QString());
        Commit(server, kSchedules);
        return server.Vardun_Read(kSchedules, QStringLiteral("schedseq")).toLongLong();
    }

    // The site's items the schedule covers, each linked to it once.
    void CoverItems(const TMaintenanceSchedule& schedule, qint64 scheduleSeq)
    {
        vardun::TVardunServer& server = *m_server;
        for (const auto& covered : schedule.Items) {
            if (!server.Vardun_Locate(kItems,
                                      QStringLiteral("siteseq=%1 and ").arg(m_siteSeq)
                                          + VfpExact(QStringLiteral("serialnum"), Serial(covered->ItemID))))
                continue;
            const qint64 itemSeq = server.Vardun_Read(kItems, QStringLiteral("itemseq")).toLongLong();
            if (server.Vardun_Locate(kScheduleItems,
                                     QStringLiteral("schedseq=%1 and itemseq=%2").arg(scheduleSeq).arg(itemSeq)))
                continue;
            server.Vardun_Append(kScheduleItems);
            server.Vardun_Replace(kScheduleItems, QStringLiteral("schedseq"), scheduleSeq);
            server.Vardun_Replace(kScheduleItems, QStringLiteral("itemseq"), itemSeq);
            server.Vardun_Replace(kScheduleItems, QStringLiteral("qty"), 1);
            Commit(server, kScheduleItems);
        }
    }

    TAcctVardun& m_plugin;
    TMaintenance* m_contract;
    QString m_customer; // the contract customer's customerid
    vardun::TVardunServer* m_server = nullptr; // once the checks passed
    std::optional<TVardunTables> m_tables;
    QString m_keyField;
    qint64 m_contractSeq = 0;
    qint64 m_siteSeq = 0; // of the site being written
    QString m_ofSite; // the condition of its rows
};

} // namespace

bool TAcctVardun::LoadMaintenance(TDataSet*, TMaintenance*)
{
    return true;
}

bool TAcctVardun::NewMaintenance(TMaintenance* contract, QString& key, QString& version)
{
    TContractWriter writer(*this, contract);
    return writer.Run(key, version);
}

bool TAcctVardun::DeleteMaintenance(TMaintenance*, const QString&)
{
    return true;
}
