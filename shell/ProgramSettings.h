#pragma once
// The program's own settings file "<profile folder><program name>.ini": every key with its default.
#include <QString>
#include <QStringList>

class TIniFile;

// Script languages by their [Scripts] Language number.
extern const char* const LanguageNames[4]; // "PascalScript", "C++Script", "JScript", "BasicScript"
// PascalScript when the file names none.
constexpr int DefaultScriptLanguage = 0;

struct TProgramSettings {
    int TimerInterval = 60;
    bool TimerEnabled = false;
    bool ProcessDefault = false;
    bool DebugEnabled = true;
    QString FrozenCheck = QStringLiteral("300");
    bool ConduitFilter = true;
    int ScriptLanguage = DefaultScriptLanguage;
    bool ReportAutomated = false;
    QString ReportHost;
    int ReportPort = 25;
    QString ReportUser;
    QString ReportPassword;
    QString ReportEmail;
    QString ReportFromAddress;
    int ReportType = 0; // 0 all posts, 1 successful, 2 failed
    int ReportFormat = 0; // 0 HTML, 1 PDF, 2 XLS, 3 text
    bool ReportUseTLS = false;
    QString ReportCAFile; // certificate authorities the SMTP server is checked against; empty: the system's

    // FrozenCheck in milliseconds; a text that is not a whole number of seconds gives the default.
    int FrozenCheckMilliseconds() const;
};

QString ProgramSettingsFileName();

// Whether the settings file can steer an unattended cycle. A file that is missing, cannot be read or
// holds no conduit choice would let every conduit run.
struct TSettingsCheck {
    enum TKind { Usable, Missing, Unreadable, NoConduitChoice };
    TKind Kind = Usable;
    QString Why; // for Unreadable: what is wrong with the file ("is a folder, not a file" ...)
};
TSettingsCheck CheckProgramSettings(const QString& fileName);
// Every key except the conduit section. A language outside 0 to 3 reads as the default.
TProgramSettings ReadProgramSettings(const TIniFile& file);
// For every registered conduit class in registry order, the line "<display name>=1" or "=0" of
// Selection from [Conduits] (default 1). Lines without a registered class stay as they are.
void ReadConduitSelection(const TIniFile& file, QStringList& selection);

// The writers change the file in one save, so a failed write (EIniFileError) leaves it as it was.
// [Conduits] is erased and written whole from Selection's "<display name>=1|0" lines; a conduit
// left out then reads as selected.
void WriteConduitSelection(const QString& fileName, const QStringList& selection);
// Every key of the file. While it holds a report password the file is readable by its owner only.
void WriteProgramSettings(const QString& fileName, const TProgramSettings& settings, const QStringList& selection);
// A file that holds a report password and others can read becomes readable by its owner only.
// False when that was needed and failed.
bool ProtectProgramSettings(const QString& fileName);
