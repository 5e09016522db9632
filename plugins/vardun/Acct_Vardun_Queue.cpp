// Vardun's accounting queue (accqueue) and log (acclog): the kinds read through the queue, fast sync
// of customers, suppliers and products, the posted marks that take records off the queue, the cache
// file that lets several profiles share the queue, and the stocktake rows.
#include "Acct_Base_XmlForm.h"
#include "Acct_Vardun.h"
#include "Acct_Vardun_Cache.h"
#include "Conduit_Card.h"
#include "Conduit_Product.h"
#include "Format.h"
#include "VardunProvider.h"
#include "VardunServer.h"
#include <QSet>
#include <algorithm>

namespace {

// A lock held longer than this belongs to a program that died.
constexpr int kCacheStaleMs = 30000;
// How long the cache constructor waits for the lock before it throws: ten seconds, a third of the
// stale limit.
constexpr int kCacheWaitMs = 10000;

// Section of the cache file whose keys name the profiles that share the queue; the posted checks
// below read it as the full set of profiles.
const QString kProfiles = QStringLiteral("Profiles");

// A profile's entry in a posted list is its name in braces, so a check for "{AB}" never matches
// inside "{ABC}", as a bare "AB" would.
QString ProfileMark()
{
    return QLatin1Char('{') + ProfileName() + QLatin1Char('}');
}

} // namespace

// The object's lifetime is the span in which the cache file is held. The lock file beside it is
// taken first and the ini file is opened only then, so each reader and writer below works on the
// file alone. A lock that cannot be had in time throws, and the message tells a lock held by
// another program apart from a folder or lock file that cannot be written.
TVardunCache::TVardunCache(const QString& fileName) : m_lock(fileName + QStringLiteral(".lock"))
{
    // Lets tryLock take over a lock file older than the stale limit instead of waiting on it.
    m_lock.setStaleLockTime(kCacheStaleMs);
    if (!m_lock.tryLock(kCacheWaitMs)) {
        // LockFailedError is the case where another process still holds the lock when the wait
        // runs out.
        if (m_lock.error() == QLockFile::LockFailedError)
            throw EVardunError(QStringLiteral("The cache file [%1] is locked by another program").arg(fileName));
        throw EVardunError(QStringLiteral("The cache file [%1] cannot be locked: %2")
                               .arg(fileName,
                                    m_lock.error() == QLockFile::PermissionError
                                        ? QStringLiteral("its folder cannot be written")
                                        : QStringLiteral("the lock file cannot be made")));
    }
    m_file = std::make_unique<TIniFile>(fileName);
}

TVardunCache::~TVardunCache()
{
    // The ini object is released before the lock, so it never outlives the span in which the file
    // is held.
    m_file.reset();
    m_lock.unlock();
}

// Profiles with the same display name under the same application folder share this file and its
// ".lock" companion.
QString TAcctVardun::CacheFileName() const
{
    return AppDir() + DisplayName() + QStringLiteral(".cache");
}

// Every queue statement in this file compares keys through this expression, so inserts, lookups
// and deletes agree on what part of cparams is the key.
QString TAcctVardun::QueueKeyExpression() const
{
    return m_provider && m_provider->Active() ? QStringLiteral("left(cparams,200)") : QStringLiteral("cparams");
}

// ---- kinds read through the queue ------------------------------------------------------------------

std::unique_ptr<TDataSet> TAcctVardun::OpenQueuedView(const QString& transType, const QString& table,
                                                      const QString& condition, const QString& keyExpression)
{
    // Two steps: the insert queues each key of the table that is neither logged in acclog nor
    // already queued for this kind, then the scan returns the table's rows whose key is queued,
    // with the caller's condition added. Because logged keys are skipped, a key marked by
    // MarkQueuedPosted never rejoins the queue.
    const QString q = QueueKeyExpression();
    // PADR pads the kind to the width of ctranstype, so the exact == compare matches the padded
    // value stored in the column.
    const QString kind = QStringLiteral("PADR(%1,LEN(ctranstype))").arg(VfpString(transType));
    Server().Vardun_Query(
        QStringLiteral("insert into accqueue select %1,%2,date(),0,9,1,date() from %3 where %1 not in "
                       "(select %4 from acclog where ctranstype==%5) and %1 not in (select %4 from "
                       "accqueue where ctranstype==%5)")
            .arg(keyExpression, VfpString(transType), table, q, kind));
    return ScanView(
        QStringLiteral("select * from %1 where ").arg(table)
            + JoinConditions(
                {QStringLiteral("%1 in (select %2 from accqueue where ctranstype==%3)").arg(keyExpression, q, kind),
                 condition}),
        QString(), QString());
}

bool TAcctVardun::MarkQueuedPosted(const QString& transType, const QString& key)
{
    vardun::TVardunServer& server = Server();
    // The acclog row is written first; it is what keeps OpenQueuedView from queueing the key again
    // once the queue row below is gone. The result reports only whether this insert affected a
    // row; the delete's count is not checked.
    const qint64 logged = server.Vardun_Query(
        QStringLiteral("insert into acclog values(%1,\"\",\"POSTED OK\",%2,date(),9,1,date(),date(),date())")
            .arg(VfpString(key), VfpString(transType)));
    server.Vardun_Query(QStringLiteral("delete from accqueue where ctranstype==PADR(%1,LEN(ctranstype)) and %2==%3")
                            .arg(VfpString(transType), QueueKeyExpression(), VfpString(key)));
    return logged > 0;
}

bool TAcctVardun::MarkRowPosted(const QString& transType, const QString& table, const QString& key)
{
    // Only a row Vardun holds is logged: a key that names none would claim a posting for nothing.
    vardun::TVardunServer& server = Server();
    qint64 seq = 0;
    // The key must parse as an integer and name an existing seq in the table; otherwise nothing is
    // logged and false comes back.
    if (!TryStrToInt64(key.trimmed(), seq)
        || server.Vardun_Query(QStringLiteral("select seq from %1 where seq=%2").arg(table, VfpInteger(seq))) <= 0)
        return false;
    // The key is logged in its parsed form, so " 0042" is logged and deleted as "42".
    return MarkQueuedPosted(transType, QString::number(seq));
}

// ---- fast sync --------------------------------------------------------------------------------------

// The condition a lock-mode scan takes queue rows of a card kind off by: only rows no other profile
// still has to post, by the cache file (each other profile has posted the card). Empty when this is
// the only profile; ".F." when no row may go.
QString TAcctVardun::PostedByOtherProfiles(TConduitItemClass cardClass)
{
    // The cache stays locked until this method returns, so the lists read here cannot change under
    // it.
    TVardunCache cache(CacheFileName());
    TIniFile& file = cache.File();
    // Holds the other profiles' marks; this profile's own name is left out by a case-insensitive
    // compare.
    QStringList others;
    for (const QString& profile : file.ReadSection(kProfiles))
        if (profile.compare(ProfileName(), Qt::CaseInsensitive) != 0)
            others << QLatin1Char('{') + profile + QLatin1Char('}');
    if (others.isEmpty())
        return QString();
    const QString section = cardClass->ClassName();
    QStringList keys;
    // Each key's value is a space-separated list of marks written by AllProfilesPosted. A key
    // qualifies only when its list holds every other profile's mark: with profiles A, B and C and
    // this one A, "{B} {C}" qualifies and "{B}" does not.
    for (const QString& key : file.ReadSection(section)) {
        const QString posted = file.ReadString(section, key, QString());
        if (std::all_of(others.begin(), others.end(),
                        [&](const QString& o) { return posted.contains(o, Qt::CaseInsensitive); }))
            keys << VfpString(key);
    }
    if (keys.isEmpty())
        return QStringLiteral(".F.");
    // Keys k1 and k2, for example, give "<key expression> in ("k1","k2")", each key quoted by
    // VfpString.
    return QStringLiteral("%1 in (%2)").arg(QueueKeyExpression(), keys.join(QLatin1Char(',')));
}

// The cards a lock-mode scan offers: customers with pending invoices, suppliers with pending bills.
QString TAcctVardun::PendingCards(bool supplier, bool withDepartments) const
{
    // The department clause is appended inside the subquery, so it limits which invoices or bills
    // count, not which cards.
    const QString departments = withDepartments ? QStringLiteral(" and ") + DepartmentInClause() : QString();
    return supplier
        ? QStringLiteral("customerid in (select i.supplier from suppinv i where i.sinvposted={} and i.postit=.t. "
                         "and i.sinvdate >= {^2009/01/01}%1)")
              .arg(departments)
        : QStringLiteral("customerid in (select i.customerid from invoices i where i.posted={} and i.held#.t. "
                         "and i.invdate >= {^2009/01/01}%1)")
              .arg(departments);
}

// Cards share the queue kind "CUSTOMER": every statement keeps to its own type's cards, so that a
// customer scan never drops a supplier's queue rows. A card's ap_listid is set only once the card
// is in the queue, so no card is marked as seen without having been queued. A lock-mode scan takes
// off only rows no other profile still has to post, and queues a card only once.
void TAcctVardun::QueueCards(TConduitItemClass cardClass)
{
    // Suppliers are customer rows of type 2 and customers are rows of type 1; each statement below
    // keeps to one of them.
    const bool supplier = cardClass->InheritsFrom(TSupplier::StaticClass());
    const QString type = supplier ? QStringLiteral("2") : QStringLiteral("1");
    const QString q = QueueKeyExpression();
    // Used by the mark steps, so only cards that have a queue row get ap_listid set.
    const QString queued =
        QStringLiteral("customerid in (select %1 from accqueue where ctranstype==\"CUSTOMER\")").arg(q);
    const QString columns = QStringLiteral("insert into accqueue (cparams,ctranstype,ncrc,npriority,rev,tcreate) ");
    vardun::TVardunServer& server = Server();
    const bool lock = supplier ? LockSupplierLoadToPendingBill : LockCustomerLoadToPendingInvoice;
    // Without lock mode every card of this type with a blank ap_listid is queued, then marked;
    // once marked it is not picked up by this insert again.
    if (!lock) {
        server.Vardun_Query(columns
                            + QStringLiteral("select customerid,\"CUSTOMER\",0,4,0,date() from customer where "
                                             "ap_listid==\" \" and type=%1")
                                  .arg(type));
        server.Vardun_Query(
            QStringLiteral("update customer set ap_listid=customerid where ap_listid==\" \" and type=%1 and %2")
                .arg(type, queued));
        return;
    }
    // Lock mode tests a blank ap_listid with alltrim, where the path above compares with == " ".
    const QString mark = QStringLiteral(
                             "update customer set ap_listid=customerid where alltrim(ap_listid)=\"\" and type=%1 "
                             "and %2")
                             .arg(type, queued);
    const QString gone = PostedByOtherProfiles(cardClass);
    // Removes CUSTOMER rows whose key belongs to a card of this type, limited by gone. When gone
    // is empty, because this is the only profile, every such row of this type goes.
    const QString remove = QStringLiteral("delete from accqueue where ")
        + JoinConditions({QStringLiteral("ctranstype=\"CUSTOMER\""),
                          QStringLiteral("%1 in (select customerid from customer where type=%2)").arg(q, type), gone});
    // Keeps a card that already has a queue row from being queued a second time.
    const QString notQueued =
        QStringLiteral("customerid not in (select %1 from accqueue where ctranstype==\"CUSTOMER\")").arg(q);
    if (!supplier) {
        // ".F." would match no row, so the delete is skipped rather than run for nothing.
        if (gone != QLatin1String(".F."))
            server.Vardun_Query(remove);
        server.Vardun_Query(columns
                            + QStringLiteral("select customerid,\"CUSTOMER\",0,4,0,datetime() from customer where "
                                             "type=1 and %1 and %2")
                                  .arg(PendingCards(false, true), notQueued));
        server.Vardun_Query(mark);
        return;
    }
    // With a provider, the supplier statements run through ExecOleDbStatement in the same remove,
    // queue and mark order as for customers.
    if (Provider()) {
        if (gone != QLatin1String(".F."))
            ExecOleDbStatement(remove);
        ExecOleDbStatement(columns
                           + QStringLiteral("select customerid,\"CUSTOMER\",0,4,0,datetime() from customer where "
                                            "type=2 and %1 and %2")
                                 .arg(PendingCards(true, true), notQueued));
        ExecOleDbStatement(mark);
        return;
    }
    // Without the provider the queue keeps its rows: only suppliers not queued yet join it.
    DeleteTempTable(QStringLiteral("suppTmp"));
    // Its columns line up with the insert's column list (cparams, ctranstype, ncrc, npriority,
    // rev, tcreate), which the select * insert below relies on. This path adds no department
    // clause and removes no queue rows.
    server.Vardun_Query(
        QStringLiteral("select customerid as custId,\"CUSTOMER\",0,4,0,datetime() from customer where "
                       "customerid in (select i.supplier from suppinv i where i.supplier=customerid and "
                       "i.sinvposted={} and i.postit=.t. and i.sinvdate  >= {^2009/01/01}) and customerid "
                       "not in (select %1 from accqueue where ctranstype==\"CUSTOMER\") INTO CURSOR suppTmp")
            .arg(q));
    // The count only feeds the debug line.
    const qint64 count = server.Vardun_Query(QStringLiteral("select * from suppTmp"));
    Debug(QStringLiteral("Supplier Preload count: %1").arg(count));
    server.Vardun_Query(columns + QStringLiteral("SELECT * FROM suppTmp "));
    server.Vardun_Query(mark);
}

std::unique_ptr<TDataSet> TAcctVardun::FastSyncCards(TConduitItemClass cardClass, const QString& filter)
{
    const bool supplier = cardClass->InheritsFrom(TSupplier::StaticClass());
    // The cards are queued first, so the scan sees this call's new rows. The scan returns cards of
    // the type that have a queue row, limited in lock mode to pending cards and always by the
    // class's filter and the caller's. Cards this profile already posted are then dropped.
    QueueCards(cardClass);
    const QString q = QueueKeyExpression();
    // Supplier keys are matched on the trimmed key expression, customer keys on the expression as
    // it stands.
    const QString queued = supplier
        ? QStringLiteral("customerid in (select trim(%1) from accqueue where ctranstype==\"CUSTOMER\")").arg(q)
        : QStringLiteral("customerid in (select %1 from accqueue where ctranstype==\"CUSTOMER\")").arg(q);
    // The queue may keep rows other profiles still have to post: a lock-mode profile is offered
    // only the cards it is locked to.
    const bool lock = supplier ? LockSupplierLoadToPendingBill : LockCustomerLoadToPendingInvoice;
    // Departments limit customers always and suppliers only with a provider, matching QueueCards,
    // whose path without a provider has no department clause.
    const bool departments = !supplier || Provider();
    std::unique_ptr<TDataSet> rows = ScanView(
        QStringLiteral("select * from customer where ")
            + JoinConditions({supplier ? QStringLiteral("type=2") : QStringLiteral("type=1"), queued,
                              lock ? PendingCards(supplier, departments) : QString(),
                              supplier ? SupplierFilter : ClientFilter, filter}),
        QString(), QString());
    DropPostedByProfile(cardClass, *rows);
    return rows;
}

std::unique_ptr<TDataSet> TAcctVardun::FastSyncProducts(const QString& filter)
{
    const QString q = QueueKeyExpression();
    vardun::TVardunServer& server = Server();
    // Follows the card pattern with the kind "ITEM": products with a blank ap_listid are queued
    // and marked, queued products are scanned in productid order with both filters, and those this
    // profile posted are dropped. Products have no lock mode.
    server.Vardun_Query(QStringLiteral("insert into accqueue (cparams,ctranstype,ncrc,npriority,rev,tcreate) select "
                                       "productid,\"ITEM\",0,2,0,date() from product where ap_listid==\" \""));
    server.Vardun_Query(QStringLiteral("update product set ap_listid=productid where ap_listid==\" \" and productid in "
                                       "(select %1 from accqueue where ctranstype==\"ITEM\")")
                            .arg(q));
    std::unique_ptr<TDataSet> rows = ScanView(
        QStringLiteral("select * from product where ")
            + JoinConditions(
                {QStringLiteral("productid in (select %1 from accqueue where ctranstype==\"ITEM\")").arg(q),
                 ProductFilter, filter})
            + QStringLiteral(" order by productid"),
        QString(), QString());
    DropPostedByProfile(TProduct::StaticClass(), *rows);
    return rows;
}

// A queued record stays until every profile posted it; the profiles that already did would
// otherwise post it again at every scan.
void TAcctVardun::DropPostedByProfile(TConduitItemClass itemClass, TDataSet& rows)
{
    QSet<QString> posted;
    {
        // The inner block ends the cache object, releasing the lock before the rows are walked.
        TVardunCache cache(CacheFileName());
        const QString section = itemClass->ClassName();
        const QString mark = ProfileMark();
        // Keys are case-folded here and row keys are trimmed and case-folded below, so "abc" in
        // the cache matches a row key "ABC  ".
        for (const QString& key : cache.File().ReadSection(section))
            if (cache.File().ReadString(section, key, QString()).contains(mark, Qt::CaseInsensitive))
                posted << key.toCaseFolded();
    }
    // When this profile has posted nothing, the rows and their position are left untouched.
    if (posted.isEmpty())
        return;
    rows.First();
    // Next is called only when the row stays; a deleted row is not stepped past.
    while (!rows.Eof()) {
        if (posted.contains(getKey(itemClass, &rows).trimmed().toCaseFolded()))
            rows.Delete();
        else
            rows.Next();
    }
    // Rewinds so that the caller starts from the first kept row.
    rows.First();
}

// ---- several profiles and the posted marks -----------------------------------------------------------

bool TAcctVardun::AllProfilesPosted(TConduitItem* item)
{
    // Adds this profile's mark to the item's list and checks the list against every profile in the
    // Profiles section. With profiles A and B, B posting first stores "{B}" and returns false; A
    // posting next gives "{B} {A}", which holds both, so the key is deleted and true comes back.
    // An empty Profiles section returns true at once.
    TVardunCache cache(CacheFileName());
    TIniFile& file = cache.File();
    const QString section = item->ClassName();
    const QString key = item->KeyData();
    // Trimming drops the leading space when the list was empty, so the first entry is just the
    // mark.
    const QString list = (file.ReadString(section, key, QString()) + QLatin1Char(' ') + ProfileMark()).trimmed();
    bool remaining = false;
    for (const QString& profile : file.ReadSection(kProfiles))
        if (!list.contains(QLatin1Char('{') + profile + QLatin1Char('}'), Qt::CaseInsensitive))
            remaining = true;
    if (remaining) {
        file.WriteString(section, key, list);
        return false;
    }
    file.DeleteKey(section, key);
    return true;
}

bool TAcctVardun::MarkCardPosted(TCard* card)
{
    // The queue row goes only after every profile has posted the card; until then it stays for the
    // others and false comes back.
    if (!AllProfilesPosted(card))
        return false;
    // True only when a queue row was deleted.
    return Server().Vardun_Query(QStringLiteral("delete from accqueue where ctranstype=\"CUSTOMER\" and %1==%2")
                                     .arg(QueueKeyExpression(), VfpString(card->CardID)))
        > 0;
}

bool TAcctVardun::MarkProductPosted(TProduct* product)
{
    // Without FastProductSync, false comes back before the cache is touched, because the ||
    // short-circuits.
    if (!FastProductSync || !AllProfilesPosted(product))
        return false;
    return Server().Vardun_Query(QStringLiteral("delete from accqueue where ctranstype=\"ITEM\" and %1==%2")
                                     .arg(QueueKeyExpression(), VfpString(product->ID)))
        > 0;
}

// ---- stocktake ---------------------------------------------------------------------------------------

std::unique_ptr<TDataSet> TAcctVardun::GetStockMovementDataSet()
{
    // Reads the STOCKTAKE queue rows and folds rows with the same product, quantity and date text
    // into one STOCKMOVEMENT document. The first row gives DATE, REFERENCE, QUANTITY and FROM, a
    // later match sets TO to its LOCATION, and each row's line is appended to KEYS. The result is
    // an empty accqueue view with one appended row per movement, its cparams holding the document.
    struct TMovement {
        QString Product, Date;
        qint64 Quantity;
        std::unique_ptr<TXmlDocument> Doc;
    };
    std::vector<TMovement> movements;
    std::unique_ptr<TDataSet> rows = ScanView(
        QStringLiteral("select * from accqueue where ctranstype==PADR(\"STOCKTAKE\",LEN(ctranstype))"), QString(),
        QString());
    for (rows->First(); !rows->Eof(); rows->Next()) {
        const QString date = FormatDateTimeText(QStringLiteral(" "),
                                                rows->FieldByName(QStringLiteral("tcreate"))->AsDateTime());
        TXmlDocument params;
        // A row whose cparams is not readable XML is logged and skipped, so it joins no movement.
        try {
            params.LoadFromString(rows->FieldByName(QStringLiteral("cparams"))->AsString());
        } catch (const std::exception& e) {
            Debug(QStringLiteral("Stocktake entry skipped (") + ExceptionText(e) + QLatin1Char(')'));
            continue;
        }
        // A missing element reads as an empty string.
        auto value = [&](const char* name) {
            const TXmlElement* element = params.Root().Find(QLatin1String(name));
            return element ? element->Value() : QString();
        };
        const QString product = value("PRODUCTID");
        // A quantity that does not parse stays -1, so such rows still group with each other.
        qint64 quantity = -1;
        if (!TryStrToInt64(value("QUANTITY"), quantity))
            quantity = -1;
        QString line;
        // The whole queue row, with fields joined by "|", is kept in KEYS so that a movement lists
        // each queue row it came from.
        FormatRecordLine(rows.get(), QStringLiteral("|"), line, QStringLiteral("yyyy-mm-dd"), true, false);
        // A linear search over the movements so far; a row must match on all three values to
        // merge.
        auto same = std::find_if(movements.begin(), movements.end(), [&](const TMovement& m) {
            return m.Product == product && m.Quantity == quantity && m.Date == date;
        });
        if (same != movements.end()) {
            TXmlElement& root = same->Doc->Root();
            root.ItemNamed(QStringLiteral("TO"))->SetValue(value("LOCATION"));
            TXmlElement* keys = root.ItemNamed(QStringLiteral("KEYS"));
            keys->SetValue(keys->Value() + QLatin1Char('\n') + line);
            continue;
        }
        auto doc = std::make_unique<TXmlDocument>();
        TXmlElement& root = doc->Root();
        root.SetName(QStringLiteral("STOCKMOVEMENT"));
        root.Add(QStringLiteral("DATE"), date);
        root.Add(QStringLiteral("PRODUCTID"), product);
        root.Add(QStringLiteral("REFERENCE"), value("REFERENCE"));
        root.Add(QStringLiteral("QUANTITY"), value("QUANTITY"));
        root.Add(QStringLiteral("FROM"), value("LOCATION"));
        root.Add(QStringLiteral("KEYS"), line);
        movements.push_back({product, date, quantity, std::move(doc)});
    }
    // The ".f." condition selects no row, which gives an empty set with accqueue's columns to
    // append to.
    std::unique_ptr<TDataSet> result = ScanView(QStringLiteral("accqueue"), QStringLiteral(".f."), QString());
    for (const TMovement& movement : movements) {
        result->Append();
        result->FieldByName(QStringLiteral("cparams"))->SetAsString(movement.Doc->SaveToString());
        result->Post();
    }
    result->First();
    return result;
}
