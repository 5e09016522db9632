/*
 * Composes a stretching line edit and a fixed "..." tool button in a margin-free row; text() and
 * setText() pass straight through to the edit.
 */
#include "Config_ButtonEdit.h"
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

TButtonEdit::TButtonEdit(QWidget* parent, const QString& buttonTip) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    Edit = new QLineEdit(this);
    Edit->setObjectName(QStringLiteral("Edit"));
    Button = new QToolButton(this);
    Button->setObjectName(QStringLiteral("Button"));
    Button->setText(QStringLiteral("..."));
    if (!buttonTip.isEmpty())
        Button->setToolTip(buttonTip);
    layout->addWidget(Edit, 1);
    layout->addWidget(Button);
    // Focus given to the widget, for example through a caption's buddy link, goes to the edit.
    setFocusProxy(Edit);
}

QString TButtonEdit::text() const
{
    return Edit->text();
}

void TButtonEdit::setText(const QString& text)
{
    Edit->setText(text);
}
