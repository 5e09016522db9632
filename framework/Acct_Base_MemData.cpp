// Memory tables built from definition files, and the version hash of a row.
#include "Acct_Base.h"
#include "Format.h"
#include "IniFile.h"
#include "Xml.h"
#include <QSaveFile>
#include <QSet>
#include <mutex>

namespace {

// Names in a ";"-separated list, trimmed and lower-cased. Whole names are compared: excluding
// "taxcode" must not also drop a column called "code".
QSet<QString> ExcludedNames(const QString& exclude, const QString& separators)
{
    QSet<QString> names;
    QString current;
    auto flush = [&] {
        const QString name = current.trimmed().toLower();
        if (!name.isEmpty())
            names.insert(name);
        current.clear();
    };
    for (QChar c : exclude) {
        if (separators.contains(c))
            flush();
        else
            current += c;
    }
    flush();
    return names;
}

struct TypeOfName {
    const char* name;
    TFieldType type;
};

// Type names a definition file may hold; anything else is read as a 254-character string.
constexpr TypeOfName DefinitionTypes[] = {
    {"STRING", ftString},   {"WIDESTRING", ftString}, {"INTEGER", ftInteger}, {"LONG", ftLargeint},
    {"SMALLINT", ftSmallint}, {"BOOLEAN", ftBoolean}, {"FLOAT", ftFloat},    {"DATE", ftDate},
    {"TIME", ftTime},       {"DATETIME", ftDateTime}, {"MEMO", ftMemo},      {"BLOB", ftBlob},
};

void DefinitionField(const QString& value, TFieldType& type, int& size)
{
    const QStringList pieces = SplitText(value, QStringLiteral(","), 3, false);
    const QString typeName = pieces.at(0).trimmed().toUpper();
    const int given = StrToIntDef(pieces.at(1), 20);
    type = ftString;
    size = 254;
    for (const TypeOfName& t : DefinitionTypes) {
        if (typeName == QLatin1String(t.name)) {
            type = t.type;
            // The size only means something to a string; a memo is never cut to it.
            size = type == ftString ? qBound(1, given, 255) : 0;
            return;
        }
    }
}

// Names of the memory tables alive in this process, so that each gets a name of its own.
std::mutex tableNamesLock;
QSet<QString> tableNames;

class TNamedMemData : public TMemData {
public:
    explicit TNamedMemData(const QString& base)
    {
        std::lock_guard<std::mutex> lock(tableNamesLock);
        for (int n = 1;; ++n) {
            const QString name = base + QLatin1Char('_') + QString::number(n);
            if (!tableNames.contains(name.toLower())) {
                tableNames.insert(name.toLower());
                SetName(name);
                break;
            }
        }
        m_registered = Name().toLower();
    }
    ~TNamedMemData() override
    {
        std::lock_guard<std::mutex> lock(tableNamesLock);
        tableNames.remove(m_registered);
    }

private:
    QString m_registered;
};

// The text of a field as a separated line carries it, before trimming.
QString LineFieldText(TField* field, const QString& dateFormat, bool keepPadding, bool quote)
{
    const QString q = quote ? QStringLiteral("\"") : QString();
    const TFieldType type = field->DataType();
    if (type == ftString || type == ftFixedChar || type == ftWideString) {
        QString text = field->AsString().leftJustified(field->Size(), QLatin1Char(' '));
        if (!keepPadding)
            text = text.trimmed();
        return q + text + q;
    }
    if (IsFloatType(type))
        return Format(QStringLiteral("%15.2f"), {field->AsFloat()});
    if (IsDateType(type))
        return FormatDateTime(dateFormat, field->AsDateTime());
    QString text = field->AsString();
    if (!keepPadding)
        text = text.trimmed();
    return q + text + q;
}

}  // namespace

void TAccount::SaveDefinition(TDataSet* memData, const QString& section, const QString& exclude)
{
    const QSet<QString> excluded = ExcludedNames(exclude, QStringLiteral(";"));
    TMemIniFile ini(m_definitionFile);
    ini.EraseSection(section);
    // A closed dataset may have its definitions but no fields yet.
    const bool useFields = memData->FieldCount() > 0;
    const int count = useFields ? memData->FieldCount() : memData->FieldDefs().Count();
    for (int i = 0; i < count; ++i) {
        const TFieldDef& def = useFields ? memData->Fields(i)->Def() : memData->FieldDefs().Items(i);
        const QString name = def.Name.toLower();
        if (excluded.contains(name.trimmed()))
            continue;
        ini.WriteString(section, name, Format(QStringLiteral("%s,%d"), {FieldTypeName(def.DataType), def.Size}));
    }
    ini.UpdateFile();
}

void TAccount::LoadDefinition(TMemData* memData, const QString& sections)
{
    memData->ClearFields();
    const TMemIniFile ini(m_definitionFile);
    for (const QString& entry : SplitText(sections, QStringLiteral(","), 1, false)) {
        const QString section = entry.trimmed();
        for (const QString& key : ini.ReadSection(section)) {
            TFieldType type;
            int size;
            DefinitionField(ini.ReadString(section, key, QString()), type, size);
            QString name = key;
            for (int n = 1; memData->FindField(name); ++n)
                name = key + QString::number(n);
            memData->AddField(name, type, size);
        }
    }
}

std::unique_ptr<TMemData> TAccount::CreateMemData(const QString& sections)
{
    QString base = QStringLiteral("tbl");
    for (QChar c : sections)
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
            (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            base += c;
    auto table = std::make_unique<TNamedMemData>(base);
    LoadDefinition(table.get(), sections);
    table->Open();
    return table;
}

void TAccount::CalcVersion(TDataSet* dataSet, const QString& exclude, QString& version)
{
    QSet<QString> excluded;
    for (const QString& name : ExcludedNames(exclude, QStringLiteral(",;")))
        excluded.insert(name.toUpper());
    TXmlDocument doc;
    doc.SetProlog(false);
    for (int i = 0; i < dataSet->FieldCount(); ++i) {
        TField* field = dataSet->Fields(i);
        const QString name = field->FieldName().trimmed().toUpper();
        if (excluded.contains(name))
            continue;
        doc.Root().ItemNamed(name)->SetValue(field->AsString());
    }
    quint32 hash = 0;
    for (char ch : doc.SaveToString().toUtf8()) {
        hash = (hash << 4) + quint8(ch);
        const quint32 high = hash & 0xF0000000u;
        if (high != 0)
            hash ^= high >> 24;
        hash &= 0x0FFFFFFFu;
    }
    version = QStringLiteral("%1").arg(hash, 8, 16, QLatin1Char('0')).toUpper();
}

void TAccount::FormatRecordLine(TDataSet* dataSet, const QString& separator, QString& line,
                                const QString& dateFormat, bool keepPadding, bool quote, const QString& dumpFile)
{
    line.clear();
    QStringList dump;
    for (int i = 0; i < dataSet->FieldCount(); ++i) {
        TField* field = dataSet->Fields(i);
        const QString text = LineFieldText(field, dateFormat, keepPadding, quote);
        if (i > 0)
            line += separator;
        line += text.trimmed();
        if (!dumpFile.isEmpty())
            dump << Format(QStringLiteral("%s=[%s]"), {field->FieldName(), text});
    }
    if (dumpFile.isEmpty())
        return;
    dump << QString() << line;
    QSaveFile file(dumpFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(LinesToText(dump).toUtf8()) < 0 || !file.commit())
        throw Exception(QStringLiteral("Cannot write the record dump \"%1\": %2").arg(dumpFile, file.errorString()));
}
