// The program tarnwell, Vardun to MYOB, run unattended on copies of both demos: the pending supplier
// invoices reach the company file as purchases and are stamped posted in Vardun, a supplier payment
// entered in MYOB raises the amount paid of the supplier invoice it pays, and a run after that
// posts nothing.
#include "CompanyDemo.h"
#include "SqliteDb.h"
#include "VersionResourceWriter.h"
#include "program_fixture.h"

using namespace vardun_test;

namespace {

class MyobRun : public ProgramRun {
protected:
    MyobRun() : ProgramRun(QStringLiteral(TW_TARNWELL_PROGRAM), QStringLiteral("tarnwell")) {}

    void SetUp() override
    {
        ProgramRun::SetUp();
        WriteSettings(kPassword, true);
        m_company = m_app + "company.myo";
        MyobDriver::CreateDemoCompany(m_company, "AUS");
        WriteMyobProgramFile(m_app + "myobp.exe", "19.0.1.0", "19.0 Australia");
        // As the demo sets the plugin up: the demo's accounts for purchases without their own.
        WriteFile(m_app + "MYOB.ini",
                  QStringList{"[General]", "DataFile=" + m_company, "Application=" + m_app + "myobp.exe",
                              "UserName=Administrator", "UseCardID=1", "PostingDelay=0", "SleepCount=0", "[Category]",
                              "000=~", "[Category 000]", "~Purchases - Material=5-1000", "~Purchases - Freight=5-1000",
                              "~Purchases - Rounding=5-1000"}
                          .join("\r\n")
                      + "\r\n");
        // Only the supplier invoices and the supplier payments run.
        QString conduits = "[Conduits]\r\n";
        const TConduitFactory& factory = ConduitFactory();
        for (int i = 0; i < factory.Count(); ++i) {
            const QString name = factory.GetName(i);
            conduits += name + (name == "Supplier Invoices" || name == "Payment" ? "=1\r\n" : "=0\r\n");
        }
        WriteFile(m_profile + "tarnwell.ini", conduits);
    }

    QStringList Company(const QString& sql)
    {
        MyobDriver::SqliteDb db(m_company, MyobDriver::SqliteDb::OpenExisting);
        QStringList rows;
        for (const QVector<QVariant>& row : db.Query(sql)) {
            QStringList columns;
            for (const QVariant& value : row)
                columns << value.toString();
            rows << columns.join('|');
        }
        return rows;
    }

    QString m_company;
};

TEST_F(MyobRun, BillsBecomePurchasesAndPaymentsComeBack)
{
    // The demo company's own payment is of a bill B100 that Vardun does not hold: it fails every run.
    const QString refused = "Payment|650 : Failed to locate matching Supplier and Bill combination [B100] and [S001]|0";
    const QString results = "SELECT Conduit, Message, Success FROM ActLog ORDER BY ID";
    ASSERT_EQ(Run(), 5) << m_stdErr.toStdString() << Log().toStdString();
    EXPECT_EQ(Rows(results), (QStringList{refused, "Supplier Invoices|Posted OK|1", "Supplier Invoices|Posted OK|1"}));

    const QString purchases =
        "select p.SupplierInvoiceNumber, p.PurchaseNumber, l.Description, l.TaxExclusiveAmount, "
        "l.TaxInclusiveAmount from Purchases p join ServicePurchaseLines l on l.PurchaseID = p.PurchaseID "
        "where p.SupplierInvoiceNumber like 'B100_' order by p.SupplierInvoiceNumber, l.LineNumber";
    const QStringList written = {"B1001|1001|10.00 x Pipe fitting|60|66", "B1001|1001|2.00 x Mixer valve|40|44",
                                 "B1001|1001|1.00 x Freight|15|16.5",
                                 "B1004|1004|1.00 x Supplier Invoice Total|100|110"};
    EXPECT_EQ(Company(purchases), written);
    EXPECT_TRUE(Vardun("select sinvno from suppinv where sinvposted={}").isEmpty());

    // A payment of B1001 entered in MYOB.
    {
        MyobDriver::SqliteDb db(m_company, MyobDriver::SqliteDb::OpenExisting);
        const QVariant purchase = db.Scalar("select PurchaseID from Purchases where SupplierInvoiceNumber = 'B1001'");
        db.Exec("insert into SupplierPayments values (2, '00000002', 5, '2026-12-11', 126.5, 7, 'Pipe Supplies Ltd')");
        db.Exec("insert into SupplierPaymentLines values (3, 2, 1, ?, 126.5)", {purchase});
    }
    ASSERT_EQ(Run(), 5) << m_stdErr.toStdString() << Log().toStdString();
    EXPECT_EQ(Rows(results).mid(3), (QStringList{refused, "Payment|Posted OK|1"}));
    EXPECT_EQ(Vardun("select sinvno, amtpaid, payref, paydate from suppinv where sinvno==\"B1001\""),
              QStringList{"B1001|126.5|00000002|2026-12-11"});

    ASSERT_EQ(Run(), 5) << m_stdErr.toStdString();
    EXPECT_EQ(Rows(results).mid(5), QStringList{refused});
    EXPECT_EQ(Company(purchases), written);
    EXPECT_EQ(Vardun("select amtpaid from suppinv where sinvno==\"B1001\""), QStringList{"126.5"});
}

} // namespace
