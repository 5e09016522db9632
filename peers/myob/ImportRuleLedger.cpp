// Imports of accounts, items, jobs and transaction journals.
#include "ImportRuleSupport.h"
#include <cmath>

namespace MyobDriver::rules {
namespace {

QString Classification(const QString& number)
{
    switch (number.at(0).toLatin1()) {
    case '1': return "A";
    case '2': return "L";
    case '3': return "EQ";
    case '4': return "I";
    case '5': return "COS";
    case '6': return "EXP";
    case '8': return "OI";
    case '9': return "OE";
    default: return "OI";
    }
}

class AccountRule : public ImportRule {
public:
    void CheckRow(ImportContext& ctx, const ImportRow& row, ImportIssues& issues) override
    {
        const AccountRef ref = ReadAccountNumber(row.Text("AccountNumber"));
        if (!ref.Valid) {
            issues.Error(ieAccountNumberInvalid);
            return;
        }
        const bool exists =
            ctx.Db().Scalar("select count(*) from Accounts where AccountNumber = ?", {ref.Number}).toLongLong() > 0;
        if (!exists && row.Text("AccountName").isEmpty())
            issues.Error(ieAccountNameRequired);
        else if (row.Text("AccountName").size() > 60)
            issues.Warning(iwTextCut);
    }

    void ApplyRecord(ImportContext& ctx, const ImportRecord& record, ImportIssues&) override
    {
        const ImportRow& row = *record.Rows.first();
        SqliteDb& db = ctx.Db();
        const QString number = ReadAccountNumber(row.Text("AccountNumber")).Number;
        const QString name = row.Text("AccountName").left(60);
        if (db.Scalar("select count(*) from Accounts where AccountNumber = ?", {number}).toLongLong() > 0) {
            // The account's version reads the description, so a rename must reach it too.
            if (!name.isEmpty())
                db.Exec("update Accounts set AccountName = ?, AccountDescription = ? where AccountNumber = ?",
                        {name, name, number});
            return;
        }
        const QVariant parent = db.Scalar("select AccountID from Accounts where AccountNumber = ?",
                                          {number.left(1) + "-0000"});
        db.Exec("insert into Accounts (AccountNumber, AccountName, AccountDescription, AccountTypeID, "
                "AccountClassificationID, ParentAccountID, IsInactive) values (?, ?, ?, 'D', ?, ?, 'N')",
                {number, name, name, Classification(number), parent});
    }
};

class ItemRule : public ImportRule {
public:
    void CheckRow(ImportContext& ctx, const ImportRow& row, ImportIssues& issues) override
    {
        SqliteDb& db = ctx.Db();
        const RegionWords w = Words(ctx);
        const QString number = row.Text("ItemNumber");
        if (number.isEmpty())
            issues.Error(ieItemNumberRequired);
        else if (number.size() > 30)
            issues.Error(ieTooLong);
        for (const QString col : {"AssetAccount", "IncomeAccount", "ExpenseAccount"}) {
            if (row.Text(col).isEmpty())
                continue;
            qint64 id = 0;
            if (const int e = FindDetailAccount(db, row.Text(col), id))
                issues.Error(e);
        }
        for (const QString col : {"TaxCodeWhenBought", "TaxCodeWhenSold"})
            if (!row.Text(col).isEmpty() && !TaxCodeID(db, w, row.Text(col)))
                issues.Error(ieTaxCodeNotFound);
        if (issues.HasErrors())
            return;
        if (row.Text("ItemName").size() > 60 || row.Text("CustomList1").size() > 30
            || row.Text("ItemPicture").size() > 255)
            issues.Warning(iwTextCut);
        if (!row.Text("CustomList1").isEmpty() && !CustomListID(db, row.Text("CustomList1")))
            issues.Warning(iwCustomListCreated);
    }

    void ApplyRecord(ImportContext& ctx, const ImportRecord& record, ImportIssues&) override
    {
        const ImportRow& row = *record.Rows.first();
        SqliteDb& db = ctx.Db();
        const RegionWords w = Words(ctx);
        const QString T = w.Tax;
        const QString number = row.Text("ItemNumber");
        qint64 itemId = db.Scalar("select ItemID from Items where ItemNumber = ?", {number}).toLongLong();
        if (!itemId) {
            db.Exec("insert into Items (ItemNumber, ItemName, UseDescription, ItemIsSold, ItemIsBought, "
                    "ItemIsInventoried, IsInactive, PriceIsInclusive, BaseSellingPrice, "
                        + T
                        + "ExclusiveStandardCost, "
                          "QuantityOnHand, ValueOnHand) values (?, '', 'N', 'N', 'N', 'N', 'N', 'N', 0, 0, 0, 0)",
                    {number});
            itemId = db.LastInsertRowId();
        }
        QStringList sets = {"ItemName = ?", "ChangeControl = ?"};
        QVariantList values = {row.Text("ItemName").left(60), NewChangeControl()};
        auto set = [&](const QString& column, const QVariant& value) {
            sets << column + " = ?";
            values << value;
        };
        if (row.Text("Buy") == "1")
            set("ItemIsBought", "Y");
        if (row.Text("Sell") == "1")
            set("ItemIsSold", "Y");
        const QList<QPair<QString, QString>> accounts = {{"AssetAccount", "InventoryAccountID"},
                                                         {"IncomeAccount", "IncomeAccountID"},
                                                         {"ExpenseAccount", "ExpenseAccountID"}};
        for (const auto& a : accounts) {
            if (row.Text(a.first).isEmpty())
                continue;
            qint64 id = 0;
            FindDetailAccount(db, row.Text(a.first), id);
            set(a.second, id);
        }
        if (!row.Text("TaxCodeWhenBought").isEmpty())
            set("Buy" + T + "CodeID", TaxCodeID(db, w, row.Text("TaxCodeWhenBought")));
        if (!row.Text("TaxCodeWhenSold").isEmpty())
            set("Sell" + T + "CodeID", TaxCodeID(db, w, row.Text("TaxCodeWhenSold")));
        if (row.Has("StandardCost"))
            set(T + "ExclusiveStandardCost", Cents(row.Number("StandardCost")));
        if (row.Has("SellingPrice")) {
            // The price arrives without tax.
            set("BaseSellingPrice", Cents(row.Number("SellingPrice")));
            set("PriceIsInclusive", "N");
        }
        if (row.Has("CustomList1")) {
            const QString text = row.Text("CustomList1").left(30);
            qint64 listId = text.isEmpty() ? 0 : CustomListID(db, text);
            if (!text.isEmpty() && !listId) {
                db.Exec("insert into CustomLists (CustomListNumber, CustomListText, ChangeControl) values (1, ?, ?)",
                        {text, NewChangeControl()});
                listId = db.LastInsertRowId();
            }
            set("CustomList1ID", IdOrNull(listId));
        }
        if (row.Has("ItemPicture"))
            set("Picture", TextOrNull(row.Text("ItemPicture")));
        values << itemId;
        db.Exec("update Items set " + sets.join(", ") + " where ItemID = ?", values);
    }

private:
    static qint64 CustomListID(SqliteDb& db, const QString& text)
    {
        return db
            .Scalar("select CustomListID from CustomLists where CustomListNumber = 1 and CustomListText = ?",
                    {text.left(30)})
            .toLongLong();
    }
};

class JobRule : public ImportRule {
public:
    void CheckRow(ImportContext& ctx, const ImportRow& row, ImportIssues& issues) override
    {
        SqliteDb& db = ctx.Db();
        const QString number = row.Text("JobNumber");
        if (number.isEmpty())
            issues.Error(ieJobNumberRequired);
        else if (number.size() > 15)
            issues.Error(ieTooLong);
        const QString parent = row.Text("SubJobOf");
        if (!parent.isEmpty() && !JobID(db, parent))
            issues.Error(ieParentJobNotFound);
        for (const QString col : {"StartDate", "FinishDate"})
            if (!row.Text(col).isEmpty() && !ParseDate(row.Text(col)).isValid())
                issues.Error(ieBadDate);
        const QString linked = row.Text("LinkedCustomer");
        int customers = 0;
        if (!linked.isEmpty()) {
            customers = int(db.Scalar("select count(*) from Customers where Name = ?", {linked}).toLongLong());
            if (customers == 0)
                issues.Error(ieLinkedCustomerNotFound);
        }
        if (issues.HasErrors())
            return;
        if (customers > 1)
            issues.Warning(iwSeveralCards);
        if (JobID(db, number))
            issues.Warning(iwJobUpdated);
        if (row.Text("JobName").size() > 30 || row.Text("Manager").size() > 50 || row.Text("Contact").size() > 50)
            issues.Warning(iwTextCut);
    }

    void ApplyRecord(ImportContext& ctx, const ImportRecord& record, ImportIssues&) override
    {
        const ImportRow& row = *record.Rows.first();
        SqliteDb& db = ctx.Db();
        const QString number = row.Text("JobNumber");
        qint64 jobId = JobID(db, number);
        if (!jobId) {
            db.Exec("insert into Jobs (JobNumber) values (?)", {number});
            jobId = db.LastInsertRowId();
        }
        const QString linked = row.Text("LinkedCustomer");
        const QVariant customer = linked.isEmpty()
            ? QVariant()
            : db.Scalar("select CustomerID from Customers where Name = ? order by CardRecordID", {linked});
        db.Exec("update Jobs set JobName = ?, ParentJobID = ?, StartDate = ?, FinishDate = ?, IsHeader = ?, "
                "IsInactive = ?, TrackReimbursables = ?, Manager = ?, Contact = ?, CustomerID = ? where JobID = ?",
                {row.Text("JobName").left(30), IdOrNull(JobID(db, row.Text("SubJobOf"))),
                 DateValue(ParseDate(row.Text("StartDate"))), DateValue(ParseDate(row.Text("FinishDate"))),
                 row.Text("Header").compare("H", Qt::CaseInsensitive) == 0 ? "Y" : "N",
                 row.Text("InactiveJob").compare("Y", Qt::CaseInsensitive) == 0 ? "Y" : "N",
                 row.Text("TrackReimburseables").compare("Y", Qt::CaseInsensitive) == 0 ? "Y" : "N",
                 TextOrNull(row.Text("Manager").left(50)), TextOrNull(row.Text("Contact").left(50)), customer, jobId});
    }
};

// Consecutive rows of one statement with the same JournalNumber make one journal.
class JournalRule : public ImportRule {
public:
    bool StartsRecord(const ImportRow* previous, const ImportRow& row) const override
    {
        return !previous || previous->Statement != row.Statement
            || previous->Text("JournalNumber").compare(row.Text("JournalNumber"), Qt::CaseInsensitive) != 0;
    }

    void CheckRow(ImportContext& ctx, const ImportRow& row, ImportIssues& issues) override
    {
        SqliteDb& db = ctx.Db();
        const RegionWords w = Words(ctx);
        qint64 id = 0;
        if (const int e = FindDetailAccount(db, row.Value("AccountNumber").toString(), id))
            issues.Error(e);
        if (row.Number("DebitAmount") < 0 || row.Number("CreditAmount") < 0)
            issues.Error(ieNegativeAmount);
        if (row.Text("JournalNumber").size() > 8)
            issues.Error(ieTooLong);
        if (!row.Text("JournalDate").isEmpty() && !ParseDate(row.Text("JournalDate")).isValid())
            issues.Error(ieBadDate);
        if (issues.HasErrors())
            return;
        if (!row.Text("Job").isEmpty() && !JobID(db, row.Text("Job")))
            issues.Warning(iwJobNotFound);
        if (!row.Text("Category").isEmpty() && !CategoryID(db, w, row.Text("Category")))
            issues.Warning(iwCategoryNotFound);
    }

    void CheckRecord(ImportContext&, const ImportRecord& record, ImportIssues& issues) override
    {
        if (!ParseDate(record.Rows.first()->Text("JournalDate")).isValid())
            issues.Error(ieBadDate);
        qint64 debit = 0, credit = 0;
        for (const ImportRow* r : record.Rows) {
            debit += std::llround(r->Number("DebitAmount") * 100.0);
            credit += std::llround(r->Number("CreditAmount") * 100.0);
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
        QString memo;
        for (const ImportRow* r : record.Rows)
            if (memo.isEmpty())
                memo = r->Text("Memo");
        db.Exec("insert into GeneralJournals (JournalNumber, JournalDate, Memo) values (?, ?, ?)",
                {first.Text("JournalNumber"), DateValue(ParseDate(first.Text("JournalDate"))), memo.left(255)});
        const qint64 journalId = db.LastInsertRowId();
        int lineNo = 0;
        for (const ImportRow* r : record.Rows) {
            qint64 accountId = 0;
            FindDetailAccount(db, r->Value("AccountNumber").toString(), accountId);
            db.Exec("insert into JournalLines (JournalID, LineNumber, AccountID, DebitAmount, CreditAmount, JobID, "
                        + w.CatID + ") values (?, ?, ?, ?, ?, ?, ?)",
                    {journalId, ++lineNo, accountId, Cents(r->Number("DebitAmount")), Cents(r->Number("CreditAmount")),
                     IdOrNull(JobID(db, r->Text("Job"))), IdOrNull(CategoryID(db, w, r->Text("Category")))});
        }
    }
};

} // namespace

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
