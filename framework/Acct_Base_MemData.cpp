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
    // Example: " TaxCode;name ;;" with ";" gives {"taxcode", "name"}; empty pieces are dropped.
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
    // The last name has no separator after it.
    flush();
    return names;
}

struct TypeOfName {
    const char* name;
    TFieldType type;
};

// Type names a definition file may hold; anything else is read as a 254-character string.
constexpr TypeOfName DefinitionTypes[] = {
    {"STRING", ftString},     {"WIDESTRING", ftString}, {"INTEGER", ftInteger}, {"LONG", ftLargeint},
    {"SMALLINT", ftSmallint}, {"BOOLEAN", ftBoolean},   {"FLOAT", ftFloat},     {"DATE", ftDate},
    {"TIME", ftTime},         {"DATETIME", ftDateTime}, {"MEMO", ftMemo},       {"BLOB", ftBlob},
};

void DefinitionField(const QString& value, TFieldType& type, int& size)
{
    const QStringList pieces = SplitText(value, QStringLiteral(","), 3, false);
    const QString typeName = pieces.at(0).trimmed().toUpper();
    // A size that is not a number falls back to 20.
    const int given = StrToIntDef(pieces.at(1), 20);
    // An unknown type name keeps these defaults: "CHAR,10" gives a string of 254.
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
// Entries are lower-cased, so names differing only in case clash.
QSet<QString> tableNames;

class TNamedMemData : public TMemData {
public:
    explicit TNamedMemData(const QString& base)
    {
        std::lock_guard<std::mutex> lock(tableNamesLock);
        // Base "tblBank" tries "tblBank_1", "tblBank_2" and so on until a name is free; the lock
        // keeps two tables from taking the same one.
        for (int n = 1;; ++n) {
            const QString name = base + QLatin1Char('_') + QString::number(n);
            if (!tableNames.contains(name.toLower())) {
                tableNames.insert(name.toLower());
                SetName(name);
                break;
            }
        }
        // The registered key is kept so the destructor removes exactly the entry taken here.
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
        // Strings are padded with spaces to the field size before the optional trim, so padding
        // stays inside the quotes.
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

} // namespace

void TAccount::SaveDefinition(TDataSet* memData, const QString& section, const QString& exclude)
{
    const QSet<QString> excluded = ExcludedNames(exclude, QStringLiteral(";"));
    TMemIniFile ini(m_definitionFile);
    // Erasing first drops fields that no longer exist.
    ini.EraseSection(section);
    // A closed dataset may have its definitions but no fields yet.
    const bool useFields = memData->FieldCount() > 0;
    // Fields take precedence when present; otherwise the definitions are read.
    const int count = useFields ? memData->FieldCount() : memData->FieldDefs().Count();
    for (int i = 0; i < count; ++i) {
        const TFieldDef& def = useFields ? memData->Fields(i)->Def() : memData->FieldDefs().Items(i);
        const QString name = def.Name.toLower();
        // Names are compared lower-cased and trimmed, matching ExcludedNames.
        if (excluded.contains(name.trimmed()))
            continue;
        // Each key is the lower-cased field name, with value "type,size" that DefinitionField
        // reads back.
        ini.WriteString(section, name, Format(QStringLiteral("%s,%d"), {FieldTypeName(def.DataType), def.Size}));
    }
    ini.UpdateFile();
}

void TAccount::LoadDefinition(TMemData* memData, const QString& sections)
{
    // Fields from an earlier load are cleared so that loads do not pile up.
    memData->ClearFields();
    const TMemIniFile ini(m_definitionFile);
    for (const QString& entry : SplitText(sections, QStringLiteral(","), 1, false)) {
        const QString section = entry.trimmed();
        for (const QString& key : ini.ReadSection(section)) {
            TFieldType type;
            int size;
            DefinitionField(ini.ReadString(section, key, QString()), type, size);
            QString name = key;
            // A name already present gets a number: a second "amount" becomes "amount1", a third
            // "amount2".
            for (int n = 1; memData->FindField(name); ++n)
                name = key + QString::number(n);
            memData->AddField(name, type, size);
        }
    }
}

std::unique_ptr<TMemData> TAccount::CreateMemData(const QString& sections)
{
    // Only ASCII letters and digits are kept: "Bank, Items" gives "tblBankItems", then
    // "tblBankItems_1".
    QString base = QStringLiteral("tbl");
    for (QChar c : sections)
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            base += c;
    auto table = std::make_unique<TNamedMemData>(base);
    LoadDefinition(table.get(), sections);
    // Opened only after every field is added.
    table->Open();
    return table;
}

namespace {

// The ELF hash of the version document's UTF-8 text, fed piece by piece.
struct TElfHash {
    quint32 value = 0;
    void Feed(quint8 byte)
    {
        // Shifts the byte in; feeding 0x41 to 0 gives 0x41.
        value = (value << 4) + byte;
        const quint32 high = value & 0xF0000000u;
        // The top 4 bits are folded back into bits 4 to 7.
        if (high != 0)
            value ^= high >> 24;
        // Clearing the top 4 bits keeps the value within 28 bits.
        value &= 0x0FFFFFFFu;
    }
    void Feed(const QByteArray& bytes)
    {
        for (char ch : bytes)
            Feed(quint8(ch));
    }
    // A value as the document writes it: plain printable ASCII as it stands, else escaped.
    void FeedText(const QString& text)
    {
        for (QChar c : text) {
            const char16_t u = c.unicode();
            // One character that is not plain printable ASCII, or that is a markup character,
            // sends the whole value through XmlEscape.
            if (u < 0x20 || u > 0x7E || u == '&' || u == '<' || u == '>' || u == '"' || u == '\'') {
                Feed(XmlEscape(text).toUtf8());
                return;
            }
        }
        // Plain ASCII is fed one byte per character, the same bytes its UTF-8 form has.
        for (QChar c : text)
            Feed(quint8(c.unicode()));
    }
};

// The version document of one field layout, worked out once: a scan hashes every row of a result,
// and names, exclusions and the text around the values stay the same for all of them. The pieces
// are cut from the document model's own text and checked against it; where they would not match,
// the document is written whole for each row.
struct TVersionPlan {
    QString exclude;
    QStringList fieldNames;
    TXmlDocument doc;
    std::vector<TXmlElement*> elementOfField; // nullptr for an excluded field
    std::vector<TXmlElement*> elements; // document order
    struct Piece {
        QByteArray open, close, empty; // "\n  <NAME>", "</NAME>", "\n  <NAME/>"
    };
    std::vector<Piece> pieces;
    QByteArray head, tail;
    bool direct = false;

    // Only the exclusion text and the field names, in order, are compared; field types are not.
    bool Fits(TDataSet* dataSet, const QString& excludeText) const
    {
        if (excludeText != exclude || dataSet->FieldCount() != fieldNames.size())
            return false;
        for (int i = 0; i < dataSet->FieldCount(); ++i)
            if (dataSet->Fields(i)->FieldName() != fieldNames.at(i))
                return false;
        return true;
    }

    void Build(TDataSet* dataSet, const QString& excludeText)
    {
        exclude = excludeText;
        fieldNames = dataSet->FieldNames();
        QSet<QString> excluded;
        for (const QString& name : ExcludedNames(excludeText, QStringLiteral(",;")))
            excluded.insert(name.toUpper());
        doc.Clear();
        doc.SetProlog(false);
        elementOfField.assign(size_t(dataSet->FieldCount()), nullptr);
        elements.clear();
        for (int i = 0; i < dataSet->FieldCount(); ++i) {
            const QString name = dataSet->Fields(i)->FieldName().trimmed().toUpper();
            if (excluded.contains(name))
                continue;
            TXmlElement* element = doc.Root().ItemNamed(name);
            // Fields whose names coincide share one element; in Hash the later field's value wins.
            if (std::find(elements.begin(), elements.end(), element) == elements.end())
                elements.push_back(element);
            elementOfField[size_t(i)] = element;
        }
        CutPieces();
    }

    void CutPieces()
    {
        pieces.clear();
        direct = false;
        if (elements.empty())
            return;
        QString joined;
        for (TXmlElement* element : elements) {
            // Each element is rendered empty and with the value "v" at indent 1, and left empty so
            // the whole document renders with all values blank.
            element->SetValue(QString());
            const QString empty = element->SaveToString(1);
            element->SetValue(QStringLiteral("v"));
            const QString full = element->SaveToString(1);
            element->SetValue(QString());
            const qsizetype end = full.indexOf(QLatin1Char('>')) + 1;
            const QString open = full.left(end);
            const QString close = full.mid(end + 1);
            // Example: "  <NAME>v</NAME>" splits into "  <NAME>" and "</NAME>"; any other shape
            // keeps the plan indirect.
            if (end <= 0 || open + QLatin1Char('v') + close != full)
                return;
            pieces.push_back(
                {(QLatin1Char('\n') + open).toUtf8(), close.toUtf8(), (QLatin1Char('\n') + empty).toUtf8()});
            joined += QLatin1Char('\n') + empty;
        }
        const QString text = doc.SaveToString();
        const qsizetype firstBreak = text.indexOf(QLatin1Char('\n'));
        const QString headText = text.left(firstBreak);
        // Head is the first line of the document. The empty elements must follow it exactly, or
        // the plan stays indirect.
        if (firstBreak < 0 || !text.mid(firstBreak).startsWith(joined))
            return;
        head = headText.toUtf8();
        tail = text.mid(firstBreak + joined.size()).toUtf8();
        direct = true;
    }

    quint32 Hash(TDataSet* dataSet)
    {
        // Values are set even on the direct path, because the pieces read them back from the
        // elements.
        for (int i = 0; i < dataSet->FieldCount(); ++i)
            if (TXmlElement* element = elementOfField[size_t(i)])
                element->SetValue(dataSet->Fields(i)->AsString());
        TElfHash hash;
        if (!direct) {
            hash.Feed(doc.SaveToString().toUtf8());
            return hash.value;
        }
        hash.Feed(head);
        for (size_t e = 0; e < elements.size(); ++e) {
            const QString& value = elements[e]->Value();
            // An empty value uses the element's empty form, as the document would write it.
            if (value.isEmpty()) {
                hash.Feed(pieces[e].empty);
                continue;
            }
            hash.Feed(pieces[e].open);
            hash.FeedText(value);
            hash.Feed(pieces[e].close);
        }
        hash.Feed(tail);
        return hash.value;
    }
};

} // namespace

void TAccount::CalcVersion(TDataSet* dataSet, const QString& exclude, QString& version)
{
    // Each thread keeps its own plan, so no lock is needed. A change of layout or exclusion text
    // rebuilds it, and alternating two layouts rebuilds it on every call.
    thread_local TVersionPlan plan;
    if (!plan.Fits(dataSet, exclude))
        plan.Build(dataSet, exclude);
    // Eight upper-case hex digits, zero-padded: 0x41 gives "00000041". The 28-bit hash always
    // starts with "0".
    version = QStringLiteral("%1").arg(plan.Hash(dataSet), 8, 16, QLatin1Char('0')).toUpper();
}

void TAccount::FormatRecordLine(TDataSet* dataSet, const QString& separator, QString& line, const QString& dateFormat,
                                bool keepPadding, bool quote, const QString& dumpFile)
{
    line.clear();
    QStringList dump;
    for (int i = 0; i < dataSet->FieldCount(); ++i) {
        TField* field = dataSet->Fields(i);
        const QString text = LineFieldText(field, dateFormat, keepPadding, quote);
        if (i > 0)
            line += separator;
        // Only the outer spaces are trimmed, so padding inside quotes stays.
        line += text.trimmed();
        if (!dumpFile.isEmpty())
            dump << Format(QStringLiteral("%s=[%s]"), {field->FieldName(), text});
    }
    if (dumpFile.isEmpty())
        return;
    // The dump ends with an empty line and then the finished line.
    dump << QString() << line;
    QSaveFile file(dumpFile);
    // QSaveFile replaces the file only on commit; any failure throws.
    if (!file.open(QIODevice::WriteOnly) || file.write(LinesToText(dump).toUtf8()) < 0 || !file.commit())
        throw Exception(QStringLiteral("Cannot write the record dump \"%1\": %2").arg(dumpFile, file.errorString()));
}
