#pragma once
// The MYOB plugin: a MYOB company file reached through the MYOB ODBC driver (the ADO-shaped objects
// of peers/myob). The class is defined in one file per topic:
//   Acct_MYOB.cpp           the class, its construction and registration
//   Acct_MYOB_Options.h     the options and their defaults
//   Acct_MYOB_Config.cpp    the options' keys in the settings file
//   Acct_MYOB_Connect.cpp   Connect, Disconnect, system settings, region words, definition file
//   Acct_MYOB_Sql.cpp       reads, writes, transactions, import errors, statement text, archive
//   Acct_MYOB_Filter.cpp    filter terms in MYOB's SQL dialect
//   Acct_MYOB_Select.cpp    record kinds, candidate rows, keys, versions, read-back
//   Acct_MYOB_Caches.cpp    tax-code, account and payment-method lookups
//   Acct_MYOB_Dispatch.cpp  LoadItem, NewItem, UpdateItem and DeleteItem by record kind
//   Acct_MYOB_Cards.cpp     customers, suppliers, employees; finding a card
//   Acct_MYOB_Items.cpp     products, labour codes, scripts, product codes; pictures
//   Acct_MYOB_Accounts.cpp  GL accounts, tax codes, payment methods, categories
//   Acct_MYOB_Purchases.cpp supplier invoices as service purchases
//   Acct_MYOB_Journals.cpp  cost-of-goods-sold entries as journals; the notes of records being written
//   Acct_MYOB_Sales.cpp     sales as invoices; invoices as service, item or time-billing sales
//   Acct_MYOB_Receipts.cpp  customer payments as receipts, receipts as payments or prepayments;
//                           supplier payments
//   Acct_MYOB_Jobs.cpp      jobs as job cards; job cards as jobs with an invoice, or as sales
//   Acct_MYOB_Amounts.cpp   cents, due days and account numbers of import rows; values MYOB can hold
//   Config_MYOB.cpp         the settings frame
// A record kind adds a file of its own and its row in the dispatch table.
//
// A writer of one statement lets ExecuteSQL open and close the transaction:
//     if (!ExecuteSQL(BuildInsertAll(table.get(), "import_accounts", QString()), true))
//         return false;                                   // Errors() says why
// A writer of several statements keeps them in one TMyobTransaction, so that every row's errors
// are reported and a document is never half kept.
#include "Acct_Base.h"
#include "Acct_MYOB_Options.h"
#include "Acct_MYOB_Rows.h"
#include "Errors.h"
#include <QHash>
#include <QMap>
#include <optional>

namespace Ado {
class Connection;
class Fields;
}
class TBill;
class TCard;
class TCategoryCode;
class TCOGS;
class TContactAddress;
class TCustomer;
class TEmployee;
class TGLCode;
class TInvoice;
class TJobCard;
class TLabourCode;
class TPayment;
class TPaymentCode;
class TProduct;
class TProductCode;
class TReceipt;
class TScriptRecord;
class TSupplier;
class TTaxCode;

// Table and column words that differ between the regions of company files.
struct TMyobRegion {
    QString Name; // AUS, NZ, UK, SG, MY ... as the company file gives it
    QString TaxPrefix; // "tax", or "vat" (UK)
    QString CityColumn; // "city", or "town" (UK)
    QString StateColumn; // "state", or "county" (UK)
    QString FreightWord; // "freight", or "carriage" (UK)
    QString CategoryTable; // "costcentres", or "categories" (SG)
    QString CategoryCodeColumn;
    QString CategoryNameColumn;
    QString CategoryIDColumn;
    // Name upper-cased and trimmed; the words of every region but UK and SG for anything else.
    static TMyobRegion Of(const QString& name);
};

// One tax subtotal of an invoice being written.
struct TTaxGroup {
    QString TaxCode; // at most 20 characters
    double Total = 0;
    double Rate = 0; // percent
};
using TTaxGroupList = QList<TTaxGroup>;
// Amount rounded to cents joins the group of the same code (letter case counts) and rate.
void AddTaxGroup(const QString& taxCode, double amount, double rate, TTaxGroupList& groups);
double TaxGroupsTotal(const TTaxGroupList& groups);

class TMyobTransaction;

// An amount or a date of a record, named as a writer checks it before anything is sent.
struct TNamedValue {
    QString Field;
    double Value;
    bool Date = false;
};

// A sale checked and laid out as import rows, not yet sent.
struct TPreparedSale {
    std::unique_ptr<TMemData> Rows;
    QString Table;
    QString Number; // empty: MYOB numbers the sale
    qint64 CardRecordID = 0;
    qint64 LastSaleID = 0; // the newest sale before this one, when MYOB numbers it
    qint64 TotalCents = 0; // the lines as written, tax included
    QString DisplayName;
    QString What;
    myob_rows::TDocumentFigures Figures; // card, date, total and lines as written
    bool FoundWritten = false; // MYOB holds this very sale already: nothing is sent
};

// The options are members of the plugin (Acct_MYOB_Options.h).
class TAcctMYOB : public TAccount, public TMyobOptions {
    TW_CLASS(TAccountClassInfo)
public:
    explicit TAcctMYOB(TAcctData* owner);
    ~TAcctMYOB() override;

    // The class function SupportedOperations.
    static int Supported(TConduitItemClass itemClass);

    // --- TAccount ---
    bool Connect() override;
    // Closes the connection (its errors are ignored) and ends every transaction of the plugin.
    bool Disconnect() override;
    // Every row of a table, view or SELECT statement, copied into a TMemData on its first row.
    // A statement the driver rejects raises Ado::EOleException.
    std::unique_ptr<TDataSet> OpenView(const QString& tableOrStatement, const QString& condition,
                                       const QString& order) override;
    QString TranslateFieldName(TConduitItemClass itemClass, const QString& propertyPath) override;
    QString FormatCondition(TConduitItemClass itemClass, const QString& fieldName, const QString& op,
                            const QVariant& value) override;
    int GetSupportedOperations(TConduitItemClass itemClass) override;
    // COMPANY, REGION, PRODUCT and VERSION of the company file; the base answer for other names.
    QVariant GetSystemSetting(const QString& name) override;
    // The MYOB settings frame (Config_MYOB).
    TConfig* CreateConfigFrame(QWidget* owner) override;
    void LoadConfig() override;
    void SaveConfig() override;
    QString BuildWhere(const TFilterConditions& conditions) override;
    QString getKey(TConduitItemClass itemClass, TDataSet* dataSet) override;
    QString getVersion(TConduitItemClass itemClass, TDataSet* dataSet) override;
    // Nullptr for a kind the plugin does not read.
    std::unique_ptr<TDataSet> getDataSet(TConduitItemClass itemClass, const QString& filter) override;
    void BeforeLoad(TConduit* conduit, TConduitAccount side) override;
    void AfterLoad(TConduit* conduit, TConduitAccount side) override;
    bool LoadItem(TDataSet* dataSet, TConduitItem* item) override;
    bool NewItem(TConduitItem* source, QString& keyData, QString& version) override;
    bool UpdateItem(TConduitItem* source, const QString& keyData, QString& version) override;
    bool DeleteItem(TConduitItem* source, const QString& keyData) override;
    // Also keeps the link of a prepayment's credit sale written with the receipt.
    void ItemPosted(TConduitItem* item, TConduitItem* other) override;

    // --- state ---
    const TMyobRegion& Region() const { return m_region; }
    void SetRegion(const QString& name) { m_region = TMyobRegion::Of(name); }
    // Set by Connect when UseCardID is; nothing clears it while the plugin lives.
    bool IdentifyByCardID() const { return m_identifyByCardID; }
    int TransactionDepth() const { return m_transactionDepth; }
    bool StartupWaitDone() const { return m_startupWaitDone; }
    // The open connection, or nullptr.
    Ado::Connection* Connection() const;
    // The connection string of a driver, values in braces; Masked shows PWD and KEY as "****".
    QString ConnectionString(const QString& driverName, bool masked) const;

    // --- SQL layer ---
    // Opens the plugin's transaction, or nests in the open one.
    void BeginTransaction();
    // Leaves one level; the outermost commits. False, with the reason added to Errors(), when the
    // commit raised (the transaction is rolled back then) or reported records the driver dropped.
    bool EndTransaction();
    // Rolls back the whole transaction at any depth; the depth is 0 afterwards.
    void RollbackTransaction();
    // Counts the rollbacks, so that a nested writer's rollback is seen by the writers around it.
    int RollbackCount() const { return m_rollbacks; }
    // Executes one statement after clearing Errors(); true when Errors() is empty afterwards. With
    // OwnTransaction the statement is committed when it succeeded and rolled back when it failed.
    bool ExecuteSQL(const QString& statement, bool ownTransaction);
    // Rewrites Errors() from the connection's error list (DefaultText: the text of number 0, the
    // message of the exception being reported). With OwnTransaction, an error rolls back first.
    void ReportImportErrors(const QString& defaultText, bool ownTransaction);
    // The INSERT text of up to MaxRows rows from the current one (the dataset moves past them);
    // empty at the end of the dataset. A column is left out when its upper-cased name followed by
    // ";" occurs in the upper-cased Exclusions.
    QString BuildInsert(TDataSet* dataSet, const QString& tableName, int maxRows, const QString& exclusions);
    // From the first row, at most 5 rows.
    QString BuildInsertAll(TDataSet* dataSet, const QString& tableName, const QString& exclusions);
    // "RecID;RecordID;", or "RecID;CardID;RecordID;" when cards are identified by name.
    QString InsertExclusions() const;
    // Saves a statement into the archive folder when archiving is on; raises when it cannot.
    void ArchiveSQL(const QString& statement, const QString& kind);
    // The key and version of the record that Condition selects after a write. False, with a
    // message in Errors(), when nothing is found: the write must then not count as posted.
    // What names the record in that message; the class's display name when empty.
    bool ReadBackKeyAndVersion(TConduitItemClass itemClass, const QString& condition, QString& version, QString& key,
                               const QString& what = QString());
    // The memory table laid out like an import table (sections of the definition file).
    std::unique_ptr<TMemData> ImportTable(const QString& sections);
    // True when MYOB can hold every value; otherwise the first it cannot fails the record (-1,
    // naming it) before anything is worked out from it or sent.
    bool ValuesFit(const QList<TNamedValue>& values);

    // --- writing a record MYOB holds already (Acct_MYOB_Update.cpp) ---
    // Within UpdateItem: a writer finds the record MYOB holds by the key it is given and sends only
    // what the given record changes (RecordMerge.h). A new record is written whole.
    // What such a write sends. Wanted is the import row of the given record merged into the one MYOB
    // holds (RecordMerge.h), Held the import row of the record as read, Stored the columns of the
    // import table as MYOB holds them (lower-cased names). A column is sent when it has a value that
    // differs from both; the Identity columns are sent with them and count as changed when they
    // differ from Stored; the columns of each of Groups (the lines of a street) go together.
    struct TImportChange {
        QString Exclusions; // the columns left out, as BuildInsert takes them
        bool Changed = false; // false: MYOB holds the record as it is, nothing is sent
    };
    TImportChange ImportChange(TDataSet* wanted, TDataSet* held, const QMap<QString, QString>& stored,
                               const QStringList& identity, const QList<QStringList>& groups) const;
    // The columns of a card import table as the current row of a card view and its address rows
    // hold them.
    QMap<QString, QString> StoredCardColumns(TDataSet* card);
    // The columns of a card import table that go together: the terms, and the lines of the street
    // of each address block.
    static QList<QStringList> CardGroups();
    // The column of a card view that holds a card's key.
    QString CardKeyColumn() const;
    // Within UpdateItem, the record of Kind whose KeyColumn holds KeyData, as MYOB holds it, on its
    // row; none for a new record, without a key or when MYOB has no such record.
    std::unique_ptr<TDataSet> HeldRecord(TConduitItemClass kind, const QString& keyColumn, const QString& keyData);
    // Nothing to write: KeyData and Version become those of the record MYOB holds (Rows' row).
    bool KeepAsHeld(TConduitItemClass kind, const TConduitItem& given, TDataSet* rows, QString& keyData,
                    QString& version);

    // --- cards and employees (Acct_MYOB_Cards.cpp) ---
    // A customer or supplier from the current row of a card view, with its address rows.
    bool LoadCard(TDataSet* dataSet, TCard& card);
    bool LoadEmployee(TDataSet* dataSet, TEmployee& employee);
    // Write a card through its import table and read its key and version back. False, with the
    // reasons in Errors() and KeyData and Version unchanged, when the card was refused or not found.
    bool NewCustomer(TCustomer& source, QString& keyData, QString& version);
    bool NewSupplier(TSupplier& source, QString& keyData, QString& version);
    bool NewEmployee(TEmployee& source, QString& keyData, QString& version);
    // The street, city, state, post code and country of one address block ("Address1", "Address2")
    // of the current row of an import table.
    void WriteAddress(const TContactAddress& address, TDataSet* memTable, const QString& prefix) const;
    // The condition that finds a card in a card view: by card ID under UseCardID, else by the
    // company name with an empty first name, else by last and first name.
    QString CardMatchCondition(const QString& cardID, const QString& companyName, const QString& firstName,
                               const QString& lastName) const;
    // The same for a card of a record: its CardID, OrgName and contact's first and last name.
    QString CardMatchCondition(const TCard& card) const;

    // --- items, accounts and code lists (Acct_MYOB_Items.cpp, Acct_MYOB_Accounts.cpp) ---
    bool LoadProductCode(TDataSet* dataSet, TProductCode& code);
    bool LoadLabourCode(TDataSet* dataSet, TLabourCode& code);
    bool LoadScript(TDataSet* dataSet, TScriptRecord& script);
    bool LoadProduct(TDataSet* dataSet, TProduct& product);
    bool LoadCategoryCode(TDataSet* dataSet, TCategoryCode& code);
    bool LoadGLCode(TDataSet* dataSet, TGLCode& code);
    bool LoadTaxCode(TDataSet* dataSet, TTaxCode& code);
    bool LoadPaymentCode(TDataSet* dataSet, TPaymentCode& code);
    // As the card writers: KeyData and Version change only when the record was found again.
    bool NewGLCode(TGLCode& source, QString& keyData, QString& version);
    bool NewProduct(TProduct& source, QString& keyData, QString& version);
    // ItemName, or ItemDescription when UseDescription is "Y".
    static QString ItemDescription(TDataSet* item);
    // An item's selling price without tax.
    double ItemPriceWithoutTax(TDataSet* item);

    // --- purchases and journals (Acct_MYOB_Purchases.cpp, Acct_MYOB_Journals.cpp) ---
    // Neither returns a key or a version: KeyData and Version stay as they were. Each notes what it
    // sends until the record is marked posted, so that a post that stopped after MYOB kept the
    // document finds it the next time instead of writing it again.
    bool NewBill(TBill& bill, QString& keyData, QString& version);
    bool NewCOGS(TCOGS& cogs, QString& keyData, QString& version);
    // The file in the profile folder noting, per record kind (its class name), the document of each
    // record being posted, until the record is marked posted; empty without a local store.
    QString NotesFile() const;
    // Whether a record of this key can be noted there (a key the file cannot hold, or would read
    // back trimmed, is never noted).
    bool Notable(const QString& key) const;
    // The notes of a record kind, read once a connection from that file.
    QMap<QString, QString>& Notes(const QString& kind);
    void SaveNotes();
    // Forgets what was noted for the record of Key (the sending side's key) of a kind.
    void ForgetNote(const QString& kind, const QString& key);
    // A line's account for an import row: its own code, else the category's account for the
    // transaction code; the first "-" removed and read as an integer, 0 when it is not one.
    qint64 ImportAccountNumber(const QString& accountCode, const QString& category, TTransactionCode code) const;

    // --- sales (Acct_MYOB_Sales.cpp) ---
    bool LoadInvoice(TDataSet* dataSet, TInvoice& invoice);
    // Writes an invoice as a sale of Status ("I", "Q" or "OR") in one transaction. KeyData: the
    // sale's number (the one MYOB gave when the invoice had none); Version: its total with tax.
    // False, with the reasons in Errors() and nothing kept, when it was refused.
    bool NewInvoice(TInvoice& invoice, QString& keyData, const QString& status, QString& version);
    // NewInvoice with the InvoiceStatus setting.
    bool NewSale(TInvoice& invoice, QString& keyData, QString& version);
    // The number MYOB gets: with a prefix, the prefix and the number (the next one of the prefix
    // when it has none) in 8 characters; a number alone padded with zeros to 8; empty for 0.
    QString FormatInvoiceNumber(const QString& number);
    // NewInvoice in three steps, so that a sale can share the transaction of another document:
    // checks and rows (false: Errors() says why, nothing sent), the statements, and after the
    // commit the number MYOB gave or the confirmation (false: Errors() says why).
    bool PrepareSale(TInvoice& invoice, const QString& status, TPreparedSale& sale);
    void SendSale(TPreparedSale& sale, TMyobTransaction& document);
    bool ConfirmSale(const TPreparedSale& sale, QString& number);

    // --- receipts and supplier payments (Acct_MYOB_Receipts.cpp) ---
    // Each is true when at least one item was loaded.
    bool LoadReceipt(TDataSet* dataSet, TReceipt& receipt);
    bool LoadPayment(TDataSet* dataSet, TPayment& payment);
    // Payments against the receipt's invoices or, for invoices MYOB does not have and with
    // prepayments on, a credit sale and the money received, all in one transaction.
    bool NewReceipt(TReceipt& receipt, QString& keyData, QString& version);
    // With a prefix, the number padded with zeros to 8 and its first characters replaced by it.
    QString FormatReceiptNumber(const QString& number) const;

    // --- jobs (Acct_MYOB_Jobs.cpp) ---
    bool LoadJobCard(TDataSet* dataSet, TJobCard& jobCard);
    // JobType 0: a MYOB job, with an invoice of its lines in the same transaction (InvoiceStatus);
    // KeyData is the job number and Version the job's as read back. JobType 1 to 3: the lines as a
    // quotation, sales order or invoice, with the sale's number and version. False, with the
    // reasons in Errors() and nothing kept, when it was refused.
    bool NewJobCard(TJobCard& source, QString& keyData, QString& version);
    // True when the item can be billed Quantity: it is not inventoried or has enough on hand;
    // otherwise false with the reason in Errors().
    bool CheckStock(const QString& itemNumber, double quantity);
    // The job card's lines written as a sale of Status, each line on job JobNumber.
    bool PostJobAsInvoice(const TJobCard& jobCard, const QString& jobNumber, const QString& status, QString& keyData,
                          QString& version);
    // The invoice of a job card's parts, quoted parts and labour (hours from the start and finish
    // times), totalled as the sale writer rounds its lines.
    std::unique_ptr<TInvoice> JobInvoice(const TJobCard& jobCard, const QString& jobNumber);
    // JobPrefix and the number after the highest job of that prefix, in five digits.
    QString NextJobNumber();

    // --- caches, keyed by MYOB record IDs; each is loaded when a lookup finds it absent ---
    void LoadTaxCodes();
    void LoadAccounts();
    void LoadPaymentMethods();
    void FreeTaxCodes();
    void FreeAccounts();
    void FreePaymentMethods();
    bool TaxCodesLoaded() const { return m_taxCodes.has_value(); }
    QString TaxCodeOf(qint64 id);
    double TaxRateOf(qint64 id); // percent; 0 for an unknown ID
    QString PaymentMethodOf(qint64 id);
    QString PaymentMethodTypeOf(qint64 id);
    QString AccountNumberOf(qint64 id);

protected:
    // The ODBC driver name for the version strings of the MYOB program file.
    virtual QString DriverName(const QString& fileVersion, const QString& productVersion);

private:
    Ado::Connection& OpenConnectionOrRaise() const;
    void OpenConnection(QString driverName);
    void CloseConnection();
    void WaitAfterConnect();
    // Makes the definition file anew when it is missing or lacks a writer's section; raises, naming
    // the file and its folder, when it cannot be written.
    void PrepareDefinitionFile();
    void RebuildDefinitionFile();
    // Logs every entry of the connection's error list and adds its errors (not its warnings) to
    // Into; Raised: an exception came with the list, so it fails even when the list holds no error.
    void AddImportErrors(const QString& defaultText, bool raised, TErrors& into);
    void ReportErrors(const QString& defaultText, bool raised, bool ownTransaction);
    // The text of a MYOB error or warning number from the company file's tables.
    QString ImportErrorText(int number, const QString& defaultText);
    bool IsErrorEntry(int nativeError, const QString& sqlState) const;
    // The stock and activity checks of a job's lines; each failure adds its reason to Errors().
    bool CheckJobLines(const TJobCard& jobCard);
    // The steps of PrepareSale and NewReceipt (Acct_MYOB_Sales.cpp, Acct_MYOB_Receipts.cpp).
    friend class TSalePreparation;
    friend class TReceiptWriter;
    // A line's price and tax rate from its item or activity, and its amounts from them in cents.
    void Reprice(TTransactionCode code, const QString& id, double qtyBilled, double& price, double& taxRate,
                 qint64& totalCents, qint64& taxCents);

    std::unique_ptr<Ado::Connection> m_connection;
    bool m_genericDriver = false; // not a MYOB driver: errors are judged by SQLSTATE
    // Texts of error and warning numbers read so far: the driver's tables of them never change.
    QHash<int, QString> m_importErrorTexts;
    TMyobRegion m_region;
    bool m_updating = false; // within UpdateItem: see HeldRecord()
    bool m_identifyByCardID = false;
    int m_transactionDepth = 0;
    int m_rollbacks = 0;
    bool m_startupWaitDone = true;
    int m_archiveCounter = 0;

    std::optional<QHash<qint64, QString>> m_taxCodes;
    std::optional<QHash<qint64, qint64>> m_taxRates; // percent x 10000
    std::optional<QHash<qint64, QString>> m_paymentMethods;
    std::optional<QHash<qint64, QString>> m_paymentMethodTypes;
    std::optional<QHash<qint64, QString>> m_accountNumbers;

    // The import tables' fields, read from the definition file once a connection.
    QHash<QString, TFieldDefs> m_importFields;
    // Per table or statement of OpenView, the columns of its last result and the fields made of
    // them: a table's views repeat their columns.
    struct TViewColumn {
        QString Name;
        int Type;
        int Size;
        bool operator==(const TViewColumn&) const = default;
    };
    struct TViewFields {
        QList<TViewColumn> Columns;
        TFieldDefs Defs;
    };
    QHash<QString, TViewFields> m_viewFields;
    const TFieldDefs& ViewFields(const QString& tableOrStatement, Ado::Fields& fields);
    // Per exclusion list of BuildInsert, whether each column name it met is left out.
    QHash<QString, QHash<QString, bool>> m_excludedColumns;

    // The credit sale of the last receipt written as a prepayment, until that receipt's link is
    // kept: without its own link a rescan would offer it as a new invoice.
    struct TCreditSaleLink {
        QString Receipt, Key, Version;
    };
    std::optional<TCreditSaleLink> m_creditSale;
    // What NotesFile holds, by kind then key (journals were its first kind).
    std::optional<QMap<QString, QMap<QString, QString>>> m_journalNotes;
};

// One document written in one transaction of the plugin (nested in the open one when there is
// one). Every statement is sent, also after a failed one, so that all rows' errors are reported;
// any error rolls the whole transaction back, so a document is never half kept.
//     TMyobTransaction document(*this);
//     for (const QString& row : rows)
//         document.Execute(row);
//     return document.Commit();          // false: Errors() holds every row's errors
// A transaction left without Commit (an exception, an early return) is rolled back.
class TMyobTransaction {
public:
    explicit TMyobTransaction(TAcctMYOB& plugin);
    ~TMyobTransaction();
    TMyobTransaction(const TMyobTransaction&) = delete;
    TMyobTransaction& operator=(const TMyobTransaction&) = delete;

    // ExecuteSQL without a transaction of its own; nothing is sent once the transaction was rolled
    // back by a nested writer.
    bool Execute(const QString& statement);
    // True when every statement and the commit succeeded; otherwise Errors() holds all errors.
    bool Commit();

private:
    bool RolledBack() const { return m_plugin.RollbackCount() != m_rollbacks; }
    void RestoreErrors();
    TAcctMYOB& m_plugin;
    int m_rollbacks;
    bool m_done = false;
    QList<QPair<int, QString>> m_errors;
};

// --- statement text, shared by every writer ---
// 'value' with every single quote doubled: the one way a value enters MYOB SQL.
QString SqlQuote(const QString& value);
// Appends value quoted as SqlQuote quotes it.
void AppendQuoted(QString& statement, const QString& value);
// Tabs, line feeds and carriage returns become blanks; the first 255 characters, trimmed.
// Apostrophes stay: SqlQuote doubles them in the statement.
QString CleanText(const QString& text);
// As CleanText, but line breaks stay.
QString CleanLine(const QString& text);
// The driver's region from ProductVersion: AU, NZ, MY or empty.
QString MyobDriverRegion(const QString& productVersion);
// The ODBC driver name from the program file's FileVersion and ProductVersion.
QString MyobDriverName(const QString& fileVersion, const QString& productVersion);
// --- amounts and dates of the transaction writers ---
// The nearest integer, halves to the even neighbour: the writers' round(x).
double MyobRound(double value);
// Whole days from Date to DueDate; 0 without a due date or with one before Date.
int BalanceDueDays(TDateTime date, TDateTime dueDate);
// Whether MYOB can take a value as it is: an amount it holds to the cent (its money columns are
// doubles), a date of the years 1 to 9999.
bool ValueFits(double value, bool date);
// Why it cannot ("IncTotal is inf, which is not an amount"); empty when it can.
QString ValueFault(const TNamedValue& value);
// The first fault among Values; empty when MYOB can hold them all.
QString ValuesFault(const QList<TNamedValue>& values);
// The dates and amounts of an invoice or a supplier invoice, its lines' named "Line 2 Total", and
// the lines' total with tax.
template <class Document>
QList<TNamedValue> DocumentValues(const Document& d)
{
    QList<TNamedValue> values{{QStringLiteral("Date"), d.Date, true},
                              {QStringLiteral("DueDate"), d.DueDate, true},
                              {QStringLiteral("IncTotal"), d.IncTotal}};
    double lines = 0;
    for (int i = 0; i < d.Lines.Count(); ++i) {
        const auto& line = *d.Lines[i];
        const QString name = QStringLiteral("Line %1 ").arg(i + 1);
        values << TNamedValue{name + QStringLiteral("QtyBilled"), line.QtyBilled}
               << TNamedValue{name + QStringLiteral("Price"), line.Price}
               << TNamedValue{name + QStringLiteral("Total"), line.Total}
               << TNamedValue{name + QStringLiteral("TaxAmount"), line.TaxAmount};
        lines += line.Total + line.TaxAmount;
    }
    values << TNamedValue{QStringLiteral("The lines' total with tax"), lines};
    return values;
}
// An account code for a numeric import column: the first "-" removed, 0 when not an integer.
qint64 AccountNumberValue(const QString& accountCode);
// Processes pending events until Milliseconds have passed (sleeps when there is no event loop).
void WaitProcessingEvents(qint64 milliseconds);
