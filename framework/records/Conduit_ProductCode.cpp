#include "Conduit_ProductCode.h"

TW_DEFINE_CODE_KIND(TProductCode, TCustomCode, 510)

QString TProductCode::ToXML(const QString& name) const
{
    TXmlDocument doc;
    XmlForm::Begin(doc, TCustomCode::ToXML(name), name);
    XmlForm::WriteString(doc.Root(), QStringLiteral("PARENTCODE"), ParentCode);
    return doc.SaveToString();
}

void TProductCode::FromXML(const QString& xml)
{
    TCustomCode::FromXML(xml);
    TXmlDocument doc;
    XmlForm::Load(doc, xml);
    ParentCode = XmlForm::ReadString(doc.Root(), QStringLiteral("PARENTCODE"));
}
