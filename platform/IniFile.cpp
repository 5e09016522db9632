/*
 * Keeps an INI file in memory as sections of lines, each line stored as it stands so comments,
 * blank lines and order survive a rewrite, with hashes mapping folded names to their first
 * occurrence. Load reads the file and decodes it by its byte order mark, and Parse splits the
 * text. Every public read or edit first calls Refresh, which reloads when the file's disk stamp or
 * this process's write count for the file has changed. Edits change the lines, reindex, and call
 * Changed, which in write-through mode saves the whole text at once; TMemIniFile saves only on
 * UpdateFile.
 */
#include "IniFile.h"
#include "Encoding.h"
#include "Errors.h"
#include "Format.h"
#include "SystemErrors.h"
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QStringDecoder>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <vector>

namespace {

// Only the text is written back, so a line no edit touches keeps its spacing and spelling.
struct Line {
    QString text; // the line as it stands in the file
    QString key; // trimmed name of a key line; empty otherwise
    bool isKey = false;
};

// Except in the preamble, lines[0] is the section's own "[name]" line, so key indices count from
// 1.
struct Section {
    QString name; // trimmed name between the brackets
    bool preamble = false; // the lines before the first section
    std::vector<Line> lines;
    QHash<QString, int> keys; // folded key -> first line of that key
};

// Case folding lets "Setup", "SETUP" and "setup" find the same section or key.
QString Fold(const QString& s)
{
    return s.toCaseFolded();
}

// What identifies one version of a file on disk.
struct DiskStamp {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    qint64 size = -1;
    qint64 mtimeSec = 0;
    qint64 mtimeNsec = 0;
    bool operator==(const DiskStamp&) const = default;
};

// A failed stat leaves the default stamp, so two lookups of a missing file compare equal and do
// not force a reload.
DiskStamp StampOf(const QString& fileName)
{
    DiskStamp s;
    struct stat st;
    if (::stat(QFile::encodeName(fileName).constData(), &st) != 0)
        return s;
    s.exists = true;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    s.mtimeSec = st.st_mtim.tv_sec;
    s.mtimeNsec = st.st_mtim.tv_nsec;
    return s;
}

// Writes by any object of this process to a file count here, so objects on one file see each
// other's writes even when the file system's clock is too coarse to show them.
std::mutex g_generationLock;
// Only ever counts up; a file this process never wrote has no entry and reads as 0.
QHash<QString, quint64> g_generations;

// canonicalFilePath is empty when the folder does not exist, so the plain absolute path is used
// then.
QString GenerationKey(const QString& fileName)
{
    // By its folder's real path, which is the same before and after the file exists.
    const QFileInfo info(fileName);
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? info.absoluteFilePath() : folder + QLatin1Char('/') + info.fileName();
}

quint64 Generation(const QString& key)
{
    std::lock_guard<std::mutex> lock(g_generationLock);
    return g_generations.value(key, 0);
}

// Returns the new count so the writer can record it and not take its own save for someone else's.
quint64 BumpGeneration(const QString& key)
{
    std::lock_guard<std::mutex> lock(g_generationLock);
    return ++g_generations[key];
}

// FF FE and FE FF select UTF-16 little or big endian and are dropped; a UTF-8 mark is dropped
// before the rest goes to FromUtf8OrWindows1252.
QString DecodeText(const QByteArray& bytes)
{
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        return decoder.decode(bytes.mid(2));
    }
    return FromUtf8OrWindows1252(bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes);
}

// A section name may not hold "]" because Parse ends the name at the first "]" and would read back
// a shorter one.
void CheckName(const QString& fileName, const QString& what, const QString& name, bool key)
{
    const bool bad = key
        ? !IniKeyFits(name)
        : name.contains(QLatin1Char('\r')) || name.contains(QLatin1Char('\n')) || name.contains(QLatin1Char(']'));
    if (bad)
        throw EIniFileError(
            QStringLiteral("Cannot write %1 \"%2\" to %3: the INI format cannot hold it").arg(what, name, fileName));
}
}

// The "[" and ";" tests look at trimmed text because Parse does: "  ;x=1" would read back as a
// comment.
bool IniKeyFits(const QString& key)
{
    const QString t = key.trimmed();
    return !key.contains(QLatin1Char('\r')) && !key.contains(QLatin1Char('\n')) && !key.contains(QLatin1Char('='))
        && !t.startsWith(QLatin1Char('[')) && !t.startsWith(QLatin1Char(';'));
}

struct TIniFile::Data {
    QString fileName;
    bool writeThrough = true;
    std::vector<Section> sections;
    // A later section with a name already indexed stays in the text but Find never reaches it.
    QHash<QString, int> sectionIndex; // folded name -> first section of that name
    bool loaded = false;
    // Set so Save refuses to replace a file whose contents were never seen with an empty one.
    bool unreadable = false; // the file exists but could not be read
    DiskStamp stamp;
    QString generationKey;
    // The counter's value at the last load or save, compared by Refresh.
    quint64 generation = 0;

    // A header is a trimmed line starting with "[" that holds a "]"; "[abc" without one falls
    // through and may even be a key line. Key lines hold "=" and do not start with ";" once
    // trimmed: "  Name = x" gives key "Name".
    void Parse(const QString& text)
    {
        sections.clear();
        sectionIndex.clear();
        sections.push_back(Section{QString(), true, {}, {}});
        const QStringList lines = TextToLines(text);
        for (const QString& raw : lines) {
            const QStringView t = QStringView(raw).trimmed();
            if (t.startsWith(QLatin1Char('['))) {
                const qsizetype close = t.indexOf(QLatin1Char(']'));
                if (close > 0) {
                    Section s;
                    s.name = t.mid(1, close - 1).trimmed().toString();
                    s.lines.push_back(Line{raw, QString(), false});
                    const QString folded = Fold(s.name);
                    if (!sectionIndex.contains(folded))
                        sectionIndex.insert(folded, int(sections.size()));
                    sections.push_back(std::move(s));
                    continue;
                }
            }
            Section& s = sections.back();
            Line line{raw, QString(), false};
            const qsizetype eq = raw.indexOf(QLatin1Char('='));
            if (eq >= 0 && !t.startsWith(QLatin1Char(';'))) {
                line.key = QStringView(raw).left(eq).trimmed().toString();
                line.isKey = true;
                const QString folded = Fold(line.key);
                if (!s.keys.contains(folded))
                    s.keys.insert(folded, int(s.lines.size()));
            }
            s.lines.push_back(std::move(line));
        }
    }

    // Stamp and count are taken before reading, so a change made during the read still differs
    // from them and reloads later.
    void Load()
    {
        loaded = true;
        unreadable = false;
        stamp = StampOf(fileName);
        generation = Generation(generationKey);
        if (!stamp.exists) {
            Parse(QString());
            return;
        }
        const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            const int error = errno;
            // Too many open files or too little memory say nothing of the file: read as empty, its
            // keys would all take their defaults.
            if (error == EMFILE || error == ENFILE || error == ENOMEM) {
                // Left unloaded so the next Refresh tries again instead of keeping the empty copy.
                loaded = false;
                Parse(QString());
                throw EOutOfResources(
                    QStringLiteral("Cannot read INI file %1: %2").arg(fileName, SystemErrorText(error)));
            }
            unreadable = true;
            Parse(QString());
            return;
        }
        QFile file;
        // The QFile takes over the descriptor and closes it.
        file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            unreadable = true;
            Parse(QString());
            return;
        }
        Parse(DecodeText(bytes));
    }

    // The pointer points into the sections vector and is invalidated by any push_back or erase on
    // it.
    Section* Find(const QString& section)
    {
        const auto it = sectionIndex.constFind(Fold(section.trimmed()));
        return it == sectionIndex.constEnd() ? nullptr : &sections[size_t(*it)];
    }

    const Line* FindKey(const QString& section, const QString& key)
    {
        Section* s = Find(section);
        if (!s)
            return nullptr;
        const auto it = s->keys.constFind(Fold(key.trimmed()));
        return it == s->keys.constEnd() ? nullptr : &s->lines[size_t(*it)];
    }

    // Needed after any insert or erase in lines, since later indices shift.
    static void Reindex(Section& s)
    {
        s.keys.clear();
        for (int i = 0; i < int(s.lines.size()); ++i) {
            if (!s.lines[size_t(i)].isKey)
                continue;
            const QString folded = Fold(s.lines[size_t(i)].key);
            if (!s.keys.contains(folded))
                s.keys.insert(folded, i);
        }
    }

    void ReindexSections()
    {
        sectionIndex.clear();
        for (int i = 0; i < int(sections.size()); ++i) {
            if (sections[size_t(i)].preamble)
                continue;
            const QString folded = Fold(sections[size_t(i)].name);
            if (!sectionIndex.contains(folded))
                sectionIndex.insert(folded, i);
        }
    }

    // Headers are ordinary lines here, so joining every line rebuilds the whole file.
    QString Text() const
    {
        QStringList lines;
        for (const Section& s : sections)
            for (const Line& l : s.lines)
                lines.append(l.text);
        return LinesToText(lines);
    }

    void Save()
    {
        if (unreadable) {
            loaded = false;
            throw EIniFileError(
                QStringLiteral("Cannot write INI file %1: the file exists but cannot be read").arg(fileName));
        }
        // Written as UTF-8 without a byte order mark, whatever encoding was read.
        const QByteArray bytes = Text().toUtf8();
        // QSaveFile writes a temporary file and renames it over the old one on commit, so a failed
        // write leaves the old file whole.
        QSaveFile file(fileName);
        // A file in a folder we may not create files in is still written (in place).
        file.setDirectWriteFallback(true);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
            const QString reason = file.errorString();
            file.cancelWriting();
            loaded = false; // the memory copy is ahead of the file: read it again next time
            throw EIniFileError(QStringLiteral("Cannot write INI file %1: %2").arg(fileName, reason));
        }
        // Recording the new count and stamp keeps the next Refresh from reloading this object's
        // own save.
        generation = BumpGeneration(generationKey);
        stamp = StampOf(fileName);
    }
};

TIniFile::TIniFile(const QString& fileName) : TIniFile(fileName, true)
{
}

// Loads at once, so a resource failure raises from the constructor.
TIniFile::TIniFile(const QString& fileName, bool writeThrough) : d(std::make_unique<Data>())
{
    d->fileName = fileName;
    d->writeThrough = writeThrough;
    d->generationKey = GenerationKey(fileName);
    d->Load();
}

TIniFile::~TIniFile() = default;

const QString& TIniFile::FileName() const
{
    return d->fileName;
}

// A TMemIniFile never reloads, so its unsaved edits are not lost. Otherwise it reloads when
// unloaded, when another object in this process has saved the file, or when the file changed on
// disk.
void TIniFile::Refresh() const
{
    if (!d->writeThrough)
        return;
    if (d->loaded && d->generation == Generation(d->generationKey) && d->stamp == StampOf(d->fileName))
        return;
    d->Load();
}

void TIniFile::Changed()
{
    if (d->writeThrough)
        d->Save();
}

// The value is everything after the first "=", trimmed: "Name = a=b " gives "a=b". A present key
// with an empty value returns "" rather than def.
QString TIniFile::ReadString(const QString& section, const QString& key, const QString& def) const
{
    Refresh();
    const Line* line = d->FindKey(section, key);
    if (!line)
        return def;
    return ValueOfLine(line->text).trimmed();
}

// Names and value are checked before Refresh, so a bad one raises without touching the file.
// Blanks around the value are written but trimmed off again on read.
void TIniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    CheckName(d->fileName, QStringLiteral("section"), section, false);
    CheckName(d->fileName, QStringLiteral("key"), key, true);
    if (value.contains(QLatin1Char('\r')) || value.contains(QLatin1Char('\n')))
        throw EIniFileError(
            QStringLiteral("Cannot write the value of key \"%1\" to %2: it holds a line break").arg(key, d->fileName));
    Refresh();
    const QString name = key.trimmed();
    Section* s = d->Find(section);
    // A new section goes at the end of the file under a header built from the trimmed name.
    if (!s) {
        d->sections.push_back(Section{section.trimmed(), false, {}, {}});
        s = &d->sections.back();
        s->lines.push_back(Line{QLatin1Char('[') + section.trimmed() + QLatin1Char(']'), QString(), false});
        d->sectionIndex.insert(Fold(s->name), int(d->sections.size()) - 1);
    }
    const auto it = s->keys.constFind(Fold(name));
    if (it != s->keys.constEnd()) {
        Line& line = s->lines[size_t(*it)];
        // Only the first line of a repeated key changes, and it keeps its key spelling but loses
        // the blanks around "=".
        line.text = line.key + QLatin1Char('=') + value;
    } else {
        // After the section's last non-blank line, so blank lines between sections stay there.
        int at = int(s->lines.size());
        // at never drops below 1, so a key stays after the header. Lines [header, "a=1", "", ""]
        // give at 2, just after "a=1".
        while (at > 1 && QStringView(s->lines[size_t(at - 1)].text).trimmed().isEmpty())
            --at;
        s->lines.insert(s->lines.begin() + at, Line{name + QLatin1Char('=') + value, name, true});
        Data::Reindex(*s);
    }
    // If the save raises, the edit stays only in memory; Save has cleared loaded, so the next
    // Refresh reloads and the edit is gone.
    Changed();
}

int TIniFile::ReadInteger(const QString& section, const QString& key, int def) const
{
    return StrToIntDef(ReadString(section, key, QString()), def);
}

void TIniFile::WriteInteger(const QString& section, const QString& key, int value)
{
    WriteString(section, key, QString::number(value));
}

// The default passes as 1 or 0, so whatever StrToIntDef returns, non-zero reads true.
bool TIniFile::ReadBool(const QString& section, const QString& key, bool def) const
{
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TIniFile::WriteBool(const QString& section, const QString& key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

double TIniFile::ReadFloat(const QString& section, const QString& key, double def) const
{
    return StrToFloatDef(ReadString(section, key, QString()), def);
}

// FloatToStr writes "." and up to 15 significant digits whatever the locale, so StrToFloatDef can
// read the value back.
void TIniFile::WriteFloat(const QString& section, const QString& key, double value)
{
    WriteString(section, key, FloatToStr(value));
}

bool TIniFile::SectionExists(const QString& section) const
{
    Refresh();
    return d->Find(section) != nullptr;
}

bool TIniFile::ValueExists(const QString& section, const QString& key) const
{
    Refresh();
    return d->FindKey(section, key) != nullptr;
}

// A name is listed only at the section sectionIndex points to, so a repeated section appears once,
// where it first stands.
QStringList TIniFile::ReadSections() const
{
    Refresh();
    QStringList names;
    for (const Section& s : d->sections)
        if (!s.preamble && d->sectionIndex.value(Fold(s.name), -1) == int(&s - d->sections.data()))
            names.append(s.name);
    return names;
}

QStringList TIniFile::ReadSection(const QString& section) const
{
    Refresh();
    QStringList keys;
    const Section* s = d->Find(section);
    if (!s)
        return keys;
    for (int i = 0; i < int(s->lines.size()); ++i) {
        const Line& l = s->lines[size_t(i)];
        // A repeated key is listed once, where it first stands.
        if (l.isKey && s->keys.value(Fold(l.key), -1) == i)
            keys.append(l.key);
    }
    return keys;
}

// Each key's first value, trimmed, under the key's spelling in the file.
QStringList TIniFile::ReadSectionValues(const QString& section) const
{
    Refresh();
    QStringList lines;
    const Section* s = d->Find(section);
    if (!s)
        return lines;
    for (int i = 0; i < int(s->lines.size()); ++i) {
        const Line& l = s->lines[size_t(i)];
        if (l.isKey && s->keys.value(Fold(l.key), -1) == i)
            lines.append(l.key + QLatin1Char('=') + ValueOfLine(l.text).trimmed());
    }
    return lines;
}

// Removes every section of that name, not only the first; the preamble is never removed, and
// nothing is saved when nothing matched.
void TIniFile::EraseSection(const QString& section)
{
    Refresh();
    const QString folded = Fold(section.trimmed());
    const size_t before = d->sections.size();
    std::erase_if(d->sections, [&](const Section& s) { return !s.preamble && Fold(s.name) == folded; });
    if (d->sections.size() == before)
        return;
    d->ReindexSections();
    Changed();
}

// Only the first section of that name is searched, but every line of the key in it goes; comment
// lines stay.
void TIniFile::DeleteKey(const QString& section, const QString& key)
{
    Refresh();
    Section* s = d->Find(section);
    if (!s)
        return;
    const QString folded = Fold(key.trimmed());
    const size_t before = s->lines.size();
    std::erase_if(s->lines, [&](const Line& l) { return l.isKey && Fold(l.key) == folded; });
    if (s->lines.size() == before)
        return;
    Data::Reindex(*s);
    Changed();
}

// Write-through objects have already saved each change.
void TIniFile::UpdateFile()
{
    if (!d->writeThrough)
        d->Save();
}

// ---------------------------------------------------------------------------------------------

TMemIniFile::TMemIniFile(const QString& fileName) : TIniFile(fileName, false)
{
}

QStringList TMemIniFile::GetStrings() const
{
    return TextToLines(d->Text());
}

// Replaces the memory copy only; the file changes when UpdateFile runs.
void TMemIniFile::SetStrings(const QStringList& lines)
{
    d->Parse(LinesToText(lines));
}
