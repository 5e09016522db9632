/*
 * TAccount is the plugin base. Its constructor ties an account to its class info, a settings file
 * under the owner's config directory and a .ddl definition file. The data and item methods fall
 * back to empty, null or false results, and most also post a "not implemented" line through
 * OnDebug. Connection state follows the results of Connect and Disconnect. The [Capabilities]
 * settings, read by LoadConfig and written by SaveConfig, narrow the operations the class
 * supports; Capabilities, OperationRefusal and WriteCapabilities read and write them. Log, debug
 * and progress events reach the host only through callbacks it has set.
 */
#include "Acct_Base.h"
#include "Acct_Base_Bitmaps.h"
#include "Acct_Data.h"
#include "Format.h"

const TAccountClassInfo* TAccount::StaticClass()
{
    // Abstract: every plugin class names itself and brings its own factory.
    static const TAccountClassInfo info("TAccount", TBaseClass::StaticClass(), nullptr, QString());
    return &info;
}

// A null class falls back to TAccount's own info, and a null owner gives an empty config
// directory. Both the settings file and the definition file are named after the class's display
// name.
TAccount::TAccount(TAcctData* owner, TAccountClass cls) : m_class(cls ? cls : StaticClass()), m_owner(owner)
{
    const QString configDir = owner ? owner->ConfigDir() : QString();
    m_config = std::make_unique<TAccountConfig>(configDir, m_class->DisplayName());
    m_definitionFile = AppDir() + m_class->DisplayName() + QStringLiteral(".ddl");
}

TAccount::~TAccount() = default;

// Returns null, so callers of OpenView must check the result.
std::unique_ptr<TDataSet> TAccount::OpenView(const QString&, const QString&, const QString&)
{
    return nullptr;
}

// Trims each condition, drops empty ones and wraps the rest: {" a=1 ", "", "b"} gives "(a=1) and
// (b)". When every condition is empty the result is an empty string.
QString TAccount::JoinConditions(const QStringList& conditions)
{
    QStringList parts;
    for (const QString& c : conditions) {
        const QString t = c.trimmed();
        if (!t.isEmpty())
            parts << QLatin1Char('(') + t + QLatin1Char(')');
    }
    return parts.join(QStringLiteral(" and "));
}

// With no translation every property maps to an empty column, so BuildFilterTerm yields nothing.
QString TAccount::TranslateFieldName(TConduitItemClass, const QString&)
{
    return QString();
}

// Strings are single-quoted with embedded quotes doubled, so O'Brien becomes 'O''Brien'. Any other
// value goes in unquoted through toString, e.g. "qty > 5".
QString TAccount::FormatCondition(TConduitItemClass, const QString& fieldName, const QString& op, const QVariant& value)
{
    if (value.typeId() == QMetaType::QString)
        return QStringLiteral("%1 %2 '%3'")
            .arg(fieldName, op, QString(value.toString()).replace(QLatin1Char('\''), QStringLiteral("''")));
    return QStringLiteral("%1 %2 %3").arg(fieldName, op, value.toString());
}

// Consulted by Capabilities only when the settings hold no entry for the class.
int TAccount::GetSupportedOperations(TConduitItemClass itemClass)
{
    return SupportedOperations(itemClass);
}

QVariant TAccount::GetSystemSetting(const QString&)
{
    return QString();
}

void TAccount::LoadConfig()
{
    m_capabilities = m_config->ReadSection(QStringLiteral("Capabilities"));
}

// The modified flag is cleared before the section is written.
void TAccount::SaveConfig()
{
    m_config->ClearModified();
    m_config->WriteSection(QStringLiteral("Capabilities"), m_capabilities, false);
}

QString TAccount::BuildFilterTerm(TConduitItemClass itemClass, const QString& propertyPath, const QString& op,
                                  const QVariant& value)
{
    // A property with no column gives an empty term rather than a condition with an empty name.
    const QString column = TranslateFieldName(itemClass, propertyPath).trimmed();
    if (column.isEmpty())
        return QString();
    return FormatCondition(itemClass, column, op, value).trimmed();
}

QString TAccount::BuildWhere(const TFilterConditions&)
{
    return QString();
}

namespace {
// Tolerates a null class, giving an empty name in the debug text.
QString NameOf(TConduitItemClass itemClass)
{
    return itemClass ? itemClass->ClassName() : QString();
}
}

QString TAccount::getKey(TConduitItemClass itemClass, TDataSet*)
{
    Debug(QStringLiteral("getKey() is not implemented for ") + NameOf(itemClass));
    return QString();
}

QString TAccount::getVersion(TConduitItemClass itemClass, TDataSet*)
{
    Debug(QStringLiteral("getVersion() is not implemented for ") + NameOf(itemClass));
    return QString();
}

std::unique_ptr<TDataSet> TAccount::getDataSet(TConduitItemClass itemClass, const QString&)
{
    Debug(QStringLiteral("getDataSet() is not implemented for ") + NameOf(itemClass));
    return nullptr;
}

std::unique_ptr<TDataSet> TAccount::GetMatchDataSet(TConduitItemClass itemClass, const QString& filter)
{
    return getDataSet(itemClass, filter);
}

void TAccount::BeforeLoad(TConduit*, TConduitAccount)
{
}
void TAccount::AfterLoad(TConduit*, TConduitAccount)
{
}
void TAccount::BeforePost(TConduit*, TConduitAccount)
{
}
void TAccount::AfterPost(TConduit*, TConduitAccount)
{
}

bool TAccount::LoadItem(TDataSet*, TConduitItem* item)
{
    Debug(QStringLiteral("LoadItem is not implemented for ") + (item ? item->ClassName() : QString()));
    return false;
}

bool TAccount::NewItem(TConduitItem* source, QString&, QString&)
{
    Debug(QStringLiteral("NewItem is not implemented for ") + (source ? source->ClassName() : QString()));
    return false;
}

bool TAccount::UpdateItem(TConduitItem* source, const QString&, QString&)
{
    Debug(QStringLiteral("UpdateItem is not implemented for ") + (source ? source->ClassName() : QString()));
    return false;
}

bool TAccount::DeleteItem(TConduitItem* source, const QString&)
{
    Debug(QStringLiteral("DeleteItem is not implemented for ") + (source ? source->ClassName() : QString()));
    return false;
}

// Does nothing when the state already matches. Connecting stores Connect's result, while a
// Disconnect that returns false leaves the account connected.
void TAccount::SetConnected(bool value)
{
    if (value == m_connected)
        return;
    if (value)
        m_connected = Connect();
    else
        m_connected = !Disconnect();
}

void TAccount::Debug(const QString& msg)
{
    if (OnDebug)
        OnDebug(this, msg);
}

// Takes the source and target accounts from the conduit, or null for both when there is none.
void TAccount::PostLog(TConduit* conduit, const QString& text, const QString& message, bool success, double value)
{
    PostLog(conduit, conduit ? conduit->Account(caSource) : nullptr, conduit ? conduit->Account(caTarget) : nullptr,
            text, message, success, value);
}

void TAccount::PostLog(TConduit* conduit, TAccount* from, TAccount* to, const QString& text, const QString& message,
                       bool success, double value)
{
    if (OnPostLog)
        OnPostLog(this, conduit, from, to, text, message, success, value);
}

void TAccount::Progress(TConduit* conduit, TConduitAccount side, int total, int position, const QString& msg)
{
    if (OnProgress)
        OnProgress(conduit, side, total, position, msg);
}

// Capabilities, OperationRefusal and WriteCapabilities index four-entry tables by the action, in
// the order read, new, update, delete.
QString OperationName(TConduitAction action)
{
    switch (action) {
    case caRead: return QStringLiteral("Read");
    case caNew: return QStringLiteral("New");
    case caUpdate: return QStringLiteral("Update");
    case caDelete: return QStringLiteral("Delete");
    }
    return QString();
}

int TAccount::Capabilities(TConduitItemClass itemClass)
{
    int result = SupportedOperations(itemClass);
    const QString value = ValueOf(m_capabilities, itemClass ? itemClass->DisplayName() : QString()).trimmed().toUpper();
    // Starts from what the class supports. A [Capabilities] entry, upper-cased, clears each
    // operation whose NO word appears anywhere in it. For example "Read,noUpdate" becomes
    // "READ,NOUPDATE" and clears only the update bit. Only when there is no entry is the result
    // narrowed by GetSupportedOperations instead.
    if (!value.isEmpty()) {
        static const char* const words[4] = {"NOREAD", "NONEW", "NOUPDATE", "NODELETE"};
        for (int op = caRead; op <= caDelete; ++op)
            if (value.contains(QLatin1String(words[op])))
                result &= ~OperationBit(TConduitAction(op));
    } else {
        result &= GetSupportedOperations(itemClass);
    }
    return result;
}

// Empty when allowed. Otherwise it names one cause: the class does not support the operation at
// all, a settings entry blocks it, or, with no entry, GetSupportedOperations ruled it out.
QString TAccount::OperationRefusal(TConduitItemClass itemClass, TConduitAction action)
{
    const int bit = OperationBit(action);
    if (Capabilities(itemClass) & bit)
        return QString();
    static const char* const verbs[4] = {"read", "create", "update", "delete"};
    static const char* const done[4] = {"read", "created", "updated", "deleted"};
    const QString kind = itemClass ? itemClass->DisplayName() : QString();
    if (!(SupportedOperations(itemClass) & bit))
        return QStringLiteral("%1 does not %2 %3").arg(DisplayName(), QLatin1String(verbs[action]), kind);
    const QString entry = ValueOf(m_capabilities, kind).trimmed();
    if (!entry.isEmpty())
        return QStringLiteral("%1's settings keep %2 from being %3: [Capabilities] %2=%4 in %5")
            .arg(DisplayName(), kind, QLatin1String(done[action]), entry, m_config->FilePath());
    return QStringLiteral("%1's settings keep %2 from being %3: %4 has no [Capabilities] %2 entry, so %1's own "
                          "options decide")
        .arg(DisplayName(), kind, QLatin1String(done[action]), m_config->FilePath());
}

// Writes only supported operations, comma-separated, each disabled one prefixed with "no". With
// read and update supported and only read enabled, the entry is "Read,noUpdate", which
// Capabilities reads back as clearing update.
void TAccount::WriteCapabilities(TConduitItemClass itemClass, int enabled)
{
    const int supported = SupportedOperations(itemClass);
    QString text;
    for (int op = caRead; op <= caDelete; ++op) {
        const int bit = OperationBit(TConduitAction(op));
        if (!(supported & bit))
            continue;
        if (!text.isEmpty())
            text += QLatin1Char(',');
        if (!(enabled & bit))
            text += QStringLiteral("no");
        text += OperationName(TConduitAction(op));
    }
    SetValueOf(m_capabilities, itemClass ? itemClass->DisplayName() : QString(), text);
}

// Falls back to the TAccount image when the class has none of its own.
QImage TAccount::GetBitmap() const
{
    QImage image = LoadBitmap(ClassName());
    if (image.isNull())
        image = LoadBitmap(QStringLiteral("TAccount"));
    return image;
}
