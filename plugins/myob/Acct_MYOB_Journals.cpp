// Cost-of-goods-sold entries written as two-line journals: the inventory account on one side, the
// cost-of-goods-sold account on the other. Also the notes file, which journals were first to need
// and supplier invoices share ("<display name>.journals", a section per record kind).
#include "Acct_Data.h"
#include "Acct_MYOB.h"
#include "Conduit_COGS.h"
#include "DataSetRows.h"
#include "Format.h"
#include "IniFile.h"
#include <QDir>
#include <QFile>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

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
// journal is therefore noted, with the last journal MYOB then held, before it is written, and
// forgotten once the entry is marked posted.
const QString kNoteKind = QStringLiteral("TCOGS");

qint64 LastJournalID(TAcctMYOB& plugin)
{
    const std::unique_ptr<TDataSet> journals = plugin.OpenView(
        QStringLiteral("select max(JournalID) as JournalID from GeneralJournals"), QString(), QString());
    return journals->Eof() ? 0 : journals->FieldByName(QStringLiteral("JournalID"))->AsLargeInt();
}

// One journal as its lines read: date, then each line's account number (without "-"), debit and
// credit in cents, in line order.
struct TJournalFigures {
    QString Date;
    QList<std::array<qint64, 3>> Lines;
    bool operator==(const TJournalFigures&) const = default;
    QString Text(const QString& number) const
    {
        QStringList lines;
        for (const auto& l : Lines)
            lines << QStringLiteral("%1 Dr %2 Cr %3")
                         .arg(l[0])
                         .arg(Format(QStringLiteral("%.2f"), {double(l[1]) / 100}))
                         .arg(Format(QStringLiteral("%.2f"), {double(l[2]) / 100}));
        return QStringLiteral("%1 of %2: %3").arg(number, Date, lines.join(QStringLiteral(", ")));
    }
};

qint64 Cents(double amount)
{
    return std::llround(amount * 100);
}

// The journals numbered Number that MYOB took after the journal LastID, each with its figures.
QList<TJournalFigures> JournalsSince(TAcctMYOB& plugin, const QString& number, qint64 lastID)
{
    QList<TJournalFigures> found;
    const std::unique_ptr<TDataSet> journals = plugin.OpenView(
        QStringLiteral("select JournalID, JournalDate from GeneralJournals"),
        QStringLiteral("(JournalNumber=%1) and (JournalID>%2)").arg(SqlQuote(number)).arg(lastID),
        QStringLiteral("JournalID"));
    for (journals->First(); !journals->Eof(); journals->Next()) {
        TJournalFigures figures;
        figures.Date = FormatDateTime(QStringLiteral("dd/mm/yyyy"),
                                      journals->FieldByName(QStringLiteral("JournalDate"))->AsDateTime());
        const std::unique_ptr<TDataSet> lines = plugin.OpenView(
            QStringLiteral("select AccountID, DebitAmount, CreditAmount from JournalLines"),
            QStringLiteral("JournalID=%1").arg(journals->FieldByName(QStringLiteral("JournalID"))->AsLargeInt()),
            QStringLiteral("LineNumber"));
        for (lines->First(); !lines->Eof(); lines->Next())
            figures.Lines.append(
                {AccountNumberValue(
                     plugin.AccountNumberOf(lines->FieldByName(QStringLiteral("AccountID"))->AsLargeInt())),
                 Cents(dataset_rows::OptionalNumber(lines->FieldByName(QStringLiteral("DebitAmount")))),
                 Cents(dataset_rows::OptionalNumber(lines->FieldByName(QStringLiteral("CreditAmount"))))});
        found.append(figures);
    }
    return found;
}

} // namespace

QString TAcctMYOB::NotesFile() const
{
    if (!Owner() || Owner()->DataDir().isEmpty())
        return QString();
    return QDir(Owner()->DataDir()).filePath(DisplayName() + QStringLiteral(".journals"));
}

bool TAcctMYOB::Notable(const QString& key) const
{
    return !key.isEmpty() && !NotesFile().isEmpty() && IniKeyFits(key) && key.trimmed() == key;
}

QMap<QString, QString>& TAcctMYOB::Notes(const QString& kind)
{
    if (!m_journalNotes) {
        m_journalNotes.emplace();
        const QString file = NotesFile();
        if (!file.isEmpty() && QFile::exists(file)) {
            const TMemIniFile notes(file);
            for (const QString& section : notes.ReadSections()) {
                QMap<QString, QString>& ofKind = (*m_journalNotes)[section];
                for (const QString& key : notes.ReadSection(section))
                    ofKind.insert(key, notes.ReadString(section, key, QString()));
            }
        }
    }
    return (*m_journalNotes)[kind];
}

// Written whole beside the old file and renamed over it, so a stop leaves the old notes or the
// new ones; not synced to disk for each record, as the local store's own commits are not.
void TAcctMYOB::SaveNotes()
{
    const QString file = NotesFile();
    if (file.isEmpty() || !m_journalNotes)
        return;
    QByteArray text;
    for (auto kind = m_journalNotes->cbegin(); kind != m_journalNotes->cend(); ++kind) {
        if (kind->isEmpty())
            continue;
        text += "[" + kind.key().toUtf8() + "]\r\n";
        for (auto it = kind->cbegin(); it != kind->cend(); ++it)
            text += it.key().toUtf8() + '=' + it.value().toUtf8() + "\r\n";
    }
    if (text.isEmpty()) {
        // Removed without asking first: every record posted comes here once.
        if (!QFile::remove(file) && QFile::exists(file))
            throw std::runtime_error(QStringLiteral("Cannot remove %1").arg(file).toStdString());
        return;
    }
    const QString next = file + QStringLiteral(".new");
    QFile out(next);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(text) != text.size() || !out.flush()) {
        out.remove();
        throw std::runtime_error(QStringLiteral("Cannot write %1").arg(file).toStdString());
    }
    out.close();
    if (std::rename(QFile::encodeName(next).constData(), QFile::encodeName(file).constData()) != 0) {
        QFile::remove(next);
        throw std::runtime_error(QStringLiteral("Cannot write %1").arg(file).toStdString());
    }
}

void TAcctMYOB::ForgetNote(const QString& kind, const QString& key)
{
    if (key.isEmpty() || NotesFile().isEmpty() || Notes(kind).remove(key) == 0)
        return;
    SaveNotes();
}

bool TAcctMYOB::NewCOGS(TCOGS& cogs, QString&, QString&)
{
    Errors().Clear();
    if (!ValuesFit({{QStringLiteral("Date"), cogs.Date, true}, {QStringLiteral("Amount"), cogs.Amount}}))
        return false;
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
    TJournalFigures figures;
    figures.Date = date;
    auto row = [&](const QString& account, TTransactionCode code, double debit, double credit) {
        const qint64 accountNumber = ImportAccountNumber(account, cogs.CategoryCode, code);
        figures.Lines.append({accountNumber, Cents(debit), Cents(credit)});
        table->Append();
        table->FieldByName(QStringLiteral("JournalNumber"))->SetAsString(number);
        table->FieldByName(QStringLiteral("JournalDate"))->SetAsString(date);
        table->FieldByName(QStringLiteral("AccountNumber"))->SetAsInteger(accountNumber);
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
    const QString statement = BuildInsertAll(table.get(), QStringLiteral("import_transaction_journals"), QString());

    const QString key = cogs.KeyData();
    // Entries come with plain keys: one that cannot be noted never is.
    const bool noted = Notable(key);
    if (noted) {
        // A note left by a post that stopped: MYOB may hold the journal it names.
        const QString note = Notes(kNoteKind).value(key);
        const QString journal = note.section(QLatin1Char(' '), 0, 0);
        if (!journal.isEmpty()) {
            const QList<TJournalFigures> held = JournalsSince(*this, journal,
                                                              note.section(QLatin1Char(' '), 1).toLongLong());
            if (journal == number && held.contains(figures)) {
                Debug(QStringLiteral("- Journal %1 of this entry is in MYOB already: not written again").arg(number));
                SetPostedNote(QStringLiteral("journal %1 was found in MYOB, written by an earlier post").arg(number));
                return true;
            }
            if (!held.isEmpty()) {
                Errors().Add(-1,
                             QStringLiteral("Journal Already Written : journal %1 noted for this entry is in MYOB "
                                            "as %2, not as this entry's %3, and is not written again")
                                 .arg(journal, held.first().Text(journal), figures.Text(number)));
                return false;
            }
        }
        Notes(kNoteKind).insert(key, number + QLatin1Char(' ') + QString::number(LastJournalID(*this)));
        SaveNotes();
    }

    if (DebugWanted())
        Debug(Format(QStringLiteral("Importing %s [%s]"), {cogs.DisplayName(), cogs.AsString()}));
    bool written = false;
    try {
        written = ExecuteSQL(statement, true);
    } catch (...) {
        if (noted)
            ForgetNote(kNoteKind, key);
        throw;
    }
    if (!written && noted)
        ForgetNote(kNoteKind, key);
    return written;
}
