/*
 * Runs the help window. A tree index is built from the .html files under the docs folder, starting
 * with its General subfolder, plus pages listed in an XML file named after the application.
 * ShowPage is the path every page takes: it decodes the address, selects the matching index node,
 * produces the text (a base tag added and <#NAME> tags replaced), shows it in the browser and
 * starts the page's video and sound. m_files, m_numbers and m_nodes are filled together by AddNode
 * and share one position per page, which each tree item keeps in its UserRole. m_selecting stops
 * selection changes made by the code from loading a page again. m_produced holds the last produced
 * text, which Print All reads after each page.
 */
#include "Form_Help.h"
#include "Acct_Base.h"
#include "Form_About.h"
#include "Format.h"
#include "Prompt.h"
#include "Xml.h"
#include <QAction>
#include <QApplication>
#include <QAudioDevice>
#include <QAudioOutput>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLoggingCategory>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QShowEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QVideoWidget>

namespace {

// Opening tag shared by the contents and capabilities tables; each builder closes it with
// "</table>".
const QString TableStart = QStringLiteral(
    "<table border=\"1\" width=\"100%\" id=\"table1\" bordercolorlight=\"#000000\" cellspacing=\"0\" "
    "cellpadding=\"2\" bordercolordark=\"#000000\" style=\"border-collapse: collapse\">");
// Joins the lines of a generated table.
const QString CRLF = QStringLiteral("\r\n");

// Value of one hexadecimal digit in either case; any other character gives -1, which DecodeHelpUrl
// takes as a malformed escape.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A page's path as an address whose decoding gives the path back ("%" and "+" included).
QString FileAddress(const QString& path)
{
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded).replace(QLatin1Char('+'), QStringLiteral("%2B"));
}

QString FolderOf(const QString& path)
{
    // Absolute folder with a trailing slash, so names can be appended and it can serve as a base
    // address: "/docs/General/a.html" gives "/docs/General/".
    return QFileInfo(path).absolutePath() + QLatin1Char('/');
}

// Case-insensitive, so "<HEAD>", "<head>" and "</BODY" are all found however a page writes them.
int IndexOfText(const QString& text, const QString& what, int from = 0)
{
    return text.indexOf(what, from, Qt::CaseInsensitive);
}

// Relative picture addresses made absolute, so that pages from several folders can share one text.
QString AbsoluteSources(const QString& text, const QString& folder)
{
    static const QRegularExpression source(QStringLiteral("src=\""), QRegularExpression::CaseInsensitiveOption);
    const QString base = QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded);
    QString out;
    int last = 0;
    for (auto it = source.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Where the attribute value begins; everything before it is copied unchanged.
        const int valueStart = m.capturedEnd();
        out += text.mid(last, valueStart - last);
        const int valueEnd = text.indexOf(QLatin1Char('"'), valueStart);
        // A value with no closing quote runs to the end of the text.
        const QString value = text.mid(valueStart, valueEnd < 0 ? -1 : valueEnd - valueStart);
        if (QUrl(value).isRelative() && !value.startsWith(QLatin1Char('/')))
            out += base;
        // The value itself is copied with the next stretch of text, after any base inserted in
        // front of it.
        last = valueStart;
    }
    return out + text.mid(last);
}

// The index draws no expand buttons and no lines: its nodes never collapse.
class TIndexTree : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;

protected:
    // Draws nothing in the branch area, so no expand marks or lines appear.
    void drawBranches(QPainter*, const QRect&, const QModelIndex&) const override {}
};

} // namespace

// Title from a file name: the extension is dropped, then leading ASCII digits, then outer blanks,
// and each word is capitalised with the rest lowercased. "03 getting STARTED.html" gives "Getting
// Started". Only a space starts a new word, so "set-up" gives "Set-up".
QString PageTitle(const QString& fileName)
{
    QString name = fileName;
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    int digits = 0;
    // Only ASCII digits count; isDigit alone would also take digits from other scripts.
    while (digits < name.size() && name.at(digits).isDigit() && name.at(digits).unicode() < 128)
        ++digits;
    name = name.mid(digits).trimmed();
    for (int i = 0; i < name.size(); ++i)
        name[i] = (i == 0 || name.at(i - 1) == QLatin1Char(' ')) ? name.at(i).toUpper() : name.at(i).toLower();
    return name;
}

QString MakeNumber(const QString& prefix, int n)
{
    // A blank prefix gives the bare number ("" and 2 give "2"); otherwise a dotted child number
    // ("2" and 3 give "2.3").
    return prefix.trimmed().isEmpty() ? QString::number(n) : prefix + QLatin1Char('.') + QString::number(n);
}

bool DecodeHelpUrl(const QString& url, QString& path)
{
    QString text = url;
    if (text.startsWith(QLatin1String("file:///"), Qt::CaseInsensitive))
        text.remove(0, 7); // the third "/" begins the absolute path
    else if (text.startsWith(QLatin1String("file://"), Qt::CaseInsensitive))
        text.remove(0, 7);
    const QByteArray bytes = text.toUtf8();
    QByteArray decoded;
    decoded.reserve(bytes.size());
    for (int i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if (c == '+') {
            decoded += ' ';
        } else if (c == '%') {
            const int high = i + 1 < bytes.size() ? HexValue(bytes.at(i + 1)) : -1;
            const int low = i + 2 < bytes.size() ? HexValue(bytes.at(i + 2)) : -1;
            if (high < 0 || low < 0)
                return false; // "Invalid hex digit in URL"
            // Two digits make one byte: "%2B" is 2*16+11 = 43, a "+".
            decoded += char(high * 16 + low);
            i += 2;
        } else {
            decoded += c;
        }
    }
    path = QString::fromUtf8(decoded);
    return true;
}

// Replaces each "<#NAME params>" tag with Producer's result, copying the text between tags
// unchanged. Parameter names are uppercased; a value may be double-quoted, single-quoted or bare;
// a repeated name keeps its last value. `<#CAPABILITIES account="Books">` calls
// Producer("CAPABILITIES", {ACCOUNT: "Books"}).
QString ReplaceTags(const QString& text,
                    const std::function<QString(const QString& tag, const QHash<QString, QString>& params)>& producer)
{
    static const QRegularExpression tagPattern(QStringLiteral("<#([A-Za-z0-9_]+)([^>]*)>"));
    static const QRegularExpression paramPattern(
        QStringLiteral("([A-Za-z0-9_]+)\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s\"']+))"));
    QString out;
    int last = 0;
    for (auto it = tagPattern.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch tag = it.next();
        out += text.mid(last, tag.capturedStart() - last);
        QHash<QString, QString> params;
        // Parameters are read from whatever follows the tag name inside the tag.
        for (auto p = paramPattern.globalMatch(tag.captured(2)); p.hasNext();) {
            const QRegularExpressionMatch param = p.next();
            // Only one of the three value alternatives matched, so the first non-empty one is
            // taken; an empty quoted value gives an empty string.
            QString value = param.captured(2);
            if (value.isEmpty())
                value = param.captured(3);
            if (value.isEmpty())
                value = param.captured(4);
            params.insert(param.captured(1).toUpper(), value);
        }
        out += producer(tag.captured(1), params);
        last = tag.capturedEnd();
    }
    return out + text.mid(last);
}

// Escapes <, >, & and " so names and numbers can be placed inside HTML.
QString HtmlText(const QString& text)
{
    return text.toHtmlEscaped();
}

// Finds the media a page asks for: video addresses in document order, and the first background
// sound with its loop count. The sound comes from a bgsound tag or any other listed tag that has
// autoplay and was not handled as video, source, embed or img. The value of each attribute is the
// one non-empty quote alternative.
TPageMedia FindPageMedia(const QString& html)
{
    static const QRegularExpression tagPattern(QStringLiteral("<(video|source|embed|img|bgsound|audio)\\b([^>]*)>"),
                                               QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression attrPattern(
        QStringLiteral("\\b([a-z]+)\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression videoFile(QStringLiteral("\\.(mp4|m4v|webm|ogv|ogg|avi|wmv|mpe?g|mov|mkv)$"),
                                              QRegularExpression::CaseInsensitiveOption);
    TPageMedia media;
    // A source tag counts as video only after a video tag. Closing tags never match the pattern,
    // so only a self-closed video tag resets this.
    bool inVideo = false;
    auto it = tagPattern.globalMatch(html);
    while (it.hasNext()) {
        const QRegularExpressionMatch tag = it.next();
        const QString name = tag.captured(1).toLower();
        QHash<QString, QString> attrs;
        auto attr = attrPattern.globalMatch(tag.captured(2));
        while (attr.hasNext()) {
            const QRegularExpressionMatch a = attr.next();
            attrs.insert(a.captured(1).toLower(), a.captured(2) + a.captured(3) + a.captured(4));
        }
        // Attributes written without a value ("autoplay", "loop") count as given.
        const QString written = QLatin1Char(' ') + tag.captured(2).toLower() + QLatin1Char(' ');
        // The attribute text is padded with spaces so that a bare flag at either end matches: `
        // src="a.wav" autoplay` becomes `  src="a.wav" autoplay ` and " autoplay " is found.
        for (const char* flag : {"autoplay", "loop"}) {
            const QRegularExpression bare(QStringLiteral("\\s%1[\\s/]").arg(QLatin1String(flag)));
            if (!attrs.contains(QLatin1String(flag)) && bare.match(written).hasMatch())
                attrs.insert(QLatin1String(flag), QString());
        }
        const QString src = attrs.value(QStringLiteral("src")).trimmed();
        // The path part is what the embed check uses, so "clip.mp4?t=1" still ends in ".mp4".
        const QString path = QUrl(src).path();
        if (name == QLatin1String("video")) {
            inVideo = true;
            if (!src.isEmpty())
                media.Videos << src;
        } else if (name == QLatin1String("source")) {
            if (inVideo && !src.isEmpty())
                media.Videos << src;
        } else if (name == QLatin1String("embed")) {
            // Only an embed with a video extension counts; any other embed is ignored.
            if (videoFile.match(path).hasMatch())
                media.Videos << src;
        } else if (name == QLatin1String("img")) {
            const QString dyn = attrs.value(QStringLiteral("dynsrc")).trimmed();
            if (!dyn.isEmpty())
                media.Videos << dyn;
        } else if (media.Sound.isEmpty() && !src.isEmpty()
                   && (name == QLatin1String("bgsound") || attrs.contains(QStringLiteral("autoplay")))) {
            // The first sound wins; later sound tags on the page are skipped.
            media.Sound = src;
            // No loop attribute gives "1" and one play. A bare "loop" gives "" and then "infinite"
            // (-1). "3" gives 3, "0" is raised to 1, a negative number gives -1, and text that is
            // not a number gives 1.
            QString loop = attrs.value(QStringLiteral("loop"), QStringLiteral("1")).trimmed().toLower();
            if (loop.isEmpty())
                loop = QStringLiteral("infinite");
            bool number = false;
            const int loops = loop.toInt(&number);
            if (loop == QLatin1String("infinite"))
                media.SoundLoops = -1;
            else
                media.SoundLoops = number ? (loops < 0 ? -1 : qMax(1, loops)) : 1;
        }
        // Ends the video context only for a tag written as self-closing, like `<video
        // src="a.mp4"/>`.
        if (name == QLatin1String("video") && tag.captured(2).trimmed().endsWith(QLatin1Char('/')))
            inVideo = false;
    }
    return media;
}

// ---- THelpBrowser ----------------------------------------------------------------------------------

QUrl THelpBrowser::Resolve(const QUrl& url) const
{
    if (url.isRelative() && !m_base.isEmpty())
        return QUrl::fromLocalFile(m_base).resolved(url);
    return url;
}

// Pictures and other resources of a page come through here, resolved the same way as links.
QVariant THelpBrowser::loadResource(int type, const QUrl& name)
{
    const QUrl url = Resolve(name);
    if (url.isLocalFile()) {
        QFile file(url.toLocalFile());
        // An unreadable local file yields an empty value, so the browser shows nothing for it
        // rather than falling back.
        if (!file.open(QIODevice::ReadOnly))
            return QVariant();
        return file.readAll();
    }
    return QTextBrowser::loadResource(type, url);
}

// ---- TFormHelp -------------------------------------------------------------------------------------

TFormHelp::TFormHelp(TAccount* source, TAccount* target, const QString& docsFolder, QWidget* parent)
    : QDialog(parent), m_source(source), m_target(target), m_docsFolder(docsFolder)
{
    // A trailing slash lets page names be appended directly. An empty folder stays empty, and
    // FormShow then scans no folder and reads no XML index.
    if (!m_docsFolder.isEmpty() && !m_docsFolder.endsWith(QLatin1Char('/')))
        m_docsFolder += QLatin1Char('/');
    setObjectName(QStringLiteral("formHelp"));
    setWindowTitle(QStringLiteral("Corvane Accounting Framework Help"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("ToolBar1"));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolBar->setIconSize(QSize(24, 24));
    m_toolBar->setMovable(false);
    auto addButton = [this](const char* name, const QString& caption, QStyle::StandardPixmap picture,
                            const QString& hint) {
        QAction* action = m_toolBar->addAction(style()->standardIcon(picture), caption);
        action->setObjectName(QLatin1String(name));
        action->setToolTip(hint);
        action->setStatusTip(hint);
        return action;
    };
    QAction* close = addButton("Close1", QStringLiteral("Close"), QStyle::SP_DialogCloseButton,
                               QStringLiteral("Close this Screen"));
    m_toolBar->addSeparator();
    QAction* setup = addButton("ToolButton7", QStringLiteral("Setup"), QStyle::SP_FileDialogDetailedView,
                               QStringLiteral("Display the Print Setup Dialog"));
    QAction* print = addButton("Print1", QStringLiteral("Print"), QStyle::SP_FileIcon,
                               QStringLiteral("Print the Current Section"));
    QAction* printAll = addButton("PrintAll1", QStringLiteral("Print All"), QStyle::SP_FileDialogContentsView,
                                  QStringLiteral("Print the Entire Document"));
    layout->addWidget(m_toolBar);

    auto* split = new QSplitter(Qt::Horizontal, this);
    m_tvIndex = new TIndexTree(split);
    m_tvIndex->setObjectName(QStringLiteral("tvIndex"));
    m_tvIndex->setHeaderHidden(true);
    m_tvIndex->setRootIsDecorated(false);
    m_tvIndex->setItemsExpandable(false); // nodes never collapse
    m_tvIndex->setExpandsOnDoubleClick(false);
    m_tvIndex->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tvIndex->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tvIndex->setAllColumnsShowFocus(true);
    m_tvIndex->setIndentation(14);
    auto* right = new QWidget(split);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);
    m_browser = new THelpBrowser(right);
    m_browser->setObjectName(QStringLiteral("browser"));
    // The browser never navigates on its own: clicks go to FollowLink, so every page passes
    // through ProducePage and the index selection follows it.
    m_browser->setOpenLinks(false);
    rightLayout->addWidget(m_browser, 1);
    BuildMediaPanel(right);
    rightLayout->addWidget(m_mediaPanel);
    split->addWidget(m_tvIndex);
    split->addWidget(right);
    split->setStretchFactor(1, 1);
    split->setSizes({240, 660});
    layout->addWidget(split, 1);
    m_statusBar = new QStatusBar(this);
    m_statusBar->setObjectName(QStringLiteral("StatusBar1"));
    layout->addWidget(m_statusBar);

    connect(close, &QAction::triggered, this, &TFormHelp::Close1Click);
    connect(setup, &QAction::triggered, this, &TFormHelp::ToolButton7Click);
    connect(print, &QAction::triggered, this, &TFormHelp::Print1Click);
    connect(printAll, &QAction::triggered, this, &TFormHelp::PrintAll1Click);
    // SelectPosition and clear() change the current item too; the flag keeps those changes from
    // loading the page a second time.
    connect(m_tvIndex, &QTreeWidget::currentItemChanged, this, [this] {
        if (!m_selecting)
            tvIndexClick();
    });
    connect(m_browser, &QTextBrowser::anchorClicked, this, &TFormHelp::FollowLink);
    // Hovering a link shows in the status bar where it leads, resolved against the current page's
    // folder.
    connect(m_browser, QOverload<const QUrl&>::of(&QTextBrowser::highlighted), this, [this](const QUrl& url) {
        m_statusBar->showMessage(m_browser->Resolve(url).toString(QUrl::PreferLocalFile));
    });
    resize(900, 640);
}

TFormHelp::~TFormHelp()
{
    // The players are stopped before the window's children, including the video widget they render
    // into, are destroyed.
    m_videoPlayer->stop();
    m_soundPlayer->stop();
}

namespace {

// While it lives, Qt's plain debug messages (those of no category of their own) are not printed.
// Qt's FFmpeg media backend prints ">>>> listing codecs" as it first starts, a note for Qt's own
// developers that a user would find on standard error. A QT_LOGGING_RULES rule on "default" still
// turns them on.
class TQuietQtDebug {
public:
    // installFilter returns the filter it replaces; that filter is kept so it can be chained and
    // put back on destruction.
    TQuietQtDebug() { s_previous = QLoggingCategory::installFilter(&Filter); }
    ~TQuietQtDebug() { QLoggingCategory::installFilter(s_previous); }
    TQuietQtDebug(const TQuietQtDebug&) = delete;
    TQuietQtDebug& operator=(const TQuietQtDebug&) = delete;

private:
    // Qt calls this for each logging category when it is installed and when the rules change.
    static void Filter(QLoggingCategory* category)
    {
        // The earlier filter runs first so its settings hold; only debug output of "default" is
        // then turned off.
        if (s_previous)
            s_previous(category);
        if (qstrcmp(category->categoryName(), "default") == 0
            && !qEnvironmentVariable("QT_LOGGING_RULES").contains(QLatin1String("default")))
            category->setEnabled(QtDebugMsg, false);
    }
    // Static because a category filter is a plain function with no object to hold the earlier
    // filter.
    static inline QLoggingCategory::CategoryFilter s_previous = nullptr;
};

} // namespace

void TFormHelp::BuildMediaPanel(QWidget* parent)
{
    // Debian's GStreamer media backend fails hard when GStreamer's own plugins are not installed;
    // the FFmpeg backend comes with the media library itself.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    // Lives until this method returns, which covers creating the players, when the media backend
    // starts.
    const TQuietQtDebug quiet;
    m_mediaPanel = new QWidget(parent);
    m_mediaPanel->setObjectName(QStringLiteral("MediaPanel"));
    auto* layout = new QVBoxLayout(m_mediaPanel);
    layout->setContentsMargins(6, 6, 6, 6);
    m_video = new QVideoWidget(m_mediaPanel);
    m_video->setMinimumHeight(200);
    QPalette dark = m_video->palette();
    dark.setColor(QPalette::Window, Qt::black);
    m_video->setPalette(dark);
    m_video->setAutoFillBackground(true);
    layout->addWidget(m_video, 1);
    auto* controls = new QHBoxLayout;
    m_playButton = new QPushButton(QStringLiteral("Play"), m_mediaPanel);
    m_videoName = new QLabel(m_mediaPanel);
    controls->addWidget(m_playButton);
    controls->addWidget(m_videoName, 1);
    layout->addLayout(controls);
    // Hidden until a page has a video; PlayPageMedia shows and hides it.
    m_mediaPanel->hide();

    // The audio outputs are given to the players page by page, once an audio device is known.
    m_videoPlayer = new QMediaPlayer(this);
    // The video player renders into the panel's widget; the sound player has no video output.
    m_videoPlayer->setVideoOutput(m_video);
    m_soundPlayer = new QMediaPlayer(this);
    // One button toggles: paused or stopped plays, playing pauses.
    connect(m_playButton, &QPushButton::clicked, this, [this] {
        if (m_videoPlayer->playbackState() == QMediaPlayer::PlayingState)
            m_videoPlayer->pause();
        else
            m_videoPlayer->play();
    });
    // The caption follows the player's real state, including the end of the video.
    connect(m_videoPlayer, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
        m_playButton->setText(state == QMediaPlayer::PlayingState ? QStringLiteral("Pause") : QStringLiteral("Play"));
    });
    connect(m_videoPlayer, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString& why) {
        m_statusBar->showMessage(QStringLiteral("The video cannot be played: ") + why);
    });
}

bool TFormHelp::ConnectAudio()
{
    // Returns whether a default audio device exists. Outputs are made the first time a device is
    // found, and each later call moves them to the current default device, so a device plugged in
    // or changed between pages is picked up.
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
        // The FFmpeg backend renders into a sink that was never opened and crashes, so without a
        // device the players get no audio output at all: a video then plays without sound.
        m_videoPlayer->setAudioOutput(nullptr);
        m_soundPlayer->setAudioOutput(nullptr);
        delete m_videoAudio;
        delete m_soundAudio;
        m_videoAudio = nullptr;
        m_soundAudio = nullptr;
        return false;
    }
    // Each pair holds a player and the address of its output member, so a newly created output is
    // stored into that member.
    for (auto [player, output] : {std::pair{m_videoPlayer, &m_videoAudio}, std::pair{m_soundPlayer, &m_soundAudio}}) {
        if (!*output) {
            *output = new QAudioOutput(device, this);
            player->setAudioOutput(*output);
        } else if ((*output)->device() != device) {
            (*output)->setDevice(device);
        }
    }
    return true;
}

void TFormHelp::PlayPageMedia(const QString& html, const QString& folder)
{
    // Both players are stopped first, so nothing from the previous page keeps playing.
    m_videoPlayer->stop();
    m_soundPlayer->stop();
    // Checked on each page, so the audio device can change while the window is open.
    const bool audio = ConnectAudio();
    const TPageMedia media = FindPageMedia(html);
    const QUrl base = QUrl::fromLocalFile(folder);
    if (media.Videos.isEmpty()) {
        m_videoPlayer->setSource(QUrl());
        m_mediaPanel->hide();
    } else {
        // Only the first video of a page is loaded; its address is resolved against the page's
        // folder, which ends with "/".
        const QUrl video = base.resolved(QUrl(media.Videos.first()));
        m_videoPlayer->setSource(video);
        QString name = video.isLocalFile() ? QFileInfo(video.toLocalFile()).fileName() : video.toDisplayString();
        if (!audio)
            name += QStringLiteral(" (no audio device: played without sound)");
        m_videoName->setText(name);
        m_mediaPanel->show();
    }
    // Without an audio device the background sound is dropped entirely, while a video still plays
    // silently.
    if (media.Sound.isEmpty() || !audio) {
        m_soundPlayer->setSource(QUrl());
    } else {
        m_soundPlayer->setSource(base.resolved(QUrl(media.Sound)));
        m_soundPlayer->setLoops(media.SoundLoops < 0 ? int(QMediaPlayer::Infinite) : media.SoundLoops);
        m_soundPlayer->play();
    }
}

void TFormHelp::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The index is built on the first show made by the program; shows from the window system, such
    // as restoring from minimised, keep the pages as they are.
    if (!event->spontaneous() && !m_shown)
        FormShow();
}

QString TFormHelp::Title(int position) const
{
    // An empty title for any position outside the index.
    return position >= 0 && position < int(m_nodes.size()) ? m_nodes[size_t(position)]->text(0) : QString();
}

void TFormHelp::FormShow()
{
    m_shown = true;
    if (m_source && m_target)
        setWindowTitle(Format(QStringLiteral("Corvane %s - %s Link Documentation"),
                              {m_source->DisplayName(), m_target->DisplayName()}));
    else
        setWindowTitle(QStringLiteral("Corvane Documentation Library"));

    // Clearing the tree changes the current item, so the guard keeps that from loading a page.
    m_selecting = true;
    m_tvIndex->clear();
    m_selecting = false;
    m_nodes.clear();
    m_files.clear();
    m_numbers.clear();
    // The General tree comes first and is numbered from 0 at the top level.
    if (!m_docsFolder.isEmpty())
        ScanFolder(nullptr, QString(), QStringLiteral("General"));

    // Pages from the XML index continue the top-level numbering: with three General pages (0, 1,
    // 2) the XML root page gets "3" and its children "3.1", "3.2".
    const int topLevel = m_tvIndex->topLevelItemCount();
    // The XML index sits at the top of the docs folder and is named after the application.
    const QString index = m_docsFolder + AppName() + QStringLiteral(".xml");
    if (!m_docsFolder.isEmpty() && QFileInfo::exists(index)) {
        TXmlDocument xml;
        try {
            xml.LoadFromFile(index);
            AddXMLPages(xml.Root(), nullptr, QString::number(topLevel));
        } catch (const std::exception&) {
            // An unreadable index leaves the reference pages out; the rest of the manual still shows.
        }
    }

    const QIcon page = style()->standardIcon(QStyle::SP_FileIcon);
    const QIcon book = style()->standardIcon(QStyle::SP_DirOpenIcon);
    // A node with children gets the book icon; a leaf gets the page icon.
    for (QTreeWidgetItem* node : m_nodes)
        node->setIcon(0, node->childCount() > 0 ? book : page);
    m_tvIndex->expandAll();
    // The first page found is selected and shown; with no pages the browser stays empty.
    if (!m_nodes.empty()) {
        SelectPosition(0);
        ShowPage(FileAddress(m_files.first()));
    }
}

QTreeWidgetItem* TFormHelp::AddNode(QTreeWidgetItem* parent, const QString& title, const QString& path,
                                    const QString& number)
{
    // A null parent adds the node at the top level.
    auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tvIndex);
    node->setText(0, title);
    m_files << path;
    m_numbers << number;
    // The position in m_files is stored on the item, so m_files, m_numbers and m_nodes stay
    // aligned by that index.
    node->setData(0, Qt::UserRole, int(m_files.size() - 1));
    m_nodes.push_back(node);
    return node;
}

void TFormHelp::ScanFolder(QTreeWidgetItem* parent, const QString& prefix, const QString& folder)
{
    // Lists the .html pages of one folder, sorted by name without regard to case. A page "X.html"
    // may have a subfolder "X" whose pages become its children, numbered under its number. Only
    // the first page of the whole manual gets 0; every other folder starts at 1, so
    // General/Intro.html is "0", General/Setup.html is "1" and the pages in General/Setup/ are
    // "1.1", "1.2".
    const QDir dir(m_docsFolder + folder);
    const QStringList pages = dir.entryList({QStringLiteral("*.html")}, QDir::Files | QDir::Hidden | QDir::System,
                                            QDir::Name | QDir::IgnoreCase);
    // The very first page of the manual is number 0.
    int n = m_files.isEmpty() ? 0 : 1;
    // A trailing slash lets page names and subfolder names be appended.
    const QString folderPath = folder.isEmpty() || folder.endsWith(QLatin1Char('/')) ? folder
                                                                                     : folder + QLatin1Char('/');
    for (const QString& fileName : pages) {
        // Strips the five characters of ".html"; the extension is kept with the file's own case
        // for the plugin counterpart page.
        const QString name = fileName.left(fileName.size() - 5);
        const QString extension = fileName.right(5);
        const QString number = MakeNumber(prefix, n);
        QTreeWidgetItem* node = AddNode(parent, PageTitle(fileName), m_docsFolder + folderPath + fileName, number);
        // After the recursive scan, the difference counts every page added under this node, at all
        // depths.
        const int before = int(m_files.size());
        ScanFolder(node, number, folderPath + name);
        int added = int(m_files.size()) - before;
        // Only inside the General tree can each plugin add a counterpart page. It sits at the same
        // place in a folder named after the plugin's display name and becomes a child of the
        // General page.
        if (folder.toUpper().startsWith(QLatin1String("GENERAL"))) {
            for (TAccount* plugin : {m_source, m_target}) {
                if (!plugin)
                    continue;
                // The General tree is entered with "General" at the start of the path, so the
                // seven characters replaced are that folder name. For example, "General/Setup/"
                // becomes the plugin's display name followed by "/Setup/".
                QString pluginFolder = folderPath;
                pluginFolder.replace(pluginFolder.indexOf(QLatin1String("General"), 0, Qt::CaseInsensitive), 7,
                                     plugin->DisplayName());
                const QString pluginPage = m_docsFolder + pluginFolder + name + extension;
                if (!QFileInfo(pluginPage).isFile())
                    continue;
                ++added;
                // The plugin page is numbered after all pages already under this node: a page "1"
                // with two child pages gives the plugin page "1.3".
                const QString pluginNumber = number + QLatin1Char('.') + QString::number(added);
                QTreeWidgetItem* pluginNode = AddNode(node, plugin->DisplayName(), pluginPage, pluginNumber);
                // The plugin page can have its own subfolder of child pages.
                ScanFolder(pluginNode, pluginNumber, pluginFolder + name);
            }
        }
        ++n;
    }
}

void TFormHelp::AddXMLPages(const TXmlElement& element, QTreeWidgetItem* parent, const QString& number)
{
    // Only PAGE elements make nodes, with any case or surrounding blanks; any other root element
    // adds nothing.
    if (element.Name().trimmed().toUpper() != QLatin1String("PAGE"))
        return;
    const TXmlElement* name = element.Find(QStringLiteral("NAME"));
    const TXmlElement* file = element.Find(QStringLiteral("FILENAME"));
    QString fileName = file ? file->Value() : QString();
    // Addresses written with backslashes are made to use slashes.
    fileName.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Without FILENAME the path is the docs folder itself; ProducePage refuses it because it is
    // not a file, so the node shows nothing.
    QTreeWidgetItem* node = AddNode(parent, name ? name->Value() : QString(), m_docsFolder + fileName, number);
    int count = 1;
    // Only PAGE children become child pages, numbered 1, 2, … under this page; other children are
    // skipped and do not use up a number.
    for (int i = 0; i < element.Count(); ++i) {
        const TXmlElement* child = element.Item(i);
        if (child->Name().trimmed().toUpper() == QLatin1String("PAGE"))
            AddXMLPages(*child, node, MakeNumber(number, count++));
    }
}

int TFormHelp::SelectedPosition() const
{
    const QTreeWidgetItem* node = m_tvIndex->currentItem();
    // -1 when nothing is selected.
    return node ? node->data(0, Qt::UserRole).toInt() : -1;
}

void TFormHelp::SelectPosition(int position)
{
    // An out-of-range position leaves the selection unchanged.
    if (position < 0 || position >= int(m_nodes.size()))
        return;
    // Selecting here only moves the highlight; the caller decides whether to show the page.
    m_selecting = true;
    m_tvIndex->setCurrentItem(m_nodes[size_t(position)]);
    m_selecting = false;
}

void TFormHelp::tvIndexClick()
{
    const int position = SelectedPosition();
    if (position >= 0)
        ShowPage(FileAddress(m_files.at(position)));
}

void TFormHelp::FollowLink(const QUrl& link)
{
    // These schemes leave the help window; every other link is treated as a help page.
    const QString scheme = link.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto")
        || scheme == QLatin1String("ftp")) {
        // The OpenExternal hook, when set, replaces the desktop handler; the status bar reports
        // whether the address was opened.
        const bool opened = OpenExternal ? OpenExternal(link) : QDesktopServices::openUrl(link);
        const QString where = scheme == QLatin1String("mailto") ? QStringLiteral("Opened in your mail program: ")
                                                                : QStringLiteral("Opened in your browser: ");
        m_statusBar->showMessage((opened ? where : QStringLiteral("Could not open: ")) + link.toDisplayString());
        return;
    }
    // Relative links are resolved against the current page's folder and go through the same path
    // as index clicks.
    ShowPage(m_browser->Resolve(link).toString(QUrl::FullyEncoded));
}

void TFormHelp::ShowPage(const QString& url)
{
    // A malformed address shows nothing and leaves the current page as it is.
    QString path;
    if (!DecodeHelpUrl(url, path))
        return;
    int position = -1;
    // Paths are compared without regard to case, and the first match wins.
    for (int i = 0; i < m_files.size() && position < 0; ++i)
        if (m_files.at(i).compare(path, Qt::CaseInsensitive) == 0)
            position = i;
    // A page that is not in the index is still shown, but the selection stays where it was.
    if (position >= 0 && position != SelectedPosition())
        SelectPosition(position);
    QString text;
    // When the file cannot be read, the current page and m_produced are left unchanged;
    // PrintAll1Click clears m_produced first to detect that.
    if (!ProducePage(path, text))
        return;
    m_produced = text;
    // The base folder must be set before setHtml, because pictures load through loadResource as
    // the text is set.
    m_browser->SetBaseFolder(FolderOf(path));
    m_browser->setHtml(text);
    PlayPageMedia(text, FolderOf(path));
    m_statusBar->showMessage(QDir::toNativeSeparators(path));
}

bool TFormHelp::ProducePage(const QString& path, QString& text)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    text = QString::fromUtf8(file.readAll());
    // The inserted text begins with "<head>" itself, so it replaces the page's own opening tag.
    const QString base = QStringLiteral("<head><base href=\"") + HtmlText(FolderOf(path)) + QStringLiteral("\">");
    // Only an exact "<head>" in any case is found; a head tag with attributes is not, and the page
    // then gets a second head in front.
    const int head = IndexOfText(text, QStringLiteral("<HEAD>"));
    if (head >= 0)
        text.replace(head, 6, base);
    else
        text.prepend(base + QStringLiteral("</head>"));
    // Tags are replaced after the base is inserted, so tag output never becomes part of the head.
    text = ReplaceTags(text, [this](const QString& tag, const QHash<QString, QString>& params) {
        return ProducerHTMLTag(tag, params);
    });
    return true;
}

QString TFormHelp::ProducerHTMLTag(const QString& tag, const QHash<QString, QString>& params) const
{
    const QString name = tag.toUpper();
    if (name == QLatin1String("SOURCENAME"))
        return m_source ? HtmlText(m_source->DisplayName()) : QString();
    if (name == QLatin1String("TARGETNAME"))
        return m_target ? HtmlText(m_target->DisplayName()) : QString();
    if (name == QLatin1String("VERSION")) {
        const TProgramVersion v = BuildVersion();
        return Format(QStringLiteral("v%d.%1.1d%1.1d"), {v.Major, v.Minor, v.Release});
    }
    if (name == QLatin1String("PAGETITLE")) {
        // The title comes from the selected node, which is the page being shown when it is in the
        // index.
        const int position = SelectedPosition();
        if (position < 0)
            return QString();
        return HtmlText(Format(QStringLiteral("%s - %s"), {m_numbers.at(position), Title(position)}));
    }
    if (name == QLatin1String("CONTENTS"))
        return ContentsTable();
    if (name == QLatin1String("CAPABILITIES"))
        return CapabilitiesTable(params.value(QStringLiteral("ACCOUNT")));
    // An unknown tag shows "ERROR::" and its name in the page, so a misspelt tag can be seen.
    return QStringLiteral("ERROR::") + HtmlText(tag);
}

QString TFormHelp::ContentsTable() const
{
    QStringList lines{TableStart,
                      QStringLiteral("<thead><tr><td width=\"90%\" bgcolor=\"#C0C0C0\">Section Title</td><td "
                                     "align=\"center\" bgcolor=\"#C0C0C0\">Section</td></tr></thead>")};
    // Starts at position 1; the manual's first page, numbered 0, is not listed.
    for (int i = 1; i < int(m_nodes.size()); ++i) {
        lines << QStringLiteral("<tr><td>");
        // Two non-breaking spaces for each dot in the number: "1.2.3" is indented by four.
        for (int dots = int(m_numbers.at(i).count(QLatin1Char('.'))); dots > 0; --dots)
            lines << QStringLiteral("&nbsp;&nbsp;");
        lines << HtmlText(Title(i)) + QStringLiteral("</td>");
        lines << QStringLiteral("<td align=\"center\">") + HtmlText(m_numbers.at(i)) + QStringLiteral("</td></tr>");
    }
    lines << QStringLiteral("</table>");
    return lines.join(CRLF);
}

QString TFormHelp::CapabilitiesTable(const QString& account) const
{
    // The ACCOUNT parameter is matched against both plugins' display names without regard to case;
    // the source is checked first.
    TAccount* plugin = nullptr;
    for (TAccount* candidate : {m_source, m_target})
        if (!plugin && candidate && candidate->DisplayName().compare(account, Qt::CaseInsensitive) == 0)
            plugin = candidate;

    const TConduitFactory& factory = ConduitFactory();
    QStringList lines{TableStart, QStringLiteral("<tr>")};
    // For a matched plugin, Read/New/Update/Delete columns appear for each conduit it supports at
    // all; conduits with no operations are left out.
    if (plugin) {
        lines << QStringLiteral("<td width=\"60%\" bgcolor=\"#C0C0C0\">Conduit Name</font></td>");
        for (const char* header : {"Read", "New", "Update", "Delete"})
            lines << QStringLiteral("<td width=\"10%\" bgcolor=\"#C0C0C0\" align=\"center\">") + QLatin1String(header)
                    + QStringLiteral("</td>");
        lines << QStringLiteral("</tr>");
        for (int i = 0; i < factory.Count(); ++i) {
            const int operations = plugin->SupportedOperations(factory.GetClass(i)->ItemClass());
            if (operations == 0)
                continue;
            lines << QStringLiteral("<tr>")
                  << QStringLiteral("<td>") + HtmlText(factory.GetName(i)) + QStringLiteral("</td>");
            for (int bit : {opRead, opNew, opUpdate, opDelete})
                lines << QStringLiteral("<td align=\"center\">")
                        + ((operations & bit) ? QStringLiteral("Yes") : QString()) + QStringLiteral("</td>");
            lines << QStringLiteral("</tr>");
        }
    } else {
        lines << QStringLiteral("<td width=\"50%\" bgcolor=\"#C0C0C0\">Conduit Name</td>")
              << QStringLiteral("<td width=\"50%\" align=\"center\" bgcolor=\"#C0C0C0\">Posting Direction</td>")
              << QStringLiteral("</tr>");
        // Any one of new, update or delete counts as able to write.
        const int writes = opNew | opUpdate | opDelete;
        // Without both plugins the direction table has only its header.
        for (int i = 0; m_source && m_target && i < factory.Count(); ++i) {
            const TConduitItemClass kind = factory.GetClass(i)->ItemClass();
            const int source = m_source->SupportedOperations(kind);
            const int target = m_target->SupportedOperations(kind);
            // Export needs the source to read and the target to write. With a source that only
            // reads and a target that can add items, the row reads "Export from" the source to the
            // target; when both directions hold, it reads "Bi-Directional".
            const bool exports = (source & opRead) && (target & writes);
            const bool imports = (target & opRead) && (source & writes);
            QString direction;
            if (exports && imports)
                direction = QStringLiteral("Bi-Directional");
            else if (exports)
                direction = QStringLiteral("Export from ") + m_source->DisplayName() + QStringLiteral(" to ")
                    + m_target->DisplayName();
            else if (imports)
                direction = QStringLiteral("Import from ") + m_target->DisplayName() + QStringLiteral(" to ")
                    + m_source->DisplayName();
            else
                continue;
            lines << QStringLiteral("<tr>")
                  << QStringLiteral("<td>") + HtmlText(factory.GetName(i)) + QStringLiteral("</td>")
                  << QStringLiteral("<td align=\"center\">") + HtmlText(direction) + QStringLiteral("</td>")
                  << QStringLiteral("</tr>");
        }
    }
    lines << QStringLiteral("</table>");
    return lines.join(CRLF);
}

QPrinter& TFormHelp::Printer()
{
    // Made on first use and kept for the window's life, so page-setup choices carry over to later
    // prints.
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *m_printer;
}

void TFormHelp::PrintDocument(QTextDocument* document)
{
    QPrinter& printer = Printer();
    bool chosen = false;
    // The ChoosePrinter hook, when set, replaces the print dialog; nothing prints unless a printer
    // was chosen.
    if (ChoosePrinter) {
        chosen = ChoosePrinter(printer);
    } else {
        QPrintDialog dialog(&printer, this);
        chosen = dialog.exec() == QDialog::Accepted;
    }
    if (chosen)
        document->print(&printer);
}

void TFormHelp::Print1Click()
{
    PrintDocument(m_browser->document());
}

void TFormHelp::ToolButton7Click()
{
    QPrinter& printer = Printer();
    // The SetupPage hook, when set, replaces the page-setup dialog.
    if (SetupPage) {
        SetupPage(printer);
        return;
    }
    QPageSetupDialog dialog(&printer, this);
    dialog.exec();
}

void TFormHelp::PrintAll1Click()
{
    // Remembered so the page shown before printing can be shown again afterwards.
    const int remembered = SelectedPosition();
    QString manual;
    bool first = true;
    // Every page goes through ShowPage, so the index highlight moves and page media start as each
    // page is produced.
    for (const QString& path : QStringList(m_files)) {
        m_produced.clear();
        ShowPage(FileAddress(path));
        // ShowPage leaves m_produced empty only when this page could not be read.
        if (m_produced.isEmpty())
            continue; // a page that cannot be read leaves no empty sheet
        // The merged text gets one base folder, so each page's relative picture addresses are made
        // absolute against its own folder first.
        const QString text = AbsoluteSources(m_produced, FolderOf(path));
        if (first) {
            manual = text;
            // Later pages go before the first page's body end; a page without one gets one.
            if (IndexOfText(manual, QStringLiteral("</body")) < 0)
                manual += QStringLiteral("\r\n</body>");
            first = false;
            continue;
        }
        QString body = text;
        // For later pages, everything up to the end of the opening body tag is dropped; a page
        // without a body tag is inserted whole.
        const int open = IndexOfText(body, QStringLiteral("<body"));
        if (open >= 0) {
            const int close = body.indexOf(QLatin1Char('>'), open);
            // A "<body" with no closing ">" leaves nothing of the page.
            body = close >= 0 ? body.mid(close + 1) : QString();
        }
        // The page's own body end and everything after it are dropped.
        const int end = IndexOfText(body, QStringLiteral("</body"));
        if (end >= 0)
            body.truncate(end);
        // The first page always has a "</body" at this point, so each page is inserted just before
        // it, in a paragraph that starts a new printed page.
        manual.insert(IndexOfText(manual, QStringLiteral("</body")),
                      QStringLiteral("<p style=\"page-break-before: always\">") + body + QStringLiteral("</p>"));
    }
    // When no page could be read, nothing is shown and no question is asked.
    if (!first) {
        // Shown from memory: no file is written next to the documentation.
        m_browser->SetBaseFolder(m_docsFolder);
        m_browser->setHtml(manual);
        m_produced = manual;
        if (Prompt().MessageDlg(QStringLiteral("Are your sure you wish to print the entire manual ?"), mtConfirmation,
                                mbYes | mbNo)
            == mrYes)
            PrintDocument(m_browser->document());
    }
    // The page shown before printing is selected and shown again, and its media restart.
    if (remembered >= 0) {
        SelectPosition(remembered);
        ShowPage(FileAddress(m_files.at(remembered)));
    }
}

void TFormHelp::Close1Click()
{
    // Closes the dialog; the destructor stops both players.
    close();
}
