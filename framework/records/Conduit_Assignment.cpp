/*
 * Defines the assignment record kind, registers its conduit at priority 3000, and builds its
 * display text and script bindings. Unlike the other records here, it publishes its members to
 * scripts one call at a time rather than through a field table, and declares no XML read or write.
 */
#include "Conduit_Assignment.h"
#include "Records_Script.h"

TW_DEFINE_ITEM_CLASS(TAssignment, TConduitItem, QStringLiteral("Assignment"))
TW_DEFINE_CONDUIT_CLASS(TAssignmentConduit, TConduit, TAssignment, false, true)
TW_REGISTER_CONDUIT(TAssignmentConduit, 3000)

TAssignment::TAssignment(TConduitItemPair* owner, TConduitAccount account)
    : TConduitItem(owner, account), Customer(nullptr, account)
{
}

QString TAssignment::GetAsString() const
{
    if (Action() == caRead)
        return QString();
    QString text = FormatDateTime(QStringLiteral("dd/mm"), Date) + QLatin1Char(' ')
        + FormatDateTime(QStringLiteral("hh:nn"), Start) + QLatin1Char('-')
        + FormatDateTime(QStringLiteral("hh:nn"), Finish) + QStringLiteral(" : ") + SiteName;
    // A title made only of blanks counts as none, so the first description line is used instead;
    // with neither, only the date, times and site remain.
    if (!Title.trimmed().isEmpty())
        text += QStringLiteral(" - ") + Title;
    else if (!Description.isEmpty())
        text += QStringLiteral(" - ") + Description.first();
    return text;
}

void TAssignment::AddScriptFunctions(TScript* script)
{
    // The base item's script functions are added first; the members below are then bound under
    // their own names.
    TConduitItem::AddScriptFunctions(script);
    // Each call binds a script name to a member pointer by type: Str, Int, Date, Lines, or Obj
    // with the script class name of a nested record.
    auto p = Publish<TAssignment>(script);
    p.Str("ID", &TAssignment::ID);
    p.Str("JobCardID", &TAssignment::JobCardID);
    p.Int("JobStageID", &TAssignment::JobStageID);
    p.Int("JobVariationID", &TAssignment::JobVariationID);
    p.Obj("Customer", &TAssignment::Customer, "TCustomer");
    p.Str("SiteID", &TAssignment::SiteID);
    p.Str("SiteName", &TAssignment::SiteName);
    p.Obj("SiteContact", &TAssignment::SiteContact, "TContact");
    p.Str("EmployeeID", &TAssignment::EmployeeID);
    p.Date("Date", &TAssignment::Date);
    p.Date("Start", &TAssignment::Start);
    p.Date("Finish", &TAssignment::Finish);
    p.Str("Title", &TAssignment::Title);
    p.Lines("Description", &TAssignment::Description);
    p.Date("Completed", &TAssignment::Completed);
    p.Date("Acknowledged", &TAssignment::Acknowledged);
    p.Int("Color", &TAssignment::Color);
    p.Str("AssignmentType", &TAssignment::AssignmentType);
    p.Obj("Equipment", &TAssignment::Equipment, "TEquipmentLines");
    p.Obj("Parts", &TAssignment::Parts, "TMaterialLines");
    p.Obj("Labour", &TAssignment::Labour, "TLabourLines");
    p.Obj("Documents", &TAssignment::Documents, "TLinkedDocuments");
}
