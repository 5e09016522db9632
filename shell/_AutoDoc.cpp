/*
 * Builds a reference from live widgets and writes it out as HTML pages plus an XML index.
 * DocumentForm fills a TDocPage with a picture, the menu bar and popup entries, and each hinted
 * control, recursing through DocumentChildren and AddControls. Tab and stacked pages become
 * sub-pages, each made current in turn so its picture shows it. WriteDocumentation empties the
 * output folder and writes a title page and logo. It then calls WritePage for each page, which
 * writes the page's JPEG and HTML, recurses into sub-pages and mirrors the tree in the index.
 * UniqueBase keeps every file name distinct across the run.
 */
#include "_AutoDoc.h"
#include "Errors.h"
#include "Form_Help.h"
#include "Xml.h"
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

// Sub-pages are owned through unique_ptr, so the returned reference stays valid when later AddPage
// calls grow the vector.
TDocPage& TDocPage::AddPage()
{
    Pages.push_back(std::make_unique<TDocPage>());
    return *Pages.back();
}

TDocPage& TDocModel::AddPage()
{
    Pages.push_back(std::make_unique<TDocPage>());
    return *Pages.back();
}

// The name is the text before the first '|', or the whole hint when there is none. A leading bar
// or an empty hint gives def instead: "Save|Writes the file" gives "Save", while "|Writes the
// file" gives def.
QString HintName(const QString& hint, const QString& def)
{
    const int bar = hint.indexOf(QLatin1Char('|'));
    if (bar == 0)
        return def;
    const QString name = bar < 0 ? hint : hint.left(bar);
    return name.isEmpty() ? def : name;
}

// The text after the first '|'; a hint without a bar serves as both name and description.
QString HintDescription(const QString& hint)
{
    const int bar = hint.indexOf(QLatin1Char('|'));
    return bar < 0 ? hint : hint.mid(bar + 1);
}

// Tool tip and status tip are joined as "tip|status" so that HintName takes the tip and
// HintDescription the status tip. When either one is empty, or both are equal, the other is
// returned alone.
QString WidgetHint(const QWidget* widget)
{
    const QString tip = widget->toolTip();
    const QString status = widget->statusTip();
    if (tip.isEmpty())
        return status;
    if (status.isEmpty() || status == tip)
        return tip;
    return tip + QLatin1Char('|') + status;
}

// A single '&' is dropped and "&&" becomes one '&'. For example, "Save && &Exit" becomes "Save &
// Exit", and a trailing lone '&' disappears.
QString StripMnemonic(const QString& caption)
{
    QString out;
    for (int i = 0; i < caption.size(); ++i) {
        if (caption.at(i) != QLatin1Char('&'))
            out += caption.at(i);
        else if (i + 1 < caption.size() && caption.at(i + 1) == QLatin1Char('&'))
            out += caption.at(++i);
    }
    return out;
}

// Every character other than a letter, digit, blank, '-', '_' or '.' becomes '-'; for example,
// "In/Out" becomes "In-Out".
QString DocFileName(const QString& name)
{
    QString out = name;
    for (QChar& c : out)
        if (!c.isLetterOrNumber() && c != QLatin1Char(' ') && c != QLatin1Char('-') && c != QLatin1Char('_')
            && c != QLatin1Char('.'))
            c = QLatin1Char('-');
    // A name of dots alone would climb out of the folder.
    if (out.isEmpty() || out.count(QLatin1Char('.')) == out.size())
        out = QStringLiteral("-");
    return out;
}

namespace {

// Controls whose children are their own parts, not controls of the window.
bool IsLeaf(const QWidget* w)
{
    // QScrollArea is itself a QAbstractScrollArea, but its content widget holds real controls, so
    // it is excluded before the leaf test.
    if (qobject_cast<const QScrollArea*>(w))
        return false;
    return qobject_cast<const QAbstractScrollArea*>(w) || qobject_cast<const QComboBox*>(w)
        || qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QLineEdit*>(w)
        || qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QTabBar*>(w)
        || qobject_cast<const QMenuBar*>(w) || qobject_cast<const QLabel*>(w) || qobject_cast<const QAbstractSlider*>(w)
        || qobject_cast<const QProgressBar*>(w);
}

// ButtonCaption's static_cast is only valid after this returns true, since both classes derive
// from QAbstractButton.
bool IsButtonWithCaption(const QWidget* w)
{
    return qobject_cast<const QPushButton*>(w) || qobject_cast<const QToolButton*>(w);
}

QString ButtonCaption(const QWidget* w)
{
    return StripMnemonic(static_cast<const QAbstractButton*>(w)->text());
}

// The tab pages of a tab control, or the pages of a page stack, each made current for its picture
// and documented as a sub-page; the page shown before is shown again.
void DocumentPages(QWidget* pages, TDocPage& page)
{
    // Hidden tabs are skipped. processEvents lets each newly current page lay out and paint before
    // its picture is taken. The tab's tool tip is passed as the page hint, and the previous tab is
    // restored at the end.
    if (auto* tabs = qobject_cast<QTabWidget*>(pages)) {
        const int shown = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
            if (!tabs->isTabVisible(i))
                continue;
            tabs->setCurrentIndex(i);
            QApplication::processEvents();
            const QString hint = tabs->tabToolTip(i);
            DocumentForm(tabs->widget(i), StripMnemonic(tabs->tabText(i)), page.AddPage(), &hint);
        }
        tabs->setCurrentIndex(shown);
        return;
    }
    // Stack pages are all documented, with no visibility check. Each page's caption is its window
    // title, or its object name when the title is empty.
    auto* stack = qobject_cast<QStackedWidget*>(pages);
    if (!stack)
        return;
    const int shown = stack->currentIndex();
    for (int i = 0; i < stack->count(); ++i) {
        QWidget* w = stack->widget(i);
        stack->setCurrentIndex(i);
        QApplication::processEvents();
        const QString caption = w->windowTitle().isEmpty() ? w->objectName() : w->windowTitle();
        DocumentForm(w, StripMnemonic(caption), page.AddPage());
    }
    stack->setCurrentIndex(shown);
}

// Without the parent check, a tab control's own stack would be documented a second time as a
// separate page control.
bool IsPageControl(const QWidget* w)
{
    // A tab control's own page stack belongs to it.
    return qobject_cast<const QTabWidget*>(w)
        || (qobject_cast<const QStackedWidget*>(w) && !qobject_cast<const QTabWidget*>(w->parentWidget()));
}

// The order of checks matters: a page control becomes sub-pages, a scroll area documents only its
// content widget, and a leaf stops the walk. Otherwise visible child widgets are walked. Windows
// and menu bars are skipped, since DocumentForm already covers menu bars.
void DocumentChildren(QWidget* control, std::vector<TDocItem>& list, TDocPage& page)
{
    if (IsPageControl(control)) {
        DocumentPages(control, page);
        return;
    }
    if (auto* area = qobject_cast<QScrollArea*>(control)) {
        if (area->widget())
            AddControls(area->widget(), list, page);
        return;
    }
    if (IsLeaf(control))
        return;
    for (QObject* child : control->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w || w->isWindow() || w->isHidden() || qobject_cast<QMenuBar*>(w))
            continue;
        if (IsPageControl(w))
            DocumentPages(w, page);
        else
            AddControls(w, list, page);
    }
}

// The lines are joined with '\n' and end with one, then written as UTF-8. Any open, write or flush
// failure throws with the native path and the file's error text.
void WriteLines(const QString& fileName, const QStringList& lines)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8()) < 0 || !file.flush())
        throw Exception(QStringLiteral("Unable to write ") + QDir::toNativeSeparators(fileName) + QStringLiteral(" : ")
                        + file.errorString());
}

void WriteBytes(const QString& fileName, const QByteArray& bytes)
{
    QFile file(fileName);
    // Besides open and flush, a short write counts as failure too.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush())
        throw Exception(QStringLiteral("Unable to write ") + QDir::toNativeSeparators(fileName) + QStringLiteral(" : ")
                        + file.errorString());
}

// Encodes the image to JPEG in memory at quality 100.
QByteArray Jpeg(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpg");
    writer.setQuality(100);
    writer.write(image);
    return bytes;
}

// JPEG has no alpha, so the picture is drawn onto white RGB32 and transparent parts come out
// white. The size is raised to at least 1x1, so an empty grab still gives an image.
QImage OnWhite(const QPixmap& picture, QSize size)
{
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.drawPixmap(0, 0, picture);
    return image;
}

// Base names are unique within a run: a second page of the same name would overwrite the first.
QString UniqueBase(const QString& base, QSet<QString>& used)
{
    // Names are compared in lower case, so "Main" and "main" count as the same. With "Main" taken,
    // the next calls return "Main-2", then "Main-3".
    QString name = base;
    for (int n = 2; used.contains(name.toLower()); ++n)
        name = base + QLatin1Char('-') + QString::number(n);
    used.insert(name.toLower());
    return name;
}

// An empty item list adds nothing to the page, not even its heading.
void AddTable(QStringList& lines, const QString& heading, const std::vector<TDocItem>& items)
{
    if (items.empty())
        return;
    lines << heading << QStringLiteral("<TABLE>") << QStringLiteral("<TR>") << QStringLiteral("<TD>Item</TD>")
          << QStringLiteral("<TD>Description</TD>") << QStringLiteral("</TR>");
    for (const TDocItem& item : items)
        lines << QStringLiteral("<TR>") << QStringLiteral("<TD>") + HtmlText(item.Name) + QStringLiteral("</TD>")
              << QStringLiteral("<TD>") + HtmlText(item.Description) + QStringLiteral("</TD>")
              << QStringLiteral("</TR>");
    lines << QStringLiteral("</TABLE>");
}

void WritePage(const TDocPage& page, const QString& folder, const QString& subFolder, TXmlElement& index,
               const QString& base, QSet<QString>& used)
{
    // The index's FILENAME is relative to the root folder, while stem is the full path the page's
    // files are written to; folder ends with '/'.
    index.Add(QStringLiteral("NAME"), page.Name);
    index.Add(QStringLiteral("FILENAME"), subFolder + QLatin1Char('/') + base + QStringLiteral(".html"));
    const QString stem = folder + subFolder + QLatin1Char('/') + base;

    QStringList lines{QStringLiteral("<HTML>"),
                      QStringLiteral("<HEAD>"),
                      QStringLiteral("<TITLE>") + HtmlText(page.Name) + QStringLiteral("</TITLE>"),
                      QStringLiteral("</HEAD>"),
                      QStringLiteral("<BODY>"),
                      QStringLiteral("<H1>") + HtmlText(page.Name) + QStringLiteral(" Reference</H1>")};
    WriteBytes(stem + QStringLiteral(".jpg"), page.Graphic);
    // In a paragraph of its own: the help window's browser would put it on the heading's line.
    lines << QStringLiteral("<P><IMG SRC=\"") + HtmlText(base) + QStringLiteral(".jpg\" /></P>");
    AddTable(lines, QStringLiteral("<H2>Main Menu Options</H2>"), page.Menus);
    AddTable(lines, QStringLiteral("<H2>Screen Features</H2>"), page.Controls);
    AddTable(lines, QStringLiteral("<H2>Popup Menu Options</H2>"), page.Popups);

    // Each sub-page base is the parent base, a dot and the cleaned sub-page name, for example
    // "Main.Options". It is made unique before the link is written, so the link and the file
    // written by the recursive call agree.
    if (!page.Pages.empty()) {
        lines << QStringLiteral("<H2>References</H2>") << QStringLiteral("<TABLE>") << QStringLiteral("<TR>")
              << QStringLiteral("<TD>Screen</TD>") << QStringLiteral("<TD>Description</TD>") << QStringLiteral("</TR>");
        for (const auto& sub : page.Pages) {
            const QString subBase = UniqueBase(base + QLatin1Char('.') + DocFileName(sub->Name), used);
            // Relative, so that the documentation still links when its folder moves.
            lines << QStringLiteral("<TR>")
                  << QStringLiteral("<TD><A HREF=\"") + HtmlText(subBase) + QStringLiteral(".html\">")
                    + HtmlText(sub->Name) + QStringLiteral("</A></TD>")
                  << QStringLiteral("<TD>") + HtmlText(sub->Description) + QStringLiteral("</TD>")
                  << QStringLiteral("</TR>");
            WritePage(*sub, folder, subFolder, *index.Add(QStringLiteral("PAGE")), subBase, used);
        }
        lines << QStringLiteral("</TABLE>");
    }
    lines << QStringLiteral("</BODY>") << QStringLiteral("</HTML>");
    WriteLines(stem + QStringLiteral(".html"), lines);
}

} // namespace

void DocumentForm(QWidget* control, const QString& name, TDocPage& page, const QString* hint)
{
    page.Name = name;
    // An explicit hint, such as a tab's tool tip, wins over the widget's own tips.
    page.Description = HintDescription(hint ? *hint : WidgetHint(control));
    page.Graphic = CaptureControlJPEG(control);
    // Only direct children are searched, so menus belonging to nested widgets are not taken as
    // this page's.
    for (QMenuBar* bar : control->findChildren<QMenuBar*>(Qt::FindDirectChildrenOnly))
        AddMenu(bar->actions(), page.Menus);
    for (QMenu* popup : control->findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
        AddMenu(popup->actions(), page.Popups);
    DocumentChildren(control, page.Controls, page);
}

void AddMenu(const QList<QAction*>& entries, std::vector<TDocItem>& list)
{
    for (QAction* entry : entries)
        AddMenuItem(entry, QString(), list);
}

void AddMenuItem(QAction* item, const QString& path, std::vector<TDocItem>& list)
{
    // A separator or an invisible entry is skipped together with its whole submenu.
    if (item->isSeparator() || !item->isVisible())
        return;
    const QString caption = StripMnemonic(item->text());
    // Nested captions are joined as a path, for example "File / Save".
    const QString itemPath = path.isEmpty() ? caption : path + QStringLiteral(" / ") + caption;
    // The item key is the action's object name, else its submenu's object name, else its caption.
    QString key = item->objectName();
    if (key.isEmpty() && item->menu())
        key = item->menu()->objectName();
    if (key.isEmpty())
        key = caption;
    // The tool tip of an action defaults to its caption; the hint is its status tip.
    const QString hint = item->statusTip();
    // An entry without a status tip is left out of the list, but its submenu is still walked.
    if (!hint.isEmpty())
        list.push_back({key, itemPath.isEmpty() ? key : itemPath, hint});
    if (QMenu* menu = item->menu())
        for (QAction* sub : menu->actions())
            AddMenuItem(sub, itemPath, list);
}

void AddControls(QWidget* control, std::vector<TDocItem>& list, TDocPage& page)
{
    const QString hint = WidgetHint(control);
    if (!hint.isEmpty()) {
        QString name, description;
        // A captioned button is named by its caption and described by the whole combined hint,
        // which is not split at '|'.
        if (IsButtonWithCaption(control) && !ButtonCaption(control).isEmpty()) {
            name = ButtonCaption(control);
            description = hint;
        } else {
            name = HintName(hint, control->objectName());
            description = HintDescription(hint);
        }
        // A blank name or description drops this entry, but the control's children are still
        // documented.
        if (!name.trimmed().isEmpty() && !description.trimmed().isEmpty())
            list.push_back({control->objectName(), name, description});
    }
    DocumentChildren(control, list, page);
}

QByteArray CaptureControlJPEG(QWidget* control)
{
    // The repaint and processEvents make the picture current. Dividing by the device pixel ratio
    // sizes the white canvas in logical pixels.
    control->repaint();
    QApplication::processEvents();
    const QPixmap picture = control->grab();
    return Jpeg(OnWhite(picture, picture.size() / picture.devicePixelRatio()));
}

void WriteDocumentation(const TDocModel& model, const QString& folder, const QString& prefix,
                        const QString& programName)
{
    // root always ends with '/', so the paths built from it need no further separator.
    const QString root = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    const QString pages = root + programName + QLatin1Char('/');
    if (!QDir().mkpath(pages))
        throw Exception(QStringLiteral("Unable to create the folder ") + QDir::toNativeSeparators(pages));
    // Plain files only: sub-folders and hidden files stay.
    QDir dir(pages);
    // Only plain files are removed, so pages from an earlier run with no counterpart now do not
    // linger.
    for (const QString& name : dir.entryList(QDir::Files))
        dir.remove(name);

    WriteLines(pages + QStringLiteral("title.html"),
               {QStringLiteral("<HTML>"), QStringLiteral("<HEAD>"), QStringLiteral("</HEAD>"), QStringLiteral("<BODY>"),
                QStringLiteral("<TABLE WIDTH=\"100%\">"), QStringLiteral("<TR>"),
                QStringLiteral("<TD><IMG SRC=\"corvane.jpg\" HEIGHT=\"80px\"/></TD>"),
                QStringLiteral("<TD WIDTH=100% ALIGN=\"RIGHT\" VALIGN=\"MIDDLE\"><H1>Reference</H1></TD>"),
                QStringLiteral("</TR>"), QStringLiteral("</TABLE>"), QStringLiteral("</BODY>"),
                QStringLiteral("</HTML>")});
    // The folder was just emptied: the logo title.html shows comes with it again.
    Q_INIT_RESOURCE(shell);
    // The logo is written beside title.html, which refers to it by that file name.
    const QPixmap logo(QStringLiteral(":/shell/Corvane.png"));
    WriteBytes(pages + QStringLiteral("corvane.jpg"), Jpeg(OnWhite(logo, logo.size())));

    TXmlDocument index;
    TXmlElement& top = index.Root();
    top.SetName(QStringLiteral("PAGE"));
    top.Add(QStringLiteral("NAME"), QStringLiteral("Reference"));
    top.Add(QStringLiteral("FILENAME"), programName + QStringLiteral("/title.html"));
    // The two fixed files' base names are reserved, so no page can overwrite them.
    QSet<QString> used{QStringLiteral("title"), QStringLiteral("corvane")};
    for (const auto& page : model.Pages) {
        const QString name = DocFileName(page->Name);
        // A non-empty prefix is joined to each top page name with a dot before the name is made
        // unique.
        const QString base = UniqueBase(prefix.isEmpty() ? name : prefix + QLatin1Char('.') + name, used);
        WritePage(*page, root, programName, *top.Add(QStringLiteral("PAGE")), base, used);
    }
    // The index is saved beside the pages folder as "<programName>.xml", matching the
    // root-relative FILENAME entries.
    index.SaveToFile(root + programName + QStringLiteral(".xml"));
}
