// Employees read from and written into Vardun's employ table.
#include "Conduit_Employee.h"
#include "Format.h"
#include "VardunServer.h"
#include "vardun_fixture.h"

using namespace vardun_test;

namespace {

// Builds a target-side employee carrying only an ID and a name; the ID defaults to empty, which
// leaves the plugin to pick one from the name.
std::unique_ptr<TEmployee> Employee(const char* first, const char* last, const char* id = "")
{
    auto employee = std::make_unique<TEmployee>(nullptr, caTarget);
    employee->EmployeeID = QLatin1String(id);
    employee->Name.First = QLatin1String(first);
    employee->Name.Last = QLatin1String(last);
    return employee;
}

// Gives the employ row as one "name|phone|group|dob" string, or an empty list once no row has that
// ID; VfpString quotes the ID for the query.
QStringList Row(TVardunWorld& w, const QString& id)
{
    return w.Rows("select name, phone, group, dob from employ where employeeid==" + VfpString(id));
}

// The scan finds two employees and the first loads as E001 with every field the reader fills;
// HourlyCost is checked at 0 because a write stores it but a load leaves it unset.
TEST(VardunEmployees, AnEmployeeAsAScanLoadsIt)
{
    TVardunWorld w;
    std::unique_ptr<TDataSet> rows = w.Plugin->getDataSet(TEmployee::StaticClass(), QString());
    ASSERT_EQ(rows->RecordCount(), 2);
    TEmployee employee(nullptr, caSource);
    ASSERT_TRUE(w.Plugin->LoadItem(rows.get(), &employee));
    EXPECT_EQ(employee.EmployeeID, "E001");
    EXPECT_EQ(employee.Name.First, "Sam");
    EXPECT_EQ(employee.Name.Last, "Brown");
    EXPECT_EQ(employee.Phone1, "0400 200 001");
    EXPECT_EQ(employee.Email, "sam@demo.example");
    EXPECT_EQ(DateTimeToQDate(employee.DateOfBirth), QDate(1985, 4, 12));
    EXPECT_EQ(employee.Classification, "TECH");
    EXPECT_EQ(employee.LabourType, "LAB");
    EXPECT_EQ(employee.Group, "STAFF");
    EXPECT_EQ(employee.HourlyCost, 0); // written, never read
}

// IDs are the upper-cased, trimmed surname, a dot and the first initial; a taken ID gets -001,
// -002 and so on, so Jane Smith gets SMITH.J-002 once SMITH.J and SMITH.J-001 exist. A name with
// one part empty uses the other part alone. The long surname fills the 20 characters by itself;
// with a number it is cut to 16, so WOLFESCHLEGELSTE-001 is again 20.
TEST(VardunEmployees, FreeIdsFromTheName)
{
    TVardunWorld w;
    struct Case {
        const char* first;
        const char* last;
        const char* taken; // added before the next case
        const char* id;
    };
    const Case cases[] = {
        {"john", "Smith", "SMITH.J", "SMITH.J"},
        {"John", "Smith", "SMITH.J-001", "SMITH.J-001"},
        {"Jane", " Smith ", nullptr, "SMITH.J-002"},
        {"", "Smith", nullptr, "SMITH"},
        {"Mary Ann", "", nullptr, "MARY ANN"},
        // The ID fits employeeid (20 characters), also with its number.
        {"Jo", "Wolfeschlegelsteinhausen", "WOLFESCHLEGELSTEINHA", "WOLFESCHLEGELSTEINHA"},
        {"Jo", "Wolfeschlegelsteinhausen", nullptr, "WOLFESCHLEGELSTE-001"},
    };
    for (const Case& c : cases) {
        auto employee = Employee(c.first, c.last);
        EXPECT_EQ(w.Plugin->FreeEmployeeID(employee.get()), QLatin1String(c.id)) << c.first << " " << c.last;
        // The ID is taken only after its own case is checked, so each inserted row affects the
        // cases after it and not the one that names it.
        if (c.taken)
            w.Exec(QStringLiteral("insert into employ (employeeid,name,rev) values (\"%1\",\"x\",1)")
                       .arg(QLatin1String(c.taken)));
    }
    // Choosing an ID leaves the employ table closed.
    EXPECT_FALSE(w.Plugin->Server().IsOpen("employ"));
}

// With field filtering on and only PHONE listed, a new row still gets its name, group, date of
// birth and hourly cost, and the first write gives version 1.
TEST(VardunEmployees, ANewEmployeeGetsAFreeIdAndIsWrittenWhole)
{
    TVardunWorld w;
    w.Plugin->EmployeeFieldFiltering = true;
    w.Plugin->EmployeeFieldList = {"PHONE=true"};
    auto employee = Employee("John", "Smith");
    employee->Phone1 = "0400 300 003";
    employee->DateOfBirth = QDateToDateTime(QDate(1990, 1, 31));
    employee->HourlyCost = 42.5;
    employee->Group = "FIELD";
    QString key, version;
    ASSERT_TRUE(w.Plugin->NewItem(employee.get(), key, version)) << ErrorsText(w.Plugin->Errors()).toStdString();
    EXPECT_EQ(key, "SMITH.J");
    EXPECT_EQ(version, "1");
    EXPECT_EQ(Row(w, key), QStringList{"John Smith|0400 300 003|FIELD|1990-01-31"});
    EXPECT_EQ(w.Rows("select hourlycost from employ where employeeid==\"SMITH.J\""), QStringList{"42.5"});
    // A new row is written whole: an empty Group replaces Vardun's default security group.
    employee = Employee("Ann", "Lee", "e009");
    // Cleared so the key checked is the one this call gives; the ID e009 comes back upper-cased.
    key.clear();
    ASSERT_TRUE(w.Plugin->NewItem(employee.get(), key, version));
    EXPECT_EQ(key, "E009");
    EXPECT_EQ(Row(w, key), QStringList{"Ann Lee|||"});

    // With no ID and both names empty no ID can be made, so NewItem fails.
    auto nameless = Employee("", "");
    EXPECT_FALSE(w.Plugin->NewItem(nameless.get(), key, version));
    EXPECT_EQ(ErrorsText(w.Plugin->Errors()), "-1 : The employee has neither an ID nor a name");
}

// With filtering on, PHONE=true lets the phone through while NAME= with no value keeps the stored
// name, so E001 stays Sam Brown; the lower-case ID e001 still finds E001 and the version returned
// is 2.
TEST(VardunEmployees, UpdatesOfAnExistingEmployee)
{
    TVardunWorld w;
    w.Plugin->EmployeeFieldFiltering = true;
    w.Plugin->EmployeeFieldList = {"PHONE=true", "NAME="};
    auto employee = Employee("Samuel", "Browne", "e001");
    employee->Phone1 = "0400 999 001";
    QString version;
    ASSERT_TRUE(w.Plugin->UpdateItem(employee.get(), "E001", version));
    EXPECT_EQ(version, "2");
    EXPECT_EQ(Row(w, "E001"), QStringList{"Sam Brown|0400 999 001|STAFF|1985-04-12"});

    // Without an EmployeeID the row is the one the link names, not a new employee.
    w.Plugin->EmployeeFieldFiltering = false;
    // With the ID cleared and filtering off, the key E002 alone picks the row, so the row count
    // stays the same and E002 takes the new name and phone.
    employee->EmployeeID.clear();
    const int before = w.Rows("select employeeid from employ").size();
    ASSERT_TRUE(w.Plugin->UpdateItem(employee.get(), "E002", version));
    EXPECT_EQ(w.Rows("select employeeid from employ").size(), before);
    // What the record does not give (a group, a date of birth) stays as Vardun holds it.
    EXPECT_EQ(Row(w, "E002"), QStringList{"Samuel Browne|0400 999 001|STAFF|1990-09-03"});

    // Delete removes the row; a second delete of the now missing row still returns true.
    EXPECT_TRUE(w.Plugin->DeleteItem(employee.get(), "E002"));
    EXPECT_EQ(Row(w, "E002"), QStringList());
    EXPECT_TRUE(w.Plugin->DeleteItem(employee.get(), "E002"));
}

} // namespace
