// A record its system could not read (a value that is not what its column holds) is no script's
// doing: the line above the grid says the record could not be read from that system and why in a
// word, the grid does not offer it, and Session History lists it as failed with the reason and no
// amount made up from what was read.
#include "PairGrid.h"
#include "TestSupport.h"
#include "queues_fixture.h"
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTimer>

namespace {

class UnreadRecords : public QueuesTest {
protected:
    TFormMain* StartShown()
    {
        TFormMain* form = Start();
        EXPECT_TRUE(form->Started());
        // Its maximising a second after the start would come in the middle of a loaded run.
        form->findChild<QTimer*>(QStringLiteral("Timer1"))->stop();
        form->resize(1100, 600);
        form->show();
        QApplication::processEvents();
        return form;
    }
};

} // namespace

TEST_F(UnreadRecords, ARecordThatCannotBeReadIsNamedAsSuchAndNoScriptIsBlamed)
{
    // No script library at all.
    ASSERT_FALSE(QFile::exists(Path(QStringLiteral("tarnwell.fsx"))));
    UseKinds(QStringLiteral("Invoice"), QStringLiteral("Unreadable=I2\r\n"));
    ThreeInvoices();
    TFormMain* form = StartShown();
    Reload(form);
    const QString line = QStringLiteral("1 record of Invoice could not be read from TestSource (bad number), so it is "
                                        "not listed; Session History says why.");
    EXPECT_EQ(form->ScriptHeldText(), line);
    EXPECT_FALSE(form->QueueHint()->text().contains(QStringLiteral("script")))
        << form->QueueHint()->text().toStdString();
    EXPECT_TRUE(form->QueueHint()->text().endsWith(line)) << form->QueueHint()->text().toStdString();
    EXPECT_EQ(form->PairModel()->rowCount(), 2);
    EXPECT_EQ(Rows(form, QStringLiteral("SELECT Conduit, trim(Name), Message, Success, Value FROM ActLog")),
              QStringList{QStringLiteral(
                  "Invoice|Invoice 10453 to Kestrel Plumbing|records.total holds \"abc\", which is not a number|0|0")});
    SaveShot(form, QStringLiteral("main_window_unread_record.png"));

    // Two of them: counted together, the line reads for both.
    UseKinds(QStringLiteral("Invoice"), QStringLiteral("Unreadable=I1,I3\r\n"));
    Reload(form);
    EXPECT_EQ(form->ScriptHeldText(),
              QStringLiteral("2 records of Invoice could not be read from TestSource (bad number), so they are not "
                             "listed; Session History says why."));
}
