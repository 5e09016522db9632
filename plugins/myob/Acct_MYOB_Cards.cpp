// Customers, suppliers and employees: loaded from MYOB's card views and address rows, written
// through the card import tables (which update a card that exists), and found again.
#include "Acct_MYOB.h"
#include "Acct_MYOB_Rows.h"
#include "Conduit_Card.h"
#include "Conduit_Employee.h"
#include "Format.h"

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

// A customer or a supplier: the two import tables differ only in a few columns.
bool WriteCard(TAcctMYOB& plugin, TCard& card, bool customer, QString& keyData, QString& version)
{
    if (RefuseBlankCardID(plugin, card.CardID))
        return false;
    const QString importTable = customer ? QStringLiteral("import_customer_cards")
                                         : QStringLiteral("import_supplier_cards");
    const bool withTerms = !card.Terms.CodeID.isEmpty();
    const std::unique_ptr<TMemData> table = plugin.ImportTable(withTerms ? importTable
                                                                         : importTable + QStringLiteral("_noterms"));
    table->Append();
    SetText(table.get(), QStringLiteral("CardID"), card.CardID);
    if (customer && !card.AdditionalIdentifier.trimmed().isEmpty())
        SetText(table.get(), QStringLiteral("Identifiers"), card.AdditionalIdentifier.left(10));

    const TContact& contact = card.PrimaryContact;
    QString last = contact.Name.Last;
    QString first = contact.Name.First;
    if (!card.OrgName.trimmed().isEmpty()) {
        last = card.OrgName;
        first.clear();
    } else if (customer && plugin.CustomersAreCompanies) {
        last = Format(QStringLiteral("%s, %s"), {contact.Name.Last, contact.Name.First});
        first.clear();
    }
    SetText(table.get(), QStringLiteral("CoLastName"), last);
    SetText(table.get(), QStringLiteral("FirstName"), first);

    if (HasStreet(contact.BillingAddress)) {
        plugin.WriteAddress(contact.BillingAddress, table.get(), QStringLiteral("Address1"));
        plugin.WriteAddress(contact.DeliveryAddress, table.get(), QStringLiteral("Address2"));
    } else {
        plugin.WriteAddress(contact.DeliveryAddress, table.get(), QStringLiteral("Address1"));
    }
    SetText(table.get(), QStringLiteral("Address1Phone1"), CleanLine(contact.Phone1));
    SetText(table.get(), QStringLiteral("Address1Phone2"), CleanLine(contact.Phone2));
    SetText(table.get(), QStringLiteral("Address1Phone3"), CleanLine(contact.Mobile));
    SetText(table.get(), QStringLiteral("Address1Fax"), contact.Fax);
    SetText(table.get(), QStringLiteral("Address1Email"), customer ? contact.Email : CleanLine(contact.Email));
    SetText(table.get(), QStringLiteral("Address1ContactName"), CleanLine(contact.Name.GetFull()));
    SetText(table.get(), QStringLiteral("Address1Salutation"), CleanLine(contact.Title).left(15));
    if (TField* abn = table->FindField(QStringLiteral("abn")))
        abn->SetAsString(customer ? card.ABN : QString(card.ABN).remove(QLatin1Char(' ')).trimmed());
    if (withTerms) {
        table->FieldByName(QStringLiteral("PaymentIsDue"))->SetAsInteger(card.Terms.Base == tbStatement ? 4 : 2);
        table->FieldByName(QStringLiteral("BalanceDueDays"))->SetAsInteger(card.Terms.Days);
    }
    table->Post();

    const QString statement = plugin.BuildInsertAll(table.get(), importTable, QString());
    DebugImport(plugin, card);
    if (!plugin.ExecuteSQL(statement, true))
        return false;
    // Found again by the names as the statement carried them.
    const QString writtenLast = CleanText(last);
    const QString writtenFirst = CleanText(first);
    const QString condition = plugin.CardMatchCondition(card.CardID, writtenFirst.isEmpty() ? writtenLast : QString(),
                                                        writtenFirst, writtenLast);
    return ReadBackCard(plugin, customer ? TCustomer::StaticClass() : TSupplier::StaticClass(), condition, keyData,
                        version);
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

bool TAcctMYOB::NewEmployee(TEmployee& source, QString& keyData, QString& version)
{
    if (RefuseBlankCardID(*this, source.EmployeeID))
        return false;
    const std::unique_ptr<TMemData> table = ImportTable(QStringLiteral("import_employee_cards"));
    table->Append();
    SetText(table.get(), QStringLiteral("CardID"), source.EmployeeID);
    SetText(table.get(), QStringLiteral("CoLastName"), source.Name.Last);
    SetText(table.get(), QStringLiteral("FirstName"), source.Name.First);
    WriteAddress(source.Address, table.get(), QStringLiteral("Address1"));
    SetText(table.get(), QStringLiteral("Address1Phone1"), source.Phone1);
    SetText(table.get(), QStringLiteral("Address1Phone2"), source.Phone2);
    SetText(table.get(), QStringLiteral("Address1Phone3"), source.Mobile);
    SetText(table.get(), QStringLiteral("Address1Fax"), source.Fax);
    SetText(table.get(), QStringLiteral("Address1Email"), source.Email);
    SetText(table.get(), QStringLiteral("Address1Salutation"), CleanLine(source.Title).left(15));
    table->Post();

    const QString statement = BuildInsertAll(table.get(), QStringLiteral("import_employee_cards"), QString());
    DebugImport(*this, source);
    if (!ExecuteSQL(statement, true))
        return false;
    const QString condition = CardMatchCondition(source.EmployeeID, QString(), CleanText(source.Name.First),
                                                 CleanText(source.Name.Last));
    return ReadBackCard(*this, TEmployee::StaticClass(), condition, keyData, version);
}
