#pragma once
// The countdown dialog of the unattended loop: a clock, the time left until the next cycle, and
// "Process Now" (OK) and "Cancel Timer" (Cancel). It ends by itself with OK when the time is up.
#include "DateTime.h"
#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;
class QTimer;

// An analogue clock face showing the time it is given.
class TClockFace : public QWidget {
    Q_OBJECT
public:
    explicit TClockFace(QWidget* parent = nullptr);
    void SetTime(TDateTime time);
    TDateTime Time() const { return m_time; }
    QSize sizeHint() const override { return {150, 150}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TDateTime m_time = 0;
};

class TFormTimer : public QDialog {
    Q_OBJECT
public:
    explicit TFormTimer(QWidget* parent = nullptr);
    ~TFormTimer() override;

    TDateTime EndTime = 0;
    // Minutes, set before the dialog is shown; less than one counts as one.
    int Interval = 60;
    // The time now; Now() when unset (tests give a clock of their own).
    std::function<TDateTime()> Clock;

    // EndTime from now and Interval; the clock starts. Runs when the dialog is shown.
    void FormShow();
    // One tick of the clock: shows the time and the time left, or ends with OK when it is up.
    void JvClock1GetTime();
    void BitBtn2Click(); // "Process Now"
    void BitBtn1Click(); // "Cancel Timer"

    bool ClockRunning() const;
    QLabel* RemainingLabel() const { return m_remaining; }
    TClockFace* Face() const { return m_face; }
    QPushButton* ProcessNowButton() const { return m_processNow; }
    QPushButton* CancelButton() const { return m_cancel; }

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    TDateTime CurrentTime() const;
    TClockFace* m_face;
    QLabel* m_remaining;
    QPushButton* m_processNow;
    QPushButton* m_cancel;
    QTimer* m_tick;
};
