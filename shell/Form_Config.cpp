/*
 * Configuration dialog. A side bar picks one stacked page: the General tabs first, then one page
 * per plugin in m_plugins order. FormShow fills the controls from the settings file and creates
 * each plugin's configuration frame on its page. It also says which plugins are not connected and
 * rebuilds the side bar. OK saves each plugin's frame, then the program settings, and closes only
 * when every step worked. Cancel after a failed OK reloads every plugin's stored configuration.
 * FormShow must run before OK: without its frames no plugin settings are saved.
 */
#include "Form_Config.h"
#include "Config_Base.h"
#include "Errors.h"
#include "Format.h"
#include "IniFile.h"
#include "ProgramSettings.h"
#include "Prompt.h"
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// FormShow also builds the side bar's cell width from this value, less the frame on both sides.
constexpr int SideBarWidth = 110;
// TColumnsFilter divides the usable viewport width by this count.
constexpr int ConduitColumns = 3;

// Stored by position (currentIndex), so the order of both lists is part of the settings file.
// FormShow shows entry 0 for a stored position outside the list.
const char* const ReportTypes[3] = {"All Posts", "Successful Posts", "Failed Posts"};
const char* const ReportFormats[4] = {"HTML", "PDF", "Excel", "Text"};
// Stored by text (currentText), not by position.
const char* const FrozenChecks[4] = {"30", "300", "3000", "30000"};

QCheckBox* Box(const QString& caption, const char* name, QWidget* parent)
{
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

QLineEdit* Edit(const char* name, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

QLabel* Caption(const QString& text, QWidget* buddy, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

// A row of the conduit check list: room for its check box above and below, not only its text.
int ConduitRowHeight(const QListWidget* list)
{
    // Example: a 16-pixel font and a 13-pixel check box give rows of 24 pixels.
    const int box = list->style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, list);
    return qMax(list->fontMetrics().height(), box) + 8;
}

// Keeps the check list's entries in three columns as wide as its viewport allows. A wrapping list
// lays out its rows leaving room for a vertical scroll bar, shown or not.
class TColumnsFilter : public QObject {
public:
    // Parented to the list, so the filter is deleted with it.
    explicit TColumnsFilter(QListWidget* list) : QObject(list), m_list(list) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize) {
            const int bar = m_list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_list);
            // Example: a 400-pixel viewport with a 16-pixel scroll bar gives (400 - 16 - 2) / 3 =
            // 127 pixels per column; never less than 60.
            const int width = qMax(60, (m_list->viewport()->width() - bar - 2) / ConduitColumns);
            m_list->setGridSize(QSize(width, ConduitRowHeight(m_list)));
        }
        // False: the viewport still handles the resize itself.
        return false;
    }

private:
    QListWidget* m_list;
};

} // namespace

// m_plugins holds the source at caSource and the target at caTarget; either may be null. The
// settings file is read by FormShow and written by OK.
TFormConfig::TFormConfig(TAccount* source, TAccount* target, const QString& settingsFile, QWidget* parent)
    : QDialog(parent), m_plugins{source, target}, m_settingsFile(settingsFile)
{
    setObjectName(QStringLiteral("FormConfig"));
    setWindowTitle(QStringLiteral("Configuration"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* layout = new QVBoxLayout(this);
    auto* middle = new QHBoxLayout;
    m_sideBar = new QListWidget(this);
    m_sideBar->setObjectName(QStringLiteral("SideBar"));
    // One column of picture-over-caption entries that cannot be dragged; SideBarWidth is fixed, so
    // no horizontal scroll bar is needed.
    m_sideBar->setViewMode(QListView::IconMode);
    m_sideBar->setIconSize(QSize(32, 32));
    m_sideBar->setMovement(QListView::Static);
    m_sideBar->setFlow(QListView::TopToBottom);
    m_sideBar->setWrapping(false);
    m_sideBar->setSpacing(0);
    m_sideBar->setWordWrap(true);
    m_sideBar->setFixedWidth(SideBarWidth);
    m_sideBar->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_sideBar->setToolTip(QStringLiteral("Sections"));
    middle->addWidget(m_sideBar);

    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    middle->addWidget(m_pages, 1);
    layout->addLayout(middle, 1);

    // Built first, so General is page 0. The plugin pages follow in m_plugins order, matching the
    // side bar rows FormShow adds, so a row number is also a page number.
    BuildGeneralPage();
    for (TAccount* plugin : m_plugins) {
        auto* page = new QWidget(m_pages);
        // A null plugin still gets an empty page, so the page numbers stay aligned with m_plugins.
        page->setObjectName(plugin ? plugin->DisplayName() : QString());
        // Left empty here: FormShow inserts the frame and any note into this layout.
        auto* pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        m_pages->addWidget(page);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral("Cancel"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    // Not auto-default, so Enter goes to OK and not to Cancel.
    BitBtn2->setAutoDefault(false);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    layout->addLayout(buttons);

    connect(m_sideBar, &QListWidget::currentRowChanged, this, &TFormConfig::SideBarItemClick);
    // A lambda because BitBtn1Click returns a result the button has no use for.
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    // Goes through the reject override below, which can undo a failed OK.
    connect(BitBtn2, &QPushButton::clicked, this, &TFormConfig::reject);
    resize(900, 620);
}

TFormConfig::~TFormConfig() = default;

void TFormConfig::BuildGeneralPage()
{
    m_tabs = new QTabWidget(m_pages);
    m_tabs->setObjectName(QStringLiteral("pcGeneral"));
    m_tabs->setWindowTitle(QStringLiteral("General"));
    m_pages->addWidget(m_tabs);

    auto* general = new QWidget;
    general->setObjectName(QStringLiteral("tsGeneral"));
    auto* g = new QGridLayout(general);
    g->setContentsMargins(12, 12, 12, 12);
    cbShowConduitFilter = Box(QStringLiteral("Show Conduit Selection Screen when reloading data"),
                              "cbShowConduitFilter", general);
    cbProcessDefault = Box(QStringLiteral("Select All Transactions to Process by Default"), "cbProcessDefault",
                           general);
    cbShowDebug = Box(QStringLiteral("Show Debug Log on Main Window"), "cbShowDebug", general);
    int row = 0;
    for (QCheckBox* box : {cbShowConduitFilter, cbProcessDefault, cbShowDebug})
        g->addWidget(box, row++, 0, 1, 2);
    clbConduits = new QListWidget(general);
    clbConduits->setObjectName(QStringLiteral("clbConduits"));
    clbConduits->setViewMode(QListView::ListMode);
    clbConduits->setFlow(QListView::LeftToRight);
    // Entries flow left to right and wrap into rows, which are laid out again on every resize;
    // TColumnsFilter sets the grid that makes them columns.
    clbConduits->setWrapping(true);
    clbConduits->setResizeMode(QListView::Adjust);
    clbConduits->setUniformItemSizes(true);
    clbConduits->viewport()->installEventFilter(new TColumnsFilter(clbConduits));
    lblConduits = Caption(QStringLiteral("Reload the following Conduits by default (if available)"), clbConduits,
                          general);
    lblConduits->setObjectName(QStringLiteral("lblConduits"));
    g->addWidget(lblConduits, row++, 0, 1, 2);
    g->addWidget(clbConduits, row, 0, 1, 2);
    // The conduit list takes the page's spare height.
    g->setRowStretch(row++, 1);

    cbScriptLanguage = new QComboBox(general);
    cbScriptLanguage->setObjectName(QStringLiteral("cbScriptLanguage"));
    // In the order of their numbers: the position is the [Scripts] Language value.
    for (const char* language : LanguageNames)
        cbScriptLanguage->addItem(QLatin1String(language));
    cbFrozenCheck = new QComboBox(general);
    cbFrozenCheck->setObjectName(QStringLiteral("cbFrozenCheck"));
    for (const char* seconds : FrozenChecks)
        cbFrozenCheck->addItem(QLatin1String(seconds));
    auto* lists = new QHBoxLayout;
    lists->addWidget(cbScriptLanguage);
    lists->addSpacing(24);
    lists->addWidget(Caption(QStringLiteral("Frozen Check Length (seconds):"), cbFrozenCheck, general));
    lists->addWidget(cbFrozenCheck);
    lists->addStretch(1);
    g->addWidget(Caption(QStringLiteral("Script Language Type"), cbScriptLanguage, general), row, 0);
    g->addLayout(lists, row++, 1);
    g->setColumnStretch(1, 1);
    m_tabs->addTab(general, QStringLiteral("General"));

    auto* automated = new QWidget;
    automated->setObjectName(QStringLiteral("tsAutomated"));
    auto* a = new QGridLayout(automated);
    a->setContentsMargins(12, 12, 12, 12);
    a->setColumnMinimumWidth(0, 110);
    row = 0;
    cbTimerEnabled = Box(QStringLiteral("Enable Timer"), "cbTimerEnabled", automated);
    a->addWidget(cbTimerEnabled, row++, 0, 1, 4);
    seInterval = new QSpinBox(automated);
    seInterval->setObjectName(QStringLiteral("seInterval"));
    // The interval cannot be zero or negative.
    seInterval->setRange(1, 99999);
    auto* interval = new QHBoxLayout;
    interval->addWidget(seInterval);
    interval->addWidget(new QLabel(QStringLiteral("minutes"), automated));
    interval->addStretch(1);
    a->addWidget(Caption(QStringLiteral("Interval"), seInterval, automated), row, 0);
    a->addLayout(interval, row++, 1, 1, 3);
    a->setRowMinimumHeight(row++, 8);

    cbAutomated = Box(QStringLiteral("Email Session Reports after processing"), "cbAutomated", automated);
    a->addWidget(cbAutomated, row++, 0, 1, 4);
    editHost = Edit("editHost", automated);
    editPort = Edit("editPort", automated);
    // A line edit, not a spin box: OK parses it and uses 25 for anything that is not a number.
    editPort->setMaximumWidth(70);
    a->addWidget(Caption(QStringLiteral("SMTP Host"), editHost, automated), row, 0);
    a->addWidget(editHost, row, 1);
    a->addWidget(Caption(QStringLiteral("Port"), editPort, automated), row, 2);
    a->addWidget(editPort, row++, 3);
    editUser = Edit("editUser", automated);
    editPass = Edit("editPass", automated);
    editPass->setEchoMode(QLineEdit::Password);
    editPass->setStyleSheet(QStringLiteral("lineedit-password-character: 42")); // "*"
    a->addWidget(Caption(QStringLiteral("UserName"), editUser, automated), row, 0);
    a->addWidget(editUser, row++, 1);
    a->addWidget(Caption(QStringLiteral("Password"), editPass, automated), row, 0);
    a->addWidget(editPass, row++, 1);
    editEmail = Edit("editEmail", automated);
    editFromAddress = Edit("editFromAddress", automated);
    a->addWidget(Caption(QStringLiteral("To Address"), editEmail, automated), row, 0);
    a->addWidget(editEmail, row++, 1);
    a->addWidget(Caption(QStringLiteral("From Address"), editFromAddress, automated), row, 0);
    a->addWidget(editFromAddress, row++, 1);
    cbReportType = new QComboBox(automated);
    cbReportType->setObjectName(QStringLiteral("cbReportType"));
    for (const char* type : ReportTypes)
        cbReportType->addItem(QLatin1String(type));
    cbReportFormat = new QComboBox(automated);
    cbReportFormat->setObjectName(QStringLiteral("cbReportFormat"));
    for (const char* format : ReportFormats)
        cbReportFormat->addItem(QLatin1String(format));
    auto* report = new QHBoxLayout;
    report->addWidget(cbReportType);
    report->addSpacing(24);
    report->addWidget(Caption(QStringLiteral("Report Format"), cbReportFormat, automated));
    report->addWidget(cbReportFormat);
    report->addStretch(1);
    a->addWidget(Caption(QStringLiteral("Report Layout"), cbReportType, automated), row, 0);
    a->addLayout(report, row++, 1, 1, 3);
    cbUseTLS = Box(QStringLiteral("Use TLS"), "cbUseTLS", automated);
    a->addWidget(cbUseTLS, row++, 0, 1, 4);
    editCAFile = Edit("editCAFile", automated);
    editCAFile->setPlaceholderText(QStringLiteral("the system's certificate authorities"));
    editCAFile->setToolTip(QStringLiteral("Certificate authorities the SMTP server's certificate is checked against"));
    a->addWidget(Caption(QStringLiteral("CA Certificates"), editCAFile, automated), row, 0);
    a->addWidget(editCAFile, row++, 1);
    a->setRowStretch(row, 1);
    a->setColumnStretch(1, 1);
    m_tabs->addTab(automated, QStringLiteral("Automated Processing"));

    // Any of the three boxes calls the handler, but only cbShowConduitFilter changes what it
    // shows.
    for (QCheckBox* box : {cbShowConduitFilter, cbProcessDefault, cbShowDebug})
        connect(box, &QCheckBox::toggled, this, &TFormConfig::cbShowConduitFilterPropertiesChange);
}

// Trimmed text is kept for the side this plugin holds; a null or foreign plugin changes nothing.
// Blank text counts as no problem. Call it before FormShow for the note to appear.
void TFormConfig::SetConnectProblem(const TAccount* plugin, const QString& text)
{
    for (int side = caSource; side <= caTarget; ++side)
        if (plugin && m_plugins[size_t(side)] == plugin)
            m_problems[size_t(side)] = text.trimmed();
}

void TFormConfig::FormShow()
{
    // Read once and handed to FillConduitList, so both parts of the form use the same contents.
    const TIniFile file(m_settingsFile);
    const TProgramSettings s = ReadProgramSettings(file);
    cbShowConduitFilter->setChecked(s.ConduitFilter);
    cbProcessDefault->setChecked(s.ProcessDefault);
    cbShowDebug->setChecked(s.DebugEnabled);
    cbScriptLanguage->setCurrentIndex(s.ScriptLanguage);
    // A stored length the list does not offer is kept as it is.
    if (cbFrozenCheck->findText(s.FrozenCheck) < 0)
        cbFrozenCheck->addItem(s.FrozenCheck);
    // Always found, since the value was added above when missing.
    cbFrozenCheck->setCurrentIndex(cbFrozenCheck->findText(s.FrozenCheck));
    cbTimerEnabled->setChecked(s.TimerEnabled);
    seInterval->setValue(s.TimerInterval);
    cbAutomated->setChecked(s.ReportAutomated);
    editHost->setText(s.ReportHost);
    editPort->setText(QString::number(s.ReportPort));
    editUser->setText(s.ReportUser);
    editPass->setText(s.ReportPassword);
    editEmail->setText(s.ReportEmail);
    editFromAddress->setText(s.ReportFromAddress);
    // Example: a stored type of 5 shows "All Posts".
    cbReportType->setCurrentIndex(s.ReportType >= 0 && s.ReportType < 3 ? s.ReportType : 0);
    // Any other format is exported as HTML.
    cbReportFormat->setCurrentIndex(s.ReportFormat >= 0 && s.ReportFormat < 4 ? s.ReportFormat : 0);
    cbUseTLS->setChecked(s.ReportUseTLS);
    editCAFile->setText(s.ReportCAFile);
    // Called directly because setChecked emits no toggled signal when the state does not change.
    cbShowConduitFilterPropertiesChange();

    FillConduitList(file);

    for (int side = caSource; side <= caTarget; ++side) {
        TAccount* plugin = m_plugins[size_t(side)];
        // Page side + 1, since page 0 is General.
        QWidget* page = m_pages->widget(side + 1);
        if (!plugin)
            continue;
        TConfig* frame = nullptr;
        // Any failure in these steps marks the side as not loaded. OK then skips it, so the stored
        // settings of that plugin are left alone. A frame already made is kept, but disabled.
        try {
            frame = plugin->CreateConfigFrame(page);
            m_frames[size_t(side)] = frame;
            // Placed on the page before it is set up and loaded.
            page->layout()->addWidget(frame);
            frame->SetTabVisible(true);
            frame->SetupConduits(plugin);
            // Said once below for every plugin, not once per page.
            frame->SetNotConnectedWarning(false);
            frame->LoadFromAccount();
        } catch (const std::exception& e) {
            m_loadFailed[size_t(side)] = true;
            ShowError(Format(QStringLiteral("The settings of %s could not be shown; they are left as they are"),
                             {plugin->DisplayName()}),
                      e);
            if (frame)
                frame->setEnabled(false);
        }
        page->setWindowTitle(plugin->DisplayName());
        // The m_notes check keeps a second FormShow from adding a second note to the same page.
        if (!plugin->Connected() && !m_problems[size_t(side)].isEmpty() && !m_notes[size_t(side)]) {
            auto* note = new QLabel(m_problems[size_t(side)], page);
            note->setObjectName(QStringLiteral("lblNotConnected"));
            note->setWordWrap(true);
            note->setTextInteractionFlags(Qt::TextSelectableByMouse);
            note->setFrameShape(QFrame::StyledPanel);
            note->setMargin(6);
            // Position 0 puts the note above the frame.
            static_cast<QVBoxLayout*>(page->layout())->insertWidget(0, note);
            m_notes[size_t(side)] = note;
        }
    }
    WarnNotConnected();

    // Rebuilt on every FormShow, so the plugin names and pictures are current.
    m_sideBar->clear();
    // Items as wide as the bar, so pictures and captions line up in its middle.
    const QSize cell(SideBarWidth - 2 * m_sideBar->frameWidth(), 70);
    m_sideBar->setGridSize(cell);
    auto addItem = [&](const QIcon& icon, const QString& caption) {
        auto* item = new QListWidgetItem(icon, caption, m_sideBar);
        item->setTextAlignment(Qt::AlignHCenter);
        item->setSizeHint(cell);
    };
    addItem(QIcon(QStringLiteral(":/shell/General.png")), QStringLiteral("General"));
    // A null plugin gets an empty picture and caption, keeping rows aligned with pages.
    for (TAccount* plugin : m_plugins)
        addItem(QIcon(QPixmap::fromImage(plugin ? plugin->GetBitmap() : QImage())),
                plugin ? plugin->DisplayName() : QString());
    // Row 0 shows the General page through SideBarItemClick, and tab 0 its first tab.
    m_sideBar->setCurrentRow(0);
    m_tabs->setCurrentIndex(0);
}

void TFormConfig::WarnNotConnected()
{
    QStringList down;
    for (int side = caSource; side <= caTarget; ++side) {
        const TAccount* plugin = m_plugins[size_t(side)];
        // A plugin never set up was told at start-up: its page is where it is set up. One whose
        // failure was told has it said on its page.
        if (plugin && m_frames[size_t(side)] && !m_loadFailed[size_t(side)] && !plugin->Connected()
            && plugin->Config().Saved() && m_problems[size_t(side)].isEmpty())
            down << plugin->DisplayName();
    }
    // Example: two plugins down read "A and B are not connected. Not all options will be visible
    // ...".
    if (!down.isEmpty())
        Prompt().ShowMessage(QStringLiteral("%1 %2 not connected. Not all options will be visible ...")
                                 .arg(down.join(QStringLiteral(" and ")),
                                      down.size() == 1 ? QStringLiteral("is") : QStringLiteral("are")));
}

// Lists every conduit kind the two plugins can move in either direction, each checked as the
// [Conduits] section of the settings file says.
void TFormConfig::FillConduitList(const TIniFile& file)
{
    clbConduits->clear();
    const TConduitFactory& factory = ConduitFactory();
    TAccount* source = m_plugins[caSource];
    TAccount* target = m_plugins[caTarget];
    // By what the plugins implement, before the user's own restrictions.
    auto applies = [](TAccount* a, TAccount* b, TConduitItemClass kind) {
        // Example: a source that can read a kind and a target that can only add it qualifies;
        // write rights alone on both sides do not.
        return a && b && (a->SupportedOperations(kind) & opRead)
            && (b->SupportedOperations(kind) & (opNew | opUpdate | opDelete));
    };
    QStringList names;
    int widest = 0;
    for (int i = 0; i < factory.Count(); ++i) {
        const TConduitItemClass kind = factory.GetClass(i)->ItemClass();
        // Either plugin may be the one that reads.
        if (applies(source, target, kind) || applies(target, source, kind)) {
            names << factory.GetName(i);
            widest = qMax(widest, clbConduits->fontMetrics().horizontalAdvance(names.last()));
        }
    }
    // Each entry as tall as its row, so its check box stands clear of the list's edge, and as wide
    // as the longest name with its box.
    const int box = clbConduits->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, clbConduits);
    // One size for every entry: the widest name, plus the check box, plus 16 pixels.
    const QSize entry(widest + box + 16, ConduitRowHeight(clbConduits));
    for (const QString& name : names) {
        auto* item = new QListWidgetItem(name, clbConduits);
        // Checkable but not selectable: a click ticks an entry without highlighting it.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        // A conduit absent from the section is checked.
        item->setCheckState(file.ReadBool(QStringLiteral("Conduits"), name, true) ? Qt::Checked : Qt::Unchecked);
        item->setSizeHint(entry);
    }
}

void TFormConfig::SideBarItemClick(int index)
{
    // Ignores -1, which the side bar reports while it is cleared.
    if (index >= 0 && index < m_pages->count())
        m_pages->setCurrentIndex(index);
}

void TFormConfig::cbShowConduitFilterPropertiesChange()
{
    const bool shown = cbShowConduitFilter->isChecked();
    lblConduits->setVisible(shown);
    clbConduits->setVisible(shown);
}

void TFormConfig::ShowError(const QString& what, const std::exception& e)
{
    Prompt().MessageDlg(what + QStringLiteral(" : ") + ExceptionText(e), mtError, mbOK);
}

bool TFormConfig::BitBtn1Click()
{
    // Holds the message for the step in progress, so an error names what failed.
    QString step;
    try {
        for (int side = caSource; side <= caTarget; ++side) {
            TAccount* plugin = m_plugins[size_t(side)];
            TConfig* frame = m_frames[size_t(side)];
            // Skips plugins without a frame and those whose settings could not be shown, so their
            // stored settings are not overwritten.
            if (!plugin || !frame || m_loadFailed[size_t(side)])
                continue;
            step = Format(QStringLiteral("The settings of %s could not be saved"), {plugin->DisplayName()});
            // The frame first writes into the plugin, then the plugin stores its configuration.
            frame->SaveToAccount();
            plugin->SaveConfig();
        }

        step = QStringLiteral("The program settings could not be saved");
        // Starts from what the file holds, so settings this form does not show keep their stored
        // values.
        TProgramSettings s = ReadProgramSettings(TIniFile(m_settingsFile));
        s.ConduitFilter = cbShowConduitFilter->isChecked();
        s.ProcessDefault = cbProcessDefault->isChecked();
        s.DebugEnabled = cbShowDebug->isChecked();
        s.ScriptLanguage = cbScriptLanguage->currentIndex();
        s.FrozenCheck = cbFrozenCheck->currentText();
        s.TimerEnabled = cbTimerEnabled->isChecked();
        s.TimerInterval = seInterval->value();
        s.ReportAutomated = cbAutomated->isChecked();
        s.ReportHost = editHost->text().trimmed();
        // Example: "abc" or an empty field saves port 25.
        s.ReportPort = StrToIntDef(editPort->text().trimmed(), 25);
        // User name and password are kept exactly as typed, spaces included.
        s.ReportUser = editUser->text();
        s.ReportPassword = editPass->text();
        s.ReportEmail = editEmail->text().trimmed();
        s.ReportFromAddress = editFromAddress->text().trimmed();
        s.ReportType = cbReportType->currentIndex();
        s.ReportFormat = cbReportFormat->currentIndex();
        s.ReportUseTLS = cbUseTLS->isChecked();
        s.ReportCAFile = editCAFile->text().trimmed();
        QStringList selection;
        for (int i = 0; i < clbConduits->count(); ++i) {
            const QListWidgetItem* item = clbConduits->item(i);
            // Example: a checked "Invoice" entry is written as "Invoice=1".
            selection << item->text()
                    + (item->checkState() == Qt::Checked ? QStringLiteral("=1") : QStringLiteral("=0"));
        }
        WriteProgramSettings(m_settingsFile, s, selection);
    } catch (const std::exception& e) {
        // The dialog stays open; reject uses this flag to reload the plugins.
        m_saveFailed = true;
        ShowError(step, e);
        return false;
    }
    // A later Cancel has nothing to undo.
    m_saveFailed = false;
    accept();
    return true;
}

void TFormConfig::reject()
{
    // A failed OK may have put settings into a plugin that its file does not hold: Cancel leaves
    // the plugin with what is stored.
    if (m_saveFailed) {
        for (TAccount* plugin : m_plugins) {
            if (!plugin)
                continue;
            // Errors are swallowed so Cancel always closes the dialog.
            try {
                plugin->LoadConfig();
            } catch (const std::exception&) {
            }
        }
    }
    QDialog::reject();
}
