// Code lists read from and written into Vardun's code table.
#include "Conduit_AreaCode.h"
#include "Conduit_CardCode.h"
#include "Conduit_CategoryCode.h"
#include "Conduit_DepartmentCode.h"
#include "Conduit_FaultCode.h"
#include "Conduit_GLCode.h"
#include "Conduit_JobCode.h"
#include "Conduit_LabourCode.h"
#include "Conduit_PaymentCode.h"
#include "Conduit_ProductCode.h"
#include "Conduit_TaxCode.h"
#include "Conduit_TermsCode.h"
#include "vardun_fixture.h"

using namespace vardun_test;

namespace {

// A code as a scan loads it: the row of ID matching, then the plugin's loader.
template <typename Code>
std::unique_ptr<Code> Loaded(TVardunWorld& w, const QString& id)
{
    std::unique_ptr<TDataSet> rows = w.Plugin->GetMatchDataSet(Code::StaticClass(), "codeid==" + VfpString(id));
    auto code = std::make_unique<Code>(nullptr, caSource);
    if (rows->Eof()) {
        ADD_FAILURE() << "no code " << id.toStdString();
        return code;
    }
    EXPECT_TRUE(w.Plugin->LoadItem(rows.get(), code.get()));
    return code;
}

template <typename Code>
std::unique_ptr<Code> Make(const QString& id, const QString& description)
{
    auto code = std::make_unique<Code>(nullptr, caTarget);
    code->CodeID = id;
    code->Description = description;
    return code;
}

// "codeid|codetext|codeval|codeval2|cost_x|productid" of the rows of one type and ID.
QStringList CodeRows(TVardunWorld& w, const QString& type, const QString& id)
{
    return w.Rows("select codeid, codetext, codeval, codeval2, cost_x, productid from code where type=="
                  + VfpString(type) + " and codeid==" + VfpString(id));
}

// The key and version the scan of a kind gives the row with that key; empty when it offers none.
QString ScanOf(TVardunWorld& w, TConduitItemClass cls, const QString& key)
{
    for (const QString& row : w.Scan(cls))
        if (row.section('|', 0, 0) == key)
            return row;
    return QString();
}

TEST(VardunCodes, EachKindReadsItsOwnColumns)
{
    TVardunWorld w;
    auto tax = Loaded<TTaxCode>(w, "GST");
    EXPECT_EQ(tax->CodeID, "GST");
    EXPECT_EQ(tax->Description, "Goods and services tax");
    EXPECT_EQ(tax->Rate, 10);
    EXPECT_EQ(Loaded<TLabourCode>(w, "LAB")->Rate, 95);
    EXPECT_EQ(Loaded<TJobCode>(w, "SERV")->Color, 0x00FF00);
    auto terms = Loaded<TTermsCode>(w, "NET30");
    EXPECT_EQ(terms->Days, 30);
    EXPECT_EQ(terms->Base, tbInvoice);
    EXPECT_EQ(Loaded<TGLCode>(w, "4-1000")->Description, "Sales");

    w.Exec("update code set productid=\"  PARTS\" where codeid==\"LABOUR\"");
    EXPECT_EQ(Loaded<TProductCode>(w, "LABOUR")->ParentCode, "PARTS");

    // The base of payment terms: 2 is a statement, anything else an invoice.
    for (const auto& [column, base] : {std::pair{1, tbInvoice}, {2, tbStatement}, {0, tbInvoice}, {3, tbInvoice}}) {
        w.Exec(QStringLiteral("update code set cost_x=%1 where codeid==\"COD\"").arg(column));
        EXPECT_EQ(Loaded<TTermsCode>(w, "COD")->Base, base) << column;
    }
    // Vardun's payment methods 1-5; any other number is "other".
    const std::pair<int, TPaymentType> payments[] = {{1, ptCash}, {2, ptCheque}, {3, ptCredit}, {4, ptDirect},
                                                     {5, ptBPay}, {6, ptOther},  {0, ptOther},  {7, ptOther}};
    for (const auto& [column, type] : payments) {
        w.Exec(QStringLiteral("update code set codeval2=%1 where codeid==\"VISA\"").arg(column));
        EXPECT_EQ(Loaded<TPaymentCode>(w, "VISA")->PaymentType, type) << column;
    }
}

// What is written reads back the same, and the key and version handed back are those the next
// scan gives the row: the record is unchanged at that scan.
TEST(VardunCodes, WrittenCodesReadBackAndAreUnchangedAtTheNextScan)
{
    TVardunWorld w;
    auto check = [&](TCustomCode* code, const QString& type) {
        QString key, version;
        ASSERT_TRUE(w.Plugin->NewItem(code, key, version)) << ErrorsText(w.Plugin->Errors()).toStdString();
        EXPECT_EQ(key, code->CodeID.trimmed());
        EXPECT_EQ(ScanOf(w, code->ItemClass(), key), key + "|" + version) << type.toStdString();
        EXPECT_EQ(CodeRows(w, type, key).size(), 1);
    };

    auto tax = Make<TTaxCode>("GST5", "Half rate");
    tax->Rate = 12.5;
    check(tax.get(), "Tax Codes");
    EXPECT_EQ(Loaded<TTaxCode>(w, "GST5")->Rate, 12.5);

    auto labour = Make<TLabourCode>("OVERTIME", "Overtime");
    labour->Rate = 142.5;
    check(labour.get(), "Labour Type");
    EXPECT_EQ(Loaded<TLabourCode>(w, "OVERTIME")->Rate, 142.5);

    auto job = Make<TJobCode>("URGENT", "Urgent");
    job->Color = 0xFFFFFF;
    check(job.get(), "Job Code");
    EXPECT_EQ(Loaded<TJobCode>(w, "URGENT")->Color, 0xFFFFFF);

    for (const auto& [base, column] : {std::pair{tbStatement, "2"}, {tbInvoice, "1"}}) {
        auto terms = Make<TTermsCode>("EOM", "End of month");
        terms->Days = 31;
        terms->Base = base;
        check(terms.get(), "Payment Terms");
        EXPECT_EQ(CodeRows(w, "Payment Terms", "EOM").value(0).section('|', 2), QStringLiteral("31|0|%1|").arg(column));
        auto read = Loaded<TTermsCode>(w, "EOM");
        EXPECT_EQ(read->Base, base);
        EXPECT_EQ(read->Days, 31);
    }

    const std::pair<TPaymentType, int> payments[] = {{ptCash, 1},   {ptCheque, 2}, {ptCredit, 3},
                                                     {ptDirect, 4}, {ptBPay, 5},   {ptOther, 6}};
    for (const auto& [type, column] : payments) {
        auto payment = Make<TPaymentCode>("AMEX", "American Express");
        payment->PaymentType = type;
        check(payment.get(), "Payment Type");
        EXPECT_EQ(CodeRows(w, "Payment Type", "AMEX").value(0).section('|', 3, 3), QString::number(column));
        EXPECT_EQ(Loaded<TPaymentCode>(w, "AMEX")->PaymentType, type);
    }

    // Product types are stored trimmed.
    auto group = Make<TProductCode>("  VALVES ", "Valves");
    group->ParentCode = " PARTS  ";
    check(group.get(), "Product Type");
    EXPECT_EQ(CodeRows(w, "Product Type", "VALVES"), QStringList{"VALVES|Valves|0|0|0|PARTS"});

    // A new labour type is one the labour lines can use.
    EXPECT_EQ(w.Rows("select codeval from code where type=\"Labour Type\" and codeid=\"OVERTIME\""),
              QStringList{"142.5"});

    auto area = Make<TAreaCode>("EAST", "East");
    check(area.get(), "Area");
}

// A code that Vardun already holds is updated in place, whether the key names it (ID matching) or
// the record comes without a key; a changed CodeID never renames it.
TEST(VardunCodes, AnExistingCodeIsUpdatedNeverAddedTwiceOrRenamed)
{
    TVardunWorld w;
    struct Case {
        const char* key;
        const char* codeID;
        const char* description;
    };
    const Case cases[] = {
        {"GST", "GST", "Goods and services tax 10%"},
        {"", "GST", "GST"},
        {"GST", "GST-NEW", "Renamed elsewhere"},
    };
    for (const Case& c : cases) {
        auto tax = Make<TTaxCode>(c.codeID, c.description);
        tax->Rate = 10;
        QString key = c.key, version;
        ASSERT_TRUE(w.Plugin->NewItem(tax.get(), key, version));
        EXPECT_EQ(key, "GST") << c.codeID;
        EXPECT_EQ(CodeRows(w, "Tax Codes", "GST"), QStringList{QStringLiteral("GST|%1|10|0|0|").arg(c.description)});
        EXPECT_EQ(w.Rows("select codeid from code where type=\"Tax Codes\"").size(), 3);
    }
    // An update that finds nothing adds the code.
    auto labour = Make<TLabourCode>("CALLOUT", "Call-out");
    QString version;
    ASSERT_TRUE(w.Plugin->UpdateItem(labour.get(), "CALLOUT", version));
    EXPECT_EQ(ScanOf(w, TLabourCode::StaticClass(), "CALLOUT"), "CALLOUT|" + version);
    // Kinds are told apart by their type: a tax code named like a labour type is a code of its own.
    auto tax = Make<TTaxCode>("LAB", "Labour tax");
    QString key;
    ASSERT_TRUE(w.Plugin->NewItem(tax.get(), key, version));
    EXPECT_EQ(CodeRows(w, "Labour Type", "LAB"), QStringList{"LAB|Labour|95|0|0|"});
    EXPECT_EQ(CodeRows(w, "Tax Codes", "LAB"), QStringList{"LAB|Labour tax|0|0|0|"});
}

// A "Customer Type" row is a customer type, a supplier type or both: writing either kind adds its
// own flag and never clears the other; a value Vardun does not define counts as no flag.
TEST(VardunCodes, CustomerAndSupplierTypesShareOneRow)
{
    struct Case {
        bool customer;
        int before; // -1: no row yet
        int after;
    };
    const Case cases[] = {
        {true, -1, 1},  {true, 0, 1},  {true, 1, 1},  {true, 2, 3},  {true, 3, 3},  {true, 7, 1},
        {false, -1, 2}, {false, 0, 2}, {false, 1, 3}, {false, 2, 2}, {false, 3, 3}, {false, 7, 2},
    };
    TVardunWorld w;
    for (const Case& c : cases) {
        w.Exec("delete from code where codeid==\"GROUP\"");
        if (c.before >= 0)
            w.Exec(QStringLiteral("insert into code (type, codeid, codetext, codeval) values "
                                  "(\"Customer Type\", \"GROUP\", \"Group\", %1)")
                       .arg(c.before));
        std::unique_ptr<TCustomCode> code;
        if (c.customer)
            code = Make<TCustomerCode>("GROUP", "Group");
        else
            code = Make<TSupplierCode>("GROUP", "Group");
        for (int post = 0; post < 2; ++post) {
            QString key, version;
            ASSERT_TRUE(w.Plugin->NewItem(code.get(), key, version));
            EXPECT_EQ(CodeRows(w, "Customer Type", "GROUP"),
                      QStringList{QStringLiteral("GROUP|Group|%1|0|0|").arg(c.after)})
                << c.customer << " " << c.before << " post " << post;
            EXPECT_EQ(ScanOf(w, code->ItemClass(), "GROUP"), "GROUP|" + version);
        }
    }

    // Either kind's delete removes the shared row, also when it is the other kind as well.
    auto supplier = Make<TSupplierCode>("BOTH", "Customer and supplier");
    EXPECT_TRUE(w.Plugin->DeleteItem(supplier.get(), "BOTH"));
    EXPECT_EQ(CodeRows(w, "Customer Type", "BOTH"), QStringList());
    EXPECT_EQ(ScanOf(w, TCustomerCode::StaticClass(), "BOTH"), QString());
}

// Category and department codes are one list in Vardun.
TEST(VardunCodes, CategoryAndDepartmentWithOneIDAreOneRow)
{
    TVardunWorld w;
    auto category = Make<TCategoryCode>("CC3", "Maintenance");
    QString key, version;
    ASSERT_TRUE(w.Plugin->NewItem(category.get(), key, version));
    auto department = Make<TDepartmentCode>("CC3", "Maintenance work");
    QString departmentKey;
    ASSERT_TRUE(w.Plugin->NewItem(department.get(), departmentKey, version));
    EXPECT_EQ(CodeRows(w, "Department", "CC3"), QStringList{"CC3|Maintenance work|0|0|0|"});
    EXPECT_EQ(ScanOf(w, TCategoryCode::StaticClass(), "CC3"), "CC3|" + version);
    EXPECT_EQ(Loaded<TCategoryCode>(w, "CC3")->Description, "Maintenance work");
}

TEST(VardunCodes, DeleteRemovesOnlyItsOwnKindAndAMissingCodeIsNoError)
{
    TVardunWorld w;
    const QStringList before = w.Rows("select type, codeid from code order by type, codeid");
    auto tax = Make<TTaxCode>("LAB", "");
    EXPECT_TRUE(w.Plugin->DeleteItem(tax.get(), "LAB"));
    EXPECT_TRUE(w.Plugin->DeleteItem(tax.get(), "NOSUCH"));
    EXPECT_TRUE(w.Plugin->DeleteItem(tax.get(), ""));
    EXPECT_EQ(w.Rows("select type, codeid from code order by type, codeid"), before);

    auto labour = Make<TLabourCode>("TRAVEL", "");
    EXPECT_TRUE(w.Plugin->DeleteItem(labour.get(), "TRAVEL"));
    EXPECT_EQ(CodeRows(w, "Labour Type", "TRAVEL"), QStringList());
    EXPECT_EQ(w.Rows("select codeid from code").size(), before.size() - 1);
}

// Keys and texts may hold any one of Vardun's string delimiters; a key holding all of them cannot be
// put into a condition and fails its record without writing anything.
TEST(VardunCodes, KeysHoldingQuotesOrBrackets)
{
    TVardunWorld w;
    for (const char* id : {"A\"1", "B]2", "C'3", "D[4"}) {
        auto code = Make<TFaultCode>(QString::fromUtf8(id), QStringLiteral("Fault \"%1\"").arg(QLatin1String(id)));
        QString key, version;
        ASSERT_TRUE(w.Plugin->NewItem(code.get(), key, version)) << id << ErrorsText(w.Plugin->Errors()).toStdString();
        EXPECT_EQ(key, QString::fromUtf8(id));
        EXPECT_EQ(ScanOf(w, TFaultCode::StaticClass(), key), key + "|" + version) << id;
        ASSERT_TRUE(w.Plugin->UpdateItem(code.get(), key, version));
        EXPECT_EQ(Loaded<TFaultCode>(w, key)->Description, code->Description);
        EXPECT_TRUE(w.Plugin->DeleteItem(code.get(), key));
    }
    EXPECT_EQ(w.Rows("select codeid from code where type=\"Fault Code\" order by codeid"),
              (QStringList{"LEAK", "NOFLOW"}));

    const QStringList before = w.Rows("select codeid from code");
    auto bad = Make<TFaultCode>("E\"'5]", "All three");
    QString key, version;
    EXPECT_FALSE(w.Plugin->NewItem(bad.get(), key, version));
    EXPECT_EQ(ErrorsText(w.Plugin->Errors()), "-1 : Value cannot be passed to Vardun: E\"'5]");
    EXPECT_EQ(w.Rows("select codeid from code"), before);
}

// A failed write leaves nothing behind for the next code's commit, and a code without an ID is
// refused rather than written blank.
TEST(VardunCodes, FailedOrEmptyWritesLeaveNoRow)
{
    TVardunWorld w;
    auto big = Make<TTaxCode>("BIG", "Too large");
    big->Rate = 1e12;
    QString key, version;
    EXPECT_FALSE(w.Plugin->NewItem(big.get(), key, version));
    EXPECT_TRUE(ErrorsText(w.Plugin->Errors()).contains("Numeric overflow"))
        << ErrorsText(w.Plugin->Errors()).toStdString();

    auto blank = Make<TTaxCode>("  ", "No ID");
    key.clear();
    EXPECT_FALSE(w.Plugin->NewItem(blank.get(), key, version));
    EXPECT_EQ(ErrorsText(w.Plugin->Errors()), "-1 : The code has no ID");

    auto next = Make<TTaxCode>("ZERO", "Zero rated");
    key.clear();
    ASSERT_TRUE(w.Plugin->NewItem(next.get(), key, version));
    EXPECT_EQ(w.Rows("select codeid from code where type=\"Tax Codes\" order by codeid"),
              (QStringList{"FRE", "GST", "N-T", "ZERO"}));
}

} // namespace
