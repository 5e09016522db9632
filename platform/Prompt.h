#pragma once
// The one road for message boxes. The program installs a prompt that shows real boxes; tests and
// unattended runs install one that answers without waiting for a person.
#include <QList>
#include <QString>
#include <QStringList>

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// Button set bits.
enum TMsgDlgBtn {
    mbYes = 1 << 0,
    mbNo = 1 << 1,
    mbOK = 1 << 2,
    mbCancel = 1 << 3,
    mbAbort = 1 << 4,
    mbRetry = 1 << 5,
    mbIgnore = 1 << 6
};

// Answers.
enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7 };

class IPrompt {
public:
    virtual ~IPrompt() = default;
    // Buttons is a set of TMsgDlgBtn bits; returns a TModalResult.
    virtual int MessageDlg(const QString& msg, TMsgDlgType type, int buttons, int defaultResult = mrNone) = 0;
    void ShowMessage(const QString& msg) { MessageDlg(msg, mtCustom, mbOK, mrOk); }
};

// The prompt in force; a silent one until the program installs another.
IPrompt& Prompt();
// Installs a prompt (not owned); nullptr puts the silent one back.
void SetPrompt(IPrompt* prompt);

// Never waits: writes the message to standard error and answers the default result, or else the
// first of OK, Yes, Cancel, No that the buttons offer.
class TSilentPrompt : public IPrompt {
public:
    int MessageDlg(const QString& msg, TMsgDlgType type, int buttons, int defaultResult = mrNone) override;
};

// For tests: records every message and answers from a queue (then with DefaultAnswer, or as the
// silent prompt would when DefaultAnswer is mrNone).
class TScriptedPrompt : public IPrompt {
public:
    QStringList Messages;
    QList<int> Answers;
    int DefaultAnswer = mrNone;
    int MessageDlg(const QString& msg, TMsgDlgType type, int buttons, int defaultResult = mrNone) override;
};

// Installs a prompt for the lifetime of the object.
class TPromptScope {
public:
    explicit TPromptScope(IPrompt* prompt);
    ~TPromptScope();

private:
    IPrompt* m_previous;
};
