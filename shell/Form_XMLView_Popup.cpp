/*
 * Builds the read-only pop-up that shows one value in full. The text goes into a plain-text box
 * that fills the dialog with no margins and is painted in the tool-tip colours, and Text reads it
 * back from that box.
 */
#include "Form_XMLView_Popup.h"
#include <QPalette>
#include <QPlainTextEdit>
#include <QToolTip>
#include <QVBoxLayout>

TFormXMLViewPopup::TFormXMLViewPopup(const QString& text, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormXMLViewPopup"));
    setWindowTitle(QStringLiteral("Detailed View"));
    // A tool window with only a title bar and a close button.
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    resize(420, 260);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("Memo1"));
    m_memo->setReadOnly(true);
    m_memo->setPlainText(text);
    // The info-tip colours, as a tool tip would show the value.
    QPalette palette = m_memo->palette();
    palette.setColor(QPalette::Base, QToolTip::palette().color(QPalette::ToolTipBase));
    palette.setColor(QPalette::Text, QToolTip::palette().color(QPalette::ToolTipText));
    m_memo->setPalette(palette);
    layout->addWidget(m_memo);
}

QString TFormXMLViewPopup::Text() const
{
    return m_memo->toPlainText();
}
