/*
 * Defines the cost-of-goods-sold record kind, registers its conduit at priority 2800, and gives it
 * a field table that drives its XML form and script bindings. Its conduit supplies a COGS filter
 * frame and accepts only entries whose date falls within the conduit's date range.
 */
#include "Conduit_COGS.h"
#include "Filter_COGS.h"
#include "RecordFields.h"

TW_DEFINE_ITEM_CLASS(TCOGS, TConduitItem, QStringLiteral("Cost of Goods Sold"))
TW_DEFINE_CONDUIT_CLASS(TCOGSConduit, TConduit, TCOGS, true, true)
TW_REGISTER_CONDUIT(TCOGSConduit, 2800)

TCOGS::TCOGS(TConduitItemPair* owner, TConduitAccount account)
    : TConduitItem(owner, account), Customer(nullptr, account)
{
}

QString TCOGS::GetAsString() const
{
    if (Action() == caRead)
        return QString();
    // A SequenceID of 0 or below adds nothing; e.g. job "J12", description "Valve" and sequence 3
    // give "J12 : Valve (Seq #3)".
    QString text = JobCardID + QStringLiteral(" : ") + Description;
    // Part lines of one job with the same product, quantity and day read alike but for their line.
    if (SequenceID > 0)
        text += QStringLiteral(" (Seq #%1)").arg(SequenceID);
    return text;
}

namespace {
const TRecordFields<TCOGS>& COGSFields()
{
    using C = TCOGS;
    // The place numbers do not follow table order: the three account codes (places 6 to 8) are
    // listed before Date and Description (places 4 and 5).
    static const TRecordFields<C> fields{
        //              script                  element             place  member
        Field::Integer("SequenceID", "SEQUENCEID", 1, &C::SequenceID),
        Field::Text("JobCardID", "JOBCARDID", 2, &C::JobCardID),
        Field::Object("Customer", "CUSTOMER", 3, &C::Customer, "TCustomer"),
        Field::Text("CategoryCode", "CATEGORY", 6, &C::CategoryCode),
        Field::Text("InventoryAccountCode", "INVENTORYACCOUNT", 7, &C::InventoryAccountCode),
        Field::Text("COGSAccountCode", "COGSACCOUNT", 8, &C::COGSAccountCode),
        Field::Date("Date", "DATE", 4, &C::Date),
        Field::Text("Description", "DESCRIPTION", 5, &C::Description),
        Field::Float("Amount", "AMOUNT", 9, &C::Amount),
        Field::Text("Location", "LOCATION", 10, &C::Location, TReadRule::KeepFirst),
    };
    return fields;
}
} // namespace

TW_DEFINE_FIELD_XML(TCOGS, TConduitItem, COGSFields)
TW_DEFINE_FIELD_SCRIPT(TCOGS, TConduitItem, COGSFields)

TFilterBase* TCOGSConduit::CreateFilterFrame(QWidget* owner)
{
    // Each call creates a new COGS filter frame, passing owner on to it.
    return new TFilterCOGS(owner);
}

bool TCOGSConduit::AcceptItem(TConduitItem* item)
{
    // A null item, or an item of any other kind, fails the cast and is rejected before the date
    // test.
    const auto* entry = dynamic_cast<const TCOGS*>(item);
    return entry && InRange(entry->Date);
}
