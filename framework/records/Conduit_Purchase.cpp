/*
 * Handles purchase orders and requisitions, with their supplier, employee, addresses and material
 * lines, which one field table maps to XML and scripts. The supplier and employee cards are built
 * with no owner and the purchase's account. GetAsString puts together a one-line summary, falling
 * back from names to bracketed IDs. The display value is the line total plus the lines' tax.
 */
#include "Conduit_Purchase.h"
#include "Format.h"
#include "RecordFields.h"

TW_DEFINE_ITEM_CLASS(TPurchase, TConduitItem, QStringLiteral("Purchase"))
TW_DEFINE_CONDUIT_CLASS(TPurchaseConduit, TConduit, TPurchase, true, true)
TW_REGISTER_CONDUIT(TPurchaseConduit, 2500)

TPurchase::TPurchase(TConduitItemPair* owner, TConduitAccount account)
    : TConduitItem(owner, account), Supplier(nullptr, account), Employee(nullptr, account)
{
}

QString TPurchase::GetAsString() const
{
    if (Action() == caRead)
        return QString();
    // Example: PurchaseID " 17 ", a supplier with no organisation name and card "S1", an employee
    // with no name and ID "E2", and job "J9" give "Purchase Order #17 to [S1] by [E2] for Job J9".
    // A blank PurchaseID starts the text with "Purchase Requisition".
    const QString id = PurchaseID.trimmed();
    QString text = id.isEmpty() ? QStringLiteral("Purchase Requisition") : QStringLiteral("Purchase Order #") + id;

    const QString orgName = Supplier.OrgName.trimmed();
    const QString cardID = Supplier.CardID.trimmed();
    // The organisation name comes before the bracketed card ID; if both are blank, the " to" part
    // is left out.
    if (!orgName.isEmpty())
        text += QStringLiteral(" to ") + orgName;
    else if (!cardID.isEmpty())
        text += QStringLiteral(" to [") + cardID + QLatin1Char(']');

    const QString fullName = Employee.Name.GetFull().trimmed();
    const QString employeeID = Employee.EmployeeID.trimmed();
    if (!fullName.isEmpty())
        text += QStringLiteral(" by ") + fullName;
    else if (!employeeID.isEmpty())
        text += QStringLiteral(" by [") + employeeID + QLatin1Char(']');

    const QString job = JobReference.trimmed();
    if (!job.isEmpty())
        text += QStringLiteral(" for Job ") + job;
    return text;
}

double TPurchase::GetDisplayValue() const
{
    // Tax is added on top because the lines' total does not include it.
    return Lines.Total() + Lines.TaxAmount();
}

namespace {
const TRecordFields<TPurchase>& PurchaseFields()
{
    using P = TPurchase;
    static const TRecordFields<P> fields{
        //            script              element            place  member
        Field::Text("PurchaseID", "PURCHASEID", 1, &P::PurchaseID),
        Field::Date("Date", "DATE", 9, &P::Date),
        Field::Object("Supplier", "SUPPLIER", 6, &P::Supplier, "TSupplier"),
        Field::List("Lines", "LINE", 14, &P::Lines, "TMaterialLines", tcSalesGeneral),
        Field::Object("DeliveryAddress", "DELIVERYADDRESS", 7, &P::DeliveryAddress, "TContactAddress"),
        Field::Object("BillingAddress", "BILLINGADDRESS", 8, &P::BillingAddress, "TContactAddress"),
        Field::Object("Employee", "EMPLOYEE", 5, &P::Employee, "TEmployee"),
        Field::Lines("Instructions", "INSTRUCTIONS", 12, &P::Instructions),
        Field::Date("DeliveryDate", "DELIVERYDATE", 10, &P::DeliveryDate),
        Field::Text("DeliveryMethod", "DELIVERYMETHOD", 11, &P::DeliveryMethod),
        Field::Text("JobReference", "JOBREFERENCE", 2, &P::JobReference),
        Field::Text("Reference", "REFERENCE", 3, &P::Reference),
        Field::Text("Comment", "COMMENT", 4, &P::Comment),
        Field::Text("DepartmentCode", "DEPARTMENTCODE", 13, &P::DepartmentCode),
    };
    return fields;
}
} // namespace

TW_DEFINE_FIELD_XML(TPurchase, TConduitItem, PurchaseFields)

void TPurchase::AddScriptFunctions(TScript* script)
{
    TConduitItem::AddScriptFunctions(script);
    PurchaseFields().Publish(script);
    // The nested supplier and employee publish their own script functions, so scripts can reach
    // their fields through the purchase.
    Supplier.AddCardScriptFunctions(script);
    Employee.AddScriptFunctions(script);
}
