/*
 * Sends every message box through one global IPrompt pointer, falling back to a static silent
 * prompt while none is installed. TPromptScope installs a prompt and puts the previous one back
 * when it ends, so nested scopes must end in reverse order.
 */
#include "Prompt.h"
#include <cstdio>

namespace {
TSilentPrompt g_silent;
IPrompt* g_prompt = nullptr;

// Buttons mbYes | mbNo with mrNone give mrYes.
int FallbackAnswer(int buttons, int defaultResult)
{
    if (defaultResult != mrNone)
        return defaultResult;
    if (buttons & mbOK)
        return mrOk;
    if (buttons & mbYes)
        return mrYes;
    if (buttons & mbCancel)
        return mrCancel;
    if (buttons & mbNo)
        return mrNo;
    return mrNone;
}
}

IPrompt& Prompt()
{
    return g_prompt ? *g_prompt : g_silent;
}

void SetPrompt(IPrompt* prompt)
{
    g_prompt = prompt;
}

int TSilentPrompt::MessageDlg(const QString& msg, TMsgDlgType, int buttons, int defaultResult)
{
    std::fprintf(stderr, "%s\n", msg.toLocal8Bit().constData());
    return FallbackAnswer(buttons, defaultResult);
}

int TScriptedPrompt::MessageDlg(const QString& msg, TMsgDlgType, int buttons, int defaultResult)
{
    Messages << msg;
    if (!Answers.isEmpty())
        return Answers.takeFirst();
    if (DefaultAnswer != mrNone)
        return DefaultAnswer;
    return FallbackAnswer(buttons, defaultResult);
}

// The silent prompt is remembered as nullptr, so restoring it goes through SetPrompt's null case.
TPromptScope::TPromptScope(IPrompt* prompt)
    : m_previous(&Prompt() == static_cast<IPrompt*>(&g_silent) ? nullptr : &Prompt())
{
    SetPrompt(prompt);
}

TPromptScope::~TPromptScope()
{
    SetPrompt(m_previous);
}
