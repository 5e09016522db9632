/*
 * Implements the XML round trips of the test record kinds and the scripted answers of the fake
 * plugin. Each ToXML starts from its base class's XML under the same name and adds its own
 * elements. Each FromXML lets the base read the same text first and then reads its own elements,
 * so a derived kind layers on its parent's form. TFakeAccount counts its connect and disconnect
 * calls and logs its hook calls in Calls. Its LoadConduit places the test's Rows into the
 * conduit's pairs.
 */
#include "test_kinds.h"

TW_DEFINE_ITEM_CLASS(TTestPart, TConduitItem, QString())
TW_DEFINE_ITEM_CLASS(TTestItem, TConduitItem, QString())
TW_DEFINE_ITEM_CLASS(TTestChild, TTestItem, QStringLiteral("Test Child"))
TW_DEFINE_CONDUIT_CLASS(TTestConduit, TConduit, TTestItem, true, false)
TW_DEFINE_ACCOUNT_CLASS(TFakeAccount, TAccount, QStringLiteral("Fake"), &TFakeAccount::ClassSupported)
TW_DEFINE_ACCOUNT_CLASS(TOtherAccount, TAccount, QStringLiteral("Other"), &TFakeAccount::ClassSupported)

QString TTestPart::ToXML(const QString& name) const
{
    TXmlDocument doc;
    // Begins from the base class's XML, then adds CODE to that root.
    XmlForm::Begin(doc, TConduitItem::ToXML(name), name);
    XmlForm::WriteString(doc.Root(), QStringLiteral("CODE"), Code);
    return doc.SaveToString();
}

void TTestPart::FromXML(const QString& xml)
{
    // The base reads its own elements from the same text before CODE is read here.
    TConduitItem::FromXML(xml);
    TXmlDocument doc;
    XmlForm::Load(doc, xml);
    Code = XmlForm::ReadString(doc.Root(), QStringLiteral("CODE"));
}

TTestItem::TTestItem(TConduitItemPair* owner, TConduitAccount account)
    : TConduitItem(owner, account), Part(std::make_unique<TTestPart>(nullptr, account))
{
}

QString TTestItem::ToXML(const QString& name) const
{
    TXmlDocument doc;
    XmlForm::Begin(doc, TConduitItem::ToXML(name), name);
    TXmlElement& root = doc.Root();
    XmlForm::WriteString(root, QStringLiteral("NAME"), Name);
    XmlForm::WriteInteger(root, QStringLiteral("COUNT"), Count);
    XmlForm::WriteBool(root, QStringLiteral("FLAG"), Flag);
    XmlForm::WriteFloat(root, QStringLiteral("AMOUNT"), Amount);
    XmlForm::WriteDateTime(root, QStringLiteral("WHEN"), When);
    XmlForm::WriteObject(root, QStringLiteral("PART"), *Part);
    // Each line becomes a separate LINE entry, written in vector order.
    for (const auto& line : Lines)
        XmlForm::AddEntry(root, QStringLiteral("LINE"), *line);
    return doc.SaveToString();
}

void TTestItem::FromXML(const QString& xml)
{
    TConduitItem::FromXML(xml);
    TXmlDocument doc;
    XmlForm::Load(doc, xml);
    const TXmlElement& root = doc.Root();
    Name = XmlForm::ReadString(root, QStringLiteral("NAME"));
    Count = XmlForm::ReadInteger(root, QStringLiteral("COUNT"));
    Flag = XmlForm::ReadBool(root, QStringLiteral("FLAG"));
    Amount = XmlForm::ReadFloat(root, QStringLiteral("AMOUNT"));
    When = XmlForm::ReadDateTime(root, QStringLiteral("WHEN"));
    // The PART child's XML goes to the existing Part, whose Code is replaced in place.
    Part->FromXML(XmlForm::ChildXml(root, QStringLiteral("PART")));
    // Lines read here are appended after any the item already holds, because the vector is not
    // cleared first; each new line takes the item's account.
    for (TXmlElement* e : XmlForm::Entries(root, QStringLiteral("LINE"))) {
        auto line = std::make_unique<TTestPart>(nullptr, Account());
        line->FromXML(e->SaveToString());
        Lines.push_back(std::move(line));
    }
}

QString TTestChild::ToXML(const QString& name) const
{
    TXmlDocument doc;
    // Built on TTestItem's full XML, so EXTRA sits beside NAME, PART and the LINE entries.
    XmlForm::Begin(doc, TTestItem::ToXML(name), name);
    XmlForm::WriteString(doc.Root(), QStringLiteral("EXTRA"), Extra);
    return doc.SaveToString();
}

void TTestChild::FromXML(const QString& xml)
{
    // Every inherited element is read first, LINE entries included, then EXTRA from a second parse
    // of the same text.
    TTestItem::FromXML(xml);
    TXmlDocument doc;
    XmlForm::Load(doc, xml);
    Extra = XmlForm::ReadString(doc.Root(), QStringLiteral("EXTRA"));
}

// Static and shared by TFakeAccount and TOtherAccount through ClassSupported.
int TFakeAccount::Supported = 15;

// A null class falls back to TFakeAccount's own class; TOtherAccount passes its StaticClass
// instead.
TFakeAccount::TFakeAccount(TAcctData* owner, TAccountClass cls) : TAccount(owner, cls ? cls : StaticClass())
{
}

bool TFakeAccount::Connect()
{
    // Counted before any throw, so a failing connect still shows in ConnectCalls.
    ++ConnectCalls;
    if (ConnectThrows)
        throw Exception(QStringLiteral("no server"));
    return ConnectResult;
}

bool TFakeAccount::Disconnect()
{
    ++DisconnectCalls;
    return DisconnectResult;
}

// Answers the same instance value for every kind, unlike the static ClassSupported.
int TFakeAccount::GetSupportedOperations(TConduitItemClass)
{
    return GetSupportedAnswer;
}

void TFakeAccount::LoadConduit(TConduit* conduit, TConduitAccount side)
{
    Calls << QStringLiteral("LoadConduit%1").arg(side);
    for (const FakeRow& row : Rows) {
        // Joins the pair of the same key on the other side, as the scan does.
        const int index = conduit->IndexOfKey(OtherSide(side), row.key);
        auto item = conduit->ItemClass()->Create(nullptr, side);
        item->SetKeyData(row.key);
        item->SetVersion(row.version);
        item->SetAction(row.action);
        // When the other side already holds a pair with this key, the new item joins it. Otherwise
        // a pair is appended and taken from the end, and its other-side item gets the same key.
        if (index >= 0) {
            conduit->Pair(index)->SetItem(side, std::move(item));
        } else {
            conduit->AddPair(side, row.key);
            TConduitItemPair* pair = conduit->Pair(conduit->PairCount() - 1);
            pair->SetItem(side, std::move(item));
            pair->Items(OtherSide(side))->SetKeyData(row.key);
        }
    }
    // Raised only after every row is placed, so the conduit keeps the loaded pairs when the load
    // fails.
    if (LoadThrows)
        throw Exception(QStringLiteral("lost connection"));
}
