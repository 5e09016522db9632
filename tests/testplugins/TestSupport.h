#pragma once
// What test programs share besides the test plugins: offscreen pictures of windows, kept in
// "screenshots" beside the test program to be looked at, and the rows of an SQLite file.
#include <QMap>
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

// Every row of every table of an SQLite file (opened read-only) by "table#rowid", its columns as
// "name=value" ("name=NULL" for a null), in column order.
using TSqliteDump = QMap<QString, QStringList>;
TSqliteDump SqliteDump(const QString& file);
// What changed from Before to After, one line each, in key order: "table#rowid column: old -> new",
// "table#rowid added: ..." and "table#rowid removed: ...".
QStringList DumpChanges(const TSqliteDump& before, const TSqliteDump& after);

// Body's result from a child process that runs as the user nobody when this one is the super-user
// (who may write anywhere); -1 when the child could not change user.
int InChildAsNobody(const std::function<int()>& body);
