/*
 * Draws a text in a frame of fixed height. The height is the line count times the font's line
 * spacing, plus margins and border, and it is worked out again when the font or margins change.
 * Each paint wraps the text again at the current content width. Wrap serves painting, ShownLines
 * and Elided alike, so what callers query matches what is drawn. Highlighting only paints a ground
 * and a border.
 */
#include "NoticeLine.h"
#include <QEvent>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>

namespace {

const QColor NoticeGround(0xff, 0xf6, 0xd5);
const QColor NoticeBorder(0xe0, 0xc9, 0x7a);
constexpr int BorderWidth = 1;

} // namespace

// A line count below one is raised to one, so Wrap always has a last line to elide into.
TNoticeLine::TNoticeLine(int lines, QWidget* parent) : QFrame(parent), m_lines(std::max(1, lines))
{
    setContentsMargins(6, 3, 6, 3);
    // Never wider than the window gives it: a long text is cut, not the window widened.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    FixHeight();
}

void TNoticeLine::setText(const QString& text)
{
    // An unchanged text keeps its tip and skips the repaint.
    if (text == m_text)
        return;
    m_text = text;
    setToolTip(text);
    update();
}

void TNoticeLine::SetHighlighted(bool highlighted)
{
    if (highlighted == m_highlighted)
        return;
    m_highlighted = highlighted;
    update();
}

QStringList TNoticeLine::ShownLines() const
{
    return Wrap(contentsRect().width(), nullptr);
}

bool TNoticeLine::Elided() const
{
    bool elided = false;
    Wrap(contentsRect().width(), &elided);
    return elided;
}

QSize TNoticeLine::sizeHint() const
{
    return QSize(100, height());
}

QSize TNoticeLine::minimumSizeHint() const
{
    return QSize(0, height());
}

QStringList TNoticeLine::Wrap(int width, bool* elided) const
{
    if (elided)
        *elided = false;
    // Paragraphs run on: every line of the box is used before anything is cut.
    const QString flat = m_text.simplified();
    // Empty or whitespace-only text, or no width yet, gives no lines and nothing elided.
    if (flat.isEmpty() || width <= 0)
        return {};
    QTextLayout layout(flat, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // With three lines, the first two are laid out normally, and the third takes all the text
        // from its start offset; that remainder, however long, is elided onto that one line.
        if (lines.size() == m_lines - 1) {
            // The last line holds the rest, cut to fit.
            const QString rest = flat.mid(line.textStart());
            const QString shown = fontMetrics().elidedText(rest, Qt::ElideRight, width);
            if (elided)
                *elided = shown != rest;
            lines << shown;
            break;
        }
        // Trimmed because a laid-out line can keep the space it broke at.
        lines << flat.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

void TNoticeLine::FixHeight()
{
    const QMargins margins = contentsMargins();
    // For example, two lines at 16 px spacing, margins of 3 and 3 and a 1 px border give
    // 2*16+3+3+2 = 40 px.
    setFixedHeight(m_lines * fontMetrics().lineSpacing() + margins.top() + margins.bottom() + 2 * BorderWidth);
}

void TNoticeLine::changeEvent(QEvent* event)
{
    // ContentsRectChange comes from setContentsMargins, so new margins also change the height.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ContentsRectChange)
        FixHeight();
    QFrame::changeEvent(event);
}

void TNoticeLine::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_highlighted) {
        painter.fillRect(rect(), NoticeGround);
        painter.setPen(NoticeBorder);
        // Shrunk by the pen width so the right and bottom edges fall inside the widget.
        painter.drawRect(rect().adjusted(0, 0, -BorderWidth, -BorderWidth));
    }
    painter.setPen(palette().color(QPalette::WindowText));
    const QRect area = contentsRect();
    const QFontMetrics metrics = fontMetrics();
    // Starts one border width down, matching the border room counted in FixHeight.
    int y = area.top() + BorderWidth;
    for (const QString& line : Wrap(area.width(), nullptr)) {
        painter.drawText(QRect(area.left(), y, area.width(), metrics.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter,
                         line);
        y += metrics.lineSpacing();
    }
}
