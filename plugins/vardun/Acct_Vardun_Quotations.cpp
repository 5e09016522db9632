// Quotations: servcard rows whose quote flag is set, with the salesperson, the customer cards and the
// dated notes kept in servreques.
#include "Acct_Vardun_Jobs.h"
#include "Acct_Vardun_Rows.h"
#include "Acct_Vardun_TableNames.h"
#include "Conduit_Quotation.h"

using namespace vardun_jobs;
using namespace vardun_tables;

namespace {

using vardun_rows::Trimmed;

// The stamp format NotesText writes; NoteHeader reads the same layout back as 16 characters
// followed by a space.
const QString kNoteStamp = QStringLiteral("dd/mm/yyyy hh:nn");

// Job numbers are shared by quotations and job cards: a quotation is found only among quotations,
// so that one never overwrites or removes a job card of the same number.
QString QuotationCondition(qint64 number)
{
    return QStringLiteral("servcardid=%1 and quote=.t.").arg(number);
}

TDateTime WholeMinutes(TDateTime value)
{
    // Drops seconds and milliseconds, so 10:15:42.5 becomes 10:15:00, while zero stays zero. A
    // default note date thus keeps no more than the minutes a written stamp holds.
    if (value == 0)
        return 0;
    int hour = 0, minute = 0, second = 0, msec = 0;
    DecodeTime(value, hour, minute, second, msec);
    return DateOf(value) + EncodeTime(hour, minute, 0, 0);
}

// The digits at 1-based positions From to From+Count-1 of Line; false when any is not a digit.
bool DigitsAt(const QString& line, int from, int count, int& value)
{
    // Fails when the line ends before the last position asked for.
    if (line.size() < from - 1 + count)
        return false;
    value = 0;
    for (int i = from - 1; i < from - 1 + count; ++i) {
        // isDigit also accepts digits of other scripts; the 0x7f test keeps only ASCII '0' to '9'
        // for the sum.
        if (!line.at(i).isDigit() || line.at(i).unicode() > 0x7f)
            return false;
        value = value * 10 + line.at(i).digitValue();
    }
    return true;
}

// "dd/mm/yyyy hh:nn " at the start of a line, with a date and time that exist.
bool NoteHeader(const QString& line, TDateTime& stamp)
{
    // The header, with its trailing space, takes 17 characters.
    if (line.size() < 17)
        return false;
    const auto at = [&](int position, char c) { return line.at(position - 1) == QLatin1Char(c); };
    // Separators sit at 1-based positions 3 and 6 (slashes), 11 (space), 14 (colon) and 17
    // (space).
    if (!at(3, '/') || !at(6, '/') || !at(11, ' ') || !at(14, ':') || !at(17, ' '))
        return false;
    int day = 0, month = 0, year = 0, hour = 0, minute = 0;
    if (!DigitsAt(line, 1, 2, day) || !DigitsAt(line, 4, 2, month) || !DigitsAt(line, 7, 4, year)
        || !DigitsAt(line, 12, 2, hour) || !DigitsAt(line, 15, 2, minute))
        return false;
    TDateTime date = 0;
    // A date that does not exist, such as day 31 of month 2, fails TryEncodeDate, and the line is
    // then read as plain text.
    if (hour > 23 || minute > 59 || !TryEncodeDate(year, month, day, date))
        return false;
    stamp = date + EncodeTime(hour, minute, 0, 0);
    return true;
}

QString NotesText(const TQuotationNotes& notes)
{
    // Writes one "stamp user: note" line per note, each ended by CRLF. A note holding line breaks
    // spills onto lines without a header, which ParseJobNotes appends back to the same note.
    QString text;
    for (int i = 0; i < notes.Count(); ++i) {
        const TQuotationNote* note = notes[i];
        text += Format(QStringLiteral("%s %s: %s"), {FormatDateTime(kNoteStamp, note->Date), note->UserID, note->Note})
            + QStringLiteral("\r\n");
    }
    return text;
}

} // namespace

// ---- reading ---------------------------------------------------------------------------------------

bool TAcctVardun::LoadQuotation(TDataSet* d, TQuotation* quotation)
{
    quotation->ID = Trimmed(d, "servcardid");
    quotation->Date = d->FieldByName(QStringLiteral("date"))->AsDateTime();
    quotation->Title = Trimmed(d, "jobname");
    quotation->Description = TextToLines(d->FieldByName(QStringLiteral("workperf"))->AsString());
    quotation->Parts = dataset_rows::Number(d->FieldByName(QStringLiteral("qparts")));
    quotation->Labour = dataset_rows::Number(d->FieldByName(QStringLiteral("qlabour")));
    quotation->Cost = dataset_rows::Number(d->FieldByName(QStringLiteral("estpartcst")));
    quotation->InternalReference = d->FieldByName(QStringLiteral("reference"))->AsString();
    quotation->CustomerReference = d->FieldByName(QStringLiteral("custref"))->AsString();
    quotation->BookReference = d->FieldByName(QStringLiteral("booknumber"))->AsString();

    // The employee takes the quotation's action before it is loaded.
    quotation->Employee.SetAction(quotation->Action());
    // The salesperson is found by an exact match on the trimmed sales column; with no match the
    // employee is left as it was.
    std::unique_ptr<TDataSet> employee = ScanView(kEmploy, VfpExact(QStringLiteral("employeeid"), Trimmed(d, "sales")),
                                                  QString());
    if (!employee->Eof())
        LoadItem(employee.get(), &quotation->Employee);

    LoadJobCards(d, quotation, quotation->Customer, quotation->Account, quotation->Site);

    // Lines without a stamp fall back to the salesperson's ID and the quotation date.
    ParseJobNotes(d->FieldByName(QStringLiteral("servreques"))->AsString(), quotation->Employee.EmployeeID,
                  &quotation->Notes, quotation->Date);
    return true;
}

void TAcctVardun::ParseJobNotes(const QString& text, const QString& defaultUser, TQuotationNotes* notes,
                                TDateTime defaultDate)
{
    // A trimmed line with a stamp header starts a note; any other line is appended to the last
    // note after a line break. The header's text up to the first colon is the user: "<stamp>
    // user1: called back" gives user "user1" and note "called back". A first line without a header
    // starts a note with the defaults, and a line that is empty after stripping is dropped.
    for (const QString& raw : TextToLines(text.trimmed())) {
        const QString line = raw.trimmed();
        QString user = defaultUser;
        TDateTime date = WholeMinutes(defaultDate);
        QString note = line;
        TDateTime stamp = 0;
        const bool header = NoteHeader(line, stamp);
        if (header) {
            date = stamp;
            // Drops the 17 header characters, the space included.
            note = line.mid(17);
            const int colon = int(note.indexOf(QLatin1Char(':')));
            if (colon >= 0) {
                user = note.left(colon).trimmed();
                note = note.mid(colon + 1);
            }
        }
        note = note.trimmed();
        // Strips leading colons, so "<stamp> : text" keeps "text" and a line of only colons is
        // dropped.
        while (note.startsWith(QLatin1Char(':')))
            note = note.mid(1).trimmed();
        if (note.isEmpty())
            continue;
        // This step is what lets a multi-line note written by NotesText read back as one note.
        if (header || notes->Count() == 0) {
            TQuotationNote* added = notes->Add();
            added->Date = date;
            added->UserID = user;
            added->Note = note;
        } else {
            TQuotationNote* last = (*notes)[notes->Count() - 1];
            last->Note += QLatin1Char('\n') + note;
        }
    }
}

// ---- writing ---------------------------------------------------------------------------------------

bool TAcctVardun::NewQuotation(TQuotation* quotation, QString& key, QString& version)
{
    Errors().Clear();
    // A missing or non-numeric ID gives -1, which the add path below treats as a request for a new
    // number.
    qint64 number = IntegerOr(quotation->ID, -1);

    // Notes already stored on the row are parsed here so that those the caller does not send are
    // merged back below and kept.
    TQuotationNotes stored;
    std::unique_ptr<TDataSet> row = ScanView(kServcard, QuotationCondition(number), QString());
    if (!row->Eof())
        ParseJobNotes(row->FieldByName(QStringLiteral("servreques"))->AsString(), quotation->Employee.EmployeeID,
                      &stored, row->FieldByName(QStringLiteral("date"))->AsDateTime());

    const QString customer = LookupCardID(ClientKeyField, quotation->Customer.CardID);
    // An unknown customer stops the write before any row is touched.
    if (customer.isEmpty()) {
        Errors().Add(-1, QStringLiteral("Cannot Locate Customer [") + quotation->Customer.CardID + QLatin1Char(']'));
        return false;
    }

    vardun::TVardunServer& server = Server();
    TVardunTables tables(*this);
    tables.Open(kServcard);
    // With field filtering on, an existing row is written only in the fields SetField allows; a
    // new row always gets every field.
    bool writeAll = !QuotationFieldFiltering;
    if (!server.Vardun_Locate(kServcard, QuotationCondition(number))) {
        // The number is held by a row that is not a quotation, so writing would take over a job
        // card.
        if (number > 0 && server.Vardun_Locate(kServcard, QStringLiteral("servcardid=%1").arg(number))) {
            Errors().Add(-1, QStringLiteral("Job %1 is a job card, not a quotation").arg(number));
            return false;
        }
        writeAll = true;
        JobEntry(server, QStringLiteral("Vardun_AddJob"));
        // A number below 1 takes the number the job entry gave the new row; otherwise the caller's
        // number is written in.
        if (number < 1)
            number = server.Vardun_Read(kServcard, QStringLiteral("servcardid")).toLongLong();
        else
            server.Vardun_Replace(kServcard, QStringLiteral("servcardid"), number);
        // The job entry starts a job card; this row is a quotation.
        server.Vardun_Replace(kServcard, QStringLiteral("quote"), true);
    }
    // set reports whether the field was written, and the customer routine runs only when it was.
    auto set = [&](const QVariant& value, const char* column) {
        return SetField(QuotationFieldList, kServcard, writeAll, value, QLatin1String(column));
    };
    if (set(customer, "customerid"))
        JobEntry(server, QStringLiteral("vardun_sclucodeid_lostfocus"));
    set(quotation->Employee.EmployeeID, "sales");
    set(quotation->Title, "jobname");
    set(quotation->Parts, "qparts");
    set(quotation->Labour, "qlabour");
    set(quotation->Cost, "estpartcst");
    set(quotation->InternalReference, "reference");
    set(quotation->CustomerReference, "custref");
    set(quotation->BookReference, "booknumber");

    // Stored notes missing from the incoming list are appended as copies before sorting, so the
    // text written holds both.
    for (int i = 0; i < stored.Count(); ++i) {
        const TQuotationNote* note = stored[i];
        if (quotation->Notes.IndexOf(note) >= 0)
            continue;
        TQuotationNote* copy = quotation->Notes.Add();
        copy->Date = note->Date;
        copy->UserID = note->UserID;
        copy->Note = note->Note;
    }
    quotation->Notes.Sort();
    set(NotesText(quotation->Notes), "servreques");
    set(LinesToText(quotation->Description), "workperf");

    JobEntry(server, QStringLiteral("Vardun_Savejob"), {number, vardun::Omitted(), true});
    // The key and version are read back from the saved row, trimmed.
    key = server.Vardun_Read(kServcard, QStringLiteral("servcardid")).toString().trimmed();
    version = server.Vardun_Read(kServcard, QStringLiteral("rev")).toString().trimmed();
    // Errors were cleared at the start, so any error added during this call makes the result
    // false.
    return Errors().Count() == 0;
}

bool TAcctVardun::DeleteQuotation(TQuotation*, const QString& key)
{
    // Only a quotation row with the key's number is deleted; a non-numeric key gives -1, and a
    // missing row still returns true.
    TVardunTables tables(*this);
    tables.Open(kServcard);
    if (Server().Vardun_Locate(kServcard, QuotationCondition(IntegerOr(key, -1))))
        Server().Vardun_Delete(kServcard);
    return true;
}

bool TAcctVardun::MarkQuotationPosted(TQuotation* quotation)
{
    bool marked = false;
    {
        // The inner block closes the tables before DeleteLink runs.
        vardun::TVardunServer& server = Server();
        TVardunTables tables(*this);
        tables.Open(kServcard);
        if (server.Vardun_Locate(kServcard, QuotationCondition(IntegerOr(quotation->ID, -1)))) {
            server.Vardun_Replace(kServcard, QStringLiteral("posted"), Now());
            marked = server.Vardun_TableUpdate(kServcard);
        }
    }
    // The link is removed whether or not the row was found or updated.
    DeleteLink(TQuotation::StaticClass(), quotation->KeyData());
    // False when no quotation row was found or the table update failed.
    return marked;
}
