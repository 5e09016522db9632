// The prepared report on paper (print, preview, PDF) and as HTML, SpreadsheetML and text.
#include "Errors.h"
#include "Prompt.h"
#include "ReportEngine.h"
#include "Xml.h"
#include <QBuffer>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <cmath>

namespace {

// Characters of the text export across a row.
constexpr int TextWidth = 120;

// A cell's own FontSize wins only when it is positive; zero or less falls back to the report's
// base size, so a cell with FontSize 0 and a base of 9 prints at 9pt. Bold comes straight from the
// cell.
QFont CellFont(const QString& family, double baseSize, const TReportCell& cell)
{
    QFont font(family);
    font.setPointSizeF(cell.FontSize > 0 ? cell.FontSize : baseSize);
    font.setBold(cell.Bold);
    return font;
}

// Data is text, never markup: every character that means something in HTML or XML is escaped.
QString Escaped(const QString& text)
{
    // CR LF and lone CR both become LF before escaping. The callers then turn each '\n' into a
    // line break of their own format, so no carriage return can slip through unconverted.
    QString plain = text;
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    plain.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return XmlEscape(plain);
}

// Gives the fraction as a percentage with two decimals, for example 0.25 gives "25.00%". The HTML
// export uses it as a cell's CSS width.
QString Percent(double fraction)
{
    return QString::number(fraction * 100, 'f', 2) + QLatin1Char('%');
}

// Lines of at most Width characters, broken between words where a line allows.
QStringList Wrap(const QString& text, int width)
{
    // Each source paragraph yields at least one line, even when it is empty. Empty text therefore
    // still occupies one line in the text export.
    QStringList lines;
    QString plain = text;
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    plain.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    for (const QString& paragraph : plain.split(QLatin1Char('\n'))) {
        QString rest = paragraph;
        // Tabs count as one blank, so the width measured here matches the characters that will be
        // written.
        rest.replace(QLatin1Char('\t'), QLatin1Char(' '));
        // lastIndexOf searches backward from index width, so a blank exactly at the limit still
        // counts. Trace with width 8: "alpha beta gamma" cuts at 5 to give "alpha", then "beta
        // gamma" cuts at 4 to give "beta", then "gamma" fits.
        while (rest.size() > width) {
            qsizetype cut = rest.lastIndexOf(QLatin1Char(' '), width);
            // A cut at 0 would take nothing and leave rest unchanged, so the loop would never end.
            // A word with no blank inside the limit is instead split hard at width.
            if (cut <= 0)
                cut = width;
            lines << rest.left(cut).trimmed();
            rest = rest.mid(cut).trimmed();
        }
        lines << rest;
    }
    return lines;
}

// Text longer than width is returned whole, not truncated. Centering puts the odd blank on the
// right: "abc" in 10 columns gets 3 blanks before it and 4 after.
QString Aligned(const QString& text, int width, Qt::Alignment align)
{
    if (align & Qt::AlignRight)
        return text.rightJustified(width, QLatin1Char(' '));
    if (align & Qt::AlignHCenter) {
        // When the text is wider than the field, left goes negative and is clamped to zero below.
        const int left = (width - int(text.size())) / 2;
        return (QString(std::max(0, left), QLatin1Char(' ')) + text).leftJustified(width, QLatin1Char(' '));
    }
    return text.leftJustified(width, QLatin1Char(' '));
}

// QSaveFile writes to a temporary file and replaces the target only on commit. A failed or short
// write therefore leaves any existing file as it was and raises EReportError with the file's error
// text.
void Write(const QString& fileName, const QByteArray& bytes)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw EReportError(QStringLiteral("Cannot write %1: %2").arg(fileName, file.errorString()));
}

// Measures and draws one report row across the full width of the page. Height and Draw use the
// same pad, font and wrapping width, so a row drawn at the height Height returned fits inside it.
// Height changes the shared painter's font as a side effect.
class TRowPainter {
public:
    TRowPainter(QPainter& painter, const QString& family, double baseSize, double width)
        : m_p(painter), m_family(family), m_base(baseSize), m_width(width)
    {
        // The pad is half a millimetre in device units, logical dpi × 0.5 / 25.4. At 300 dpi that
        // is about 5.9 units.
        m_pad = painter.device()->logicalDpiY() * 0.5 / 25.4;
    }

    double Height(const TReportRow& row) const
    {
        // A rule row takes two pads of height, and Draw puts its line in the middle.
        if (row.Rule)
            return m_pad * 2;
        double height = 0;
        for (const TReportCell& cell : row.Cells) {
            m_p.setFont(CellFont(m_family, m_base, cell));
            // The cell's share of the page width, less a pad on each side, is held to at least 1
            // so even a very narrow cell can be measured.
            const double w = std::max(1.0, cell.Width * m_width - 2 * m_pad);
            // The 1e7-tall box leaves the height unlimited. An empty cell is measured as a single
            // blank, so it still adds one line of its font.
            const QRectF r = m_p.boundingRect(QRectF(0, 0, w, 1e7), int(Qt::TextWordWrap | cell.Align),
                                              cell.Text.isEmpty() ? QStringLiteral(" ") : cell.Text);
            height = std::max(height, r.height());
        }
        // A row with no cells stands for a blank line one base-font line high.
        if (row.Cells.empty()) {
            TReportCell blank;
            height = QFontMetricsF(CellFont(m_family, m_base, blank), m_p.device()).height();
        }
        // The row's height is its tallest cell plus a pad above and below.
        return height + 2 * m_pad;
    }

    void Draw(const TReportRow& row, double y, double height)
    {
        if (row.Rule) {
            // The line's thickness is a third of a pad, and it spans the whole width.
            m_p.setPen(QPen(Qt::black, m_pad / 3));
            m_p.drawLine(QPointF(0, y + height / 2), QPointF(m_width, y + height / 2));
            return;
        }
        // The shade fills the whole row, pads included.
        if (row.Shade)
            m_p.fillRect(QRectF(0, y, m_width, height), QColor(230, 230, 230));
        m_p.setPen(Qt::black);
        double x = 0;
        // Cells run left to right, each taking Width × page width. The text is top-aligned within
        // the same inner box that Height measured.
        for (const TReportCell& cell : row.Cells) {
            const double w = cell.Width * m_width;
            m_p.setFont(CellFont(m_family, m_base, cell));
            m_p.drawText(QRectF(x + m_pad, y + m_pad, std::max(1.0, w - 2 * m_pad), height - 2 * m_pad),
                         int(Qt::TextWordWrap | Qt::AlignTop | cell.Align), cell.Text);
            x += w;
        }
    }

private:
    QPainter& m_p;
    QString m_family;
    double m_base;
    double m_width;
    double m_pad = 0;
};

} // namespace

// Works in two passes. The first measures every row, splits the rows into pages and records each
// row's 1-based page in m_rowPages for PageOfRow. The second draws, on each page, the top band,
// the clipped body rows and the bottom band. It returns the number of pages and throws if the
// report is not prepared or the device cannot be painted.
int TReport::Print(QPagedPaintDevice& device) const
{
    if (!m_prepared)
        throw EReportError(QStringLiteral("The report is not prepared"));
    QPainter painter;
    if (!painter.begin(&device))
        throw EReportError(QStringLiteral("Cannot print the report"));
    const double width = device.width();
    const double height = device.height();
    TRowPainter rows(painter, FontFamily(), FontSize(), width);
    auto bandHeight = [&](const std::vector<TReportRow>& band) {
        double h = 0;
        for (const TReportRow& row : band)
            h += rows.Height(row);
        return h;
    };
    // Both bands are measured once, for page 1 of 1, and that height is reserved on every page.
    const double top = bandHeight(PageBand(true, 1, 1));
    const double bottom = bandHeight(PageBand(false, 1, 1));
    // The body keeps at least a quarter of the page. With a height of 3000 and bands of 2500, body
    // is 750, not 500.
    const double body = std::max(height / 4, height - top - bottom);

    std::vector<double> heights;
    heights.reserve(m_rows.size());
    for (const TReportRow& row : m_rows)
        heights.push_back(rows.Height(row));
    std::vector<double> headerHeights;
    for (const auto& block : m_headers)
        headerHeights.push_back(bandHeight(block));

    struct TPlaced {
        const TReportRow* Row;
        double Height;
    };
    // Layout begins with one empty page, and every row's page is reset to 0 before placing.
    std::vector<std::vector<TPlaced>> pages(1);
    m_rowPages.assign(m_rows.size(), 0);
    double y = 0;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const TReportRow& row = m_rows[i];
        double need = heights[i];
        // A header starts a page rather than end one without its first row.
        const bool headerStart = row.IsHeader
            && (i == 0 || !m_rows[i - 1].IsHeader || m_rows[i - 1].HeaderBlock != row.HeaderBlock);
        // The first row of a header block needs room for the whole block plus the first row after
        // it. With header rows of 20 and 20 and a data row of 30, need is 70.
        if (headerStart) {
            size_t j = i;
            need = 0;
            while (j < m_rows.size() && m_rows[j].IsHeader && m_rows[j].HeaderBlock == row.HeaderBlock)
                need += heights[j++];
            if (j < m_rows.size())
                need += heights[j];
        } else if (row.KeepWithNext && (i == 0 || !m_rows[i - 1].KeepWithNext)) {
            // Rows kept together start a page rather than be parted (a footer's totals).
            for (size_t j = i + 1; j < m_rows.size(); ++j) {
                need += heights[j];
                if (!m_rows[j].KeepWithNext)
                    break;
            }
        }
        // A page breaks only if the current page already holds something. A group taller than the
        // body then goes onto a fresh page, and no empty page is ever left behind.
        if (y + need > body && !pages.back().empty()) {
            pages.emplace_back();
            y = 0;
            // A data row of a header block that starts a new page gets that block's header rows
            // repeated first. The repeated copies get no entry in m_rowPages.
            if (row.HeaderBlock >= 0 && !row.IsHeader) {
                for (const TReportRow& header : m_headers[size_t(row.HeaderBlock)]) {
                    const double h = rows.Height(header);
                    pages.back().push_back({&header, h});
                    y += h;
                }
            }
        }
        pages.back().push_back({&row, heights[i]});
        // Page numbers stored here are 1-based, matching what QPrintPreviewWidget::setCurrentPage
        // expects in ShowOutlineEntry and FindNext.
        m_rowPages[i] = int(pages.size());
        y += heights[i];
    }

    const int count = int(pages.size());
    for (int page = 0; page < count; ++page) {
        // The first page is already open from painter.begin, so newPage is called only between
        // pages.
        if (page > 0 && !device.newPage())
            throw EReportError(QStringLiteral("Cannot start a new page"));
        double at = 0;
        // The top band is built for this page's number and the total count, so its rows can depend
        // on both.
        for (const TReportRow& row : PageBand(true, page + 1, count)) {
            const double h = rows.Height(row);
            rows.Draw(row, at, h);
            at += h;
        }
        // The body starts at the measured top height on every page, whatever this page's own band
        // measured.
        at = top;
        // A row taller than a page is cut rather than drawn over the footer.
        painter.setClipRect(QRectF(0, top, width, body));
        for (const TPlaced& placed : pages[size_t(page)]) {
            rows.Draw(*placed.Row, at, placed.Height);
            at += placed.Height;
        }
        painter.setClipping(false);
        const std::vector<TReportRow> footer = PageBand(false, page + 1, count);
        // The footer sits against the bottom edge: it starts at the page height minus its own
        // height.
        at = height - bandHeight(footer);
        for (const TReportRow& row : footer) {
            const double h = rows.Height(row);
            rows.Draw(row, at, h);
            at += h;
        }
    }
    painter.end();
    return count;
}

// Joins the non-blank cells with single blanks, each with its whitespace collapsed. Cells "  Total
// ", "" and "12\n 5" give "Total 12 5".
QString TReportRow::Text() const
{
    QStringList texts;
    for (const TReportCell& cell : Cells)
        if (!cell.Text.trimmed().isEmpty())
            texts << cell.Text.simplified();
    return texts.join(QLatin1Char(' '));
}

// The answer comes from the most recent Print. An index out of range, or a report not yet printed,
// gives 0.
int TReport::PageOfRow(int index) const
{
    return index >= 0 && size_t(index) < m_rowPages.size() ? m_rowPages[size_t(index)] : 0;
}

// Finds a case-insensitive substring in any cell, starting at from and wrapping round past the
// end. It returns -1 for empty text, no rows or no match.
int TReport::FindRow(const QString& what, int from) const
{
    const int count = int(m_rows.size());
    if (what.isEmpty() || count == 0)
        return -1;
    // from is clamped to 0..count, and from == count wraps to row 0 through the modulo. With 5
    // rows and from 3, rows 3, 4, 0, 1 and 2 are checked.
    from = qBound(0, from, count);
    for (int n = 0; n < count; ++n) {
        const int i = (from + n) % count;
        for (const TReportCell& cell : m_rows[size_t(i)].Cells)
            if (cell.Text.contains(what, Qt::CaseInsensitive))
                return i;
    }
    return -1;
}

QString TReport::ToHtml() const
{
    QString family = FontFamily();
    // The family goes inside a quoted CSS string, so anything but letters, digits, blank,
    // underscore and hyphen is dropped.
    family.remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9 _-]")));
    QString html;
    // The page is a 190mm-wide block. Each report row becomes its own fixed-layout table, so cell
    // percentages apply per row, as on paper.
    html += QStringLiteral("<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n<title>")
        + Escaped(Name()) + QStringLiteral("</title>\r\n<style>\r\n")
        + QStringLiteral("body { font-family: '%1', sans-serif; font-size: %2pt; margin: 8px; }\r\n")
              .arg(family, QString::number(FontSize()))
        + QStringLiteral("table { border-collapse: collapse; width: 100%; table-layout: fixed; }\r\n"
                         "td { vertical-align: top; padding: 1px 3px; overflow-wrap: anywhere; }\r\n"
                         "tr.shade td { background: #e8e8e8; }\r\n"
                         "hr { border: 0; border-top: 1px solid #000; margin: 2px 0; }\r\n"
                         "</style>\r\n</head>\r\n<body>\r\n<div style=\"width: 190mm\">\r\n");
    for (const TReportRow& row : m_rows) {
        if (row.Rule) {
            html += QStringLiteral("<hr>\r\n");
            continue;
        }
        if (row.Cells.empty()) {
            // An empty row keeps its height as a non-breaking space.
            html += QStringLiteral("<div>&nbsp;</div>\r\n");
            continue;
        }
        html += row.Shade ? QStringLiteral("<table><tr class=\"shade\">") : QStringLiteral("<table><tr>");
        for (const TReportCell& cell : row.Cells) {
            QString style = QStringLiteral("width: ") + Percent(cell.Width);
            if (cell.Align & Qt::AlignRight)
                style += QStringLiteral("; text-align: right");
            else if (cell.Align & Qt::AlignHCenter)
                style += QStringLiteral("; text-align: center");
            if (cell.Bold)
                style += QStringLiteral("; font-weight: bold");
            if (cell.FontSize > 0)
                style += QStringLiteral("; font-size: ") + QString::number(cell.FontSize) + QStringLiteral("pt");
            // Escaping comes before the '\n' to <br> replacement, so the inserted breaks are the
            // only markup in the cell.
            QString text = Escaped(cell.Text);
            text.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
            html += QStringLiteral("<td style=\"") + style + QStringLiteral("\">") + text + QStringLiteral("</td>");
        }
        html += QStringLiteral("</tr></table>\r\n");
    }
    html += QStringLiteral("</div>\r\n</body>\r\n</html>\r\n");
    return html;
}

QString TReport::ToSpreadsheet() const
{
    // An unnamed report gets the sheet name "Report". The characters Excel forbids in sheet names
    // are removed, and the name is cut to Excel's 31-character limit.
    QString sheet = Name().isEmpty() ? QStringLiteral("Report") : Name();
    sheet.remove(QRegularExpression(QStringLiteral("[\\[\\]:*?/\\\\]")));
    sheet = sheet.left(31);
    QString xml = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<?mso-application progid=\"Excel.Sheet\"?>\r\n"
        "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\"\r\n"
        " xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">\r\n"
        " <Styles>\r\n  <Style ss:ID=\"bold\"><Font ss:Bold=\"1\"/></Style>\r\n </Styles>\r\n");
    xml += QStringLiteral(" <Worksheet ss:Name=\"") + Escaped(sheet) + QStringLiteral("\">\r\n  <Table>\r\n");
    for (const TReportRow& row : m_rows) {
        // Rules and blank rows carry no data, so they make no spreadsheet rows.
        if (row.Rule || row.Cells.empty())
            continue;
        xml += QStringLiteral("   <Row>");
        for (const TReportCell& cell : row.Cells) {
            // Bold cells refer to the single "bold" style declared in the header. Every value is
            // written as a string.
            xml += cell.Bold ? QStringLiteral("<Cell ss:StyleID=\"bold\">") : QStringLiteral("<Cell>");
            QString text = Escaped(cell.Text);
            // The &#10; character reference keeps a line break inside the cell's data.
            text.replace(QLatin1Char('\n'), QStringLiteral("&#10;"));
            xml += QStringLiteral("<Data ss:Type=\"String\">") + text + QStringLiteral("</Data></Cell>");
        }
        xml += QStringLiteral("</Row>\r\n");
    }
    xml += QStringLiteral("  </Table>\r\n </Worksheet>\r\n</Workbook>\r\n");
    return xml;
}

// Lays each row out in 120 character columns. A cell gets round(Width × 120) columns, at least 1,
// and the last one is its separating blank. Width 0.25 gives 30 columns, with text wrapped and
// aligned in 29. The row prints as many lines as its longest cell has.
QString TReport::ToText() const
{
    QString text;
    for (const TReportRow& row : m_rows) {
        if (row.Rule || row.Cells.empty())
            continue;
        std::vector<QStringList> columns;
        std::vector<int> widths;
        int lines = 0;
        for (const TReportCell& cell : row.Cells) {
            const int width = std::max(1, int(std::lround(cell.Width * TextWidth)));
            widths.push_back(width);
            columns.push_back(Wrap(cell.Text, std::max(1, width - 1)));
            lines = std::max(lines, int(columns.back().size()));
        }
        for (int line = 0; line < lines; ++line) {
            QString out;
            for (size_t c = 0; c < columns.size(); ++c) {
                // A cell that has run out of lines is filled with blanks, so later columns keep
                // their place.
                const QString part = line < columns[c].size() ? columns[c][line] : QString();
                out += Aligned(part, widths[c] - 1, row.Cells[c].Align) + QLatin1Char(' ');
            }
            // Trailing blanks and blank lines carry nothing.
            while (out.endsWith(QLatin1Char(' ')))
                out.chop(1);
            if (!out.trimmed().isEmpty())
                text += out + QStringLiteral("\r\n");
        }
    }
    return text;
}

// All formats require a prepared report. Every format except PDF is built as a string and written
// as UTF-8 through Write. Any format value not named here, rfHTML included, gives HTML.
void TReport::Export(TReportFormat format, const QString& fileName) const
{
    if (!m_prepared)
        throw EReportError(QStringLiteral("The report is not prepared"));
    switch (format) {
    case rfPDF: {
        QSaveFile file(fileName);
        if (!file.open(QIODevice::WriteOnly))
            throw EReportError(QStringLiteral("Cannot write %1: %2").arg(fileName, file.errorString()));
        {
            QPdfWriter writer(&file);
            writer.setPageLayout(PageLayout());
            writer.setTitle(Name());
            writer.setCreator(QStringLiteral("Tarnwell"));
            writer.setResolution(300);
            // Print also refreshes m_rowPages as a side effect. Its page count is not needed here.
            Print(writer);
        }
        if (!file.commit())
            throw EReportError(QStringLiteral("Cannot write %1: %2").arg(fileName, file.errorString()));
        return;
    }
    case rfXLS: Write(fileName, ToSpreadsheet().toUtf8()); return;
    case rfText: Write(fileName, ToText().toUtf8()); return;
    default: Write(fileName, ToHtml().toUtf8()); return;
    }
}

// ---- prepared reports ------------------------------------------------------------------------------

namespace {

// LoadPrepared accepts a file only if its root element has this name.
const QString PreparedRoot = QStringLiteral("PreparedReport");

// Flags and numbers are written only when they differ from the defaults ReadRows assumes: off,
// Block -1, Outline 0, FontSize 0. Widths and sizes keep 10 significant digits.
void WriteRows(TXmlElement* parent, const std::vector<TReportRow>& rows)
{
    for (const TReportRow& row : rows) {
        TXmlElement* r = parent->Add(QStringLiteral("Row"));
        if (row.Rule)
            r->SetAttribute(QStringLiteral("Rule"), QStringLiteral("1"));
        if (row.Shade)
            r->SetAttribute(QStringLiteral("Shade"), QStringLiteral("1"));
        if (row.IsHeader)
            r->SetAttribute(QStringLiteral("Header"), QStringLiteral("1"));
        if (row.HeaderBlock >= 0)
            r->SetAttribute(QStringLiteral("Block"), QString::number(row.HeaderBlock));
        if (row.Outline > 0)
            r->SetAttribute(QStringLiteral("Outline"), QString::number(row.Outline));
        if (row.KeepWithNext)
            r->SetAttribute(QStringLiteral("KeepWithNext"), QStringLiteral("1"));
        for (const TReportCell& cell : row.Cells) {
            TXmlElement* c = r->Add(QStringLiteral("Cell"), cell.Text);
            c->SetAttribute(QStringLiteral("Width"), QString::number(cell.Width, 'g', 10));
            c->SetAttribute(QStringLiteral("Align"), QString::number(int(cell.Align)));
            if (cell.Bold)
                c->SetAttribute(QStringLiteral("Bold"), QStringLiteral("1"));
            if (cell.FontSize > 0)
                c->SetAttribute(QStringLiteral("FontSize"), QString::number(cell.FontSize, 'g', 10));
        }
    }
}

// A null parent gives no rows, so a missing Rows, Top or Bottom element reads as empty. Any child
// that is not a Row throws. Width is clamped to 0..1, FontSize to 0..200, and Outline to at least
// 0.
std::vector<TReportRow> ReadRows(const TXmlElement* parent)
{
    std::vector<TReportRow> rows;
    for (int i = 0; parent && i < parent->Count(); ++i) {
        const TXmlElement* r = parent->Item(i);
        if (r->Name() != QLatin1String("Row"))
            throw EReportError(QStringLiteral("<%1> where a row belongs").arg(r->Name()));
        TReportRow row;
        row.Rule = r->Attribute(QStringLiteral("Rule")) == QLatin1String("1");
        row.Shade = r->Attribute(QStringLiteral("Shade")) == QLatin1String("1");
        row.IsHeader = r->Attribute(QStringLiteral("Header")) == QLatin1String("1");
        row.HeaderBlock = r->Attribute(QStringLiteral("Block"), QStringLiteral("-1")).toInt();
        row.Outline = qMax(0, r->Attribute(QStringLiteral("Outline")).toInt());
        row.KeepWithNext = r->Attribute(QStringLiteral("KeepWithNext")) == QLatin1String("1");
        for (int j = 0; j < r->Count(); ++j) {
            const TXmlElement* c = r->Item(j);
            TReportCell cell;
            cell.Text = c->Value();
            cell.Width = qBound(0.0, c->Attribute(QStringLiteral("Width")).toDouble(), 1.0);
            cell.Align = Qt::Alignment(c->Attribute(QStringLiteral("Align")).toInt());
            cell.Bold = c->Attribute(QStringLiteral("Bold")) == QLatin1String("1");
            cell.FontSize = qBound(0.0, c->Attribute(QStringLiteral("FontSize")).toDouble(), 200.0);
            row.Cells.push_back(std::move(cell));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace

// Page bands depend on page number and count. So the report is first printed into a discarded
// in-memory PDF to learn the count, which also refreshes m_rowPages. The file then holds the
// settings, the rows, the header blocks and every page's top and bottom band. Save errors are
// rethrown naming the file.
void TReport::SavePrepared(const QString& fileName) const
{
    if (!m_prepared)
        throw EReportError(QStringLiteral("The report is not prepared"));
    // The page bands hold their page numbers: the pages are counted as they print.
    QBuffer scratch;
    scratch.open(QIODevice::WriteOnly);
    int pages = 1;
    {
        QPdfWriter writer(&scratch);
        writer.setPageLayout(PageLayout());
        writer.setResolution(300);
        pages = Print(writer);
    }
    TXmlDocument doc;
    TXmlElement& root = doc.Root();
    root.SetName(PreparedRoot);
    root.SetAttribute(QStringLiteral("Name"), Name());
    root.SetAttribute(QStringLiteral("Font"), FontFamily());
    root.SetAttribute(QStringLiteral("FontSize"), QString::number(FontSize(), 'g', 10));
    const QPageLayout layout = PageLayout();
    // The page size is stored as its QPageSize id. Only the left margin is kept, and LoadPrepared
    // applies it to all four sides.
    root.SetAttribute(QStringLiteral("PageSize"), QString::number(int(layout.pageSize().id())));
    root.SetAttribute(QStringLiteral("Landscape"),
                      layout.orientation() == QPageLayout::Landscape ? QStringLiteral("1") : QStringLiteral("0"));
    root.SetAttribute(QStringLiteral("Margin"),
                      QString::number(layout.margins(QPageLayout::Millimeter).left(), 'g', 10));
    WriteRows(root.Add(QStringLiteral("Rows")), m_rows);
    TXmlElement* headers = root.Add(QStringLiteral("Headers"));
    for (const auto& block : m_headers)
        WriteRows(headers->Add(QStringLiteral("Block")), block);
    TXmlElement* pageBands = root.Add(QStringLiteral("Pages"));
    for (int page = 1; page <= pages; ++page) {
        TXmlElement* p = pageBands->Add(QStringLiteral("Page"));
        WriteRows(p->Add(QStringLiteral("Top")), PageBand(true, page, pages));
        WriteRows(p->Add(QStringLiteral("Bottom")), PageBand(false, page, pages));
    }
    try {
        doc.SaveToFile(fileName);
    } catch (const std::exception& e) {
        throw EReportError(QStringLiteral("Cannot write %1: %2").arg(fileName, ExceptionText(e)));
    }
}

// Everything parsed goes into locals first. The members, and m_prepared, are set only after every
// read and check has passed. Reset runs before reading, so the report stays reset if any step
// throws.
void TReport::LoadPrepared(const QString& fileName)
{
    Reset();
    m_fileName = fileName;
    TXmlDocument doc;
    try {
        doc.LoadFromFile(fileName);
    } catch (const std::exception& e) {
        throw EReportError(QStringLiteral("Cannot read the prepared report %1: %2").arg(fileName, ExceptionText(e)));
    }
    const TXmlElement& root = doc.Root();
    if (root.Name() != PreparedRoot)
        throw EReportError(QStringLiteral("%1 is not a prepared report").arg(fileName));
    auto saved = std::make_unique<TSaved>();
    std::vector<TReportRow> rows;
    std::vector<std::vector<TReportRow>> headers;
    try {
        saved->Name = root.Attribute(QStringLiteral("Name"));
        // Missing or out-of-range values fall back: the font to Arial, the size to 9 within 4..72,
        // the page size id into the enum's range, and the margin to 12mm within 0..50.
        saved->Font = root.Attribute(QStringLiteral("Font"), QStringLiteral("Arial"));
        saved->FontSize = qBound(4.0, root.Attribute(QStringLiteral("FontSize"), QStringLiteral("9")).toDouble(), 72.0);
        const QPageSize size(QPageSize::PageSizeId(
            qBound(0, root.Attribute(QStringLiteral("PageSize")).toInt(), int(QPageSize::LastPageSize))));
        const double margin = qBound(0.0, root.Attribute(QStringLiteral("Margin"), QStringLiteral("12")).toDouble(),
                                     50.0);
        saved->Layout = QPageLayout(size,
                                    root.Attribute(QStringLiteral("Landscape")) == QLatin1String("1")
                                        ? QPageLayout::Landscape
                                        : QPageLayout::Portrait,
                                    QMarginsF(margin, margin, margin, margin), QPageLayout::Millimeter);
        rows = ReadRows(root.Find(QStringLiteral("Rows")));
        if (const TXmlElement* blocks = root.Find(QStringLiteral("Headers")))
            for (int i = 0; i < blocks->Count(); ++i)
                headers.push_back(ReadRows(blocks->Item(i)));
        // Each saved Page adds one top band and one bottom band, in page order: Bands[0] holds
        // tops, Bands[1] bottoms.
        if (const TXmlElement* pages = root.Find(QStringLiteral("Pages")))
            for (int i = 0; i < pages->Count(); ++i) {
                saved->Bands[0].push_back(ReadRows(pages->Item(i)->Find(QStringLiteral("Top"))));
                saved->Bands[1].push_back(ReadRows(pages->Item(i)->Find(QStringLiteral("Bottom"))));
            }
    } catch (const EReportError& e) {
        throw EReportError(QStringLiteral("Cannot read the prepared report %1: %2").arg(fileName, e.Message()));
    }
    // A header block a row names must exist, or printing would reach past the list.
    for (TReportRow& row : rows)
        if (row.HeaderBlock >= int(headers.size()))
            row.HeaderBlock = -1;
    m_rows = std::move(rows);
    m_headers = std::move(headers);
    m_saved = std::move(saved);
    m_prepared = true;
}

// ---- preview -------------------------------------------------------------------------------------

TReportPreview::TReportPreview(const TReport& report, QWidget* parent) : QPrintPreviewDialog(parent), m_report(report)
{
    // An unnamed report is titled "Preview".
    setWindowTitle(report.Name().isEmpty() ? QStringLiteral("Preview") : report.Name());
    printer()->setPageLayout(report.PageLayout());
    printer()->setDocName(report.Name());
    // The preview asks for pages whenever it needs to repaint. A Print failure is shown as a
    // message and does not leave the slot.
    connect(this, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* target) {
        try {
            m_report.Print(*target);
        } catch (const std::exception& e) {
            Prompt().MessageDlg(ExceptionText(e), mtError, mbOK);
        }
    });
    // If the dialog's toolbar is not found, no export, save, open or find controls are made.
    // m_findBox and m_findResult are then left unset, which FindNext, BuildOutline and FindResult
    // check for.
    if (QToolBar* bar = findChild<QToolBar*>()) {
        bar->addSeparator();
        auto* menu = new QMenu(this);
        const std::pair<TReportFormat, const char*> entries[] = {
            {rfHTML, "HTML File"}, {rfPDF, "PDF File"}, {rfXLS, "Excel Spreadsheet"}, {rfText, "Text File"}};
        for (const auto& [format, caption] : entries) {
            // The format is copied into a plain variable because a structured binding cannot be
            // captured by a lambda in C++17.
            const TReportFormat f = format;
            connect(menu->addAction(QLatin1String(caption)), &QAction::triggered, this, [this, f] { ExportClick(f); });
        }
        m_export = bar->addAction(style()->standardIcon(QStyle::SP_DialogSaveButton), QStringLiteral("Export"));
        m_export->setToolTip(QStringLiteral("Export the report to a file"));
        m_export->setMenu(menu);
        // With instant popup, a click on Export opens the format menu at once.
        if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(m_export)))
            button->setPopupMode(QToolButton::InstantPopup);

        QAction* save = bar->addAction(style()->standardIcon(QStyle::SP_DriveFDIcon), QStringLiteral("Save Report"));
        save->setToolTip(QStringLiteral("Save the prepared report, to show, print or export it later"));
        connect(save, &QAction::triggered, this, &TReportPreview::SaveReportClick);
        QAction* open = bar->addAction(style()->standardIcon(QStyle::SP_DialogOpenButton),
                                       QStringLiteral("Open Report"));
        open->setToolTip(QStringLiteral("Open a saved prepared report"));
        connect(open, &QAction::triggered, this, &TReportPreview::OpenReportClick);

        bar->addSeparator();
        m_findBox = new QLineEdit(bar);
        m_findBox->setObjectName(QStringLiteral("FindBox"));
        m_findBox->setPlaceholderText(QStringLiteral("Find"));
        m_findBox->setClearButtonEnabled(true);
        m_findBox->setFixedWidth(130);
        m_findBox->setToolTip(QStringLiteral("Find text in the report; Enter finds the next"));
        bar->addWidget(m_findBox);
        QAction* next = bar->addAction(style()->standardIcon(QStyle::SP_ArrowDown), QStringLiteral("Find Next"));
        next->setToolTip(QStringLiteral("Find the next row holding the text"));
        connect(next, &QAction::triggered, this, [this] { FindNext(); });
        connect(m_findBox, &QLineEdit::returnPressed, this, [this] { FindNext(); });
        // Editing the search text restarts the next search at the first row and clears the last
        // result.
        connect(m_findBox, &QLineEdit::textChanged, this, [this] {
            m_lastFound = -1;
            m_findResult->clear();
        });
        // The label is made here. BuildOutline places it in the status bar, or hides it.
        m_findResult = new QLabel(this);
        m_findResult->setContentsMargins(6, 0, 6, 0);
    }
    BuildOutline();
    resize(1100, 720);
}

// Builds the outline tree from the rows with Outline > 0 and non-empty text, each item keeping its
// row index. An entry nests under the latest entry of a lower level. Levels 1, 2, 2, 1, 3 give A
// with children B and C, then D with child E, because the level-3 row goes under D.
void TReportPreview::BuildOutline()
{
    m_pages = findChild<QPrintPreviewWidget*>();
    m_outline = new QTreeWidget(this);
    m_outline->setObjectName(QStringLiteral("Outline"));
    m_outline->setHeaderLabel(QStringLiteral("Outline"));
    m_outline->setRootIsDecorated(true);
    std::vector<QTreeWidgetItem*> parents;
    const std::vector<TReportRow>& rows = m_report.Rows();
    for (size_t i = 0; i < rows.size(); ++i) {
        const int level = rows[i].Outline;
        const QString text = rows[i].Text();
        if (level <= 0 || text.isEmpty())
            continue;
        // Entries at this level or deeper are popped, so the new entry becomes a sibling of an
        // earlier one at the same level.
        while (int(parents.size()) >= level)
            parents.pop_back();
        auto* item = parents.empty() ? new QTreeWidgetItem(m_outline) : new QTreeWidgetItem(parents.back());
        item->setText(0, text);
        item->setToolTip(0, text);
        item->setData(0, Qt::UserRole, int(i));
        parents.push_back(item);
    }
    m_outline->expandAll();
    connect(m_outline, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { ShowOutlineEntry(item); });
    // The pages are the central widget of the dialog's inner main window: the outline goes beside them.
    auto* inner = m_pages ? qobject_cast<QMainWindow*>(m_pages->parentWidget()) : nullptr;
    // If the preview is not laid out as expected, the outline and the find label are hidden and
    // the dialog works without them.
    if (!inner || inner->centralWidget() != m_pages) {
        m_outline->hide();
        if (m_findResult)
            m_findResult->hide();
        return;
    }
    if (m_findResult)
        inner->statusBar()->addWidget(m_findResult, 1);
    // takeCentralWidget detaches the pages without deleting them, so they can move into the
    // splitter.
    inner->takeCentralWidget();
    auto* split = new QSplitter(Qt::Horizontal, inner);
    split->addWidget(m_outline);
    split->addWidget(m_pages);
    inner->setCentralWidget(split);
    split->setStretchFactor(1, 1);
    split->setSizes({220, 760});
    // The outline is shown only when there are entries.
    m_outline->setVisible(m_outline->topLevelItemCount() > 0);
}

void TReportPreview::ShowOutlineEntry(QTreeWidgetItem* item)
{
    if (!item || !m_pages)
        return;
    // The page comes from the last Print. 0, meaning not yet laid out, leaves the view where it
    // is.
    const int page = m_report.PageOfRow(item->data(0, Qt::UserRole).toInt());
    if (page > 0)
        m_pages->setCurrentPage(page);
}

// Each call searches from the row after the last hit, and FindRow wraps to the top after the last
// row. m_findResult is always made together with m_findBox, so it is set whenever this gets past
// the first check.
bool TReportPreview::FindNext()
{
    if (!m_findBox)
        return false;
    const QString what = m_findBox->text().trimmed();
    const int row = m_report.FindRow(what, m_lastFound + 1);
    if (row < 0) {
        // Empty search text clears the message instead of reporting "Not found".
        m_findResult->setText(what.isEmpty() ? QString() : QStringLiteral("Not found"));
        return false;
    }
    m_lastFound = row;
    const int page = m_report.PageOfRow(row);
    if (page > 0 && m_pages)
        m_pages->setCurrentPage(page);
    // The found row's text is cut to 60 characters for the status bar.
    m_findResult->setText(
        QStringLiteral("Found on page %1: %2").arg(page).arg(m_report.Rows()[size_t(row)].Text().left(60)));
    return true;
}

namespace {
const QString PreparedFilter = QStringLiteral("Prepared Reports (*.tpr)");
}

void TReportPreview::SaveReportClick()
{
    // ChooseReportFile, when set, replaces the file dialog; true asks for a name to save under. A
    // name without a suffix gets ".tpr".
    QString fileName = ChooseReportFile
        ? ChooseReportFile(true)
        : QFileDialog::getSaveFileName(this, QStringLiteral("Save Report"), m_report.Name() + QStringLiteral(".tpr"),
                                       PreparedFilter);
    if (fileName.isEmpty())
        return;
    if (QFileInfo(fileName).suffix().isEmpty())
        fileName += QStringLiteral(".tpr");
    try {
        m_report.SavePrepared(fileName);
    } catch (const std::exception& e) {
        Prompt().MessageDlg(ExceptionText(e), mtError, mbOK);
    }
}

void TReportPreview::OpenReportClick()
{
    const QString fileName = ChooseReportFile
        ? ChooseReportFile(false)
        : QFileDialog::getOpenFileName(this, QStringLiteral("Open Report"), QString(), PreparedFilter);
    if (fileName.isEmpty())
        return;
    // The file loads into a separate report, so this preview's report is unchanged whether loading
    // fails or succeeds.
    TReport saved;
    try {
        saved.LoadPrepared(fileName);
    } catch (const std::exception& e) {
        Prompt().MessageDlg(ExceptionText(e), mtError, mbOK);
        return;
    }
    TReportPreview preview(saved, this);
    // The new preview uses the same file chooser. OnOpenedReport, when set, receives the preview
    // in place of showing it modally.
    preview.ChooseReportFile = ChooseReportFile;
    if (OnOpenedReport)
        OnOpenedReport(preview);
    else
        preview.exec();
}

QString TReportPreview::FindResult() const
{
    // Empty when the find controls were never built.
    return m_findResult ? m_findResult->text() : QString();
}

TReportPreview::~TReportPreview() = default;

void TReportPreview::ExportClick(TReportFormat format)
{
    // The filter comes from the suggested name's text after its last dot, so "report.pdf" offers
    // "*.pdf".
    const QString suffix = ReportExportFileName(format).section(QLatin1Char('.'), -1);
    const QString fileName = QFileDialog::getSaveFileName(this, QStringLiteral("Export"), ReportExportFileName(format),
                                                          QStringLiteral("*.") + suffix);
    if (fileName.isEmpty())
        return;
    try {
        m_report.Export(format, fileName);
    } catch (const std::exception& e) {
        Prompt().MessageDlg(ExceptionText(e), mtError, mbOK);
    }
}
