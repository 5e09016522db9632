// Customers and suppliers: one customer row per card (type 1 or 2) and its further contacts, and
// SetField, the column filter of the writers.
#include "Acct_Vardun.h"
#include "Acct_Vardun_Rows.h"
#include "Acct_Vardun_TableNames.h"
#include "Conduit_Card.h"
#include "Format.h"
#include "VardunServer.h"

using namespace vardun_tables;

namespace {

using vardun_rows::Trimmed;

// The printable lines of an address on one line, for the "is there an address" tests.
QString Flat(const TContactAddress& address)
{
    QStringList lines;
    address.ToLines(lines);
    return lines.join(QString()).remove(QLatin1Char('\r')).remove(QLatin1Char('\n')).trimmed();
}

QString PrintableText(const TContactAddress& address)
{
    QStringList lines;
    address.ToLines(lines);
    return LinesToText(lines);
}

// The billing address of a customer row: its billadd lines, or without them its own address.
void BillingFrom(TDataSet* rows, TContactAddress& billing)
{
    const QStringList lines = TextToLines(Trimmed(rows, "billadd"));
    if (lines.isEmpty()) {
        billing.Street = TextToLines(rows->FieldByName(QStringLiteral("address"))->AsString());
        billing.City = Trimmed(rows, "city");
        billing.State = Trimmed(rows, "state");
        billing.PostCode = Trimmed(rows, "postalcode");
        billing.Country = Trimmed(rows, "country");
        return;
    }
    billing.FromLines(lines);
}

int StatusOf(int column)
{
    return column == 2 ? 1 : column == 3 ? 2 : 0;
}

int ColumnOfStatus(int status)
{
    return status == 1 ? 2 : status == 2 ? 3 : 1;
}

} // namespace

bool TAcctVardun::SetField(const QStringList& fieldList, const QString& table, bool writeAll, const QVariant& value,
                           const QString& column)
{
    if (!writeAll && ValueOf(fieldList, column.trimmed()).isEmpty())
        return false;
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
    FillCard(d, card, ReadCardRows(d, withContacts));
}

TVardunCardRows TAcctVardun::ReadCardRows(TDataSet* d, bool withContacts)
{
    TVardunCardRows rows;
    const QString id = Trimmed(d, "customerid");
    const QString terms = Trimmed(d, "defterms");
    if (!terms.isEmpty())
        rows.TermsDays = qRound(GetField(kCode, QStringLiteral("codeval"), QStringLiteral("codeid"), terms).toDouble());
    const QString billCustomer = Trimmed(d, "billcust");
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
    if (!card->Terms.CodeID.isEmpty())
        card->Terms.Days = rows.TermsDays;
    card->ABN = Trimmed(d, "abn");
    card->CreditLimit = dataset_rows::Number(d->FieldByName(QStringLiteral("credlimit")));
    card->CustomerCode = d->FieldByName(QStringLiteral("custtype"))->AsString();
    card->Status = StatusOf(d->FieldByName(QStringLiteral("status"))->AsInteger());

    TContact& contact = card->PrimaryContact;
    contact.Name.First = Trimmed(d, "firstname");
    contact.Name.Middle = Trimmed(d, "middlename");
    contact.Name.Last = Trimmed(d, "lastname");
    contact.Phone1 = Trimmed(d, "workphone");
    contact.Phone2 = Trimmed(d, "phonenum");
    contact.Fax = Trimmed(d, "fax");
    contact.Mobile = Trimmed(d, "mobile");
    if (CustomerAllowBillingEmail && d->FindField(QStringLiteral("bemail")))
        contact.Email = Trimmed(d, "bemail");
    if (contact.Email.isEmpty())
        contact.Email = Trimmed(d, "email");
    contact.Title = Trimmed(d, "conttitle");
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
        rows.Billing->First();
        if (!rows.Billing->Eof()) {
            DataSetToXML(rows.Billing.get(), card->XML().Root().Add(QStringLiteral("BILLCUSTOMER")));
            BillingFrom(rows.Billing.get(), contact.BillingAddress);
        }
    }

    if (!rows.Contacts)
        return;
    TDataSet* contacts = rows.Contacts.get();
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

void TAcctVardun::WriteCardFields(TCard* card, bool writeAll)
{
    const bool supplier = card->InheritsFrom(TSupplier::StaticClass());
    const QStringList& list = supplier ? SupplierFieldList : CustomerFieldList;
    auto set = [&](const QVariant& value, const char* column) {
        SetField(list, kCustomer, writeAll, value, QLatin1String(column));
    };
    const TContact& contact = card->PrimaryContact;
    set(card->OrgName, "orgname");
    set(card->CreditLimit, "credlimit");
    set(ColumnOfStatus(card->Status), "status");
    set(card->Terms.CodeID, "defterms");
    set(card->CustomerCode, "custtype");
    set(contact.Name.First, "firstname");
    set(contact.Name.Middle, "middlename");
    set(contact.Name.Last, "lastname");
    set(contact.Phone1, "workphone");
    set(contact.Phone2, "phonenum");
    set(contact.Fax, "fax");
    set(contact.Mobile, "mobile");
    set(contact.Email, "email");

    auto place = [&](const TContactAddress& address) {
        set(LinesToText(address.Street), "address");
        set(address.City, "city");
        set(address.State, "state");
        set(address.PostCode, "postalcode");
        set(address.Area, "area");
        set(address.MapReference, "map_ref");
    };
    const QString billID = card->BillID.trimmed();
    if (!Flat(contact.DeliveryAddress).isEmpty()) {
        place(contact.DeliveryAddress);
        if (!billID.isEmpty())
            set(card->BillID, "billcust");
        else
            set(PrintableText(contact.BillingAddress), "billadd");
    } else if (!Flat(contact.BillingAddress).isEmpty()) {
        place(contact.BillingAddress);
        if (!billID.isEmpty())
            set(card->BillID, "billcust");
    }

    const QString notes = (supplier ? SupplierTechnicalNotesField : CustomerTechnicalNotesField).trimmed();
    if (!notes.isEmpty())
        SetField(list, kCustomer, writeAll, LinesToText(card->TechnicalNotes), notes);
}

void TAcctVardun::WriteCardContacts(TCard* card, const QString& id)
{
    vardun::TVardunServer& server = Server();
    server.Vardun_Query(QStringLiteral("delete from contacts where ") + VfpExact(QStringLiteral("customerid"), id));
    TVardunTables tables(*this);
    tables.Open(kContacts);
    for (int i = 0; i < card->OtherContacts.Count(); ++i) {
        const TContact* contact = card->OtherContacts[i];
        server.Vardun_Append(kContacts);
        server.Vardun_Replace(kContacts, QStringLiteral("customerid"), id);
        server.Vardun_Replace(kContacts, QStringLiteral("firstname"), contact->Name.First);
        server.Vardun_Replace(kContacts, QStringLiteral("middlename"), contact->Name.Middle);
        server.Vardun_Replace(kContacts, QStringLiteral("lastname"), contact->Name.Last);
        server.Vardun_Replace(kContacts, QStringLiteral("conttitle"), contact->Title);
        AssignNextNumber(kContacts);
        if (!server.Vardun_TableUpdate(kContacts))
            throw EVardunError(QStringLiteral("Unable to save a contact of [%1]").arg(id));
    }
}

// One writer for both kinds. A card written from another system must carry an ID: a row with a
// blank ID would be found again by the next card without one and overwritten.
bool TAcctVardun::WriteCard(TCard* card, bool supplier, const QString& locateColumn, QString& key, QString& version)
{
    const QString keyField = VfpName(supplier ? SupplierKeyField : ClientKeyField);
    const bool ownKeyField = keyField.toUpper() != QLatin1String("CUSTOMERID");
    const QString value = supplier ? key : key.toUpper();
    auto noID = [&] {
        Errors().Add(-1,
                     supplier ? QStringLiteral("The supplier has no ID") : QStringLiteral("The customer has no ID"));
        return false;
    };
    if (value.trimmed().isEmpty())
        return noID();

    vardun::TVardunServer& server = Server();
    TVardunTables tables(*this);
    tables.Open(kCustomer);
    bool writeAll = !(supplier ? SupplierFieldFiltering : CustomerFieldFiltering);
    if (!server.Vardun_Locate(kCustomer, VfpExact(VfpName(locateColumn), value))) {
        if (supplier && ownKeyField && card->CardID.isEmpty())
            card->CardID = card->KeyData();
        if (ownKeyField && card->CardID.trimmed().isEmpty())
            return noID();
        server.Vardun_Append(kCustomer);
        server.Vardun_Replace(kCustomer, keyField, value);
        if (ownKeyField)
            server.Vardun_Replace(kCustomer, QStringLiteral("customerid"),
                                  supplier ? card->CardID : card->CardID.toUpper());
        server.Vardun_Replace(kCustomer, QStringLiteral("type"), supplier ? 2 : 1);
        writeAll = true;
    }
    WriteCardFields(card, writeAll);
    if (!server.Vardun_TableUpdate(kCustomer))
        throw EVardunError(QStringLiteral("Unable to save the card [%1]").arg(value));

    const QString id = server.Vardun_Read(kCustomer, QStringLiteral("customerid")).toString().trimmed();
    if (supplier) {
        key = id;
        version = server.Vardun_Read(kCustomer, QStringLiteral("rev")).toString().trimmed();
        tables.Close();
        if (LoadSupplierContacts)
            WriteCardContacts(card, id);
        return true;
    }
    if (LoadClientContacts)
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
    QString copy = key;
    return WriteCard(supplier, true, QStringLiteral("customerid"), copy, version);
}

bool TAcctVardun::DeleteCustomer(TCustomer*, const QString& key)
{
    const QString column = VfpName(ClientKeyField);
    TVardunTables tables(*this);
    tables.Open(kCustomer);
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
    if (Server().Vardun_Locate(kCustomer, VfpExact(QStringLiteral("customerid"), key)))
        Server().Vardun_Delete(kCustomer);
    return true;
}
