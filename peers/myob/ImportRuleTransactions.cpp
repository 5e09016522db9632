// Imports of sales with their lines, received payments, money received and service purchases.
// A record runs from a row with card columns to the next such row, across the statements of
// one transaction, and is stored whole at CommitTrans.
#include "ImportRuleSupport.h"
#include <cmath>

namespace MyobDriver::rules {
namespace {

double FirstOf(const ImportRow& row, const QStringList& columns, bool* present = nullptr)
{
    for (const QString& c : columns)
        if (row.Has(c)) {
            if (present)
                *present = true;
            return row.Number(c);
        }
    if (present)
        *present = false;
    return 0;
}

struct Amounts {
    double Ex = 0;
    double Tax = 0;
    double Inc = 0;
    bool InclusiveDiffers = false;
};

// Exclusive, tax and inclusive amounts of a row, by the columns the region's table has.
Amounts RowAmounts(const RegionWords& w, const ImportRow& row, bool saleRow)
{
    Amounts a;
    static const QStringList exCols = {"ExTaxTotal", "ExTaxAmount"};
    static const QStringList incCols = {"IncTaxTotal", "IncTaxAmount"};
    static const QStringList taxCols = {"GSTAmount", "TaxAmount", "VatAmount"};
    static const QStringList totalCols = {"Total", "Amount"};
    if (w.Region == "UK" && saleRow) {
        // UK sales send the inclusive amount in Total/Amount.
        a.Inc = FirstOf(row, totalCols);
        a.Tax = FirstOf(row, taxCols);
        a.Ex = a.Inc - a.Tax;
        return a;
    }
    bool hasEx = false;
    a.Ex = FirstOf(row, exCols, &hasEx);
    if (!hasEx)
        a.Ex = FirstOf(row, totalCols);
    bool hasTax = false;
    a.Tax = FirstOf(row, taxCols, &hasTax);
    bool hasInc = false;
    const double inc = FirstOf(row, incCols, &hasInc);
    if (!hasTax && hasInc) {
        a.Inc = inc;
        a.Tax = inc - a.Ex;
        return a;
    }
    a.Inc = a.Ex + a.Tax;
    a.InclusiveDiffers = hasInc && std::llround(inc * 100) != 0 && std::fabs(inc - a.Inc) > 0.0101;
    return a;
}

// Checks shared by every transaction line: tax code, job and category.
void CheckLineCodes(SqliteDb& db, const RegionWords& w, const ImportRow& row, ImportIssues& issues)
{
    const QString tax = row.Text(w.Tax + "Code");
    if (!tax.isEmpty() && !TaxCodeID(db, w, tax))
        issues.Error(ieTaxCodeNotFound);
    if (!row.Text("Job").isEmpty() && !JobID(db, row.Text("Job")))
        issues.Warning(iwJobNotFound);
    if (!row.Text("Category").isEmpty() && !CategoryID(db, w, row.Text("Category")))
        issues.Warning(iwCategoryNotFound);
}

class TransactionRule : public ImportRule {
public:
    bool StartsRecord(const ImportRow*, const ImportRow& row) const override { return HasCardColumns(row); }
    bool RecordsSpanStatements() const override { return true; }
};

class SaleRule : public TransactionRule {
public:
    explicit SaleRule(char type) : m_type(type) {}

    void CheckRow(ImportContext& ctx, const ImportRow& row, ImportIssues& issues) override
    {
        SqliteDb& db = ctx.Db();
        const RegionWords w = Words(ctx);
        if (HasCardColumns(row)) {
            const QString status = row.Text("SaleStatus").toUpper();
            if (status != "I" && status != "Q" && status != "OR")
                issues.Error(ieBadSaleStatus);
            const int cards = FindTransactionCard(ctx, "Customers", row).Matches;
            if (cards == 0)
                issues.Error(ieCardNotFound);
            if (!ParseDate(row.Text("SaleDate")).isValid())
                issues.Error(ieBadDate);
            const QString number = row.Text("InvoiceNumber");
            if (number.size() > 8)
                issues.Error(ieTooLong);
            else if (!number.isEmpty() && InvoiceExists(db, number))
                issues.Error(ieInvoiceExists);
            if (cards > 1)
                issues.Warning(iwSeveralCards);
        } else if (!row.Text("SaleDate").isEmpty() && !ParseDate(row.Text("SaleDate")).isValid()) {
            issues.Error(ieBadDate);
        }
        if (IsTextLine(row))
            return;
        if (m_type == 'I') {
            if (row.Text("ItemNumber").isEmpty()
                || !db.Scalar("select count(*) from Items where ItemNumber = ?", {row.Text("ItemNumber")}).toLongLong())
                issues.Error(ieItemNotFound);
        } else if (m_type == 'T') {
            if (row.Text("ActivityID").isEmpty()
                || !db.Scalar("select count(*) from Activities where ActivityNumber = ?", {row.Text("ActivityID")})
                        .toLongLong())
                issues.Error(ieActivityNotFound);
        } else {
            qint64 id = 0;
            if (const int e = FindDetailAccount(db, row.Value("AccountNumber").toString(), id))
                issues.Error(e);
        }
        CheckLineCodes(db, w, row, issues);
        if (RowAmounts(w, row, true).InclusiveDiffers)
            issues.Warning(iwInclusiveDiffers);
    }

    void ApplyRecord(ImportContext& ctx, const ImportRecord& record, ImportIssues& issues) override
    {
        SqliteDb& db = ctx.Db();
        const RegionWords w = Words(ctx);
        const QString T = w.Tax;
        const ImportRow& head = *record.Rows.first();
        QString number = head.Text("InvoiceNumber");
        if (number.isEmpty())
            number = NextNumber(db, "Sales", "InvoiceNumber");
        else if (InvoiceExists(db, number)) {
            // Another sale of this transaction took the number first.
            issues.Error(ieInvoiceExists);
            return;
        }
        const QDate date = ParseDate(head.Text("SaleDate"));
        const ImportRow* terms = nullptr;
        QString comment;
        for (const ImportRow* r : record.Rows) {
            if (!terms && r->Integer("PaymentIsDue") != 0)
                terms = r;
            if (comment.isEmpty())
                comment = r->Text("Comment");
        }
        const QString status = head.Text("SaleStatus").toUpper();
        const qint64 dueDays = terms ? terms->Integer("BalanceDueDays") : 0;
        // The sale's own rows touch no card.
        const qint64 cardId = FindTransactionCard(ctx, "Customers", head).CardRecordID;
        db.Exec("insert into Sales (CardRecordID, InvoiceNumber, CustomerPONumber, Date, ShipToAddress, InvoiceTypeID, "
                "InvoiceStatusID, IsTaxInclusive, Total"
                    + T + ", TotalLines, " + T + "Exclusive" + w.Freight + ", " + T + "Inclusive" + w.Freight
                    + ", TotalPaid, OutstandingBalance, Memo, Comment, DeliveryStatus, "
                      "PaymentIsDue, BalanceDueDays, DiscountDays, PercentDiscount, PercentMonthlyCharge, DueDate) "
                      "values (?, ?, ?, ?, ?, ?, ?, ?, 0, 0, 0, 0, 0, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                {cardId, number, TextOrNull(head.Text("CustomersNumber").left(20)), DateValue(date),
                 TextOrNull(JoinAddressLines(head, "")), QString(QChar(m_type)), status == "I" ? "O" : status,
                 head.Text("Inclusive").compare("X", Qt::CaseInsensitive) == 0 ? "Y" : "N",
                 TextOrNull(head.Text("Memo").left(255)), TextOrNull(comment.left(255)),
                 TextOrNull(terms ? terms->Text("DeliveryStatus").left(1) : QString()),
                 terms ? terms->Integer("PaymentIsDue") : 0, dueDays, terms ? terms->Integer("DiscountDays") : 0,
                 terms ? Cents(terms->Number("PercentDiscount")) : 0.0,
                 terms ? Cents(terms->Number("PercentMonthlyCharge")) : 0.0, DateValue(date.addDays(dueDays))});
        const qint64 saleId = db.LastInsertRowId();

        const QString table = m_type == 'I' ? "ItemSaleLines"
            : m_type == 'T'                 ? "TimeBillingSaleLines"
                                            : "ServiceSaleLines";
        qint64 lineId = db.Scalar("select max(m) from (select max(SaleLineID) as m from ServiceSaleLines union all "
                                  "select max(SaleLineID) from ItemSaleLines union all select max(SaleLineID) from "
                                  "TimeBillingSaleLines union all select max(SaleLineID) from ProfessionalSaleLines "
                                  "union all select max(SaleLineID) from MiscSaleLines)")
                            .toLongLong();
        qint64 totalEx = 0, totalTax = 0;
        int lineNo = 0;
        for (const ImportRow* r : record.Rows) {
            const QString text =
                (m_type == 'T' && !r->Text("Note").isEmpty() ? r->Text("Note") : r->Text("Description")).left(255);
            if (IsTextLine(*r)) {
                db.Exec("insert into " + table
                            + " (SaleLineID, SaleID, LineNumber, LineTypeID, Description) "
                              "values (?, ?, ?, 'H', ?)",
                        {++lineId, saleId, ++lineNo, text});
                continue;
            }
            const Amounts a = RowAmounts(w, *r, true);
            const double ex = Cents(a.Ex), inc = Cents(a.Inc);
            totalEx += std::llround(ex * 100);
            totalTax += std::llround((inc - ex) * 100);
            const QVariantList common = {++lineId,
                                         saleId,
                                         ++lineNo,
                                         text,
                                         IdOrNull(TaxCodeID(db, w, r->Text(T + "Code"))),
                                         IdOrNull(JobID(db, r->Text("Job"))),
                                         IdOrNull(CategoryID(db, w, r->Text("Category")))};
            const QString commonCols = "SaleLineID, SaleID, LineNumber, LineTypeID, Description, " + T
                + "CodeID, JobID, " + w.CatID;
            if (m_type == 'I') {
                const auto item = db.Query(
                    "select ItemID, ItemIsInventoried, QuantityOnHand from Items where ItemNumber = ?",
                    {r->Text("ItemNumber")});
                if (item.isEmpty()) {
                    issues.Error(ieItemNotFound);
                    return;
                }
                const qint64 itemId = item[0][0].toLongLong();
                db.Exec(
                    "insert into ItemSaleLines (" + commonCols + ", ItemID, Quantity, " + T + "ExclusiveUnitPrice, " + T
                        + "ExclusiveTotal, " + T + "InclusiveTotal) values (?, ?, ?, 'D', ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                    common
                        + QVariantList{itemId, r->Number("Quantity"), FirstOf(*r, {"ExTaxPrice", "Price"}), ex, inc});
                if (status == "I" && item[0][1].toString().compare("Y", Qt::CaseInsensitive) == 0) {
                    const double left = item[0][2].toDouble() - r->Number("Quantity");
                    db.Exec("update Items set QuantityOnHand = ? where ItemID = ?", {left, itemId});
                    if (left < 0)
                        issues.Warning(iwNegativeStock);
                }
            } else if (m_type == 'T') {
                const auto act = db.Query("select ActivityID, IncomeAccountID from Activities where ActivityNumber = ?",
                                          {r->Text("ActivityID")});
                if (act.isEmpty()) {
                    issues.Error(ieActivityNotFound);
                    return;
                }
                db.Exec("insert into TimeBillingSaleLines (" + commonCols + ", ActivityID, Units, Rate, AccountID, " + T
                            + "ExclusiveAmount, " + T
                            + "InclusiveAmount) values (?, ?, ?, 'D', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                        common
                            + QVariantList{act[0][0], r->Number("HoursUnits"), r->Number("Rate"), act[0][1], ex, inc});
            } else {
                qint64 accountId = 0;
                FindDetailAccount(db, r->Value("AccountNumber").toString(), accountId);
                db.Exec("insert into ServiceSaleLines (" + commonCols + ", AccountID, " + T + "ExclusiveAmount, " + T
                            + "InclusiveAmount) values (?, ?, ?, 'D', ?, ?, ?, ?, ?, ?, ?)",
                        common + QVariantList{accountId, ex, inc});
            }
        }
        const double lines = totalEx / 100.0, tax = totalTax / 100.0;
        const double balance = status == "I" ? Cents(lines + tax) : 0.0;
        db.Exec("update Sales set TotalLines = ?, Total" + T
                    + " = ?, OutstandingBalance = ?, InvoiceStatusID = ? "
                      "where SaleID = ?",
                {lines, tax, balance, status == "I" ? (balance == 0 ? "C" : "O") : status, saleId});
        if (status == "I")
            db.Exec("update Customers set CurrentBalance = round(coalesce(CurrentBalance, 0) + ?, 2), LastSaleDate = ? "
                    "where CardRecordID = ?",
                    {balance, DateValue(date), cardId});
    }

private:
    static bool InvoiceExists(SqliteDb& db, const QString& number)
    {
        return db.Scalar("select count(*) from Sales where InvoiceNumber = ?", {number}).toLongLong() > 0;
    }

    // A row without any amount, quantity or hours carries text only (the invoice's description).
    static bool IsTextLine(const ImportRow& row)
    {
        static const QStringList numbers = {"Quantity",    "HoursUnits",  "Rate",      "ExTaxPrice",  "Price",
                                            "ExTaxTotal",  "Total",       "GSTAmount", "TaxAmount",   "VatAmount",
                                            "IncTaxTotal", "ExTaxAmount", "Amount",    "IncTaxAmount"};
        // A column the row lacks reads as 0.
        for (const QString& c : numbers)
            if (std::llround(row.Number(c) * 100) != 0)
                return false;
        return true;
    }

    char m_type;
};

// The deposit account, date and card of a receipt's header row.
void CheckReceiptHeader(ImportContext& ctx, const ImportRow& row, ImportIssues& issues)
{
    SqliteDb& db = ctx.Db();
    const CardLookup card = FindTransactionCard(ctx, "Customers", row);
    if (card.Matches == 0)
        issues.Error(ieCardNotFound);
    if (!ParseDate(row.Text("ReceiptDate")).isValid())
        issues.Error(ieBadDate);
    if (!ReadAccountNumber(row.Value("DepositAccount").toString()).Given) {
        issues.Error(ieDepositAccountRequired);
    } else {
        qint64 id = 0;
        if (const int e = FindDetailAccount(db, row.Value("DepositAccount").toString(), id))
            issues.Error(e);
    }
    if (row.Text("TransactionID").size() > 8)
        issues.Error(ieTooLong);
    if (issues.HasErrors())
        return;
    if (card.Matches > 1)
        issues.Warning(iwSeveralCards);
    if (!row.Text("PaymentMethod").isEmpty()
        && !db.Scalar("select count(*) from PaymentMethods where PaymentMethod = ?", {row.Text("PaymentMethod")})
                .toLongLong())
        issues.Warning(iwPaymentMethodNotFound);
}

// The payment columns of a receipt header, as stored on customerpayments and ReceiveMoney.
QVariantList PaymentDetails(const RegionWords& w, const ImportRow& head, QString& columns)
{
    QStringList cols = {"PaymentBankAccountNumber",  "PaymentBankAccountName", "PaymentChequeNumber",
                        "PaymentNameOnCard",         "PaymentCardNumber",      "PaymentExpirationDate",
                        "PaymentAuthorisationNumber"};
    QVariantList values = {
        TextOrNull(head.Text("DrawerAccountNumber").left(20)), TextOrNull(head.Text("DrawerAccountName").left(32)),
        TextOrNull(head.Text("DrawerChequeNumber").left(20)),  TextOrNull(head.Text("NameOnCard").left(50)),
        TextOrNull(head.Text("CardNumber").left(25)),          TextOrNull(head.Text("ExpiryDate").left(10)),
        TextOrNull(head.Text("AuthorisationCode").left(20))};
    if (w.Region != "SG") {
        cols << "PaymentBSB";
        values << TextOrNull(
            (head.Has("DrawerBSB") ? head.Text("DrawerBSB") : head.Text("DrawerBankAndBranch")).left(7));
    }
    columns = cols.join(", ");
    return values;
}

qint64 PaymentMethodID(SqliteDb& db, const QString& method)
{
    if (method.isEmpty())
        return 0;
    return db.Scalar("select PaymentMethodID from PaymentMethods where PaymentMethod = ?", {method}).toLongLong();
}

class ReceivePaymentRule : public TransactionRule {
public:
    void CheckRow(ImportContext& ctx, const ImportRow& row, ImportIssues& issues) override
    {
        SqliteDb& db = ctx.Db();
        if (HasCardColumns(row)) {
            CheckReceiptHeader(ctx, row, issues);
            const QString number = row.Text("TransactionID");
            if (!number.isEmpty() && PaymentExists(db, number))
                issues.Error(iePaymentExists);
        }
        const auto sale = db.Query("select InvoiceStatusID, OutstandingBalance from Sales where InvoiceNumber = ?",
                                   {row.Text("InvoiceNumber")});
        if (sale.isEmpty())
            issues.Error(ieInvoiceNotForCustomer);
        else if (sale[0][0].toString().compare("O", Qt::CaseInsensitive) != 0)
            issues.Error(ieInvoiceNotOpen);
        else if (row.Number("AmountApplied") <= 0 || row.Number("AmountApplied") > sale[0][1].toDouble() + 0.005)
            issues.Error(ieAmountTooHigh);
    }

    void CheckRecord(ImportContext& ctx, const ImportRecord& record, ImportIssues& issues) override
    {
        SqliteDb& db = ctx.Db();
        const qint64 card = FindTransactionCard(ctx, "Customers", *record.Rows.first()).CardRecordID;
        QHash<QString, double> applied;
        for (const ImportRow* r : record.Rows) {
            const auto sale = db.Query("select CardRecordID, OutstandingBalance from Sales where InvoiceNumber = ?",
                                       {r->Text("InvoiceNumber")});
            if (sale.isEmpty() || sale[0][0].toLongLong() != card) {
                issues.Error(ieInvoiceNotForCustomer);
                continue;
            }
            const QString key = r->Text("InvoiceNumber").toUpper();
            applied[key] += r->Number("AmountApplied");
            if (applied[key] > sale[0][1].toDouble() + 0.005)
                issues.Error(ieAmountTooHigh);
        }
    }

    void ApplyRecord(ImportContext& ctx, const ImportRecord& record, ImportIssues& issues) override
    {
        SqliteDb& db = ctx.Db();
        const RegionWords w = Words(ctx);
        const ImportRow& head = *record.Rows.first();
        QString number = head.Text("TransactionID");
        if (number.isEmpty())
            number = NextNumber(db, "CustomerPayments", "CustomerPaymentNumber");
        else if (PaymentExists(db, number)) {
            issues.Error(iePaymentExists);
            return;
        }
        qint64 depositId = 0;
        FindDetailAccount(db, head.Value("DepositAccount").toString(), depositId);
        QString detailCols;
        const QVariantList details = PaymentDetails(w, head, detailCols);
        db.Exec("insert into CustomerPayments (CustomerPaymentNumber, CardRecordID, Date, TotalCustomerPayment, "
                "MethodOfPaymentID, RecipientAccountID, Memo, PaymentNotes, "
                    + detailCols + ") values (?, ?, ?, 0, ?, ?, ?, ?" + QString(", ?").repeated(details.size()) + ")",
                QVariantList{number, FindTransactionCard(ctx, "Customers", head).CardRecordID,
                             DateValue(ParseDate(head.Text("ReceiptDate"))),
                             IdOrNull(PaymentMethodID(db, head.Text("PaymentMethod"))), depositId,
                             TextOrNull(head.Text("Memo").left(255)), TextOrNull(head.Text("PaymentNotes").left(255))}
                    + details);
        const qint64 paymentId = db.LastInsertRowId();
        qint64 total = 0;
        int lineNo = 0;
        for (const ImportRow* r : record.Rows) {
            const double amount = Cents(r->Number("AmountApplied"));
            const auto sale = db.Query("select SaleID, OutstandingBalance from Sales where InvoiceNumber = ?",
                                       {r->Text("InvoiceNumber")});
            if (sale.isEmpty()) {
                issues.Error(ieInvoiceNotForCustomer);
                return;
            }
            const double left = Cents(sale[0][1].toDouble() - amount);
            if (left < -0.005) {
                // An earlier record of this commit paid the sale already.
                issues.Error(ieAmountTooHigh);
                return;
            }
            db.Exec("insert into CustomerPaymentLines (CustomerPaymentID, LineNumber, SaleID, AmountApplied) "
                    "values (?, ?, ?, ?)",
                    {paymentId, ++lineNo, sale[0][0], amount});
            db.Exec("update Sales set TotalPaid = round(coalesce(TotalPaid, 0) + ?, 2), OutstandingBalance = ?, "
                    "InvoiceStatusID = ? where SaleID = ?",
                    {amount, std::max(0.0, left), left <= 0.005 ? "C" : "O", sale[0][0]});
            total += std::llround(amount * 100);
        }
        db.Exec("update CustomerPayments set TotalCustomerPayment = ? where CustomerPaymentID = ?",
                {total / 100.0, paymentId});
        db.Exec("update Customers set LastPaymentDate = ?, CurrentBalance = round(coalesce(CurrentBalance, 0) - ?, 2) "
                "where CardRecordID = ?",
                {DateValue(ParseDate(head.Text("ReceiptDate"))), total / 100.0,
                 FindTransactionCard(ctx, "Customers", head).CardRecordID});
    }

private:
    static bool PaymentExists(SqliteDb& db, const QString& number)
    {
        return db.Scalar("select count(*) from CustomerPayments where CustomerPaymentNumber = ?", {number}).toLongLong()
            > 0;
    }
};

class ReceiveMoneyRule : public TransactionRule {
public:
    void CheckRow(ImportContext& ctx, const ImportRow& row, ImportIssues& issues) override
    {
        if (HasCardColumns(row)) {
            CheckReceiptHeader(ctx, row, issues);
            return;
        }
        SqliteDb& db = ctx.Db();
        const RegionWords w = Words(ctx);
        qint64 id = 0;
        if (const int e = FindDetailAccount(db, row.Value("AllocationAccount").toString(), id))
            issues.Error(e);
        CheckLineCodes(db, w, row, issues);
        if (RowAmounts(w, row, false).InclusiveDiffers)
            issues.Warning(iwInclusiveDiffers);
    }

    void CheckRecord(ImportContext& ctx, const ImportRecord& record, ImportIssues& issues) override
    {
        const RegionWords w = Words(ctx);
        if (record.Rows.size() < 2) {
            issues.Error(ieNoLines);
            return;
        }
        const qint64 total = std::llround(HeaderTotal(*record.Rows.first()) * 100);
        qint64 allocated = 0;
        for (int i = 1; i < record.Rows.size(); ++i)
            allocated += std::llround(RowAmounts(w, *record.Rows[i], false).Inc * 100);
        if (std::llabs(total - allocated) > record.Rows.size() - 1)
            issues.Error(ieAllocationsDiffer);
    }

    void ApplyRecord(ImportContext& ctx, const ImportRecord& record, ImportIssues&) override
    {
        SqliteDb& db = ctx.Db();
        const RegionWords w = Words(ctx);
        const ImportRow& head = *record.Rows.first();
        QString number = head.Text("TransactionID");
        if (number.isEmpty())
            number = NextNumber(db, "ReceiveMoney", "TransactionID");
        qint64 depositId = 0;
        FindDetailAccount(db, head.Value("DepositAccount").toString(), depositId);
        QString detailCols;
        const QVariantList details = PaymentDetails(w, head, detailCols);
        db.Exec("insert into ReceiveMoney (TransactionID, CardRecordID, Date, DepositAccountID, TotalAmount, "
                "IsTaxInclusive, "
                "Memo, PaymentNotes, MethodOfPaymentID, "
                    + detailCols + ") values (?, ?, ?, ?, ?, ?, ?, ?, ?" + QString(", ?").repeated(details.size())
                    + ")",
                QVariantList{number.left(8), FindTransactionCard(ctx, "Customers", head).CardRecordID,
                             DateValue(ParseDate(head.Text("ReceiptDate"))), depositId, Cents(HeaderTotal(head)),
                             head.Text("Inclusive").compare("X", Qt::CaseInsensitive) == 0 ? "Y" : "N",
                             TextOrNull(head.Text("Memo").left(255)), TextOrNull(head.Text("PaymentNotes").left(255)),
                             IdOrNull(PaymentMethodID(db, head.Text("PaymentMethod")))}
                    + details);
        const qint64 moneyId = db.LastInsertRowId();
        for (int i = 1; i < record.Rows.size(); ++i) {
            const ImportRow& r = *record.Rows[i];
            const Amounts a = RowAmounts(w, r, false);
            qint64 accountId = 0;
            FindDetailAccount(db, r.Value("AllocationAccount").toString(), accountId);
            db.Exec(
                "insert into ReceiveMoneyLines (ReceiveMoneyID, LineNumber, AccountID, ExAmount, TaxAmount, IncAmount, "
                    + w.Tax + "CodeID, Memo) values (?, ?, ?, ?, ?, ?, ?, ?)",
                {moneyId, i, accountId, Cents(a.Ex), Cents(a.Inc) - Cents(a.Ex), Cents(a.Inc),
                 IdOrNull(TaxCodeID(db, w, r.Text(w.Tax + "Code"))), TextOrNull(r.Text("AllocationMemo").left(255))});
        }
    }

private:
    static double HeaderTotal(const ImportRow& head)
    {
        bool hasInc = false;
        const double inc = FirstOf(head, {"IncTaxAmount"}, &hasInc);
        return hasInc ? inc : FirstOf(head, {"ExTaxAmount", "Amount"});
    }
};

class PurchaseRule : public TransactionRule {
public:
    void CheckRow(ImportContext& ctx, const ImportRow& row, ImportIssues& issues) override
    {
        SqliteDb& db = ctx.Db();
        const RegionWords w = Words(ctx);
        if (HasCardColumns(row)) {
            const CardLookup card = FindTransactionCard(ctx, "Suppliers", row);
            if (card.Matches == 0)
                issues.Error(ieCardNotFound);
            if (!ParseDate(row.Text("PurchaseDate")).isValid())
                issues.Error(ieBadDate);
            if (row.Text("PurchaseNumber").size() > 8 || row.Text("SuppliersNumber").size() > 20)
                issues.Error(ieTooLong);
            if (card.Matches > 1)
                issues.Warning(iwSeveralCards);
            if (!row.Text("SuppliersNumber").isEmpty()
                && db.Scalar("select count(*) from Purchases where SupplierInvoiceNumber = ? and CardRecordID = ?",
                             {row.Text("SuppliersNumber"), card.CardRecordID})
                       .toLongLong())
                issues.Warning(iwSupplierInvoiceUsed);
            if (!row.Text("PurchaseNumber").isEmpty()
                && db.Scalar("select count(*) from Purchases where PurchaseNumber = ?", {row.Text("PurchaseNumber")})
                       .toLongLong())
                issues.Warning(iwPurchaseNumberUsed);
        } else if (!row.Text("PurchaseDate").isEmpty() && !ParseDate(row.Text("PurchaseDate")).isValid()) {
            issues.Error(ieBadDate);
        }
        qint64 id = 0;
        if (const int e = FindDetailAccount(db, row.Value("AccountNumber").toString(), id))
            issues.Error(e);
        CheckLineCodes(db, w, row, issues);
        if (RowAmounts(w, row, false).InclusiveDiffers)
            issues.Warning(iwInclusiveDiffers);
    }

    void ApplyRecord(ImportContext& ctx, const ImportRecord& record, ImportIssues&) override
    {
        SqliteDb& db = ctx.Db();
        const RegionWords w = Words(ctx);
        const QString T = w.Tax;
        const ImportRow& head = *record.Rows.first();
        QString number = head.Text("PurchaseNumber");
        if (number.isEmpty())
            number = NextNumber(db, "Purchases", "PurchaseNumber");
        db.Exec(
            "insert into Purchases (PurchaseNumber, SupplierInvoiceNumber, CardRecordID, PurchaseDate, PurchaseTypeID, "
            "PurchaseStatusID, IsTaxInclusive, TotalLines, Total"
                + T
                + ", TotalPaid, OutstandingBalance, Memo, "
                  "ShipToAddress, PaymentIsDue, BalanceDueDays, DiscountDays, PercentDiscount, DeliveryStatus) "
                  "values (?, ?, ?, ?, 'S', 'O', ?, 0, 0, 0, 0, ?, ?, ?, ?, ?, ?, ?)",
            {number, TextOrNull(head.Text("SuppliersNumber")), FindTransactionCard(ctx, "Suppliers", head).CardRecordID,
             DateValue(ParseDate(head.Text("PurchaseDate"))),
             head.Text("Inclusive").compare("X", Qt::CaseInsensitive) == 0 ? "Y" : "N",
             TextOrNull(head.Text("Memo").left(255)), TextOrNull(JoinAddressLines(head, "")),
             head.Integer("PaymentIsDue"), head.Integer("BalanceDueDays"), head.Integer("DiscountDays"),
             Cents(head.Number("PercentDiscount")), TextOrNull(head.Text("DeliveryStatus").left(1))});
        const qint64 purchaseId = db.LastInsertRowId();
        qint64 totalEx = 0, totalTax = 0;
        int lineNo = 0;
        for (const ImportRow* r : record.Rows) {
            const Amounts a = RowAmounts(w, *r, false);
            const double ex = Cents(a.Ex), inc = Cents(a.Inc);
            totalEx += std::llround(ex * 100);
            totalTax += std::llround((inc - ex) * 100);
            qint64 accountId = 0;
            FindDetailAccount(db, r->Value("AccountNumber").toString(), accountId);
            db.Exec("insert into ServicePurchaseLines (PurchaseID, LineNumber, LineTypeID, Description, AccountID, " + T
                        + "ExclusiveAmount, " + T + "InclusiveAmount, " + T + "CodeID, JobID, " + w.CatID
                        + ") "
                          "values (?, ?, 'D', ?, ?, ?, ?, ?, ?, ?)",
                    {purchaseId, ++lineNo, r->Text("Description").left(255), accountId, ex, inc,
                     IdOrNull(TaxCodeID(db, w, r->Text(T + "Code"))), IdOrNull(JobID(db, r->Text("Job"))),
                     IdOrNull(CategoryID(db, w, r->Text("Category")))});
        }
        db.Exec("update Purchases set TotalLines = ?, Total" + T + " = ?, OutstandingBalance = ? where PurchaseID = ?",
                {totalEx / 100.0, totalTax / 100.0, (totalEx + totalTax) / 100.0, purchaseId});
    }
};

} // namespace

std::shared_ptr<ImportRule> MakeSaleRule(char invoiceType)
{
    return std::make_shared<SaleRule>(invoiceType);
}
std::shared_ptr<ImportRule> MakeReceivePaymentRule()
{
    return std::make_shared<ReceivePaymentRule>();
}
std::shared_ptr<ImportRule> MakeReceiveMoneyRule()
{
    return std::make_shared<ReceiveMoneyRule>();
}
std::shared_ptr<ImportRule> MakePurchaseRule()
{
    return std::make_shared<PurchaseRule>();
}

} // namespace MyobDriver::rules
