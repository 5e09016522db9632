// The plugin's condition texts: column names, one condition, and a WHERE of typed conditions.
#include "Conduit_Assignment.h"
#include "Conduit_Card.h"
#include "Conduit_Invoice.h"
#include "Conduit_JobCard.h"
#include "Conduit_LabourCode.h"
#include "Conduit_Product.h"
#include "Conduit_Quotation.h"
#include "vardun_fixture.h"

namespace {

// The program paths point at the fixture's temporary folder before the plugin is built; the folder
// lives as long as the fixture.
struct ConditionFixture : ::testing::Test {
    QTemporaryDir dir;
    std::unique_ptr<TAcctVardun> plugin;
    void SetUp() override
    {
        SetProgramPaths(dir.path(), QStringLiteral("tarnwell"));
        plugin = std::make_unique<TAcctVardun>(nullptr);
    }
};

// Case and surrounding spaces in a path do not matter, as " JobCardID " and "employee.employeeid"
// show. Detail classes give table-qualified columns, and an empty result means the property has no
// column, as with InvoiceID and CardID.
TEST_F(ConditionFixture, FieldNamesOfRecordProperties)
{
    struct Case {
        TConduitItemClass cls;
        const char* path;
        const char* column;
    };
    const Case cases[] = {
        {TCustomer::StaticClass(), "OrgName", "orgname"},
        {TQuotation::StaticClass(), "EmployeeID", "sales"},
        {TQuotation::StaticClass(), "ID", "servcardid"},
        {TJobCard::StaticClass(), " JobCardID ", "servcardid"},
        {TJobCard::StaticClass(), "Employee.ID", "employeeid"},
        {TJobCard::StaticClass(), "employee.employeeid", "employeeid"},
        {TJobCard::StaticClass(), "CompletedDate", "datecomp"},
        {TAssignment::StaticClass(), "ID", "seq"},
        {TAssignment::StaticClass(), "CompletedDate", "completed"},
        {TJobCardLabour::StaticClass(), "JobCardID", "time.servcardid"},
        {TJobCardMaterial::StaticClass(), "JobCardID", "sevdetl.servcardid"},
        {TJobCardEquipment::StaticClass(), "JobCardID", "sevitems.servcardid"},
        {TProduct::StaticClass(), "ID", "productid"},
        {TLabourCode::StaticClass(), "ID", "codeid"},
        {TInvoice::StaticClass(), "InvoiceID", ""},
        {TCustomer::StaticClass(), "CardID", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plugin->TranslateFieldName(c.cls, c.path), QString::fromUtf8(c.column)) << c.path;
}

// An integer column keeps a numeric value and turns text that is not a number into -1. A text
// value is trimmed and upper-cased, and double-quoted unless it holds a double quote, then
// single-quoted. A date becomes date(y,m,d), and a zero date becomes {}. Invoice name text keeps
// its case.
TEST_F(ConditionFixture, OneConditionByColumnKind)
{
    struct Case {
        TConduitItemClass cls;
        const char* column;
        const char* op;
        QVariant value;
        const char* text;
    };
    const Case cases[] = {
        {TJobCard::StaticClass(), "servcardid", "=", "42", "servcardid = 42"},
        {TJobCard::StaticClass(), "servcardid", "=", "4x", "servcardid = -1"},
        {TJobCardLabour::StaticClass(), "time.servcardid", ">=", 7, "time.servcardid >= 7"},
        {TAssignment::StaticClass(), "seq", "<", "12", "seq < 12"},
        {TJobCard::StaticClass(), "employeeid", "=", "  e001 ", "employeeid = \"E001\""},
        {TQuotation::StaticClass(), "sales", "=", "a\"b", "sales = 'A\"B'"},
        {TCustomer::StaticClass(), "customerid", "==", "o'brien", "customerid == \"O'BRIEN\""},
        {TProduct::StaticClass(), "productid", "=", "p[1", "productid = \"P[1\""},
        {TLabourCode::StaticClass(), "codeid", "=", "lab", "codeid = \"LAB\""},
        {TJobCard::StaticClass(), "datecomp", ">=", EncodeDate(2024, 3, 5), "datecomp >= date(2024,3,5)"},
        {TAssignment::StaticClass(), "completed", "=", 0.0, "completed = {}"},
        {TInvoice::StaticClass(), "total", ">", 5.5, "total > 5.5"},
        {TInvoice::StaticClass(), "name", "=", "O'Brien", "name = \"O'Brien\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plugin->FormatCondition(c.cls, c.column, c.op, c.value), QString::fromUtf8(c.text)) << c.text;
    // A value holding both kinds of quote cannot be quoted either way, so it throws EVardunValue.
    EXPECT_THROW(plugin->FormatCondition(TCustomer::StaticClass(), "customerid", "=", "A\"B'C]"), EVardunValue);
}

// Each condition is table, column, operator number and value. Text columns are wrapped in UPPER()
// with the table as prefix, and each condition sits in parentheses with a leading space.
TEST_F(ConditionFixture, WhereOfTypedConditions)
{
    struct Case {
        const char* name;
        TFilterConditions conditions;
        const char* where;
    };
    // The operator numbers these cases show: 0 =, 1 <>, 2 >, 3 >=, 4 <, 5 <=, 6 contains, 7 not
    // contains, 8 starts with, 9 ends with. Dates come out as ISO text in single quotes and
    // booleans as True or False.
    const Case cases[] = {
        {"integer", {{"", "qty", 2, 5}}, "( qty > 5)"},
        {"text, with table", {{"c", "orgname", 0, "o'brien"}}, "( UPPER(c.orgname) = \"O'BRIEN\")"},
        {"contains", {{"", "name", 6, "ab"}}, "( UPPER(name) like \"%AB%\")"},
        {"not contains", {{"", "name", 7, "a\"b"}}, "( UPPER(name) not like '%A\"B%')"},
        {"starts with", {{"", "name", 8, "ab"}}, "( UPPER(name) like \"AB%\")"},
        {"ends with", {{"", "name", 9, "ab"}}, "( UPPER(name) like \"%AB\")"},
        {"date", {{"", "invdate", 4, QDate(2024, 3, 5)}}, "( invdate < '2024-03-05')"},
        {"boolean", {{"", "held", 1, true}}, "( held <> True)"},
        {"float", {{"", "total", 5, 2.5}}, "( total <= 2.5)"},
        {"blank field or value left out", {{"", "", 0, 1}, {"", "name", 0, ""}, {"", "qty", 3, 1}}, "( qty >= 1)"},
        {"joined", {{"", "qty", 0, 1}, {"", "held", 0, false}}, "( qty = 1) AND ( held = False)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plugin->BuildWhere(c.conditions), QString::fromUtf8(c.where)) << c.name;
}

} // namespace
