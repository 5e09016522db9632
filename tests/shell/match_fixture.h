#pragma once
// ID matching on the in-memory plugins: rows of cards, employees and codes whose NAME is
// "<ID>|<description>", a stand-in for the MYOB plugin, and the dialog driven as a user would.
#include "Form_MatchID.h"
#include "Prompt.h"
#include "TestPlugins.h"
#include <gtest/gtest.h>

void PrintTo(const QString& text, std::ostream* os);

// Fills cards, employees and codes from NAME "<ID>|<description>"; records the IDs it is sent.
template <class Base>
class TMatchPlugin : public Base {
public:
    using Base::Base;
    QStringList Written; // "<key>=<ID>" per successful update
    // A system that takes an update but keeps the ID it had (as one that files records by ID does
    // for an ID another record holds), or that adds a record with the new ID instead.
    bool KeepsIDs = false;
    bool AddsRecords = false;

    bool LoadItem(TDataSet* dataSet, TConduitItem* item) override;
    bool UpdateItem(TConduitItem* source, const QString& keyData, QString& version) override;
};

using TMatchSource = TMatchPlugin<TMemSource>;
using TMatchTarget = TMatchPlugin<TMemTarget>;

// A plugin of the class name the MYOB plugin has ("TAcctMYOB", display name "MYOB").
class TFakeMyob : public TMatchPlugin<TMemAccount> {
public:
    explicit TFakeMyob(TAcctData* owner);
    static const TAccountClassInfo* Class();
};

// The same with the Vardun plugin's class name ("TAcctVardun", display name "Vardun"), for pictures.
class TFakeVardun : public TMatchPlugin<TMemAccount> {
public:
    explicit TFakeVardun(TAcctData* owner);
    static const TAccountClassInfo* Class();
};

class MatchTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    TMatchSource* Source() const { return static_cast<TMatchSource*>(m_world.Source.get()); }
    TMatchTarget* Target() const { return static_cast<TMatchTarget*>(m_world.Target.get()); }
    // Rows "<key>=<ID>|<description>" of a record kind in a plugin's system.
    static void AddRows(TMemAccount* plugin, TConduitItemClass itemClass, const QStringList& rows);

    // The dialog between From and To (the two in-memory plugins unless given), the conduit chosen
    // and the direction with that index, reloaded.
    TFormMatchID* Open(const QString& conduit, int direction = 0, TAccount* source = nullptr,
                       TAccount* target = nullptr);
    // "<description>|<ID>|<matched: M or ->" per row of a table, all rows.
    static QStringList Rows(const TMatchTable* table);
    // The same for the rows the grid shows.
    static QStringList Shown(const QTableView* grid);
    // Row colour names ("lime", "red", "none") of a table.
    static QStringList Colours(const TMatchTable* table);
    static int RowOf(const TMatchTable* table, const QString& description);

    TScriptedPrompt m_prompt;
    TPromptScope m_scope{&m_prompt};
    TMemWorld m_world;
    std::unique_ptr<TFormMatchID> m_dialog;
};
