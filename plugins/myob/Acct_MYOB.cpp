/*
 * Registers the MYOB account class, picks a region's table and column words, and reacts to posts.
 * ItemPosted forgets the notes of COGS entries and bills once they are posted, and keeps the
 * pending credit sale's invoice link when its receipt posts.
 */
#include "Acct_MYOB.h"
#include "Ado.h"
#include "Conduit_Bill.h"
#include "Conduit_COGS.h"
#include "Conduit_Invoice.h"
#include "Conduit_Receipt.h"

TW_DEFINE_ACCOUNT_CLASS(TAcctMYOB, TAccount, QStringLiteral("MYOB"), &TAcctMYOB::Supported)
TW_REGISTER_ACCOUNT(TAcctMYOB)

TMyobRegion TMyobRegion::Of(const QString& name)
{
    TMyobRegion r;
    // For example " uk " becomes "UK", which picks vat, town, county and carriage.
    r.Name = name.toUpper().trimmed();
    const bool uk = r.Name == QLatin1String("UK");
    const bool sg = r.Name == QLatin1String("SG");
    r.TaxPrefix = uk ? QStringLiteral("vat") : QStringLiteral("tax");
    r.CityColumn = uk ? QStringLiteral("town") : QStringLiteral("city");
    r.StateColumn = uk ? QStringLiteral("county") : QStringLiteral("state");
    r.FreightWord = uk ? QStringLiteral("carriage") : QStringLiteral("freight");
    // Only "SG" uses categories; any other name, the empty one included, gets the cost-centre
    // words.
    r.CategoryTable = sg ? QStringLiteral("categories") : QStringLiteral("costcentres");
    r.CategoryCodeColumn = sg ? QStringLiteral("categoryidentification") : QStringLiteral("costcentreidentification");
    r.CategoryNameColumn = sg ? QStringLiteral("categoryname") : QStringLiteral("costcentrename");
    r.CategoryIDColumn = sg ? QStringLiteral("categoryid") : QStringLiteral("costcentreid");
    return r;
}

// Until SetRegion runs, the region holds the words for an empty name: neither UK nor SG.
TAcctMYOB::TAcctMYOB(TAcctData* owner) : TAccount(owner, StaticClass()), m_region(TMyobRegion::Of(QString()))
{
}

TAcctMYOB::~TAcctMYOB()
{
    CloseConnection();
}

Ado::Connection* TAcctMYOB::Connection() const
{
    // A connection object that exists but is not open also gives nullptr.
    return m_connection && m_connection->State() == Ado::adStateOpen ? m_connection.get() : nullptr;
}

void TAcctMYOB::ItemPosted(TConduitItem* item, TConduitItem* other)
{
    TAccount::ItemPosted(item, other);
    // The source side is told first: it has marked the record posted by now.
    if (item && other && (item->ClassType() == TCOGS::StaticClass() || item->ClassType() == TBill::StaticClass()))
        ForgetNote(item->ClassName(), other->KeyData());
    // Only a receipt being kept, not deleted, whose key is the one the credit sale was written
    // with.
    if (!m_creditSale || !item || item->ClassType() != TReceipt::StaticClass() || item->Action() == caDelete
        || item->KeyData() != m_creditSale->Receipt)
        return;
    // The link is stored once, then dropped, so a later receipt cannot store it again.
    StoreLink(TInvoice::StaticClass(), m_creditSale->Key, QString(), m_creditSale->Version);
    m_creditSale.reset();
}
