#pragma once
// The screen documentation: a walk over a window that takes a picture of it and of every tab
// page, and collects the hints of its menu entries and controls; then one HTML page and one JPEG
// per window or page, "title.html" and an XML index that the help window lists under "Reference".
//
// Typical use:
//   TDocModel model;
//   DocumentForm(mainWindow, QStringLiteral("Main Screen"), model.AddPage());
//   WriteDocumentation(model, docsFolder, QString(), AppName());
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;
class TXmlElement;

struct TDocItem {
    QString Key; // the component's name
    QString Name;
    QString Description;
};

struct TDocPage {
    QString Name;
    QString Description;
    QByteArray Graphic; // JPEG
    std::vector<TDocItem> Menus;
    std::vector<TDocItem> Popups;
    std::vector<TDocItem> Controls;
    std::vector<std::unique_ptr<TDocPage>> Pages;
    TDocPage& AddPage();
};

// The documentation of a run: one page per window, in the order of the run.
struct TDocModel {
    std::vector<std::unique_ptr<TDocPage>> Pages;
    TDocPage& AddPage();
};

// A hint is "name|description": the name part is the text before the first "|" (Default when that
// is empty); the description the text after it, or the whole hint without one.
QString HintName(const QString& hint, const QString& def);
QString HintDescription(const QString& hint);
// A widget's hint: its tool tip, joined by "|" to its status tip when both are given and differ.
QString WidgetHint(const QWidget* widget);
// A caption without its mnemonic marks ("&&" is a plain "&").
QString StripMnemonic(const QString& caption);
// A name as a file name: every character other than a letter, digit, blank, "-", "_" or "." becomes
// "-" ("Categories / Accounts" -> "Categories - Accounts"); an empty name is "-".
QString DocFileName(const QString& name);

// Documents Control under Name into Page: its picture, its menus, and its controls; each tab page
// (and each page of a page stack) becomes a sub-page, made current for its picture. Hint is the
// description; the control's own hint when null.
void DocumentForm(QWidget* control, const QString& name, TDocPage& page, const QString* hint = nullptr);
void AddMenu(const QList<QAction*>& entries, std::vector<TDocItem>& list);
void AddMenuItem(QAction* item, const QString& path, std::vector<TDocItem>& list);
void AddControls(QWidget* control, std::vector<TDocItem>& list, TDocPage& page);
// The control as it looks now, on white, as a JPEG of quality 100.
QByteArray CaptureControlJPEG(QWidget* control);

// Writes "<Folder><ProgramName>/" (its plain files deleted first) with "title.html", the logo and
// every page, and the index "<Folder><ProgramName>.xml". Raises EFileError when a file cannot be
// written.
void WriteDocumentation(const TDocModel& model, const QString& folder, const QString& prefix,
                        const QString& programName);
