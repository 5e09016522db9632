#pragma once
// What test programs share besides the test plugins: offscreen pictures of windows, kept in
// "screenshots" beside the test program to be looked at, and the rows of an SQLite file.
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

// "<test program's folder>/screenshots/<name>", the folder made when missing.
QString ShotPath(const QString& name);
// The widget grabbed once pending events are handled, saved under Name; a failure fails the test.
void SaveShot(QWidget* widget, const QString& name);

// The rows a query gives on an SQLite file, opened read-only, each row's columns joined by "|"; a
// file that does not open or a query that fails fails the test.
QStringList SqliteRows(const QString& file, const QString& sql);

// Body's result from a child process that runs as the user nobody when this one is the super-user
// (who may write anywhere); -1 when the child could not change user.
int InChildAsNobody(const std::function<int()>& body);
