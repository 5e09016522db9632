// Job cards, their line records and tasks: XML form, copies to and from detail lines, display
// texts and the employee filter.
#include "Conduit_JobCard.h"
#include "fixtures_transactions.h"
#include "golden.h"

namespace {

// Gives every job card field a distinct value, and one service-requested entry holds markup
// characters. Customer is filled directly, while Account and Site get only a card ID and Employee
// comes from FillEmployee.
void FillJobCard(TJobCard& jc)
{
    jc.JobCardID = QStringLiteral("J100");
    jc.OrderNumber = QStringLiteral("PO1");
    jc.JobType = QStringLiteral("SVC");
    jc.ServiceCode = QStringLiteral("S");
    jc.DepartmentCode = QStringLiteral("D");
    jc.StatusCode = QStringLiteral("OPEN");
    jc.Reference = QStringLiteral("REF");
    jc.FaultCode = QStringLiteral("F");
    jc.RepairCode = QStringLiteral("R");
    jc.PriorityCode = QStringLiteral("P1");
    jc.CustomerReference = QStringLiteral("CR");
    jc.JobName = QStringLiteral("Boiler");
    jc.ServiceRequested = QStringList{QStringLiteral("No heat"), QStringLiteral("Noise <loud>")};
    jc.WorkPerformed = QStringList{QStringLiteral("Replaced pump")};
    jc.Date = At(2024, 3, 5, 8);
    jc.JobDate = At(2024, 3, 6);
    jc.StartTime1 = At(2024, 3, 6, 9, 30);
    jc.StartTime2 = At(2024, 3, 7, 13);
    jc.CompletedDate = At(2024, 3, 8, 17, 45, 10);
    jc.PartsCost = 1.5;
    jc.PartsTotal = 2.5;
    jc.LabourCost = 3.5;
    jc.LabourTotal = 4.5;
    jc.QuotedPartsCost = 5.5;
    jc.QuotedPartsTotal = 6.5;
    jc.QuotedLabourCost = 7.5;
    jc.QuotedLabourTotal = 8.5;
    jc.EstimatedHours = 2.75;
    jc.DeliveryFee = 9.5;
    jc.Servicefee = 10.5;
    jc.TaxCode = QStringLiteral("GST");
    jc.TaxRate = 10;
    jc.TaxAmount = 4.2;
    jc.JobTotal = 42;
    FillCard(jc.Customer);
    jc.Account.CardID = QStringLiteral("ACC");
    jc.Site.CardID = QStringLiteral("SITE");
    FillEmployee(jc.Employee);
}

TEST(RecordsJobCard, GoldenTextAndRoundTrip)
{
    TJobCard jc(nullptr, caSource);
    FillJobCard(jc);
    FillDetail(*jc.Parts.Add());
    jc.QuotedParts.Add()->ID = QStringLiteral("Q1");
    jc.Labour.Add()->EmployeeID = QStringLiteral("E42");
    jc.Equipment.Add()->AssetNo = QStringLiteral("A1");
    // The second equipment line has counter 1 set, which the copy must keep.
    jc.Equipment.Add()->SetCounter(1, 9);
    jc.Tasks.Add()->TaskID = QStringLiteral("T1");
    // A document is added but is not written: it is absent from the fragment list, and the copy
    // reads back none.
    jc.Documents.Add()->Title = QStringLiteral("Not written");
    // Pairs an element name with the part's XML written under that same name.
    auto frag = [](const auto& part, const char* name) {
        return std::make_pair(QString::fromUtf8(name), part.ToXML(QString::fromUtf8(name)));
    };
    const QString xml = jc.ToXML(QStringLiteral("TJobCard"));
    EXPECT_EQ(OwnElements(xml,
                          {frag(jc.Customer, "CUSTOMER"), frag(jc.Account, "ACCOUNT"), frag(jc.Site, "SITE"),
                           frag(jc.Employee, "EMPLOYEE"), frag(*jc.Parts[0], "PART"), frag(*jc.QuotedParts[0], "QPART"),
                           frag(*jc.Labour[0], "LABOUR"), frag(*jc.Equipment[0], "EQUIPMENT"),
                           frag(*jc.Equipment[1], "EQUIPMENT"), frag(*jc.Tasks[0], "TASK")}),
              Golden(QStringLiteral("TJobCard")));

    TJobCard copy(nullptr, caTarget);
    // Reading into a caTarget job card reproduces the text exactly.
    copy.FromXML(xml);
    EXPECT_EQ(copy.ToXML(QStringLiteral("TJobCard")), xml);
    EXPECT_EQ(copy.EstimatedHours, 2.75);
    EXPECT_EQ(copy.LabourTotal, 4.5);
    EXPECT_EQ(copy.PartsTotal, 2.5);
    EXPECT_EQ(copy.Site.CardID, QStringLiteral("SITE"));
    EXPECT_EQ(copy.Account.CardID, QStringLiteral("ACC"));
    EXPECT_EQ(copy.Employee.EmployeeID, QStringLiteral("E42"));
    EXPECT_EQ(copy.ServiceRequested, jc.ServiceRequested);
    EXPECT_EQ(copy.Documents.Count(), 0);
    EXPECT_EQ(copy.Equipment[1]->GetCounter(1), 9);
    // Account() needs qualifying because the job card's Account field hides the inherited method;
    // the copy keeps its own caTarget account.
    EXPECT_EQ(copy.TConduitItem::Account(), caTarget);
}

TEST(RecordsJobCard, LinesReadWithTheirDefaultCodesAndAppend)
{
    TJobCard jc(nullptr, caSource);
    // A text with no line elements adds no lines. With every collection empty, none of PART,
    // QPART, LABOUR, EQUIPMENT or TASK is written.
    jc.FromXML(QStringLiteral("<J><JOBCARDID>1</JOBCARDID></J>"));
    EXPECT_EQ(jc.Parts.Count() + jc.QuotedParts.Count() + jc.Labour.Count() + jc.Equipment.Count() + jc.Tasks.Count(),
              0);
    TXmlDocument written;
    written.LoadFromString(jc.ToXML(QStringLiteral("J")));
    for (const char* name : {"PART", "QPART", "LABOUR", "EQUIPMENT", "TASK"})
        EXPECT_TRUE(XmlForm::Entries(written.Root(), QString::fromUtf8(name)).isEmpty()) << name;

    // Each empty line element takes its kind's default transaction code. The lowercase "part "
    // tag, with a blank before '>', is also read as a part, and its own code, tcPurchaseMaterial
    // here, wins. OTHER is ignored.
    const QString text = QStringLiteral("<J><PART/><QPART/><LABOUR/><EQUIPMENT/><TASK><TASKID>T</TASKID></TASK>"
                                        "<OTHER/><part ><TRANSACTIONCODE>6</TRANSACTIONCODE></part ></J>");
    jc.FromXML(text);
    ASSERT_EQ(jc.Parts.Count(), 2);
    EXPECT_EQ(jc.Parts[0]->TransactionCode, tcSalesMaterial);
    EXPECT_EQ(jc.Parts[1]->TransactionCode, tcPurchaseMaterial);
    ASSERT_EQ(jc.QuotedParts.Count(), 1);
    EXPECT_EQ(jc.QuotedParts[0]->TransactionCode, tcSalesMaterial);
    ASSERT_EQ(jc.Labour.Count(), 1);
    EXPECT_EQ(jc.Labour[0]->TransactionCode, tcSalesLabour);
    ASSERT_EQ(jc.Equipment.Count(), 1);
    EXPECT_EQ(jc.Equipment[0]->TransactionCode, tcSalesAsset);
    ASSERT_EQ(jc.Tasks.Count(), 1);
    // Reading the same text again appends rather than replaces, so every count doubles.
    jc.FromXML(text);
    EXPECT_EQ(jc.Parts.Count(), 4);
    EXPECT_EQ(jc.QuotedParts.Count(), 2);
    EXPECT_EQ(jc.Labour.Count(), 2);
    EXPECT_EQ(jc.Equipment.Count(), 2);
    EXPECT_EQ(jc.Tasks.Count(), 2);
}

TEST(RecordsJobCard, DisplayText)
{
    struct Case {
        const char* label;
        TConduitAction action;
        const char* jobCardID;
        const char* orgName;
        const char* first;
        const char* last;
        const char* cardID;
        const char* jobName;
        const char* expected;
    };
    // The display text is "ID : customer - job name". The customer name is the trimmed
    // organisation name, else the contact's first and last names, else the card ID; the job name
    // is trimmed too. A missing part drops its separator, and a blank ID drops the "ID : " prefix.
    // Unlike invoices, no placeholder stands in for an unknown customer. An empty card, or an
    // unchanged (caRead) one, gives empty text.
    const Case cases[] = {
        {"full", caNew, "J1", " Acme ", "John", "Smith", "C1", " Boiler ", "J1 : Acme - Boiler"},
        {"contact name", caNew, "J1", "", "John", "Smith", "C1", "", "J1 : John Smith"},
        {"card ID", caNew, "J1", "", "", "", "C1", "Boiler", "J1 : C1 - Boiler"},
        {"job name alone", caNew, "J1", "", "", "", "", "Boiler", "J1 : Boiler"},
        {"no job card ID", caUpdate, "  ", "Acme", "", "", "", "Boiler", "Acme - Boiler"},
        {"nothing", caNew, "", "", "", "", "", "", ""},
        {"unchanged", caRead, "J1", "Acme", "", "", "", "", ""},
    };
    for (const Case& c : cases) {
        TJobCard jc(nullptr, caSource);
        jc.SetAction(c.action);
        jc.JobCardID = QString::fromUtf8(c.jobCardID);
        jc.Customer.OrgName = QString::fromUtf8(c.orgName);
        jc.Customer.PrimaryContact.Name.First = QString::fromUtf8(c.first);
        jc.Customer.PrimaryContact.Name.Last = QString::fromUtf8(c.last);
        jc.Customer.CardID = QString::fromUtf8(c.cardID);
        jc.JobName = QString::fromUtf8(c.jobName);
        EXPECT_EQ(jc.AsString(), QString::fromUtf8(c.expected)) << c.label;
    }
}

TEST(RecordsJobCard, DisplayValueAndDate)
{
    TJobCard jc(nullptr, caSource);
    jc.JobTotal = 100;
    jc.TaxAmount = 10;
    jc.PartsTotal = 999;
    jc.Date = At(2024, 3, 5, 8);
    // The display value adds TaxAmount to JobTotal, 100 + 10 = 110; PartsTotal plays no part.
    EXPECT_EQ(jc.DisplayValue(), 110);
    EXPECT_EQ(jc.DisplayDate(), At(2024, 3, 5, 8));
}

TEST(RecordsJobCard, EmployeeFilter)
{
    struct Case {
        const char* filter;
        const char* employeeID;
        bool accepted;
    };
    // "*" accepts any employee, even none. Any other filter must match the ID exactly, with letter
    // case and blanks counting on both sides, so " * " is no wildcard.
    const Case cases[] = {
        {"*", "", true},        {"*", "E01", true},     {"E01", "E01", true}, {"E01", "e01", false},
        {"E01", "E01 ", false}, {" E01", "E01", false}, {"E01", "", false},   {" * ", "E01", false},
    };
    auto conduit = ConduitFactory().CreateConduit(QStringLiteral("JobCard"), nullptr, nullptr);
    auto* jobCards = dynamic_cast<TJobCardConduit*>(conduit.get());
    ASSERT_TRUE(jobCards);
    // A job card conduit from the factory starts with the "*" filter. The same conduit is reused,
    // with its filter reset for each case.
    EXPECT_EQ(jobCards->EmployeeID, QStringLiteral("*"));
    for (const Case& c : cases) {
        jobCards->EmployeeID = QString::fromUtf8(c.filter);
        TJobCard jc(nullptr, caSource);
        jc.Employee.EmployeeID = QString::fromUtf8(c.employeeID);
        EXPECT_EQ(jobCards->AcceptItem(&jc), c.accepted) << "'" << c.filter << "' / '" << c.employeeID << "'";
    }
}

// ---- line records ----------------------------------------------------------------------------------

void FillCommon(TJobCardLine& l)
{
    // These are base fields shared by all line kinds. Stage is a number that turns up as the text
    // "2" in a detail line's StageID.
    l.Sequence = 4;
    l.JobCardID = QStringLiteral("J100");
    l.Stage = 2;
    l.Variation = 3;
    l.ID = QStringLiteral("P-1");
    l.Description = QStringLiteral("Pipe");
    l.QtyUsed = 2.5;
    l.QtyBilled = 2;
    l.Cost = 1.25;
    l.Price = 3.1;
    l.TaxCode = QStringLiteral("GST");
    l.TaxRate = 10;
    l.TaxAmount = 0.62;
    l.Total = 6.82;
    l.AccountCode = QStringLiteral("4-1000");
    l.TypeID = QStringLiteral("T");
    l.AreaID = QStringLiteral("NORTH");
}

// name becomes the test's suffix, and make builds a line of one kind, either empty or filled. tail
// names the golden fragment that holds that kind's own elements.
struct LineCase {
    const char* name;
    std::function<std::unique_ptr<TJobCardLine>(bool filled)> make;
    const char* tail;
};

// Turns a kind's fill function into a factory, with T deduced from the function's parameter. The
// common fields are filled before the kind's own, and the line is handed back through its base
// class.
template <class T>
std::function<std::unique_ptr<TJobCardLine>(bool)> Maker(void (*fill)(T&))
{
    return [fill](bool filled) {
        auto line = std::make_unique<T>(nullptr, caSource);
        if (filled) {
            FillCommon(*line);
            fill(*line);
        }
        return std::unique_ptr<TJobCardLine>(std::move(line));
    };
}

void FillLabourRecord(TJobCardLabour& l)
{
    l.Date = At(2024, 3, 5);
    l.EmployeeID = QStringLiteral("E42");
    l.StartTime = At(2024, 3, 5, 8, 30);
    l.FinishTime = At(2024, 3, 5, 10, 15, 20);
    l.StartOdometer = 1200;
    l.FinishOdometer = 1234;
    l.Reference = QStringLiteral("R1");
}

void FillMaterialRecord(TJobCardMaterial& m)
{
    m.Date = At(2024, 3, 6);
    m.EmployeeID = QStringLiteral("E1");
    m.Location = QStringLiteral("VAN2");
    m.UOM = QStringLiteral("M");
    m.SerialNumber = QStringLiteral("SN9");
    m.Reference = QStringLiteral("R2");
}

void FillEquipmentRecord(TJobCardEquipment& e)
{
    e.FaultCode = QStringLiteral("F1");
    e.RepairCode = QStringLiteral("R1");
    e.AssetNo = QStringLiteral("A1");
    e.SerialNo = QStringLiteral("S1");
    e.Model = QStringLiteral("X200");
    e.DateChecked = At(2024, 1, 1);
    // Details and Comments say "not copied": Assign leaves them, and DateChecked, behind, as a
    // later test checks.
    e.Details = QStringLiteral("not copied");
    e.Comments = QStringLiteral("not copied");
    // Counters 0 and 2 are set, leaving counter 1 as a zero gap.
    e.SetCounter(0, 5);
    e.SetCounter(2, 7);
}

class RecordsJobCardLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(RecordsJobCardLine, GoldenTextRoundTripAndCopiesThroughDetailLines)
{
    const LineCase& c = GetParam();
    auto line = c.make(true);
    // The written text must be the LINE tag around the golden common elements, followed by the
    // kind's own elements. A fresh line reading it must write the same text.
    const QString xml = line->ToXML(QStringLiteral("LINE"));
    EXPECT_EQ(xml,
              QStringLiteral("<LINE>\n") + Golden(QStringLiteral("JobCardLineElements"))
                  + Golden(QString::fromLatin1(c.tail)) + QStringLiteral("</LINE>\n"));
    auto fresh = c.make(false);
    fresh->FromXML(xml);
    EXPECT_EQ(fresh->ToXML(QStringLiteral("LINE")), xml);

    // To the matching detail line and back: every shared field survives.
    std::unique_ptr<TDetailLine> detail;
    // The detail line type follows the record's kind; anything that is neither labour nor material
    // is treated as equipment.
    if (dynamic_cast<TJobCardLabour*>(line.get()))
        detail = std::make_unique<TLabourLine>();
    else if (dynamic_cast<TJobCardMaterial*>(line.get()))
        detail = std::make_unique<TMaterialLine>();
    else
        detail = std::make_unique<TEquipmentLine>();
    // tcCOGS is preset so the check shows that CopyToLine sets the code to tcSalesGeneral rather
    // than leaving it.
    detail->TransactionCode = tcCOGS;
    line->CopyToLine(detail.get());
    EXPECT_EQ(detail->TransactionCode, tcSalesGeneral);
    EXPECT_EQ(detail->Description, QStringLiteral("Pipe"));
    EXPECT_EQ(detail->StageID, QStringLiteral("2"));
    auto back = c.make(false);
    // Copying back from the detail into an empty line reproduces the full XML, so no written field
    // is lost on the trip.
    back->CopyFromLine(detail.get());
    EXPECT_EQ(back->ToXML(QStringLiteral("LINE")), xml);
}

INSTANTIATE_TEST_SUITE_P(
    Records, RecordsJobCardLine,
    ::testing::Values(LineCase{"Labour", Maker<TJobCardLabour>(FillLabourRecord), "LabourElements"},
                      LineCase{"Material", Maker<TJobCardMaterial>(FillMaterialRecord), "MaterialElements"},
                      LineCase{"Equipment", Maker<TJobCardEquipment>(FillEquipmentRecord), "EquipmentElements"}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

TEST(RecordsJobCardLines, IntegersReadZeroWhenMissingOrNoNumber)
{
    TJobCardLabour labour(nullptr, caSource);
    // Values set to 9 beforehand show that reading overwrites them with zero. This happens when
    // the element is missing and when its text is no number ("S1"), and the eleven-digit variation
    // reads as zero too.
    labour.Sequence = labour.Stage = labour.StartOdometer = 9;
    labour.FromXML(QStringLiteral("<L><STAGEID>S1</STAGEID><VARIATIONID>99999999999</VARIATIONID></L>"));
    EXPECT_EQ(labour.Sequence, 0);
    EXPECT_EQ(labour.Stage, 0);
    EXPECT_EQ(labour.Variation, 0);
    EXPECT_EQ(labour.StartOdometer, 0);
}

TEST(RecordsJobCardLines, EquipmentCounters)
{
    TJobCardEquipment e(nullptr, caSource);
    // Without counters, no COUNTERS element is written, a missing index reads as zero, and a
    // negative index is not stored.
    EXPECT_FALSE(e.ToXML(QStringLiteral("E")).contains(QStringLiteral("COUNTERS")));
    EXPECT_EQ(e.GetCounter(0), 0);
    e.SetCounter(-1, 5);
    EXPECT_EQ(e.CounterCount(), 0);

    // Counter names are read regardless of letter case, with the index taken from the digits after
    // the underscore. COUNTER_X lands at index 0 and index 5000000 is dropped. The count is
    // therefore 4, the highest index, 3, plus one, and the gaps read zero.
    e.FromXML(QStringLiteral("<E><COUNTERS><counter_003>7</counter_003><COUNTER_X>4</COUNTER_X>"
                             "<COUNTER_5000000>1</COUNTER_5000000></COUNTERS></E>"));
    ASSERT_EQ(e.CounterCount(), 4);
    EXPECT_EQ(e.GetCounter(0), 4); // a name that is no number is index 0
    EXPECT_EQ(e.GetCounter(1), 0);
    EXPECT_EQ(e.GetCounter(3), 7);
    EXPECT_EQ(e.GetCounter(4), 0);
    EXPECT_EQ(e.GetCounter(-1), 0);
    // Counters are written as COUNTER_ with a three-digit index, one element per index up to the
    // count, gaps included.
    const QString xml = e.ToXML(QStringLiteral("E"));
    for (const char* name : {"COUNTER_000", "COUNTER_001", "COUNTER_002", "COUNTER_003"})
        EXPECT_TRUE(xml.contains(QLatin1Char('<') + QString::fromUtf8(name) + QLatin1Char('>'))) << name;
    EXPECT_FALSE(xml.contains(QStringLiteral("COUNTER_004")));
}

TEST(RecordsJobCardLines, EquipmentLocalFieldsDoNotTravel)
{
    TJobCardEquipment e(nullptr, caSource);
    FillEquipmentRecord(e);
    TJobCardEquipment copy(nullptr, caTarget);
    // Assign copies AssetNo, but DateChecked, Details and Comments keep their empty values on the
    // copy.
    copy.Assign(&e);
    EXPECT_EQ(copy.AssetNo, QStringLiteral("A1"));
    EXPECT_EQ(copy.DateChecked, 0);
    EXPECT_TRUE(copy.Details.isEmpty());
    EXPECT_TRUE(copy.Comments.isEmpty());
}

TEST(RecordsJobCardLines, DisplayTexts)
{
    TJobCardMaterial m(nullptr, caSource);
    m.QtyUsed = 2.5;
    m.Description = QStringLiteral("Pipe");
    // A line gives no display text until its action is set. A material line then shows its
    // quantity with two decimals before its description, and it has no display value or date.
    EXPECT_EQ(m.AsString(), QString());
    m.SetAction(caNew);
    EXPECT_EQ(m.AsString(), QStringLiteral("2.50 x Pipe"));
    EXPECT_EQ(m.DisplayValue(), 0);
    EXPECT_EQ(m.DisplayDate(), 0);

    TJobCardTask task(nullptr, caSource);
    task.JobCardID = QStringLiteral("J1");
    task.TaskID = QStringLiteral("T2");
    task.Description = QStringLiteral("Check");
    // A task shows "JobCardID-TaskID : Description" once changed, writes no XML at all, and names
    // itself "JobCardTask".
    EXPECT_EQ(task.AsString(), QString());
    task.SetAction(caUpdate);
    EXPECT_EQ(task.AsString(), QStringLiteral("J1-T2 : Check"));
    EXPECT_EQ(task.ToXML(QStringLiteral("TASK")), QString());
    EXPECT_EQ(task.DisplayName(), QStringLiteral("JobCardTask"));
}

} // namespace
