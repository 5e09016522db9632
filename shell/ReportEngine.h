#pragma once
// Our banded report engine. A layout file is XML:
//
//   <Report Name="Session Report" Font="Arial" FontSize="9" PaperSize="9" Orientation="Portrait" Margin="12">
//     <PageHeader> rows </PageHeader>          on every printed page
//     <Title> rows </Title>                    once, at the top
//     <Data DataSet="Sessions" Filter="...">   once per row of the dataset (rows passing Filter)
//       <Header> rows </Header>                before the first row, repeated on every new page
//       <Row> <Cell Width="20" Align="Right" Bold="1">[Sessions.Name]</Cell> </Row>
//       <Data DataSet="Logs"> ... </Data>      nested bands run whole for every outer row
//       <Footer> rows </Footer>                after the last row, on one page
//       <Empty> rows </Empty>                  instead of all of it when no row passes
//     </Data>
//     <Summary> rows </Summary>                once, at the end
//     <PageFooter> rows </PageFooter>
//   </Report>
//
// A row may carry If="<condition>", Bold, Shade, FontSize and Outline="<level>" (an entry of the
// preview's outline, 1 the top level); <Line/> draws a rule. Cell widths are
// percentages of the page width (cells without one share what is left). In a cell's text, [expr]
// is replaced by its value: DataSet.Field (the band's current row, else the first row), Sum(DataSet.
// Field) (over every row of the dataset), Count(DataSet) (its rows), Page, Pages (page bands only),
// Line, Count (rows shown by the innermost data band), Date and Time. Sum and Count take a condition
// after a comma and then add up only the rows it holds for: Sum(Logs.Value, not Logs.Success).
// Cell attributes format values: Format (a Format() pattern for numbers, "%.2n"), DateFormat
// ("yyyy-mm-dd hh:nn"), BoolText ("Posted;Failed"). Conditions compare with = <> < > <= >=, join
// with and, or, not, and use numbers, 'texts', true, false and the values above. Layouts only read
// data: nothing in one can write a file or run anything.
#include "Errors.h"
#include <QPageLayout>
#include <QPrintPreviewDialog>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class TDataSet;
class QLabel;
class QLineEdit;
class QPagedPaintDevice;
class QPrintPreviewWidget;
class QTreeWidget;
class QTreeWidgetItem;

// A layout that cannot be read, refers to something unknown, or an export that cannot be written.
class EReportError : public Exception {
    using Exception::Exception;
};

enum TReportFormat { rfHTML, rfPDF, rfXLS, rfText };
// The [Reports] Format setting: 1 PDF, 2 XLS, 3 text, any other value HTML.
TReportFormat ReportFormatOf(int setting);
// "session.htm", "session.pdf", "session.xls", "session.txt".
QString ReportExportFileName(TReportFormat format);
// The MIME type an export is sent as.
QString ReportMimeType(TReportFormat format);

struct TReportCell {
    QString Text;
    double Width = 0; // fraction of the page width
    Qt::Alignment Align = Qt::AlignLeft;
    bool Bold = false;
    double FontSize = 0; // points; 0 for the report's size
};

struct TReportRow {
    std::vector<TReportCell> Cells;
    bool Shade = false;
    bool Rule = false; // a horizontal line instead of cells
    bool IsHeader = false; // part of a data band's header
    int HeaderBlock = -1; // the header repeated above this row on a new page; -1 none
    int Outline = 0; // level of its outline entry; 0 none
    bool KeepWithNext = false; // printed on the page of the row after it (a data band's footer)
    // The cells' texts joined by blanks.
    QString Text() const;
};

class TReport {
public:
    TReport();
    ~TReport();
    TReport(const TReport&) = delete;
    TReport& operator=(const TReport&) = delete;

    // Datasets by the names layouts use (not owned; letter case ignored). Their rows are read by
    // PrepareReport and, for the page bands, by Print.
    void SetDataSet(const QString& name, TDataSet* dataSet);

    // EReportError for an unreadable file or a layout it cannot use; the previous layout is then gone.
    void LoadFromFile(const QString& fileName);
    void LoadFromString(const QString& text);
    bool Loaded() const;
    const QString& FileName() const { return m_fileName; }
    QString Name() const;
    QString FontFamily() const;
    double FontSize() const; // points

    // Evaluates the bands against the datasets. EReportError for an unknown dataset or field.
    void PrepareReport();
    bool Prepared() const { return m_prepared; }
    // The prepared rows between the page header and footer.
    const std::vector<TReportRow>& Rows() const { return m_rows; }
    const std::vector<std::vector<TReportRow>>& HeaderBlocks() const { return m_headers; }
    // The page header or footer of one page.
    std::vector<TReportRow> PageBand(bool header, int page, int pages) const;

    QPageLayout PageLayout() const;
    // Paints the prepared report on Device, one page after another; returns the number of pages.
    int Print(QPagedPaintDevice& device) const;
    // The page (from 1) the last Print put row Index on; 0 before a print.
    int PageOfRow(int index) const;
    // The first row from From on (wrapping to the top) whose text holds What, letters of either
    // case; -1 when none does.
    int FindRow(const QString& what, int from) const;

    // The prepared report as continuous text (no page bands).
    QString ToHtml() const;
    QString ToSpreadsheet() const; // SpreadsheetML 2003, every cell as text
    QString ToText() const;
    // Writes the prepared report, replacing the file whole. EReportError when it cannot.
    void Export(TReportFormat format, const QString& fileName) const;

    // A prepared report as it stands (its rows, each page's header and footer, the page settings),
    // so that it can be shown, printed and exported later without its layout and data.
    // EReportError when it cannot be written or read; a report that cannot be read is left empty.
    void SavePrepared(const QString& fileName) const;
    void LoadPrepared(const QString& fileName);

private:
    struct TLayout;
    std::unique_ptr<TLayout> m_layout;
    std::map<QString, TDataSet*> m_dataSets; // lower-case names
    QString m_fileName;
    bool m_prepared = false;
    std::vector<TReportRow> m_rows;
    std::vector<std::vector<TReportRow>> m_headers;
    mutable std::vector<int> m_rowPages;
    struct TSaved {
        QString Name;
        QString Font;
        double FontSize = 9;
        QPageLayout Layout;
        std::vector<std::vector<TReportRow>> Bands[2]; // page headers, page footers; one per page
    };
    std::unique_ptr<TSaved> m_saved; // set by LoadPrepared, in place of the layout
    // Forgets the layout, a loaded prepared report and the prepared rows.
    void Reset();
};

// The preview: print, page setup, zoom and page navigation from Qt, plus an export menu, a find
// box and the outline of the report's outline rows beside the pages.
class TReportPreview : public QPrintPreviewDialog {
    Q_OBJECT
public:
    // Report must be prepared and outlive the dialog.
    explicit TReportPreview(const TReport& report, QWidget* parent = nullptr);
    ~TReportPreview() override;
    const TReport& Report() const { return m_report; }
    QAction* ExportAction() const { return m_export; }
    QLineEdit* FindBox() const { return m_findBox; }
    QTreeWidget* Outline() const { return m_outline; }
    QPrintPreviewWidget* Pages() const { return m_pages; }
    // Shows the page of the next row holding the find box's text; false when none does.
    bool FindNext();
    // Shows the page of an outline entry.
    void ShowOutlineEntry(QTreeWidgetItem* item);
    QString FindResult() const;
    // The file to save the prepared report to, or to load one from; a file dialog when unset.
    std::function<QString(bool save)> ChooseReportFile;
    // Saves the report shown; opens a saved one in a preview of its own.
    void SaveReportClick();
    void OpenReportClick();
    // Shows the preview of an opened report; its exec() when unset. Tests answer here.
    std::function<void(TReportPreview& preview)> OnOpenedReport;

private:
    void ExportClick(TReportFormat format);
    void BuildOutline();
    const TReport& m_report;
    QAction* m_export = nullptr;
    QLineEdit* m_findBox = nullptr;
    QLabel* m_findResult = nullptr;
    QTreeWidget* m_outline = nullptr;
    QPrintPreviewWidget* m_pages = nullptr;
    int m_lastFound = -1;
};
