// Customers and suppliers: one customer row per card (type 1 or 2) and its further contacts; and
// what every writer uses: SetField, the column filter, and what tells a column that changes from one
// Vardun holds already (ChangedColumns, Holds).
#include "Acct_Vardun.h"
#include "Acct_Vardun_Rows.h"
#include "Acct_Vardun_TableNames.h"
#include "Conduit_Card.h"
#include "DateTime.h"
#include "Format.h"
#include "RecordMerge.h"
#include "VardunServer.h"
#include <cmath>

using namespace vardun_tables;

namespace {

using vardun_rows::Trimmed;

// The printable lines of an address on one line, for the "is there an address" tests.
QString Flat(const TContactAddress& address)
{
    // Flat joins the address lines with no separator and drops every CR and LF, so an address
    // whose lines are all blanks or breaks becomes empty; CardColumns uses that to decide which
    // address, if any, fills the row's address columns.
    QStringList lines;
    address.ToLines(lines);
    return lines.join(QString()).remove(QLatin1Char('\r')).remove(QLatin1Char('\n')).trimmed();
}

// Unlike Flat, the lines keep their breaks here: this is the text that goes into the billadd
// column.
QString PrintableText(const TContactAddress& address)
{
    QStringList lines;
    address.ToLines(lines);
    return LinesToText(lines);
}

// The billing address of a customer row: its billadd lines, or without them its own address.
void BillingFrom(TDataSet* rows, TContactAddress& billing)
{
    // A row with no billadd text takes its billing address from its own address columns, so that
    // such a card reads back with billing equal to delivery.
    const QStringList lines = TextToLines(Trimmed(rows, "billadd"));
    if (lines.isEmpty()) {
        billing.Street = TextToLines(rows->FieldByName(QStringLiteral("address"))->AsString());
        billing.City = Trimmed(rows, "city");
        billing.State = Trimmed(rows, "state");
        billing.PostCode = Trimmed(rows, "postalcode");
        billing.Country = Trimmed(rows, "country");
        return;
    }
    // Billadd lines are handed to FromLines as a whole, so how they split into street, city and so
    // on is decided there and not by the row's own columns.
    billing.FromLines(lines);
}

int StatusOf(int column)
{
    // Vardun status 2 reads as 1, 3 as 2, and any other number (0, 1 or one Vardun does not
    // define) as 0; ColumnOfStatus below maps back, so a stored 1 round-trips as 0 → 1, while a
    // stored 0 is written back as 1.
    return column == 2 ? 1 : column == 3 ? 2 : 0;
}

int ColumnOfStatus(int status)
{
    return status == 1 ? 2 : status == 2 ? 3 : 1;
}

} // namespace

// When writeAll is false the column is written only if ValueOf finds a non-empty entry for its
// trimmed name in fieldList; a skipped column returns false with nothing written.
bool TAcctVardun::SetField(const QStringList& fieldList, const QString& table, bool writeAll, const QVariant& value,
                           const QString& column)
{
    if (!writeAll && ValueOf(fieldList, column.trimmed()).isEmpty())
        return false;
    // A failed replace is logged with table, column and value and becomes false; the writers here
    // ignore the result, so one bad column does not stop the rest of the row.
    try {
        Server().Vardun_Replace(table, column, value);
        return true;
    } catch (const std::exception&) {
        Debug(QStringLiteral("- Error updating [%1->%2] with \"%3\"").arg(table, column, value.toString()));
        return false;
    }
}

// ---- reading ---------------------------------------------------------------------------------------

bool TAcctVardun::LoadCustomer(TDataSet* dataSet, TCustomer* customer)
{
    LoadCard(dataSet, customer, LoadClientContacts);
    return true;
}

bool TAcctVardun::LoadSupplier(TDataSet* dataSet, TSupplier* supplier)
{
    LoadCard(dataSet, supplier, LoadSupplierContacts);
    return true;
}

void TAcctVardun::LoadCard(TDataSet* d, TCard* card, bool withContacts)
{
    // Reading the extra rows apart from filling lets one ReadCardRows result fill several cards;
    // WriteCard also uses FillCard to rebuild the held card for comparison.
    FillCard(d, card, ReadCardRows(d, withContacts));
}

TVardunCardRows TAcctVardun::ReadCardRows(TDataSet* d, bool withContacts)
{
    TVardunCardRows rows;
    const QString id = Trimmed(d, "customerid");
    const QString terms = Trimmed(d, "defterms");
    // The days come from the code table row whose codeid equals defterms, its codeval rounded: a
    // codeval of 30.0 gives 30, and 14.6 gives 15.
    if (!terms.isEmpty())
        rows.TermsDays = qRound(GetField(kCode, QStringLiteral("codeval"), QStringLiteral("codeid"), terms).toDouble());
    const QString billCustomer = Trimmed(d, "billcust");
    // A billcust naming the card itself counts as no billing card, so FillCard then falls back to
    // the row's own billadd or address.
    if (!billCustomer.isEmpty() && billCustomer != id)
        rows.Billing = ScanView(kCustomer, VfpExact(QStringLiteral("customerid"), billCustomer), QString());
    if (withContacts)
        rows.Contacts = ScanView(kContacts, VfpExact(QStringLiteral("customerid"), id), QString());
    return rows;
}

void TAcctVardun::FillCard(TDataSet* d, TCard* card, const TVardunCardRows& rows)
{
    card->CardID = Trimmed(d, "customerid");
    card->OrgName = Trimmed(d, "orgname");
    card->TaxCode = Trimmed(d, "taxcode");
    card->Terms.CodeID = Trimmed(d, "defterms");
    // Days are kept only with a terms code; without one they stay as the card had them.
    if (!card->Terms.CodeID.isEmpty())
        card->Terms.Days = rows.TermsDays;
    card->ABN = Trimmed(d, "abn");
    card->CreditLimit = dataset_rows::Number(d->FieldByName(QStringLiteral("credlimit")));
    card->CustomerCode = d->FieldByName(QStringLiteral("custtype"))->AsString();
    // The card status is the mapped value, not the raw column; see StatusOf.
    card->Status = StatusOf(d->FieldByName(QStringLiteral("status"))->AsInteger());

    TContact& contact = card->PrimaryContact;
    contact.Name.First = Trimmed(d, "firstname");
    contact.Name.Middle = Trimmed(d, "middlename");
    contact.Name.Last = Trimmed(d, "lastname");
    // On a card row workphone is Phone1 and phonenum Phone2, the same pairing CardColumns writes,
    // so a card's phones round-trip unchanged.
    contact.Phone1 = Trimmed(d, "workphone");
    contact.Phone2 = Trimmed(d, "phonenum");
    contact.Fax = Trimmed(d, "fax");
    contact.Mobile = Trimmed(d, "mobile");
    // The billing email wins only when the option is on and the row has a bemail column; a blank
    // bemail still falls back to email below.
    if (CustomerAllowBillingEmail && d->FindField(QStringLiteral("bemail")))
        contact.Email = Trimmed(d, "bemail");
    if (contact.Email.isEmpty())
        contact.Email = Trimmed(d, "email");
    contact.Title = Trimmed(d, "conttitle");
    // Salutation has no column of its own and always mirrors the title.
    contact.Salutation = contact.Title;
    // The supplier rows of ID matching have no weburl column.
    if (const TField* web = d->FindField(QStringLiteral("weburl")))
        contact.Website = web->AsString().trimmed();
    TContactAddress& delivery = contact.DeliveryAddress;
    delivery.Street = TextToLines(d->FieldByName(QStringLiteral("address"))->AsString());
    delivery.City = Trimmed(d, "city");
    delivery.State = Trimmed(d, "state");
    delivery.PostCode = Trimmed(d, "postalcode");
    delivery.Country = Trimmed(d, "country");
    delivery.Area = Trimmed(d, "area");
    delivery.MapReference = Trimmed(d, "map_ref");

    // A billing card of its own: its row goes into the XML form as a child, so that the card's
    // own columns stay as they were read.
    if (!rows.Billing) {
        BillingFrom(d, contact.BillingAddress);
    } else {
        // A billcust naming a card that is not there leaves the scan empty: no BILLCUSTOMER child
        // is added and the billing address is left as the card had it.
        rows.Billing->First();
        if (!rows.Billing->Eof()) {
            DataSetToXML(rows.Billing.get(), card->XML().Root().Add(QStringLiteral("BILLCUSTOMER")));
            BillingFrom(rows.Billing.get(), contact.BillingAddress);
        }
    }

    if (!rows.Contacts)
        return;
    TDataSet* contacts = rows.Contacts.get();
    // Each contact row yields both an XML child and an OtherContacts entry, in the order the scan
    // returns them.
    for (contacts->First(); !contacts->Eof(); contacts->Next()) {
        DataSetToXML(contacts, card->XML().Root().Add(QStringLiteral("CONTACT")));
        LoadCardContacts(contacts, card->OtherContacts.Add());
    }
}

void TAcctVardun::LoadCardContacts(TDataSet* d, TContact* contact)
{
    contact->Name.First = Trimmed(d, "firstname");
    contact->Name.Middle = Trimmed(d, "middlename");
    contact->Name.Last = Trimmed(d, "lastname");
    contact->Phone1 = Trimmed(d, "phonenum");
    contact->Phone2 = Trimmed(d, "workphone");
    contact->Fax = Trimmed(d, "fax");
    contact->Mobile = Trimmed(d, "mobile");
    contact->Email = Trimmed(d, "email");
    contact->Title = Trimmed(d, "conttitle");
}

// ---- writing ---------------------------------------------------------------------------------------

namespace {

// A text as Vardun keeps it: the blanks around it and the kind of line break do not count.
QString Kept(QString text)
{
    // CRLF is replaced before a lone CR, so "a\r\nb" becomes "a\nb" rather than "a\n\nb".
    return text.replace(QLatin1String("\r\n"), QLatin1String("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'))
        .trimmed();
}

bool SameColumnValue(const QVariant& a, const QVariant& b)
{
    // Two texts compare as texts first, so "007" and "7" differ; a text and a number fall through
    // to the numeric test, where "12.50" and 12.5 count as the same.
    if (a.typeId() == QMetaType::QString && b.typeId() == QMetaType::QString)
        return Kept(a.toString()) == Kept(b.toString());
    if (a.typeId() == QMetaType::Bool || b.typeId() == QMetaType::Bool)
        return a.toBool() == b.toBool();
    if (a.typeId() == QMetaType::QDate || b.typeId() == QMetaType::QDate)
        return a.toDate() == b.toDate();
    bool numberA = false, numberB = false;
    const double x = a.toDouble(&numberA), y = b.toDouble(&numberB);
    if (numberA && numberB)
        return std::fabs(x - y) < 0.000001;
    return a == b;
}

// The columns a card is written into, in the writer's order.
TVardunColumns CardColumns(const TVardunOptions& options, const TCard& card)
{
    // Supplier or customer is told by the card's class; it only picks which technical-notes option
    // names the column.
    const bool supplier = card.InheritsFrom(TSupplier::StaticClass());
    TVardunColumns columns;
    // Columns are appended in call order, and that is the order in which SetField or
    // ChangedColumns later handles them.
    auto set = [&](const QVariant& value, const QString& column) { columns.append({column, value}); };
    const TContact& contact = card.PrimaryContact;
    set(card.OrgName, QStringLiteral("orgname"));
    set(card.CreditLimit, QStringLiteral("credlimit"));
    set(ColumnOfStatus(card.Status), QStringLiteral("status"));
    set(card.Terms.CodeID, QStringLiteral("defterms"));
    set(card.CustomerCode, QStringLiteral("custtype"));
    set(contact.Name.First, QStringLiteral("firstname"));
    set(contact.Name.Middle, QStringLiteral("middlename"));
    set(contact.Name.Last, QStringLiteral("lastname"));
    set(contact.Phone1, QStringLiteral("workphone"));
    set(contact.Phone2, QStringLiteral("phonenum"));
    set(contact.Fax, QStringLiteral("fax"));
    set(contact.Mobile, QStringLiteral("mobile"));
    set(contact.Email, QStringLiteral("email"));

    auto place = [&](const TContactAddress& address) {
        set(LinesToText(address.Street), QStringLiteral("address"));
        set(address.City, QStringLiteral("city"));
        set(address.State, QStringLiteral("state"));
        set(address.PostCode, QStringLiteral("postalcode"));
        set(address.Area, QStringLiteral("area"));
        set(address.MapReference, QStringLiteral("map_ref"));
    };
    const QString billID = card.BillID.trimmed();
    // Delivery address present: it fills the address columns, with billcust if a BillID is given,
    // else billadd as printable text. Only billing present: it fills the address columns instead.
    // Neither: no address column is produced at all, so the row's existing address is left
    // untouched.
    if (!Flat(contact.DeliveryAddress).isEmpty()) {
        place(contact.DeliveryAddress);
        if (!billID.isEmpty())
            set(card.BillID, QStringLiteral("billcust"));
        else
            set(PrintableText(contact.BillingAddress), QStringLiteral("billadd"));
    } else if (!Flat(contact.BillingAddress).isEmpty()) {
        place(contact.BillingAddress);
        if (!billID.isEmpty())
            set(card.BillID, QStringLiteral("billcust"));
    }

    // A blank notes option means the notes are not written; otherwise its trimmed text is the
    // column name.
    const QString notes =
        (supplier ? options.SupplierTechnicalNotesField : options.CustomerTechnicalNotesField).trimmed();
    if (!notes.isEmpty())
        set(LinesToText(card.TechnicalNotes), notes);
    return columns;
}

// A further contact as the contacts table keeps it; the phones the other way round from a card's.
TVardunColumns ContactColumns(const TContact& contact)
{
    return {{QStringLiteral("firstname"), contact.Name.First},
            {QStringLiteral("middlename"), contact.Name.Middle},
            {QStringLiteral("lastname"), contact.Name.Last},
            {QStringLiteral("conttitle"), contact.Title},
            {QStringLiteral("phonenum"), contact.Phone1},
            {QStringLiteral("workphone"), contact.Phone2},
            {QStringLiteral("fax"), contact.Fax},
            {QStringLiteral("mobile"), contact.Mobile},
            {QStringLiteral("email"), contact.Email}};
}

// A contact is told by its name; one without a name by all it holds.
QString ContactIdentity(const TContact& contact)
{
    // The identity is the lower-cased "first|middle|last", e.g. "Ann", "", "Lee" gives "ann||lee",
    // so case and surrounding blanks do not split one person in two.
    const QString name = QStringList{contact.Name.First.trimmed(), contact.Name.Middle.trimmed(),
                                     contact.Name.Last.trimmed()}
                             .join(QLatin1Char('|'))
                             .toLower();
    // A nameless contact is told by all its columns together, so any change to one of its values
    // makes it match nothing and be appended as a new contact.
    if (name != QLatin1String("||"))
        return name;
    QStringList all;
    for (const auto& column : ContactColumns(contact))
        all << Kept(column.second.toString()).toLower();
    return all.join(QLatin1Char('|'));
}

} // namespace

TVardunColumns ChangedColumns(const TVardunColumns& wanted, const TVardunColumns& held)
{
    TVardunColumns changed;
    // Each wanted column is looked up by name in held; only the first held entry of that name
    // counts, and a name missing from held makes the column changed. The result keeps wanted's
    // order, and held columns that wanted lacks are ignored.
    for (const auto& column : wanted) {
        bool same = false;
        for (const auto& before : held)
            if (before.first == column.first) {
                same = SameColumnValue(before.second, column.second);
                break;
            }
        if (!same)
            changed.append(column);
    }
    return changed;
}

namespace {

// A date and time as days, as the writers pass them (a date-time, a date, days, or none).
double DaysOf(const QVariant& value)
{
    // A text always counts as day 0, so a blank stored date and a zero value compare equal.
    switch (value.typeId()) {
    case QMetaType::QDateTime: return QDateTimeToDateTime(value.toDateTime());
    case QMetaType::QDate: return QDateToDateTime(value.toDate());
    case QMetaType::QString: return 0;
    default: return value.toDouble();
    }
}

} // namespace

bool TAcctVardun::Holds(const QString& table, const QString& column, const QVariant& value)
{
    const QVariant stored = Server().Vardun_Read(table, column);
    // Vardun keeps a time to the second; what the writers work out may differ further down.
    constexpr double kSecond = 1.0 / 86400;
    // If either side is a date-time they match within half a second: 10:00:00.4 and 10:00:00
    // match, 10:00:00.6 does not.
    if (stored.typeId() == QMetaType::QDateTime || value.typeId() == QMetaType::QDateTime)
        return std::fabs(DaysOf(stored) - DaysOf(value)) < kSecond / 2;
    // A stored date compares by whole day, so a value of that day plus 0.75 days still matches.
    if (stored.typeId() == QMetaType::QDate)
        return std::floor(DaysOf(stored)) == std::floor(DaysOf(value));
    return SameColumnValue(stored, value);
}

void TAcctVardun::SetChangedFields(const QStringList& fieldList, const QString& table, bool writeAll,
                                   const TVardunColumns& wanted, const TVardunColumns& held)
{
    // Only changed columns are written, and they still pass SetField's column filter.
    for (const auto& column : ChangedColumns(wanted, held))
        SetField(fieldList, table, writeAll, column.second, column.first);
}

void TAcctVardun::WriteCardFields(TCard* card, bool writeAll)
{
    const bool supplier = card->InheritsFrom(TSupplier::StaticClass());
    // Every card column is sent, whatever Vardun holds; with writeAll true, as for a new row, the
    // filter is bypassed too.
    for (const auto& column : CardColumns(*this, *card))
        SetField(supplier ? SupplierFieldList : CustomerFieldList, kCustomer, writeAll, column.second, column.first);
}

// The card's further contacts are matched to those Vardun holds by their names: a match takes what
// the card's contact gives, a contact Vardun does not hold yet is added, and one the card does not
// carry stays as it is (the other system may have no place for it).
void TAcctVardun::WriteCardContacts(TCard* card, const QString& id)
{
    // A card with no further contacts leaves every contact Vardun holds as it is.
    if (card->OtherContacts.Count() == 0)
        return;
    struct THeld {
        qint64 Seq;
        std::unique_ptr<TContact> Contact;
        bool Matched = false;
    };
    std::vector<THeld> held;
    {
        // Held contacts are read through a scan before the contacts table is opened for writing.
        const std::unique_ptr<TDataSet> rows = ScanView(kContacts, VfpExact(QStringLiteral("customerid"), id),
                                                        QStringLiteral("seq"));
        for (rows->First(); !rows->Eof(); rows->Next()) {
            held.push_back({rows->FieldByName(QStringLiteral("seq"))->AsLargeInt(), std::make_unique<TContact>()});
            LoadCardContacts(rows.get(), held.back().Contact.get());
        }
    }
    vardun::TVardunServer& server = Server();
    TVardunTables tables(*this);
    tables.Open(kContacts);
    for (int i = 0; i < card->OtherContacts.Count(); ++i) {
        const TContact* given = card->OtherContacts[i];
        const QString identity = ContactIdentity(*given);
        THeld* match = nullptr;
        // The Matched flag keeps one held contact from taking two given ones: two given "Ann Lee"
        // match two held ones in held order, and a third is appended.
        for (THeld& h : held)
            if (!h.Matched && ContactIdentity(*h.Contact) == identity) {
                match = &h;
                break;
            }
        if (match) {
            match->Matched = true;
            TContact merged;
            merged = *match->Contact;
            // The merge starts from the held contact and takes what the given one gives; comparing
            // the result with the held one means an unchanged contact causes no locate, no write
            // and no save.
            MergeGiven(merged, *given);
            const TVardunColumns changed = ChangedColumns(ContactColumns(merged), ContactColumns(*match->Contact));
            if (changed.isEmpty())
                continue;
            // The held row is found again by its seq; if it is gone, the exception stops the
            // remaining contacts.
            if (!server.Vardun_Locate(kContacts, QStringLiteral("seq=%1").arg(match->Seq)))
                throw EVardunError(QStringLiteral("A contact of [%1] is no longer there").arg(id));
            for (const auto& column : changed)
                server.Vardun_Replace(kContacts, column.first, column.second);
        } else {
            // A new contact row gets the card's id and every contact column before
            // AssignNextNumber runs and the row is saved.
            server.Vardun_Append(kContacts);
            server.Vardun_Replace(kContacts, QStringLiteral("customerid"), id);
            for (const auto& column : ContactColumns(*given))
                server.Vardun_Replace(kContacts, column.first, column.second);
            AssignNextNumber(kContacts);
        }
        // Each contact is saved on its own, so contacts handled before a failure stay written.
        if (!server.Vardun_TableUpdate(kContacts))
            throw EVardunError(QStringLiteral("Unable to save a contact of [%1]").arg(id));
    }
}

// One writer for both kinds. A card written from another system must carry an ID: a row with a
// blank ID would be found again by the next card without one and overwritten. Of a row Vardun holds
// only the columns that change are written, so that with nothing to change its rev stays; an update
// changes only what the given card gives (RecordMerge.h), a new card is written whole.
bool TAcctVardun::WriteCard(TCard* card, bool supplier, const QString& locateColumn, QString& key, QString& version)
{
    const QString keyField = VfpName(supplier ? SupplierKeyField : ClientKeyField);
    // ownKeyField is true when the key column is not customerid; then customerid must be written
    // separately for a new row.
    const bool ownKeyField = keyField.toUpper() != QLatin1String("CUSTOMERID");
    // Customer keys are upper-cased ("ab12" becomes "AB12"); supplier keys are used as given.
    const QString value = supplier ? key : key.toUpper();
    auto noID = [&] {
        Errors().Add(-1,
                     supplier ? QStringLiteral("The supplier has no ID") : QStringLiteral("The customer has no ID"));
        return false;
    };
    if (value.trimmed().isEmpty())
        return noID();

    const QString condition = VfpExact(VfpName(locateColumn), value);
    const bool withContacts = supplier ? LoadSupplierContacts : LoadClientContacts;
    // The card as Vardun holds it, read before the row is taken for writing.
    std::unique_ptr<TDataSet> heldRow = ScanView(kCustomer, condition, QString());
    heldRow->First();
    std::unique_ptr<TCard> held, merged;
    if (!heldRow->Eof()) {
        // Contacts are not read here because CardColumns compares only the card's own columns.
        const TVardunCardRows rows = ReadCardRows(heldRow.get(), false);
        auto make = [&] {
            // make builds a fresh card of the given card's class from the held row; calling it
            // twice gives held and merged as separate objects.
            std::unique_ptr<TCard> c(static_cast<TCard*>(card->ItemClass()->Create(nullptr, caTarget).release()));
            FillCard(heldRow.get(), c.get(), rows);
            return c;
        };
        held = make();
        // Without m_updating there is no merge, and the given card's own columns are compared with
        // the held ones.
        if (m_updating) {
            merged = make();
            MergeGiven(*merged, *card);
        }
    }

    vardun::TVardunServer& server = Server();
    TVardunTables tables(*this);
    tables.Open(kCustomer);
    bool writeAll = !(supplier ? SupplierFieldFiltering : CustomerFieldFiltering);
    // Not found means a new row; the scan above and this locate use the same condition.
    const bool found = server.Vardun_Locate(kCustomer, condition);
    if (!found) {
        // A supplier with its own key field and no CardID takes its KeyData as customerid; a card
        // still without one is refused before anything is appended.
        if (supplier && ownKeyField && card->CardID.isEmpty())
            card->CardID = card->KeyData();
        if (ownKeyField && card->CardID.trimmed().isEmpty())
            return noID();
        server.Vardun_Append(kCustomer);
        server.Vardun_Replace(kCustomer, keyField, value);
        if (ownKeyField)
            server.Vardun_Replace(kCustomer, QStringLiteral("customerid"),
                                  supplier ? card->CardID : card->CardID.toUpper());
        // Type 2 marks a supplier row and 1 a customer row.
        server.Vardun_Replace(kCustomer, QStringLiteral("type"), supplier ? 2 : 1);
        WriteCardFields(card, true);
    } else if (held) {
        SetChangedFields(supplier ? SupplierFieldList : CustomerFieldList, kCustomer, writeAll,
                         CardColumns(*this, merged ? *merged : *card), CardColumns(*this, *held));
    } else {
        WriteCardFields(card, writeAll);
    }
    // A failed save throws, so nothing below runs and key and version are left unset.
    if (!server.Vardun_TableUpdate(kCustomer))
        throw EVardunError(QStringLiteral("Unable to save the card [%1]").arg(value));

    // The id is read back from the saved row, so it reflects what Vardun stored.
    const QString id = server.Vardun_Read(kCustomer, QStringLiteral("customerid")).toString().trimmed();
    // A supplier's key is its customerid; the customer table is closed before its contacts are
    // written.
    if (supplier) {
        key = id;
        version = server.Vardun_Read(kCustomer, QStringLiteral("rev")).toString().trimmed();
        tables.Close();
        if (withContacts)
            WriteCardContacts(card, id);
        return true;
    }
    // For a customer, contacts are written while the customer table stays open, and the key and
    // rev are read only afterwards.
    if (withContacts)
        WriteCardContacts(card, id.toUpper());
    key = server.Vardun_Read(kCustomer, keyField).toString().trimmed();
    version = server.Vardun_Read(kCustomer, QStringLiteral("rev")).toString().trimmed();
    return true;
}

bool TAcctVardun::NewCustomer(TCustomer* customer, QString& key, QString& version)
{
    return WriteCard(customer, false, ClientKeyField, key, version);
}

bool TAcctVardun::NewSupplier(TSupplier* supplier, QString& key, QString& version)
{
    return WriteCard(supplier, true, SupplierKeyField, key, version);
}

// The key of a supplier is its customerid (what NewSupplier hands back), whatever SupplierKeyField
// names: the row is found by it.
bool TAcctVardun::UpdateSupplier(TSupplier* supplier, const QString& key, QString& version)
{
    // WriteCard writes the key back, so a copy is passed to it in place of the const key.
    QString copy = key;
    return WriteCard(supplier, true, QStringLiteral("customerid"), copy, version);
}

bool TAcctVardun::DeleteCustomer(TCustomer*, const QString& key)
{
    // The key is compared as PADR(key, LEN(column)), padded to the column's width, so "AB" matches
    // only a stored "AB" plus trailing blanks.
    const QString column = VfpName(ClientKeyField);
    TVardunTables tables(*this);
    tables.Open(kCustomer);
    // A key that matches no row is not an error: the method returns true either way.
    if (Server().Vardun_Locate(kCustomer,
                               column + QStringLiteral("=PADR(") + VfpString(key) + QStringLiteral(",LEN(") + column
                                   + QStringLiteral("))")))
        Server().Vardun_Delete(kCustomer);
    return true;
}

bool TAcctVardun::DeleteSupplier(TSupplier*, const QString& key)
{
    TVardunTables tables(*this);
    tables.Open(kCustomer);
    // Suppliers are always found by customerid, the key NewSupplier hands back, and a missing row
    // still returns true.
    if (Server().Vardun_Locate(kCustomer, VfpExact(QStringLiteral("customerid"), key)))
        Server().Vardun_Delete(kCustomer);
    return true;
}
