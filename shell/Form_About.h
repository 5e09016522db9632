#pragma once
// "Program Information" (About) and "Release Notes", both of the Help menu.
#include <QDialog>

class QLabel;
class QPlainTextEdit;

struct TProgramVersion {
    int Major = 0;
    int Minor = 0;
    int Release = 0;
    int Build = 0;
};
// The version this program was built as.
TProgramVersion BuildVersion();
// "Version %d.%1.1d%1.1d (Build %d)": 2.1.0 build 17 reads "Version 2.10 (Build 17)".
QString VersionText(const TProgramVersion& version);

class TFormAbout : public QDialog {
    Q_OBJECT
public:
    explicit TFormAbout(QWidget* parent = nullptr);

    QString SourceName;
    QString TargetName;
    TProgramVersion Version = BuildVersion();

    // Fills the labels; runs when the window is shown.
    void FormShow();
    QLabel* NameLabel() const { return m_name; }
    QLabel* VersionLabel() const { return m_version; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* m_name;
    QLabel* m_version;
};

// "<program folder><program name>.txt".
QString ReleaseNotesFileName();

class TFormReleaseNotes : public QDialog {
    Q_OBJECT
public:
    explicit TFormReleaseNotes(QWidget* parent = nullptr);
    // Reads the release notes file into the memo; runs when the window is shown.
    void FormShow();
    QPlainTextEdit* Memo() const { return m_memo; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPlainTextEdit* m_memo;
};
