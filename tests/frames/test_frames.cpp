/*
 * Tests the plugin configuration frame TConfig and the editor base TEditBase. SetupConduits builds
 * one capability row per kind the account supports at all, in conduit registry order. Each row
 * holds four boxes that are enabled by support and ticked from the account's capability list.
 * SaveToAccount writes the ticked sets back and frees the rows, and LoadFromAccount warns and
 * hides extra pages when the account is not connected. The fixture installs a scripted prompt
 * scope so those warnings are collected in a list instead of being shown.
 */
#include "Config_Base.h"
#include "Edit_Base.h"
#include "Format.h"
#include "Prompt.h"
#include "frames_plugin.h"
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTabWidget>

namespace {

// Compared word for word against the messages the scripted prompt collects.
const QString NotConnected = QStringLiteral("Plugin is not connected. Not all options will be visible ...");

struct FramesConfig : PluginFixture {
    TScriptedPrompt prompt;
    // Declared after prompt so it is destroyed first, while the prompt whose address it holds
    // still exists.
    std::unique_ptr<TPromptScope> scope;
    void SetUp() override
    {
        PluginFixture::SetUp();
        scope = std::make_unique<TPromptScope>(&prompt);
    }
    // Linear search over the current rows; it gives nullptr for a kind with no row, such as the
    // none kind.
    static TConduitCapabilities* RowOf(const TConfig& frame, TConduitItemClass itemClass)
    {
        for (TConduitCapabilities* row : frame.Capabilities())
            if (row->ItemClass() == itemClass)
                return row;
        return nullptr;
    }
};

// A plugin frame that adds pages of its own after "General" and "Conduits".
class TPluginFrame : public TConfig {
public:
    explicit TPluginFrame(QWidget* parent = nullptr) : TConfig(parent)
    {
        // These pages land at indexes 2 and 3, after the frame's own General and Conduits pages;
        // the not-connected test expects exactly those two to be hidden.
        pcConfig->addTab(new QWidget, QStringLiteral("Connection"));
        pcConfig->addTab(new QWidget, QStringLiteral("Accounts"));
    }
};

TEST_F(FramesConfig, RowsFollowTheRegistryForKindsThePluginImplements)
{
    TConfig frame;
    frame.SetupConduits(account.get());
    // Three kinds are registered, but ClassSupported gives 0 for the none kind, so only two rows
    // appear.
    ASSERT_EQ(frame.Capabilities().size(), 2);
    // Registry priority 20 puts the read kind before the full kind at 40, even though the full
    // kind is defined first.
    EXPECT_EQ(frame.Capabilities().at(0)->ItemClass(), TFrameItemRead::StaticClass());
    EXPECT_EQ(frame.Capabilities().at(1)->ItemClass(), TFrameItemFull::StaticClass());
    EXPECT_EQ(frame.Capabilities().at(0)->Label()->text(), QStringLiteral("Read Kind"));
    EXPECT_EQ(frame.Capabilities().at(1)->Label()->text(), QStringLiteral("Full Kind"));
    EXPECT_EQ(frame.pcConfig->currentIndex(), 0);
    EXPECT_EQ(frame.Account(), account.get());

    // A second setup replaces the rows instead of adding to them.
    frame.SetupConduits(account.get());
    EXPECT_EQ(frame.Capabilities().size(), 2);
    // Counting child widgets checks that the old rows left the frame itself, not only the list.
    EXPECT_EQ(frame.findChildren<TConduitCapabilities*>().size(), 2);
}

TEST_F(FramesConfig, BoxesAreEnabledBySupportAndTickedBySettings)
{
    // A "no" prefix leaves an operation unticked, so Full Kind ticks only Read and Update. Read
    // Kind has no entry, yet the cases below expect its supported Read box to be ticked.
    account->CapabilityList() << QStringLiteral("Full Kind=Read,noNew,Update,noDelete");
    TConfig frame;
    frame.SetupConduits(account.get());

    struct Case {
        TConduitItemClass kind;
        TConduitAction action;
        bool enabled;
        bool ticked;
    };
    const Case cases[] = {
        {TFrameItemRead::StaticClass(), caRead, true, true},
        {TFrameItemRead::StaticClass(), caNew, false, false},
        {TFrameItemRead::StaticClass(), caUpdate, false, false},
        {TFrameItemRead::StaticClass(), caDelete, false, false},
        {TFrameItemFull::StaticClass(), caRead, true, true},
        {TFrameItemFull::StaticClass(), caNew, true, false},
        {TFrameItemFull::StaticClass(), caUpdate, true, true},
        {TFrameItemFull::StaticClass(), caDelete, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.kind->DisplayName() + QStringLiteral(" ") + OperationName(c.action)).toStdString());
        TConduitCapabilities* row = RowOf(frame, c.kind);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->CheckBox(c.action)->isEnabled(), c.enabled);
        EXPECT_EQ(row->CheckBox(c.action)->isChecked(), c.ticked);
        // The boxes carry no caption; the header columns name the operations.
        EXPECT_TRUE(row->CheckBox(c.action)->text().isEmpty());
    }
}

TEST_F(FramesConfig, SaveWritesTheTickedSetsAndFreesTheRows)
{
    TConfig frame;
    frame.SetupConduits(account.get());
    // Unticks New on the full kind and Read on the read kind before saving.
    RowOf(frame, TFrameItemFull::StaticClass())->CheckBox(caNew)->setChecked(false);
    RowOf(frame, TFrameItemRead::StaticClass())->CheckBox(caRead)->setChecked(false);

    frame.SaveToAccount();

    // All four supported operations are written in Read, New, Update, Delete order, with "no"
    // before each unticked one. The read kind's value is only "noRead", so operations it does not
    // support are left out.
    EXPECT_EQ(ValueOf(account->CapabilityList(), QStringLiteral("Full Kind")),
              QStringLiteral("Read,noNew,Update,Delete"));
    EXPECT_EQ(ValueOf(account->CapabilityList(), QStringLiteral("Read Kind")), QStringLiteral("noRead"));
    // The saved text is what Capabilities and CanRead read back: the full kind keeps Read, Update
    // and Delete but loses New.
    EXPECT_EQ(account->Capabilities(TFrameItemFull::StaticClass()), opRead | opUpdate | opDelete);
    EXPECT_FALSE(account->CanRead(TFrameItemRead::StaticClass()));
    // Saving also frees the rows, as the empty list and the missing child widgets show.
    EXPECT_TRUE(frame.Capabilities().isEmpty());
    EXPECT_TRUE(frame.findChildren<TConduitCapabilities*>().isEmpty());

    // What was saved is what the next frame shows.
    TConfig again;
    again.SetupConduits(account.get());
    EXPECT_FALSE(RowOf(again, TFrameItemFull::StaticClass())->CheckBox(caNew)->isChecked());
    EXPECT_TRUE(RowOf(again, TFrameItemFull::StaticClass())->CheckBox(caDelete)->isChecked());
    EXPECT_FALSE(RowOf(again, TFrameItemRead::StaticClass())->CheckBox(caRead)->isChecked());
}

TEST_F(FramesConfig, NotConnectedWarnsOnceAndHidesThePluginPages)
{
    // The account is not marked connected here, unlike the next test, which calls
    // SetConnected(true).
    TPluginFrame frame;
    frame.SetupConduits(account.get());
    frame.SetTabVisible(true);
    frame.LoadFromAccount();

    // Exactly one message is expected after setup, tab switching and loading together.
    EXPECT_EQ(prompt.Messages, QStringList{NotConnected});
    const QTabWidget* pages = frame.pcConfig;
    ASSERT_EQ(pages->count(), 4);
    // The frame's own General and Conduits pages stay visible; only the plugin's added pages are
    // hidden.
    EXPECT_TRUE(pages->isTabVisible(0));
    EXPECT_TRUE(pages->isTabVisible(1));
    EXPECT_FALSE(pages->isTabVisible(2));
    EXPECT_FALSE(pages->isTabVisible(3));
}

TEST_F(FramesConfig, ConnectedShowsNoMessageAndKeepsEveryPage)
{
    account->SetConnected(true);
    TPluginFrame frame;
    frame.SetupConduits(account.get());
    frame.LoadFromAccount();
    EXPECT_TRUE(prompt.Messages.isEmpty());
    EXPECT_TRUE(frame.pcConfig->isTabVisible(2));
    EXPECT_TRUE(frame.pcConfig->isTabVisible(3));
}

TEST_F(FramesConfig, ConduitsTabShownOnlyWhenAsked)
{
    TConfig frame;
    // Conduits is always page 1 and starts hidden until SetTabVisible(true).
    const int conduits = frame.pcConfig->indexOf(frame.tsConduits);
    ASSERT_EQ(conduits, 1);
    EXPECT_EQ(frame.pcConfig->tabText(0), QStringLiteral("General"));
    EXPECT_EQ(frame.pcConfig->tabText(1), QStringLiteral("Conduits"));
    EXPECT_FALSE(frame.pcConfig->isTabVisible(conduits));
    frame.SetTabVisible(true);
    EXPECT_TRUE(frame.pcConfig->isTabVisible(conduits));
    frame.SetTabVisible(false);
    EXPECT_FALSE(frame.pcConfig->isTabVisible(conduits));
}

TEST_F(FramesConfig, HeaderColumnsLineUpWithTheBoxes)
{
    TConfig frame;
    frame.SetupConduits(account.get());
    frame.SetTabVisible(true);
    // The frame is sized, shown and given an event pass so the layout has run before geometry is
    // checked.
    frame.resize(600, 400);
    frame.pcConfig->setCurrentWidget(frame.tsConduits);
    frame.show();
    QApplication::processEvents();

    const QHeaderView* header = frame.HeaderControl1;
    ASSERT_EQ(header->count(), 5);
    // The header is 17 pixels high with five sections, one for the name and one per operation.
    EXPECT_EQ(header->height(), 17);
    const QStringList captions = {QStringLiteral("Conduit Name"), QStringLiteral("Read"), QStringLiteral("New"),
                                  QStringLiteral("Update"), QStringLiteral("Delete")};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(header->model()->headerData(i, Qt::Horizontal).toString(), captions.at(i));
    const int viewport = frame.sbCapabilities->viewport()->width();
    // The name column takes whatever the four 50-pixel operation columns leave, so a 580-pixel
    // viewport gives 380.
    EXPECT_EQ(header->sectionSize(0), viewport - 200);

    TConduitCapabilities* row = frame.Capabilities().at(0);
    EXPECT_EQ(row->height(), 25);
    EXPECT_EQ(row->Label()->pos(), QPoint(10, 5));
    // The 200-pixel check panel sits flush with the row's right edge, under the four operation
    // columns.
    EXPECT_EQ(row->ChecksPanel()->geometry(), QRect(row->width() - 200, 0, 200, 25));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(row->CheckBox(TConduitAction(i))->pos(), QPoint(20 + 50 * i, 3));
    EXPECT_EQ(row->y(), 0); // rows start at the top of the scroll box

    // A wider frame widens the name column only.
    frame.resize(800, 400);
    QApplication::processEvents();
    EXPECT_EQ(header->sectionSize(0), frame.sbCapabilities->viewport()->width() - 200);
    // After widening, the last operation column stays at 50 pixels while the name column takes the
    // extra space.
    EXPECT_EQ(header->sectionSize(4), 50);
}

TEST_F(FramesConfig, PluginBaseGivesThePlainFrame)
{
    QWidget owner;
    // The base account class supplies a plain frame parented to the owner widget passed in.
    TConfig* frame = account->CreateConfigFrame(&owner);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->parent(), &owner);
}

// An editor with controls nested in panels.
class TTestEditor : public TEditBase {
public:
    // The controls are nested two group boxes deep, so SetEditable must reach beyond its direct
    // children.
    explicit TTestEditor(QWidget* parent = nullptr) : TEditBase(parent)
    {
        top = new QLineEdit(this);
        auto* outer = new QGroupBox(this);
        auto* inner = new QGroupBox(outer);
        nested = new QLineEdit(inner);
        check = new QCheckBox(inner);
    }
    void LoadFromItem() override {}
    void SaveToItem() override {}
    QLineEdit* top;
    QLineEdit* nested;
    QCheckBox* check;
};

TEST(FramesEditBase, SetEditableReachesNestedControls)
{
    TTestEditor editor;
    editor.SetEditable(false);
    EXPECT_FALSE(editor.Editable());
    // Only the children are switched off; the editor itself stays enabled.
    EXPECT_TRUE(editor.isEnabled());
    // Each control is switched off itself, not only through a disabled parent.
    for (QWidget* w : editor.findChildren<QWidget*>())
        EXPECT_TRUE(w->testAttribute(Qt::WA_Disabled)) << w->metaObject()->className();

    // This control is switched off on its own before SetEditable(true), which the checks below
    // expect to switch it back on.
    editor.nested->setEnabled(false); // switched off on its own, inside a panel
    editor.SetEditable(true);
    EXPECT_TRUE(editor.Editable());
    EXPECT_TRUE(editor.top->isEnabled());
    EXPECT_TRUE(editor.nested->isEnabled());
    EXPECT_TRUE(editor.check->isEnabled());
}

} // namespace
