/*
 * Implements in-memory plugins: two account classes whose operations come from static per-class
 * settings, a record kind that round-trips NAME and AMOUNT through XML, and a world that opens a
 * store and routes events into lists. Rows live in a hash keyed by record class name, with no
 * class meaning TMemRecord. Each write goes through CheckWrite first, which records it in Writes
 * and may then throw or fail by key, so a refused write still shows in Writes. Successful writes
 * give the row a new version and call OnWrite last.
 */
#include "TestPlugins.h"
#include "Acct_Base_XmlForm.h"
#include <QDir>

// ---- TMemRecord, TMemConduit -----------------------------------------------------------------------

TW_DEFINE_ITEM_CLASS(TMemRecord, TConduitItem, QStringLiteral("Mem Record"))

QString TMemRecord::ToXML(const QString& name) const
{
    TXmlDocument doc;
    // The base class's XML comes first, and NAME and AMOUNT are added under the same root.
    XmlForm::Begin(doc, TConduitItem::ToXML(name), name);
    XmlForm::WriteString(doc.Root(), QStringLiteral("NAME"), Name);
    XmlForm::WriteFloat(doc.Root(), QStringLiteral("AMOUNT"), Amount);
    return doc.SaveToString();
}

void TMemRecord::FromXML(const QString& xml)
{
    // The base part is read first, mirroring the order of ToXML.
    TConduitItem::FromXML(xml);
    TXmlDocument doc;
    XmlForm::Load(doc, xml);
    Name = XmlForm::ReadString(doc.Root(), QStringLiteral("NAME"));
    Amount = XmlForm::ReadFloat(doc.Root(), QStringLiteral("AMOUNT"));
}

TW_DEFINE_CONDUIT_CLASS(TMemConduit, TConduit, TMemRecord, true, false)

bool TMemConduit::AcceptItem(TConduitItem* item)
{
    // Every call is counted, refused ones included.
    ++AcceptCalls;
    return !RefusedKeys.contains(item->KeyData());
}

// ---- plugin classes --------------------------------------------------------------------------------

int TMemClassSettings::For(TConduitItemClass itemClass) const
{
    // A kind listed in SupportedByKind wins over Supported: with SupportedByKind["TShippingNote"]
    // = opRead, shipping notes get only reads while other kinds keep all four operations.
    const auto it = SupportedByKind.constFind(itemClass ? itemClass->ClassName() : QString());
    return it != SupportedByKind.constEnd() ? *it : Supported;
}

TMemClassSettings& TMemSource::Settings()
{
    // One settings object per plugin class, shared by every instance and every test in the
    // program.
    static TMemClassSettings settings;
    return settings;
}

TMemClassSettings& TMemTarget::Settings()
{
    static TMemClassSettings settings;
    return settings;
}

namespace {
// These class-level answers are handed to the account class definitions below.
int SourceSupported(TConduitItemClass itemClass)
{
    return TMemSource::Settings().For(itemClass);
}
int TargetSupported(TConduitItemClass itemClass)
{
    return TMemTarget::Settings().For(itemClass);
}

TConduitItemClass OrDefault(TConduitItemClass itemClass)
{
    // No class means TMemRecord, so Rows, AddRow, FindRow and Links called without a class all use
    // the same table.
    return itemClass ? itemClass : TMemRecord::StaticClass();
}
}

TW_DEFINE_ACCOUNT_CLASS(TMemSource, TAccount, QStringLiteral("Mem Source"), SourceSupported)
TW_DEFINE_ACCOUNT_CLASS(TMemTarget, TAccount, QStringLiteral("Mem Target"), TargetSupported)

void RegisterMemPlugins()
{
    AccountFactory().Register(TMemSource::StaticClass());
    AccountFactory().Register(TMemTarget::StaticClass());
    ConduitFactory().Register(TMemConduit::StaticClass(), 1000);
}

// ---- TMemAccount -----------------------------------------------------------------------------------

TMemAccount::TMemAccount(TAcctData* owner, TAccountClass cls) : TAccount(owner, cls)
{
}

QList<TMemRow>& TMemAccount::Rows(TConduitItemClass itemClass)
{
    // operator[] inserts an empty table the first time a class name is used, so asking for the
    // rows of an unknown kind creates its table.
    return m_tables[OrDefault(itemClass)->ClassName()];
}

void TMemAccount::AddRow(const QString& key, const QString& version, const QString& name, double amount,
                         TConduitItemClass itemClass)
{
    Rows(itemClass).append({key, version, name, amount});
}

TMemRow* TMemAccount::FindRow(const QString& key, TConduitItemClass itemClass)
{
    for (TMemRow& row : Rows(itemClass))
        if (row.Key == key)
            return &row;
    return nullptr;
}

void TMemAccount::SetRoutine(const QString& name, TRoutine routine)
{
    // Stored lower-case so that RunScriptEvent's lookup ignores letter case.
    m_routines.insert(name.toLower(), std::move(routine));
}

int TMemAccount::GetSupportedOperations(TConduitItemClass itemClass)
{
    const auto it = EnabledByKind.constFind(OrDefault(itemClass)->ClassName());
    // The class answer is ANDed with the instance bits: class opRead|opUpdate with Enabled lacking
    // opUpdate leaves only opRead. An EnabledByKind entry replaces Enabled for its kind.
    return SupportedOperations(itemClass) & (it != EnabledByKind.constEnd() ? *it : Enabled);
}

QString TMemAccount::getKey(TConduitItemClass, TDataSet* dataSet)
{
    return dataSet->FieldByName(QStringLiteral("KEY"))->AsString();
}

QString TMemAccount::getVersion(TConduitItemClass, TDataSet* dataSet)
{
    return dataSet->FieldByName(QStringLiteral("VERSION"))->AsString();
}

std::unique_ptr<TDataSet> TMemAccount::getDataSet(TConduitItemClass itemClass, const QString& filter)
{
    // The filter is recorded even when no dataset is returned.
    LastFilter = filter;
    if (DataSetMissing)
        return nullptr;
    auto data = std::make_unique<TMemData>();
    data->AddField(QStringLiteral("KEY"), ftString, 100);
    data->AddField(QStringLiteral("VERSION"), ftString, 100);
    data->AddField(QStringLiteral("NAME"), ftString, 100);
    data->AddField(QStringLiteral("AMOUNT"), ftFloat);
    data->Open();
    for (const TMemRow& row : Rows(itemClass))
        data->AppendRow({row.Key, row.Version, row.Name, row.Amount});
    // Rows come out in insertion order, and the dataset is positioned on the first one.
    data->First();
    return data;
}

bool TMemAccount::LoadItem(TDataSet* dataSet, TConduitItem* item)
{
    ++LoadCalls;
    // The key is trimmed before the LoadThrows and LoadRefused lookups, so padding in KEY does not
    // matter. Items that are not TMemRecord get no fields set but are still accepted unless
    // refused.
    const QString key = getKey(item->ItemClass(), dataSet).trimmed();
    if (LoadThrows.contains(key))
        throw Exception(QStringLiteral("load failed"));
    if (auto* record = dynamic_cast<TMemRecord*>(item)) {
        record->Name = dataSet->FieldByName(QStringLiteral("NAME"))->AsString();
        record->Amount = dataSet->FieldByName(QStringLiteral("AMOUNT"))->AsFloat();
    }
    return !LoadRefused.contains(key);
}

bool TMemAccount::CheckWrite(const QString& op, const QString& key)
{
    // Errors is cleared first so a failure carries only this write's error. The write is listed
    // before the checks, so a failing or raising write still appears in Writes. ThrowKeys is
    // checked first, so a key in both sets raises.
    Errors().Clear();
    Writes << op + QLatin1Char(' ') + key;
    if (ThrowKeys.contains(key))
        throw Exception(QStringLiteral("write failed"));
    if (FailKeys.contains(key)) {
        Errors().Add(ErrorCode, ErrorText);
        return false;
    }
    return true;
}

void TMemAccount::Fill(TMemRow& row, TConduitItem* source)
{
    if (auto* record = dynamic_cast<TMemRecord*>(source)) {
        row.Name = record->Name;
        row.Amount = record->Amount;
    }
    // m_revision counts every write of this plugin, not of the row: a New then an Update give v1
    // then v2, and a second row's next write gives v3.
    row.Version = QStringLiteral("v%1").arg(++m_revision);
}

bool TMemAccount::NewItem(TConduitItem* source, QString& keyData, QString& version)
{
    // The check sees the key as given, so FailKeys matches a new record by the sending record's
    // key.
    if (!CheckWrite(QStringLiteral("New"), keyData))
        return false;
    // KeyPrefix replaces even a given key: with KeyPrefix T, new keys are T1, T2 and so on. Both
    // branches share m_nextKey.
    if (!KeyPrefix.isEmpty())
        keyData = KeyPrefix + QString::number(++m_nextKey);
    else if (keyData.trimmed().isEmpty())
        keyData = QStringLiteral("N%1").arg(++m_nextKey);
    TMemRow row;
    row.Key = keyData;
    Fill(row, source);
    Rows(source->ItemClass()).append(row);
    version = row.Version;
    if (OnWrite)
        OnWrite(QStringLiteral("New"), source, keyData);
    return true;
}

bool TMemAccount::UpdateItem(TConduitItem* source, const QString& keyData, QString& version)
{
    if (!CheckWrite(QStringLiteral("Update"), keyData))
        return false;
    TMemRow* row = FindRow(keyData, source->ItemClass());
    // Reached after CheckWrite has already listed the write, so an update of a missing row appears
    // in Writes and fails with code -2.
    if (!row) {
        Errors().Add(-2, QStringLiteral("No record %1").arg(keyData));
        return false;
    }
    Fill(*row, source);
    version = row->Version;
    if (OnWrite)
        OnWrite(QStringLiteral("Update"), source, keyData);
    return true;
}

bool TMemAccount::DeleteItem(TConduitItem* source, const QString& keyData)
{
    if (!CheckWrite(QStringLiteral("Delete"), keyData))
        return false;
    QList<TMemRow>& rows = Rows(source->ItemClass());
    for (int i = 0; i < rows.size(); ++i) {
        // Only the first row with the key is removed.
        if (rows[i].Key == keyData) {
            rows.removeAt(i);
            if (OnWrite)
                OnWrite(QStringLiteral("Delete"), source, keyData);
            return true;
        }
    }
    Errors().Add(-2, QStringLiteral("No record %1").arg(keyData));
    return false;
}

bool TMemAccount::RunScriptEvent(const QString& routine, TConduit* conduit, TConduitItem* item, bool* accept)
{
    // Every routine asked for is recorded, set or not; false tells the caller that none ran.
    ScriptCalls << routine;
    const auto it = m_routines.constFind(routine.toLower());
    if (it == m_routines.constEnd())
        return false;
    (*it)(conduit, item, accept);
    return true;
}

// ---- TMemWorld -------------------------------------------------------------------------------------

TMemWorld::TMemWorld(const QString& folder)
{
    if (folder.isEmpty()) {
        // The temporary folder belongs to the world and is removed when the world is destroyed.
        m_temp = std::make_unique<QTemporaryDir>();
        Folder = m_temp->path();
    } else {
        Folder = folder;
    }
    Data = std::make_unique<TAcctData>();
    Data->Open(Folder, Folder, true, false, true);
    if (!Data->Active())
        throw EDatabaseError(QStringLiteral("The test store did not open: ") + Data->LastError());
    Source = std::make_unique<TMemSource>(Data.get());
    Target = std::make_unique<TMemTarget>(Data.get());
    Conduit = std::make_unique<TMemConduit>(Source.get(), Target.get());
    Wire();
}

void TMemWorld::Wire()
{
    // The handlers capture this, so they write into this world's lists for as long as the plugins
    // keep them.
    auto debug = [this](TBaseClass* sender, const QString& msg) { Debug.append({sender, msg}); };
    auto progress = [this](TConduit*, TConduitAccount side, int total, int position, const QString& msg) {
        Progress << QStringLiteral("%1 %2 %3 %4").arg(int(side)).arg(total).arg(position).arg(msg);
    };
    auto posted = [this](TAccount* sender, TConduit*, TAccount* from, TAccount* to, const QString& text,
                         const QString& message, bool success, double value) {
        // OnPosted gets the entry already stored in Posts.
        Posts.append({sender, text, message, success, value, from, to});
        if (OnPosted)
            OnPosted(Posts.last());
    };
    // The same handlers serve both plugins; Debug keeps the sender so DebugLines can tell the two
    // apart.
    for (TAccount* account : {static_cast<TAccount*>(Source.get()), static_cast<TAccount*>(Target.get())}) {
        account->OnDebug = debug;
        account->OnProgress = progress;
        account->OnPostLog = posted;
        account->SetConnected(true);
    }
    Conduit->OnLog = [this](TBaseClass*, const QString& msg) { Log << msg; };
    Conduit->OnProgress = progress;
}

TMemWorld::~TMemWorld()
{
    // The conduit goes before the plugins it was created with, and the store last. All of this
    // runs in the destructor body, so the store is closed before m_temp removes its folder.
    Conduit.reset();
    Source.reset();
    Target.reset();
    Data.reset();
}

QStringList TMemWorld::DebugLines(TAccount* from) const
{
    QStringList lines;
    for (const TMemMessage& m : Debug)
        if (!from || m.Sender == from)
            lines << m.Text;
    return lines;
}

void TMemWorld::ClearEvents()
{
    Debug.clear();
    Log.clear();
    Progress.clear();
    Posts.clear();
}

QStringList TMemWorld::Links(TAccount* plugin, TConduitItemClass itemClass) const
{
    const QString category = OrDefault(itemClass)->ClassName();
    QStringList links;
    for (const QString& key : Data->LinkKeys(plugin->PackageName(), category)) {
        QString foreignKey, value;
        // Each key is looked up for its foreign key and value to build "key=foreignKey|value".
        Data->FindLink(plugin->PackageName(), category, key, &foreignKey, &value);
        links << key + QLatin1Char('=') + foreignKey + QLatin1Char('|') + value;
    }
    return links;
}

QStringList TMemWorld::PairKeys() const
{
    QStringList keys;
    // Source and target items share an index, so the i-th line pairs both sides of pair i.
    for (int i = 0; i < Conduit->PairCount(); ++i)
        keys << Conduit->PairItem(caSource, i)->KeyData() + QLatin1Char('/')
                + Conduit->PairItem(caTarget, i)->KeyData();
    return keys;
}
