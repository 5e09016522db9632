#pragma once
// "Detailed View": one long value of the record data view in full.
#include <QDialog>

class QPlainTextEdit;

class TFormXMLViewPopup : public QDialog {
    Q_OBJECT
public:
    explicit TFormXMLViewPopup(const QString& text, QWidget* parent = nullptr);
    QString Text() const;
    QPlainTextEdit* Memo() const { return m_memo; }

private:
    QPlainTextEdit* m_memo;
};
