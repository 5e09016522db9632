#include "Conduit_TaxCode.h"

TW_DEFINE_CODE_KIND(TTaxCode, TCustomCode, 400)

QString TTaxCode::ToXML(const QString& name) const
{
    TXmlDocument doc;
    XmlForm::Begin(doc, TCustomCode::ToXML(name), name);
    XmlForm::WriteFloat(doc.Root(), QStringLiteral("RATE"), Rate);
    return doc.SaveToString();
}

void TTaxCode::FromXML(const QString& xml)
{
    TCustomCode::FromXML(xml);
    TXmlDocument doc;
    XmlForm::Load(doc, xml);
    Rate = XmlForm::ReadFloat(doc.Root(), QStringLiteral("RATE"));
}
