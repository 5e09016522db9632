#include "Form_Progress.h"
#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>

TFormProgress* TFormProgress::s_instance = nullptr;

namespace {
void SetBar(QProgressBar* bar, int max, int position)
{
    if (bar->maximum() != max)
        bar->setMaximum(max);
    bar->setValue(qBound(bar->minimum(), position, bar->maximum()));
}
} // namespace

TFormProgress::TFormProgress(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setWindowTitle(QStringLiteral("Progress"));
    setObjectName(QStringLiteral("FormProgress"));
    auto* grid = new QGridLayout(this);
    m_conduit = new QLabel(this);
    m_account = new QLabel(this);
    m_message = new QLabel(this);
    m_current = new QProgressBar(this);
    m_overall = new QProgressBar(this);
    for (QProgressBar* bar : {m_current, m_overall}) {
        bar->setRange(0, 100);
        bar->setValue(0);
    }
    grid->addWidget(new QLabel(QStringLiteral("Current Stage"), this), 0, 0);
    grid->addWidget(m_conduit, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Account"), this), 0, 2);
    grid->addWidget(m_account, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("Current Progress"), this), 1, 0);
    grid->addWidget(m_current, 1, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Message"), this), 2, 0);
    grid->addWidget(m_message, 2, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Overall Progress"), this), 3, 0);
    grid->addWidget(m_overall, 3, 1, 1, 3);
    setMinimumWidth(420);
    s_instance = this;
}

TFormProgress::~TFormProgress()
{
    if (s_instance == this)
        s_instance = nullptr;
}

void TFormProgress::SetOverall(int max, int position, const QString& conduitText)
{
    SetBar(m_overall, max, position);
    m_conduit->setText(conduitText);
    m_current->setValue(0);
    m_account->clear();
    m_message->clear();
    QApplication::processEvents();
}

void TFormProgress::SetCurrent(int max, int position, const QString& message, const QString& accountText)
{
    SetBar(m_current, max, position);
    m_account->setText(accountText);
    m_message->setText(message);
    QApplication::processEvents();
}

QString TFormProgress::ConduitText() const { return m_conduit->text(); }
QString TFormProgress::AccountText() const { return m_account->text(); }
QString TFormProgress::MessageText() const { return m_message->text(); }

void TFormProgress::reject()
{
    if (m_canClose)
        QDialog::reject();
}

void TFormProgress::closeEvent(QCloseEvent* event)
{
    if (m_canClose)
        event->accept();
    else
        event->ignore();
}
