/*
 * Checks that Prompt() uses whatever prompt the innermost TPromptScope installed. A
 * TScriptedPrompt records each dialog and message text in Messages and answers from Answers in
 * order, and each scope restores the prompt that was current before it.
 */
#include "Prompt.h"
#include <gtest/gtest.h>

TEST(Prompt, ScriptedPromptRecordsAndAnswersInOrder)
{
    TScriptedPrompt scripted;
    scripted.Answers = {mrNo};
    TPromptScope scope(&scripted);
    EXPECT_EQ(Prompt().MessageDlg("Generate Documentation?", mtConfirmation, mbYes | mbNo), mrNo);
    // Answers held one entry, so this second dialog finds the list used up and gets mrYes.
    EXPECT_EQ(Prompt().MessageDlg("Again?", mtConfirmation, mbYes | mbNo), mrYes);
    Prompt().ShowMessage("Reload Complete");
    EXPECT_EQ(scripted.Messages, QStringList({"Generate Documentation?", "Again?", "Reload Complete"}));
}

TEST(Prompt, ScopeRestoresThePreviousPrompt)
{
    TScriptedPrompt outer, inner;
    {
        TPromptScope a(&outer);
        {
            TPromptScope b(&inner);
            Prompt().ShowMessage("inner");
        }
        Prompt().ShowMessage("outer");
    }
    EXPECT_EQ(inner.Messages, QStringList({"inner"}));
    EXPECT_EQ(outer.Messages, QStringList({"outer"}));
    // Back on the silent prompt: answers without waiting.
    EXPECT_EQ(Prompt().MessageDlg("unattended", mtError, mbOK | mbCancel), mrOk);
}
