// Customers, suppliers and employees: loaded from MYOB's card views and address rows, written
// through the card import tables (which update a card that exists), and found again.
#include "Acct_MYOB.h"
#include "Acct_MYOB_Rows.h"
#include "Conduit_Card.h"
#include "Conduit_Employee.h"
#include "Format.h"
#include "RecordMerge.h"

namespace {

using myob_rows::SetText;
using myob_rows::Text;

// A street with something besides commas and blanks on one of its lines.
bool HasStreet(const TContactAddress& address)
{
    for (const QString& line : address.Street)
        for (QChar c : line)
            if (c != QLatin1Char(',') && !c.isSpace())
                return true;
    return false;
}

bool RefuseBlankCardID(TAcctMYOB& plugin, const QString& cardID)
{
    if (!(plugin.UseCardID || plugin.IdentifyByCardID()) || !CleanText(cardID).isEmpty())
        return false;
    plugin.Errors().Clear();
    plugin.Errors().Add(-1,
                        QStringLiteral("Card ID is empty: cards are matched by card ID, so a card without one "
                                       "cannot be written"));
    return true;
}

// The statement has run: the card's key and version, or the post fails.
bool ReadBackCard(TAcctMYOB& plugin, TConduitItemClass kind, const QString& condition, QString& keyData,
                  QString& version)
{
    QString key, readVersion;
    if (!plugin.ReadBackKeyAndVersion(kind, condition, readVersion, key, QStringLiteral("Card")))
        return false;
    keyData = key;
    version = readVersion;
    return true;
}

void DebugImport(TAcctMYOB& plugin, const TConduitItem& source)
{
    plugin.Debug(Format(QStringLiteral("Importing %s [%s]"), {source.DisplayName(), source.AsString()}));
}

// The import row of a card and the names it carries.
struct TCardRow {
    QString ImportTable; // the table the statement names
    std::unique_ptr<TMemData> Table;
    QString Last, First;
};

// A customer or a supplier: the two import tables differ only in a few columns.
TCardRow CardRow(TAcctMYOB& plugin, const TCard& card, bool customer)
{
    TCardRow row;
    row.ImportTable = customer ? QStringLiteral("import_customer_cards") : QStringLiteral("import_supplier_cards");
    const bool withTerms = !card.Terms.CodeID.isEmpty();
    row.Table = plugin.ImportTable(withTerms ? row.ImportTable : row.ImportTable + QStringLiteral("_noterms"));
    TMemData* table = row.Table.get();
    table->Append();
    SetText(table, QStringLiteral("CardID"), card.CardID);
    if (customer && !card.AdditionalIdentifier.trimmed().isEmpty())
        SetText(table, QStringLiteral("Identifiers"), card.AdditionalIdentifier.left(10));

    const TContact& contact = card.PrimaryContact;
    row.Last = contact.Name.Last;
    row.First = contact.Name.First;
    if (!card.OrgName.trimmed().isEmpty()) {
        row.Last = card.OrgName;
        row.First.clear();
    } else if (customer && plugin.CustomersAreCompanies) {
        row.Last = Format(QStringLiteral("%s, %s"), {contact.Name.Last, contact.Name.First});
        row.First.clear();
    }
    SetText(table, QStringLiteral("CoLastName"), row.Last);
    SetText(table, QStringLiteral("FirstName"), row.First);

    if (HasStreet(contact.BillingAddress)) {
        plugin.WriteAddress(contact.BillingAddress, table, QStringLiteral("Address1"));
        plugin.WriteAddress(contact.DeliveryAddress, table, QStringLiteral("Address2"));
    } else {
        plugin.WriteAddress(contact.DeliveryAddress, table, QStringLiteral("Address1"));
    }
    SetText(table, QStringLiteral("Address1Phone1"), CleanLine(contact.Phone1));
    SetText(table, QStringLiteral("Address1Phone2"), CleanLine(contact.Phone2));
    SetText(table, QStringLiteral("Address1Phone3"), CleanLine(contact.Mobile));
    SetText(table, QStringLiteral("Address1Fax"), contact.Fax);
    SetText(table, QStringLiteral("Address1Email"), customer ? contact.Email : CleanLine(contact.Email));
    SetText(table, QStringLiteral("Address1ContactName"), CleanLine(contact.Name.GetFull()));
    SetText(table, QStringLiteral("Address1Salutation"), CleanLine(contact.Title).left(15));
    if (TField* abn = table->FindField(QStringLiteral("abn")))
        abn->SetAsString(customer ? card.ABN : QString(card.ABN).remove(QLatin1Char(' ')).trimmed());
    if (withTerms) {
        table->FieldByName(QStringLiteral("PaymentIsDue"))->SetAsInteger(card.Terms.Base == tbStatement ? 4 : 2);
        table->FieldByName(QStringLiteral("BalanceDueDays"))->SetAsInteger(card.Terms.Days);
    }
    table->Post();
    return row;
}

// The names and ID that find a card: sent whenever the card is written.
const QStringList kCardIdentity = {QStringLiteral("CardID"), QStringLiteral("CoLastName"), QStringLiteral("FirstName")};

// A card MYOB holds: nothing when Wanted changes nothing, else what changes; Exclusions holds the
// columns left out, Rows the card as read.
bool Unchanged(TAcctMYOB& plugin, TDataSet* rows, TDataSet* wanted, TDataSet* held, QString& exclusions)
{
    const TAcctMYOB::TImportChange change = plugin.ImportChange(wanted, held, plugin.StoredCardColumns(rows),
                                                                kCardIdentity, TAcctMYOB::CardGroups());
    exclusions = change.Exclusions;
    return !change.Changed;
}

// An update of a card that MYOB holds (found by KeyData) writes only what the given card changes
// (RecordMerge.h): the columns it leaves as they are stay out of the statement, and with nothing to
// change nothing is sent.
bool WriteCard(TAcctMYOB& plugin, TCard& card, bool customer, QString& keyData, QString& version)
{
    if (RefuseBlankCardID(plugin, card.CardID))
        return false;
    const TConduitItemClass kind = customer ? TCustomer::StaticClass() : TSupplier::StaticClass();
    TCardRow row;
    QString exclusions;
    if (const std::unique_ptr<TDataSet> rows = plugin.HeldRecord(kind, plugin.CardKeyColumn(), keyData)) {
        auto read = [&] {
            std::unique_ptr<TCard> c(static_cast<TCard*>(card.ItemClass()->Create(nullptr, caTarget).release()));
            plugin.LoadCard(rows.get(), *c);
            return c;
        };
        const std::unique_ptr<TCard> held = read();
        const std::unique_ptr<TCard> merged = read();
        MergeGiven(*merged, card);
        row = CardRow(plugin, *merged, customer);
        const TCardRow heldRow = CardRow(plugin, *held, customer);
        if (Unchanged(plugin, rows.get(), row.Table.get(), heldRow.Table.get(), exclusions))
            return plugin.KeepAsHeld(kind, card, rows.get(), keyData, version);
    } else {
        row = CardRow(plugin, card, customer);
    }

    const QString statement = plugin.BuildInsertAll(row.Table.get(), row.ImportTable, exclusions);
    DebugImport(plugin, card);
    if (!plugin.ExecuteSQL(statement, true))
        return false;
    // Found again by the names as the statement carried them.
    const QString writtenLast = CleanText(row.Last);
    const QString writtenFirst = CleanText(row.First);
    const QString condition = plugin.CardMatchCondition(card.CardID, writtenFirst.isEmpty() ? writtenLast : QString(),
                                                        writtenFirst, writtenLast);
    return ReadBackCard(plugin, kind, condition, keyData, version);
}

// An employee: one import table.
std::unique_ptr<TMemData> EmployeeRow(TAcctMYOB& plugin, const TEmployee& source)
{
    std::unique_ptr<TMemData> table = plugin.ImportTable(QStringLiteral("import_employee_cards"));
    table->Append();
    SetText(table.get(), QStringLiteral("CardID"), source.EmployeeID);
    SetText(table.get(), QStringLiteral("CoLastName"), source.Name.Last);
    SetText(table.get(), QStringLiteral("FirstName"), source.Name.First);
    plugin.WriteAddress(source.Address, table.get(), QStringLiteral("Address1"));
    SetText(table.get(), QStringLiteral("Address1Phone1"), source.Phone1);
    SetText(table.get(), QStringLiteral("Address1Phone2"), source.Phone2);
    SetText(table.get(), QStringLiteral("Address1Phone3"), source.Mobile);
    SetText(table.get(), QStringLiteral("Address1Fax"), source.Fax);
    SetText(table.get(), QStringLiteral("Address1Email"), source.Email);
    SetText(table.get(), QStringLiteral("Address1Salutation"), CleanLine(source.Title).left(15));
    table->Post();
    return table;
}

} // namespace

bool TAcctMYOB::LoadCard(TDataSet* dataSet, TCard& card)
{
    card.CardID = Text(dataSet, QStringLiteral("cardidentification"));
    if (card.CardID == QLatin1String("*None"))
        card.CardID.clear();
    TContact& contact = card.PrimaryContact;
    const bool individual = Text(dataSet, QStringLiteral("IsIndividual")).toUpper().trimmed() == QLatin1String("Y");
    if (individual) {
        contact.Name.SetFull(Text(dataSet, QStringLiteral("name")));
        card.OrgName.clear();
    } else {
        card.OrgName = Text(dataSet, QStringLiteral("name"));
        contact.Name.SetFull(QString());
    }
    card.GeneralNotes = TextToLines(Text(dataSet, QStringLiteral("notes")));
    if (const TField* abn = dataSet->FindField(QStringLiteral("abn")))
        card.ABN = abn->AsString();
    card.CreditLimit = dataset_rows::OptionalNumber(dataSet->FieldByName(QStringLiteral("creditlimit")));

    const std::unique_ptr<TDataSet> addresses = OpenView(
        QStringLiteral("address"),
        Format(QStringLiteral("cardrecordid=%d"), {dataSet->FieldByName(QStringLiteral("cardrecordid"))->AsLargeInt()}),
        QStringLiteral("location"));
    for (addresses->First(); !addresses->Eof(); addresses->Next()) {
        if (addresses->RecNo() == 1) {
            if (!individual)
                contact.Name.SetFull(Text(addresses.get(), QStringLiteral("contactname")));
            contact.Phone1 = Text(addresses.get(), QStringLiteral("phone1"));
            contact.Phone2 = Text(addresses.get(), QStringLiteral("phone2"));
            contact.Fax = Text(addresses.get(), QStringLiteral("fax"));
            contact.Email = Text(addresses.get(), QStringLiteral("email"));
        }
        const qint64 location = addresses->FieldByName(QStringLiteral("location"))->AsLargeInt();
        TContactAddress* address = location == 1 ? &contact.BillingAddress
            : location == 2                      ? &contact.DeliveryAddress
                                                 : nullptr;
        if (!address)
            continue;
        address->Street = TextToLines(Text(addresses.get(), QStringLiteral("street")));
        address->City = Text(addresses.get(), QStringLiteral("city"));
        address->State = Text(addresses.get(), QStringLiteral("state"));
        address->PostCode = Text(addresses.get(), QStringLiteral("postcode"));
        address->Country = Text(addresses.get(), QStringLiteral("country"));
    }
    return true;
}

bool TAcctMYOB::LoadEmployee(TDataSet* dataSet, TEmployee& employee)
{
    employee.EmployeeID = Text(dataSet, QStringLiteral("cardidentification"));
    employee.Name.First = CleanLine(Text(dataSet, QStringLiteral("firstname")));
    employee.Name.Last = CleanLine(Text(dataSet, QStringLiteral("lastname")));
    return true;
}

void TAcctMYOB::WriteAddress(const TContactAddress& address, TDataSet* memTable, const QString& prefix) const
{
    for (int i = 0; i < 4; ++i)
        SetText(memTable, prefix + QStringLiteral("AddressLine") + QString::number(i + 1), address.Street.value(i));
    SetText(memTable, prefix + Region().CityColumn, address.City);
    SetText(memTable, prefix + Region().StateColumn, address.State);
    SetText(memTable, prefix + QStringLiteral("Postcode"), address.PostCode);
    SetText(memTable, prefix + QStringLiteral("Country"), address.Country);
}

QString TAcctMYOB::CardMatchCondition(const QString& cardID, const QString& companyName, const QString& firstName,
                                      const QString& lastName) const
{
    if (UseCardID)
        return QStringLiteral("(cardidentification=%1)").arg(SqlQuote(cardID.trimmed()));
    if (!companyName.trimmed().isEmpty())
        return QStringLiteral("(lastname=%1) and (firstname='')").arg(SqlQuote(companyName.trimmed()));
    return QStringLiteral("(lastname=%1) and (firstname=%2)")
        .arg(SqlQuote(lastName.trimmed()), SqlQuote(firstName.trimmed()));
}

QString TAcctMYOB::CardMatchCondition(const TCard& card) const
{
    return CardMatchCondition(card.CardID, card.OrgName, card.PrimaryContact.Name.First, card.PrimaryContact.Name.Last);
}

bool TAcctMYOB::NewCustomer(TCustomer& source, QString& keyData, QString& version)
{
    return WriteCard(*this, source, true, keyData, version);
}

bool TAcctMYOB::NewSupplier(TSupplier& source, QString& keyData, QString& version)
{
    return WriteCard(*this, source, false, keyData, version);
}

// An update of an employee MYOB holds is written as a card's is (WriteCard).
bool TAcctMYOB::NewEmployee(TEmployee& source, QString& keyData, QString& version)
{
    if (RefuseBlankCardID(*this, source.EmployeeID))
        return false;
    const TConduitItemClass kind = TEmployee::StaticClass();
    std::unique_ptr<TMemData> table;
    QString exclusions;
    if (const std::unique_ptr<TDataSet> rows = HeldRecord(kind, CardKeyColumn(), keyData)) {
        TEmployee held(nullptr, caTarget), merged(nullptr, caTarget);
        LoadEmployee(rows.get(), held);
        LoadEmployee(rows.get(), merged);
        MergeGiven(merged, source);
        table = EmployeeRow(*this, merged);
        const std::unique_ptr<TMemData> heldRow = EmployeeRow(*this, held);
        if (Unchanged(*this, rows.get(), table.get(), heldRow.get(), exclusions))
            return KeepAsHeld(kind, source, rows.get(), keyData, version);
    } else {
        table = EmployeeRow(*this, source);
    }

    const QString statement = BuildInsertAll(table.get(), QStringLiteral("import_employee_cards"), exclusions);
    DebugImport(*this, source);
    if (!ExecuteSQL(statement, true))
        return false;
    // Found again by the ID and names as the statement carried them.
    table->First();
    const QString condition = CardMatchCondition(Text(table.get(), QStringLiteral("CardID")), QString(),
                                                 CleanText(Text(table.get(), QStringLiteral("FirstName"))),
                                                 CleanText(Text(table.get(), QStringLiteral("CoLastName"))));
    return ReadBackCard(*this, kind, condition, keyData, version);
}
