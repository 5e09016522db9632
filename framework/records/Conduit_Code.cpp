#include "Conduit_Code.h"

TW_DEFINE_ITEM_CLASS(TCustomCode, TConduitItem, CodeDisplayName(QStringLiteral("TCustomCode")))
TW_DEFINE_ITEM_CLASS(TCode, TCustomCode, CodeDisplayName(QStringLiteral("TCode")))

using namespace XmlForm;

QString CodeDisplayName(const QString& className)
{
    QString name = StripClassPrefix(className);
    static const QString code = QStringLiteral("Code");
    const int at = name.indexOf(code);
    if (at >= 0 && at + code.size() == name.size())
        name.insert(at, QLatin1Char(' '));
    return name;
}

QString TCustomCode::GetAsString() const
{
    if (Action() == caRead)
        return QString();
    return CodeID + QStringLiteral(" : ") + Description;
}

QString TCustomCode::ToXML(const QString& name) const
{
    TXmlDocument doc;
    Begin(doc, TConduitItem::ToXML(name), name);
    WriteString(doc.Root(), QStringLiteral("CODEID"), CodeID);
    WriteString(doc.Root(), QStringLiteral("DESCRIPTION"), Description);
    return doc.SaveToString();
}

void TCustomCode::FromXML(const QString& xml)
{
    TConduitItem::FromXML(xml);
    TXmlDocument doc;
    Load(doc, xml);
    CodeID = ReadString(doc.Root(), QStringLiteral("CODEID"));
    Description = ReadString(doc.Root(), QStringLiteral("DESCRIPTION"));
}
