#pragma once
// The progress window of a reload, a post or an unattended cycle: overall progress over the
// conduits and current progress inside one. It cannot be closed until its owner finishes it.
#include <QDialog>

class QLabel;
class QProgressBar;

class TFormProgress : public QDialog {
    Q_OBJECT
public:
    explicit TFormProgress(QWidget* parent = nullptr);
    ~TFormProgress() override;

    void SetOverall(int max, int position, const QString& conduitText);
    void SetCurrent(int max, int position, const QString& message, const QString& accountText);
    void Finish() { m_canClose = true; }
    bool CanClose() const { return m_canClose; }

    QProgressBar* OverallBar() const { return m_overall; }
    QProgressBar* CurrentBar() const { return m_current; }
    QString ConduitText() const;
    QString AccountText() const;
    QString MessageText() const;

    // The one progress window while it is shown; nullptr otherwise.
    static TFormProgress* Instance() { return s_instance; }

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    static TFormProgress* s_instance;
    bool m_canClose = false;
    QLabel* m_conduit;
    QLabel* m_account;
    QLabel* m_message;
    QProgressBar* m_current;
    QProgressBar* m_overall;
};
