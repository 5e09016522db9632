#pragma once
// The progress window of a reload, a post or an unattended cycle: overall progress over the
// conduits and current progress inside one. It cannot be closed until its owner finishes it.
//
// The bars show state kept here: every update records its numbers at once, and the bars, the
// percentages and the texts are redrawn from them at most once per DrawInterval (the first update
// of a stage and Finish always draw), so a conduit of many thousand records does not spend its
// time painting.
#include <QDialog>
#include <QElapsedTimer>

class QLabel;
class QProgressBar;

class TFormProgress : public QDialog {
    Q_OBJECT
public:
    explicit TFormProgress(QWidget* parent = nullptr);
    ~TFormProgress() override;

    // Stage Position (1-based) of Max has begun; 0 counts as the first.
    void SetOverall(int max, int position, const QString& conduitText);
    // The stage's work comes in Count phases (a reload scans the source, then the target; a cycle
    // also posts); the current bar's next steps belong to phase Index (0-based), and steps from
    // another plugin than the phase's own begin the next phase. One phase unless told.
    void SetPhase(int index, int count);
    void SetCurrent(int max, int position, const QString& message, const QString& accountText);
    void Finish();
    bool CanClose() const { return m_canClose; }

    // Least time between two redraws (200 ms unless set); 0 redraws on every update.
    void SetDrawInterval(int milliseconds) { m_drawInterval = milliseconds; }
    int DrawInterval() const { return m_drawInterval; }
    // Draws what the updates since the last drawing recorded.
    void Redraw();

    // The work done, 0 to 100, as recorded (not as last drawn): over every stage, and in the
    // current step (-1 while the step's size is not known).
    double OverallPercent() const;
    double CurrentPercent() const;

    QProgressBar* OverallBar() const { return m_overall; }
    QProgressBar* CurrentBar() const { return m_current; }
    QString ConduitText() const;
    QString AccountText() const;
    QString MessageText() const;
    QString OverallPercentText() const;
    QString CurrentPercentText() const;

    // The one progress window while it is shown; nullptr otherwise.
    static TFormProgress* Instance() { return s_instance; }

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Updated(bool now);

    static TFormProgress* s_instance;
    bool m_canClose = false;
    int m_drawInterval = 200;
    QElapsedTimer m_sinceDraw;
    // Recorded state.
    int m_stages = 0;
    int m_stage = 0; // 0-based stage under way
    int m_phases = 1;
    int m_phase = 0;
    double m_phaseDone = 0; // 0 to 1: the most of the current phase seen so far
    QString m_phaseAccount; // the plugin whose steps the phase counts
    int m_currentMax = 100;
    int m_currentPosition = 0;
    QString m_conduitText;
    QString m_accountText;
    QString m_messageText;

    QLabel* m_conduit;
    QLabel* m_account;
    QLabel* m_message;
    QProgressBar* m_current;
    QProgressBar* m_overall;
    QLabel* m_currentPercent;
    QLabel* m_overallPercent;
};
