#include "Form_Progress.h"
#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <cmath>

TFormProgress* TFormProgress::s_instance = nullptr;

namespace {

// The overall bar runs in tenths of a percent, so that a long list of stages still moves it.
constexpr int OverallScale = 1000;

QString PercentText(double percent)
{
    return percent < 0 ? QString() : QString::number(int(std::floor(percent))) + QStringLiteral(" %");
}

} // namespace

TFormProgress::TFormProgress(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setWindowTitle(QStringLiteral("Progress"));
    setObjectName(QStringLiteral("FormProgress"));
    // Owned by a window that is not on the screen (an unattended run), it is not shown either: it
    // keeps its numbers, and nothing is drawn.
    if (parent && parent->window()->testAttribute(Qt::WA_DontShowOnScreen)) {
        setAttribute(Qt::WA_DontShowOnScreen);
        setUpdatesEnabled(false);
    }
    auto* grid = new QGridLayout(this);
    m_conduit = new QLabel(this);
    m_account = new QLabel(this);
    m_message = new QLabel(this);
    m_message->setTextFormat(Qt::PlainText);
    m_current = new QProgressBar(this);
    m_overall = new QProgressBar(this);
    m_currentPercent = new QLabel(this);
    m_overallPercent = new QLabel(this);
    // The percentage stands beside its bar: drawn on the bar, half of it would sit on the fill.
    for (QProgressBar* bar : {m_current, m_overall}) {
        bar->setTextVisible(false);
        bar->setValue(0);
    }
    m_current->setRange(0, 100);
    m_overall->setRange(0, OverallScale);
    const int percentWidth = fontMetrics().horizontalAdvance(QStringLiteral("100 %")) + 4;
    for (QLabel* label : {m_currentPercent, m_overallPercent}) {
        label->setMinimumWidth(percentWidth);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    grid->addWidget(new QLabel(QStringLiteral("Current Stage"), this), 0, 0);
    grid->addWidget(m_conduit, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Account"), this), 0, 2);
    grid->addWidget(m_account, 0, 3, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Current Progress"), this), 1, 0);
    grid->addWidget(m_current, 1, 1, 1, 3);
    grid->addWidget(m_currentPercent, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("Message"), this), 2, 0);
    grid->addWidget(m_message, 2, 1, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("Overall Progress"), this), 3, 0);
    grid->addWidget(m_overall, 3, 1, 1, 3);
    grid->addWidget(m_overallPercent, 3, 4);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    setMinimumWidth(460);
    Redraw();
    s_instance = this;
}

TFormProgress::~TFormProgress()
{
    if (s_instance == this)
        s_instance = nullptr;
}

void TFormProgress::SetOverall(int max, int position, const QString& conduitText)
{
    m_stages = qMax(0, max);
    m_stage = qBound(0, position - 1, qMax(0, m_stages - 1));
    m_phases = 1;
    m_phase = 0;
    m_phaseDone = 0;
    m_phaseAccount.clear();
    m_conduitText = conduitText;
    m_currentMax = 100;
    m_currentPosition = 0;
    m_accountText.clear();
    m_messageText.clear();
    Updated(true);
}

void TFormProgress::SetPhase(int index, int count)
{
    m_phases = qMax(1, count);
    m_phase = qBound(0, index, m_phases - 1);
    m_phaseDone = 0;
    m_phaseAccount.clear();
    m_currentPosition = 0;
    Updated(true);
}

void TFormProgress::SetCurrent(int max, int position, const QString& message, const QString& accountText)
{
    m_currentMax = qMax(0, max);
    m_currentPosition = qBound(0, position, m_currentMax);
    m_messageText = message;
    const bool newSide = accountText != m_accountText;
    m_accountText = accountText;
    // The steps of another plugin begin the next phase, when one is left (a load scans one side,
    // then the other); else the phase only moves on.
    if (!accountText.isEmpty()) {
        if (!m_phaseAccount.isEmpty() && accountText != m_phaseAccount && m_phase + 1 < m_phases) {
            ++m_phase;
            m_phaseDone = 0;
        }
        m_phaseAccount = accountText;
    }
    if (m_currentMax > 0)
        m_phaseDone = qMax(m_phaseDone, double(m_currentPosition) / m_currentMax);
    Updated(newSide);
}

void TFormProgress::Finish()
{
    m_canClose = true;
    Redraw();
}

double TFormProgress::CurrentPercent() const
{
    return m_currentMax > 0 ? 100.0 * m_currentPosition / m_currentMax : -1;
}

double TFormProgress::OverallPercent() const
{
    if (m_stages <= 0)
        return 0;
    const double inStage = (m_phase + m_phaseDone) / m_phases;
    return qBound(0.0, 100.0 * (m_stage + inStage) / m_stages, 100.0);
}

void TFormProgress::Updated(bool now)
{
    // The window answers as often as it is drawn: pumping the events for every record cost more
    // than drawing it.
    if (now || m_drawInterval <= 0 || !m_sinceDraw.isValid() || m_sinceDraw.elapsed() >= m_drawInterval) {
        Redraw();
        QApplication::processEvents();
    }
}

void TFormProgress::Redraw()
{
    m_sinceDraw.start();
    m_conduit->setText(m_conduitText);
    m_account->setText(m_accountText);
    m_message->setText(m_messageText);
    // A step of unknown size ("Initializing ...", "Done.") shows an empty bar without a percentage.
    const int max = m_currentMax > 0 ? m_currentMax : 100;
    if (m_current->maximum() != max)
        m_current->setMaximum(max);
    m_current->setValue(m_currentMax > 0 ? m_currentPosition : 0);
    m_currentPercent->setText(PercentText(CurrentPercent()));
    m_overall->setValue(int(std::lround(OverallPercent() * OverallScale / 100)));
    m_overallPercent->setText(PercentText(OverallPercent()));
}

QString TFormProgress::ConduitText() const
{
    return m_conduitText;
}
QString TFormProgress::AccountText() const
{
    return m_accountText;
}
QString TFormProgress::MessageText() const
{
    return m_messageText;
}
QString TFormProgress::OverallPercentText() const
{
    return m_overallPercent->text();
}
QString TFormProgress::CurrentPercentText() const
{
    return m_currentPercent->text();
}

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
