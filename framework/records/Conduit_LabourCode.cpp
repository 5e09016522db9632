#include "Conduit_LabourCode.h"

TW_DEFINE_CODE_KIND(TLabourCode, TCustomCode, 500)

QString TLabourCode::ToXML(const QString& name) const
{
    TXmlDocument doc;
    XmlForm::Begin(doc, TCustomCode::ToXML(name), name);
    XmlForm::WriteFloat(doc.Root(), QStringLiteral("RATE"), Rate);
    return doc.SaveToString();
}

void TLabourCode::FromXML(const QString& xml)
{
    TCustomCode::FromXML(xml);
    TXmlDocument doc;
    XmlForm::Load(doc, xml);
    Rate = XmlForm::ReadFloat(doc.Root(), QStringLiteral("RATE"));
}
