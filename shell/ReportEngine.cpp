// The report layout and the preparing pass that turns its bands into rows.
#include "ReportEngine.h"
#include "DataSet.h"
#include "Format.h"
#include "ReportExpression.h"
#include "Xml.h"
#include <QHash>
#include <algorithm>

TReportFormat ReportFormatOf(int setting)
{
    switch (setting) {
    case 1: return rfPDF;
    case 2: return rfXLS;
    case 3: return rfText;
    default: return rfHTML;
    }
}

QString ReportExportFileName(TReportFormat format)
{
    switch (format) {
    case rfPDF: return QStringLiteral("session.pdf");
    case rfXLS: return QStringLiteral("session.xls");
    case rfText: return QStringLiteral("session.txt");
    default: return QStringLiteral("session.htm");
    }
}

QString ReportMimeType(TReportFormat format)
{
    switch (format) {
    case rfPDF: return QStringLiteral("application/pdf");
    case rfXLS: return QStringLiteral("application/vnd.ms-excel");
    case rfText: return QStringLiteral("text/plain; charset=utf-8");
    default: return QStringLiteral("text/html; charset=utf-8");
    }
}

namespace {

// ---- the layout ----------------------------------------------------------------------------------

struct TCellPart {
    // One piece of a cell's template: literal text, or an expression parsed from a [..] span.
    QString Text; // literal text when Expr is null
    std::unique_ptr<TReportExpr> Expr;
};

// A parsed <Cell>. Its formatting fields are used by Text and EvalRow when the row is evaluated.
struct TLayoutCell {
    std::vector<TCellPart> Parts;
    double Width = -1; // percent; -1 shares the rest
    Qt::Alignment Align = Qt::AlignLeft;
    // 0 or 1 only when the cell has a Bold attribute; otherwise EvalRow takes the row's Bold.
    int Bold = -1; // -1 as the row
    // 0 means the row's FontSize is used.
    double FontSize = 0;
    QString NumberFormat;
    QString DateFormat;
    QString TrueText = QStringLiteral("True");
    QString FalseText = QStringLiteral("False");
};

struct TLayoutData;

// One entry of a band: a row of cells, a rule, or a nested data band. Condition comes from If and
// is tested before the entry is walked.
struct TLayoutItem {
    enum TKind { ikRow, ikRule, ikData } Kind = ikRow;
    std::unique_ptr<TReportExpr> Condition;
    std::vector<TLayoutCell> Cells;
    bool Bold = false;
    bool Shade = false;
    double FontSize = 0;
    int Outline = 0;
    // Set only for ikData.
    std::unique_ptr<TLayoutData> Data;
};

using TBlock = std::vector<TLayoutItem>;

// A parsed <Data>. Key is the lower-case dataset name and looks up both the bound datasets and the
// context's current row for this dataset.
struct TLayoutData {
    QString DataSet;
    QString Key;
    std::unique_ptr<TReportExpr> Filter;
    TBlock Header, Body, Footer, Empty;
};

// Tag names match in any letter case.
bool IsTag(const TXmlElement* e, const char* name)
{
    return e->Name().compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// A missing or blank attribute gives def. Only "1" or "true" in any case reads as true, so "yes"
// reads as false.
bool BoolAttribute(const TXmlElement* e, const char* name, bool def = false)
{
    const QString v = e->Attribute(QLatin1String(name)).trimmed();
    if (v.isEmpty())
        return def;
    return v == QLatin1String("1") || v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// A missing attribute gives def. Text that is not a number throws, naming the element, the
// attribute and the text.
double NumberAttribute(const TXmlElement* e, const char* name, double def)
{
    const QString v = e->Attribute(QLatin1String(name)).trimmed();
    double value = def;
    if (!v.isEmpty() && !TryStrToFloat(v, value))
        throw EReportError(QStringLiteral("<%1 %2=\"%3\"> is not a number").arg(e->Name(), QLatin1String(name), v));
    return value;
}

} // namespace

// The parsed layout plus the datasets bound for the current PrepareReport. Every expression is
// parsed against Fields, which Resolve later checks against those datasets.
struct TReport::TLayout {
    QString Name;
    QString Font = QStringLiteral("Arial");
    double FontSize = 9;
    int PaperSize = 9;
    bool Landscape = false;
    double Margin = 12; // millimetres
    TBlock PageHeader, Title, Body, Summary, PageFooter;
    std::vector<TReportFieldRef> Fields;
    QHash<QString, TDataSet*> DataSets; // bound by name, lower case

    std::unique_ptr<TReportExpr> ParseExpr(const QString& text) { return ParseReportExpr(text, Fields); }

    // The text is split at each '[' and the next ']' after it. For example, "Total:
    // [Sum(Logs.Value)] EUR" gives the literal "Total: ", one expression and the literal " EUR". A
    // '[' with no later ']' leaves the rest as literal text, and empty text gives no parts.
    std::vector<TCellPart> ParseTemplate(const QString& text)
    {
        std::vector<TCellPart> parts;
        qsizetype pos = 0;
        while (pos < text.size()) {
            const qsizetype open = text.indexOf(QLatin1Char('['), pos);
            const qsizetype close = open < 0 ? -1 : text.indexOf(QLatin1Char(']'), open);
            if (open < 0 || close < 0) {
                parts.push_back({text.mid(pos), nullptr});
                break;
            }
            if (open > pos)
                parts.push_back({text.mid(pos, open - pos), nullptr});
            parts.push_back({QString(), ParseExpr(text.mid(open + 1, close - open - 1))});
            pos = close + 1;
        }
        return parts;
    }

    TLayoutCell ParseCell(const TXmlElement* e)
    {
        TLayoutCell cell;
        cell.Parts = ParseTemplate(e->Value().trimmed());
        cell.Width = NumberAttribute(e, "Width", -1);
        // An Align value other than right or center, including none, gives left alignment.
        const QString align = e->Attribute(QStringLiteral("Align")).trimmed().toLower();
        cell.Align = align == QLatin1String("right") ? Qt::AlignRight
            : align == QLatin1String("center")       ? Qt::AlignHCenter
                                                     : Qt::AlignLeft;
        if (!e->Attribute(QStringLiteral("Bold")).isEmpty())
            cell.Bold = BoolAttribute(e, "Bold") ? 1 : 0;
        cell.FontSize = NumberAttribute(e, "FontSize", 0);
        cell.NumberFormat = e->Attribute(QStringLiteral("Format"));
        cell.DateFormat = e->Attribute(QStringLiteral("DateFormat"));
        const QString boolText = e->Attribute(QStringLiteral("BoolText"));
        // "Posted;Failed" gives TrueText "Posted" and FalseText "Failed". Text without ';' leaves
        // FalseText empty.
        if (!boolText.isEmpty()) {
            cell.TrueText = boolText.section(QLatin1Char(';'), 0, 0);
            cell.FalseText = boolText.section(QLatin1Char(';'), 1);
        }
        return cell;
    }

    // allowData is false inside headers, footers, empty bands and page bands, so a <Data> there is
    // rejected as not belonging.
    TLayoutItem ParseItem(const TXmlElement* e, const TXmlElement* parent, bool allowData)
    {
        TLayoutItem item;
        const QString condition = e->Attribute(QStringLiteral("If")).trimmed();
        if (!condition.isEmpty())
            item.Condition = ParseExpr(condition);
        if (IsTag(e, "Row")) {
            item.Bold = BoolAttribute(e, "Bold");
            item.Shade = BoolAttribute(e, "Shade");
            item.FontSize = NumberAttribute(e, "FontSize", 0);
            // The level is truncated and never below 0: 1.7 gives 1 and -2 gives 0.
            item.Outline = qMax(0, int(NumberAttribute(e, "Outline", 0)));
            for (int c = 0; c < e->Count(); ++c) {
                if (!IsTag(e->Item(c), "Cell"))
                    throw EReportError(
                        QStringLiteral("<Row> holds <%1>; only <Cell> belongs there").arg(e->Item(c)->Name()));
                item.Cells.push_back(ParseCell(e->Item(c)));
            }
            // A row written as plain text is one cell across the page.
            if (e->Count() == 0 && !e->Value().trimmed().isEmpty())
                item.Cells.push_back(ParseCell(e));
        } else if (IsTag(e, "Line")) {
            item.Kind = TLayoutItem::ikRule;
        } else if (IsTag(e, "Data") && allowData) {
            item.Kind = TLayoutItem::ikData;
            item.Data = ParseData(e);
        } else {
            throw EReportError(QStringLiteral("<%1> does not belong in <%2>").arg(e->Name(), parent->Name()));
        }
        return item;
    }

    TBlock ParseBlock(const TXmlElement* parent, bool allowData)
    {
        TBlock block;
        for (int i = 0; i < parent->Count(); ++i)
            block.push_back(ParseItem(parent->Item(i), parent, allowData));
        return block;
    }

    // A repeated Header, Footer or Empty replaces the earlier one. Every other child goes to Body
    // in order, so data bands can nest.
    std::unique_ptr<TLayoutData> ParseData(const TXmlElement* e)
    {
        auto data = std::make_unique<TLayoutData>();
        data->DataSet = e->Attribute(QStringLiteral("DataSet")).trimmed();
        if (data->DataSet.isEmpty())
            throw EReportError(QStringLiteral("<Data> names no DataSet"));
        // Lower-cased so that it matches the names SetDataSet stores.
        data->Key = data->DataSet.toLower();
        const QString filter = e->Attribute(QStringLiteral("Filter")).trimmed();
        if (!filter.isEmpty())
            data->Filter = ParseExpr(filter);
        for (int i = 0; i < e->Count(); ++i) {
            const TXmlElement* child = e->Item(i);
            if (IsTag(child, "Header"))
                data->Header = ParseBlock(child, false);
            else if (IsTag(child, "Footer"))
                data->Footer = ParseBlock(child, false);
            else if (IsTag(child, "Empty"))
                data->Empty = ParseBlock(child, false);
            else
                data->Body.push_back(ParseItem(child, e, true));
        }
        return data;
    }

    // Font and paper attributes fall back to their defaults when missing. FontSize must lie in (0,
    // 200] and Margin in [0, 100]. PageHeader and PageFooter cannot hold data bands; Title and
    // Summary can. Any other child becomes part of Body, and a repeated band replaces the earlier
    // one.
    void Parse(const TXmlElement& root)
    {
        if (!IsTag(&root, "Report"))
            throw EReportError(QStringLiteral("A report layout begins with <Report>, not <%1>").arg(root.Name()));
        Name = root.Attribute(QStringLiteral("Name"));
        if (!root.Attribute(QStringLiteral("Font")).trimmed().isEmpty())
            Font = root.Attribute(QStringLiteral("Font")).trimmed();
        FontSize = NumberAttribute(&root, "FontSize", 9);
        if (FontSize <= 0 || FontSize > 200)
            throw EReportError(QStringLiteral("FontSize %1 is out of range").arg(FontSize));
        PaperSize = int(NumberAttribute(&root, "PaperSize", 9));
        Landscape = root.Attribute(QStringLiteral("Orientation"))
                        .trimmed()
                        .compare(QLatin1String("Landscape"), Qt::CaseInsensitive)
            == 0;
        Margin = NumberAttribute(&root, "Margin", 12);
        if (Margin < 0 || Margin > 100)
            throw EReportError(QStringLiteral("Margin %1 is out of range").arg(Margin));
        for (int i = 0; i < root.Count(); ++i) {
            const TXmlElement* e = root.Item(i);
            if (IsTag(e, "PageHeader"))
                PageHeader = ParseBlock(e, false);
            else if (IsTag(e, "PageFooter"))
                PageFooter = ParseBlock(e, false);
            else if (IsTag(e, "Title"))
                Title = ParseBlock(e, true);
            else if (IsTag(e, "Summary"))
                Summary = ParseBlock(e, true);
            else
                Body.push_back(ParseItem(e, &root, true));
        }
    }

    // ---- evaluation ----

    void Resolve()
    {
        // Each field reference must name a bound dataset. A reference to a dataset alone, such as
        // Count(Logs), skips the field lookup; otherwise Index is set from the dataset's field
        // definitions. An unknown name throws, spelled as the layout wrote it.
        for (TReportFieldRef& ref : Fields) {
            TDataSet* data = DataSets.value(ref.Key);
            if (!data)
                throw EReportError(
                    QStringLiteral("The report layout refers to the unknown dataset \"%1\"").arg(ref.DataSet));
            if (ref.Field.isEmpty())
                continue; // a dataset named alone
            ref.Index = data->FieldDefs().IndexOf(ref.Field);
            if (ref.Index < 0)
                throw EReportError(QStringLiteral("The report layout refers to the unknown field \"%1.%2\"")
                                       .arg(ref.DataSet, ref.Field));
        }
    }

    // A null value gives empty text. A date uses DateFormat, or "yyyy-mm-dd hh:nn:ss" when none is
    // set. A boolean gives TrueText or FalseText. A number uses the Format pattern when one is
    // given; otherwise an integer is printed whole and a float through FloatToStr. Anything else
    // is its string form.
    static QString Text(const TReportValue& v, const TLayoutCell& cell)
    {
        if (!v.Data.isValid() || v.Data.isNull())
            return QString();
        if (IsDateType(v.Type)) {
            const double when = v.Data.toDouble();
            // A date value of 0 shows as an empty cell.
            if (when == 0)
                return QString();
            return FormatDateTime(cell.DateFormat.isEmpty() ? QStringLiteral("yyyy-mm-dd hh:nn:ss") : cell.DateFormat,
                                  when);
        }
        // The variant's own type is also checked, so a bool value whose declared type is not
        // ftBoolean still shows TrueText or FalseText.
        if (v.Type == ftBoolean || v.Data.typeId() == QMetaType::Bool)
            return v.Data.toBool() ? cell.TrueText : cell.FalseText;
        if (IsFloatType(v.Type) || IsIntegerType(v.Type)) {
            if (!cell.NumberFormat.isEmpty()) {
                try {
                    return Format(cell.NumberFormat, {v.Data.toDouble()});
                } catch (const std::exception&) {
                    // Any error from Format becomes an EReportError that names the pattern.
                    throw EReportError(QStringLiteral("Bad number format \"%1\"").arg(cell.NumberFormat));
                }
            }
            return IsIntegerType(v.Type) ? QString::number(v.Data.toLongLong()) : FloatToStr(v.Data.toDouble());
        }
        return v.Data.toString();
    }

    TReportRow EvalRow(const TLayoutItem& item, const TReportContext& ctx) const
    {
        TReportRow row;
        if (item.Kind == TLayoutItem::ikRule) {
            row.Rule = true;
            return row;
        }
        row.Shade = item.Shade;
        row.Outline = item.Outline;
        // Cells without a width share what fixed widths leave. For example, widths 20, 30, none
        // and none give fixed 50, shared 2 and rest 25, which become fractions 0.2, 0.3, 0.25 and
        // 0.25. Fixed widths above 100 give rest 0.
        double fixed = 0;
        int shared = 0;
        for (const TLayoutCell& cell : item.Cells) {
            if (cell.Width >= 0)
                fixed += cell.Width;
            else
                ++shared;
        }
        const double rest = shared > 0 ? std::max(0.0, 100.0 - fixed) / shared : 0;
        for (const TLayoutCell& cell : item.Cells) {
            TReportCell out;
            for (const TCellPart& part : cell.Parts)
                out.Text += part.Expr ? Text(EvalReportExpr(*part.Expr, ctx), cell) : part.Text;
            out.Width = (cell.Width >= 0 ? cell.Width : rest) / 100.0;
            out.Align = cell.Align;
            out.Bold = cell.Bold < 0 ? item.Bold : cell.Bold == 1;
            out.FontSize = cell.FontSize > 0 ? cell.FontSize : item.FontSize;
            row.Cells.push_back(std::move(out));
        }
        return row;
    }

    bool Passes(const TReportExpr* condition, const TReportContext& ctx) const
    {
        // An entry without a condition always passes.
        return !condition || ReportTruth(EvalReportExpr(*condition, ctx));
    }

    // Rows of a block that needs no dataset of its own (page bands, headers, footers, empty bands).
    void Walk(const TBlock& block, TReportContext& ctx, std::vector<TReportRow>& out, int headerBlock,
              std::vector<std::vector<TReportRow>>* headers, bool isHeader = false) const
    {
        for (const TLayoutItem& item : block) {
            if (!Passes(item.Condition.get(), ctx))
                continue;
            // Rows and rules are evaluated at once and tagged with the enclosing header block; the
            // rest of the loop handles a data band.
            if (item.Kind != TLayoutItem::ikData) {
                TReportRow row = EvalRow(item, ctx);
                row.HeaderBlock = headerBlock;
                row.IsHeader = isHeader;
                out.push_back(std::move(row));
                continue;
            }
            const TLayoutData& data = *item.Data;
            TDataSet* dataSet = DataSets.value(data.Key);
            if (!dataSet)
                throw EReportError(
                    QStringLiteral("The report layout refers to the unknown dataset \"%1\"").arg(data.DataSet));
            // This band's current row, Line and Count are saved here and restored at the end, so a
            // nested band leaves the enclosing band's row and counters as they were.
            const TReportSource saved = ctx.Sources.value(data.Key);
            const int savedLine = ctx.Line, savedCount = ctx.Count;
            std::vector<int> rows;
            // The filter is evaluated with each row made current in turn; rows that pass are kept,
            // and Count becomes how many passed.
            for (int row = 0; row < ReportRowCount(dataSet); ++row) {
                ctx.Sources[data.Key] = {dataSet, row};
                if (Passes(data.Filter.get(), ctx))
                    rows.push_back(row);
            }
            ctx.Count = int(rows.size());
            ctx.Line = 0;
            if (rows.empty()) {
                // The source points one past the last row, so field references in the Empty band
                // read as empty.
                ctx.Sources[data.Key] = {dataSet, ReportRowCount(dataSet)}; // fields read as empty
                Walk(data.Empty, ctx, out, headerBlock, headers);
            } else {
                int block = headerBlock;
                // A header is walked only when a header list is given, which excludes page bands
                // and walks inside a header, with the first passing row current. If it yields
                // rows, they become a new header block, and its index is carried in HeaderBlock by
                // every body row that follows.
                if (!data.Header.empty() && headers) {
                    ctx.Sources[data.Key] = {dataSet, rows.front()};
                    std::vector<TReportRow> header;
                    // Walking with no header list and isHeader set, so header rows are marked and
                    // nested headers are not recorded.
                    Walk(data.Header, ctx, header, -1, nullptr, true);
                    if (!header.empty()) {
                        block = int(headers->size());
                        for (TReportRow& row : header)
                            row.HeaderBlock = block;
                        headers->push_back(header);
                        out.insert(out.end(), header.begin(), header.end());
                    }
                }
                for (size_t i = 0; i < rows.size(); ++i) {
                    ctx.Sources[data.Key] = {dataSet, rows[i]};
                    ctx.Line = int(i) + 1;
                    Walk(data.Body, ctx, out, block, headers);
                }
                const size_t footer = out.size();
                // The footer is walked with the last passing row still current and keeps the
                // enclosing band's header block.
                Walk(data.Footer, ctx, out, headerBlock, headers);
                // A footer's rows (its totals) are read together: one page holds them all.
                for (size_t r = footer; r + 1 < out.size(); ++r)
                    out[r].KeepWithNext = true;
            }
            ctx.Sources[data.Key] = saved;
            ctx.Line = savedLine;
            ctx.Count = savedCount;
        }
    }

    // Every bound dataset starts at row 0, so a field read outside its data band reads the first
    // row. Now is taken once per context.
    TReportContext BaseContext() const
    {
        TReportContext ctx;
        for (auto it = DataSets.cbegin(); it != DataSets.cend(); ++it)
            ctx.Sources.insert(it.key(), {it.value(), 0});
        ctx.Now = ::Now();
        ctx.Fields = &Fields;
        return ctx;
    }
};

TReport::TReport() = default;
TReport::~TReport() = default;

// The bound datasets and the file name are kept.
void TReport::Reset()
{
    m_layout.reset();
    m_saved.reset();
    m_prepared = false;
    m_rows.clear();
    m_headers.clear();
    m_rowPages.clear();
}

// A null dataset unbinds the name. Names are lower-cased, so "Logs" and "logs" are the same
// binding. Any change marks the report unprepared.
void TReport::SetDataSet(const QString& name, TDataSet* dataSet)
{
    m_prepared = false;
    if (dataSet)
        m_dataSets[name.toLower()] = dataSet;
    else
        m_dataSets.erase(name.toLower());
}

// The old layout and any loaded prepared report are dropped before reading, and m_layout is set
// only after Parse succeeds, so a failure leaves nothing loaded. XML and layout errors are
// rethrown with the file name.
void TReport::LoadFromFile(const QString& fileName)
{
    m_layout.reset();
    m_saved.reset();
    m_prepared = false;
    m_fileName = fileName;
    TXmlDocument doc;
    try {
        doc.LoadFromFile(fileName);
    } catch (const EXmlError& e) {
        throw EReportError(QStringLiteral("Cannot read the report layout %1: %2").arg(fileName, e.Message()));
    }
    auto layout = std::make_unique<TLayout>();
    try {
        layout->Parse(doc.Root());
    } catch (const EReportError& e) {
        throw EReportError(QStringLiteral("Report layout %1: %2").arg(fileName, e.Message()));
    }
    m_layout = std::move(layout);
}

// Like LoadFromFile, but the file name is cleared and layout errors pass through as Parse throws
// them.
void TReport::LoadFromString(const QString& text)
{
    m_layout.reset();
    m_saved.reset();
    m_prepared = false;
    m_fileName.clear();
    TXmlDocument doc;
    try {
        doc.LoadFromString(text);
    } catch (const EXmlError& e) {
        throw EReportError(QStringLiteral("Cannot read the report layout: ") + e.Message());
    }
    auto layout = std::make_unique<TLayout>();
    layout->Parse(doc.Root());
    m_layout = std::move(layout);
}

bool TReport::Loaded() const
{
    return m_layout || m_saved;
}

// A loaded prepared report takes precedence over the layout; without either, the name is empty.
QString TReport::Name() const
{
    return m_saved ? m_saved->Name : m_layout ? m_layout->Name : QString();
}

QString TReport::FontFamily() const
{
    // Without either, the font defaults to Arial at 9 points, as a new layout does.
    return m_saved ? m_saved->Font : m_layout ? m_layout->Font : QStringLiteral("Arial");
}

double TReport::FontSize() const
{
    return m_saved ? m_saved->FontSize : m_layout ? m_layout->FontSize : 9;
}

// The current bindings are copied into the layout on each call, so SetDataSet takes effect at the
// next prepare. Resolve runs before any band is walked, then Title, Body and Summary append to
// m_rows in that order. Prepared becomes true only after all of this succeeds, so an exception
// leaves it false.
void TReport::PrepareReport()
{
    if (!m_layout)
        throw EReportError(QStringLiteral("No report layout is loaded"));
    m_prepared = false;
    m_rows.clear();
    m_headers.clear();
    m_layout->DataSets.clear();
    for (const auto& [name, dataSet] : m_dataSets)
        m_layout->DataSets.insert(name, dataSet);
    m_layout->Resolve();
    TReportContext ctx = m_layout->BaseContext();
    m_layout->Walk(m_layout->Title, ctx, m_rows, -1, &m_headers);
    m_layout->Walk(m_layout->Body, ctx, m_rows, -1, &m_headers);
    m_layout->Walk(m_layout->Summary, ctx, m_rows, -1, &m_headers);
    m_prepared = true;
}

// A saved report clamps the page to its stored pages: page 7 of 5 stored gives the fifth. A layout
// evaluates the band live, with Page and Pages set, against the datasets bound by the last
// PrepareReport; no header blocks are recorded.
std::vector<TReportRow> TReport::PageBand(bool header, int page, int pages) const
{
    std::vector<TReportRow> rows;
    if (m_saved) {
        const auto& pagesSaved = m_saved->Bands[header ? 0 : 1];
        if (!pagesSaved.empty())
            rows = pagesSaved[size_t(qBound(1, page, int(pagesSaved.size())) - 1)];
        return rows;
    }
    if (!m_layout)
        return rows;
    TReportContext ctx = m_layout->BaseContext();
    ctx.Page = page;
    ctx.Pages = pages;
    m_layout->Walk(header ? m_layout->PageHeader : m_layout->PageFooter, ctx, rows, -1, nullptr);
    return rows;
}

QPageLayout TReport::PageLayout() const
{
    if (m_saved)
        return m_saved->Layout;
    // Paper numbers 1, 5, 8 and 11 give Letter, Legal, A3 and A5; any other number, including the
    // default 9, gives A4.
    QPageSize size(QPageSize::A4);
    if (m_layout) {
        // Paper sizes by their classic printer numbers.
        switch (m_layout->PaperSize) {
        case 1: size = QPageSize(QPageSize::Letter); break;
        case 5: size = QPageSize(QPageSize::Legal); break;
        case 8: size = QPageSize(QPageSize::A3); break;
        case 11: size = QPageSize(QPageSize::A5); break;
        default: break;
        }
    }
    // The same margin, in millimetres, goes on all four sides. Without a layout, the page is
    // portrait A4 with 12 mm margins.
    const double margin = m_layout ? m_layout->Margin : 12;
    return QPageLayout(size, m_layout && m_layout->Landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(margin, margin, margin, margin), QPageLayout::Millimeter);
}
