#pragma once
// A program folder of its own per test, the test edition's plugins and a recording prompt.
#include "Acct_Data.h"
#include "Form_Main.h"
#include "Prompt.h"
#include "TestEdition.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

void PrintTo(const QString& text, std::ostream* os);

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    static TEdition TestEditionOf(const QString& source = QStringLiteral("TestSource"),
                                  const QString& target = QStringLiteral("TestTarget"));
    // Creates the main window with the program path followed by Params.
    TFormMain* Start(const QStringList& params = {}, const TEdition& edition = TestEditionOf());
    // Frees a window and its local store.
    void Stop(TFormMain* form);
    void WriteFile(const QString& name, const QString& text); // relative to the program folder
    QString Path(const QString& name) const { return m_dir.filePath(name); }
    // Rows of a query on Form's store, columns joined by "|".
    static QStringList Rows(TFormMain* form, const QString& sql);

    QTemporaryDir m_dir;
    TScriptedPrompt m_prompt;
    std::vector<std::unique_ptr<TFormMain>> m_forms;
    std::vector<TAcctData*> m_stores;
};
