// Imports of accounts, items, jobs and transaction journals.
#include "ImportRuleSupport.h"
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace MyobDriver::rules {
namespace {

// The first character of the number picks the classification, so "6-1200" gives "EXP". '7' and any
// other character fall back to "OI", as '8' does. The number must be non-empty.
QString Classification(const QString& number)
{
    switch (number.at(0).toLatin1()) {
    case '1': return u"A"_s;
    case '2': return u"L"_s;
    case '3': return u"EQ"_s;
    case '4': return u"I"_s;
    case '5': return u"COS"_s;
    case '6': return u"EXP"_s;
    case '8': return u"OI"_s;
    case '9': return u"OE"_s;
    default: return u"OI"_s;
    }
}

// Imports accounts by AccountNumber: existing accounts can only be renamed, and new ones are
// created as detail accounts.
class AccountRule : public ImportRule {
public:
    // A name is required only when the account does not exist yet. A name over 60 characters is
    // warned about and cut by ApplyRecord.
    void CheckRow(ImportContext& ctx, const ImportRow& row, ImportIssues& issues) override
    {
        const AccountRef ref = ReadAccountNumber(row.Text(u"AccountNumber"_s));
        if (!ref.Valid) {
            issues.Error(ieAccountNumberInvalid);
            return;
        }
        const bool exists =
            ctx.Db().Scalar(u"select count(*) from Accounts where AccountNumber = ?"_s, {ref.Number}).toLongLong() > 0;
        if (!exists && row.Text(u"AccountName"_s).isEmpty())
            issues.Error(ieAccountNameRequired);
        else if (row.Text(u"AccountName"_s).size() > 60)
            issues.Warning(iwTextCut);
    }

    void ApplyRecord(ImportContext& ctx, const ImportRecord& record, ImportIssues&) override
    {
        const ImportRow& row = *record.Rows.first();
        SqliteDb& db = ctx.Db();
        const QString number = ReadAccountNumber(row.Text(u"AccountNumber"_s)).Number;
        const QString name = row.Text(u"AccountName"_s).left(60);
        // For an existing account, only the name and description change, and an empty name leaves
        // both untouched. Type, classification and parent are kept.
        if (db.Scalar(u"select count(*) from Accounts where AccountNumber = ?"_s, {number}).toLongLong() > 0) {
            // The account's version reads the description, so a rename must reach it too.
            if (!name.isEmpty())
                db.Exec(u"update Accounts set AccountName = ?, AccountDescription = ? where AccountNumber = ?"_s,
                        {name, name, number});
            return;
        }
        // The parent is the header account with the same first digit, so "1-1100" looks up
        // "1-0000". The new account gets type 'D', and the name serves as both its name and its
        // description.
        const QVariant parent = db.Scalar(u"select AccountID from Accounts where AccountNumber = ?"_s,
                                          {number.left(1) + u"-0000"_s});
        db.Exec(u"insert into Accounts (AccountNumber, AccountName, AccountDescription, AccountTypeID, "_s
                u"AccountClassificationID, ParentAccountID, IsInactive) values (?, ?, ?, 'D', ?, ?, 'N')"_s,
                {number, name, name, Classification(number), parent});
    }
};

// Imports items by ItemNumber, creating a bare item when none exists and then updating it column
// by column.
class ItemRule : public ImportRule {
public:
    // Each account given must resolve to a detail account, and a nonzero code from
    // FindDetailAccount is reported as that error. Tax codes are resolved through the region's
    // words.
    void CheckRow(ImportContext& ctx, const ImportRow& row, ImportIssues& issues) override
    {
        SqliteDb& db = ctx.Db();
        const RegionWords w = Words(ctx);
        const QString number = row.Text(u"ItemNumber"_s);
        if (number.isEmpty())
            issues.Error(ieItemNumberRequired);
        else if (number.size() > 30)
            issues.Error(ieTooLong);
        for (const QString& col : {u"AssetAccount"_s, u"IncomeAccount"_s, u"ExpenseAccount"_s}) {
            if (row.Text(col).isEmpty())
                continue;
            qint64 id = 0;
            if (const int e = FindDetailAccount(db, row.Text(col), id))
                issues.Error(e);
        }
        for (const QString& col : {u"TaxCodeWhenBought"_s, u"TaxCodeWhenSold"_s})
            if (!row.Text(col).isEmpty() && !TaxCodeID(db, w, row.Text(col)))
                issues.Error(ieTaxCodeNotFound);
        if (issues.HasErrors())
            return;
        if (row.Text(u"ItemName"_s).size() > 60 || row.Text(u"CustomList1"_s).size() > 30
            || row.Text(u"ItemPicture"_s).size() > 255)
            issues.Warning(iwTextCut);
        // An unknown list entry only warns, because ApplyRecord creates it in custom list 1.
        if (!row.Text(u"CustomList1"_s).isEmpty() && !CustomListID(db, row.Text(u"CustomList1"_s)))
            issues.Warning(iwCustomListCreated);
    }

    void ApplyRecord(ImportContext& ctx, const ImportRecord& record, ImportIssues&) override
    {
        const ImportRow& row = *record.Rows.first();
        SqliteDb& db = ctx.Db();
        const RegionWords w = Words(ctx);
        const QString T = w.Tax;
        const QString number = row.Text(u"ItemNumber"_s);
        // A new item starts out not sold, bought or inventoried, with zero price, cost, quantity
        // and value. The last inserted row id is taken as its ItemID.
        qint64 itemId = db.Scalar(u"select ItemID from Items where ItemNumber = ?"_s, {number}).toLongLong();
        if (!itemId) {
            db.Exec(u"insert into Items (ItemNumber, ItemName, UseDescription, ItemIsSold, ItemIsBought, "_s
                    u"ItemIsInventoried, IsInactive, PriceIsInclusive, BaseSellingPrice, "_s
                        + T
                        + u"ExclusiveStandardCost, "_s
                          u"QuantityOnHand, ValueOnHand) values (?, '', 'N', 'N', 'N', 'N', 'N', 'N', 0, 0, 0, 0)"_s,
                    {number});
            itemId = db.LastInsertRowId();
        }
        // ItemName and ChangeControl are always set, so a row without ItemName writes an empty
        // name. Buy and Sell only ever set their flag to 'Y' when the value is "1"; any other
        // value leaves the flag as it is.
        QStringList sets = {u"ItemName = ?"_s, u"ChangeControl = ?"_s};
        QVariantList values = {row.Text(u"ItemName"_s).left(60), NewChangeControl()};
        auto set = [&](const QString& column, const QVariant& value) {
            sets << column + u" = ?"_s;
            values << value;
        };
        if (row.Text(u"Buy"_s) == u"1"_s)
            set(u"ItemIsBought"_s, u"Y"_s);
        if (row.Text(u"Sell"_s) == u"1"_s)
            set(u"ItemIsSold"_s, u"Y"_s);
        const QList<QPair<QString, QString>> accounts = {{u"AssetAccount"_s, u"InventoryAccountID"_s},
                                                         {u"IncomeAccount"_s, u"IncomeAccountID"_s},
                                                         {u"ExpenseAccount"_s, u"ExpenseAccountID"_s}};
        for (const auto& a : accounts) {
            if (row.Text(a.first).isEmpty())
                continue;
            qint64 id = 0;
            // The lookup's result code is not checked here, because CheckRow already turned a
            // failing lookup into an error.
            FindDetailAccount(db, row.Text(a.first), id);
            set(a.second, id);
        }
        if (!row.Text(u"TaxCodeWhenBought"_s).isEmpty())
            set(u"Buy"_s + T + u"CodeID"_s, TaxCodeID(db, w, row.Text(u"TaxCodeWhenBought"_s)));
        if (!row.Text(u"TaxCodeWhenSold"_s).isEmpty())
            set(u"Sell"_s + T + u"CodeID"_s, TaxCodeID(db, w, row.Text(u"TaxCodeWhenSold"_s)));
        // Has() decides, so a present but blank StandardCost or SellingPrice is still written
        // through Cents.
        if (row.Has(u"StandardCost"_s))
            set(T + u"ExclusiveStandardCost"_s, Cents(row.Number(u"StandardCost"_s)));
        if (row.Has(u"SellingPrice"_s)) {
            // The price arrives without tax.
            set(u"BaseSellingPrice"_s, Cents(row.Number(u"SellingPrice"_s)));
            set(u"PriceIsInclusive"_s, u"N"_s);
        }
        // An empty CustomList1 clears the link through IdOrNull(0). Text with no list 1 entry
        // creates one with list number 1.
        if (row.Has(u"CustomList1"_s)) {
            const QString text = row.Text(u"CustomList1"_s).left(30);
            qint64 listId = text.isEmpty() ? 0 : CustomListID(db, text);
            if (!text.isEmpty() && !listId) {
                db.Exec(u"insert into CustomLists (CustomListNumber, CustomListText, ChangeControl) values (1, ?, ?)"_s,
                        {text, NewChangeControl()});
                listId = db.LastInsertRowId();
            }
            set(u"CustomList1ID"_s, IdOrNull(listId));
        }
        if (row.Has(u"ItemPicture"_s))
            set(u"Picture"_s, TextOrNull(row.Text(u"ItemPicture"_s)));
        // ItemID goes last to match the where placeholder after the variable set list.
        values << itemId;
        db.Exec(u"update Items set "_s + sets.join(u", "_s) + u" where ItemID = ?"_s, values);
    }

private:
    // The text is cut to 30 characters so lookups match what ApplyRecord stores.
    static qint64 CustomListID(SqliteDb& db, const QString& text)
    {
        return db
            .Scalar(u"select CustomListID from CustomLists where CustomListNumber = 1 and CustomListText = ?"_s,
                    {text.left(30)})
            .toLongLong();
    }
};

// Imports jobs by JobNumber. Every column is rewritten on each import, so columns the statement
// leaves out are overwritten too.
class JobRule : public ImportRule {
public:
    void CheckRow(ImportContext& ctx, const ImportRow& row, ImportIssues& issues) override
    {
        SqliteDb& db = ctx.Db();
        const QString number = row.Text(u"JobNumber"_s);
        if (number.isEmpty())
            issues.Error(ieJobNumberRequired);
        else if (number.size() > 15)
            issues.Error(ieTooLong);
        const QString parent = row.Text(u"SubJobOf"_s);
        if (!parent.isEmpty() && !JobID(db, parent))
            issues.Error(ieParentJobNotFound);
        for (const QString& col : {u"StartDate"_s, u"FinishDate"_s})
            if (!row.Text(col).isEmpty() && !ParseDate(row.Text(col)).isValid())
                issues.Error(ieBadDate);
        const QString linked = row.Text(u"LinkedCustomer"_s);
        // LinkedCustomer matches Customers.Name exactly. Several matches only warn, because
        // ApplyRecord takes the lowest CardRecordID.
        int customers = 0;
        if (!linked.isEmpty()) {
            customers = int(db.Scalar(u"select count(*) from Customers where Name = ?"_s, {linked}).toLongLong());
            if (customers == 0)
                issues.Error(ieLinkedCustomerNotFound);
        }
        if (issues.HasErrors())
            return;
        if (customers > 1)
            issues.Warning(iwSeveralCards);
        if (JobID(db, number))
            issues.Warning(iwJobUpdated);
        if (row.Text(u"JobName"_s).size() > 30 || row.Text(u"Manager"_s).size() > 50
            || row.Text(u"Contact"_s).size() > 50)
            issues.Warning(iwTextCut);
    }

    void ApplyRecord(ImportContext& ctx, const ImportRecord& record, ImportIssues&) override
    {
        const ImportRow& row = *record.Rows.first();
        SqliteDb& db = ctx.Db();
        const QString number = row.Text(u"JobNumber"_s);
        // Header is 'Y' only for "H", and InactiveJob and TrackReimburseables only for "Y", all
        // compared without case; anything else, including absence, writes 'N'. Names are cut to
        // their checked lengths.
        qint64 jobId = JobID(db, number);
        if (!jobId) {
            db.Exec(u"insert into Jobs (JobNumber) values (?)"_s, {number});
            jobId = db.LastInsertRowId();
        }
        const QString linked = row.Text(u"LinkedCustomer"_s);
        const QVariant customer = linked.isEmpty()
            ? QVariant()
            : db.Scalar(u"select CustomerID from Customers where Name = ? order by CardRecordID"_s, {linked});
        db.Exec(u"update Jobs set JobName = ?, ParentJobID = ?, StartDate = ?, FinishDate = ?, IsHeader = ?, "_s
                u"IsInactive = ?, TrackReimbursables = ?, Manager = ?, Contact = ?, CustomerID = ? where JobID = ?"_s,
                {row.Text(u"JobName"_s).left(30), IdOrNull(JobID(db, row.Text(u"SubJobOf"_s))),
                 DateValue(ParseDate(row.Text(u"StartDate"_s))), DateValue(ParseDate(row.Text(u"FinishDate"_s))),
                 row.Text(u"Header"_s).compare(u"H"_s, Qt::CaseInsensitive) == 0 ? u"Y"_s : u"N"_s,
                 row.Text(u"InactiveJob"_s).compare(u"Y"_s, Qt::CaseInsensitive) == 0 ? u"Y"_s : u"N"_s,
                 row.Text(u"TrackReimburseables"_s).compare(u"Y"_s, Qt::CaseInsensitive) == 0 ? u"Y"_s : u"N"_s,
                 TextOrNull(row.Text(u"Manager"_s).left(50)), TextOrNull(row.Text(u"Contact"_s).left(50)), customer,
                 jobId});
    }
};

// Consecutive rows of one statement with the same JournalNumber make one journal.
class JournalRule : public ImportRule {
public:
    // A record starts at the first row, on a new statement, or when JournalNumber changes,
    // compared without case. Only adjacent rows merge, so the numbers J1, J1, J2, J1 give three
    // journals.
    bool StartsRecord(const ImportRow* previous, const ImportRow& row) const override
    {
        return !previous || previous->Statement != row.Statement
            || previous->Text(u"JournalNumber"_s).compare(row.Text(u"JournalNumber"_s), Qt::CaseInsensitive) != 0;
    }

    void CheckRow(ImportContext& ctx, const ImportRow& row, ImportIssues& issues) override
    {
        SqliteDb& db = ctx.Db();
        const RegionWords w = Words(ctx);
        qint64 id = 0;
        // Every line needs an account that resolves to a detail account, and the lookup's nonzero
        // code becomes the error.
        if (const int e = FindDetailAccount(db, row.Value(u"AccountNumber"_s).toString(), id))
            issues.Error(e);
        // Negative amounts are errors; a single line may still carry both a debit and a credit.
        if (row.Number(u"DebitAmount"_s) < 0 || row.Number(u"CreditAmount"_s) < 0)
            issues.Error(ieNegativeAmount);
        if (row.Text(u"JournalNumber"_s).size() > 8)
            issues.Error(ieTooLong);
        // A blank date is not an error on a line; CheckRecord demands a valid date on the record's
        // first row.
        if (!row.Text(u"JournalDate"_s).isEmpty() && !ParseDate(row.Text(u"JournalDate"_s)).isValid())
            issues.Error(ieBadDate);
        if (issues.HasErrors())
            return;
        // An unknown job or category only warns, and ApplyRecord still writes the line.
        if (!row.Text(u"Job"_s).isEmpty() && !JobID(db, row.Text(u"Job"_s)))
            issues.Warning(iwJobNotFound);
        if (!row.Text(u"Category"_s).isEmpty() && !CategoryID(db, w, row.Text(u"Category"_s)))
            issues.Warning(iwCategoryNotFound);
    }

    // Totals are summed in whole cents with llround, so float drift cannot unbalance a journal.
    // For example, debits 0.10 and 0.20 give 10 + 20 = 30 and equal a 0.30 credit. A balanced
    // journal that totals zero only warns.
    void CheckRecord(ImportContext&, const ImportRecord& record, ImportIssues& issues) override
    {
        if (!ParseDate(record.Rows.first()->Text(u"JournalDate"_s)).isValid())
            issues.Error(ieBadDate);
        qint64 debit = 0, credit = 0;
        for (const ImportRow* r : record.Rows) {
            debit += std::llround(r->Number(u"DebitAmount"_s) * 100.0);
            credit += std::llround(r->Number(u"CreditAmount"_s) * 100.0);
        }
        if (debit != credit)
            issues.Error(ieJournalUnbalanced);
        else if (debit == 0)
            issues.Warning(iwJournalZero);
    }

    void ApplyRecord(ImportContext& ctx, const ImportRecord& record, ImportIssues&) override
    {
        SqliteDb& db = ctx.Db();
        const RegionWords w = Words(ctx);
        const ImportRow& first = *record.Rows.first();
        // The journal's memo is the first non-empty Memo among its rows.
        QString memo;
        for (const ImportRow* r : record.Rows)
            if (memo.isEmpty())
                memo = r->Text(u"Memo"_s);
        // Number and date come from the first row, and the memo is cut to 255 characters.
        db.Exec(u"insert into GeneralJournals (JournalNumber, JournalDate, Memo) values (?, ?, ?)"_s,
                {first.Text(u"JournalNumber"_s), DateValue(ParseDate(first.Text(u"JournalDate"_s))), memo.left(255)});
        const qint64 journalId = db.LastInsertRowId();
        // Lines are numbered from 1 in row order. The category column's name comes from the
        // region's words.
        int lineNo = 0;
        for (const ImportRow* r : record.Rows) {
            qint64 accountId = 0;
            FindDetailAccount(db, r->Value(u"AccountNumber"_s).toString(), accountId);
            db.Exec(u"insert into JournalLines (JournalID, LineNumber, AccountID, DebitAmount, CreditAmount, JobID, "_s
                        + w.CatID + u") values (?, ?, ?, ?, ?, ?, ?)"_s,
                    {journalId, ++lineNo, accountId, Cents(r->Number(u"DebitAmount"_s)),
                     Cents(r->Number(u"CreditAmount"_s)), IdOrNull(JobID(db, r->Text(u"Job"_s))),
                     IdOrNull(CategoryID(db, w, r->Text(u"Category"_s)))});
        }
    }
};

} // namespace

// Each factory returns a new rule, and none of these rules keeps state between rows.
std::shared_ptr<ImportRule> MakeAccountRule()
{
    return std::make_shared<AccountRule>();
}
std::shared_ptr<ImportRule> MakeItemRule()
{
    return std::make_shared<ItemRule>();
}
std::shared_ptr<ImportRule> MakeJobRule()
{
    return std::make_shared<JobRule>();
}
std::shared_ptr<ImportRule> MakeJournalRule()
{
    return std::make_shared<JournalRule>();
}

} // namespace MyobDriver::rules
