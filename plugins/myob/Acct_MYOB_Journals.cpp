// Cost-of-goods-sold entries written as two-line journals: the inventory account on one side, the
// cost-of-goods-sold account on the other.
#include "Acct_MYOB.h"
#include "Acct_Data.h"
#include "Conduit_COGS.h"
#include "Format.h"
#include "IniFile.h"
#include <QDir>
#include <QFile>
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

// A journal carries nothing of the entry it was written for, so a post that stopped after MYOB
// kept the journal but before the entry was marked posted would write it again. Each entry's
// journal is therefore noted, with the last journal MYOB then held under its number, before it is
// written, and forgotten once the entry is marked posted.
const QString kNoteSection = QStringLiteral("TCOGS");

qint64 LastJournalID(TAcctMYOB& plugin, const QString& number)
{
    const std::unique_ptr<TDataSet> journals =
        plugin.OpenView(QStringLiteral("select JournalID from GeneralJournals"),
                        QStringLiteral("JournalNumber=") + SqlQuote(number), QString());
    qint64 last = 0;
    for (journals->First(); !journals->Eof(); journals->Next())
        last = std::max(last, journals->FieldByName(QStringLiteral("JournalID"))->AsLargeInt());
    return last;
}

bool JournalWrittenSince(TAcctMYOB& plugin, const QString& number, qint64 lastID)
{
    return !plugin
                .OpenView(QStringLiteral("select JournalID from GeneralJournals"),
                          QStringLiteral("(JournalNumber=%1) and (JournalID>%2)").arg(SqlQuote(number)).arg(lastID),
                          QString())
                ->IsEmpty();
}

} // namespace

QString TAcctMYOB::JournalNotesFile() const
{
    if (!Owner() || Owner()->DataDir().isEmpty())
        return QString();
    return QDir(Owner()->DataDir()).filePath(DisplayName() + QStringLiteral(".journals"));
}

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
    const QString key = cogs.KeyData();
    const QString notesFile = key.isEmpty() ? QString() : JournalNotesFile();
    std::unique_ptr<TIniFile> notes;
    if (!notesFile.isEmpty()) {
        notes = std::make_unique<TIniFile>(notesFile);
        const QString note = notes->ReadString(kNoteSection, key, QString());
        const QString noted = note.section(QLatin1Char(' '), 0, 0);
        if (!noted.isEmpty() && JournalWrittenSince(*this, noted, note.section(QLatin1Char(' '), 1).toLongLong())) {
            Errors().Add(-1, QStringLiteral("Journal Already Written : journal %1 of this entry was written to MYOB by a "
                                            "post that stopped before the entry could be marked posted, and is not "
                                            "written again. Check it in MYOB, then mark the entry with \"Mark As Updated\"")
                                 .arg(noted));
            return false;
        }
        notes->WriteString(kNoteSection, key, number + QLatin1Char(' ') + QString::number(LastJournalID(*this, number)));
    }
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
    const bool written = ExecuteSQL(BuildInsertAll(table.get(), QStringLiteral("import_transaction_journals"), QString()), true);
    if (!written && notes) {
        notes.reset();
        ForgetJournal(key);
    }
    return written;
}

void TAcctMYOB::ForgetJournal(const QString& key)
{
    const QString notesFile = JournalNotesFile();
    if (key.isEmpty() || notesFile.isEmpty() || !QFile::exists(notesFile))
        return;
    TIniFile notes(notesFile);
    notes.DeleteKey(kNoteSection, key);
    if (notes.ReadSection(kNoteSection).isEmpty())
        QFile::remove(notesFile);
}
