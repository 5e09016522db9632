#pragma once
// The expressions of report layouts: a value in a cell ("[Logs.Name]", "[Sum(Logs.Value)]",
// "[Count(Logs, not Logs.Success)]", "[Page]") or a condition ("[System.ReportType] = 2 and not
// [Logs.Success]"). They only read datasets.
#include "DataSet.h"
#include <QHash>
#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

struct TReportValue {
    QVariant Data;
    TFieldType Type = ftUnknown;
};

struct TReportSource {
    TDataSet* Data = nullptr;
    int Row = 0;
};

// A field named by a layout, resolved against the datasets before the report is prepared.
struct TReportFieldRef {
    QString DataSet;
    QString Field;
    QString Key; // lower-case dataset name
    int Index = -1; // -1 for a dataset named alone (Count)
};

struct TReportContext {
    QHash<QString, TReportSource> Sources; // lower-case dataset name
    int Page = 0;
    int Pages = 0;
    int Line = 0;
    int Count = 0;
    TDateTime Now = 0;
    const std::vector<TReportFieldRef>* Fields = nullptr; // the layout's, resolved
};

class TReportExpr {
public:
    enum TKind { ekLiteral, ekField, ekSum, ekCount, ekVariable, ekNot, ekAnd, ekOr, ekCompare };
    TKind Kind = ekLiteral;
    QVariant Literal;
    int Field = -1; // index into the layout's field list; for Count, the dataset's entry there
    QString Variable; // lower case
    QString Op;
    std::unique_ptr<TReportExpr> Left, Right;
    // Sum and Count: the rows they take in (none: every row of the dataset).
    std::unique_ptr<TReportExpr> RowCondition;
};

// Parses Text; every field it names is appended to Fields, which the expression refers to by
// index. EReportError (ReportEngine.h) with the reason for a text it cannot read.
std::unique_ptr<TReportExpr> ParseReportExpr(const QString& text, std::vector<TReportFieldRef>& fields);
TReportValue EvalReportExpr(const TReportExpr& expr, const TReportContext& context);
// A condition's outcome: false for null, 0, "", "0" and "false".
bool ReportTruth(const TReportValue& value);
int ReportRowCount(const TDataSet* data);
