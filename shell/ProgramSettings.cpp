#include "ProgramSettings.h"
#include "Acct_Base_Registry.h"
#include "Format.h"
#include "IniFile.h"

const char* const LanguageNames[4] = {"PascalScript", "C++Script", "JScript", "BasicScript"};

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

TProgramSettings ReadProgramSettings(const TIniFile& file)
{
    TProgramSettings s;
    const TProgramSettings d;
    s.TimerInterval = file.ReadInteger(QStringLiteral("Timer"), QStringLiteral("Interval"), d.TimerInterval);
    s.TimerEnabled = file.ReadBool(QStringLiteral("Timer"), QStringLiteral("Enabled"), d.TimerEnabled);
    s.ProcessDefault = file.ReadBool(QStringLiteral("General"), QStringLiteral("Process"), d.ProcessDefault);
    s.DebugEnabled = file.ReadBool(QStringLiteral("General"), QStringLiteral("Debug"), d.DebugEnabled);
    s.FrozenCheck = file.ReadString(QStringLiteral("General"), QStringLiteral("FrozenCheck"), d.FrozenCheck);
    s.ConduitFilter = file.ReadBool(QStringLiteral("General"), QStringLiteral("ConduitFilter"), d.ConduitFilter);
    s.ScriptLanguage = file.ReadInteger(QStringLiteral("Scripts"), QStringLiteral("Language"), d.ScriptLanguage);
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
    return s;
}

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
