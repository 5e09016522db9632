// Priced lines and their kinds, task and appointment lines, and the lists that hold them.
#include "Conduit_JobCard.h"
#include "fixtures.h"
#include <QLoggingCategory>
#include <gtest/gtest.h>

namespace {

// Wraps one code element in a minimal LINE whose ID is X, so the cases differ only in how the
// transaction code is given; an empty argument gives a line with no TRANSACTIONCODE element at
// all.
QString LineWithCode(const QString& codeElement)
{
    return QStringLiteral("<LINE><ID>X</ID>%1</LINE>").arg(codeElement);
}

// The second argument to FromXML is the owner's code. Numeric text that names a known code wins: 0
// gives labour and 11 gives asset. The values -1, abc and 300, and a missing element, all expect
// the owner's code. For 12 the expected code and the owner are both tcSalesGeneral, so that case
// cannot tell a mapping apart from the fallback.
TEST(RecordsDetailLine, TransactionCodeFromTextOrOwnerDefault)
{
    // One row per input: the element text, the owner code passed to FromXML, and the code the line
    // must end with.
    struct Case {
        QString element;
        TTransactionCode owner;
        TTransactionCode expected;
    };
    const Case cases[] = {
        {QStringLiteral("<TRANSACTIONCODE>0</TRANSACTIONCODE>"), tcSalesGeneral, tcSalesLabour},
        {QStringLiteral("<TRANSACTIONCODE>11</TRANSACTIONCODE>"), tcSalesGeneral, tcSalesAsset},
        {QStringLiteral("<TRANSACTIONCODE>12</TRANSACTIONCODE>"), tcSalesGeneral, tcSalesGeneral},
        {QStringLiteral("<TRANSACTIONCODE>-1</TRANSACTIONCODE>"), tcSalesGeneral, tcSalesGeneral},
        {QStringLiteral("<TRANSACTIONCODE>abc</TRANSACTIONCODE>"), tcPurchaseMaterial, tcPurchaseMaterial},
        {QStringLiteral("<TRANSACTIONCODE>300</TRANSACTIONCODE>"), tcPurchaseMaterial, tcPurchaseMaterial},
        {QString(), tcSalesGeneral, tcSalesGeneral}, // an invoice line without code
        {QString(), tcPurchaseMaterial, tcPurchaseMaterial}, // a supplier-invoice line without code
    };
    for (const Case& c : cases) {
        TDetailLine line;
        line.FromXML(LineWithCode(c.element), c.owner);
        // The element text is streamed into the failure message so a failing row can be told apart
        // from the others.
        EXPECT_EQ(line.TransactionCode, c.expected) << qPrintable(c.element);
        // ID comes before the code element in every row, so this confirms the rest of the line is
        // still read whatever the code text is.
        EXPECT_EQ(line.ID, QStringLiteral("X"));
    }
}

// One read of a text that lacks most elements. Sequence reads as -1 and an unparsable QTYUSED
// reads as 0. Description reads empty, HEADER true sets IsHeaderRow, and with no TRANSACTIONCODE
// the owner tcSalesFees is taken.
TEST(RecordsDetailLine, MissingElementsReadAsTheirRules)
{
    TDetailLine line;
    FillDetail(line);
    line.FromXML(QStringLiteral("<LINE><QTYUSED>abc</QTYUSED><HEADER>true</HEADER></LINE>"), tcSalesFees);
    EXPECT_EQ(line.Sequence, -1);
    EXPECT_EQ(line.QtyUsed, 0);
    EXPECT_TRUE(line.Description.isEmpty());
    EXPECT_TRUE(line.IsHeaderRow);
    EXPECT_EQ(line.TransactionCode, tcSalesFees);
}

TEST(RecordsDetailLine, AssignCopiesTheSharedElementsBetweenKinds)
{
    TLabourLine labour;
    FillDetail(labour);
    labour.TransactionCode = tcSalesRounding;
    labour.EmployeeID = QStringLiteral("E1");
    labour.StartOdometer = 77;

    // Same kind: the copy must write exactly the same XML as its source, so every element the kind
    // writes is carried across.
    TLabourLine sameKind;
    sameKind.Assign(&labour);
    EXPECT_EQ(sameKind.ToXML(QStringLiteral("LINE")), labour.ToXML(QStringLiteral("LINE")));

    // Location is set before the Assign so that an empty Location afterwards shows Assign clearing
    // an element the labour source lacks, rather than leaving the old value.
    TMaterialLine otherKind;
    otherKind.Location = QStringLiteral("VAN");
    otherKind.Assign(&labour);
    EXPECT_EQ(otherKind.Description, labour.Description);
    EXPECT_EQ(otherKind.TransactionCode, tcSalesRounding);
    EXPECT_EQ(otherKind.EmployeeID, QStringLiteral("E1")); // both kinds have EMPLOYEEID
    EXPECT_TRUE(otherKind.Location.isEmpty()); // missing in a labour line

    // A task line as source leaves the plain line's Description as "keep", so this pairing of
    // kinds changes nothing checked here.
    TDetailLine plain;
    plain.Description = QStringLiteral("keep");
    TTaskLine task;
    plain.Assign(&task);
    EXPECT_EQ(plain.Description, QStringLiteral("keep"));
}

TEST(RecordsDetailLine, LabourOdometersReadZeroWhenMissing)
{
    // Both odometers start nonzero, so reading 0 afterwards shows that a missing START element and
    // unparsable FINISH text both reset to 0 and do not keep the old value.
    TLabourLine line;
    line.StartOdometer = 5;
    line.FinishOdometer = 6;
    line.FromXML(QStringLiteral("<LINE><FINISHODOMETER>x</FINISHODOMETER></LINE>"), tcSalesLabour);
    EXPECT_EQ(line.StartOdometer, 0);
    EXPECT_EQ(line.FinishOdometer, 0);
    EXPECT_EQ(line.Date, 0);
}

TEST(RecordsEquipmentLine, Counters)
{
    TEquipmentLine line;
    // Reads outside the stored range, negative or past the end, return 0 and do not fail.
    EXPECT_EQ(line.GetCounter(-1), 0);
    EXPECT_EQ(line.GetCounter(0), 0);
    // A write to a negative index is dropped: the count stays 0, and ToXML then writes no COUNTERS
    // element at all.
    line.SetCounter(-1, 9);
    EXPECT_EQ(line.CounterCount(), 0);
    EXPECT_FALSE(line.ToXML(QStringLiteral("LINE")).contains(QStringLiteral("COUNTERS")));

    // Writing index 2 grows the list to three entries and fills the gap at index 1 with 0; index 3
    // lies past the end and reads 0.
    line.SetCounter(0, 5);
    line.SetCounter(2, 7);
    EXPECT_EQ(line.CounterCount(), 3);
    EXPECT_EQ(line.GetCounter(1), 0);
    EXPECT_EQ(line.GetCounter(2), 7);
    EXPECT_EQ(line.GetCounter(3), 0);

    // Round trip of an empty line: nothing is written, so nothing is read back and the count stays
    // 0.
    TEquipmentLine empty;
    empty.FromXML(TEquipmentLine().ToXML(QStringLiteral("LINE")), tcSalesAsset);
    EXPECT_EQ(empty.CounterCount(), 0);
}

TEST(RecordsEquipmentLine, CounterNamesIndexTheCounters)
{
    struct Case {
        QString children;
        std::vector<int> expected;
    };
    // Each expected vector is the whole counter list after the read, starting from the 8 preset at
    // index 0. For example, COUNTER_000=5 and COUNTER_002=7 give {5, 0, 7}: index 0 is overwritten
    // and the gap is 0. COUNTER_xyz parses as index 0, so it replaces the 8 with 3. Indexes 100000
    // and 2000000000 and the negative name leave {8}.
    const Case cases[] = {
        {QStringLiteral("<COUNTER_000>5</COUNTER_000><COUNTER_002>7</COUNTER_002>"), {5, 0, 7}},
        {QStringLiteral("<counter_001>4</counter_001>"), {8, 4}}, // letter case ignored
        {QStringLiteral("<COUNTER_100000>3</COUNTER_100000>"), {8}}, // beyond the limit
        {QStringLiteral("<COUNTER_2000000000>3</COUNTER_2000000000>"), {8}},
        {QStringLiteral("<COUNTER_-01>3</COUNTER_-01>"), {8}}, // negative: dropped
        {QStringLiteral("<COUNTER_xyz>3</COUNTER_xyz>"), {3}}, // not a number: 0
        {QStringLiteral("<COUNTER_999>1</COUNTER_999>"), std::vector<int>(1000, 0)},
        {QStringLiteral("<COUNTER_001>abc</COUNTER_001>"), {8, 0}},
    };
    for (const Case& c : cases) {
        TEquipmentLine line;
        line.SetCounter(0, 8); // counters already on the line stay unless overwritten
        line.FromXML(QStringLiteral("<LINE><COUNTERS>%1</COUNTERS></LINE>").arg(c.children), tcSalesAsset);
        std::vector<int> expected = c.expected;
        // The 1000-entry row is built as all zeros and patched here: index 0 keeps the preset 8
        // and index 999 gets the 1 just read.
        if (expected.size() == 1000) {
            expected[0] = 8;
            expected[999] = 1;
        }
        std::vector<int> got;
        for (int i = 0; i < line.CounterCount(); ++i)
            got.push_back(line.GetCounter(i));
        EXPECT_EQ(got, expected) << qPrintable(c.children);
    }
}

// Past index 999 the names grow a fourth digit (COUNTER_1000); what is written reads back.
TEST(RecordsEquipmentLine, ManyCountersRoundTrip)
{
    // A generic lambda, so the same round trip runs for a lone line and for a job-card equipment
    // record. The reader is passed in because the two types take different FromXML arguments.
    auto check = [](auto& source, auto& copy, auto read) {
        // Each index gets its own value, i*3+1, so a shifted or swapped counter shows. Index 1000
        // gets 3001, which the next check looks for under a four-digit name.
        for (int i = 0; i <= 1000; ++i)
            source.SetCounter(i, i * 3 + 1);
        const QString xml = source.ToXML(QStringLiteral("E"));
        EXPECT_TRUE(xml.contains(QStringLiteral("<COUNTER_1000>3001</COUNTER_1000>")));
        read(copy, xml);
        ASSERT_EQ(copy.CounterCount(), 1001);
        for (int i = 0; i <= 1000; ++i)
            ASSERT_EQ(copy.GetCounter(i), i * 3 + 1) << i;
        // Writing the copy again must reproduce the same text, so the read loses no counter and
        // keeps their order.
        EXPECT_EQ(copy.ToXML(QStringLiteral("E")), xml);
    };
    {
        SCOPED_TRACE("equipment line");
        TEquipmentLine line, copy;
        check(line, copy, [](TEquipmentLine& l, const QString& xml) { l.FromXML(xml, tcSalesAsset); });
    }
    {
        SCOPED_TRACE("job-card equipment");
        TJobCardEquipment record(nullptr, caSource), copy(nullptr, caTarget);
        check(record, copy, [](TJobCardEquipment& r, const QString& xml) { r.FromXML(xml); });
    }
}

// A line inside a record reads exactly as the same element read on its own, also where its text
// names an entry by a bare number, which an XML name cannot carry when written out again.
TEST(RecordsEquipmentLine, NestedLineReadsAsTheLineAlone)
{
    // The entry holds a named COUNTER_001 and a bare <3> child. Read alone, the bare child becomes
    // counter 3, as the assert checks.
    const QString entry = QStringLiteral("<EQUIPMENT><ID>EQ1</ID><COUNTERS><COUNTER_001>4</COUNTER_001><3>9</3>"
                                         "</COUNTERS><MODEL> M 7 </MODEL></EQUIPMENT>");
    TEquipmentLine alone;
    alone.FromXML(entry, tcSalesAsset);
    ASSERT_EQ(alone.GetCounter(3), 9);

    TJobCard job(nullptr, caSource);
    job.FromXML(QStringLiteral("<TJobCard>%1</TJobCard>").arg(entry));
    ASSERT_EQ(job.Equipment.Count(), 1);
    // The two written forms are compared, so the nested read must treat the bare child exactly as
    // the lone read does, whatever name it is written under.
    EXPECT_EQ(job.Equipment[0]->ToXML(QStringLiteral("E")), alone.ToXML(QStringLiteral("E")));
}

TEST(RecordsEquipmentLine, IgnoredCounterLeavesADebugLine)
{
    // Static, because qInstallMessageHandler takes a plain function pointer and only a lambda
    // without captures converts to one, so the list cannot be captured.
    static QStringList messages;
    messages.clear();
    QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext& context, const QString& msg) {
            // Only messages in this category are kept, so output from elsewhere does not change
            // the count.
            if (QString::fromUtf8(context.category) == QStringLiteral("tarnwell.records"))
                messages << msg;
        });
    TEquipmentLine line;
    line.FromXML(QStringLiteral("<LINE><ID>EQ1</ID><COUNTERS><COUNTER_100000>1</COUNTER_100000></COUNTERS></LINE>"),
                 tcSalesAsset);
    // The earlier handler is restored before any ASSERT, since a failing ASSERT returns early and
    // would leave the capturing handler installed.
    qInstallMessageHandler(previous);
    // Exactly one message, naming both the dropped counter element and the ID of the line it was
    // in.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("COUNTER_100000")));
    EXPECT_TRUE(messages[0].contains(QStringLiteral("EQ1")));
}

TEST(RecordsTaskLine, AssignCopiesTheStringsOnly)
{
    TTaskLine source;
    source.JobCardID = QStringLiteral("J1");
    source.TaskID = QStringLiteral("T1");
    source.UserID = QStringLiteral("U1");
    source.Description = QStringLiteral("Inspect");
    source.PartsCost = 10;
    source.LabourSell = 20;
    TTaskLine copy;
    // PartsCost is preset to 1 so that it still being 1 afterwards shows Assign leaves the cost
    // fields alone; LabourSell also keeps its own 0, not the source's 20.
    copy.PartsCost = 1;
    copy.Assign(&source);
    EXPECT_EQ(copy.JobCardID, QStringLiteral("J1"));
    EXPECT_EQ(copy.TaskID, QStringLiteral("T1"));
    EXPECT_EQ(copy.UserID, QStringLiteral("U1"));
    EXPECT_EQ(copy.Description, QStringLiteral("Inspect"));
    EXPECT_EQ(copy.PartsCost, 1);
    EXPECT_EQ(copy.LabourSell, 0);
}

TEST(RecordsAppointmentLine, AssignCopiesAllFields)
{
    TAppointmentLine source;
    source.DocumentID = QStringLiteral("D");
    source.ID = QStringLiteral("A");
    source.UserID = QStringLiteral("U");
    source.Title = QStringLiteral("T");
    // A CRLF inside Details checks that the text is copied as it is.
    source.Details = QStringLiteral("Line 1\r\nLine 2");
    source.Start = EncodeDate(2024, 3, 5) + EncodeTime(9, 10, 11, 123);
    source.Finish = EncodeDate(2024, 3, 5) + EncodeTime(17, 0, 0, 0);
    TAppointmentLine copy;
    copy.Assign(&source);
    EXPECT_EQ(copy.DocumentID, source.DocumentID);
    EXPECT_EQ(copy.ID, source.ID);
    EXPECT_EQ(copy.UserID, source.UserID);
    EXPECT_EQ(copy.Title, source.Title);
    EXPECT_EQ(copy.Details, source.Details);
    // Start and Finish are compared within 1e-9 because they are sums of floating date and time
    // values.
    EXPECT_NEAR(copy.Start, source.Start, 1e-9);
    EXPECT_NEAR(copy.Finish, source.Finish, 1e-9);

    TTaskLine notAnAppointment;
    // A task line as source leaves the appointment untouched, so its ID stays "A".
    copy.Assign(&notAnAppointment);
    EXPECT_EQ(copy.ID, QStringLiteral("A"));
}

TEST(RecordsLineLists, SumsAddUpOnEveryRead)
{
    TDetailLines lines;
    // An empty list sums to 0 for both totals.
    EXPECT_EQ(lines.Total(), 0);
    EXPECT_EQ(lines.TaxAmount(), 0);
    TDetailLine* a = lines.Add();
    a->Total = 10.5;
    a->TaxAmount = 1;
    TDetailLine* b = lines.Add();
    b->Total = 4.5;
    b->TaxAmount = 0.5;
    EXPECT_EQ(lines.Total(), 15);
    EXPECT_EQ(lines.TaxAmount(), 1.5);
    // The sums are worked out on each call, so changing a line after adding it shows at once: 10.5
    // + 1 = 11.5.
    b->Total = 1;
    EXPECT_EQ(lines.Total(), 11.5);

    TMaterialLines material;
    material.Add()->Total = 2;
    material.Add()->Total = 3;
    EXPECT_EQ(material.Total(), 5);
}

TEST(RecordsLineLists, InsertDeleteAndIndexErrors)
{
    TDetailLines lines;
    lines.Add()->ID = QStringLiteral("a");
    lines.Add()->ID = QStringLiteral("c");
    lines.Insert(1)->ID = QStringLiteral("b");
    // With a, b, c in the list the count is 3, and Insert(3) appends d at the end; Insert(5) lies
    // past the count and throws further down.
    lines.Insert(3)->ID = QStringLiteral("d");
    ASSERT_EQ(lines.Count(), 4);
    EXPECT_EQ(lines[0]->ID + lines[1]->ID + lines[2]->ID + lines[3]->ID, QStringLiteral("abcd"));
    lines.Delete(0);
    EXPECT_EQ(lines[0]->ID, QStringLiteral("b"));
    // After Delete(0) three lines remain, valid indexes 0 to 2. Index 3, index -1 and an insert
    // past the count all throw EListError, and none of these failed calls changes the count.
    EXPECT_THROW(lines.GetItem(3), EListError);
    EXPECT_THROW(lines.GetItem(-1), EListError);
    EXPECT_THROW(lines.Delete(3), EListError);
    EXPECT_THROW(lines.Insert(5), EListError);
    EXPECT_EQ(lines.Count(), 3);

    TLinkedDocuments documents;
    TLinkedDocument* doc = documents.Add();
    // Contents() is assignable, and the bytes written through it read back through the list's
    // index operator.
    doc->Contents() = QByteArray("%PDF");
    EXPECT_EQ(documents[0]->Contents(), QByteArray("%PDF"));
}

TEST(RecordsLineLists, EntriesWriteAndReadInListOrderAndAppend)
{
    TLabourLines lines;
    lines.Add()->EmployeeID = QStringLiteral("E1");
    lines.Add()->EmployeeID = QStringLiteral("E2");
    TXmlDocument doc;
    XmlForm::Begin(doc, QString(), QStringLiteral("TJobCard"));
    doc.Root().Add(QStringLiteral("JOBID"), QStringLiteral("J1"));
    // The entries are appended after the JOBID child already on the root, giving three children
    // with the first LABOUR at position 1.
    lines.WriteEntries(doc.Root(), QStringLiteral("LABOUR"));
    ASSERT_EQ(doc.Root().Count(), 3);
    EXPECT_EQ(doc.Root().Item(1)->Name(), QStringLiteral("LABOUR"));

    // The name " labour " still matches LABOUR despite its spaces and case. The entries read are
    // appended to the two lines already in the list, so E1 and E2 come back at 2 and 3.
    lines.ReadEntries(doc.Root(), QStringLiteral(" labour "), tcSalesLabour);
    ASSERT_EQ(lines.Count(), 4);
    EXPECT_EQ(lines[2]->EmployeeID, QStringLiteral("E1"));
    EXPECT_EQ(lines[3]->EmployeeID, QStringLiteral("E2"));

    TTaskLines tasks;
    TXmlDocument taskDoc;
    // The <X/> between the two TASK elements is skipped; only children with the given name become
    // lines.
    taskDoc.LoadFromString(QStringLiteral("<R><TASK><TASKID>1</TASKID></TASK><X/><TASK><TASKID>2</TASKID></TASK></R>"));
    tasks.ReadEntries(taskDoc.Root(), QStringLiteral("TASK"));
    ASSERT_EQ(tasks.Count(), 2);
    EXPECT_EQ(tasks[1]->TaskID, QStringLiteral("2"));
}

} // namespace
