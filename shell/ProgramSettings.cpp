/*
 * Reads, checks and writes the program's INI settings: timer, general switches, script language,
 * report mailing fields and the per-conduit on/off choices under [Conduits]. CheckProgramSettings
 * vets a file before it is used, stopping at the first problem: missing, a folder, unreadable,
 * empty, holding NUL bytes without a UTF-16 mark, or with no [Conduits] key that names a
 * registered conduit class. ReadProgramSettings takes each absent key from a fresh
 * TProgramSettings, and WriteProgramSettings writes the same keys back. WriteProgramSettings also
 * rebuilds [Conduits] from a list of "name=0/1" lines. A file that holds a report password is made
 * owner-only, either before it is saved or later through ProtectProgramSettings.
 */
#include "ProgramSettings.h"
#include "Acct_Base_Registry.h"
#include "Errors.h"
#include "Format.h"
#include "IniFile.h"
#include <QFile>
#include <QFileInfo>

// Indexed by TProgramSettings::ScriptLanguage, which ReadProgramSettings keeps within 0..3.
const char* const LanguageNames[4] = {"PascalScript", "C++Script", "JScript", "BasicScript"};

// FrozenCheck holds seconds as text; anything not an integer, not positive or above 2,000,000
// becomes 300, so "abc" gives 300000 and "5" gives 5000. The cap keeps seconds * 1000 at most
// 2,000,000,000, within int.
int TProgramSettings::FrozenCheckMilliseconds() const
{
    qint64 seconds = 0;
    if (!TryStrToInt64(FrozenCheck, seconds) || seconds <= 0 || seconds > 2000000)
        seconds = 300;
    return int(seconds * 1000);
}

QString ProgramSettingsFileName()
{
    return ProfileDir() + AppName() + QStringLiteral(".ini");
}

TSettingsCheck CheckProgramSettings(const QString& fileName)
{
    const QFileInfo info(fileName);
    if (!info.exists())
        return {TSettingsCheck::Missing, QString()};
    if (info.isDir())
        return {TSettingsCheck::Unreadable, QStringLiteral("is a folder, not a file")};
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {TSettingsCheck::Unreadable, QStringLiteral("cannot be read (%1)").arg(file.errorString())};
    const QByteArray bytes = file.readAll();
    // readAll can stop short on a read error, so the device's error is checked after reading as
    // well as on open.
    if (file.error() != QFileDevice::NoError)
        return {TSettingsCheck::Unreadable, QStringLiteral("cannot be read (%1)").arg(file.errorString())};
    // A file holding only whitespace counts as empty.
    if (bytes.trimmed().isEmpty())
        return {TSettingsCheck::Unreadable, QStringLiteral("is empty")};
    // The INI reader takes UTF-16 by its byte-order mark only; without it the text would read as
    // no keys at all.
    const bool utf16 = bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
    // In UTF-16 every ASCII character carries a NUL byte, so NUL bytes are refused only when no
    // byte-order mark was found.
    if (!utf16 && bytes.contains('\0'))
        return {TSettingsCheck::Unreadable,
                QStringLiteral("is not a text file (it holds NUL bytes; a file in UTF-16 needs its byte-order mark)")};
    const TConduitFactory& factory = ConduitFactory();
    // One key under [Conduits] naming a registered class, spaces around it ignored, is enough, and
    // the empty result means the check passed. Values are not read, so a file whose only known
    // conduit is switched off still passes.
    for (const QString& key : TMemIniFile(fileName).ReadSection(QStringLiteral("Conduits")))
        if (factory.FindClass(key.trimmed()))
            return {};
    return {TSettingsCheck::NoConduitChoice, QString()};
}

TProgramSettings ReadProgramSettings(const TIniFile& file)
{
    TProgramSettings s;
    // d supplies every key's default, so a missing key keeps the value a fresh TProgramSettings
    // has.
    const TProgramSettings d;
    s.TimerInterval = file.ReadInteger(QStringLiteral("Timer"), QStringLiteral("Interval"), d.TimerInterval);
    s.TimerEnabled = file.ReadBool(QStringLiteral("Timer"), QStringLiteral("Enabled"), d.TimerEnabled);
    s.ProcessDefault = file.ReadBool(QStringLiteral("General"), QStringLiteral("Process"), d.ProcessDefault);
    s.DebugEnabled = file.ReadBool(QStringLiteral("General"), QStringLiteral("Debug"), d.DebugEnabled);
    s.FrozenCheck = file.ReadString(QStringLiteral("General"), QStringLiteral("FrozenCheck"), d.FrozenCheck);
    s.ConduitFilter = file.ReadBool(QStringLiteral("General"), QStringLiteral("ConduitFilter"), d.ConduitFilter);
    s.ScriptLanguage = file.ReadInteger(QStringLiteral("Scripts"), QStringLiteral("Language"), d.ScriptLanguage);
    // A language outside 0..3 goes back to the default, keeping it a valid index into
    // LanguageNames.
    if (s.ScriptLanguage < 0 || s.ScriptLanguage > 3)
        s.ScriptLanguage = d.ScriptLanguage;
    const QString reports = QStringLiteral("Reports");
    s.ReportAutomated = file.ReadBool(reports, QStringLiteral("Automated"), d.ReportAutomated);
    s.ReportHost = file.ReadString(reports, QStringLiteral("Host"), d.ReportHost);
    s.ReportPort = file.ReadInteger(reports, QStringLiteral("Port"), d.ReportPort);
    s.ReportUser = file.ReadString(reports, QStringLiteral("User"), d.ReportUser);
    s.ReportPassword = file.ReadString(reports, QStringLiteral("Pass"), d.ReportPassword);
    s.ReportEmail = file.ReadString(reports, QStringLiteral("Email"), d.ReportEmail);
    s.ReportFromAddress = file.ReadString(reports, QStringLiteral("FromAddress"), d.ReportFromAddress);
    s.ReportType = file.ReadInteger(reports, QStringLiteral("Type"), d.ReportType);
    s.ReportFormat = file.ReadInteger(reports, QStringLiteral("Format"), d.ReportFormat);
    s.ReportUseTLS = file.ReadBool(reports, QStringLiteral("UseTLS"), d.ReportUseTLS);
    s.ReportCAFile = file.ReadString(reports, QStringLiteral("CAFile"), d.ReportCAFile);
    return s;
}

// Merges one "name=1" or "name=0" line per registered conduit into selection, in factory order; a
// conduit absent from the file counts as on. An existing line for the name, found by IndexOfName,
// is replaced in place, so repeated calls add no duplicates and lines for names the factory lacks
// stay as they were.
void ReadConduitSelection(const TIniFile& file, QStringList& selection)
{
    const TConduitFactory& factory = ConduitFactory();
    for (int i = 0; i < factory.Count(); ++i) {
        const QString name = factory.GetName(i);
        const bool on = file.ReadBool(QStringLiteral("Conduits"), name, true);
        const QString line = name + QLatin1Char('=') + (on ? QLatin1Char('1') : QLatin1Char('0'));
        const int index = IndexOfName(selection, name);
        if (index < 0)
            selection << line;
        else
            selection[index] = line;
    }
}

namespace {

void PutConduitSelection(TIniFile& file, const QStringList& selection)
{
    const QString section = QStringLiteral("Conduits");
    // Erasing first drops conduits no longer in selection. Lines with an empty name are skipped,
    // and only a value of exactly "1" after trimming is on, so "yes" or "true" is written as off.
    file.EraseSection(section);
    for (const QString& line : selection) {
        const QString name = NameOfLine(line).trimmed();
        if (!name.isEmpty())
            file.WriteBool(section, name, ValueOfLine(line).trimmed() == QLatin1String("1"));
    }
}

// Owner-only before the password reaches the file; the atomic save keeps the permissions.
void ProtectFile(const QString& fileName)
{
    QFile file(fileName);
    // A missing file is created empty so its permissions can be set before the first write; an
    // existing file is not opened.
    if (!file.exists() && !file.open(QIODevice::WriteOnly))
        throw EIniFileError(QStringLiteral("Cannot write INI file %1: %2").arg(fileName, file.errorString()));
    file.close();
    if (!QFile::setPermissions(fileName, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw EIniFileError(QStringLiteral("Cannot protect INI file %1").arg(fileName));
}

} // namespace

// Only the [Conduits] section is changed before the file is saved.
void WriteConduitSelection(const QString& fileName, const QStringList& selection)
{
    TMemIniFile file(fileName);
    PutConduitSelection(file, selection);
    file.UpdateFile();
}

void WriteProgramSettings(const QString& fileName, const TProgramSettings& s, const QStringList& selection)
{
    TMemIniFile file(fileName);
    file.WriteInteger(QStringLiteral("Timer"), QStringLiteral("Interval"), s.TimerInterval);
    file.WriteBool(QStringLiteral("Timer"), QStringLiteral("Enabled"), s.TimerEnabled);
    file.WriteBool(QStringLiteral("General"), QStringLiteral("Process"), s.ProcessDefault);
    file.WriteBool(QStringLiteral("General"), QStringLiteral("Debug"), s.DebugEnabled);
    file.WriteString(QStringLiteral("General"), QStringLiteral("FrozenCheck"), s.FrozenCheck);
    file.WriteBool(QStringLiteral("General"), QStringLiteral("ConduitFilter"), s.ConduitFilter);
    PutConduitSelection(file, selection);
    file.WriteInteger(QStringLiteral("Scripts"), QStringLiteral("Language"), s.ScriptLanguage);
    const QString reports = QStringLiteral("Reports");
    file.WriteBool(reports, QStringLiteral("Automated"), s.ReportAutomated);
    file.WriteString(reports, QStringLiteral("Host"), s.ReportHost);
    file.WriteInteger(reports, QStringLiteral("Port"), s.ReportPort);
    file.WriteString(reports, QStringLiteral("User"), s.ReportUser);
    file.WriteString(reports, QStringLiteral("Pass"), s.ReportPassword);
    file.WriteString(reports, QStringLiteral("Email"), s.ReportEmail);
    file.WriteString(reports, QStringLiteral("FromAddress"), s.ReportFromAddress);
    file.WriteInteger(reports, QStringLiteral("Type"), s.ReportType);
    file.WriteInteger(reports, QStringLiteral("Format"), s.ReportFormat);
    file.WriteBool(reports, QStringLiteral("UseTLS"), s.ReportUseTLS);
    file.WriteString(reports, QStringLiteral("CAFile"), s.ReportCAFile);
    // Permissions are tightened before UpdateFile, so the password is never written to a file
    // others can read; with no password the file's permissions are left alone.
    if (!s.ReportPassword.isEmpty())
        ProtectFile(fileName);
    file.UpdateFile();
}

// True when nothing needs doing: no file, no group or other permission bits, or no stored report
// password. Otherwise every permission but owner read and write is removed, and the result says
// whether that succeeded.
bool ProtectProgramSettings(const QString& fileName)
{
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    if (!QFile::exists(fileName) || !(QFile::permissions(fileName) & others))
        return true;
    if (TIniFile(fileName).ReadString(QStringLiteral("Reports"), QStringLiteral("Pass"), QString()).isEmpty())
        return true;
    return QFile::setPermissions(fileName, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}
