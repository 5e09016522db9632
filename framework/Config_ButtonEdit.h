#pragma once
// A line edit with a "..." button beside it, for a path on a settings page; the page connects the
// button to its own chooser.
#include <QWidget>

class QLineEdit;
class QToolButton;

class TButtonEdit : public QWidget {
    Q_OBJECT
public:
    // ButtonTip: the button's tool tip, none when empty.
    explicit TButtonEdit(QWidget* parent = nullptr, const QString& buttonTip = QString());
    QString text() const;
    void setText(const QString& text);
    // Named "Edit" and "Button".
    QLineEdit* Edit = nullptr;
    QToolButton* Button = nullptr;
};
