/*
 * Defines the employee conduit item and its conduit class, and registers the conduit. The
 * employee's members are mapped through one static field table, which is handed to both the XML
 * and the script macros. GetAsString builds a "Last, First" display text from the nested name.
 */
#include "Conduit_Employee.h"
#include "RecordFields.h"

TW_DEFINE_ITEM_CLASS(TEmployee, TConduitItem, QStringLiteral("Employees"))
TW_DEFINE_CONDUIT_CLASS(TEmployeeConduit, TConduit, TEmployee, false, false)
TW_REGISTER_CONDUIT(TEmployeeConduit, 1000)

QString TEmployee::GetAsString() const
{
    // An item whose action is caRead has no display text.
    if (Action() == caRead)
        return QString();
    // Last "Smith" with an empty First gives "Smith,". With both parts empty, the text trims to
    // ",", which the next line turns into an empty string.
    const QString text = (Name.Last.trimmed() + QStringLiteral(", ") + Name.First.trimmed()).trimmed();
    return text == QStringLiteral(",") ? QString() : text;
}

namespace {
const TRecordFields<TEmployee>& EmployeeFields()
{
    using E = TEmployee;
    // EmployeeID is stored under the element ID. Name and Address are nested objects read and
    // written as their contact classes.
    static const TRecordFields<E> fields{
        //             script            element           place  member
        Field::Text("EmployeeID", "ID", 1, &E::EmployeeID),
        Field::Object("Name", "NAME", 2, &E::Name, "TContactName"),
        Field::Object("Address", "ADDRESS", 3, &E::Address, "TContactAddress"),
        Field::Text("Phone1", "PHONE1", 4, &E::Phone1),
        Field::Text("Phone2", "PHONE2", 5, &E::Phone2),
        Field::Text("Fax", "FAX", 6, &E::Fax),
        Field::Text("Mobile", "MOBILE", 7, &E::Mobile),
        Field::Text("Email", "EMAIL", 8, &E::Email),
        Field::Text("Title", "TITLE", 9, &E::Title),
        Field::Date("DateOfBirth", "DATEOFBIRTH", 10, &E::DateOfBirth),
        Field::Text("Classification", "CLASSIFICATION", 11, &E::Classification),
        Field::Text("LabourType", "LABOURTYPE", 12, &E::LabourType),
        Field::Float("HourlyCost", "HOURLYCOST", 13, &E::HourlyCost),
        Field::Float("OverheadCost", "OVERHEADCOST", 14, &E::OverheadCost),
        Field::Float("PayRate", "PAYRATE", 15, &E::PayRate),
        Field::Text("Group", "GROUP", 16, &E::Group),
    };
    return fields;
}
} // namespace

TW_DEFINE_FIELD_XML(TEmployee, TConduitItem, EmployeeFields)
TW_DEFINE_FIELD_SCRIPT(TEmployee, TConduitItem, EmployeeFields)
