#pragma once
// The Vardun plugin: the source side of the link. It reaches a Vardun data folder through the
// automation server (work areas, queries, expressions, job entry) and, when UseODBC is on, through
// the data provider for selections.
//
// The class is defined in several files, by topic:
//   Acct_Vardun_Options.h      the options, each with its default (TVardunOptions)
//   Acct_Vardun_Options.cpp    construction, the options' settings keys, LoadConfig/SaveConfig, error catalogue
//   Acct_Vardun_Connect.cpp    Connect, Disconnect, GetSystemSetting, the shared automation object
//   Acct_Vardun_Data.cpp       OpenView on both roads, tables, counters and single-value lookups
//   Acct_Vardun_Conditions.cpp TranslateFieldName, FormatCondition, BuildWhere
//   Acct_Vardun_Script.cpp     the script methods GetField and ExecSQL
//   Acct_Vardun_Dispatch.cpp   the routines of each record kind, and the capabilities read from them
//   Acct_Vardun_Select.cpp     the candidate rows, keys and versions of each record kind
//   Acct_Vardun_Queue.cpp      Vardun's accounting queue, fast sync and the cache file
//   Acct_Vardun_Cards.cpp      customers and suppliers, and SetField
//   Acct_Vardun_Employees.cpp  employees
//   Acct_Vardun_Codes.cpp      code lists
//   Acct_Vardun_Products.cpp   products and scripts
//   Acct_Vardun_Quotations.cpp quotations and their dated notes
//   Acct_Vardun_JobCards.cpp   job cards, read with their lines
//   Acct_Vardun_JobWriter.cpp  job cards written, with their tasks and lines
//   Acct_Vardun_JobLines.cpp   tasks, equipment, labour and material lines on their own
//   Acct_Vardun_Invoices.cpp   invoices, the account code of a line and the active departments
//   Acct_Vardun_Receipts.cpp   receipts
//   Config_Vardun.cpp          the settings frame
//   Acct_Vardun_Purchases.cpp  purchase orders
//   Acct_Vardun_Bills.cpp      supplier invoices, product translation, receiving against an order
//   Acct_Vardun_ShippingNotes.cpp  shipping notes received against their order
//   Acct_Vardun_Payments.cpp   supplier payments applied to supplier invoices
//   Acct_Vardun_Maintenance.cpp maintenance contracts with their sites, items and schedules
//   Acct_Vardun_COGS.cpp       cost-of-goods-sold entries
//   Acct_Vardun_Timesheets.cpp timesheets
//   Acct_Vardun_Assignments.cpp assignments
//   Acct_Vardun_Documents.cpp  linked documents copied into Vardun's document folder
// A record kind's routines go into a file of their own (Acct_Vardun_<Kind>.cpp) and into the
// dispatch table of Acct_Vardun_Dispatch.cpp.
#include "Acct_Base.h"
#include "Acct_Vardun_Cards.h"
#include "Acct_Vardun_Dispatch.h"
#include "Acct_Vardun_Invoices.h"
#include "Acct_Vardun_Options.h"
#include "Acct_Vardun_Quote.h"
#include "Acct_Vardun_Select.h"
#include "Acct_Vardun_Tables.h"
#include "Conduit_COGS.h"
#include "Errors.h"
#include <QDateTime>
#include <functional>
#include <memory>

namespace vardun {
class TVardunServer;
class TVardunProvider;
}
struct TVardunSession;
class TAssignment;
class TCard;
class TContact;
class TCustomCode;
class TCustomer;
class TDetailLine;
class TEmployee;
class TInvoice;
class TReceipt;
class TProduct;
class TScriptRecord;
class TJobCard;
class TJobCardEquipment;
class TJobCardLabour;
class TJobCardMaterial;
class TJobCardTask;
class TLinkedDocument;
class TMaintenance;
class TMaterialLine;
class TQuotation;
class TQuotationNotes;
class TTaskLine;
class TSupplier;
class TPurchase;
class TBill;
class TShippingNote;
class TPayment;

// The job, stage and variation an order line is charged to, as Vardun numbers them; 0 for none.
struct TVardunLineJob {
    qint64 Job = 0;
    int Stage = 0;
    int StageSeq = 0;
    int Variation = 0;
    int VariationSeq = 0;
};

// What lines received against an order take from it: the first stage of its contract job (0 and 0
// for other jobs) and the factor of its markup.
struct TVardunReceiving {
    int Stage = 0;
    int StageSeq = 0;
    double Markup = 1;
};
// An order line as Vardun held it before a delivery or an invoice was received on it: what the
// rest of a line received short or over is written from.
struct TVardunOrderLine {
    QString Description;
    QString TaxCode;
    QString Location;
    QString SiteID;
    double Ordered = 0;
    double Cost = 0;
    double Price = 0;
    double TaxRate = 0;
    qint64 Job = 0;
};
class TTimesheet;

// What one cost-of-goods scan has looked up of jobs and products (Acct_Vardun_COGS.cpp).
struct TVardunCOGSScan;
std::shared_ptr<TVardunCOGSScan> NewCOGSScan();
// The rows one receipt scan read at once and what it looked up (Acct_Vardun_Receipts.cpp).
struct TVardunReceiptScan;
std::shared_ptr<TVardunReceiptScan> NewReceiptScan();
// The suppliers one supplier-invoice scan read (Acct_Vardun_Bills.cpp).
struct TVardunBillScan;
std::shared_ptr<TVardunBillScan> NewBillScan();

// What Read gives for Key: read once for the whole scan when Known, the scan's record of what it
// read, is given; read every time when no scan runs.
template <class Map, class Read>
typename Map::mapped_type ReadOncePerScan(Map* known, const typename Map::key_type& key, Read read)
{
    if (known)
        if (const auto found = known->constFind(key); found != known->cend())
            return found.value();
    typename Map::mapped_type value = read();
    if (known)
        known->insert(key, value);
    return value;
}

class TAcctVardun : public TAccount, public TVardunOptions {
    TW_CLASS(TAccountClassInfo)
public:
    explicit TAcctVardun(TAcctData* owner);
    ~TAcctVardun() override;

    // ---- options: the members of TVardunOptions, and the category mapping ----
    TConduitCategories Categories;

    // ---- framework operations ----
    QVariant CallMethod(void* instance, const QString& classType, const QString& methodName,
                        QVariantList& params) override;
    void AddScriptFunctions(TScript* script) override;
    bool Connect() override;
    bool Disconnect() override;
    // The dataset of a query (Text: a table name or a select statement); a failed query is logged
    // and gives an empty dataset. The caller owns it.
    std::unique_ptr<TDataSet> OpenView(const QString& text, const QString& condition, const QString& order) override;
    QString TranslateFieldName(TConduitItemClass itemClass, const QString& propertyPath) override;
    QString FormatCondition(TConduitItemClass itemClass, const QString& fieldName, const QString& op,
                            const QVariant& value) override;
    // The trimmed text of a system setting of the data folder; empty for an unknown name.
    QVariant GetSystemSetting(const QString& name) override;
    static int SupportedOperationsOf(TConduitItemClass itemClass);
    // The settings frame (Config_Vardun.cpp).
    TConfig* CreateConfigFrame(QWidget* owner) override;
    void LoadConfig() override;
    void SaveConfig() override;
    QString BuildWhere(const TFilterConditions& conditions) override;
    // A record holding a value it cannot be read from or looked up by (EVardunValue) fails alone,
    // in the session log too; any other error while reading fails the scan of its kind (LoadConduit).
    bool LoadItem(TDataSet* dataSet, TConduitItem* item) override;
    // A kind whose records could not be read is not offered at all: what was read is dropped and
    // the scan raises the first error, which names the table and column.
    void LoadConduit(TConduit* conduit, TConduitAccount side) override;
    bool NewItem(TConduitItem* source, QString& keyData, QString& version) override;
    bool UpdateItem(TConduitItem* source, const QString& keyData, QString& version) override;
    bool DeleteItem(TConduitItem* source, const QString& keyData) override;
    void ItemPosted(TConduitItem* item, TConduitItem* other) override;

    // ---- record selection (the rows of Acct_Vardun_Select.cpp) ----
    // A failed selection or pre-load raises: the scan of that kind fails rather than reading as
    // nothing to post.
    std::unique_ptr<TDataSet> getDataSet(TConduitItemClass itemClass, const QString& filter) override;
    std::unique_ptr<TDataSet> GetMatchDataSet(TConduitItemClass itemClass, const QString& filter) override;
    QString getKey(TConduitItemClass itemClass, TDataSet* dataSet) override;
    QString getVersion(TConduitItemClass itemClass, TDataSet* dataSet) override;
    // Invoices and receipts hold the tables their loaders read open for the whole scan.
    void BeforeLoad(TConduit* conduit, TConduitAccount side) override;
    void AfterLoad(TConduit* conduit, TConduitAccount side) override;
    // The row of the record's class in the selection table; nullptr for a class it does not name.
    virtual const TVardunSelection* Selection(TConduitItemClass itemClass) const;
    // "(.T.)", or "i.dept IN ("CC1","CC2")" with the ticked departments when CategoryFiltering is on.
    QString DepartmentInClause() const;
    // "date()-<column>>=<TransDelay>": a transaction must have aged TransDelay days.
    QString DelayCondition(const QString& column) const;
    // The job types JobCardLoadService and JobCardLoadContract select, on servcard's own rows or,
    // for job lines, on the joined servcard; empty when both are on.
    QString JobTypeClause(bool jobLines) const;
    // "(.F.)" and one " OR (...)" per Include...Assignments option that is on.
    QString AssignmentClause() const;

    // ---- Vardun's accounting queue (Acct_Vardun_Queue.cpp) ----
    // "<program folder><display name>.cache"; see Acct_Vardun_Cache.h.
    QString CacheFileName() const;
    // How a condition names a queue row's key: "left(cparams,200)" with the data provider open,
    // else "cparams".
    QString QueueKeyExpression() const;
    // Queues every row of Table whose key (KeyExpression) is neither posted nor queued under
    // TransType, then the rows of Table that are queued, Condition joined.
    std::unique_ptr<TDataSet> OpenQueuedView(const QString& transType, const QString& table, const QString& condition,
                                             const QString& keyExpression);
    // Logs the key as posted and takes it off the queue; true when the log row was written.
    bool MarkQueuedPosted(const QString& transType, const QString& key);
    // MarkQueuedPosted for the row of Table whose seq is Key; false, and nothing written, when Key
    // names no row.
    bool MarkRowPosted(const QString& transType, const QString& table, const QString& key);
    // Records in the cache file that this profile posted the record; true once every profile that
    // ever connected has (its entry is then removed).
    bool AllProfilesPosted(TConduitItem* item);
    // Take a posted card or product off the queue once every profile posted it; false when its
    // queue row stays (not every profile posted it, or it was not queued).
    bool MarkCardPosted(TCard* card);
    bool MarkProductPosted(TProduct* product);
    // Vardun's stocktake rows, two rows of one move (same product, quantity and time) as one row.
    std::unique_ptr<TDataSet> GetStockMovementDataSet();
    // The queued customers, suppliers and products, after queueing those not yet seen.
    std::unique_ptr<TDataSet> FastSyncCards(TConduitItemClass cardClass, const QString& filter);
    std::unique_ptr<TDataSet> FastSyncProducts(const QString& filter);

    // ---- record routines (the rows of Acct_Vardun_Dispatch.cpp) ----
    // An update of a kind without an Update routine here is written by its New routine, which finds
    // the row by the key it is given.

    // Customers and suppliers (Acct_Vardun_Cards.cpp).
    bool LoadCustomer(TDataSet* dataSet, TCustomer* customer);
    bool LoadSupplier(TDataSet* dataSet, TSupplier* supplier);
    void LoadCard(TDataSet* dataSet, TCard* card, bool withContacts);
    // LoadCard in two steps: what it reads from Vardun besides the row, then the card from both.
    TVardunCardRows ReadCardRows(TDataSet* dataSet, bool withContacts);
    void FillCard(TDataSet* dataSet, TCard* card, const TVardunCardRows& rows);
    void LoadCardContacts(TDataSet* dataSet, TContact* contact);
    // Writes the card into the current customer row; WriteAll false writes only the listed columns.
    void WriteCardFields(TCard* card, bool writeAll);
    bool NewCustomer(TCustomer* customer, QString& key, QString& version);
    bool DeleteCustomer(TCustomer* customer, const QString& key);
    bool NewSupplier(TSupplier* supplier, QString& key, QString& version);
    bool UpdateSupplier(TSupplier* supplier, const QString& key, QString& version);
    bool DeleteSupplier(TSupplier* supplier, const QString& key);
    // One column of the current row of an open table, unless WriteAll is false and FieldList does
    // not list the column; a value Vardun refuses is logged and skipped. True when written.
    bool SetField(const QStringList& fieldList, const QString& table, bool writeAll, const QVariant& value,
                  const QString& column);
    // The current row of an open table holds Value in Column already, as Vardun keeps it (texts
    // without their padding and line-break kind, times to the second): writing it would change nothing.
    bool Holds(const QString& table, const QString& column, const QVariant& value);
    // The columns of Wanted whose value differs from Held's value of that column, through SetField:
    // what a writer writes into a row it found, Held being its columns for the row as read.
    void SetChangedFields(const QStringList& fieldList, const QString& table, bool writeAll,
                          const TVardunColumns& wanted, const TVardunColumns& held);

    // Employees (Acct_Vardun_Employees.cpp).
    bool LoadEmployee(TDataSet* dataSet, TEmployee* employee);
    bool NewEmployee(TEmployee* employee, QString& key, QString& version);
    bool UpdateEmployee(TEmployee* employee, const QString& key, QString& version);
    bool DeleteEmployee(TEmployee* employee, const QString& key);
    // An employee ID not yet in use, made from the name and within the column's width.
    QString FreeEmployeeID(TEmployee* employee);

    // Code lists (Acct_Vardun_Codes.cpp): one row of the code table per code, the kind's own
    // columns chosen by its class. The key is the row's codeid, the version its rev.
    bool LoadCode(TDataSet* dataSet, TCustomCode* code);
    bool NewCode(TCustomCode* code, QString& key, QString& version);
    bool DeleteCode(TCustomCode* code, const QString& key);

    // Products and scripts (Acct_Vardun_Products.cpp).
    bool LoadProduct(TDataSet* dataSet, TProduct* product);
    bool NewProduct(TProduct* product, QString& key, QString& version);
    bool DeleteProduct(TProduct* product, const QString& key);
    bool LoadScript(TDataSet* dataSet, TScriptRecord* script);
    bool NewScript(TScriptRecord* script, QString& key, QString& version);
    bool DeleteScript(TScriptRecord* script, const QString& key);

    // Quotations (Acct_Vardun_Quotations.cpp): servcard rows whose quote flag is set. The key is
    // servcardid, the version rev.
    bool LoadQuotation(TDataSet* dataSet, TQuotation* quotation);
    // Appends the notes of a servreques text: a line "dd/mm/yyyy hh:nn user: text" starts a note,
    // the lines after it continue it. Text before the first such line is a note of DefaultUser at
    // DefaultDate (cut to the minute).
    void ParseJobNotes(const QString& text, const QString& defaultUser, TQuotationNotes* notes, TDateTime defaultDate);
    // The quotation's notes gain those already stored in Vardun and come back sorted by date.
    bool NewQuotation(TQuotation* quotation, QString& key, QString& version);
    bool DeleteQuotation(TQuotation* quotation, const QString& key);
    // Stamps the quotation posted and drops its link; false when it was not stamped.
    bool MarkQuotationPosted(TQuotation* quotation);

    // Job cards, read (Acct_Vardun_JobCards.cpp) and written (Acct_Vardun_JobWriter.cpp). The key
    // is servcardid, the version the column JobCardVersionField names.
    bool LoadJobCard(TDataSet* dataSet, TJobCard* jobCard);
    // The customer, billing and site cards of a job or quotation row (Job: the record they belong
    // to). A row without a siteid has its site in its own address and contact columns.
    void LoadJobCards(TDataSet* dataSet, TConduitItem* job, TCustomer& customer, TCustomer& account, TCustomer& site);
    // Writes the job row, then its tasks and lines; a line Vardun already holds for the job is
    // written over its row. A new job that fails once saved is removed again with all written for
    // it. Another writer may call it: it closes only the tables it opened and commits only what it
    // wrote.
    bool NewJobCard(TJobCard* jobCard, QString& key, QString& version);
    bool DeleteJobCard(TJobCard* jobCard, const QString& key);
    // Stamps a completed job card posted and drops its link; false when it was not stamped.
    bool MarkJobCardPosted(TJobCard* jobCard);
    // A stage ("3", or "<job>.3.0") or a variation ("3.2", or "<job>.3.2") of the task line's job,
    // added when missing, with its two cost-centre rows.
    bool WriteJobTask(TTaskLine* task);
    void WriteStageCostCentre(qint64 job, int stageSeq, int variationSeq, const QString& costCentre, double price,
                              double estimatedCost);

    // Job lines on their own (Acct_Vardun_JobLines.cpp). Equipment, labour and material lines are
    // keyed by their row's seq, versioned by its rev; a task by "<job>.<stage>.<variation>".
    bool LoadJobCardTask(TDataSet* dataSet, TJobCardTask* task);
    bool LoadJobCardEquipment(TDataSet* dataSet, TJobCardEquipment* equipment);
    bool LoadJobCardLabour(TDataSet* dataSet, TJobCardLabour* labour);
    bool LoadJobCardMaterial(TDataSet* dataSet, TJobCardMaterial* material);
    bool NewJobCardEquipment(TJobCardEquipment* equipment, QString& key, QString& version);
    bool DeleteJobCardEquipment(TJobCardEquipment* equipment, const QString& key);
    // False, with "Job <n> has no customer", for a job without a customer.
    bool NewJobCardLabour(TJobCardLabour* labour, QString& key, QString& version);
    bool DeleteJobCardLabour(TJobCardLabour* labour, const QString& key);
    // False, with the reason, when Vardun refuses the row twice (it is then discarded).
    bool NewJobCardMaterial(TJobCardMaterial* material, QString& key, QString& version);
    bool DeleteJobCardMaterial(TJobCardMaterial* material, const QString& key);
    // Invoices (Acct_Vardun_Invoices.cpp). A load that cannot read a line raises, so the invoice
    // is left out of the scan and offered again rather than posted short.
    bool LoadInvoice(TDataSet* dataSet, TInvoice* invoice);
    bool NewInvoice(TInvoice* invoice, QString& key, QString& version);
    // Stamps the invoice posted; false when it was not (an incoming invoice with
    // MarkIncomingInvoicesAsPosted off, no such invoice, or a refused commit).
    bool MarkInvoicePosted(TInvoice* invoice);
    // A line with the job's department, account and location; QtyBilled 1, Price and Total the
    // amount, its tax Rate % of it.
    TDetailLine* AddInvoiceLine(TInvoice* invoice, const TVardunInvoiceJob& job, TTransactionCode code,
                                const QString& description, const QString& taxCode, double amount, double rate);
    // The line's own account when it has one, else the account of the transaction code in the
    // department's category, else in the default category.
    QString LineAccountCode(TTransactionCode code, const QString& department,
                            const QString& ownAccount = QString()) const;
    // True when CategoryFiltering is off or the department is ticked in ActiveCategories.
    bool IsCategoryActive(const QString& department) const;

    // Receipts (Acct_Vardun_Receipts.cpp).
    bool LoadReceipt(TDataSet* dataSet, TReceipt* receipt);
    // The batch's rows of cash or payment: those the receipt scan read, else a view of the batch.
    std::unique_ptr<TDataSet> BatchRows(const QString& table, const QString& batch, const QString& order);
    // Writes the whole batch or, after a failed check or a refused write, nothing.
    bool NewReceipt(TReceipt* receipt, QString& key, QString& version);
    // False when no cash row was stamped (an incoming batch with MarkIncomingReceiptsAsPosted off,
    // or none unposted).
    bool MarkReceiptPosted(TReceipt* receipt);
    // The characters 0-9 of Text, in order.
    static QString DigitsOnly(const QString& text);

    // Purchase orders (Acct_Vardun_Purchases.cpp): orders rows of the ORDER queue, keyed by seq.
    bool LoadPurchase(TDataSet* dataSet, TPurchase* purchase);
    // Line Index (from 0) of the order: its job, stage and variation numbers, and an error for each
    // one that cannot be found. False when an error was added.
    bool ValidatePurchaseLines(TPurchase* purchase, int index, TVardunLineJob& numbers);
    // Writes the order, or nothing when a line does not check out or the order number is another
    // supplier's. An order written again is updated: its lines are found among its rows, not added again.
    bool NewPurchase(TPurchase* purchase, QString& key, QString& version);
    // Logs the order as posted and takes it off the ORDER queue; false when its key names no order.
    bool MarkPurchasePosted(TPurchase* purchase);

    // Supplier invoices (Acct_Vardun_Bills.cpp): suppinv rows, keyed by sinvseq. False when the
    // bill has no line to post.
    bool LoadBill(TDataSet* dataSet, TBill* bill);
    // Receives the bill's lines against its order; writes nothing unless every check passed, and
    // then either all of it or, when Vardun refuses a row, nothing.
    bool NewBill(TBill* bill, QString& key, QString& version);
    // Stamps the bill posted; false when it was not (an incoming bill with MarkIncomingBillsAsPosted
    // off, no such bill, or a refused commit).
    bool MarkBillPosted(TBill* bill);
    // The product ID of a product ID, an alternate code or (on versions above "6.6") a bar code;
    // the text itself when none matches.
    QString TranslateProduct(const QString& text);
    // Why the purchase order Condition names (orders open) takes nothing from supplier CardID
    // (upper case): as catalogue codes from Base, Base no such order, +1 another supplier's, +2
    // closed, +3 on hold, +4 not authorised (checked only with Authorisation); 0 when it takes
    // it. The order stays the current orders row.
    int OrderRefusal(const QString& condition, const QString& cardID, bool authorisation, int base);
    // From the current orders row: its contract job's first stage and its markup.
    TVardunReceiving PrepareReceiving();
    // The current ordet row.
    TVardunOrderLine ReadOrderLine();
    // v_find("defploc"), trimmed; empty when the setting is unknown.
    QString DefaultProductLocation();

    // Shipping notes (Acct_Vardun_ShippingNotes.cpp), received against their order; all or nothing.
    bool ReceiveShippingNote(TShippingNote* note, QString& key, QString& version);

    // Supplier payments (Acct_Vardun_Payments.cpp), added to the amounts paid of the supplier
    // invoices they match; all or nothing.
    bool NewPayment(TPayment* payment, QString& key, QString& version);
    // Trimmed; with AlwaysTrimIncomingPaymentInvoices also without leading zeros (one character stays).
    QString TrimPaymentInvoiceNumber(const QString& text) const;
    // Maintenance contracts (Acct_Vardun_Maintenance.cpp): a maintain row with its sites, the items
    // at each site and their schedules. Read as the selection's raw row only; never deleted here.
    bool LoadMaintenance(TDataSet* dataSet, TMaintenance* contract);
    // The contract is found by its ID, not by the key it was posted with. Sites and items are
    // matched by customer and serial; items the record no longer lists are removed from the site.
    // Schedules with an expiry end the site's first of their type; open ones are matched among the
    // site's open rows by type (and period), else added.
    // Key: the contract's key column as stored; version: the row's rev.
    bool NewMaintenance(TMaintenance* contract, QString& key, QString& version);
    bool DeleteMaintenance(TMaintenance* contract, const QString& key);

    // Cost of goods sold (Acct_Vardun_COGS.cpp): one unposted part line each, valued at cost. False
    // (with the reason in the debug log) when the line's department is inactive or COGSType holds
    // the entry back.
    bool LoadCOGS(TDataSet* dataSet, TCOGS* entry);
    // Stamps the part line posted; false when it was not (not the side the entry was posted from,
    // no such line, or a refused commit).
    bool MarkCOGSPosted(TCOGS* entry);

    // Timesheets (Acct_Vardun_Timesheets.cpp): time rows of the TIMESHEET queue.
    bool LoadTimesheet(TDataSet* dataSet, TTimesheet* timesheet);
    // Logs the row as posted and takes it off the queue; false when its key names no time row.
    bool MarkTimesheetPosted(TTimesheet* timesheet);

    // Assignments (Acct_Vardun_Assignments.cpp): assignment rows with their job's customer and site.
    bool LoadAssignment(TDataSet* dataSet, TAssignment* assignment);
    // Writes the row found by the record's ID (a new row when there is none), then its equipment,
    // labour and parts over the job's rows they match (as a job card's lines), and its documents.
    // A line or document that is not written fails the record; a new row is then taken back.
    bool NewAssignment(TAssignment* assignment, QString& key, QString& version);
    // As NewAssignment; a record without an ID is found by Key.
    bool UpdateAssignment(TAssignment* assignment, const QString& key, QString& version);
    // Assignments are never deleted through the plugin: always false.
    bool DeleteAssignment(TAssignment* assignment, const QString& key);

    // Linked documents (Acct_Vardun_Documents.cpp). Copies a document into Vardun's document folder
    // under a free name made from the base of its file name, and links it to a record (Kind "J": a
    // job, Key its servcard seq). Raises when the name is unusable or the file or row cannot be
    // written; a file whose row was not written is removed again.
    void AddLinkDocument(TLinkedDocument* document, const QString& kind, const QString& key);
    // DEFLINKDOCDIR when it names an existing folder, else the data folder; with a trailing "/".
    QString LinkDocumentFolder();
    // The first of Folder + "Name.ext", "Name (1).ext", "Name (2).ext" ... that does not exist.
    static QString FreeDocumentName(const QString& folder, const QString& fileName);

    // ---- data access ----
    // The first five characters of the VERSION setting as a number; 0 when they are not one.
    double VersionNumber();
    // The automation object of this plugin's data folder; EVardunError when not logged in.
    vardun::TVardunServer& Server();
    // The data provider when it is open and UseODBC is on; nullptr otherwise.
    vardun::TVardunProvider* Provider() const;
    bool OpenTable(const QString& table);
    bool OpenTableAs(const QString& table, const QString& alias, const QString& order);
    // As OpenView, but a failed query raises EVardunError with its message: for the scan, where an
    // empty answer would read as "nothing to post".
    std::unique_ptr<TDataSet> ScanView(const QString& text, const QString& condition, const QString& order);
    // As ScanView on the automation road, but the rows are copied as the reader reaches them: for a
    // scan that reads forward once, so that it never holds them all. The view's table stays open
    // until the last row is read or the rows are dropped.
    std::unique_ptr<TDataSet> FedScanView(const QString& text, const QString& condition, const QString& order);
    // For the rows of such a view: the next Count rows of its table from where it stands, appended
    // to Data; and the table closed and removed.
    void CopyTempTableRows(const QString& name, const QStringList& columns, TMemData& data, qint64 count);
    void CloseViewTable(const QString& name);
    // Runs a statement on the data provider when UseODBC is on and the provider is open.
    void ExecOleDbStatement(const QString& sql);
    // Deletes the files Name.* of the data folder, and with them the table; never raises.
    void DeleteTempTable(const QString& name);
    // Makes Vardun drop the tables of these names whose files were deleted; never raises.
    void ForgetTempTables(const QStringList& names);
    // Deletes the files of the temporary tables of processes that no longer run (their names carry
    // the process id); the base names of the tables they held.
    QStringList DeleteStaleTempFiles();
    // Numbers the rows of Table whose Field is 0; errors are logged, never raised.
    void RunFillSeq(const QString& table, const QString& field);
    // Gives the current (new) row of Table the next number of its counter: contacts.seq,
    // suppinv.sinvseq, mainsite.siteseq. Other tables get nothing. Raises when the counter is missing.
    void AssignNextNumber(const QString& table);
    // The rate of a tax code; 0 for an unknown code.
    double GetTaxRate(const QString& code);
    // Vardun's customerid of the card whose KeyField column holds KeyValue; empty when none.
    QString LookupCardID(const QString& keyField, const QString& keyValue);
    // Stage and variation numbers of a job and their sequence keys; 0 when not found. A JobID that
    // is not a number looks for job 0.
    int StageSeqOf(const QString& jobID, int stage);
    int VariationSeqOf(const QString& jobID, int stage, int variation);
    int StageNoOf(const QString& jobID, int stageSeq);
    int VariationNoOf(const QString& jobID, int stageSeq, int variationSeq);
    // A column of the first row whose KeyField equals KeyValue. KeyValue is the raw value: text is
    // quoted here, numbers go in as numbers.
    QVariant GetField(const QString& table, const QString& fieldName, const QString& keyField,
                      const QVariant& keyValue);
    // The rows of Vardun's code table for a code class, Filter joined as a further condition.
    std::unique_ptr<TDataSet> CodeListView(TConduitItemClass codeClass, const QString& filter);
    // The type text of a code class's rows in Vardun's code table; empty (and a debug line) for none.
    QString CodeSectionName(TConduitItemClass codeClass);
    static QString CodeSectionNameOf(TConduitItemClass codeClass);

    // For a date Column of Table that read as none in the row Condition selects: raises
    // EVardunReadValue when Vardun holds something there that is not a date (text, which every road
    // reads as no date).
    void CheckNoDate(const QString& table, const QString& column, const QString& condition);
    // A number of the current row of a work area (Alias, on Table; Condition selects that row). The
    // automation server reads text as 0: a 0 is checked against what Vardun stores, and text there,
    // or an infinity, raises EReadValue naming the table, the column and the value.
    double RowNumber(const QString& alias, const QString& table, const QString& column, const QString& condition);

    // The plugin's current date and time, also that of date() and datetime() inside Vardun.
    static QDateTime Now();
    // Tests: a fixed clock for every plugin object and its data folder; an empty function restores the system clock.
    static void SetClock(std::function<QDateTime()> clock);
    // The name prefix of this process's temporary tables ("TEMPPOST<pid>_"), and the number the
    // next one gets.
    static QString TempTablePrefix();
    static int TempTableCounter();

    // The row of the record's nearest class that has the operation (opRead for a load); nullptr
    // when none.
    virtual const TVardunRoute* Route(TConduitItemClass itemClass, int operation) const;

protected:
    // The posted mark of a record after its post; empty when it gets the sync-table link.
    virtual TVardunMark PostedMark(TConduitItem* item) const;

private:
    friend class TVardunTables;
    std::unique_ptr<TDataSet> View(const QString& text, const QString& condition, const QString& order, bool raise);
    std::unique_ptr<TDataSet> ProviderView(const QString& text, const QString& condition, const QString& order,
                                           bool raise);
    std::unique_ptr<TDataSet> AutomationView(const QString& text, const QString& condition, const QString& order,
                                             bool raise, bool fed = false);
    // The view table's columns as fields of Data (opened), Columns the names read (empty for one left
    // out), and the table at its first row; its row count.
    qint64 StartTempTableCopy(const QString& name, TMemData& data, QStringList& columns);
    void CopyTempTable(const QString& name, TMemData& data);
    void CheckDataFolder() const;
    bool ConnectSteps();
    bool ReadBill(TDataSet* dataSet, TBill& bill);
    void ReleaseSession();
    QString SessionKey() const;
    int TableInteger(const QString& table, const QString& condition, const QString& column);
    bool WriteCard(TCard* card, bool supplier, const QString& locateColumn, QString& key, QString& version);
    void WriteCardContacts(TCard* card, const QString& id);
    bool WriteEmployee(TEmployee* employee, const QString& storedKey, QString& key, QString& version);
    bool WriteProduct(TProduct* product, const QString& givenKey, QString& key, QString& version);
    bool WriteScript(TScriptRecord* script, const QString& givenKey, QString& key, QString& version);
    void QueueCards(TConduitItemClass cardClass);
    QString PostedByOtherProfiles(TConduitItemClass cardClass);
    QString PendingCards(bool supplier, bool withDepartments) const;
    // Drops the rows whose key the cache file lists as posted by this profile.
    void DropPostedByProfile(TConduitItemClass itemClass, TDataSet& rows);
    void CloseLoadTables();
    // A record of the scan in progress that fails: the debug line, the session log and the scan's
    // outcome name it with Message.
    void FailLoadedRecord(TConduitItem* item, const QString& message);
    // The settings and, for the invoices it covers, the lines of the invoice scan in progress.
    const TVardunInvoiceScan::TSettings& InvoiceSettings();
    TVardunInvoiceScan* InvoiceLines();
    void InvoiceLinesFrom(TVardunInvoiceScan& scan, qint64 invoice);

    std::shared_ptr<TVardunSession> m_session;
    // Within UpdateItem: a writer that finds the row takes from the record only what it gives
    // (RecordMerge.h); a new record is written whole.
    bool m_updating = false;
    std::unique_ptr<vardun::TVardunProvider> m_provider;
    QStringList m_loadTables; // opened by BeforeLoad, closed by AfterLoad
    std::unique_ptr<TVardunInvoiceScan> m_invoiceScan; // from BeforeLoad to AfterLoad of invoices
    std::shared_ptr<TVardunCOGSScan> m_cogsScan; // from BeforeLoad to AfterLoad of cost of goods
    std::shared_ptr<TVardunReceiptScan> m_receiptScan; // from BeforeLoad to AfterLoad of receipts
    std::shared_ptr<TVardunBillScan> m_billScan; // from BeforeLoad to AfterLoad of supplier invoices
    // Lives as long as the plugin: rows fed from a view table find out whether it still does.
    std::shared_ptr<char> m_lifetime = std::make_shared<char>();
    TVardunInvoiceScan::TSettings m_invoiceSettings; // outside a scan: read for each invoice
    // The conduit whose records LoadConduit is reading, and the first error that kept one unread.
    struct TLoading {
        TConduit* Conduit = nullptr;
        QString Failure;
    } m_loading;
};

// Money to the cent as Vardun stores it: half away from zero on the decimal value (12.345 gives 12.35).
double VardunCents(double value);

// An amount or a date of a record as it was read, with the name a message gives it.
struct TVardunReadValue {
    QString Field;
    double Value;
    bool Date = false;
};
// Raises EVardunReadValue for the first amount that is not a number, or date that is not one of the
// years 1 to 9999 (0, no date, is one).
void CheckReadValues(const QList<TVardunReadValue>& values);
// The dates and amounts of an invoice or a supplier invoice as read, its lines' named "Line 2 Total".
template <class Document>
QList<TVardunReadValue> DocumentValues(const Document& d)
{
    QList<TVardunReadValue> values{{QStringLiteral("Date"), d.Date, true},
                                   {QStringLiteral("DueDate"), d.DueDate, true},
                                   {QStringLiteral("ExTotal"), d.ExTotal},
                                   {QStringLiteral("TaxTotal"), d.TaxTotal},
                                   {QStringLiteral("IncTotal"), d.IncTotal}};
    for (int i = 0; i < d.Lines.Count(); ++i) {
        const auto& line = *d.Lines[i];
        const QString name = QStringLiteral("Line %1 ").arg(i + 1);
        values << TVardunReadValue{name + QStringLiteral("QtyBilled"), line.QtyBilled}
               << TVardunReadValue{name + QStringLiteral("Price"), line.Price}
               << TVardunReadValue{name + QStringLiteral("Total"), line.Total}
               << TVardunReadValue{name + QStringLiteral("TaxAmount"), line.TaxAmount};
    }
    return values;
}

// Adds Text's condition to a select statement: " where Condition" when it has no WHERE clause of
// its own, else its clause and Condition, each in parentheses. The condition goes before an
// ORDER BY, GROUP BY, HAVING, UNION or INTO clause; nested selects are not looked into.
QString AddCondition(const QString& statement, const QString& condition);
// True when the statement has an ORDER BY clause of its own (outside nested selects and literals).
bool HasOrderClause(const QString& statement);
