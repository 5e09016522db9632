/*
 * Builds a small company file for the driver tests and a Company fixture that opens connections to
 * it. SetUp creates the file in a temporary directory from MakeSchema, writes six widgets rows
 * straight into it with SqliteDb, and then registers the two import rules, so every test starts
 * with the same rows and rules before it opens any connection. WidgetRule checks and writes one
 * widgets row per record. OrderRule groups rows into orders that may run on into later statements.
 * ConnectionString, Open, Rows and Natives are the helpers the tests use to connect, read result
 * sets as text and read the errors.
 */
#pragma once
// A small company file with fixture tables and fixture import rules.
#include "Ado.h"
#include "CompanySchema.h"
#include "ImportRules.h"
#include "QStringPrint.h"
#include "SqliteDb.h"
#include "TestSupport.h"
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace fixture {

using namespace MyobDriver;

// The KEY value of every connection string: a 32-character text repeated four times, 128
// characters in all.
inline const QString kKey = QString("0A1B2C3D4E5F6071829304A5B6C7D8E9").repeated(4);

// widgets: rows keyed by Code; import_widgets: one record per row.
class WidgetRule : public ImportRule {
public:
    // Errors 4 and 5 carry their own text because MakeSchema registers no import error rows with
    // those ids. Warning 1 fires above 30 characters, the declared size of widgets.Name.
    void CheckRow(ImportContext&, const ImportRow& row, ImportIssues& issues) override
    {
        if (row.Text("Code").isEmpty())
            issues.Error(3);
        if (row.Text("Name").size() > 30)
            issues.Warning(1);
        if (row.Number("Price") < 0)
            issues.Error(4, "Price is negative");
    }
    void ApplyRecord(ImportContext& ctx, const ImportRecord& record, ImportIssues& issues) override
    {
        // Only the first row of the record is read.
        const ImportRow& row = *record.Rows.first();
        // A Code of BOOM throws from inside the write, before anything is inserted.
        if (row.Text("Code") == "BOOM")
            throw Exception("the store refused the row");
        // Name is cut to 30 characters to fit the column, Active is always 'Y', and WidgetID is
        // left for the table to fill.
        ctx.Db().Exec("insert into widgets (Code, Name, Price, Active) values (?, ?, ?, 'Y')",
                      {row.Text("Code"), row.Text("Name").left(30), row.Number("Price")});
        // The insert has already run when error 5 is raised.
        if (row.Text("Code") == "HALF") {
            // A record whose later check fails must leave nothing behind.
            issues.Error(5, "Half-written record");
        }
    }
};

// import_orders: a record runs from a row with an OrderNo to the next one, across statements.
class OrderRule : public ImportRule {
public:
    // A row with an OrderNo opens a new record, and a row without one joins the open record.
    // Together with RecordsSpanStatements, an order can continue in a later INSERT.
    bool StartsRecord(const ImportRow*, const ImportRow& row) const override { return !row.Text("OrderNo").isEmpty(); }
    bool RecordsSpanStatements() const override { return true; }
    void CheckRow(ImportContext& ctx, const ImportRow& row, ImportIssues& issues) override
    {
        const QString code = row.Text("Code");
        // Checked against widgets as they are stored when the row is checked. An empty Code is not
        // looked up.
        if (!code.isEmpty() && ctx.Db().Scalar("select count(*) from widgets where Code = ?", {code}).toLongLong() == 0)
            issues.Error(2);
        if (row.Number("Qty") < 0)
            issues.Warning(7);
    }
    void CheckRecord(ImportContext&, const ImportRecord& record, ImportIssues& issues) override
    {
        int lines = 0;
        for (const ImportRow* r : record.Rows)
            lines += r->Text("Code").isEmpty() ? 0 : 1;
        // A record made of an OrderNo row with an empty Code and nothing after it has zero lines,
        // so it fails here.
        if (lines == 0)
            issues.Error(6);
    }
    void ApplyRecord(ImportContext& ctx, const ImportRecord& record, ImportIssues&) override
    {
        // Lines counts every row of the record, including the opening one. For example, an OrderNo
        // row followed by two more rows gives 3. CardMode records the connection's IDENTIFY_BY
        // choice.
        ctx.Db().Exec("insert into orders (OrderNo, Lines, CardMode) values (?, ?, ?)",
                      {record.Rows.first()->Text("OrderNo"), record.Rows.size(),
                       ctx.IdentifyByCardID() ? "CARD_ID" : "CARD_NAME"});
    }
};

inline CompanySchema MakeSchema()
{
    CompanySchema s;
    // FillWidgets inserts by position, so this column order must match its eight values.
    s.AddTable("widgets")
        .Key("WidgetID")
        .Text("Code", 10)
        .Text("Name", 30)
        .Num("Price")
        .Date("Added")
        .YesNo("Active")
        .Memo("Notes")
        .Int("ParentID");
    s.AddTable("orders").Key("OrderID").Text("OrderNo", 8).Int("Lines").Text("CardMode", 10);
    // The filter compares with 'Y', while one filled row stores a lower-case 'y'.
    s.AddView("activewidgets", "select WidgetID, Code, Name from widgets where Active = 'Y'");
    s.AddImportTable("import_widgets").Text("Code", 255).Text("Name", 255).Num("Price").Int("Qty").Text("Added", 255);
    s.AddImportTable("import_orders").Text("OrderNo", 255).Text("Code", 255).Num("Qty");
    // Has columns but no rule, since RegisterRules unregisters it.
    s.AddImportTable("import_norule").Text("Code", 255);
    s.AddImportError(1, "Row does not belong to a record");
    s.AddImportError(2, "Widget not found");
    s.AddImportError(3, "Code is required");
    s.AddImportError(6, "Record has no lines");
    s.AddImportWarning(1, "Text cut to the column size");
    s.AddImportWarning(7, "Quantity is negative");
    // Administrator with a blank password matches the UID and PWD of ConnectionString. The Clerk
    // password contains a semicolon, the separator of connection strings.
    s.AddUser("Administrator", "");
    s.AddUser("Clerk", "s3cret;pass");
    return s;
}

// Registration is by table name. It runs in every SetUp, and the unregister call leaves
// import_norule without a rule whatever ran before.
inline void RegisterRules()
{
    RegisterImportRule("import_widgets", std::make_shared<WidgetRule>());
    RegisterImportRule("import_orders", std::make_shared<OrderRule>());
    UnregisterImportRule("import_norule");
}

inline void FillWidgets(const QString& path)
{
    // Writes directly to the file, not through the driver. The file must already exist.
    SqliteDb db(path, SqliteDb::OpenExisting);
    const QList<QVariantList> rows = {
        {1, "W100", "Widget", 12.5, "2024-03-03", "Y", "line one\r\nline two", QVariant()},
        {2, "\\SCRIPT", "Script item", 0.0, "2024-01-01", "Y", "", QVariant()},
        {3, "W200", "O'Brien widget", 7.25, QVariant(), "N", QVariant(), 1},
        {4, "J00007", "Job seven", 1.0, "2023-12-31", "Y", QVariant(), 1},
        {5, "J00012", "Job twelve", 2.0, "2024-02-29", "y", QVariant(), 4},
        {6, "*None", "No card", 0.0, QVariant(), "N", QVariant(), QVariant()},
    };
    for (const auto& r : rows)
        db.Exec("insert into widgets values (?, ?, ?, ?, ?, ?, ?, ?)", r);
}

class Company : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The file lives in dir and goes with it when the fixture ends.
        path = dir.filePath("clearwtr.myo");
        CreateCompanyFile(path, MakeSchema(), DataFileInfo{"Clearwater Pty Ltd", "AUS", "TW-1"});
        FillWidgets(path);
        RegisterRules();
    }

    QString ConnectionString(const QString& driver = "MYOAU1001", const QString& extra = {}) const
    {
        // The extra text is appended after the final semicolon. By default IDENTIFY_BY is CARD_ID.
        return QString("Driver={%1}; TYPE=MYOB; ACCESS_TYPE=READ_WRITE; DATABASE=%2; UID=Administrator; PWD=; "
                       "KEY=%3; HOST_EXE_PATH=/opt/myob/myobp.exe; NETWORK_PROTOCOL=TCPIP; "
                       "DRIVER_COMPLETION=DRIVER_NOPROMPT; SQL_LOGIN_TIMEOUT=90; SQL_ATTR_AUTOCOMMIT=0; "
                       "SUPPRESS_WARNINGS=TRUE; IDENTIFY_BY=CARD_ID;%4")
            .arg(driver, path, kKey, extra);
    }

    std::unique_ptr<Ado::Connection> Open(const QString& cs = {})
    {
        auto c = std::make_unique<Ado::Connection>();
        // An empty argument means the default string. A refused open throws Ado::EOleException.
        c->Open(cs.isEmpty() ? ConnectionString() : cs);
        return c;
    }

    // Every row of a statement, each as its fields' texts joined by "|".
    static QStringList Rows(Ado::Connection& c, const QString& sql)
    {
        Ado::Recordset rs;
        rs.Open(sql, &c, 0);
        QStringList out;
        // Bof and Eof together mean an empty result, so MoveFirst is skipped.
        if (!(rs.Bof() && rs.Eof())) {
            for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
                QStringList fields;
                for (int i = 0; i < rs.Fields().Count(); ++i) {
                    const QVariant v = rs.Fields().Item(i).Value();
                    fields << (v.isNull()                           ? "<null>"
                                   : v.typeId() == QMetaType::QDate ? v.toDate().toString(Qt::ISODate)
                                                                    : v.toString());
                }
                out << fields.join('|');
            }
        }
        rs.Close();
        return out;
    }

    static QList<int> Natives(const Ado::Errors& errors)
    {
        QList<int> n;
        for (const auto& e : errors.Items())
            n << e.NativeError;
        return n;
    }

    QTemporaryDir dir;
    QString path;
};

} // namespace fixture
