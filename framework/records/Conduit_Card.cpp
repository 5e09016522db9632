/*
 * Defines the card base and its customer and supplier kinds, registers their conduits at
 * priorities 1100 and 1200, and gives cards one field table for XML and scripts. The terms record
 * belongs to the card: it is copied with the card, its script bindings are added by
 * AddCardScriptFunctions, and only its code goes through XML. Customer and supplier add nothing to
 * the base.
 */
#include "Conduit_Card.h"
#include "Format.h"
#include "RecordFields.h"

TW_DEFINE_ITEM_CLASS(TCard, TConduitItem, QString())
TW_DEFINE_ITEM_CLASS(TCustomer, TCard, QStringLiteral("Customers"))
TW_DEFINE_ITEM_CLASS(TSupplier, TCard, QStringLiteral("Suppliers"))
TW_DEFINE_CONDUIT_CLASS(TCustomerConduit, TConduit, TCustomer, false, false)
TW_DEFINE_CONDUIT_CLASS(TSupplierConduit, TConduit, TSupplier, false, false)
TW_REGISTER_CONDUIT(TCustomerConduit, 1100)
TW_REGISTER_CONDUIT(TSupplierConduit, 1200)

TCard::TCard(TConduitItemPair* owner, TConduitAccount account) : TConduitItem(owner, account), Terms(nullptr, account)
{
}

void TCard::CopyFrom(const TCard& other)
{
    // Copying onto itself returns at once, so the nested contacts and terms are never copied from
    // themselves.
    if (&other == this)
        return;
    // The shared item state is copied before the fields; the other contacts and the terms use
    // their own CopyFrom rather than plain assignment.
    CopyItemState(other);
    CardID = other.CardID;
    BillID = other.BillID;
    PrimaryContact = other.PrimaryContact;
    OtherContacts.CopyFrom(other.OtherContacts);
    AdditionalIdentifier = other.AdditionalIdentifier;
    OrgName = other.OrgName;
    TaxCode = other.TaxCode;
    Terms.CopyFrom(other.Terms);
    CustomerCode = other.CustomerCode;
    ABN = other.ABN;
    CreditLimit = other.CreditLimit;
    Status = other.Status;
    GeneralNotes = other.GeneralNotes;
    TechnicalNotes = other.TechnicalNotes;
}

QString TCard::GetAsString() const
{
    if (Action() == caRead)
        return QString();
    QString text = OrgName.trimmed();
    if (text.isEmpty())
        text = (PrimaryContact.Name.Last + QStringLiteral(", ") + PrimaryContact.Name.First).trimmed();
    // E.g. Last "Ng" with an empty First gives "Ng, " trimmed to "Ng,"; with both empty the result
    // is ",", which is cleared here so the card ID is shown instead.
    if (text == QStringLiteral(","))
        text.clear();
    return text.isEmpty() ? CardID : text;
}

namespace {
const TRecordFields<TCard>& CardFields()
{
    using C = TCard;
    // OtherContacts is given no script name, and Terms is listed with no element or place; the
    // custom entry at place 6 writes and reads only the terms' CodeID, under TERMSCODE.
    static const TRecordFields<C> fields{
        //            script                  element                 place  member
        Field::Text("CardID", "CARDID", 1, &C::CardID),
        Field::Text("BillID", "BILLID", 2, &C::BillID),
        Field::Object("PrimaryContact", "PRIMARYCONTACT", 13, &C::PrimaryContact, "TContact"),
        Field::List(nullptr, "OTHERCONTACT", 14, &C::OtherContacts, "TContacts"),
        Field::Text("AdditionalIdentifier", "ADDITIONALIDENTIFIER", 3, &C::AdditionalIdentifier),
        Field::Text("OrgName", "ORGNAME", 4, &C::OrgName),
        Field::Text("TaxCode", "TAXCODE", 5, &C::TaxCode),
        Field::Owned("Terms", &C::Terms, "TTermsCode"),
        // Only the terms' code travels.
        Field::Custom<C>(
            6, [](const C& c, TXmlElement& r) { XmlForm::WriteString(r, QStringLiteral("TERMSCODE"), c.Terms.CodeID); },
            [](C& c, const TXmlElement& r) { c.Terms.CodeID = XmlForm::ReadString(r, QStringLiteral("TERMSCODE")); }),
        Field::Text("CustomerCode", "CUSTOMERCODE", 7, &C::CustomerCode),
        Field::Text("ABN", "ABN", 8, &C::ABN),
        Field::Float("CreditLimit", "CREDITLIMIT", 9, &C::CreditLimit),
        Field::Integer("Status", "STATUS", 10, &C::Status),
        Field::Lines("GeneralNotes", "GENERALNOTES", 11, &C::GeneralNotes),
        Field::Lines("TechnicalNotes", "TECHNICALNOTES", 12, &C::TechnicalNotes),
    };
    return fields;
}
} // namespace

TW_DEFINE_FIELD_XML(TCard, TConduitItem, CardFields)
TW_DEFINE_FIELD_SCRIPT(TCard, TConduitItem, CardFields)

void TCard::AddCardScriptFunctions(TScript* script)
{
    AddScriptFunctions(script);
    Terms.AddScriptFunctions(script);
}
