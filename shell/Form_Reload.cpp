/*
 * Shows every conduit as a checkable row with its icon and builds, in the same order, a page in
 * the stacked widget that holds the conduit's filter frame or a disabled note. The list row, the
 * page index and the position in m_frames stay equal, so choosing a row shows the page of that
 * index and FilterFrame maps a row to its frame. OK saves every frame back to its conduit, then
 * rewrites the selection as "<name>=1|0" lines and accepts. Default writes those same lines to the
 * settings file and leaves the dialog open. The selection passed in is read once, when the ticks
 * are set.
 */
#include "Form_Reload.h"
#include "Acct_Base_Bitmaps.h"
#include "Errors.h"
#include "Filter_Base.h"
#include "Format.h"
#include "ProgramSettings.h"
#include "Prompt.h"
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Not auto-default, so a focused button does not take over Enter; OK alone is made the default
// afterwards.
QPushButton* Button(QWidget* parent, const QString& text, const QString& hint)
{
    auto* button = new QPushButton(text, parent);
    button->setToolTip(hint);
    button->setStatusTip(hint);
    button->setAutoDefault(false);
    return button;
}

} // namespace

// m_conduits is a reference, so the vector must outlive the dialog, including its filter frames'
// use of the conduit pointers.
TFormReload::TFormReload(const std::vector<std::unique_ptr<TConduit>>& conduits, const QStringList& selection,
                         const QString& settingsFile, QWidget* parent)
    : QDialog(parent), m_conduits(conduits), m_selection(selection), m_settingsFile(settingsFile)
{
    setObjectName(QStringLiteral("FormReload"));
    setWindowTitle(QStringLiteral("Reload Data"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setSizeGripEnabled(false);

    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(
        QStringLiteral("Please select the types of data you wish to transfer from the list below."), this);
    layout->addWidget(intro);

    auto* middle = new QHBoxLayout;
    m_clbConduits = new QListWidget(this);
    m_clbConduits->setObjectName(QStringLiteral("clbConduits"));
    // One string holds both hints, split at '|': section 0 becomes the tooltip and the rest the
    // status tip.
    const QString listHint = QStringLiteral("Conduit List|The list of available types of data to be scanned");
    m_clbConduits->setToolTip(listHint.section(QLatin1Char('|'), 0, 0));
    m_clbConduits->setStatusTip(listHint.section(QLatin1Char('|'), 1));
    m_clbConduits->setIconSize(QSize(16, 16));
    m_clbConduits->setFixedWidth(210);
    middle->addWidget(m_clbConduits);
    m_pcFilters = new QStackedWidget(this);
    m_pcFilters->setObjectName(QStringLiteral("pcFilters"));
    m_pcFilters->setFrameShape(QFrame::StyledPanel);
    middle->addWidget(m_pcFilters, 1);
    layout->addLayout(middle, 1);

    auto* buttons = new QHBoxLayout;
    QPushButton* selectAll = Button(this, QStringLiteral("Select All"),
                                    QStringLiteral("Select all conduits in the list above for loading"));
    QPushButton* clearAll = Button(this, QStringLiteral("Clear All"),
                                   QStringLiteral("Exclude all conduits in the list above from loading"));
    QPushButton* setDefault = Button(this, QStringLiteral("Default"),
                                     QStringLiteral("Set the current selections as default"));
    QPushButton* ok = Button(this, QStringLiteral("OK"), QString());
    ok->setDefault(true);
    ok->setAutoDefault(true);
    QPushButton* cancel = Button(this, QStringLiteral("Cancel"),
                                 QStringLiteral("Click button to close this screen without reloading any data"));
    for (QPushButton* b : {selectAll, clearAll, setDefault})
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    connect(m_clbConduits, &QListWidget::currentRowChanged, this, &TFormReload::clbConduitsClick);
    connect(selectAll, &QPushButton::clicked, this, &TFormReload::BitBtn3Click);
    connect(clearAll, &QPushButton::clicked, this, &TFormReload::BitBtn4Click);
    connect(setDefault, &QPushButton::clicked, this, &TFormReload::BitBtn5Click);
    connect(ok, &QPushButton::clicked, this, &TFormReload::BitBtn1Click);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The rows and pages are built first, then the size is fixed at 640 x 400 whatever they hold,
    // and the dialog is centred in the primary screen's available area.
    FormShow();
    resize(640, 400);
    setFixedSize(size());
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TFormReload::FormShow()
{
    for (const auto& conduit : m_conduits) {
        const QString name = conduit->DisplayName();
        auto* item = new QListWidgetItem(SmallIcon(conduit->GetBitmap()), name, m_clbConduits);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // A row is ticked only when the selection's value for its display name is exactly "1"; a
        // missing name or any other value leaves it unticked.
        item->setCheckState(ValueOf(m_selection, name) == QLatin1String("1") ? Qt::Checked : Qt::Unchecked);

        auto* page = new QWidget(m_pcFilters);
        page->setObjectName(name);
        auto* pageLayout = new QVBoxLayout(page);
        auto* caption = new QLabel(name, page);
        QFont bold = caption->font();
        bold.setBold(true);
        caption->setFont(bold);
        pageLayout->addWidget(caption);
        // A conduit may return no frame; its page then shows a disabled note instead.
        TFilterBase* frame = conduit->CreateFilterFrame(page);
        if (frame) {
            frame->SetConduit(conduit.get());
            pageLayout->addWidget(frame, 1);
            frame->LoadFromConduit();
        } else {
            auto* none = new QLabel(QStringLiteral("There is nothing to filter for this type of data."), page);
            none->setEnabled(false);
            pageLayout->addWidget(none);
            pageLayout->addStretch(1);
        }
        // Null is pushed too, so that m_frames keeps one entry per row.
        m_frames.push_back(frame);
        m_pcFilters->addWidget(page);
    }
    // The connection is already made, so selecting row 0 also runs clbConduitsClick and shows page
    // 0.
    if (m_clbConduits->count() > 0)
        m_clbConduits->setCurrentRow(0);
}

TFilterBase* TFormReload::FilterFrame(int row) const
{
    // Any row outside the list, including -1 when no row is current, gives nullptr.
    return row >= 0 && row < int(m_frames.size()) ? m_frames[size_t(row)] : nullptr;
}

void TFormReload::clbConduitsClick(int row)
{
    if (row >= 0 && row < m_pcFilters->count())
        m_pcFilters->setCurrentIndex(row);
}

QStringList TFormReload::TickedLines() const
{
    QStringList lines;
    for (int i = 0; i < m_clbConduits->count(); ++i) {
        const QListWidgetItem* item = m_clbConduits->item(i);
        // One line per row in list order: a ticked row named "A" gives "A=1", an unticked one
        // "A=0".
        lines << item->text() + (item->checkState() == Qt::Checked ? QStringLiteral("=1") : QStringLiteral("=0"));
    }
    return lines;
}

void TFormReload::BitBtn1Click()
{
    // Frames save in list order; when one throws, the frames before it have already saved, the
    // selection is unchanged and the dialog stays open.
    try {
        for (TFilterBase* frame : m_frames)
            if (frame)
                frame->SaveToConduit();
    } catch (const std::exception& e) {
        Prompt().MessageDlg(ExceptionText(e), mtError, mbOK);
        return;
    }
    // The selection is rewritten only after every frame has saved.
    m_selection = TickedLines();
    accept();
}

void TFormReload::SetAllTicks(bool ticked)
{
    for (int i = 0; i < m_clbConduits->count(); ++i)
        m_clbConduits->item(i)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

void TFormReload::BitBtn3Click()
{
    SetAllTicks(true);
}

void TFormReload::BitBtn4Click()
{
    SetAllTicks(false);
}

void TFormReload::BitBtn5Click()
{
    try {
        // Only the ticks are written, not the filters, and m_selection is not changed, so
        // Selection() still returns the earlier choice unless OK follows.
        WriteConduitSelection(m_settingsFile, TickedLines());
    } catch (const std::exception& e) {
        // The file is left as it was; the dialog stays open.
        Prompt().MessageDlg(ExceptionText(e), mtError, mbOK);
        return;
    }
    // Set only after the write succeeded.
    m_defaultsSaved = true;
}
