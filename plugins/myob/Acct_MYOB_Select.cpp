// The record kinds the plugin handles, their candidate rows, keys and versions.
#include "Acct_MYOB.h"
#include "Acct_MYOB_Rows.h"
#include "Conduit_Bill.h"
#include "Conduit_COGS.h"
#include "Conduit_Card.h"
#include "Conduit_CategoryCode.h"
#include "Conduit_Employee.h"
#include "Conduit_GLCode.h"
#include "Conduit_Invoice.h"
#include "Conduit_JobCard.h"
#include "Conduit_LabourCode.h"
#include "Conduit_Payment.h"
#include "Conduit_PaymentCode.h"
#include "Conduit_Product.h"
#include "Conduit_ProductCode.h"
#include "Conduit_Receipt.h"
#include "Conduit_Script.h"
#include "Conduit_TaxCode.h"
#include "Format.h"

namespace {

using myob_rows::Number;
using myob_rows::Text;

// Comma-separated column names passed to CalcVersion when versioning customers; of the three
// lists, only this one includes recid.
const QString kCustomerVolatile = QStringLiteral(
    "recid,currentbalance,totaldeposits,lastsaledate,lastpaymentdate,totalreceivabledays,totalpaidinvoices,"
    "highestinvoiceamount,highestreceivableamount,changecontrol");
// "lastpuchasedate" is spelled so on purpose: another name would change every stored version.
const QString kSupplierVolatile = QStringLiteral(
    "currentbalance,totaldeposits,lastpuchasedate,lastpaymentdate,totalpayabledays,totalpaidpurchases,"
    "highestpurchaseamount,highestpayableamount,changecontrol");
// Shared by products, labour codes and script records in getVersion, since all three can come from
// the items table (labour codes only when LabourSource is 0).
const QString kItemVolatile = QStringLiteral(
    "quantityonhand,valueonhand,sellonorder,purchaseonorder,taxinclusivelastpurchaseprice,"
    "taxexclusivelastpurchaseprice,receivedonorder,quantityavailable,lastunitprice,negativequantityonhand,"
    "negativevalueonhand,negativeaveragecost,positiveaveragecost,changecontrol");

// Compares class handles by equality, so each kind test in this file matches exactly one class.
bool Is(TConduitItemClass itemClass, TConduitItemClass kind)
{
    return itemClass == kind;
}

// The three card kinds share one key rule in getKey and the same read, new and update rights in
// Supported.
bool IsCard(TConduitItemClass c)
{
    return Is(c, TCustomer::StaticClass()) || Is(c, TSupplier::StaticClass()) || Is(c, TEmployee::StaticClass());
}

} // namespace

// Returns a bitmask of opRead, opNew and opUpdate per kind. For example, an invoice gives
// opRead|opNew, bills and COGS give opNew alone, and any class not listed gives 0.
int TAcctMYOB::Supported(TConduitItemClass c)
{
    if (IsCard(c) || Is(c, TGLCode::StaticClass()) || Is(c, TProduct::StaticClass()) || Is(c, TJobCard::StaticClass()))
        return opRead | opNew | opUpdate;
    if (Is(c, TTaxCode::StaticClass()) || Is(c, TLabourCode::StaticClass()) || Is(c, TScriptRecord::StaticClass())
        || Is(c, TPaymentCode::StaticClass()) || Is(c, TProductCode::StaticClass())
        || Is(c, TCategoryCode::StaticClass()) || Is(c, TPayment::StaticClass()))
        return opRead;
    if (Is(c, TInvoice::StaticClass()) || Is(c, TReceipt::StaticClass()))
        return opRead | opNew;
    if (Is(c, TBill::StaticClass()) || Is(c, TCOGS::StaticClass()))
        return opNew;
    return 0;
}

// Job cards give 0 here even though Supported grants them read, new and update; every other class
// goes to the base class.
int TAcctMYOB::GetSupportedOperations(TConduitItemClass itemClass)
{
    // Job cards stay off until the user switches them on.
    if (Is(itemClass, TJobCard::StaticClass()))
        return 0;
    return TAccount::GetSupportedOperations(itemClass);
}

// Opens a view of the candidate rows for one record kind, ordered by the column that getKey reads
// back (job cards order by jobnumber and key on JobNumber). The caller's filter is joined to the
// fixed conditions through JoinConditions. Kinds not handled here, such as TCOGS, give nullptr, so
// ReadBackKeyAndVersion reports them as not found.
std::unique_ptr<TDataSet> TAcctMYOB::getDataSet(TConduitItemClass c, const QString& filter)
{
    // The region's tax prefix is spliced into table and column names, so tax codes come from
    // TaxPrefix+"codes" ordered by TaxPrefix+"code".
    const QString tax = m_region.TaxPrefix;
    auto open = [&](const QString& table, const QStringList& conditions, const QString& order) {
        return OpenView(table, JoinConditions(conditions), order);
    };
    // When cards are keyed by card ID, rows whose ID is empty or '*None' are left out, so every
    // returned card has a usable key.
    const QString noBlankCard = QStringLiteral("cardidentification<>''");
    const QString noNoneCard = QStringLiteral("cardidentification<>'*None'");
    if (Is(c, TCustomer::StaticClass())) {
        if (UseCardID)
            return open(QStringLiteral("customers"), {CustomerFilter, noBlankCard, noNoneCard, filter},
                        QStringLiteral("cardidentification"));
        return open(QStringLiteral("customers"), {CustomerFilter, filter}, QStringLiteral("Name"));
    }
    if (Is(c, TSupplier::StaticClass()) || Is(c, TEmployee::StaticClass())) {
        const QString table = Is(c, TSupplier::StaticClass()) ? QStringLiteral("suppliers")
                                                              : QStringLiteral("employees");
        if (UseCardID)
            return open(table, {noBlankCard, noNoneCard, filter}, QStringLiteral("cardidentification"));
        // Without card IDs, suppliers and employees get no fixed conditions, and the filter goes
        // to OpenView as given rather than through JoinConditions.
        return OpenView(table, filter, QStringLiteral("Name"));
    }
    // Only active accounts whose type ID is D or B are offered as GL codes.
    if (Is(c, TGLCode::StaticClass()))
        return open(QStringLiteral("accounts"),
                    {QStringLiteral("((accounttypeid='D') or (accounttypeid='B')) and (isinactive='N')"), filter},
                    QStringLiteral("accountnumber"));
    if (Is(c, TTaxCode::StaticClass()))
        return open(tax + QStringLiteral("codes"), {filter}, tax + QStringLiteral("code"));
    if (Is(c, TPaymentCode::StaticClass()))
        return open(QStringLiteral("paymentmethods"), {filter}, QStringLiteral("paymentmethod"));
    // ProductCodeList chooses the custom list; a value of 2, for example, gives the condition
    // "customlistnumber=2".
    if (Is(c, TProductCode::StaticClass()))
        return open(QStringLiteral("customlists"),
                    {Format(QStringLiteral("customlistnumber=%d"), {ProductCodeList}), filter},
                    QStringLiteral("customlistid"));
    if (Is(c, TProduct::StaticClass()))
        return open(QStringLiteral("items"), {ProductFilter, filter}, QStringLiteral("itemnumber"));
    // A nonzero LabourSource reads activities and 0 reads items; getKey makes the same choice of
    // key column, so the two must be changed together.
    if (Is(c, TLabourCode::StaticClass())) {
        if (LabourSource != 0)
            return open(QStringLiteral("activities"), {LabourFilter, filter}, QStringLiteral("activitynumber"));
        return open(QStringLiteral("items"), {LabourFilter, filter}, QStringLiteral("itemnumber"));
    }
    if (Is(c, TScriptRecord::StaticClass()))
        return open(QStringLiteral("items"), {ScriptFilter, filter}, QStringLiteral("itemnumber"));
    // CategoryMapping 1 reads jobs and 2 reads active rows of the region's category table. Any
    // other value asks for CategoryIDColumn=-1, and getKey and getVersion give an empty string for
    // that case.
    if (Is(c, TCategoryCode::StaticClass())) {
        if (CategoryMapping == 1)
            return open(QStringLiteral("jobs"),
                        {JobCardFilter, QStringLiteral("isinactive='N'"), QStringLiteral("isheader='N'"), filter},
                        QStringLiteral("jobnumber"));
        if (CategoryMapping == 2)
            return open(m_region.CategoryTable, {QStringLiteral("isinactive='N'"), filter},
                        m_region.CategoryCodeColumn);
        return open(m_region.CategoryTable, {m_region.CategoryIDColumn + QStringLiteral("=-1"), filter},
                    m_region.CategoryCodeColumn);
    }
    // Only invoices whose status ID is O or C are candidates.
    if (Is(c, TInvoice::StaticClass()))
        return open(QStringLiteral("sales"),
                    {InvoiceFilter, QStringLiteral("((InvoiceStatusID='O') or (InvoiceStatusID='C'))"), filter},
                    QStringLiteral("InvoiceNumber"));
    if (Is(c, TReceipt::StaticClass()))
        return open(QStringLiteral("customerpayments"), {ReceiptFilter, filter},
                    QStringLiteral("customerpaymentnumber"));
    if (Is(c, TBill::StaticClass()))
        return open(QStringLiteral("purchases"), {PurchaseFilter, filter}, QStringLiteral("SupplierInvoiceNumber"));
    if (Is(c, TPayment::StaticClass()))
        return open(QStringLiteral("supplierpayments"), {filter}, QStringLiteral("SupplierPaymentID"));
    if (Is(c, TJobCard::StaticClass()))
        return open(QStringLiteral("jobs"),
                    {JobCardFilter, QStringLiteral("isinactive='N'"), QStringLiteral("isheader='N'"), filter},
                    QStringLiteral("jobnumber"));
    return nullptr;
}

// Returns the column that identifies a row of the view from getDataSet; cards use
// cardidentification when UseCardID is set and name otherwise. Kinds without a branch, and
// category codes when CategoryMapping is neither 1 nor 2, give an empty QString.
QString TAcctMYOB::getKey(TConduitItemClass c, TDataSet* d)
{
    const QString tax = m_region.TaxPrefix;
    if (IsCard(c))
        return Text(d, UseCardID ? QStringLiteral("cardidentification") : QStringLiteral("name"));
    if (Is(c, TGLCode::StaticClass()))
        return Text(d, QStringLiteral("accountnumber"));
    if (Is(c, TTaxCode::StaticClass()))
        return Text(d, tax + QStringLiteral("code"));
    if (Is(c, TPaymentCode::StaticClass()))
        return Text(d, QStringLiteral("paymentmethod"));
    if (Is(c, TProductCode::StaticClass()))
        return Text(d, QStringLiteral("customlistid"));
    if (Is(c, TInvoice::StaticClass()))
        return Text(d, QStringLiteral("InvoiceNumber"));
    if (Is(c, TJobCard::StaticClass()))
        return Text(d, QStringLiteral("JobNumber"));
    // Receipt numbers are the only keys trimmed of surrounding whitespace.
    if (Is(c, TReceipt::StaticClass()))
        return Text(d, QStringLiteral("CustomerPaymentNumber")).trimmed();
    if (Is(c, TProduct::StaticClass()) || Is(c, TScriptRecord::StaticClass()))
        return Text(d, QStringLiteral("itemnumber"));
    if (Is(c, TPayment::StaticClass()))
        return Text(d, QStringLiteral("supplierpaymentid"));
    if (Is(c, TLabourCode::StaticClass()))
        return Text(d, LabourSource != 0 ? QStringLiteral("activitynumber") : QStringLiteral("itemnumber"));
    if (Is(c, TCategoryCode::StaticClass())) {
        if (CategoryMapping == 1)
            return Text(d, QStringLiteral("jobnumber"));
        if (CategoryMapping == 2)
            return Text(d, m_region.CategoryCodeColumn);
    }
    return QString();
}

// Builds a version string per kind. Customers, suppliers, items and job cards use CalcVersion with
// a column list, and employees and product codes use changecontrol. Codes join key and description
// with colons, and transactions use totals printed to two decimals. Kinds without a branch leave
// the string empty.
QString TAcctMYOB::getVersion(TConduitItemClass c, TDataSet* d)
{
    const QString tax = m_region.TaxPrefix;
    QString version;
    if (Is(c, TCustomer::StaticClass()))
        CalcVersion(d, kCustomerVolatile, version);
    else if (Is(c, TSupplier::StaticClass()))
        CalcVersion(d, kSupplierVolatile, version);
    else if (Is(c, TEmployee::StaticClass()) || Is(c, TProductCode::StaticClass()))
        version = Text(d, QStringLiteral("changecontrol"));
    else if (Is(c, TGLCode::StaticClass()))
        version = Format(QStringLiteral("%s:%s"),
                         {Text(d, QStringLiteral("accountnumber")), Text(d, QStringLiteral("accountdescription"))});
    else if (Is(c, TTaxCode::StaticClass()))
        version = Format(QStringLiteral("%s:%s:%.2f"),
                         {Text(d, tax + QStringLiteral("code")), Text(d, tax + QStringLiteral("codedescription")),
                          Number(d, tax + QStringLiteral("percentagerate"))});
    else if (Is(c, TPaymentCode::StaticClass()))
        version = Format(QStringLiteral("%s:%s"),
                         {Text(d, QStringLiteral("paymentmethod")), Text(d, QStringLiteral("methodtype"))});
    else if (Is(c, TProduct::StaticClass()) || Is(c, TLabourCode::StaticClass()) || Is(c, TScriptRecord::StaticClass()))
        CalcVersion(d, kItemVolatile, version);
    else if (Is(c, TInvoice::StaticClass()))
        version = Format(QStringLiteral("%.2f"),
                         {Number(d, QStringLiteral("totallines")) + Number(d, QStringLiteral("total") + tax)});
    else if (Is(c, TReceipt::StaticClass()))
        version = Format(QStringLiteral("%.2f"), {Number(d, QStringLiteral("totalcustomerpayment"))});
    else if (Is(c, TPayment::StaticClass()))
        version = Format(QStringLiteral("%.2f"), {Number(d, QStringLiteral("totalsupplierpayment"))});
    else if (Is(c, TCategoryCode::StaticClass()) && CategoryMapping == 1)
        version = Format(QStringLiteral("%s:%s"),
                         {Text(d, QStringLiteral("jobnumber")), Text(d, QStringLiteral("jobname"))});
    else if (Is(c, TCategoryCode::StaticClass()) && CategoryMapping == 2)
        version = Format(QStringLiteral("%s:%s"),
                         {Text(d, m_region.CategoryCodeColumn), Text(d, m_region.CategoryNameColumn)});
    else if (Is(c, TJobCard::StaticClass()))
        CalcVersion(d, QString(), version);
    // For an invoice, totallines 100 and the "total" plus tax prefix column 10 give "110.00"; the
    // tax column name has the prefix after "total".
    return version;
}

// Reads back a row that has just been written, using condition as the filter, and fills key and
// version from it.
bool TAcctMYOB::ReadBackKeyAndVersion(TConduitItemClass itemClass, const QString& condition, QString& version,
                                      QString& key, const QString& what)
{
    // Outputs are cleared first, so on failure the caller sees two empty strings and never the
    // values from an earlier row.
    version.clear();
    key.clear();
    const std::unique_ptr<TDataSet> rows = getDataSet(itemClass, condition);
    if (!rows || rows->IsEmpty()) {
        // The error message names what if it is given, then the class's display name, and an empty
        // name if itemClass is null.
        const QString name = !what.isEmpty() ? what : itemClass ? itemClass->DisplayName() : QString();
        Errors().Add(-1, QStringLiteral("%1 written but not found again (%2)").arg(name, condition));
        return false;
    }
    // If the condition matches several rows, only the first in the view's order is used.
    rows->First();
    key = getKey(itemClass, rows.get());
    version = getVersion(itemClass, rows.get());
    return true;
}
