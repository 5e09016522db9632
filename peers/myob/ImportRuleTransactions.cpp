// Imports of sales with their lines, received payments, money received and service purchases.
// A record runs from a row with card columns to the next such row, across the statements of
// one transaction, and is stored whole at CommitTrans.
#include "ImportRuleSupport.h"
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace MyobDriver::rules {
namespace {

double FirstOf(const ImportRow& row, const QStringList& columns, bool* present = nullptr)
{
    // Returns the first listed column the row has, even when its value is zero; later columns are
    // read only when earlier ones are absent. With none present the result is 0 and present is
    // false.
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

// One line's amounts in currency units, not rounded. InclusiveDiffers marks a given inclusive
// figure that disagrees with Ex + Tax.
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
    static const QStringList exCols = {u"ExTaxTotal"_s, u"ExTaxAmount"_s};
    static const QStringList incCols = {u"IncTaxTotal"_s, u"IncTaxAmount"_s};
    static const QStringList taxCols = {u"GSTAmount"_s, u"TaxAmount"_s, u"VatAmount"_s};
    static const QStringList totalCols = {u"Total"_s, u"Amount"_s};
    // UK sale example: Total 120 and VatAmount 20 give Inc 120, Tax 20, Ex 100. This path makes no
    // inclusive check.
    if (w.Region == u"UK"_s && saleRow) {
        // UK sales send the inclusive amount in Total/Amount.
        a.Inc = FirstOf(row, totalCols);
        a.Tax = FirstOf(row, taxCols);
        a.Ex = a.Inc - a.Tax;
        return a;
    }
    bool hasEx = false;
    a.Ex = FirstOf(row, exCols, &hasEx);
    // ExTaxTotal or ExTaxAmount win over Total or Amount whenever present.
    if (!hasEx)
        a.Ex = FirstOf(row, totalCols);
    bool hasTax = false;
    a.Tax = FirstOf(row, taxCols, &hasTax);
    bool hasInc = false;
    const double inc = FirstOf(row, incCols, &hasInc);
    // With an inclusive figure but no tax column, the tax is derived: Ex 100 and IncTaxTotal 110
    // give Tax 10.
    if (!hasTax && hasInc) {
        a.Inc = inc;
        a.Tax = inc - a.Ex;
        return a;
    }
    a.Inc = a.Ex + a.Tax;
    // A given inclusive amount of zero cents counts as absent. Otherwise a gap above about one
    // cent sets the flag: Ex 100, Tax 10, Inc 110.02 is flagged, while Inc 110.01 passes, the
    // 0.0101 bound absorbing float error.
    a.InclusiveDiffers = hasInc && std::llround(inc * 100) != 0 && std::fabs(inc - a.Inc) > 0.0101;
    return a;
}

// Checks shared by every transaction line: tax code, job and category.
void CheckLineCodes(SqliteDb& db, const RegionWords& w, const ImportRow& row, ImportIssues& issues)
{
    const QString tax = row.Text(w.Tax + u"Code"_s);
    // An unknown tax code is an error, while an unknown job or category only warns; blank codes
    // are not looked up.
    if (!tax.isEmpty() && !TaxCodeID(db, w, tax))
        issues.Error(ieTaxCodeNotFound);
    if (!row.Text(u"Job"_s).isEmpty() && !JobID(db, row.Text(u"Job"_s)))
        issues.Warning(iwJobNotFound);
    if (!row.Text(u"Category"_s).isEmpty() && !CategoryID(db, w, row.Text(u"Category"_s)))
        issues.Warning(iwCategoryNotFound);
}

class TransactionRule : public ImportRule {
public:
    // Every row with card columns opens a new record, whatever came before. The second override
    // lets one record run across several statements of the transaction.
    bool StartsRecord(const ImportRow*, const ImportRow& row) const override { return HasCardColumns(row); }
    bool RecordsSpanStatements() const override { return true; }
};

class SaleRule : public TransactionRule {
public:
    // 'I' selects item lines, 'T' time-billing lines and any other value service lines. The same
    // char is stored as InvoiceTypeID.
    explicit SaleRule(char type) : m_type(type) {}

    void CheckRow(ImportContext& ctx, const ImportRow& row, ImportIssues& issues) override
    {
        SqliteDb& db = ctx.Db();
        const RegionWords w = Words(ctx);
        if (HasCardColumns(row)) {
            // Status is upper-cased before the test, so "or" is accepted as "OR".
            const QString status = row.Text(u"SaleStatus"_s).toUpper();
            if (status != u"I"_s && status != u"Q"_s && status != u"OR"_s)
                issues.Error(ieBadSaleStatus);
            const int cards = FindTransactionCard(ctx, u"Customers"_s, row).Matches;
            if (cards == 0)
                issues.Error(ieCardNotFound);
            if (!ParseDate(row.Text(u"SaleDate"_s)).isValid())
                issues.Error(ieBadDate);
            const QString number = row.Text(u"InvoiceNumber"_s);
            // A number longer than eight characters is reported as too long and is not looked up.
            if (number.size() > 8)
                issues.Error(ieTooLong);
            else if (!number.isEmpty() && InvoiceExists(db, number))
                issues.Error(ieInvoiceExists);
            if (cards > 1)
                issues.Warning(iwSeveralCards);
        } else if (!row.Text(u"SaleDate"_s).isEmpty() && !ParseDate(row.Text(u"SaleDate"_s)).isValid()) {
            // Non-header rows may omit the date, but a date that is given must parse.
            issues.Error(ieBadDate);
        }
        // Text-only rows skip the item, activity, account and code checks.
        if (IsTextLine(row))
            return;
        if (m_type == 'I') {
            if (row.Text(u"ItemNumber"_s).isEmpty()
                || !db.Scalar(u"select count(*) from Items where ItemNumber = ?"_s, {row.Text(u"ItemNumber"_s)})
                        .toLongLong())
                issues.Error(ieItemNotFound);
        } else if (m_type == 'T') {
            if (row.Text(u"ActivityID"_s).isEmpty()
                || !db.Scalar(u"select count(*) from Activities where ActivityNumber = ?"_s,
                              {row.Text(u"ActivityID"_s)})
                        .toLongLong())
                issues.Error(ieActivityNotFound);
        } else {
            qint64 id = 0;
            // Service sales need a usable detail account on every non-text row; a blank number
            // reports ieAccountNotFound.
            if (const int e = FindDetailAccount(db, row.Value(u"AccountNumber"_s).toString(), id))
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
        QString number = head.Text(u"InvoiceNumber"_s);
        // A blank number takes the next all-digit InvoiceNumber.
        if (number.isEmpty())
            number = NextNumber(db, u"Sales"_s, u"InvoiceNumber"_s);
        else if (InvoiceExists(db, number)) {
            // Another sale of this transaction took the number first.
            issues.Error(ieInvoiceExists);
            return;
        }
        const QDate date = ParseDate(head.Text(u"SaleDate"_s));
        const ImportRow* terms = nullptr;
        QString comment;
        // Payment terms come from the first row whose PaymentIsDue is non-zero, not necessarily
        // the header. The comment is the first non-blank one in the record.
        for (const ImportRow* r : record.Rows) {
            if (!terms && r->Integer(u"PaymentIsDue"_s) != 0)
                terms = r;
            if (comment.isEmpty())
                comment = r->Text(u"Comment"_s);
        }
        const QString status = head.Text(u"SaleStatus"_s).toUpper();
        const qint64 dueDays = terms ? terms->Integer(u"BalanceDueDays"_s) : 0;
        // The sale's own rows touch no card.
        const qint64 cardId = FindTransactionCard(ctx, u"Customers"_s, head).CardRecordID;
        // Totals are inserted as zeros and written once the lines are summed. Status "I" is stored
        // as "O" for now; the other statuses keep their own code. With no terms row, the due date
        // equals the sale date; an invalid sale date leaves both dates null.
        db.Exec(
            u"insert into Sales (CardRecordID, InvoiceNumber, CustomerPONumber, Date, ShipToAddress, InvoiceTypeID, "_s
            u"InvoiceStatusID, IsTaxInclusive, Total"_s
                + T + u", TotalLines, "_s + T + u"Exclusive"_s + w.Freight + u", "_s + T + u"Inclusive"_s + w.Freight
                + u", TotalPaid, OutstandingBalance, Memo, Comment, DeliveryStatus, "_s
                  u"PaymentIsDue, BalanceDueDays, DiscountDays, PercentDiscount, PercentMonthlyCharge, DueDate) "_s
                  u"values (?, ?, ?, ?, ?, ?, ?, ?, 0, 0, 0, 0, 0, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
            {cardId, number, TextOrNull(head.Text(u"CustomersNumber"_s).left(20)), DateValue(date),
             TextOrNull(JoinAddressLines(head, u""_s)), QString(QChar(m_type)), status == u"I"_s ? u"O"_s : status,
             head.Text(u"Inclusive"_s).compare(u"X"_s, Qt::CaseInsensitive) == 0 ? u"Y"_s : u"N"_s,
             TextOrNull(head.Text(u"Memo"_s).left(255)), TextOrNull(comment.left(255)),
             TextOrNull(terms ? terms->Text(u"DeliveryStatus"_s).left(1) : QString()),
             terms ? terms->Integer(u"PaymentIsDue"_s) : 0, dueDays, terms ? terms->Integer(u"DiscountDays"_s) : 0,
             terms ? Cents(terms->Number(u"PercentDiscount"_s)) : 0.0,
             terms ? Cents(terms->Number(u"PercentMonthlyCharge"_s)) : 0.0, DateValue(date.addDays(dueDays))});
        // Read straight after the insert, before any other statement can change the last rowid.
        const qint64 saleId = db.LastInsertRowId();

        const QString table = m_type == 'I' ? u"ItemSaleLines"_s
            : m_type == 'T'                 ? u"TimeBillingSaleLines"_s
                                            : u"ServiceSaleLines"_s;
        // SaleLineID is unique across all five sale line tables, so new ids continue from the
        // highest of them. With no lines anywhere, the null reads as 0 and ids start at 1.
        qint64 lineId = db.Scalar(u"select max(m) from (select max(SaleLineID) as m from ServiceSaleLines union all "_s
                                  u"select max(SaleLineID) from ItemSaleLines union all select max(SaleLineID) from "_s
                                  u"TimeBillingSaleLines union all select max(SaleLineID) from ProfessionalSaleLines "_s
                                  u"union all select max(SaleLineID) from MiscSaleLines)"_s)
                            .toLongLong();
        qint64 totalEx = 0, totalTax = 0;
        int lineNo = 0;
        // Every row of the record, the header included, becomes a line.
        for (const ImportRow* r : record.Rows) {
            // Time-billing lines prefer Note over Description when Note is given.
            const QString text = (m_type == 'T' && !r->Text(u"Note"_s).isEmpty() ? r->Text(u"Note"_s)
                                                                                 : r->Text(u"Description"_s))
                                     .left(255);
            if (IsTextLine(*r)) {
                // Text lines use line type 'H' and carry no amounts or codes, but they still take
                // a SaleLineID and a line number.
                db.Exec(u"insert into "_s + table
                            + u" (SaleLineID, SaleID, LineNumber, LineTypeID, Description) "_s
                              u"values (?, ?, ?, 'H', ?)"_s,
                        {++lineId, saleId, ++lineNo, text});
                continue;
            }
            const Amounts a = RowAmounts(w, *r, true);
            const double ex = Cents(a.Ex), inc = Cents(a.Inc);
            // Totals are summed in integer cents so many lines add up without float drift. Tax is
            // the rounded inclusive amount minus the rounded exclusive one.
            totalEx += std::llround(ex * 100);
            totalTax += std::llround((inc - ex) * 100);
            // These values bind in commonCols order; LineTypeID is fixed as 'D' in the SQL,
            // between LineNumber and Description.
            const QVariantList common = {++lineId,
                                         saleId,
                                         ++lineNo,
                                         text,
                                         IdOrNull(TaxCodeID(db, w, r->Text(T + u"Code"_s))),
                                         IdOrNull(JobID(db, r->Text(u"Job"_s))),
                                         IdOrNull(CategoryID(db, w, r->Text(u"Category"_s)))};
            const QString commonCols = u"SaleLineID, SaleID, LineNumber, LineTypeID, Description, "_s + T
                + u"CodeID, JobID, "_s + w.CatID;
            if (m_type == 'I') {
                const auto item = db.Query(
                    u"select ItemID, ItemIsInventoried, QuantityOnHand from Items where ItemNumber = ?"_s,
                    {r->Text(u"ItemNumber"_s)});
                if (item.isEmpty()) {
                    issues.Error(ieItemNotFound);
                    return;
                }
                const qint64 itemId = item[0][0].toLongLong();
                db.Exec(u"insert into ItemSaleLines ("_s + commonCols + u", ItemID, Quantity, "_s + T
                            + u"ExclusiveUnitPrice, "_s + T + u"ExclusiveTotal, "_s + T
                            + u"InclusiveTotal) values (?, ?, ?, 'D', ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
                        common
                            + QVariantList{itemId, r->Number(u"Quantity"_s), FirstOf(*r, {u"ExTaxPrice"_s, u"Price"_s}),
                                           ex, inc});
                // Stock moves only for invoices (status "I") of items marked inventoried; quotes
                // and orders leave QuantityOnHand alone. Example: 3 on hand and quantity 5 store
                // -2 and add a warning.
                if (status == u"I"_s && item[0][1].toString().compare(u"Y"_s, Qt::CaseInsensitive) == 0) {
                    const double left = item[0][2].toDouble() - r->Number(u"Quantity"_s);
                    db.Exec(u"update Items set QuantityOnHand = ? where ItemID = ?"_s, {left, itemId});
                    if (left < 0)
                        issues.Warning(iwNegativeStock);
                }
            } else if (m_type == 'T') {
                const auto act = db.Query(
                    u"select ActivityID, IncomeAccountID from Activities where ActivityNumber = ?"_s,
                    {r->Text(u"ActivityID"_s)});
                if (act.isEmpty()) {
                    issues.Error(ieActivityNotFound);
                    return;
                }
                db.Exec(u"insert into TimeBillingSaleLines ("_s + commonCols
                            + u", ActivityID, Units, Rate, AccountID, "_s + T + u"ExclusiveAmount, "_s + T
                            + u"InclusiveAmount) values (?, ?, ?, 'D', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
                        common
                            + QVariantList{act[0][0], r->Number(u"HoursUnits"_s), r->Number(u"Rate"_s), act[0][1], ex,
                                           inc});
            } else {
                qint64 accountId = 0;
                // The result is ignored because CheckRow already reported a bad account; accountId
                // stays 0 when the lookup fails.
                FindDetailAccount(db, r->Value(u"AccountNumber"_s).toString(), accountId);
                db.Exec(u"insert into ServiceSaleLines ("_s + commonCols + u", AccountID, "_s + T
                            + u"ExclusiveAmount, "_s + T
                            + u"InclusiveAmount) values (?, ?, ?, 'D', ?, ?, ?, ?, ?, ?, ?)"_s,
                        common + QVariantList{accountId, ex, inc});
            }
        }
        // The balance is owed only on invoices; quotes and orders store 0.
        const double lines = totalEx / 100.0, tax = totalTax / 100.0;
        const double balance = status == u"I"_s ? Cents(lines + tax) : 0.0;
        // An invoice whose lines total zero is stored closed ('C'); any other invoice is stored
        // open ('O').
        db.Exec(u"update Sales set TotalLines = ?, Total"_s + T
                    + u" = ?, OutstandingBalance = ?, InvoiceStatusID = ? "_s
                      u"where SaleID = ?"_s,
                {lines, tax, balance, status == u"I"_s ? (balance == 0 ? u"C"_s : u"O"_s) : status, saleId});
        // Only invoices raise the customer's balance, and SQL rounds the new balance to cents.
        if (status == u"I"_s)
            db.Exec(
                u"update Customers set CurrentBalance = round(coalesce(CurrentBalance, 0) + ?, 2), LastSaleDate = ? "_s
                u"where CardRecordID = ?"_s,
                {balance, DateValue(date), cardId});
    }

private:
    static bool InvoiceExists(SqliteDb& db, const QString& number)
    {
        // Any existing sale with this number counts, whatever its type or status.
        return db.Scalar(u"select count(*) from Sales where InvoiceNumber = ?"_s, {number}).toLongLong() > 0;
    }

    // A row without any amount, quantity or hours carries text only (the invoice's description).
    static bool IsTextLine(const ImportRow& row)
    {
        static const QStringList numbers = {u"Quantity"_s,  u"HoursUnits"_s,  u"Rate"_s,        u"ExTaxPrice"_s,
                                            u"Price"_s,     u"ExTaxTotal"_s,  u"Total"_s,       u"GSTAmount"_s,
                                            u"TaxAmount"_s, u"VatAmount"_s,   u"IncTaxTotal"_s, u"ExTaxAmount"_s,
                                            u"Amount"_s,    u"IncTaxAmount"_s};
        // A column the row lacks reads as 0.
        for (const QString& c : numbers)
            if (std::llround(row.Number(c) * 100) != 0)
                return false;
        // Reached only when every listed value rounds to zero cents, so a row with 0.004 still
        // counts as text.
        return true;
    }

    char m_type;
};

// The deposit account, date and card of a receipt's header row.
void CheckReceiptHeader(ImportContext& ctx, const ImportRow& row, ImportIssues& issues)
{
    SqliteDb& db = ctx.Db();
    // The card is found by the same CardID-or-name choice as for sales.
    const CardLookup card = FindTransactionCard(ctx, u"Customers"_s, row);
    if (card.Matches == 0)
        issues.Error(ieCardNotFound);
    if (!ParseDate(row.Text(u"ReceiptDate"_s)).isValid())
        issues.Error(ieBadDate);
    // A blank or "0" deposit account reports 'required'; any other bad value reports the lookup's
    // own error.
    if (!ReadAccountNumber(row.Value(u"DepositAccount"_s).toString()).Given) {
        issues.Error(ieDepositAccountRequired);
    } else {
        qint64 id = 0;
        if (const int e = FindDetailAccount(db, row.Value(u"DepositAccount"_s).toString(), id))
            issues.Error(e);
    }
    if (row.Text(u"TransactionID"_s).size() > 8)
        issues.Error(ieTooLong);
    // Warnings are added only when no error has been raised so far.
    if (issues.HasErrors())
        return;
    if (card.Matches > 1)
        issues.Warning(iwSeveralCards);
    if (!row.Text(u"PaymentMethod"_s).isEmpty()
        && !db.Scalar(u"select count(*) from PaymentMethods where PaymentMethod = ?"_s, {row.Text(u"PaymentMethod"_s)})
                .toLongLong())
        issues.Warning(iwPaymentMethodNotFound);
}

// The payment columns of a receipt header, as stored on customerpayments and ReceiveMoney.
QVariantList PaymentDetails(const RegionWords& w, const ImportRow& head, QString& columns)
{
    // cols and values must stay in the same order. The joined column list is returned through
    // columns, and the caller adds one placeholder per value. Texts are cut to the stored widths.
    QStringList cols = {u"PaymentBankAccountNumber"_s,  u"PaymentBankAccountName"_s, u"PaymentChequeNumber"_s,
                        u"PaymentNameOnCard"_s,         u"PaymentCardNumber"_s,      u"PaymentExpirationDate"_s,
                        u"PaymentAuthorisationNumber"_s};
    QVariantList values = {TextOrNull(head.Text(u"DrawerAccountNumber"_s).left(20)),
                           TextOrNull(head.Text(u"DrawerAccountName"_s).left(32)),
                           TextOrNull(head.Text(u"DrawerChequeNumber"_s).left(20)),
                           TextOrNull(head.Text(u"NameOnCard"_s).left(50)),
                           TextOrNull(head.Text(u"CardNumber"_s).left(25)),
                           TextOrNull(head.Text(u"ExpiryDate"_s).left(10)),
                           TextOrNull(head.Text(u"AuthorisationCode"_s).left(20))};
    // Every region but SG also stores a BSB: from DrawerBSB when that column exists, even if it is
    // blank, else from DrawerBankAndBranch.
    if (w.Region != u"SG"_s) {
        cols << u"PaymentBSB"_s;
        values << TextOrNull(
            (head.Has(u"DrawerBSB"_s) ? head.Text(u"DrawerBSB"_s) : head.Text(u"DrawerBankAndBranch"_s)).left(7));
    }
    columns = cols.join(u", "_s);
    return values;
}

qint64 PaymentMethodID(SqliteDb& db, const QString& method)
{
    if (method.isEmpty())
        return 0;
    // A blank or unknown method gives 0, which IdOrNull stores as null.
    return db.Scalar(u"select PaymentMethodID from PaymentMethods where PaymentMethod = ?"_s, {method}).toLongLong();
}

class ReceivePaymentRule : public TransactionRule {
public:
    void CheckRow(ImportContext& ctx, const ImportRow& row, ImportIssues& issues) override
    {
        SqliteDb& db = ctx.Db();
        if (HasCardColumns(row)) {
            CheckReceiptHeader(ctx, row, issues);
            const QString number = row.Text(u"TransactionID"_s);
            if (!number.isEmpty() && PaymentExists(db, number))
                issues.Error(iePaymentExists);
        }
        // Runs for every row, the header included, since each row applies a payment to one
        // invoice.
        const auto sale = db.Query(u"select InvoiceStatusID, OutstandingBalance from Sales where InvoiceNumber = ?"_s,
                                   {row.Text(u"InvoiceNumber"_s)});
        // The invoice must exist and be open. AmountApplied must be positive and may exceed the
        // outstanding balance by at most half a cent: outstanding 50 allows 50.004 but not 50.01.
        if (sale.isEmpty())
            issues.Error(ieInvoiceNotForCustomer);
        else if (sale[0][0].toString().compare(u"O"_s, Qt::CaseInsensitive) != 0)
            issues.Error(ieInvoiceNotOpen);
        else if (row.Number(u"AmountApplied"_s) <= 0 || row.Number(u"AmountApplied"_s) > sale[0][1].toDouble() + 0.005)
            issues.Error(ieAmountTooHigh);
    }

    void CheckRecord(ImportContext& ctx, const ImportRecord& record, ImportIssues& issues) override
    {
        SqliteDb& db = ctx.Db();
        // Every row is checked against the card of the record's first row.
        const qint64 card = FindTransactionCard(ctx, u"Customers"_s, *record.Rows.first()).CardRecordID;
        QHash<QString, double> applied;
        for (const ImportRow* r : record.Rows) {
            const auto sale = db.Query(u"select CardRecordID, OutstandingBalance from Sales where InvoiceNumber = ?"_s,
                                       {r->Text(u"InvoiceNumber"_s)});
            if (sale.isEmpty() || sale[0][0].toLongLong() != card) {
                issues.Error(ieInvoiceNotForCustomer);
                continue;
            }
            const QString key = r->Text(u"InvoiceNumber"_s).toUpper();
            // Amounts are summed per upper-cased invoice number across the record, so two rows of
            // 30 against an outstanding 50 fail on the second.
            applied[key] += r->Number(u"AmountApplied"_s);
            if (applied[key] > sale[0][1].toDouble() + 0.005)
                issues.Error(ieAmountTooHigh);
        }
    }

    void ApplyRecord(ImportContext& ctx, const ImportRecord& record, ImportIssues& issues) override
    {
        SqliteDb& db = ctx.Db();
        const RegionWords w = Words(ctx);
        const ImportRow& head = *record.Rows.first();
        QString number = head.Text(u"TransactionID"_s);
        if (number.isEmpty())
            number = NextNumber(db, u"CustomerPayments"_s, u"CustomerPaymentNumber"_s);
        else if (PaymentExists(db, number)) {
            issues.Error(iePaymentExists);
            return;
        }
        qint64 depositId = 0;
        // The result is ignored because CheckRow already required a valid deposit account.
        FindDetailAccount(db, head.Value(u"DepositAccount"_s).toString(), depositId);
        QString detailCols;
        const QVariantList details = PaymentDetails(w, head, detailCols);
        // TotalCustomerPayment starts at 0 and is set after the lines. The placeholders grow with
        // details: seven or eight, by region.
        db.Exec(u"insert into CustomerPayments (CustomerPaymentNumber, CardRecordID, Date, TotalCustomerPayment, "_s
                u"MethodOfPaymentID, RecipientAccountID, Memo, PaymentNotes, "_s
                    + detailCols + u") values (?, ?, ?, 0, ?, ?, ?, ?"_s + u", ?"_s.repeated(details.size()) + u")"_s,
                QVariantList{number, FindTransactionCard(ctx, u"Customers"_s, head).CardRecordID,
                             DateValue(ParseDate(head.Text(u"ReceiptDate"_s))),
                             IdOrNull(PaymentMethodID(db, head.Text(u"PaymentMethod"_s))), depositId,
                             TextOrNull(head.Text(u"Memo"_s).left(255)),
                             TextOrNull(head.Text(u"PaymentNotes"_s).left(255))}
                    + details);
        const qint64 paymentId = db.LastInsertRowId();
        qint64 total = 0;
        int lineNo = 0;
        for (const ImportRow* r : record.Rows) {
            const double amount = Cents(r->Number(u"AmountApplied"_s));
            const auto sale = db.Query(u"select SaleID, OutstandingBalance from Sales where InvoiceNumber = ?"_s,
                                       {r->Text(u"InvoiceNumber"_s)});
            if (sale.isEmpty()) {
                issues.Error(ieInvoiceNotForCustomer);
                return;
            }
            // The balance is read at apply time, so payments stored earlier in the same commit are
            // already taken off.
            const double left = Cents(sale[0][1].toDouble() - amount);
            if (left < -0.005) {
                // An earlier record of this commit paid the sale already.
                issues.Error(ieAmountTooHigh);
                return;
            }
            db.Exec(u"insert into CustomerPaymentLines (CustomerPaymentID, LineNumber, SaleID, AmountApplied) "_s
                    u"values (?, ?, ?, ?)"_s,
                    {paymentId, ++lineNo, sale[0][0], amount});
            // A remainder within half a cent closes the sale, and a slightly negative remainder is
            // stored as 0.
            db.Exec(u"update Sales set TotalPaid = round(coalesce(TotalPaid, 0) + ?, 2), OutstandingBalance = ?, "_s
                    u"InvoiceStatusID = ? where SaleID = ?"_s,
                    {amount, std::max(0.0, left), left <= 0.005 ? u"C"_s : u"O"_s, sale[0][0]});
            total += std::llround(amount * 100);
        }
        // The header total is the sum of the applied amounts in whole cents. The same sum lowers
        // the customer's balance below.
        db.Exec(u"update CustomerPayments set TotalCustomerPayment = ? where CustomerPaymentID = ?"_s,
                {total / 100.0, paymentId});
        db.Exec(
            u"update Customers set LastPaymentDate = ?, CurrentBalance = round(coalesce(CurrentBalance, 0) - ?, 2) "_s
            u"where CardRecordID = ?"_s,
            {DateValue(ParseDate(head.Text(u"ReceiptDate"_s))), total / 100.0,
             FindTransactionCard(ctx, u"Customers"_s, head).CardRecordID});
    }

private:
    static bool PaymentExists(SqliteDb& db, const QString& number)
    {
        return db.Scalar(u"select count(*) from CustomerPayments where CustomerPaymentNumber = ?"_s, {number})
                   .toLongLong()
            > 0;
    }
};

class ReceiveMoneyRule : public TransactionRule {
public:
    void CheckRow(ImportContext& ctx, const ImportRow& row, ImportIssues& issues) override
    {
        // The header row gets only the receipt checks; the allocation checks run on the other
        // rows.
        if (HasCardColumns(row)) {
            CheckReceiptHeader(ctx, row, issues);
            return;
        }
        SqliteDb& db = ctx.Db();
        const RegionWords w = Words(ctx);
        qint64 id = 0;
        if (const int e = FindDetailAccount(db, row.Value(u"AllocationAccount"_s).toString(), id))
            issues.Error(e);
        CheckLineCodes(db, w, row, issues);
        if (RowAmounts(w, row, false).InclusiveDiffers)
            issues.Warning(iwInclusiveDiffers);
    }

    void CheckRecord(ImportContext& ctx, const ImportRecord& record, ImportIssues& issues) override
    {
        const RegionWords w = Words(ctx);
        // A receipt needs its header row plus at least one allocation row.
        if (record.Rows.size() < 2) {
            issues.Error(ieNoLines);
            return;
        }
        const qint64 total = std::llround(HeaderTotal(*record.Rows.first()) * 100);
        qint64 allocated = 0;
        for (int i = 1; i < record.Rows.size(); ++i)
            allocated += std::llround(RowAmounts(w, *record.Rows[i], false).Inc * 100);
        // The allowed drift is one cent per allocation line: three lines under a header of 100.00
        // that total 99.98 differ by 2 cents and pass.
        if (std::llabs(total - allocated) > record.Rows.size() - 1)
            issues.Error(ieAllocationsDiffer);
    }

    void ApplyRecord(ImportContext& ctx, const ImportRecord& record, ImportIssues&) override
    {
        SqliteDb& db = ctx.Db();
        const RegionWords w = Words(ctx);
        const ImportRow& head = *record.Rows.first();
        QString number = head.Text(u"TransactionID"_s);
        // A blank number takes the next all-digit TransactionID; a given one is cut to eight
        // characters in the insert.
        if (number.isEmpty())
            number = NextNumber(db, u"ReceiveMoney"_s, u"TransactionID"_s);
        qint64 depositId = 0;
        FindDetailAccount(db, head.Value(u"DepositAccount"_s).toString(), depositId);
        QString detailCols;
        const QVariantList details = PaymentDetails(w, head, detailCols);
        db.Exec(
            u"insert into ReceiveMoney (TransactionID, CardRecordID, Date, DepositAccountID, TotalAmount, "_s
            u"IsTaxInclusive, "_s
            u"Memo, PaymentNotes, MethodOfPaymentID, "_s
                + detailCols + u") values (?, ?, ?, ?, ?, ?, ?, ?, ?"_s + u", ?"_s.repeated(details.size()) + u")"_s,
            QVariantList{number.left(8), FindTransactionCard(ctx, u"Customers"_s, head).CardRecordID,
                         DateValue(ParseDate(head.Text(u"ReceiptDate"_s))), depositId, Cents(HeaderTotal(head)),
                         head.Text(u"Inclusive"_s).compare(u"X"_s, Qt::CaseInsensitive) == 0 ? u"Y"_s : u"N"_s,
                         TextOrNull(head.Text(u"Memo"_s).left(255)), TextOrNull(head.Text(u"PaymentNotes"_s).left(255)),
                         IdOrNull(PaymentMethodID(db, head.Text(u"PaymentMethod"_s)))}
                + details);
        const qint64 moneyId = db.LastInsertRowId();
        // Allocation rows start at index 1, since the header is not a line, so LineNumber runs
        // from 1.
        for (int i = 1; i < record.Rows.size(); ++i) {
            const ImportRow& r = *record.Rows[i];
            const Amounts a = RowAmounts(w, r, false);
            qint64 accountId = 0;
            FindDetailAccount(db, r.Value(u"AllocationAccount"_s).toString(), accountId);
            // Tax is stored as the difference of the two rounded figures, so Ex + Tax equals Inc
            // exactly in cents.
            db.Exec(
                u"insert into ReceiveMoneyLines (ReceiveMoneyID, LineNumber, AccountID, ExAmount, TaxAmount, IncAmount, "_s
                    + w.Tax + u"CodeID, Memo) values (?, ?, ?, ?, ?, ?, ?, ?)"_s,
                {moneyId, i, accountId, Cents(a.Ex), Cents(a.Inc) - Cents(a.Ex), Cents(a.Inc),
                 IdOrNull(TaxCodeID(db, w, r.Text(w.Tax + u"Code"_s))),
                 TextOrNull(r.Text(u"AllocationMemo"_s).left(255))});
        }
    }

private:
    static double HeaderTotal(const ImportRow& head)
    {
        bool hasInc = false;
        const double inc = FirstOf(head, {u"IncTaxAmount"_s}, &hasInc);
        // IncTaxAmount wins whenever present, even as zero; otherwise ExTaxAmount, then Amount.
        return hasInc ? inc : FirstOf(head, {u"ExTaxAmount"_s, u"Amount"_s});
    }
};

class PurchaseRule : public TransactionRule {
public:
    void CheckRow(ImportContext& ctx, const ImportRow& row, ImportIssues& issues) override
    {
        SqliteDb& db = ctx.Db();
        const RegionWords w = Words(ctx);
        if (HasCardColumns(row)) {
            // Purchases look cards up among suppliers.
            const CardLookup card = FindTransactionCard(ctx, u"Suppliers"_s, row);
            if (card.Matches == 0)
                issues.Error(ieCardNotFound);
            if (!ParseDate(row.Text(u"PurchaseDate"_s)).isValid())
                issues.Error(ieBadDate);
            if (row.Text(u"PurchaseNumber"_s).size() > 8 || row.Text(u"SuppliersNumber"_s).size() > 20)
                issues.Error(ieTooLong);
            if (card.Matches > 1)
                issues.Warning(iwSeveralCards);
            // A supplier invoice number already used by the same supplier only warns. With no card
            // match, CardRecordID is 0.
            if (!row.Text(u"SuppliersNumber"_s).isEmpty()
                && db.Scalar(u"select count(*) from Purchases where SupplierInvoiceNumber = ? and CardRecordID = ?"_s,
                             {row.Text(u"SuppliersNumber"_s), card.CardRecordID})
                       .toLongLong())
                issues.Warning(iwSupplierInvoiceUsed);
            // A reused purchase number only warns, while sales and payments treat a reused number
            // as an error.
            if (!row.Text(u"PurchaseNumber"_s).isEmpty()
                && db.Scalar(u"select count(*) from Purchases where PurchaseNumber = ?"_s,
                             {row.Text(u"PurchaseNumber"_s)})
                       .toLongLong())
                issues.Warning(iwPurchaseNumberUsed);
        } else if (!row.Text(u"PurchaseDate"_s).isEmpty() && !ParseDate(row.Text(u"PurchaseDate"_s)).isValid()) {
            issues.Error(ieBadDate);
        }
        // Every row, the header included, is stored as a purchase line, so each needs a detail
        // account.
        qint64 id = 0;
        if (const int e = FindDetailAccount(db, row.Value(u"AccountNumber"_s).toString(), id))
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
        QString number = head.Text(u"PurchaseNumber"_s);
        // A given number is used as it stands; CheckRow only warns when it already exists.
        if (number.isEmpty())
            number = NextNumber(db, u"Purchases"_s, u"PurchaseNumber"_s);
        // Purchases are stored as service ('S') and open ('O') with zero totals, which are updated
        // after the lines. Terms come from the header row alone, unlike sales.
        db.Exec(
            u"insert into Purchases (PurchaseNumber, SupplierInvoiceNumber, CardRecordID, PurchaseDate, PurchaseTypeID, "_s
            u"PurchaseStatusID, IsTaxInclusive, TotalLines, Total"_s
                + T
                + u", TotalPaid, OutstandingBalance, Memo, "_s
                  u"ShipToAddress, PaymentIsDue, BalanceDueDays, DiscountDays, PercentDiscount, DeliveryStatus) "_s
                  u"values (?, ?, ?, ?, 'S', 'O', ?, 0, 0, 0, 0, ?, ?, ?, ?, ?, ?, ?)"_s,
            {number, TextOrNull(head.Text(u"SuppliersNumber"_s)),
             FindTransactionCard(ctx, u"Suppliers"_s, head).CardRecordID,
             DateValue(ParseDate(head.Text(u"PurchaseDate"_s))),
             head.Text(u"Inclusive"_s).compare(u"X"_s, Qt::CaseInsensitive) == 0 ? u"Y"_s : u"N"_s,
             TextOrNull(head.Text(u"Memo"_s).left(255)), TextOrNull(JoinAddressLines(head, u""_s)),
             head.Integer(u"PaymentIsDue"_s), head.Integer(u"BalanceDueDays"_s), head.Integer(u"DiscountDays"_s),
             Cents(head.Number(u"PercentDiscount"_s)), TextOrNull(head.Text(u"DeliveryStatus"_s).left(1))});
        const qint64 purchaseId = db.LastInsertRowId();
        qint64 totalEx = 0, totalTax = 0;
        int lineNo = 0;
        // Each row becomes a ServicePurchaseLine. saleRow is false, so the UK inclusive Total
        // reading is never used here.
        for (const ImportRow* r : record.Rows) {
            const Amounts a = RowAmounts(w, *r, false);
            const double ex = Cents(a.Ex), inc = Cents(a.Inc);
            totalEx += std::llround(ex * 100);
            totalTax += std::llround((inc - ex) * 100);
            qint64 accountId = 0;
            FindDetailAccount(db, r->Value(u"AccountNumber"_s).toString(), accountId);
            db.Exec(u"insert into ServicePurchaseLines (PurchaseID, LineNumber, LineTypeID, Description, AccountID, "_s
                        + T + u"ExclusiveAmount, "_s + T + u"InclusiveAmount, "_s + T + u"CodeID, JobID, "_s + w.CatID
                        + u") "_s
                          u"values (?, ?, 'D', ?, ?, ?, ?, ?, ?, ?)"_s,
                    {purchaseId, ++lineNo, r->Text(u"Description"_s).left(255), accountId, ex, inc,
                     IdOrNull(TaxCodeID(db, w, r->Text(T + u"Code"_s))), IdOrNull(JobID(db, r->Text(u"Job"_s))),
                     IdOrNull(CategoryID(db, w, r->Text(u"Category"_s)))});
        }
        // The whole purchase stays outstanding: lines of 100.00 and tax of 10.00 give an
        // OutstandingBalance of 110.00.
        db.Exec(u"update Purchases set TotalLines = ?, Total"_s + T
                    + u" = ?, OutstandingBalance = ? where PurchaseID = ?"_s,
                {totalEx / 100.0, totalTax / 100.0, (totalEx + totalTax) / 100.0, purchaseId});
    }
};

} // namespace

std::shared_ptr<ImportRule> MakeSaleRule(char invoiceType)
{
    // Any char is accepted; values other than 'I' and 'T' build service lines.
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
