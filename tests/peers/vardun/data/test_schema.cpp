// A new data folder: every table the plugin reads and writes, with its columns, types, widths,
// tags and numbered columns, the settings V_FIND answers, the sysvar counters, and the statements
// whose shape depends on the column order or on reserved words.
#include "DataFolderFixture.h"
#include <QFile>

namespace vardun::test {
namespace {

struct TableCase {
    const char* table;
    const char* columns; // "name:TYPE" in column order
};

// Column names and types as the plugin expects them.
const TableCase kTables[] = {
    {"customer",
     "customerid:C type:N orgname:C taxcode:C defterms:C abn:C credlimit:N custtype:C status:N "
     "firstname:C middlename:C lastname:C workphone:C phonenum:C fax:C mobile:C email:C bemail:C "
     "conttitle:C weburl:C address:M city:C state:C postalcode:C country:C area:C map_ref:C "
     "billcust:C billadd:M note:M jobnote:M nopost:L ap_listid:C account:C rev:I"},
    {"contacts",
     "seq:I customerid:C firstname:C middlename:C lastname:C conttitle:C phonenum:C workphone:C "
     "fax:C mobile:C email:C"},
    {"sysvar", "var:C val_n:N vtype:C val_c:M val_l:L"},
    {"employ",
     "employeeid:C name:C phone:C fax:C mobile:C email:C dob:D emptype:C deflabtype:C hourlycost:N "
     "hourlyovhd:N group:C finishdate:D defloc:C rev:I"},
    {"code",
     "type:C codeid:C codetext:C codeval:N codeval2:I cost_x:N productid:C nobill:L increment:N "
     "minhours:N rev:I"},
    {"maintain", "mano:C prefix:C customerid:C details:M mainseq:I rev:I"},
    {"mainsite", "siteseq:I mainseq:I customerid:C"},
    {"maindetl",
     "itemseq:I mainseq:I siteseq:I serialnum:C productid:C details:M comments:M assetno:C model:C "
     "qty:N"},
    {"schedule",
     "schedseq:I siteseq:I schedtype:C scheddesc:C nextsched:D expires:D mainwork:M employeeid:C "
     "pertype:C period:N"},
    {"schitems", "schedseq:I itemseq:I qty:N"},
    {"multisched", "servcardid:N schedseq:I"},
    {"itemctr", "itemseq:I servcardid:N counter1:N counter2:N counter3:N"},
    {"servcard",
     "servcardid:N seq:I quote:L posted:D date:T type:C jobname:C workperf:M servreques:M note:M "
     "qparts:N qlabour:N estpartcst:N estcost:N reference:C custref:C booknumber:C sales:C "
     "employeeid:C logemp:C customerid:C billcust:C siteid:C billcont:C company:C billing:M "
     "sitesub:C sitestate:C sitepcode:C contact:C mobile:C workphone:C fax:C email:C datecomp:D "
     "statuscode:C jobtype:C servicecod:C dept:C fault:C action:C priority:C ordernumbe:C jobdate:T "
     "start1:C start2:C parts:N labour:N delivery:N servicefee:N taxamt:N sctotal:N taxcode:C "
     "taxrate:N duration:N defloc:C quoteincpl:N invtype:N rev:I"},
    {"stages", "stageseq:I servcardid:N stage:N descrip:C dept:C"},
    {"variatio", "varseq:I servcardid:N stage:N stageseq:I varno:N descrip:C dept:C"},
    {"stagecc", "servcardid:N stageseq:I varseq:I costcentre:C estcost:N price:N"},
    {"sevdetl",
     "seq:I servcardid:N stage:N varno:N stageseq:I varseq:I quote:L date:D employeeid:C refno:C "
     "siteid:C location:C productid:C descrip:M qty:N cost:N price:N origprice:N total:N taxamt:N "
     "taxcode:C taxrate:N accno:C posted:D invnumber:N orseq:I pdetseq:I rev:I"},
    {"sevitems",
     "seq:I servcardid:N productid:C descrip:C qty:N fault:C action:C assetno:C serialnum:C model:C "
     "counter1:N counter2:N counter3:N datecomp:D workedon:L itemseq:I rev:I"},
    {"time",
     "seq:I servcardid:N stage:N varno:N stageseq:I varseq:I customerid:C siteid:C date:D employeeid:C "
     "type:C start:C finish:C hours:N bill:N cost:N rate:N total:N taxamt:N taxcode:C taxrate:N "
     "tscomment:C speedo_st:N speedo_end:N refno:C accno:C invnumber:N rev:I"},
    {"assignment",
     "seq:I employeeid:C jobdate:T duration:N note:M servcardid:N stage:N varno:N stageseq:I "
     "varseq:I compby:C ackby:C completed:T acknowledg:T color:I type:C reference:C rev:I"},
    {"linkdoc", "seq:I date:T lastupdate:T linksource:C linkkey:N linkdesc:C linkdest:C"},
    {"invoices",
     "invnumber:N customerid:C servcardid:N invdate:D invdued:D total:N taxamt:N ori_retn:N "
     "taxcode:C taxrate:N comment:C posted:D held:L invtype:N dept:C rev:I"},
    {"invdet", "invnumber:N stageseq:I varseq:I account:C descrip:C total:N"},
    {"cash",
     "payseq:C invnumber:N customerid:C servcardid:N datepaid:D paidamt:N chqamt:N paytype:C details:C "
     "refno:C bank:C branch:C posted:D"},
    {"payment",
     "payseq:C ap_bankacc:C accname:C bank:C branch:C refno:C expirydate:C authorisno:C amount:N "
     "changevn:N tendered:N appliedamt:N customerid:C txndate:D paytype:C depositno:C posted:D"},
    {"orders",
     "seq:I orderno:C supplier:C billcust:C servcardid:N dept:C contact:C reference:C logemp:C "
     "shipto:M ordate:D required:D comment:M shipvia:C freight:N taxcode:C taxrate:N closed:L hold:L "
     "authorised:D pomarkup:N sporec:L region:C rev:I"},
    {"ordet",
     "seq:I orderno:C productid:C descrip:C qty:N cost:N origcost:N price:N origprice:N total:N "
     "discount:N taxcode:C taxrate:N location:C servcardid:N siteid:C stage:N varno:N stageseq:I "
     "varseq:I refno:C recdate:D sinvseq:I poaccno:C accno:C acostojob:L acosttojob:L employeeid:C "
     "uom:C rev:I"},
    {"suppinv",
     "sinvseq:I sinvno:C orderno:C supplier:C sinvdate:D sinvdued:D sinvfright:N rounding:N "
     "sinvtotal:N sinvtax:N sinvtaxc:C sinvtaxr:N dept:C sinvposted:D postit:L amtpaid:N payref:C "
     "paydate:D rev:I"},
    {"xfer", "seq:I"},
    {"product",
     "productid:C descrip:C barcode:C alternate:C uom:C cost:N putaxcode:C prodtype:C prodsubtyp:C "
     "comment:M price1:N price2:N price3:N price4:N price5:N taxcode:C nonstock:L cogsaccno:C "
     "invasset:C ap_listid:C url:C rev:I"},
    {"producti", "productid:C image:M"},
    {"scripts", "script:C scriptmemo:M"},
    {"accqueue", "cparams:M ctranstype:C dqueued:D ncrc:N npriority:N rev:I tcreate:T"},
    {"acclog",
     "cparams:M cresult:M cstatus:C ctranstype:C dqueued:D npriority:N rev:I tcreate:T tsent:T "
     "tposted:T"},
};

class VardunSchemaTable : public VardunDataFolder, public ::testing::WithParamInterface<TableCase> {};

TEST_P(VardunSchemaTable, HasTheColumnsInOrderThroughTheServer)
{
    const QString table = QString::fromLatin1(GetParam().table);
    // The catalogue string is split on spaces into "name:TYPE" tokens, and SkipEmptyParts keeps a
    // doubled or trailing space from adding an empty token that no column could match.
    const QStringList expected = QString::fromLatin1(GetParam().columns).split(' ', Qt::SkipEmptyParts);
    ASSERT_TRUE(m_server.Vardun_Net_Use(table));
    // FCount, field and fieldinfo are expressions the server evaluates through Field; the loop
    // asks for columns by position from 1 through count inclusive, so the list it builds follows
    // the table's own column order.
    const qint64 count = Field(QStringLiteral("FCount(\"%1\")").arg(table)).toLongLong();
    QStringList got;
    for (qint64 i = 1; i <= count; ++i) {
        const QString name = Field(QStringLiteral("field(%1,\"%2\")").arg(i).arg(table)).toString();
        const QString type = Field(QStringLiteral("fieldinfo(\"%1\",%2,\"TYPE\")").arg(table).arg(i)).toString();
        // The name is lowercased to match the catalogue, but the type letter is kept exactly as
        // fieldinfo returns it, so a column of the right name and the wrong type still fails.
        got << name.toLower() + ":" + type;
    }
    // Comparing whole lists checks count and order together: a missing, extra, renamed or moved
    // column fails the test, and the failure output shows both lists.
    EXPECT_EQ(got, expected);
    // A new row reads back empty in every column.
    m_server.Vardun_Append(table);
    for (const QString& c : expected) {
        const QString name = c.section(':', 0, 0);
        const QVariant v = m_server.Vardun_Read(table, name);
        const TVfpColumn* col = m_server.Engine().Table(table).Column(name);
        // Auto-numbered columns get a value at append, as AppendNumbersTheColumnsVardunAssigns
        // shows, so they cannot read empty. maindetl.qty is left out here because it is checked
        // for 1.0 after the loop.
        if (col->AutoNumber || (table == "maindetl" && name == "qty"))
            continue;
        // Character values are trimmed first, so a value padded with spaces to the column width
        // still counts as empty.
        if (col->Type == 'C') {
            EXPECT_TRUE(v.toString().trimmed().isEmpty()) << name.toStdString();
        } else if (col->IsNumeric()) {
            EXPECT_EQ(v.toDouble(), 0.0) << name.toStdString();
        } else if (col->Type == 'L') {
            EXPECT_FALSE(v.toBool()) << name.toStdString();
        }
    }
    if (table == "maindetl") {
        // An equipment item reads back with a quantity before anything writes one.
        EXPECT_EQ(m_server.Vardun_Read(table, "qty").toDouble(), 1.0);
    }
    m_server.Vardun_tablerevert(table);
}

// Each kTables entry becomes one test instance, named by its table, so a failure names the table
// directly, for example the instance ending in "/customer".
INSTANTIATE_TEST_SUITE_P(Vardun, VardunSchemaTable, ::testing::ValuesIn(kTables),
                         [](const auto& info) { return std::string(info.param.table); });

// Both lists are sorted before comparing, so catalogue order does not matter. A table defined in
// the folder but not listed here fails the test, and so does a listed table that is not defined.
TEST_F(VardunDataFolder, HoldsNoTableBeyondTheCatalogue)
{
    QStringList expected;
    for (const auto& t : kTables)
        expected << QString::fromLatin1(t.table);
    QStringList defined;
    for (const auto& t : VardunTables())
        defined << t.Name;
    expected.sort();
    defined.sort();
    EXPECT_EQ(defined, expected);
}

// Widths and decimals that values of the other Parts need.
struct WidthCase {
    const char* table;
    const char* column;
    // A zero in minWidth or minDecimals sets no lower bound for that part; each entry bounds one
    // of the two.
    int minWidth;
    int minDecimals;
};

// Each bound is the size of the sample value in the trailing comment. "SETUP_DEFSECGRP" has 15
// characters, so var needs width 15. 1.25 hours needs 2 decimals, and 2.0005 needs 4.
const WidthCase kWidths[] = {
    {"sysvar", "var", 15, 0}, // "SETUP_DEFSECGRP"
    {"employ", "employeeid", 11, 0}, // "SMITH.J-001"
    {"code", "type", 16, 0}, // "Product Location"
    {"schedule", "pertype", 9, 0}, // "FourthMon"
    {"servcard", "start1", 5, 0}, // "hh:nn"
    {"servcard", "start2", 5, 0},     {"time", "start", 5, 0},
    {"time", "finish", 5, 0},         {"time", "bill", 0, 2}, // 1.25 hours
    {"assignment", "duration", 0, 1}, // 1.5 hours
    {"ordet", "price", 0, 3}, // 15.625
    {"ordet", "cost", 0, 3},          {"ordet", "total", 0, 4}, // 2.0005
    {"suppinv", "sinvtotal", 0, 3}, // 10.005
    {"suppinv", "sinvtax", 0, 3},     {"accqueue", "ctranstype", 9, 0}, // "STOCKTAKE", "TIMESHEET"
    {"acclog", "ctranstype", 9, 0},   {"acclog", "cstatus", 9, 0}, // "POSTED OK"
};

TEST_F(VardunDataFolder, WidthsHoldTheValuesOtherPartsWrite)
{
    // ASSERT_NE ends the test at the first missing column, before the null pointer is
    // dereferenced. EXPECT_GE lets any wider or more precise column pass.
    for (const auto& w : kWidths) {
        const TVfpColumn* c = m_server.Engine().Table(w.table).Column(w.column);
        ASSERT_NE(c, nullptr) << w.table << "." << w.column;
        EXPECT_GE(c->Width, w.minWidth) << w.table << "." << w.column;
        EXPECT_GE(c->Decimals, w.minDecimals) << w.table << "." << w.column;
    }
}

// Holders are matched by kind, not by name. orders.supplier holds a customer key, and
// linkdoc.linkkey, invoices.invnumber and cash.invnumber must match servcard.servcardid.
TEST_F(VardunDataFolder, EveryColumnOfAKindHasTheWidthOfItsKey)
{
    // A key copied into another table must fit there whole.
    const struct {
        const char* keyTable;
        const char* keyColumn;
        std::vector<const char*> holders;
    } kinds[] = {
        {"customer",
         "customerid",
         {"customer.billcust", "customer.ap_listid", "contacts.customerid", "maintain.customerid",
          "mainsite.customerid", "servcard.customerid", "servcard.billcust", "servcard.siteid", "sevdetl.siteid",
          "time.customerid", "time.siteid", "invoices.customerid", "cash.customerid", "payment.customerid",
          "orders.supplier", "orders.billcust", "ordet.siteid", "suppinv.supplier"}},
        {"employ",
         "employeeid",
         {"schedule.employeeid", "servcard.sales", "servcard.employeeid", "servcard.logemp", "sevdetl.employeeid",
          "time.employeeid", "assignment.employeeid", "assignment.compby", "assignment.ackby", "orders.logemp",
          "ordet.employeeid"}},
        {"product",
         "productid",
         {"product.alternate", "product.ap_listid", "producti.productid", "code.productid", "maindetl.productid",
          "sevdetl.productid", "sevitems.productid", "ordet.productid"}},
        {"code", "codeid", {"customer.taxcode",   "customer.defterms", "customer.custtype", "employ.emptype",
                            "employ.deflabtype",  "employ.group",      "employ.defloc",     "servcard.dept",
                            "servcard.taxcode",   "servcard.defloc",   "time.type",         "sevdetl.location",
                            "sevdetl.taxcode",    "invoices.dept",     "orders.region",     "ordet.location",
                            "stagecc.costcentre", "product.taxcode",   "product.prodtype",  "suppinv.sinvtaxc"}},
        {"orders", "orderno", {"ordet.orderno", "suppinv.orderno"}},
        {"servcard",
         "servcardid",
         {"stages.servcardid", "variatio.servcardid", "sevdetl.servcardid", "time.servcardid", "sevitems.servcardid",
          "invoices.servcardid", "cash.servcardid", "orders.servcardid", "ordet.servcardid", "multisched.servcardid",
          "itemctr.servcardid", "assignment.servcardid", "linkdoc.linkkey", "invoices.invnumber", "cash.invnumber"}},
    };
    for (const auto& k : kinds) {
        const TVfpColumn* key = m_server.Engine().Table(k.keyTable).Column(k.keyColumn);
        ASSERT_NE(key, nullptr);
        for (const char* h : k.holders) {
            const QString spec = QString::fromLatin1(h);
            // section('.', 0, 0) takes the table before the first dot, and section('.', 1) takes
            // everything after it as the column.
            const TVfpColumn* c = m_server.Engine().Table(spec.section('.', 0, 0)).Column(spec.section('.', 1));
            ASSERT_NE(c, nullptr) << h;
            // Type letter and width are joined into one string, such as "C10" on each side, so
            // both must match exactly. A wider holder fails just as a narrower one does, and the
            // message shows both values.
            EXPECT_EQ(QString(c->Type) + QString::number(c->Width), QString(key->Type) + QString::number(key->Width))
                << h << " against " << k.keyTable << "." << k.keyColumn;
        }
    }
}

TEST_F(VardunDataFolder, TagsOrderAndSeekAsThePluginOpensThem)
{
    // The two stages of job 5 are inserted in reverse stage order: stageseq 10 is stage 2 and goes
    // in first.
    Exec({"insert into stages (stageseq,servcardid,stage,descrip) values (10,5,2,\"second\")",
          "insert into stages (stageseq,servcardid,stage,descrip) values (11,5,1,\"first\")",
          "insert into orders (seq,orderno,supplier) values (1,\"1001\",\"S001\")",
          "insert into suppinv (sinvseq,sinvno,supplier) values (17,\"B100\",\"S001\")"});
    // The first stage of a job is the first row in stage order.
    ASSERT_TRUE(m_server.Vardun_Net_Use("stages", "s1", "stage"));
    // With the table opened on the "stage" tag, Locate returns the first matching row in tag
    // order. That row is stageseq 11 (stage 1), not the row inserted first, which is the case the
    // plugin relies on.
    ASSERT_TRUE(m_server.Vardun_Locate("s1", "servcardid=5"));
    EXPECT_EQ(m_server.Vardun_Read("s1", "stageseq").toLongLong(), 11);
    ASSERT_TRUE(m_server.Vardun_Net_Use("orders", "orders", "orderno"));
    QVariant orderno = QStringLiteral("1001");
    // The order row is sought by the text key "1001" on the orderno tag.
    EXPECT_TRUE(m_server.Vardun_Seek(orderno, "orders", "orderno"));
    ASSERT_TRUE(m_server.Vardun_Net_Use("suppinv", "suppinv", "sinvseq"));
    QVariant sinvseq = QStringLiteral("17"); // text on a numeric tag
    // sinvseq is a numeric column, so Seek must convert the text "17" to a number before it
    // matches the row inserted with sinvseq 17.
    EXPECT_TRUE(m_server.Vardun_Seek(sinvseq, "suppinv", "sinvseq"));
    // ordet is opened on its seq tag and product on its productid tag, under the aliases "xordet"
    // and "xproduct". The loop only checks that each tag exists and opens.
    for (const char* t : {"ordet", "product"}) {
        const QString tag = t == QString("ordet") ? "seq" : "productid";
        EXPECT_TRUE(m_server.Vardun_Net_Use(t, QString("x") + t, tag)) << t;
    }
}

TEST_F(VardunDataFolder, AppendNumbersTheColumnsVardunAssigns)
{
    // Each numbered column is unique over its whole table, also across jobs.
    const struct {
        const char* table;
        const char* column;
    } numbered[] = {
        {"servcard", "servcardid"}, {"servcard", "seq"},      {"stages", "stageseq"}, {"variatio", "varseq"},
        {"sevdetl", "seq"},         {"sevitems", "seq"},      {"time", "seq"},        {"assignment", "seq"},
        {"linkdoc", "seq"},         {"orders", "seq"},        {"ordet", "seq"},       {"maintain", "mainseq"},
        {"maindetl", "itemseq"},    {"schedule", "schedseq"}, {"xfer", "seq"},
    };
    // Each numbered column is read after Vardun_Append and before commit, so the number must be
    // given at append time. Two rows in turn must give a first number of at least 1 and a second
    // that is strictly larger.
    for (const auto& n : numbered) {
        m_server.Vardun_Append(n.table);
        const qint64 first = m_server.Vardun_Read(n.table, n.column).toLongLong();
        ASSERT_TRUE(m_server.Vardun_TableUpdate(n.table));
        m_server.Vardun_Append(n.table);
        const qint64 second = m_server.Vardun_Read(n.table, n.column).toLongLong();
        ASSERT_TRUE(m_server.Vardun_TableUpdate(n.table));
        EXPECT_GE(first, 1) << n.table << "." << n.column;
        EXPECT_GT(second, first) << n.table << "." << n.column;
    }
    // Order and payment numbers are text, given at commit when left empty.
    for (const char* t : {"orders", "payment"}) {
        m_server.Vardun_Append(t);
        ASSERT_TRUE(m_server.Vardun_TableUpdate(t));
        const QString column = t == QString("orders") ? "orderno" : "payseq";
        EXPECT_FALSE(m_server.Vardun_Read(t, column).toString().trimmed().isEmpty()) << t;
    }
    // A new row commits with rev 1; a change adds one.
    m_server.Vardun_Append("customer");
    m_server.Vardun_Replace("customer", "customerid", "C001");
    ASSERT_TRUE(m_server.Vardun_TableUpdate("customer"));
    EXPECT_EQ(m_server.Vardun_Read("customer", "rev").toLongLong(), 1);
    m_server.Vardun_Replace("customer", "orgname", "Acme");
    ASSERT_TRUE(m_server.Vardun_TableUpdate("customer"));
    EXPECT_EQ(m_server.Vardun_Read("customer", "rev").toLongLong(), 2);
}

TEST_F(VardunDataFolder, KeysRefuseDuplicates)
{
    const struct {
        const char* first;
        const char* second;
        const char* index;
    } cases[] = {
        {"insert into customer (customerid) values (\"C001\")", "insert into customer (customerid) values (\"C001\")",
         "CUSTOMERID"},
        {"insert into code (type,codeid) values (\"Tax Codes\",\"GST\")",
         "insert into code (type,codeid) values (\"Tax Codes\",\"GST\")", "CODEID"},
        {"insert into invoices (invnumber) values (42)", "insert into invoices (invnumber) values (42)", "INVNUMBER"},
        {"insert into product (productid) values (\"P100\")", "insert into product (productid) values (\"P100\")",
         "PRODUCTID"},
        {"insert into employ (employeeid) values (\"E001\")", "insert into employ (employeeid) values (\"E001\")",
         "EMPLOYEEID"},
    };
    // The first insert must succeed. The second must throw EVardunError with the index name in
    // capitals inside the message; if it does not throw, ADD_FAILURE records the statement that
    // got through.
    for (const auto& c : cases) {
        m_server.Vardun_Query(c.first);
        try {
            m_server.Vardun_Query(c.second);
            ADD_FAILURE() << c.second;
        } catch (const EVardunError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Uniqueness of index %1 is violated").arg(c.index));
        }
    }
    // The same code in two lists is two codes.
    EXPECT_EQ(m_server.Vardun_Query("insert into code (type,codeid) values (\"Labour Type\",\"GST\")"), 1);
}

TEST_F(VardunDataFolder, SettingsAnswerV_FindAndCountersCount)
{
    const struct {
        const char* expression;
        QVariant expected;
    } cases[] = {
        {"V_FIND(\"CVERSION\")", QStringLiteral("6.813")},
        {"V_FIND(\"DEFTAXTYPE\")", QStringLiteral("GST")},
        {"V_FIND(\"SETUP_DEFSECGRP\")", QStringLiteral("STAFF")},
        {"v_find(\"defploc\")", QStringLiteral("MAIN")},
        {"v_find(\"defloc\")", QStringLiteral("MAIN")},
        {"V_FIND(\"DEFMATCOSTC\")", QStringLiteral("MAT")},
        {"V_FIND(\"DEFLABCOSTC\")", QStringLiteral("LAB")},
        {"v_find(\"quoteincpl\")", false},
        {"V_FIND(\"QPARTS1TAX\")", false},
        {"V_FIND(\"SFEEPART\")", false}, // unset: no fee part
        {"V_FIND(\"DEFLINKDOCDIR\")", QString()},
    };
    // Each result is compared as a QVariant, so the kind matters as well as the value: the flags
    // must come back as bool false, not as text or zero.
    for (const auto& c : cases)
        EXPECT_EQ(Field(QString::fromLatin1(c.expression)), c.expected) << c.expression;

    // V_FIND must answer from the settings as they stand after SetSystemSetting writes them, both
    // for SFEEPART, which was unset before, and for the quoteincpl flag.
    SetSystemSetting(m_server.Engine(), "SFEEPART", QStringLiteral("SERVFEE"));
    SetSystemSetting(m_server.Engine(), "quoteincpl", true);
    EXPECT_EQ(Field("V_FIND(\"SFEEPART\")"), QVariant(QStringLiteral("SERVFEE")));
    EXPECT_EQ(Field("v_find(\"quoteincpl\")"), QVariant(true));

    // The plugin's own counter step: locate, read, replace n+1, commit; the row gets n.
    ASSERT_TRUE(m_server.Vardun_Net_Use("sysvar"));
    for (const char* counter : {"CONTSEQ", "SINVSEQ", "MSITESEQ"}) {
        // PADR to LEN(var) pads the name to the column width, so the exact == comparison matches
        // the stored, space-padded value. In a new folder each of the three counters must hold 1.
        ASSERT_TRUE(m_server.Vardun_Locate("sysvar", QStringLiteral("var==PADR(\"%1\",LEN(var))").arg(counter)))
            << counter;
        EXPECT_EQ(m_server.Vardun_Read("sysvar", "val_n").toLongLong(), 1) << counter;
    }
    // A counter behind its column never hands out a taken number.
    Exec({"insert into suppinv (sinvseq,sinvno) values (40,\"X\")"});
    EXPECT_EQ(NextSysvarNumber(m_server.Engine(), "SINVSEQ"), 41);
    // The lowercase name reaches the same counter as "SINVSEQ", since it continues from 41 to 42.
    // An unknown counter name throws instead of starting a new counter.
    EXPECT_EQ(NextSysvarNumber(m_server.Engine(), "sinvseq"), 42);
    EXPECT_THROW(NextSysvarNumber(m_server.Engine(), "NOSUCH"), EVardunError);
}

TEST_F(VardunDataFolder, QueueAndLogTakeThePositionalInserts)
{
    Exec({"insert into time (seq,servcardid,date) values (7,1,{^2026/12/01})",
          "insert into customer (customerid,type) values (\"C001\",1)"});
    // The exact statement shapes of the queue and of its posted marks.
    m_server.Vardun_Query("insert into accqueue select alltrim(str(seq)),\"TIMESHEET\",date(),0,9,1,date() from time "
                          "where alltrim(str(seq)) not in (select left(cparams,200) from acclog where "
                          "ctranstype==PADR(\"TIMESHEET\",LEN(ctranstype))) and alltrim(str(seq)) not in (select "
                          "left(cparams,200) from accqueue where ctranstype==PADR(\"TIMESHEET\",LEN(ctranstype)))");
    m_server.Vardun_Query("insert into accqueue (cparams,ctranstype,ncrc,npriority,rev,tcreate) select "
                          "customerid,\"CUSTOMER\",0,4,0,datetime() from customer where type=1");
    // The ten positional values fill acclog's ten columns in order, so "POSTED OK" lands in
    // cstatus and "TIMESHEET" in ctranstype.
    m_server.Vardun_Query(
        "insert into acclog values(\"7\",\"\",\"POSTED OK\",\"TIMESHEET\",date(),9,1,date(),date(),date())");
    // Ordering by ctranstype puts "CUSTOMER" before "TIMESHEET", so row 0 comes from the named
    // insert and row 1 from the positional one.
    const TVardunResult q = m_server.Engine().Query(
        "select cparams, ctranstype, dqueued, npriority, rev, tcreate from accqueue order by ctranstype");
    ASSERT_EQ(q.Rows.size(), 2u);
    EXPECT_EQ(VfpRTrim(q.Rows[0][0].toString()), "C001");
    EXPECT_EQ(q.Rows[0][2].toDouble(), 0.0); // the named insert leaves the date empty
    EXPECT_EQ(q.Rows[0][3].toLongLong(), 4);
    EXPECT_EQ(VfpRTrim(q.Rows[1][1].toString()), "TIMESHEET");
    // date() in the positional insert must store today's date under the fixture's fixed clock,
    // converted here to the same numeric date form for comparison.
    EXPECT_EQ(q.Rows[1][2].toDouble(), VfpDateFromQDate(FixedNow().date()));
    EXPECT_EQ(q.Rows[1][4].toLongLong(), 1);
    const TVardunResult log = m_server.Engine().Query("select cparams, cstatus, ctranstype, tposted from acclog");
    ASSERT_EQ(log.Rows.size(), 1u);
    EXPECT_EQ(VfpRTrim(log.Rows[0][1].toString()), "POSTED OK");
    EXPECT_EQ(VfpRTrim(log.Rows[0][2].toString()), "TIMESHEET");
    // Logged keys leave the queue offer.
    EXPECT_EQ(m_server.Vardun_Query("select * from time where alltrim(str(seq)) not in (select left(cparams,200) "
                                    "from acclog where ctranstype==PADR(\"TIMESHEET\",LEN(ctranstype)))"),
              0);
}

TEST_F(VardunDataFolder, ReservedWordsServeAsNames)
{
    m_server.Vardun_Append("employ");
    m_server.Vardun_Replace("employ", "employeeid", "E001");
    m_server.Vardun_Replace("employ", "group", "STAFF");
    ASSERT_TRUE(m_server.Vardun_TableUpdate("employ"));
    // The table time and the columns date, type, start and group are all reserved words, and each
    // must still work as a plain name.
    Exec({"insert into time (seq,servcardid,date,type,start) values (1,5,{^2026/12/10},\"LAB\",\"09:00\")",
          "insert into servcard (servcardid,seq,date,type) values (5,1,{^2026/12/10 08:00},\"S\")"});
    EXPECT_EQ(m_server.Vardun_Query("select time.* from time,servcard where (time.servcardid=servcard.servcardid) "
                                    " and servcard.type=\"S\" order by time.servcardid,time.seq"),
              1);
    // date() must still run as the function while the bare date inside ttod(date) reads the
    // servcard column of the same name.
    EXPECT_EQ(m_server.Vardun_Query("select * from servcard where quote=.f. and date()-ttod(date)>=0"), 1);
    EXPECT_EQ(Field("getfield(\"employ\",\"group\",\"employeeid\",\"E001\")").toString().trimmed(), "STAFF");
    // Also as the column of an insert list and of an update's SET.
    EXPECT_EQ(m_server.Vardun_Query("insert into employ (employeeid,group) values (\"E002\",\"ADMIN\")"), 1);
    // name=group takes the row's value before this update, so E002 ends with name "ADMIN" and
    // group "OFFICE", as the two getfield checks below confirm.
    EXPECT_EQ(m_server.Vardun_Query("update employ set group=\"OFFICE\", name=group where group==\"ADMIN\""), 1);
    EXPECT_EQ(Field("getfield(\"employ\",\"group\",\"employeeid\",\"E002\")").toString().trimmed(), "OFFICE");
    EXPECT_EQ(Field("getfield(\"employ\",\"name\",\"employeeid\",\"E002\")").toString().trimmed(), "ADMIN");
}

TEST(VardunNewDataFolder, CreateRefusesAnExistingFolderAndAMissingPassword)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path() + "/v/";
    // The refused call must leave nothing behind. Otherwise the next create on the same folder
    // would be refused as an existing folder.
    EXPECT_THROW(CreateVardunDataFolder(folder, kUser, QString()), EVardunError);
    CreateVardunDataFolder(folder, kUser, kPassword);
    // A second run leaves the data alone.
    EXPECT_THROW(CreateVardunDataFolder(folder, kUser, "other"), EVardunError);
    TVardunServer s;
    EXPECT_TRUE(s.vardun_init_ss(kUser, kPassword, folder, "QM")) << s.Lasterror().toStdString();
    // A fresh server that logs in with the wrong password must be refused; it returns false rather
    // than throwing.
    EXPECT_FALSE(TVardunServer().vardun_init_ss(kUser, "other", folder, "QM"));
}

} // namespace
} // namespace vardun::test
