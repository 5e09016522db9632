#pragma once
// Offscreen pictures of windows, kept in "screenshots" beside the test program to be looked at.
#include <QString>

class QWidget;

// "<test program's folder>/screenshots/<name>", the folder made when missing.
QString ShotPath(const QString& name);
// The widget grabbed once pending events are handled, saved under Name; a failure fails the test.
void SaveShot(QWidget* widget, const QString& name);
