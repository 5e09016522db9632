// The real program run with /PROCESS on the demo of scripts/demo-setup with a script library that
// nests 100,000 levels deep: in every language the run ends with exit code 8 and the routine and
// line of the nesting, and neither Vardun nor MYOB is touched nor a record logged.
#include "TestSupport.h"
#include "demo_folder.h"
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class DemoScriptNesting : public DemoRunTest {
protected:
    // Every file of both systems' data, with a digest of its content.
    QStringList Snapshot() const
    {
        QStringList files;
        {
            QDirIterator it(m_data, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                if (path.endsWith(".log"))
                    continue;
                QFile file(path);
                if (!file.open(QIODevice::ReadOnly))
                    continue;
                files << path + " " + QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex();
            }
        }
        files.sort();
        return files;
    }
};

} // namespace

TEST_F(DemoScriptNesting, ALibraryNestedTooDeeplyEndsTheRunWithItsRoutineAndLine)
{
    const int n = 100000;
    const QString open(n, '('), close(n, ')');
    struct Case {
        int language; // as the program settings number them
        QString routine;
    };
    const Case cases[] = {
        {0, "function Deep: Integer;\nbegin\n  Result := " + open + "1" + close + ";\nend;"},
        {1, "int Deep()\n{\n  return " + open + "1" + close + ";\n}"},
        {2, "function Deep() {\n\n  return " + open + "1" + close + ";\n}"},
        {3, "function Deep()\n\n  Deep = " + open + "1" + close + "\nend function"},
    };
    QFile settings(m_app + "demo/tarnwell.ini");
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    const QByteArray ini = settings.readAll();
    settings.close();
    const QStringList before = Snapshot();
    ASSERT_FALSE(before.isEmpty());

    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
        settings.write(ini + "[Scripts]\r\nLanguage=" + QByteArray::number(c.language) + "\r\n");
        settings.close();
        QFile library(m_app + "tarnwell.fsx");
        ASSERT_TRUE(library.open(QIODevice::WriteOnly | QIODevice::Truncate));
        library.write(("<SCRIPT><Deep>" + c.routine + "</Deep></SCRIPT>").toUtf8());
        library.close();

        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(m_app);
        process.start(m_app + "tarnwell", {"/PROCESS", "/PROFILE=demo"});
        ASSERT_TRUE(process.waitForFinished(120000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 8);
        const QString err = QString::fromUtf8(process.readAllStandardError());
        EXPECT_TRUE(err.contains("does not compile: routine \"Deep\", line 3, column ")) << err.toStdString();
        EXPECT_TRUE(err.trimmed().endsWith("; nothing was run (exit code 8)")) << err.toStdString();
        EXPECT_EQ(Snapshot(), before);
        EXPECT_EQ(SqliteRows(m_app + "demo/Tarnwell.db", "select count(*) from ActLog"), QStringList{"0"});
    }
}
