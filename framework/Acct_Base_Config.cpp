/*
 * Keeps one settings INI file in a folder and answers every read and write through a TIniFile
 * opened on that file's path. SetFileName sets the name and reopens the file, so both constructors
 * end with a live TIniFile. Open also records whether the file already holds an encoded value, and
 * each write ends in Written, which then limits the file to its owner. Writes called with compare
 * set raise the modified flag only when the stored value differs; ClearModified lowers it again.
 */
#include "Acct_Base_Account.h"
#include "Acct_Base_Paths.h"
#include "Acct_Data.h"
#include "Encoding.h"
#include "Format.h"
#include "IniFile.h"
#include <QFile>
#include <QFileInfo>

namespace {
// Prefix of an encoded value; Open also searches the raw file bytes for it.
const QString kEnc = QStringLiteral("<ENC>");
}

TAccountConfig::TAccountConfig(const QString& folder, const QString& name) : m_folder(WithSlash(folder))
{
    SetFileName(name);
}

// Without an owner, the folder is made from an empty string.
TAccountConfig::TAccountConfig(const TAccount& account)
    : m_folder(WithSlash(account.Owner() ? account.Owner()->ConfigDir() : QString()))
{
    // The display name becomes the settings name, so "Bank" opens "<config dir>Bank.ini".
    SetFileName(account.DisplayName());
}

TAccountConfig::~TAccountConfig() = default;

QString TAccountConfig::BaseName() const
{
    // completeBaseName drops only the last suffix: "Bank.old.ini" gives "Bank.old".
    return QFileInfo(m_fileName).completeBaseName();
}

QString TAccountConfig::FilePath() const
{
    // Only the file-name part counts: a settings name never leads out of the settings folder.
    const QString name = QFileInfo(m_fileName).fileName();
    // A dot at position 0 is not taken as a suffix: ".bank" stays whole and gives ".bank.ini".
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // "Bank.cfg" and "Bank" both map to "<folder>Bank.ini"; a name that already ends in ".ini"
    // keeps a single ".ini".
    return m_folder + (dot > 0 ? name.left(dot) : name) + QStringLiteral(".ini");
}

bool TAccountConfig::Saved() const
{
    // A folder of that name does not count as saved.
    return QFileInfo(FilePath()).isFile();
}

void TAccountConfig::SetFileName(const QString& name)
{
    m_fileName = name;
    // The TIniFile is bound to the path, so every change of name must reopen.
    Open();
}

void TAccountConfig::Open()
{
    // The old file object is freed before the new one is made.
    m_ini.reset();
    const QString path = FilePath();
    m_holdsSecret = false;
    QFile file(path);
    // A file that cannot be opened, such as one never saved, leaves the secret flag false.
    if (file.open(QIODevice::ReadOnly))
        m_holdsSecret = file.readAll().contains(kEnc.toLatin1());
    m_ini = std::make_unique<TIniFile>(path);
}

void TAccountConfig::Written()
{
    // Only the file of a config holding a secret is narrowed, and only once it exists on disk.
    if (m_holdsSecret && QFile::exists(FilePath()))
        QFile::setPermissions(FilePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

int TAccountConfig::ReadInteger(const QString& section, const QString& key, int def) const
{
    return m_ini->ReadInteger(section, key, def);
}

QString TAccountConfig::ReadString(const QString& section, const QString& key, const QString& def) const
{
    return m_ini->ReadString(section, key, def);
}

bool TAccountConfig::ReadBool(const QString& section, const QString& key, bool def) const
{
    return m_ini->ReadBool(section, key, def);
}

double TAccountConfig::ReadFloat(const QString& section, const QString& key, double def) const
{
    return m_ini->ReadFloat(section, key, def);
}

bool TAccountConfig::ValueExists(const QString& section, const QString& key) const
{
    return m_ini->ValueExists(section, key);
}

bool TAccountConfig::SectionExists(const QString& section) const
{
    return m_ini->SectionExists(section);
}

QStringList TAccountConfig::ReadSection(const QString& section) const
{
    // Each returned line is "name=value"; WriteSection stores each key with a leading "~", which
    // is removed here.
    QStringList lines = m_ini->ReadSectionValues(section);
    for (QString& line : lines)
        if (line.startsWith(QLatin1Char('~')))
            line.remove(0, 1);
    return lines;
}

void TAccountConfig::WriteSection(const QString& section, const QStringList& list, bool compare)
{
    // The check runs before the erase and compares the stripped lines in order, so reordering the
    // same lines also counts as a change.
    if (compare && ReadSection(section) != list)
        m_modified = true;
    // The section is rebuilt from scratch, so names missing from the list disappear.
    m_ini->EraseSection(section);
    for (const QString& line : list) {
        const QString name = NameOfLine(line);
        m_ini->WriteString(section, QLatin1Char('~') + name, ValueOf(list, name));
    }
    Written();
}

void TAccountConfig::WriteInteger(const QString& section, const QString& key, bool compare, int value)
{
    // A missing key counts as a change even when the value equals the default 0.
    if (compare && (!m_ini->ValueExists(section, key) || m_ini->ReadInteger(section, key, 0) != value))
        m_modified = true;
    m_ini->WriteInteger(section, key, value);
    Written();
}

void TAccountConfig::WriteBool(const QString& section, const QString& key, bool compare, bool value)
{
    if (compare && (!m_ini->ValueExists(section, key) || m_ini->ReadBool(section, key, false) != value))
        m_modified = true;
    m_ini->WriteBool(section, key, value);
    Written();
}

void TAccountConfig::WriteFloat(const QString& section, const QString& key, bool compare, double value)
{
    // Compared as the text that is stored, so a value that writes the same text is unchanged.
    if (compare
        && (!m_ini->ValueExists(section, key) || FloatToStr(m_ini->ReadFloat(section, key, 0)) != FloatToStr(value)))
        m_modified = true;
    m_ini->WriteFloat(section, key, value);
    Written();
}

void TAccountConfig::WriteString(const QString& section, const QString& key, bool compare, const QString& value)
{
    // Whitespace-only values count as blank.
    const bool blank = value.trimmed().isEmpty();
    if (compare) {
        // An existing key compares by raw text, so writing "  " over "x" marks the config modified
        // and then deletes the key.
        if (m_ini->ValueExists(section, key)) {
            if (m_ini->ReadString(section, key, QString()) != value)
                m_modified = true;
        } else if (!blank) {
            m_modified = true;
        }
    }
    // A blank value is never stored; an existing key is removed.
    if (blank) {
        if (m_ini->ValueExists(section, key))
            m_ini->DeleteKey(section, key);
    } else {
        m_ini->WriteString(section, key, value);
    }
    Written();
}

QString TAccountConfig::ReadEncoded(const QString& section, const QString& key) const
{
    const QString text = m_ini->ReadString(section, key, QString());
    const QString trimmed = text.trimmed();
    // Plain text is returned untrimmed; only the check for the marker trims.
    if (!trimmed.startsWith(kEnc))
        return text;
    // Only the text after the marker is Base64-decoded.
    return FromUtf8OrWindows1252(QByteArray::fromBase64(trimmed.mid(kEnc.size()).toLatin1()));
}

void TAccountConfig::WriteEncoded(const QString& section, const QString& key, bool compare, const QString& value)
{
    // The flag is set first so that Written narrows the file now and after every later write.
    m_holdsSecret = true;
    // Owner-only before the secret reaches the file.
    const QString path = FilePath();
    // Written only changes an existing file, so an empty one is made first.
    if (!QFile::exists(path)) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.close();
    }
    Written();
    // The same value stored by an older single-byte installation is rewritten, not a change.
    if (compare && m_ini->ReadString(section, key, QString()).trimmed().startsWith(kEnc)
        && ReadEncoded(section, key) == value)
        compare = false;
    // No value stored reads as empty: storing an empty one changes nothing.
    if (compare && value.isEmpty() && !m_ini->ValueExists(section, key))
        compare = false;
    // "abc" is stored as "<ENC>YWJj"; an empty value is stored as the bare marker, which is not
    // blank, so WriteString keeps it.
    WriteString(section, key, compare, kEnc + QString::fromLatin1(value.toUtf8().toBase64()));
}

void TAccountConfig::Delete(const QString& section, const QString& key)
{
    // An empty key removes the whole section.
    if (key.isEmpty())
        m_ini->EraseSection(section);
    else
        m_ini->DeleteKey(section, key);
    Written();
}
