/*
 * Drives the countdown dialog. A QTimer fires every TickMilliseconds, reads the time through
 * CurrentTime, hands it to the clock face to repaint, and compares it with EndTime. FormShow sets
 * EndTime from Interval when the program shows the dialog. The dialog ends with accept when the
 * time passes EndTime or Process Now is pressed, and with reject on Cancel Timer or Escape. Each
 * of these paths, and closeEvent, stops the timer first, so the timer does not keep ticking after
 * the dialog has ended.
 */
#include "Form_Timer.h"
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace {

// How often the clock and the time left are refreshed.
constexpr int TickMilliseconds = 250;

} // namespace

TClockFace::TClockFace(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(sizeHint());
}

void TClockFace::SetTime(TDateTime time)
{
    m_time = time;
    update();
}

void TClockFace::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawing uses a 200-unit square centred on the widget, scaled to the shorter side less 4
    // pixels; the fixed 150×150 face gives side 146 and a scale of 0.73.
    const double side = std::min(width(), height()) - 4;
    p.translate(width() / 2.0, height() / 2.0);
    p.scale(side / 200.0, side / 200.0);

    p.setPen(QPen(palette().color(QPalette::WindowText), 2));
    p.setBrush(palette().color(QPalette::Base));
    p.drawEllipse(QPointF(0, 0), 98, 98);
    // Sixty marks, one per 6 degrees; every fifth is an hour mark, thicker and starting at radius
    // 80 instead of 88. The rotations add up to a full 360 degrees, leaving the painter as it was.
    for (int i = 0; i < 60; ++i) {
        const bool hour = i % 5 == 0;
        p.setPen(QPen(palette().color(QPalette::WindowText), hour ? 3 : 1));
        p.drawLine(QPointF(0, hour ? -80 : -88), QPointF(0, -94));
        p.rotate(6);
    }

    int h = 0, m = 0, s = 0, ms = 0;
    DecodeTime(m_time, h, m, s, ms);
    // Each hand runs from 12 units behind the centre out to its length, inside save/restore so its
    // rotation does not carry over to the next hand.
    auto hand = [&](double degrees, double length, double width, const QColor& colour) {
        p.save();
        p.rotate(degrees);
        p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(0, 12), QPointF(0, -length));
        p.restore();
    };
    // Hour hand is 30 degrees per hour plus the minutes' share, e.g. 15:30 gives 30 * (3 + 0.5) =
    // 105 degrees; the second hand uses whole seconds only, so it jumps.
    hand(30.0 * ((h % 12) + m / 60.0), 50, 6, palette().color(QPalette::WindowText));
    hand(6.0 * (m + s / 60.0), 76, 4, palette().color(QPalette::WindowText));
    hand(6.0 * s, 84, 1.5, QColor(200, 0, 0));
    p.setBrush(palette().color(QPalette::WindowText));
    p.drawEllipse(QPointF(0, 0), 4, 4);
}

TFormTimer::TFormTimer(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormTimer"));
    setWindowTitle(QStringLiteral("Countdown Timer"));
    // A title bar without buttons: the dialog ends through its own two.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    auto* layout = new QVBoxLayout(this);
    // The dialog takes the size its contents ask for and cannot be resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_face = new TClockFace(this);
    m_face->setObjectName(QStringLiteral("JvClock1"));
    m_face->setFixedSize(150, 150);
    layout->addWidget(m_face, 0, Qt::AlignHCenter);

    m_remaining = new QLabel(this);
    m_remaining->setObjectName(QStringLiteral("Label1"));
    m_remaining->setAlignment(Qt::AlignCenter);
    QFont bold = m_remaining->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    m_remaining->setFont(bold);
    m_remaining->setStyleSheet(QStringLiteral("color: navy;"));
    // Room for the text before the first tick, so the dialog does not grow then.
    m_remaining->setMinimumWidth(QFontMetrics(bold).horizontalAdvance(QStringLiteral("Time Remaining : 00:00:00"))
                                 + 16);
    m_remaining->setMinimumHeight(QFontMetrics(bold).height() + 6);
    layout->addWidget(m_remaining);

    auto* buttons = new QHBoxLayout;
    m_processNow = new QPushButton(QStringLiteral("Process Now"), this);
    m_processNow->setObjectName(QStringLiteral("BitBtn2"));
    m_processNow->setToolTip(QStringLiteral("Run the processing cycle now"));
    m_cancel = new QPushButton(QStringLiteral("Cancel Timer"), this);
    m_cancel->setObjectName(QStringLiteral("BitBtn1"));
    m_cancel->setToolTip(QStringLiteral("Stop the timer"));
    // With no default button, Enter triggers neither Process Now nor Cancel Timer.
    m_processNow->setAutoDefault(false);
    m_cancel->setAutoDefault(false);
    buttons->addWidget(m_processNow);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);
    connect(m_processNow, &QPushButton::clicked, this, &TFormTimer::BitBtn2Click);
    connect(m_cancel, &QPushButton::clicked, this, &TFormTimer::BitBtn1Click);

    m_tick = new QTimer(this);
    m_tick->setInterval(TickMilliseconds);
    connect(m_tick, &QTimer::timeout, this, &TFormTimer::JvClock1GetTime);
}

TFormTimer::~TFormTimer() = default;

TDateTime TFormTimer::CurrentTime() const
{
    // Clock, when set, replaces Now() for every reading, including the one that fixes EndTime.
    return Clock ? Clock() : Now();
}

bool TFormTimer::ClockRunning() const
{
    return m_tick->isActive();
}

// EndTime is Interval minutes after now, in TDateTime days: Interval 90 gives now + 90/1440 = now
// + 0.0625, and Interval 0 or below counts as 1 minute. The face is set at once so it does not
// show its zero time until the first tick.
void TFormTimer::FormShow()
{
    // In days, as a double: the largest interval is a countdown that never ends, not an overflow.
    EndTime = CurrentTime() + std::max(1, Interval) / 1440.0;
    m_face->SetTime(CurrentTime());
    m_tick->start();
}

void TFormTimer::JvClock1GetTime()
{
    const TDateTime now = CurrentTime();
    m_face->SetTime(now);
    // EndTime zero or below means no countdown has been set, e.g. before FormShow, so the tick
    // only moves the clock.
    if (EndTime <= 0)
        return;
    // Once the time is strictly past EndTime the dialog ends with accept, the same result as
    // Process Now.
    if (now > EndTime) {
        m_tick->stop();
        accept();
        return;
    }
    // Whole days are not shown.
    m_remaining->setText(QStringLiteral("Time Remaining : ")
                         + FormatDateTime(QStringLiteral("hh:nn:ss"), EndTime - now));
}

void TFormTimer::BitBtn2Click()
{
    m_tick->stop();
    accept();
}

void TFormTimer::BitBtn1Click()
{
    m_tick->stop();
    QDialog::reject();
}

// Escape and other calls of reject come here and stop the clock, as Cancel Timer does.
void TFormTimer::reject()
{
    m_tick->stop();
    QDialog::reject();
}

void TFormTimer::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only a show requested by the program starts the countdown; a spontaneous show from the
    // window system keeps the EndTime already set.
    if (!event->spontaneous())
        FormShow();
}

void TFormTimer::closeEvent(QCloseEvent* event)
{
    // Stops the clock before the dialog closes by any route that raises a close event.
    m_tick->stop();
    QDialog::closeEvent(event);
}
