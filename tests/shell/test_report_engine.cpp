// The report engine: layouts, bands over datasets, pages, and the four exports read back.
#include "DataSet.h"
#include "DebugLog.h"
#include "ReportData.h"
#include "ReportEngine.h"
#include "TestSupport.h"
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QLineEdit>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QPdfWriter>
#include <QPrintPreviewWidget>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTreeWidget>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

// Declares gtest's QString printer hook in the global namespace, so failed comparisons of QString
// values can print their text.
void PrintTo(const QString& text, std::ostream* os);

namespace {

// The text holds angle brackets, single and double quotes, ampersands and a newline; it becomes
// the message of the one failed post, and each export test looks for it either escaped or
// verbatim.
const QString Hostile = QStringLiteral("Refused: <script>alert('x')</script> & \"Smith & Sons\"\nsecond line");

// A demo session: four posts, one refused with a message that holds markup.
class DemoSession {
public:
    // extraRows appends Receipt posts after the four fixed posts, for example 150 extra rows get
    // IDs 5 to 154 and names R-3000 to R-3149, so the tests can force reports that run over
    // several pages.
    explicit DemoSession(int extraRows = 0)
    {
        // Each table is set up before rows are appended to it; the value lists passed to AppendRow
        // are positional and follow those columns.
        FillSessions(Sessions, nullptr, -1);
        Sessions.AppendRow({7, QStringLiteral("2024-03-04 10:15:00")});
        FillLogs(Logs, nullptr, -1, lfAllPosts);
        const struct {
            const char* conduit;
            const char* name;
            const char* message;
            bool success;
            double value;
        } rows[] = {
            {"Invoice", "10450 Harbourside Dental Group", "Posted OK", true, 1250.50},
            {"Invoice", "10451 Kestrel Plumbing Pty Ltd", "Posted OK", true, 389.95},
            {"Invoice", "10457 Saltbush Engineering", nullptr, false, 12740.80},
            {"Customers", "C0107 Northgate Medical Centre", "Posted OK", true, 0},
        };
        // id keeps counting across both loops, so every Logs row has a unique ID starting at 1.
        int id = 0;
        // A null message selects Hostile; this happens only for the third row, the one failed
        // post, worth 12,740.80.
        for (const auto& r : rows)
            Logs.AppendRow({7, ++id, QLatin1String(r.conduit), QStringLiteral("TestSource"),
                            QStringLiteral("TestTarget"), QLatin1String(r.name),
                            r.message ? QString::fromLatin1(r.message) : Hostile, r.success, r.value});
        for (int i = 0; i < extraRows; ++i)
            Logs.AppendRow({7, ++id, QStringLiteral("Receipt"), QStringLiteral("TestSource"),
                            QStringLiteral("TestTarget"), QStringLiteral("R-%1 Riverbend Early Learning").arg(3000 + i),
                            QStringLiteral("Posted OK"), true, 10.0});
        DefineSystem(System);
        // The last value is ReportType, which starts at 0 (all posts); SetReportType changes it in
        // place.
        System.AppendRow({QStringLiteral("Corvane tarnwell v0.10 (Build 0)"), QStringLiteral("Kestrel & Sons"), 0});
        // m_log is freshly built here, and the layout tests expect the Debug band to print its
        // empty text.
        FillDebug(Debug, m_log);
    }

    // Registers the four tables under the names the layouts use; because addresses are passed,
    // each test declares its session before its report.
    void Bind(TReport& report)
    {
        report.SetDataSet(QStringLiteral("Sessions"), &Sessions);
        report.SetDataSet(QStringLiteral("Logs"), &Logs);
        report.SetDataSet(QStringLiteral("System"), &System);
        report.SetDataSet(QStringLiteral("Debug"), &Debug);
    }

    // The System table has one row; the new ReportType goes through First, Edit and Post so the
    // dataset records the change.
    void SetReportType(int type)
    {
        System.First();
        System.Edit();
        System.FieldByName(QStringLiteral("ReportType"))->SetAsInteger(type);
        System.Post();
    }

    TDebugLog m_log;
    TMemData Sessions, Logs, System, Debug;
};

QString Layout(const QString& name)
{
    return QStringLiteral(TW_LAYOUT_DIR) + QLatin1Char('/') + name;
}

// Each row as its cell texts joined by "|"; a rule as "---".
QStringList Texts(const std::vector<TReportRow>& rows)
{
    QStringList texts;
    for (const TReportRow& row : rows) {
        if (row.Rule) {
            texts << QStringLiteral("---");
            continue;
        }
        QStringList cells;
        for (const TReportCell& cell : row.Cells)
            cells << cell.Text;
        texts << cells.join(QLatin1Char('|'));
    }
    return texts;
}

// A file that cannot be opened is recorded as a test failure, but the helper still returns
// whatever was read, possibly empty, so the caller goes on.
QByteArray ReadAll(const QString& fileName)
{
    QFile file(fileName);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << fileName.toStdString();
    return file.readAll();
}

} // namespace

// Settings 0 to 3 pick one export each, and values out of range such as 7 and -1 fall back to HTML
// with its .htm name.
TEST(ReportFormat, SettingPicksTheExportAndItsFile)
{
    const struct {
        int setting;
        TReportFormat format;
        const char* file;
    } cases[] = {{0, rfHTML, "session.htm"}, {1, rfPDF, "session.pdf"},  {2, rfXLS, "session.xls"},
                 {3, rfText, "session.txt"}, {7, rfHTML, "session.htm"}, {-1, rfHTML, "session.htm"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        EXPECT_EQ(ReportFormatOf(c.setting), c.format);
        EXPECT_EQ(ReportExportFileName(ReportFormatOf(c.setting)), QLatin1String(c.file));
    }
}

// atLoad separates the two kinds of error: syntax and structure errors are raised by
// LoadFromString, while names that need the bound datasets fail only in PrepareReport.
TEST(ReportLayout, LayoutsThatCannotBeUsedAreRefusedWithTheReason)
{
    const struct {
        const char* name;
        const char* layout;
        bool atLoad; // else when prepared
        const char* reason;
    } cases[] = {
        {"not XML", "<Report><Row></Report>", true, "Cannot read the report layout"},
        {"other root", "<Invoice/>", true, "begins with <Report>"},
        {"unknown band", "<Report><Chart/></Report>", true, "<Chart> does not belong in <Report>"},
        {"data in a page band", "<Report><PageHeader><Data DataSet=\"Logs\"/></PageHeader></Report>", true,
         "<Data> does not belong in <PageHeader>"},
        {"field in a row", "<Report><Row><Field/></Row></Report>", true, "only <Cell> belongs there"},
        {"data without a dataset", "<Report><Data/></Report>", true, "names no DataSet"},
        {"bad operator", "<Report><Row>[Logs.Value + 1]</Row></Report>", true, "unexpected \"+\""},
        {"missing value", "<Report><Row If=\"[System.ReportType] =\">x</Row></Report>", true, "a value is missing"},
        {"unknown name", "<Report><Row>[Nothing]</Row></Report>", true, "unknown name \"Nothing\""},
        {"unknown function", "<Report><Row>[Avg(Logs.Value)]</Row></Report>", true, "unknown function"},
        {"count of a field", "<Report><Row>[Count(Logs.Value)]</Row></Report>", true, "Count needs a DataSet"},
        {"sum without its condition", "<Report><Row>[Sum(Logs.Value, )]</Row></Report>", true, "unexpected \")\""},
        {"count not closed", "<Report><Row>[Count(Logs, Logs.Success]</Row></Report>", true, "missing \")\""},
        {"bad font size", "<Report FontSize=\"abc\"/>", true, "is not a number"},
        {"unknown field", "<Report><Row>[Logs.Nope]</Row></Report>", false, "unknown field \"Logs.Nope\""},
        {"unknown dataset", "<Report><Data DataSet=\"Orders\"><Row>x</Row></Data></Report>", false,
         "unknown dataset \"Orders\""},
        {"count of an unknown dataset", "<Report><Row>[Count(Orders)]</Row></Report>", false,
         "unknown dataset \"Orders\""},
        {"unknown field in a sum's condition", "<Report><Row>[Sum(Logs.Value, Logs.Nope)]</Row></Report>", false,
         "unknown field \"Logs.Nope\""},
        {"bad number format", "<Report><Row><Cell Format=\"%q\">[Logs.Value]</Cell></Row></Report>", false,
         "Bad number format"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh session and report for each case, so an error in one case leaves nothing behind
        // for the next.
        DemoSession data;
        TReport report;
        data.Bind(report);
        // If an atLoad case loads, the EXPECT fails; if any case prepares, ADD_FAILURE fires.
        // Whichever call throws must give the reason and leave the report unprepared.
        try {
            report.LoadFromString(QLatin1String(c.layout));
            EXPECT_FALSE(c.atLoad) << "loaded";
            report.PrepareReport();
            ADD_FAILURE() << "prepared";
        } catch (const EReportError& e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.reason))) << e.Message().toStdString();
            EXPECT_FALSE(report.Prepared());
        }
    }
}

TEST(ReportLayout, BandsRunOverTheRowsOfTheirDatasets)
{
    DemoSession data;
    // ReportType 2 makes the first title row's If true and the second's false, so only "Failed
    // only" is printed.
    data.SetReportType(2);
    TReport report;
    data.Bind(report);
    report.LoadFromString(QStringLiteral(R"xml(
<Report Name="Check">
  <PageHeader><Row>[System.LinkName] page [Page] of [Pages]</Row></PageHeader>
  <Title>
    <Row If="[System.ReportType] = 2">Failed only</Row>
    <Row If="not ([System.ReportType] = 2)">Everything</Row>
  </Title>
  <Data DataSet="Sessions">
    <Row><Cell>Session [Sessions.Name]</Cell></Row>
    <Data DataSet="Logs" Filter="[Logs.Value] &gt;= 389.95 and [Logs.Conduit] = 'Invoice'">
      <Header><Row><Cell>No</Cell><Cell>Record</Cell><Cell>Result</Cell><Cell>Value</Cell></Row></Header>
      <Row>
        <Cell>[Line]/[Count]</Cell>
        <Cell>[Logs.Name]</Cell>
        <Cell BoolText="Posted;Failed">[Logs.Success]</Cell>
        <Cell Format="%.2n">[Logs.Value]</Cell>
      </Row>
      <Footer><Line/><Row><Cell>[Count] rows</Cell><Cell Format="%.2n">[Sum(Logs.Value)]</Cell></Row></Footer>
      <Empty><Row>nothing</Row></Empty>
    </Data>
    <Data DataSet="Debug"><Row>[Debug.Message]</Row><Empty><Row>no debug lines</Row></Empty></Data>
  </Data>
  <Summary><Row>End of [System.IDTag]</Row></Summary>
</Report>)xml"));
    // The filter keeps Invoice posts with Value >= 389.95, which are 1250.50, 389.95 and 12740.80,
    // so Line/Count runs 1/3 to 3/3. The sum ignores the filter: 1250.50+389.95+12740.80+0 =
    // 14,381.25.
    report.PrepareReport();
    EXPECT_EQ(Texts(report.Rows()),
              (QStringList{QStringLiteral("Failed only"), QStringLiteral("Session 2024-03-04 10:15:00"),
                           QStringLiteral("No|Record|Result|Value"),
                           QStringLiteral("1/3|10450 Harbourside Dental Group|Posted|1,250.50"),
                           QStringLiteral("2/3|10451 Kestrel Plumbing Pty Ltd|Posted|389.95"),
                           QStringLiteral("3/3|10457 Saltbush Engineering|Failed|12,740.80"), QStringLiteral("---"),
                           // The sum is over the whole dataset, the count over the rows shown.
                           QStringLiteral("3 rows|14,381.25"), QStringLiteral("no debug lines"),
                           QStringLiteral("End of Kestrel & Sons")}));
    // The page band is filled with the page numbers given, here page 2 of 5, in place of [Page]
    // and [Pages].
    EXPECT_EQ(Texts(report.PageBand(true, 2, 5)),
              QStringList{QStringLiteral("Corvane tarnwell v0.10 (Build 0) page 2 of 5")});
    // Rows under the header carry it, to repeat it on a new page.
    ASSERT_EQ(report.HeaderBlocks().size(), 1u);
    // The row indexes are 0 title, 1 session, 2 header, 3 to 5 posts, 6 rule and 7 footer; the
    // header row is flagged and the first post points at block 0.
    EXPECT_TRUE(report.Rows()[2].IsHeader);
    EXPECT_EQ(report.Rows()[3].HeaderBlock, 0);
    // The footer row comes after the band's data rows, so it carries no header block (-1).
    EXPECT_EQ(report.Rows()[7].HeaderBlock, -1);
}

TEST(ReportLayout, SumAndCountTakeOnlyTheRowsTheirConditionHoldsFor)
{
    DemoSession data;
    TReport report;
    data.Bind(report);
    // In the footer of a filtered band: Count(DataSet) and Sum still read the whole dataset.
    report.LoadFromString(QStringLiteral(R"xml(
<Report>
  <Row>[Count(Logs)] rows, [Count(logs, Logs.Success)] posted, [Count(Logs, not Logs.Success)] failed</Row>
  <Row><Cell Format="%.2n">[Sum(Logs.Value, Logs.Success)]</Cell><Cell Format="%.2n">[Sum(Logs.Value, not Logs.Success)]</Cell></Row>
  <Row><Cell Format="%.2n">[Sum(Logs.Value, Logs.Success and (Logs.Value &gt; 300 or Logs.Conduit = 'Customers'))]</Cell></Row>
  <Data DataSet="Logs" Filter="[Logs.Conduit] = 'Customers'">
    <Footer><Row>[Count] shown of [Count(Logs)], [Count(Logs, Logs.Value = 0)] without a value</Row></Footer>
  </Data>
  <Row>[Count(System, System.ReportType = 1)] of [Count(System)]</Row>
</Report>)xml"));
    // Of 4 posts, 3 succeed (1250.50, 389.95 and the zero Customers post), giving 1,640.45 posted
    // and 12,740.80 failed. The lower-case "logs" still resolves. The third sum keeps 1250.50,
    // 389.95 and the Customers row, so it is 1,640.45 again. The filtered band shows 1 of 4 posts,
    // and System has ReportType 0, so the last row is 0 of 1.
    report.PrepareReport();
    EXPECT_EQ(Texts(report.Rows()),
              (QStringList{QStringLiteral("4 rows, 3 posted, 1 failed"), QStringLiteral("1,640.45|12,740.80"),
                           QStringLiteral("1,640.45"), QStringLiteral("1 shown of 4, 1 without a value"),
                           QStringLiteral("0 of 1")}));
}

TEST(ReportLayout, ShippedSessionLayoutTotalsPostedAndFailedApart)
{
    // The session of five failed records that read "5 transaction(s) 1,762.50" as if posted.
    const double failedValues[] = {250.00, 312.50, 400.00, 0, 800.00};
    const struct {
        const char* name;
        int reportType;
        bool allFailed;
        QStringList footer; // the rows after the last rule
    } cases[] = {
        {"all posts, all failed",
         0,
         true,
         {"Posted: 0 transaction(s)|0.00", "Failed, not posted: 5 transaction(s)|1,762.50"}},
        {"all posts, mixed",
         0,
         false,
         {"Posted: 3 transaction(s)|1,640.45", "Failed, not posted: 1 transaction(s)|12,740.80"}},
        {"successful posts", 1, false, {"Posted: 3 transaction(s)|1,640.45"}},
        {"failed posts", 2, true, {"Failed, not posted: 5 transaction(s)|1,762.50"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DemoSession data;
        data.SetReportType(c.reportType);
        if (c.allFailed) {
            // Replaces every demo post with the five failed posts, so neither total can take a
            // posted value.
            data.Logs.EmptyTable();
            int id = 0;
            for (const double value : failedValues)
                data.Logs.AppendRow({7, ++id, QStringLiteral("Supplier Invoices"), QStringLiteral("Vardun"),
                                     QStringLiteral("MYOB"),
                                     QStringLiteral("Invoice B%1 from Valve World").arg(1000 + id),
                                     QStringLiteral("Supplier not found"), false, value});
        }
        TReport report;
        data.Bind(report);
        report.LoadFromFile(Layout(QStringLiteral("Tarnwell.fr3")));
        report.PrepareReport();
        const QStringList texts = Texts(report.Rows());
        // The footer is every row after the last rule. ReportType 1 prints only the posted total,
        // 2 only the failed total, and 0 prints both.
        EXPECT_EQ(texts.mid(texts.lastIndexOf(QStringLiteral("---")) + 1), c.footer)
            << texts.join(QLatin1Char('\n')).toStdString();
    }
}

TEST(ReportLayout, ShippedSessionLayoutTitlesByReportTypeAndShowsEmptySessions)
{
    const struct {
        const char* name;
        int reportType;
        bool session;
        bool logs;
        const char* title;
        const char* body; // a row the report must hold
    } cases[] = {
        {"all posts", 0, true, true, "All Transactions", "Failed, not posted: 1 transaction(s)|12,740.80"},
        {"successful posts", 1, true, true, "Successful Transactions Only", "Session|2024-03-04 10:15:00"},
        {"failed posts", 2, true, true, "Failed Transactions Only", "Session|2024-03-04 10:15:00"},
        {"a session without posts", 0, true, false, "All Transactions", "No transactions to report for this session."},
        {"no session at all", 0, false, false, "All Transactions", "There is no session to report."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DemoSession data;
        data.SetReportType(c.reportType);
        // With no session row, the layout prints its no-session text in place of the session band.
        if (!c.session)
            data.Sessions.EmptyTable();
        if (!c.logs)
            data.Logs.EmptyTable();
        TReport report;
        data.Bind(report);
        report.LoadFromFile(Layout(QStringLiteral("Tarnwell.fr3")));
        report.PrepareReport();
        const QStringList texts = Texts(report.Rows());
        // Every case begins with the report name, the System company name and a title chosen by
        // ReportType.
        EXPECT_EQ(
            texts.mid(0, 3),
            (QStringList{QStringLiteral("Session Report"), QStringLiteral("Kestrel & Sons"), QLatin1String(c.title)}));
        EXPECT_TRUE(texts.contains(QLatin1String(c.body))) << texts.join(QLatin1Char('\n')).toStdString();
    }
}

TEST(ReportLayout, ShippedDebugLayoutListsEveryDebugLine)
{
    DemoSession data;
    // The 125 ms in the time must show as ".125" in the debug line.
    data.Debug.AppendRow({EncodeDate(2024, 3, 4) + EncodeTime(10, 15, 0, 125), QStringLiteral("General"),
                          QStringLiteral("Adding Conduit 5000 : Test Record")});
    TReport report;
    data.Bind(report);
    report.LoadFromFile(Layout(QStringLiteral("ActDebug.fr3")));
    report.PrepareReport();
    const QStringList texts = Texts(report.Rows());
    EXPECT_TRUE(texts.contains(QStringLiteral("2024-03-04 10:15:00.125|General|Adding Conduit 5000 : Test Record")))
        << texts.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("1 message(s)")));
}

// Fixture that prepares the shipped session layout over the default demo data, then exports into a
// temporary directory under each format's own file name.
class ReportExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An ASSERT in SetUp stops the test before any export is attempted.
        ASSERT_TRUE(m_dir.isValid());
        m_data.Bind(m_report);
        m_report.LoadFromFile(Layout(QStringLiteral("Tarnwell.fr3")));
        m_report.PrepareReport();
    }
    QString Export(TReportFormat format)
    {
        const QString fileName = m_dir.filePath(ReportExportFileName(format));
        m_report.Export(format, fileName);
        return fileName;
    }
    QTemporaryDir m_dir;
    DemoSession m_data;
    TReport m_report;
};

TEST_F(ReportExport, HtmlEscapesEveryPostingMessage)
{
    // Escaping turns < > ' & " into entities and the newline into <br>; reading the HTML back
    // through QTextDocument must give the original text.
    const QString html = QString::fromUtf8(ReadAll(Export(rfHTML)));
    EXPECT_FALSE(html.contains(QStringLiteral("<script>")));
    EXPECT_TRUE(html.contains(QStringLiteral("Refused: &lt;script&gt;alert(&apos;x&apos;)&lt;/script&gt; &amp; "
                                             "&quot;Smith &amp; Sons&quot;<br>second line")))
        << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("Kestrel &amp; Sons")));
    QTextDocument read;
    read.setHtml(html);
    const QString text = read.toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("Refused: <script>alert('x')</script> & \"Smith & Sons\"")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("10450 Harbourside Dental Group")));
    EXPECT_TRUE(text.contains(QStringLiteral("1,250.50")));
}

TEST_F(ReportExport, SpreadsheetIsWellFormedWithEveryCellAsText)
{
    QXmlStreamReader xml(ReadAll(Export(rfXLS)));
    QStringList cells;
    int rows = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("Row"))
            ++rows;
        if (xml.isStartElement() && xml.name() == QLatin1String("Data")) {
            // Every Data cell, numbers such as "12,740.80" included, is typed String in the
            // spreadsheet namespace; the attribute is looked up by namespace URI, not by prefix.
            EXPECT_EQ(xml.attributes().value(QStringLiteral("urn:schemas-microsoft-com:office:spreadsheet"),
                                             QStringLiteral("Type")),
                      QLatin1String("String"));
            // readElementText moves the reader to the end of the cell, so the loop goes on with
            // the next token.
            cells << xml.readElementText();
        }
    }
    // The stream must have been read through to its end without an XML error.
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_TRUE(cells.contains(Hostile));
    EXPECT_TRUE(cells.contains(QStringLiteral("Kestrel & Sons")));
    EXPECT_TRUE(cells.contains(QStringLiteral("12,740.80")));
    // No empty rows: the title, company and type, the session, the header, four posts, the posted
    // and the failed total.
    EXPECT_EQ(rows, 11);
    EXPECT_TRUE(cells.contains(QStringLiteral("Posted: 3 transaction(s)")));
}

TEST_F(ReportExport, TextKeepsColumnsWithoutBlankLines)
{
    const QString text = QString::fromUtf8(ReadAll(Export(rfText)));
    // With each line ended by CRLF and no line blank, the number of non-empty pieces equals the
    // number of line breaks.
    const QStringList lines = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), text.count(QStringLiteral("\r\n")));
    QString hostileLine;
    for (const QString& line : lines) {
        // Every line is at most 120 characters with no trailing blanks, and the failed post's line
        // ends on its value.
        EXPECT_LE(line.size(), 120) << line.toStdString();
        EXPECT_FALSE(line.endsWith(QLatin1Char(' ')));
        if (line.contains(QStringLiteral("10457 Saltbush")))
            hostileLine = line;
    }
    EXPECT_TRUE(hostileLine.contains(QStringLiteral("Failed"))) << hostileLine.toStdString();
    EXPECT_TRUE(hostileLine.endsWith(QStringLiteral("12,740.80"))) << hostileLine.toStdString();
    // The text export writes the message verbatim, markup included.
    EXPECT_TRUE(text.contains(QStringLiteral("<script>alert('x')</script>"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Failed, not posted: 1 transaction(s)"))) << text.toStdString();
}

TEST_F(ReportExport, PdfOpensWithItsText)
{
    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(Export(rfPDF)), QPdfDocument::Error::None);
    // The default demo data fits on one page, which must hold both the page header and the totals.
    ASSERT_EQ(pdf.pageCount(), 1);
    // Cells wrap their text: compare without the blanks and line breaks.
    const QString text = pdf.getAllText(0).text().remove(QRegularExpression(QStringLiteral("\\s")));
    for (const char* expected : {"SessionReport", "2024-03-0410:15:00", "10450HarboursideDentalGroup",
                                 "<script>alert('x')</script>", "12,740.80", "Page1of1"})
        EXPECT_TRUE(text.contains(QLatin1String(expected))) << expected << "\n" << text.toStdString();
}

TEST_F(ReportExport, LongReportsRepeatTheColumnHeaderOnEveryPage)
{
    // 150 extra posts fill at least three pages; every page must carry its "Page x of y", the
    // column header word "Conduit" and its share of the receipts.
    DemoSession big(150);
    TReport report;
    big.Bind(report);
    report.LoadFromFile(Layout(QStringLiteral("Tarnwell.fr3")));
    report.PrepareReport();
    const QString fileName = m_dir.filePath(QStringLiteral("big.pdf"));
    report.Export(rfPDF, fileName);
    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(fileName), QPdfDocument::Error::None);
    ASSERT_GE(pdf.pageCount(), 3);
    const QString pages = QString::number(pdf.pageCount());
    int receipts = 0;
    for (int page = 0; page < pdf.pageCount(); ++page) {
        SCOPED_TRACE(page);
        const QString text = pdf.getAllText(page).text().simplified();
        EXPECT_TRUE(text.contains(QStringLiteral("Page %1 of %2").arg(page + 1).arg(pages))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Conduit"))) << text.toStdString();
        receipts += int(text.count(QStringLiteral("Riverbend Early Learning")));
    }
    // Every row once, none lost at a page break.
    EXPECT_EQ(receipts, 150);
}

// The footer's rule and its two totals are printed on one page: a total alone at the top of the
// last page would read as the whole of it.
TEST(ReportLayout, TheTotalsOfTheSessionReportStayOnOnePage)
{
    int moved = 0;
    // Lengths from 30 to 60 extra posts move the end of the report across page breaks. FindRow
    // returns a row index, the rule must come right before the posted total, and the failed total
    // right after it.
    for (int extra = 30; extra <= 60; ++extra) {
        SCOPED_TRACE(extra);
        DemoSession data(extra);
        TReport report;
        data.Bind(report);
        report.LoadFromFile(Layout(QStringLiteral("Tarnwell.fr3")));
        report.PrepareReport();
        QBuffer buffer;
        ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
        // Printing into a PDF writer on a memory buffer does the pagination, so PageOfRow can be
        // read afterwards without a file.
        QPdfWriter writer(&buffer);
        writer.setPageLayout(report.PageLayout());
        report.Print(writer);
        const int posted = report.FindRow(QStringLiteral("Posted: "), 0);
        const int failed = report.FindRow(QStringLiteral("Failed, not posted: "), 0);
        ASSERT_GT(posted, 1);
        ASSERT_EQ(failed, posted + 1);
        ASSERT_TRUE(report.Rows()[size_t(posted) - 1].Rule);
        EXPECT_EQ(report.PageOfRow(posted - 1), report.PageOfRow(failed));
        // moved counts the lengths where the rule opens a new page apart from the row before it,
        // which shows the totals were pushed together.
        if (report.PageOfRow(posted - 2) < report.PageOfRow(posted - 1))
            ++moved;
    }
    // Some of these lengths put a page break inside the totals, were they not kept together.
    EXPECT_GT(moved, 0);
}

TEST_F(ReportExport, AFolderThatCannotBeWrittenIsReported)
{
    for (TReportFormat format : {rfHTML, rfPDF, rfXLS, rfText}) {
        SCOPED_TRACE(int(format));
        // The subfolder does not exist, so each of the four exports must raise EReportError
        // instead of failing silently.
        EXPECT_THROW(m_report.Export(format, m_dir.filePath(QStringLiteral("missing/session.out"))), EReportError);
    }
}

TEST(ReportPreview, FindAndOutlineShowTheirPages)
{
    DemoSession big(150);
    TReport report;
    big.Bind(report);
    // The If keeps the outline row only for IDs 1 and 120, so the title gets exactly two level-2
    // children.
    report.LoadFromString(QStringLiteral(R"xml(
<Report Name="Outline Test">
  <Title><Row Outline="1" FontSize="14" Bold="1">Session Report</Row></Title>
  <Data DataSet="Logs">
    <Row Outline="2" Bold="1" If="[Logs.ID] = 1 or [Logs.ID] = 120">Part from [Logs.ID]</Row>
    <Row><Cell Width="10">[Logs.ID]</Cell><Cell>[Logs.Name]</Cell></Row>
  </Data>
</Report>)xml"));
    report.PrepareReport();
    TReportPreview preview(report);
    preview.show();
    // updatePreview and processEvents lay out the pages before they are counted.
    preview.Pages()->updatePreview();
    QApplication::processEvents();
    ASSERT_GE(preview.Pages()->pageCount(), 3);

    QTreeWidget* outline = preview.Outline();
    ASSERT_EQ(outline->topLevelItemCount(), 1);
    QTreeWidgetItem* top = outline->topLevelItem(0);
    EXPECT_EQ(top->text(0), QStringLiteral("Session Report"));
    ASSERT_EQ(top->childCount(), 2);
    EXPECT_EQ(top->child(1)->text(0), QStringLiteral("Part from 120"));
    // Showing an outline entry jumps to the page of its row, and pages count from 1, so the title
    // entry goes to page 1.
    preview.ShowOutlineEntry(top->child(1));
    const int partPage = preview.Pages()->currentPage();
    EXPECT_GT(partPage, 1);
    EXPECT_EQ(partPage, report.PageOfRow(report.FindRow(QStringLiteral("Part from 120"), 0)));
    preview.ShowOutlineEntry(top);
    EXPECT_EQ(preview.Pages()->currentPage(), 1);

    // Find goes from one hit to the next and wraps; a text nowhere says so.
    preview.FindBox()->setText(QStringLiteral("r-3140"));
    ASSERT_TRUE(preview.FindNext());
    const int found = preview.Pages()->currentPage();
    EXPECT_GT(found, 1);
    EXPECT_TRUE(preview.FindResult().startsWith(QStringLiteral("Found on page %1:").arg(found)))
        << preview.FindResult().toStdString();
    preview.FindBox()->setText(QStringLiteral("Riverbend"));
    ASSERT_TRUE(preview.FindNext());
    const int first = preview.Pages()->currentPage();
    // "Riverbend" is in all 150 receipt rows, so 150 more steps wrap back to the first hit.
    for (int i = 0; i < 150; ++i)
        preview.FindNext();
    EXPECT_EQ(preview.Pages()->currentPage(), first);
    preview.FindBox()->setText(QStringLiteral("nowhere in it"));
    EXPECT_FALSE(preview.FindNext());
    EXPECT_EQ(preview.FindResult(), QStringLiteral("Not found"));
    preview.FindBox()->setText(QStringLiteral("r-3140"));
    preview.FindNext();
    SaveShot(&preview, QStringLiteral("report_preview_find_outline.png"));
}

TEST_F(ReportExport, APreparedReportSavedAndLoadedShowsPrintsAndExportsAsBefore)
{
    DemoSession big(150);
    TReport report;
    big.Bind(report);
    report.LoadFromFile(Layout(QStringLiteral("Tarnwell.fr3")));
    report.PrepareReport();
    const QString saved = m_dir.filePath(QStringLiteral("session.tpr"));
    report.SavePrepared(saved);

    // The loaded report has neither a layout nor datasets; everything it shows must come from the
    // saved file.
    TReport loaded; // no layout, no data
    loaded.LoadPrepared(saved);
    ASSERT_TRUE(loaded.Prepared());
    EXPECT_EQ(loaded.Name(), report.Name());
    EXPECT_EQ(Texts(loaded.Rows()), Texts(report.Rows()));
    EXPECT_EQ(loaded.HeaderBlocks().size(), report.HeaderBlocks().size());
    EXPECT_EQ(loaded.ToText(), report.ToText());
    EXPECT_EQ(loaded.ToHtml(), report.ToHtml());
    EXPECT_TRUE(loaded.PageLayout().isEquivalentTo(report.PageLayout()));

    const QString before = m_dir.filePath(QStringLiteral("before.pdf"));
    const QString after = m_dir.filePath(QStringLiteral("after.pdf"));
    report.Export(rfPDF, before);
    loaded.Export(rfPDF, after);
    QPdfDocument a, b;
    ASSERT_EQ(a.load(before), QPdfDocument::Error::None);
    ASSERT_EQ(b.load(after), QPdfDocument::Error::None);
    ASSERT_EQ(b.pageCount(), a.pageCount());
    for (int page = 0; page < a.pageCount(); ++page) {
        // The "Printed" time of the page header is the one of the save.
        const QString was = a.getAllText(page).text().simplified().section(QStringLiteral("Printed"), 1);
        EXPECT_EQ(
            b.getAllText(page).text().simplified().section(QStringLiteral("Printed"), 1).section(QLatin1Char(' '), 3),
            was.section(QLatin1Char(' '), 3))
            << page;
    }

    // What is not a prepared report is refused and leaves nothing prepared.
    const QString layout = Layout(QStringLiteral("Tarnwell.fr3"));
    const QString missing = m_dir.filePath(QStringLiteral("missing.tpr"));
    // Both a layout file and a missing file must throw and leave the report unprepared.
    for (const QString& bad : {layout, missing}) {
        TReport other;
        EXPECT_THROW(other.LoadPrepared(bad), EReportError) << bad.toStdString();
        EXPECT_FALSE(other.Prepared());
    }

    // From the preview: saved through its button, opened in a preview of its own.
    TReportPreview preview(report);
    const QString viaButton = m_dir.filePath(QStringLiteral("button"));
    // Replacing ChooseReportFile skips the file dialog; the name is returned without an extension,
    // and saving adds ".tpr".
    preview.ChooseReportFile = [&](bool) { return viaButton; };
    preview.SaveReportClick();
    ASSERT_TRUE(QFile::exists(viaButton + QStringLiteral(".tpr")));
    preview.ChooseReportFile = [&](bool) { return viaButton + QStringLiteral(".tpr"); };
    int opened = 0;
    // Opening a saved report must build a new preview and pass it here once, holding the same rows
    // as the original.
    preview.OnOpenedReport = [&](TReportPreview& shown) {
        ++opened;
        EXPECT_EQ(Texts(shown.Report().Rows()), Texts(report.Rows()));
    };
    preview.OpenReportClick();
    EXPECT_EQ(opened, 1);
}
