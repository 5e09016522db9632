// The countdown dialog on a clock of the test's own, and the loop of countdowns and cycles.
#include "Form_Timer.h"
#include "queues_fixture.h"
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <climits>

namespace {

// The test's clock starts here. Every countdown and end time below is measured from this moment.
const TDateTime Start9am = EncodeDate(2024, 3, 4) + EncodeTime(9, 0, 0, 0);

TDateTime Seconds(double seconds)
{
    // TDateTime counts in days, so seconds are divided by 86400: 600 seconds is 600 / 86400, about
    // 0.00694 of a day.
    return seconds / 86400.0;
}

} // namespace

TEST(CountdownDialog, ShowsTheTimeLeftWithoutWholeDaysAndEndsWhenItIsUp)
{
    // The interval is in minutes. A label of 01:00:00 for 60 minutes shows this.
    const struct {
        const char* name;
        int interval;
        double after; // seconds after the dialog was shown
        // A null label means the countdown ran out and the dialog closed as accepted.
        const char* shown; // the label, or null when the dialog has ended with OK
    } cases[] = {
        {"an hour", 60, 0, "Time Remaining : 01:00:00"},
        {"25 hours show about one", 1500, 0, "Time Remaining : 01:00:00"},
        {"25 hours, an hour on", 1500, 3600, "Time Remaining : 00:00:00"},
        {"interval 0 is a minute", 0, 0, "Time Remaining : 00:01:00"},
        {"a negative interval is a minute", -30, 0, "Time Remaining : 00:01:00"},
        {"one second left", 60, 3599, "Time Remaining : 00:00:01"},
        {"time is up", 60, 3601, nullptr},
        {"a minute is up", 0, 61, nullptr},
        {"the largest interval", INT_MAX, 86400.0 * 365 * 1000, "Time Remaining : 02:07:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TDateTime now = Start9am;
        TFormTimer dialog;
        dialog.Interval = c.interval;
        // Captured by reference, so moving now at 413 moves the dialog's time too.
        dialog.Clock = [&] { return now; };
        dialog.show();
        EXPECT_TRUE(dialog.ClockRunning());
        // The label stays empty until the first tick.
        EXPECT_EQ(dialog.RemainingLabel()->text(), QString());
        now += Seconds(c.after);
        // The clock's tick, called by hand instead of waiting on a timer. It updates both the face
        // and the label, or ends the dialog.
        dialog.JvClock1GetTime();
        EXPECT_EQ(dialog.Face()->Time(), now);
        if (c.shown) {
            EXPECT_EQ(dialog.RemainingLabel()->text(), QLatin1String(c.shown));
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_TRUE(dialog.ClockRunning());
        } else {
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_FALSE(dialog.isVisible());
            EXPECT_FALSE(dialog.ClockRunning());
        }
    }
}

TEST(CountdownDialog, ButtonsAndClosingStopTheClock)
{
    const struct {
        const char* name;
        std::function<void(TFormTimer&)> act;
        int result;
    } cases[] = {
        {"Process Now", [](TFormTimer& d) { d.ProcessNowButton()->click(); }, QDialog::Accepted},
        {"Cancel Timer", [](TFormTimer& d) { d.CancelButton()->click(); }, QDialog::Rejected},
        {"Escape", [](TFormTimer& d) { d.reject(); }, QDialog::Rejected},
        {"closed", [](TFormTimer& d) { d.close(); }, QDialog::Rejected},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFormTimer dialog;
        dialog.show();
        ASSERT_TRUE(dialog.ClockRunning());
        c.act(dialog);
        EXPECT_FALSE(dialog.ClockRunning());
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), c.result);
    }
}

class CountdownLoop : public QueuesTest {
protected:
    // Answers every countdown dialog with Answer(n, dialog), n counting from 1; the dialog is shown
    // first, so its countdown starts.
    void AnswerCountdowns(TFormMain* form, std::function<void(int, TFormTimer&)> answer)
    {
        // End times come from this clock, so a test moves m_now to place each countdown.
        form->Clock = [this] { return m_now; };
        form->ExecDialog = [this, answer](QDialog& dialog) {
            auto* timer = dynamic_cast<TFormTimer*>(&dialog);
            EXPECT_NE(timer, nullptr);
            if (!timer)
                return int(QDialog::Rejected);
            timer->show();
            // Recorded before the answer runs, so n is 1 for the first dialog.
            m_endTimes << timer->EndTime;
            answer(int(m_endTimes.size()), *timer);
            // A dialog the answer left open is closed with BitBtn1Click. In these tests that ends
            // the loop: the third countdown below and the one in StartsBySetting both stop there.
            if (timer->isVisible())
                timer->BitBtn1Click();
            return timer->result();
        };
    }
    // One ActSess row appears per cycle run, so this counts the cycles run so far.
    int Sessions(TFormMain* form) { return Rows(form, QStringLiteral("SELECT ID FROM ActSess")).size(); }

    TDateTime m_now = Start9am;
    QList<TDateTime> m_endTimes;
};

TEST_F(CountdownLoop, ProcessNowRunsACycleThenAFullCountdown)
{
    UseKinds(QStringLiteral("Invoice"));
    WriteSettings(QStringLiteral("[Timer]\r\nInterval=30\r\n"));
    AddInvoice(QStringLiteral("INV-1"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("Harbourside"),
               Start9am, 100);
    TFormMain* form = Start();
    ASSERT_TRUE(form->Started());
    QList<int> sessionsSeen;
    // First dialog: ten minutes pass, then BitBtn2Click runs a cycle at once. Second dialog: a new
    // invoice is added and the clock passes the 30-minute end, so the tick ends the countdown and
    // a second cycle runs. The third dialog gets no answer and is closed.
    AnswerCountdowns(form, [&](int n, TFormTimer& timer) {
        sessionsSeen << Sessions(form);
        if (n == 1) {
            m_now += Seconds(600);
            timer.BitBtn2Click();
        } else if (n == 2) {
            AddInvoice(QStringLiteral("INV-2"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("Kestrel"),
                       Start9am, 200);
            m_now += Seconds(30 * 60 + 1);
            timer.JvClock1GetTime();
        }
    });
    form->StartTimer1Click();

    ASSERT_EQ(m_endTimes.size(), 3);
    // The first countdown ends 1800 seconds after the start.
    EXPECT_DOUBLE_EQ(m_endTimes[0], Start9am + Seconds(30 * 60));
    // A full countdown from the end of the cycle, not the rest of the old one.
    EXPECT_DOUBLE_EQ(m_endTimes[1], Start9am + Seconds(600 + 30 * 60));
    // Sessions are counted as each dialog opens: none before the first cycle, one before the
    // second, two before the third.
    EXPECT_EQ(sessionsSeen, (QList<int>{0, 1, 2}));
    // Each cycle's session posts only the invoice that was new to it.
    EXPECT_EQ(Rows(form, QStringLiteral("SELECT Session, Name FROM ActLog ORDER BY ID")),
              (QStringList{QStringLiteral("1|Invoice 1 to Harbourside"), QStringLiteral("2|Invoice 2 to Kestrel")}));
}

TEST_F(CountdownLoop, StartsBySettingAfterStartUpAndStopsOnCancel)
{
    WriteSettings(QStringLiteral("[Timer]\r\nEnabled=1\r\nInterval=15\r\n"));
    TFormMain* form = Start();
    ASSERT_TRUE(form->Started());
    AnswerCountdowns(form, [](int, TFormTimer&) {});
    // The timer event after start-up begins the loop because Enabled=1. The unanswered dialog is
    // closed, so no cycle runs.
    form->Timer1Timer();
    ASSERT_EQ(m_endTimes.size(), 1);
    EXPECT_DOUBLE_EQ(m_endTimes[0], Start9am + Seconds(15 * 60));
    EXPECT_EQ(Sessions(form), 0);
}

TEST_F(CountdownLoop, Screenshot)
{
    WriteSettings(QStringLiteral("[Timer]\r\nInterval=60\r\n"));
    TFormMain* form = Start();
    ASSERT_TRUE(form->Started());
    form->resize(900, 600);
    form->show();
    m_now = EncodeDate(2024, 3, 4) + EncodeTime(10, 8, 0, 0);
    AnswerCountdowns(form, [&](int, TFormTimer& timer) {
        // 17 minutes 25 seconds is 1045 seconds. Of a 60-minute countdown 2555 seconds remain,
        // which is 42 minutes 35 seconds.
        m_now += Seconds(17 * 60 + 25);
        timer.JvClock1GetTime();
        EXPECT_EQ(timer.RemainingLabel()->text(), QStringLiteral("Time Remaining : 00:42:35"));
        // Lets the label repaint before the dialog is grabbed.
        QApplication::processEvents();
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
        QDir().mkpath(folder);
        const QPixmap picture = timer.grab();
        EXPECT_TRUE(picture.save(folder + QStringLiteral("/countdown_timer.png")));
        EXPECT_GT(picture.width(), 200);
    });
    form->StartTimer1Click();
    EXPECT_EQ(m_endTimes.size(), 1);
}
