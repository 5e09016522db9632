#include "Conduit_GLCode.h"

TW_DEFINE_CODE_KIND(TGLCode, TCode, 0)

QString TGLCode::ToXML(const QString& name) const
{
    TXmlDocument doc;
    XmlForm::Begin(doc, TCode::ToXML(name), name);
    XmlForm::WriteString(doc.Root(), QStringLiteral("ACCOUNTTYPE"), AccountType);
    return doc.SaveToString();
}

void TGLCode::FromXML(const QString& xml)
{
    TCode::FromXML(xml);
    TXmlDocument doc;
    XmlForm::Load(doc, xml);
    AccountType = XmlForm::ReadString(doc.Root(), QStringLiteral("ACCOUNTTYPE"));
}
