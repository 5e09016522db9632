// General-ledger accounts, tax codes, payment methods and categories (jobs or cost centres);
// accounts written through import_accounts.
#include "Acct_MYOB.h"
#include "Acct_MYOB_Rows.h"
#include "Conduit_CategoryCode.h"
#include "Conduit_GLCode.h"
#include "Conduit_PaymentCode.h"
#include "Conduit_TaxCode.h"
#include "Format.h"
#include "RecordMerge.h"

namespace {

using myob_rows::Text;

} // namespace

bool TAcctMYOB::LoadCategoryCode(TDataSet* dataSet, TCategoryCode& code)
{
    if (CategoryMapping == 1) {
        code.CodeID = Text(dataSet, QStringLiteral("jobnumber"));
        code.Description = Text(dataSet, QStringLiteral("jobname"));
    } else if (CategoryMapping == 2) {
        code.CodeID = Text(dataSet, Region().CategoryCodeColumn);
        code.Description = Text(dataSet, Region().CategoryNameColumn);
    } else {
        code.CodeID.clear();
        code.Description.clear();
    }
    return true;
}

bool TAcctMYOB::LoadGLCode(TDataSet* dataSet, TGLCode& code)
{
    code.CodeID = Text(dataSet, QStringLiteral("accountnumber"));
    code.Description = Text(dataSet, QStringLiteral("accountname"));
    return true;
}

bool TAcctMYOB::LoadTaxCode(TDataSet* dataSet, TTaxCode& code)
{
    const QString tax = Region().TaxPrefix;
    code.CodeID = Text(dataSet, tax + QStringLiteral("code"));
    code.Description = Text(dataSet, tax + QStringLiteral("codedescription"));
    code.Rate = dataset_rows::Number(dataSet->FieldByName(tax + QStringLiteral("percentagerate")));
    return true;
}

bool TAcctMYOB::LoadPaymentCode(TDataSet* dataSet, TPaymentCode& code)
{
    code.CodeID = Text(dataSet, QStringLiteral("paymentmethod"));
    code.Description = code.CodeID;
    const QString type = Text(dataSet, QStringLiteral("methodtype")).toUpper().trimmed();
    if (type == QLatin1String("CASH"))
        code.PaymentType = ptCash;
    else if (type == QLatin1String("CHEQUE"))
        code.PaymentType = ptCheque;
    else if (type == QLatin1String("CREDIT CARD") || type == QLatin1String("DEBIT CARD"))
        code.PaymentType = ptCredit;
    else if (type == QLatin1String("OTHER"))
        code.PaymentType = ptOther;
    return true;
}

namespace {

std::unique_ptr<TMemData> AccountRow(TAcctMYOB& plugin, const TGLCode& code)
{
    std::unique_ptr<TMemData> table = plugin.ImportTable(QStringLiteral("import_accounts"));
    table->Append();
    table->FieldByName(QStringLiteral("AccountNumber"))->SetAsString(QString(code.CodeID).remove(QLatin1Char('-')));
    table->FieldByName(QStringLiteral("AccountName"))->SetAsString(CleanText(code.Description));
    table->Post();
    return table;
}

} // namespace

// An update of an account MYOB holds (found by KeyData) renames it only when the given code names it
// otherwise; with nothing to change nothing is sent, so its description stays as it is.
bool TAcctMYOB::NewGLCode(TGLCode& code, QString& keyData, QString& version)
{
    Errors().Clear();
    std::unique_ptr<TMemData> table;
    QString exclusions = InsertExclusions();
    if (const std::unique_ptr<TDataSet> rows = HeldRecord(TGLCode::StaticClass(), QStringLiteral("accountnumber"),
                                                          keyData)) {
        TGLCode held(nullptr, caTarget), merged(nullptr, caTarget);
        LoadGLCode(rows.get(), held);
        LoadGLCode(rows.get(), merged);
        MergeGiven(merged, code);
        table = AccountRow(*this, merged);
        const std::unique_ptr<TMemData> heldRow = AccountRow(*this, held);
        const QMap<QString, QString> stored{
            {QStringLiteral("accountnumber"),
             Text(rows.get(), QStringLiteral("accountnumber")).remove(QLatin1Char('-'))},
            {QStringLiteral("accountname"), Text(rows.get(), QStringLiteral("accountname"))}};
        const TImportChange change = ImportChange(table.get(), heldRow.get(), stored, {QStringLiteral("AccountNumber")},
                                                  {});
        if (!change.Changed)
            return KeepAsHeld(TGLCode::StaticClass(), code, rows.get(), keyData, version);
        exclusions += change.Exclusions;
    } else {
        table = AccountRow(*this, code);
    }

    const QString statement = BuildInsertAll(table.get(), QStringLiteral("import_accounts"), exclusions);
    Debug(Format(QStringLiteral("Importing %s [%s]"), {code.DisplayName(), code.AsString()}));
    const QString number = CleanText(code.CodeID.trimmed().isEmpty() ? keyData.trimmed() : code.CodeID);
    if (ExecuteSQL(statement, true)) {
        QString key, readVersion;
        if (ReadBackKeyAndVersion(TGLCode::StaticClass(), QStringLiteral("accountnumber=") + SqlQuote(number),
                                  readVersion, key)) {
            keyData = key;
            version = readVersion;
        }
    }
    return Errors().Count() == 0;
}
