#include "Conduit_Assignment.h"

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
    if (!Title.trimmed().isEmpty())
        text += QStringLiteral(" - ") + Title;
    else if (!Description.isEmpty())
        text += QStringLiteral(" - ") + Description.first();
    return text;
}
