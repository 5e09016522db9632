#pragma once
// The prompt of the interactive program: real message boxes.
#include "Prompt.h"

class TMessageBoxPrompt : public IPrompt {
public:
    int MessageDlg(const QString& msg, TMsgDlgType type, int buttons, int defaultResult = mrNone) override;
};
