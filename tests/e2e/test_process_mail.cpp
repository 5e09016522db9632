// /PROCESS runs of the test edition that mail the session report to a local SMTP server.
#include "mail_server.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The same string is the server's login password and the Pass setting, and each run's log is
// checked never to contain it.
const QString Password = QStringLiteral("Tw0 words&more");

// Each test gets its own temporary folder holding a copy of the test program, its two layouts, a
// Demo profile and one certificate set; Prepare must come before each Run so that the run starts
// from an empty store.
class ProcessMail : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every file below is written into this folder, which QTemporaryDir deletes with its
        // contents when the fixture is destroyed.
        ASSERT_TRUE(m_dir.isValid());
        m_program = m_dir.filePath(QStringLiteral("tarnwell"));
        const QFileInfo built(QStringLiteral(TW_TEST_PROGRAM));
        // The program runs from this copy, so its log and its exports land in m_dir, where Log and
        // the attachment comparison look for them.
        ASSERT_TRUE(QFile::copy(built.filePath(), m_program));
        // The layouts the build ships next to the program.
        for (const char* layout : {"Tarnwell.fr3", "ActDebug.fr3"})
            ASSERT_TRUE(QFile::copy(built.dir().filePath(QLatin1String(layout)), m_dir.filePath(QLatin1String(layout))))
                << layout;
        // This name must match the /PROFILE=Demo argument that Run passes.
        m_profile = m_dir.filePath(QStringLiteral("Demo"));
        ASSERT_TRUE(QDir().mkpath(m_profile));
        QString error;
        // The server is started with these certificates and the settings name their CA as CAFile,
        // so the STARTTLS handshake has a certificate the program can trust.
        ASSERT_TRUE(m_trusted.Make(m_dir.path(), QStringLiteral("E2E"), error)) << error.toStdString();
        // The mail body check below expects this company name on a line of its own.
        WriteFile(m_dir.filePath(QStringLiteral("TestSource.ini")),
                  QStringLiteral("[Test]\r\nCompany=Kestrel Plumbing\r\n"));
    }

    // A failed open ends only this helper, because gtest's ASSERT returns from the current
    // function; the caller carries on.
    void WriteFile(const QString& path, const QString& text)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    }

    // Fresh records and store, and the settings to mail to Port in Format.
    void Prepare(int port, int format, const QString& caFile)
    {
        // Removing the store and the target output makes every run post S1 and S2 as new records,
        // whatever earlier cases posted.
        QFile::remove(QDir(m_profile).filePath(QStringLiteral("Tarnwell.db")));
        QFile::remove(QDir(m_profile).filePath(QStringLiteral("TestTarget.data")));
        WriteFile(QDir(m_profile).filePath(QStringLiteral("TestSource.data")),
                  QStringLiteral("[Records]\r\nS1=4\r\nS2=7\r\n"));
        const QString settings = QDir(m_profile).filePath(QStringLiteral("tarnwell.ini"));
        // The four arguments fill %1 to %4 in order: port, password, format and CA path. For
        // example, port 2525 with format 3 gives "Port=2525" and "Format=3".
        WriteFile(settings,
                  QStringLiteral("[Reports]\r\nAutomated=1\r\nHost=localhost\r\nPort=%1\r\nUser=reports\r\n"
                                 "Pass=%2\r\nEmail=office@kestrel.example\r\nFromAddress=reports@kestrel.example\r\n"
                                 "UseTLS=1\r\nFormat=%3\r\nCAFile=%4\r\n[Conduits]\r\nTest Record=1\r\n")
                      .arg(port)
                      .arg(Password)
                      .arg(format)
                      .arg(caFile));
        // This grants group and others read access; the final check in the first test expects
        // those bits to be cleared, which only the program's run can have done.
        QFile::setPermissions(settings,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                  | QFileDevice::ReadOther);
        // With the old log removed, Log() shows only the coming run's lines.
        QFile::remove(m_dir.filePath(QStringLiteral("tarnwell.log")));
    }

    int Run(QString& stdErr)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the Qt program start without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(m_dir.path());
        process.start(m_program, {QStringLiteral("/PROCESS"), QStringLiteral("/PROFILE=Demo")});
        // The wait lasts up to 120000 ms. On timeout the process is killed and -1 is returned,
        // which fails the caller's assertion that the exit code is 0.
        if (!process.waitForFinished(120000)) {
            process.kill();
            return -1;
        }
        stdErr = QString::fromUtf8(process.readAllStandardError());
        return process.exitCode();
    }

    QString Log()
    {
        QFile file(m_dir.filePath(QStringLiteral("tarnwell.log")));
        // Returns an empty string when the run wrote no log.
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QString MailFolder(const QString& name)
    {
        // Each server gets its own subfolder, named by the caller; the names in the failure test
        // contain spaces.
        QDir(m_dir.path()).mkpath(name);
        return m_dir.filePath(name);
    }

    QTemporaryDir m_dir;
    QString m_program;
    QString m_profile;
    TTestCertificates m_trusted;
};

QByteArray ReadAll(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Five formats are sent through one server in turn, so the server's list of received mails grows
// by one with each case.
TEST_F(ProcessMail, TheSessionReportArrivesOverStartTlsInTheChosenFormat)
{
    TTestMailServer server;
    ASSERT_TRUE(server.Start(MailFolder(QStringLiteral("mail")), TTestMailServer::mdStartTLS, &m_trusted,
                             QStringLiteral("reports"), Password))
        << server.Error().toStdString();
    // Format 7 is expected to give the same HTML attachment as format 0.
    const struct {
        int format;
        const char* file;
        const char* type;
        const char* starts; // the first bytes of the file
    } cases[] = {
        {0, "session.htm", "text/html", "<!DOCTYPE html>"},
        {1, "session.pdf", "application/pdf", "%PDF-"},
        {2, "session.xls", "application/vnd.ms-excel",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<?mso-application"},
        {3, "session.txt", "text/plain", "Session Report\r\n"},
        {7, "session.htm", "text/html", "<!DOCTYPE html>"},
    };
    int mails = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        // Each case rewrites the settings with the same port and CA and only a new format.
        Prepare(server.Port(), c.format, m_trusted.CA);
        QString stdErr;
        ASSERT_EQ(Run(stdErr), 0) << stdErr.toStdString() << Log().toStdString();
        const QList<QJsonObject> received = server.Mails();
        // Mails() holds every mail received so far, so pre-incrementing mails expects 1 after the
        // first case and 5 after the last.
        ASSERT_EQ(received.size(), ++mails);
        const QJsonObject mail = received.last();
        EXPECT_TRUE(mail[QStringLiteral("tls")].toBool());
        EXPECT_EQ(mail[QStringLiteral("login")].toString(), QStringLiteral("reports"));
        // Only the fixed start of the subject is compared.
        EXPECT_TRUE(mail[QStringLiteral("subject")].toString().startsWith(QStringLiteral("Session Report - 20")));
        // The company name comes from the TestSource.ini written in SetUp.
        EXPECT_TRUE(mail[QStringLiteral("body")].toString().contains(QStringLiteral("\r\nKestrel Plumbing\r\n")));
        const QJsonArray attachments = mail[QStringLiteral("attachments")].toArray();
        ASSERT_EQ(attachments.size(), 1);
        const QJsonObject attachment = attachments[0].toObject();
        EXPECT_EQ(attachment[QStringLiteral("filename")].toString(), QLatin1String(c.file));
        EXPECT_EQ(attachment[QStringLiteral("content_type")].toString(), QLatin1String(c.type));
        EXPECT_EQ(attachment[QStringLiteral("encoding")].toString(), QStringLiteral("base64"));
        // ReadAll gives an empty array for a path it cannot open, so a missing file fails the
        // startsWith check below.
        const QByteArray sent = ReadAll(attachment[QStringLiteral("file")].toString());
        EXPECT_TRUE(sent.startsWith(c.starts)) << sent.left(80).toStdString();
        // The export stays in the program folder, as sent.
        EXPECT_EQ(sent, ReadAll(m_dir.filePath(QLatin1String(c.file))));
        const QString log = Log();
        EXPECT_TRUE(log.contains(QStringLiteral("Session report sent to office@kestrel.example"))) << log.toStdString();
        EXPECT_FALSE(log.contains(Password));
    }
    // A settings file holding the password is the owner's alone.
    EXPECT_EQ(QFile::permissions(QDir(m_profile).filePath(QStringLiteral("tarnwell.ini")))
                  & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions());
}

// Each case breaks one thing so that mailing fails. Every such failure must end with exit code 6,
// while the posting cycle still completes.
TEST_F(ProcessMail, AReportThatCannotBeMailedEndsWithItsOwnExitCode)
{
    QString error;
    TTestCertificates stranger;
    // This second certificate set is not named by the settings' CAFile, so a server presenting it
    // cannot be verified.
    ASSERT_TRUE(stranger.Make(m_dir.path(), QStringLiteral("Stranger"), error)) << error.toStdString();
    const struct {
        const char* name;
        TTestMailServer::TMode mode;
        const TTestCertificates* certificates;
        bool layout;
        const char* line;
    } cases[] = {
        {"server without STARTTLS", TTestMailServer::mdPlain, nullptr, true, "Unable to Connect to SMTP Server : "},
        {"untrusted certificate", TTestMailServer::mdStartTLS, &stranger, true, "Unable to Connect to SMTP Server : "},
        {"missing layout", TTestMailServer::mdStartTLS, &m_trusted, false, "Report Layout File does not exist !"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server is started per case, because each case needs its own mode and certificates.
        TTestMailServer server;
        ASSERT_TRUE(server.Start(MailFolder(QLatin1String(c.name)), c.mode, c.certificates, QStringLiteral("reports"),
                                 Password))
            << server.Error().toStdString();
        // The settings always name m_trusted's CA, so only the server side differs between cases.
        Prepare(server.Port(), 0, m_trusted.CA);
        const QString layout = m_dir.filePath(QStringLiteral("Tarnwell.fr3"));
        if (!c.layout) {
            // The layout is moved aside for this case only and moved back right after the run.
            ASSERT_TRUE(QFile::rename(layout, layout + QStringLiteral(".away")));
        }
        QString stdErr;
        // Exit code 6 is the same for every cause; the causes are told apart only by the log line
        // checked below.
        EXPECT_EQ(Run(stdErr), 6) << stdErr.toStdString();
        if (!c.layout) {
            ASSERT_TRUE(QFile::rename(layout + QStringLiteral(".away"), layout));
        }
        EXPECT_TRUE(stdErr.contains(QStringLiteral("the session report could not be mailed"))) << stdErr.toStdString();
        const QString log = Log();
        EXPECT_TRUE(log.contains(QLatin1String(c.line))) << log.toStdString();
        EXPECT_FALSE(log.contains(Password));
        // The cycle itself ran: both records were posted.
        EXPECT_TRUE(log.contains(QStringLiteral(" - [S2] is new"))) << log.toStdString();
        // The server's list of mails stays empty because each case uses a fresh server.
        EXPECT_TRUE(server.Mails().isEmpty());
    }
}
