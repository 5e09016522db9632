#pragma once
// "Help Topics": a browser over the HTML pages of the documentation folder. The index tree is
// built from the folder (the pages of "General", their sub-folders, and each plugin's page of the
// same name beside them) and from the index of the generated screen documentation; a page's tags
// (<#SOURCENAME>, <#CAPABILITIES ACCOUNT="MYOB"> ...) are filled in before it is shown.
#include <QDialog>
#include <QHash>
#include <QStringList>
#include <QTextBrowser>
#include <functional>
#include <memory>
#include <vector>

class QAudioOutput;
class QLabel;
class QMediaPlayer;
class QPrinter;
class QPushButton;
class QVideoWidget;
class QStatusBar;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class TAccount;
class TXmlElement;

// The title of a page's file name: extension and leading digits removed, trimmed, each word with
// a capital first letter and the rest small ("01 setup GUIDE.html" -> "Setup Guide").
QString PageTitle(const QString& fileName);
// Prefix.N, or N alone when Prefix is blank.
QString MakeNumber(const QString& prefix, int n);
// The local path of a page address: "file://" removed, "%hh" and "+" decoded. False (the address
// is refused) when a "%" is not followed by two hexadecimal digits.
bool DecodeHelpUrl(const QString& url, QString& path);
// Replaces every tag "<#NAME PARAM="value" ...>" by Producer's answer; tag and parameter names are
// given in upper case.
QString ReplaceTags(const QString& text,
                    const std::function<QString(const QString& tag, const QHash<QString, QString>& params)>& producer);
// Values inside HTML text and attributes.
QString HtmlText(const QString& text);

// The videos and the background sound a page asks for, which the text browser does not play:
// <video src>, <source src> inside a video, <embed src> and <img dynsrc> of a video file, and
// <bgsound src> (or <audio autoplay src>). Addresses as written in the page.
struct TPageMedia {
    QStringList Videos;
    QString Sound;
    int SoundLoops = 1; // -1: until the page is left
};
TPageMedia FindPageMedia(const QString& html);

// Shows pages from their text; resources (pictures) are read from the page's own folder.
class THelpBrowser : public QTextBrowser {
    Q_OBJECT
public:
    using QTextBrowser::QTextBrowser;
    // Folder ending in "/" against which relative addresses resolve.
    void SetBaseFolder(const QString& folder) { m_base = folder; }
    const QString& BaseFolder() const { return m_base; }
    // A relative address resolved against the base folder; others as they stand.
    QUrl Resolve(const QUrl& url) const;
    QVariant loadResource(int type, const QUrl& name) override;

private:
    QString m_base;
};

class TFormHelp : public QDialog {
    Q_OBJECT
public:
    // DocsFolder: the documentation folder ("/" is added when missing). Plugins may be null.
    TFormHelp(TAccount* source, TAccount* target, const QString& docsFolder, QWidget* parent = nullptr);
    ~TFormHelp() override;

    TAccount* Source() const { return m_source; }
    TAccount* Target() const { return m_target; }
    const QString& DocsFolder() const { return m_docsFolder; }
    // One full path and one section number per tree node, in tree order (top to bottom).
    const QStringList& Files() const { return m_files; }
    const QStringList& Numbers() const { return m_numbers; }
    QString Title(int position) const;

    // Builds the tree and shows its first page; runs when the window is shown.
    void FormShow();
    void tvIndexClick();
    // Shows a page given by path or "file:" address; anything that cannot be shown leaves the
    // browser as it was.
    void ShowPage(const QString& url);
    // The text for a tag of a page.
    QString ProducerHTMLTag(const QString& tag, const QHash<QString, QString>& params) const;
    void Print1Click();
    void ToolButton7Click(); // "Setup"
    // Every page in one document, each on a new sheet; printed after the user's confirmation.
    void PrintAll1Click();
    void Close1Click();

    // The tree position of the selected node; -1 when none.
    int SelectedPosition() const;
    // The text the page producer made of the page last shown.
    const QString& ProducedText() const { return m_produced; }
    // Prepares the printer before a print; false cancels. The print dialog when unset.
    std::function<bool(QPrinter& printer)> ChoosePrinter;
    // The page setup dialog on the window's printer; QPageSetupDialog when unset.
    std::function<bool(QPrinter& printer)> SetupPage;
    // Opens an address that is no page of the manual (a web address, a mail address) in the
    // user's own program for it; QDesktopServices::openUrl when unset.
    std::function<bool(const QUrl& url)> OpenExternal;
    // A link of the page shown: a web or mail address leaves for the user's browser or mail
    // program, any other is a page of the manual.
    void FollowLink(const QUrl& url);

    // The page's first video (with Play and Pause under the page) and its background sound.
    // Without an audio device a page's sound is skipped and its video plays without sound.
    QMediaPlayer* VideoPlayer() const { return m_videoPlayer; }
    QMediaPlayer* SoundPlayer() const { return m_soundPlayer; }
    QWidget* MediaPanel() const { return m_mediaPanel; }

    QTreeWidget* Index() const { return m_tvIndex; }
    THelpBrowser* Browser() const { return m_browser; }
    QToolBar* ToolBar() const { return m_toolBar; }
    QStatusBar* StatusBar() const { return m_statusBar; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ScanFolder(QTreeWidgetItem* parent, const QString& prefix, const QString& folder);
    void AddXMLPages(const TXmlElement& element, QTreeWidgetItem* parent, const QString& number);
    QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, const QString& title, const QString& path, const QString& number);
    void SelectPosition(int position);
    // The page's text with its base and tags filled; false when it cannot be read.
    bool ProducePage(const QString& path, QString& text);
    QString ContentsTable() const;
    QString CapabilitiesTable(const QString& account) const;
    void PrintDocument(QTextDocument* document);
    void BuildMediaPanel(QWidget* parent);
    // Stops what the last page played and starts what this one asks for.
    void PlayPageMedia(const QString& html, const QString& folder);
    // Gives both players an output on the default audio device, asked anew for each page so that a
    // device plugged in later is used; false, and no output, when there is none.
    bool ConnectAudio();
    QPrinter& Printer();

    TAccount* m_source;
    TAccount* m_target;
    QString m_docsFolder;
    QStringList m_files;
    QStringList m_numbers;
    std::vector<QTreeWidgetItem*> m_nodes;
    QString m_produced;
    bool m_selecting = false;
    bool m_shown = false;
    std::unique_ptr<QPrinter> m_printer;
    QToolBar* m_toolBar;
    QTreeWidget* m_tvIndex;
    THelpBrowser* m_browser;
    QStatusBar* m_statusBar;
    QWidget* m_mediaPanel = nullptr;
    QVideoWidget* m_video = nullptr;
    QLabel* m_videoName = nullptr;
    QPushButton* m_playButton = nullptr;
    QMediaPlayer* m_videoPlayer = nullptr;
    QAudioOutput* m_videoAudio = nullptr;
    QMediaPlayer* m_soundPlayer = nullptr;
    QAudioOutput* m_soundAudio = nullptr;
};
