// The unattended cycle on the demo with Vardun's customers updatable from MYOB: a card changed in
// MYOB changes in Vardun only where MYOB changed it. Both files are dumped before and after and
// compared; Vardun's further contacts, phones and e-mails survive.
#include "TestSupport.h"
#include "demo_folder.h"
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// Runs a statement on an SQLite file that no program holds open.
void ExecOn(const QString& file, const QString& sql)
{
    const QString connection = QStringLiteral("demo-updates-exec");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open()) << file.toStdString();
        QSqlQuery query(db);
        ASSERT_TRUE(query.exec(sql)) << sql.toStdString() << ": " << query.lastError().text().toStdString();
    }
    QSqlDatabase::removeDatabase(connection);
}

// Replaces Old with New in a settings file, which must hold it.
void ReplaceInFile(const QString& fileName, const QString& old, const QString& now)
{
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(file.readAll());
    file.close();
    ASSERT_TRUE(text.contains(old)) << old.toStdString();
    text.replace(old, now);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
}

// The columns a list of changes names, without their values.
QStringList ChangedColumns(const QStringList& changes)
{
    QStringList columns;
    for (const QString& change : changes)
        columns << change.section(QLatin1Char(':'), 0, 0);
    return columns;
}

} // namespace

class DemoUpdates : public DemoRunTest {
protected:
    QString VardunFile() const { return m_data + "vardun/vardun.db"; }
    QString CompanyFile() const { return m_data + "company.myo"; }
};

TEST_F(DemoUpdates, AMyobCardChangedUpdatesOnlyThatInVarduns)
{
    const RunResult first = Run();
    ASSERT_EQ(first.exitCode, 0) << first.stdErr.toStdString();
    ReplaceInFile(m_app + "Vardun.ini", "Customers=Read,noNew,noUpdate,noDelete",
                  "Customers=Read,noNew,Update,noDelete");
    const QString contact = "select firstname, lastname, phonenum, email from contacts where customerid==\"C001\"";
    const QStringList contacts = Vardun(contact);
    ASSERT_EQ(contacts, QStringList{"Pat|Jones|02 9000 1001|accounts@acme.example"});

    // MYOB's card C001 gets other notes and a second phone.
    ExecOn(CompanyFile(), "update Customers set Notes='Call before delivery' where CardIdentification='C001'");
    ExecOn(CompanyFile(),
           "update Address set Phone2='02 9000 7777' where Location=1 and CardRecordID="
           "(select CardRecordID from Customers where CardIdentification='C001')");
    const TSqliteDump vardun = SqliteDump(VardunFile());
    const TSqliteDump company = SqliteDump(CompanyFile());
    const RunResult update = Run();
    ASSERT_EQ(update.exitCode, 0) << update.stdErr.toStdString();
    EXPECT_EQ(LastPosted(), 1) << LastLog().join('\n').toStdString();
    EXPECT_EQ(Store("select Conduit, Name, Message, Success from ActLog order by rowid desc limit 1"),
              QStringList{"Customers|Acme Plumbing Pty Ltd|Posted OK|1"});

    // Vardun's customer takes the phone (its second phone is the column phonenum) and nothing else;
    // its contact, phones and e-mails stay. MYOB is not written.
    const QStringList changes = DumpChanges(vardun, SqliteDump(VardunFile()));
    EXPECT_EQ(ChangedColumns(changes), (QStringList{"customer#1 phonenum", "customer#1 rev"}))
        << changes.join('\n').toStdString();
    EXPECT_EQ(Vardun("select phonenum, workphone, email from customer where customerid==\"C001\""),
              QStringList{"02 9000 7777|02 9000 1001|accounts@acme.example"});
    EXPECT_EQ(Vardun(contact), contacts);
    EXPECT_EQ(DumpChanges(company, SqliteDump(CompanyFile())), QStringList());

    // The links now hold both sides as they are: the next cycle posts nothing back or forth.
    const TSqliteDump settled = SqliteDump(VardunFile());
    ASSERT_EQ(Run().exitCode, 0);
    EXPECT_EQ(LastPosted(), 0) << LastLog().join('\n').toStdString();
    EXPECT_EQ(DumpChanges(settled, SqliteDump(VardunFile())), QStringList());
}
