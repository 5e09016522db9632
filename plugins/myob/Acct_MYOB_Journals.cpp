// Cost-of-goods-sold entries written as two-line journals: the inventory account on one side, the
// cost-of-goods-sold account on the other.
#include "Acct_MYOB.h"
#include "Conduit_COGS.h"
#include "Format.h"
#include <cmath>
#include <limits>

namespace {

// "C" and seven digits for a numeric job card, else the job card zero-padded to seven.
QString JournalNumber(const QString& jobCardID)
{
    qint64 number = 0;
    if (TryStrToInt64(jobCardID, number) && number >= std::numeric_limits<qint32>::min()
        && number <= std::numeric_limits<qint32>::max())
        return Format(QStringLiteral("C%7.7d"), {number});
    return jobCardID.rightJustified(7, QLatin1Char('0'));
}

} // namespace

bool TAcctMYOB::NewCOGS(TCOGS& cogs, QString&, QString&)
{
    Errors().Clear();
    // Cents as the statement writes them, so that an amount shown as 0.00 is no amount.
    const double amount = Format(QStringLiteral("%.2f"), {cogs.Amount}).toDouble();
    // A journal of zeros moves nothing; the user can mark the entry as updated instead.
    if (amount == 0) {
        Errors().Add(-1, QStringLiteral("Cost of goods sold entry has no amount to post"));
        return false;
    }
    const QString number = JournalNumber(cogs.JobCardID);
    const QString date = FormatDateTime(QStringLiteral("dd/mm/yyyy"), cogs.Date);
    const std::unique_ptr<TMemData> table = ImportTable(QStringLiteral("import_transaction_journals"));
    auto row = [&](const QString& account, TTransactionCode code, double debit, double credit) {
        table->Append();
        table->FieldByName(QStringLiteral("JournalNumber"))->SetAsString(number);
        table->FieldByName(QStringLiteral("JournalDate"))->SetAsString(date);
        table->FieldByName(QStringLiteral("AccountNumber"))->SetAsInteger(ImportAccountNumber(account, cogs.CategoryCode, code));
        table->FieldByName(QStringLiteral("DebitAmount"))->SetAsFloat(debit);
        table->FieldByName(QStringLiteral("CreditAmount"))->SetAsFloat(credit);
        if (CategoryMapping == 1)
            table->FieldByName(QStringLiteral("Job"))->SetAsString(cogs.CategoryCode);
        else if (CategoryMapping == 2)
            table->FieldByName(QStringLiteral("Category"))->SetAsString(cogs.CategoryCode);
    };
    const double size = std::fabs(amount);
    row(cogs.InventoryAccountCode, tcPurchaseMaterial, amount > 0 ? 0 : size, amount > 0 ? size : 0);
    table->FieldByName(QStringLiteral("Memo"))->SetAsString(CleanText(cogs.Description));
    table->Post();
    row(cogs.COGSAccountCode, tcCOGS, amount > 0 ? size : 0, amount > 0 ? 0 : size);
    table->Post();

    Debug(Format(QStringLiteral("Importing %s [%s]"), {cogs.DisplayName(), cogs.AsString()}));
    return ExecuteSQL(BuildInsertAll(table.get(), QStringLiteral("import_transaction_journals"), QString()), true);
}
