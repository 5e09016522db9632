/*
 * Shows a modal message box over the active window, with its icon and title chosen by the message
 * type. One table maps the prompt's button bits and result codes to Qt's standard buttons and
 * back, so each of its seven buttons is converted both ways by the same entries.
 */
#include "MessageBoxPrompt.h"
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

int TMessageBoxPrompt::MessageDlg(const QString& msg, TMsgDlgType type, int buttons, int defaultResult)
{
    QMessageBox box(QApplication::activeWindow());
    box.setText(msg);
    switch (type) {
    case mtWarning:
        box.setIcon(QMessageBox::Warning);
        box.setWindowTitle(QStringLiteral("Warning"));
        break;
    case mtError:
        box.setIcon(QMessageBox::Critical);
        box.setWindowTitle(QStringLiteral("Error"));
        break;
    case mtInformation:
        box.setIcon(QMessageBox::Information);
        box.setWindowTitle(QStringLiteral("Information"));
        break;
    case mtConfirmation:
        box.setIcon(QMessageBox::Question);
        box.setWindowTitle(QStringLiteral("Confirm"));
        break;
    case mtCustom: box.setWindowTitle(QApplication::applicationName()); break;
    }
    struct Map {
        int bit;
        QMessageBox::StandardButton button;
        int result;
    };
    static const Map map[] = {
        {mbYes, QMessageBox::Yes, mrYes},
        {mbNo, QMessageBox::No, mrNo},
        {mbOK, QMessageBox::Ok, mrOk},
        {mbCancel, QMessageBox::Cancel, mrCancel},
        {mbAbort, QMessageBox::Abort, mrAbort},
        {mbRetry, QMessageBox::Retry, mrRetry},
        {mbIgnore, QMessageBox::Ignore, mrIgnore},
    };
    QMessageBox::StandardButtons set;
    for (const Map& m : map)
        if (buttons & m.bit)
            set |= m.button;
    // When no known bit was asked for, the box still gets an OK button so it can be closed.
    if (!set)
        set = QMessageBox::Ok;
    box.setStandardButtons(set);
    // A default is set only when its button was also asked for; otherwise none is set here.
    for (const Map& m : map)
        if (m.result == defaultResult && (buttons & m.bit))
            box.setDefaultButton(m.button);
    const int answer = box.exec();
    for (const Map& m : map)
        if (m.button == answer)
            return m.result;
    // An answer outside the table counts as Cancel when Cancel was offered, and as no result
    // otherwise.
    return buttons & mbCancel ? mrCancel : mrNone;
}
