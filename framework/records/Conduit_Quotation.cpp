/*
 * Builds the quotation record from two static field tables, one for notes and one for the
 * quotation. Each table drives both the XML form (TW_DEFINE_PART_XML / TW_DEFINE_FIELD_XML) and
 * what scripts see (Publish), so a field added to a table reaches both. Notes are matched and
 * reordered through their XML text rather than by pointer. The display text joins customer and
 * title, and the conduit filters quotations by employee ID.
 */
#include "Conduit_Quotation.h"
#include "Filter_Quotation.h"
#include "Format.h"
#include "RecordFields.h"

TW_DEFINE_BASE_CLASS(TQuotationNote, TBaseClass)
TW_DEFINE_BASE_CLASS(TQuotationNotes, TBaseClass)
TW_DEFINE_ITEM_CLASS(TQuotation, TConduitItem, QString())
TW_DEFINE_CONDUIT_CLASS(TQuotationConduit, TConduit, TQuotation, true, true)
TW_REGISTER_CONDUIT(TQuotationConduit, 2000)

// ---- TQuotationNote --------------------------------------------------------------------------------

namespace {

const TRecordFields<TQuotationNote>& NoteFields()
{
    using N = TQuotationNote;
    // Built on the first call and shared by XML reading, XML writing and script publishing from
    // then on.
    static const TRecordFields<N> fields{
        //          script    element   place  member
        Field::Date("Date", "DATE", 1, &N::Date),
        Field::Text("UserID", "USERID", 2, &N::UserID),
        Field::Text("Note", "NOTE", 3, &N::Note, TReadRule::Always, true),
    };
    return fields;
}

const TRecordFields<TQuotation>& QuotationFields()
{
    using Q = TQuotation;
    static const TRecordFields<Q> fields{
        //            script               element              place  member
        Field::Object("Customer", "CUSTOMER", 1, &Q::Customer, "TCustomer"),
        Field::Object("Account", "ACCOUNT", 2, &Q::Account, "TCustomer"),
        Field::Object("Site", "SITE", 3, &Q::Site, "TCustomer"),
        Field::Object("Employee", "EMPLOYEE", 4, &Q::Employee, "TEmployee"),
        Field::Text("ID", "ID", 5, &Q::ID),
        Field::Date("Date", "DATE", 11, &Q::Date),
        Field::Text("Title", "TITLE", 6, &Q::Title),
        Field::Lines("Description", "DESCRIPTION", 10, &Q::Description),
        Field::Text("Status", "STATUS", 15, &Q::Status),
        Field::Float("Parts", "PARTS", 12, &Q::Parts),
        Field::Float("Labour", "LABOUR", 13, &Q::Labour),
        Field::Float("Cost", "COST", 14, &Q::Cost),
        Field::List("Notes", "NOTE", 16, &Q::Notes, "TQuotationNotes"),
        Field::List("Tasks", "TASK", 17, &Q::Tasks, "TTaskLines"),
        Field::List(nullptr, "APPOINTMENT", 18, &Q::Appointments, "TAppointmentLines"),
        Field::Text("InternalReference", "INTERNALREFERENCE", 7, &Q::InternalReference),
        Field::Text("CustomerReference", "CUSTOMERREFERENCE", 8, &Q::CustomerReference),
        Field::Text("BookReference", "BOOKREFERENCE", 9, &Q::BookReference),
    };
    return fields;
}

} // namespace

TW_DEFINE_PART_XML(TQuotationNote, NoteFields)

int TQuotationNotes::IndexOf(const TQuotationNote* note) const
{
    // A null note matches nothing, so it never reaches the loop.
    if (!note)
        return -1;
    // Entries are compared by serialised content, not identity: two notes with the same date, user
    // and text are equal here. The first match in list order wins. Each call serialises every
    // entry it passes.
    const QString xml = note->ToXML(QStringLiteral("note"));
    for (int i = 0; i < Count(); ++i)
        if (m_items[size_t(i)]->ToXML(QStringLiteral("note")) == xml)
            return i;
    return -1;
}

// The list's objects stay where they are; only their contents move. A pointer taken to a note
// before Sort may therefore hold a different note afterwards.
void TQuotationNotes::Sort()
{
    // Exchange the first neighbours out of order, then look again. Every pair before the exchanged
    // one was in order and is unchanged, so the search resumes one place before it.
    int i = 0;
    while (i + 1 < Count()) {
        TQuotationNote& a = *m_items[size_t(i)];
        TQuotationNote& b = *m_items[size_t(i) + 1];
        // Only a strict "later than" exchanges, so equal dates never move. Example with dates
        // 3,1,2: exchange at 0 gives 1,3,2; then 1<3 moves on; exchange at 1 gives 1,2,3 and steps
        // back to 0; two more steps reach the end.
        if (a.Date > b.Date) {
            const QString xa = a.ToXML(QStringLiteral("note"));
            const QString xb = b.ToXML(QStringLiteral("note"));
            a.FromXML(xb);
            b.FromXML(xa);
            // At the front there is no earlier pair, so the search stays at 0.
            i = i > 0 ? i - 1 : 0;
        } else {
            ++i;
        }
    }
}

// ---- TQuotation ------------------------------------------------------------------------------------

TQuotation::TQuotation(TConduitItemPair* owner, TConduitAccount account)
    : TConduitItem(owner, account), Customer(nullptr, account), Account(nullptr, account), Site(nullptr, account),
      Employee(nullptr, account)
{
}

QString TQuotation::GetAsString() const
{
    // An unchanged record shows no text at all, whatever its fields hold.
    if (Action() == caRead)
        return QString();
    QString text = Customer.GetAsString().trimmed();
    const QString title = Title.trimmed();
    // The separator appears only when both parts exist. Example: customer text "" and title " Roof
    // " give "Roof".
    if (!title.isEmpty()) {
        if (!text.isEmpty())
            text += QStringLiteral(" - ");
        text += title;
    }
    return text;
}

TW_DEFINE_FIELD_XML(TQuotation, TConduitItem, QuotationFields)

void TQuotation::AddScriptFunctions(TScript* script)
{
    TConduitItem::AddScriptFunctions(script);
    // Both tables are published, so scripts see the notes' fields as well as the quotation's.
    QuotationFields().Publish(script);
    NoteFields().Publish(script);
    // The notes list gets Add, Sort and IndexOf in script; IndexOf's LongInt is the index or -1
    // returned above.
    AddItemList<TQuotationNotes>(script, QStringLiteral("function Add:TQuotationNote"));
    AddMethod(script, QStringLiteral("TQuotationNotes"), QStringLiteral("procedure Sort"));
    AddMethod(script, QStringLiteral("TQuotationNotes"),
              QStringLiteral("function IndexOf(Note:TQuotationNote):LongInt"));
    Customer.AddCardScriptFunctions(script);
}

// ---- TQuotationConduit -----------------------------------------------------------------------------

TFilterBase* TQuotationConduit::CreateFilterFrame(QWidget* owner)
{
    return new TFilterQuotation(owner);
}

bool TQuotationConduit::AcceptItem(TConduitItem* item)
{
    // "*" accepts every item, even one that is not a quotation.
    if (EmployeeID == QStringLiteral("*"))
        return true;
    // Any other filter needs a quotation whose employee ID equals EmployeeID exactly; a failed
    // cast yields false.
    const auto* quotation = dynamic_cast<const TQuotation*>(item);
    return quotation && quotation->Employee.EmployeeID == EmployeeID;
}
