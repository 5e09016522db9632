/*
 * Builds the Help menu's two dialogs and the helpers they use. The About dialog is laid out once
 * in its constructor with placeholder texts. Each time it is shown, FormShow puts the program's
 * name and version into the labels. The release-notes dialog likewise reads its text file again on
 * every show.
 */
#include "Form_About.h"
#include "Acct_Base_Registry.h"
#include "Format.h"
#include <QApplication>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QPushButton* CloseButton(QDialog* dialog)
{
    // Default button, so Enter closes the dialog as Accept does.
    auto* close = new QPushButton(QStringLiteral("Close"), dialog);
    close->setDefault(true);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    return close;
}

} // namespace

TProgramVersion BuildVersion()
{
    // The four numbers come from the TW_VERSION_* macros, so they are fixed when the program is
    // built.
    return {TW_VERSION_MAJOR, TW_VERSION_MINOR, TW_VERSION_RELEASE, TW_VERSION_BUILD};
}

QString VersionText(const TProgramVersion& v)
{
    return Format(QStringLiteral("Version %d.%1.1d%1.1d (Build %d)"), {v.Major, v.Minor, v.Release, v.Build});
}

TFormAbout::TFormAbout(QWidget* parent) : QDialog(parent)
{
    // A function-local static, so the "shell" resources are registered once per process however
    // many dialogs are made.
    static const bool resources = [] {
        Q_INIT_RESOURCE(shell);
        return true;
    }();
    // The flag exists only to run the registration; its value is never read.
    Q_UNUSED(resources);
    setObjectName(QStringLiteral("FormAbout"));
    setWindowTitle(QStringLiteral("Program Information"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto* layout = new QVBoxLayout(this);
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setAutoFillBackground(true);
    QPalette white = panel->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    panel->setPalette(white);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(24, 18, 24, 18);
    auto* logo = new QLabel(panel);
    logo->setObjectName(QStringLiteral("Image1"));
    // Loaded from the resources registered above; the picture is empty if they are not there.
    logo->setPixmap(QPixmap(QStringLiteral(":/shell/Corvane.png")));
    logo->setAlignment(Qt::AlignCenter);
    panelLayout->addWidget(logo);
    layout->addWidget(panel);

    m_name = new QLabel(QStringLiteral("Corvane Accounting Framework"), this);
    m_name->setObjectName(QStringLiteral("lblName"));
    m_name->setAlignment(Qt::AlignCenter);
    QFont bold = m_name->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    m_name->setFont(bold);
    layout->addWidget(m_name);
    m_version = new QLabel(QStringLiteral("Version 1.00 (Build 1)"), this);
    m_version->setObjectName(QStringLiteral("lblVersion"));
    m_version->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_version);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(CloseButton(this));
    buttons->addStretch(1);
    layout->addLayout(buttons);
    // The dialog takes the size of its contents and cannot be resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TFormAbout::FormShow()
{
    const QString title = QApplication::applicationName().trimmed();
    // An empty or blank application name falls back to the two plugin names. Example: "Source A"
    // and "Target B" give "Source A - Target B Link".
    m_name->setText(!title.isEmpty() ? title : QStringLiteral("%1 - %2 Link").arg(SourceName, TargetName));
    m_version->setText(VersionText(Version));
}

void TFormAbout::showEvent(QShowEvent* event)
{
    // Runs before the base class shows the window, so the texts are set before the first paint.
    FormShow();
    QDialog::showEvent(event);
}

QString ReleaseNotesFileName()
{
    return AppDir() + AppName() + QStringLiteral(".txt");
}

TFormReleaseNotes::TFormReleaseNotes(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormReleaseNotes"));
    setWindowTitle(QStringLiteral("Release Notes"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    resize(600, 460);
    auto* layout = new QVBoxLayout(this);
    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("Memo1"));
    m_memo->setReadOnly(true);
    layout->addWidget(m_memo, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(CloseButton(this));
    layout->addLayout(buttons);
}

void TFormReleaseNotes::FormShow()
{
    QFile file(ReleaseNotesFileName());
    // A missing file and an unreadable one get different texts; only the second shows the system's
    // reason.
    if (!file.exists()) {
        m_memo->setPlainText(QStringLiteral("No Release Notes are availble for this product"));
        return;
    }
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        m_memo->setPlainText(QStringLiteral("The release notes cannot be read : ") + file.errorString());
        return;
    }
    // Read as UTF-8; Text mode turns CR LF into LF.
    m_memo->setPlainText(QString::fromUtf8(file.readAll()));
}

void TFormReleaseNotes::showEvent(QShowEvent* event)
{
    FormShow();
    QDialog::showEvent(event);
}
