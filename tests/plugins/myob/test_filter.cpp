// Filter terms in MYOB's dialect: field names, single conditions and condition lists.
#include "Conduit_JobCard.h"
#include "Conduit_Product.h"
#include "MyobFixture.h"
#include <QDate>

using namespace myobfixture;

// Each case maps a property path of an item class to the MYOB field that TranslateFieldName must
// return. An empty field means the path has no field, as for a product's Description or a job
// card's Customer.ID. The padded " Employee.ID " must be trimmed, and the lower-case "id" must
// still map to a product's itemnumber.
TEST_F(MyobPlugin, FieldNamesOfFilterProperties)
{
    const struct {
        TConduitItemClass kind;
        const char* path;
        const char* field;
    } cases[] = {
        {TJobCard::StaticClass(), "ID", "jobnumber"},
        {TJobCard::StaticClass(), " Employee.ID ", "manager"},
        {TJobCard::StaticClass(), "CompletedDate", "finishdate"},
        {TProduct::StaticClass(), "id", "itemnumber"},
        {TProduct::StaticClass(), "Description", ""},
        {TJobCard::StaticClass(), "Customer.ID", ""},
    };
    // The path is streamed after the check so that a failing case names itself in the test output.
    for (const auto& c : cases)
        EXPECT_EQ(plugin->TranslateFieldName(c.kind, c.path), c.field) << c.path;
    // The framework's filter term goes through both.
    EXPECT_EQ(plugin->BuildFilterTerm(TJobCard::StaticClass(), "Employee.ID", "=", " jo'brien "),
              "manager = 'JO''BRIEN'");
}

// Fields go straight to FormatCondition for the job class, and the expected text shows how each
// field is formatted. "12" on jobnumber stays unquoted, and "J12", which is no number, becomes -1.
// The field keeps the case it was given, as "JobNumber" shows. The manager's name is trimmed,
// upper-cased and has its apostrophe doubled. A QDate or an encoded TDateTime becomes a quoted ISO
// date. A zero date turns = into "is null" and <> into "is not null".
TEST_F(MyobPlugin, SingleConditionsByField)
{
    const TConduitItemClass job = TJobCard::StaticClass();
    const struct {
        const char* field;
        const char* op;
        // A QVariant lets one table carry text, numbers, QDate and TDateTime values.
        QVariant value;
        const char* condition;
    } cases[] = {
        {"jobnumber", ">=", "12", "jobnumber >= 12"},
        {"JobNumber", "=", "J12", "JobNumber = -1"},
        {"manager", "=", " o'neil ", "manager = 'O''NEIL'"},
        {"finishdate", ">", QDate(2024, 3, 3), "finishdate > '2024-03-03'"},
        {"finishdate", "<", EncodeDate(2024, 12, 31), "finishdate < '2024-12-31'"},
        {"finishdate", "=", 0, "finishdate is null"},
        {"finishdate", "<>", 0, "finishdate is not null"},
        {"jobname", "=", "Smith's", "jobname = 'Smith''s'"},
        {"customerid", "=", 5, "customerid = 5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plugin->FormatCondition(job, c.field, c.op, c.value), c.condition) << c.field;
}

// Operators are numbers here: in these cases 0 gives =, 1 <>, 2 >, 3 >=, 4 < and 5 <=; 6 and 7
// give like and not like '%v%', 8 like 'v%', 9 like '%v', and 10 is not known. Each kept condition
// is wrapped in parentheses and the conditions are joined with AND, while an empty list gives an
// empty string. A table name is put before the field with a dot. A field of only spaces, an empty
// value or operator 10 drops that condition. A byte array value gives the field followed by NULL
// with no operator.
TEST_F(MyobPlugin, ConditionListsBuildOneWhereText)
{
    const struct {
        const char* name;
        TFilterConditions conditions;
        const char* where;
    } cases[] = {
        {"nothing", {}, ""},
        {"text, with a table", {{"jobs", "JobNumber", 0, QVariant("J00007")}}, "(jobs.JobNumber = 'J00007')"},
        {"quote doubled in every operator",
         {{"", "name", 6, QVariant("O'B")},
          {"", "name", 7, QVariant("O'B")},
          {"", "name", 8, QVariant("O'B")},
          {"", "name", 9, QVariant("O'B")}},
         "(name like '%O''B%') AND (name not like '%O''B%') AND (name like 'O''B%') AND (name like '%O''B')"},
        {"numbers unquoted",
         {{"", "customerid", 2, QVariant(12)},
          {"", "creditlimit", 5, QVariant(2.5)},
          {"", "recid", 1, QVariant(qint64(7))}},
         "(customerid > 12) AND (creditlimit <= 2.5) AND (recid <> 7)"},
        {"date and Boolean",
         {{"", "startdate", 3, QVariant(QDate(2024, 3, 3))}, {"", "flag", 0, QVariant(true)}},
         "(startdate >= '2024-03-03') AND (flag = True)"},
        {"blank field, empty value and unknown operator left out",
         {{"", " ", 0, QVariant("x")},
          {"", "name", 0, QVariant("")},
          {"", "name", 10, QVariant("x")},
          {"", "name", 4, QVariant("M")}},
         "(name < 'M')"},
        {"a value of another type", {{"", "picture", 0, QVariant(QByteArray("ab"))}}, "(picture NULL)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plugin->BuildWhere(c.conditions), c.where) << c.name;
}
