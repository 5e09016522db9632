// Crash reports of the whole program: the test edition is made to fail by its crash hook
// (TARNWELL_TEST_CRASH) during an unattended run, and each failure must leave one report in the
// profile folder with its stack, the debug lines and the settings files without their secrets.
// The hook sets the freeze watch to one second once the program runs; a crash (terminate, the abort
// after it, a signal) holds its report until the watch has found the thread not answering, so the
// watch always meets a crash being reported, and must not write a second report for it.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

struct CrashCase {
    const char* hook;
    bool ends; // the program ends on the failure, by a signal
    const char* problem; // the report's "Problem" line begins so
};

const CrashCase kCases[] = {
    {"exception", false, "Problem   : An exception escaped an event handler: EConvertError: raised by the test hook"},
    {"terminate", true, "Problem   : The program was ended by std::terminate"},
    {"segv", true, "Problem   : The program received the signal SEGV (Segmentation fault) at address 0x0"},
    {"freeze", false, "Problem   : The user-interface thread did not respond for 1 seconds"},
};

class CrashRun : public ::testing::TestWithParam<CrashCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_program = m_dir.filePath(QStringLiteral("tarnwell"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(TW_TEST_PROGRAM), m_program));
        m_profile = m_dir.filePath(QStringLiteral("Demo"));
        ASSERT_TRUE(QDir().mkpath(m_profile));
        Write(m_dir.filePath(QStringLiteral("TestSource.ini")),
              "[Test]\r\nKinds=Test Record\r\n\r\n[General]\r\nPassword=<ENC>c2VjcmV0MQ==\r\n");
        Write(QDir(m_profile).filePath(QStringLiteral("tarnwell.ini")),
              "[General]\r\nFrozenCheck=600\r\n\r\n[Reports]\r\nHost=mail.example.com\r\nPass=hunter2\r\n"
              "[Conduits]\r\nTest Record=1\r\n");
    }

    static void Write(const QString& path, const char* text)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    QTemporaryDir m_dir;
    QString m_program;
    QString m_profile;
};

} // namespace

TEST_P(CrashRun, LeavesOneReportWithItsStackTheDebugLinesAndMaskedSettings)
{
    const CrashCase& c = GetParam();
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TARNWELL_TEST_CRASH"), QString::fromLatin1(c.hook));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(m_dir.path());
    // No core file in the test folder.
    process.setChildProcessModifier([] {
        const rlimit none{0, 0};
        ::setrlimit(RLIMIT_CORE, &none);
    });
    process.start(m_program, {QStringLiteral("/PROCESS"), QStringLiteral("/PROFILE=Demo")});
    ASSERT_TRUE(process.waitForFinished(120000));
    const QString stdErr = QString::fromLocal8Bit(process.readAllStandardError());
    if (c.ends) {
        EXPECT_EQ(process.exitStatus(), QProcess::CrashExit) << stdErr.toStdString();
    } else {
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0) << stdErr.toStdString();
    }

    const QStringList reports = QDir(m_profile).entryList({QStringLiteral("tarnwell-crash-*.txt")}, QDir::Files);
    ASSERT_EQ(reports.size(), 1) << stdErr.toStdString();
    const QString path = QDir(m_profile).filePath(reports[0]);
    EXPECT_TRUE(stdErr.contains(QStringLiteral("tarnwell: a crash report was written to ") + path))
        << stdErr.toStdString();
    const QFileDevice::Permissions permissions = QFileInfo(path).permissions();
    EXPECT_FALSE(
        permissions
        & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther));

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.startsWith(QStringLiteral("tarnwell Exception Report\r\n")));
    EXPECT_TRUE(text.contains(QLatin1String(c.problem))) << text.toStdString();
    // Each stack reaches the hook that failed, with its source line.
    EXPECT_TRUE(text.contains(QStringLiteral("main.cpp:"))) << text.toStdString();
    const int log = int(text.indexOf(QStringLiteral("\r\n\r\ndebug log:\r\n")));
    const int source = int(text.indexOf(QStringLiteral("\r\n\r\ntestsource.ini:\r\n[Test]\r\nKinds=Test Record\r\n"
                                                       "[General]\r\nPassword=****\r\n")));
    const int target = int(text.indexOf(QStringLiteral("\r\n\r\ntesttarget.ini:\r\n")));
    const int program = int(text.indexOf(QStringLiteral("\r\n\r\ntarnwell.ini:\r\n[General]\r\nFrozenCheck=600\r\n"
                                                        "[Reports]\r\nHost=mail.example.com\r\nPass=****\r\n")));
    EXPECT_TRUE(log > 0 && source > log && target > source && program > target) << text.toStdString();
    EXPECT_TRUE(text.mid(log, source - log).contains(QStringLiteral("\tGeneral\tUnattended run started : program ")));
    for (const char* secret : {"c2VjcmV0MQ", "hunter2"})
        EXPECT_FALSE(text.contains(QLatin1String(secret))) << secret;
}

INSTANTIATE_TEST_SUITE_P(Failures, CrashRun, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CrashCase>& info) { return std::string(info.param.hook); });
