// The report mail against a local SMTP server started by each test, with certificates made by it.
#include "ReportMail.h"
#include "mail_server.h"
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Fixture for the mail tests: each test gets a fresh temporary folder, a certificate set named
// "Trusted" made in it, and a report file to attach, all removed with the folder when the test
// ends.
class ReportMail : public ::testing::Test {
protected:
    // An ASSERT that fails here ends the test before its body runs, so no test ever sends with
    // missing certificates or a missing attachment.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QString error;
        // Make writes the certificate files into the temporary folder and reports why it failed
        // through error, which is shown with the failure.
        ASSERT_TRUE(m_trusted.Make(m_dir.path(), QStringLiteral("Trusted"), error)) << error.toStdString();
        m_attachment = m_dir.filePath(QStringLiteral("session.htm"));
        QFile file(m_attachment);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The attachment mixes an HTML entity, a CR LF line end and non-ASCII UTF-8 bytes, and
        // m_bytes keeps the exact bytes so the received file can be compared byte for byte after
        // the base64 round trip.
        m_bytes = QByteArray("<html><body>Invoice 10451 &amp; friends \xC3\xA9</body></html>\r\n").repeated(40);
        file.write(m_bytes);
    }

    // Settings for the local test server: the user and password match what each test starts its
    // server with, and CAFile names the trusted authority so that a STARTTLS certificate from
    // m_trusted verifies; tests change single fields afterwards.
    TMailServer Server(int port, bool tls) const
    {
        TMailServer server;
        server.Host = QStringLiteral("localhost");
        server.Port = port;
        server.User = QStringLiteral("reports");
        server.Password = QStringLiteral("s3cret pass");
        server.UseTLS = tls;
        server.CAFile = m_trusted.CA;
        return server;
    }

    // The sender name holds a CR LF followed by header-like text, so every send checks that a
    // display name cannot start a header of its own; the single-blank body line checks that
    // near-empty lines survive.
    TMailMessage Message() const
    {
        TMailMessage message;
        message.Subject = QStringLiteral("Session Report - 2024-03-04 10:15:00");
        message.FromName = QStringLiteral("Kestrel & Sons\r\nBcc: victim@example.com");
        message.FromAddress = QStringLiteral("reports@kestrel.example");
        message.To = QStringLiteral("office@kestrel.example");
        message.BodyLines = {QStringLiteral("Please find attached the automated session report for :"),
                             QStringLiteral(" "), QStringLiteral("Corvane tarnwell v0.10 (Build 0)")};
        message.Attachment = m_attachment;
        message.AttachmentType = QStringLiteral("text/html; charset=utf-8");
        return message;
    }

    // Each name becomes a subfolder of the temporary folder where a test server stores what it
    // receives; the path is returned whether or not mkpath made it.
    QString Folder(const QString& name) const
    {
        QDir(m_dir.path()).mkpath(name);
        return m_dir.filePath(name);
    }

    QTemporaryDir m_dir;
    TTestCertificates m_trusted;
    QString m_attachment;
    QByteArray m_bytes;
};

} // namespace

TEST_F(ReportMail, ArrivesOverStartTlsWithTheReportAttachedAndTheSenderNameOnOneLine)
{
    // The server offers STARTTLS with the trusted certificates and accepts only the login
    // "reports" with "s3cret pass".
    TTestMailServer server;
    ASSERT_TRUE(server.Start(Folder(QStringLiteral("in")), TTestMailServer::mdStartTLS, &m_trusted,
                             QStringLiteral("reports"), QStringLiteral("s3cret pass")))
        << server.Error().toStdString();

    const TMailResult result = SendMail(Server(server.Port(), true), Message());
    ASSERT_TRUE(result.Ok()) << result.Error.toStdString();

    // Mails gives one JSON object per message the server accepted, with fields for the envelope,
    // the parsed headers, the body and each attachment.
    const QList<QJsonObject> mails = server.Mails();
    ASSERT_EQ(mails.size(), 1);
    const QJsonObject mail = mails[0];
    // "tls" shows the session was upgraded before the message was sent.
    EXPECT_TRUE(mail[QStringLiteral("tls")].toBool());
    EXPECT_EQ(mail[QStringLiteral("login")].toString(), QStringLiteral("reports"));
    EXPECT_EQ(mail[QStringLiteral("mail_from")].toString(), QStringLiteral("reports@kestrel.example"));
    EXPECT_EQ(mail[QStringLiteral("rcpt_tos")].toArray(), QJsonArray{QStringLiteral("office@kestrel.example")});
    EXPECT_EQ(mail[QStringLiteral("subject")].toString(), QStringLiteral("Session Report - 2024-03-04 10:15:00"));
    // The line break in the company name adds no header: it stays part of the display name.
    EXPECT_EQ(mail[QStringLiteral("from")].toString(),
              QStringLiteral("\"Kestrel & SonsBcc: victim@example.com\" <reports@kestrel.example>"));
    // One recipient only: the line break in the sender name added no envelope recipient.
    EXPECT_EQ(mail[QStringLiteral("rcpt_tos")].toArray().size(), 1);
    // The body lines are joined by CR LF, and the line holding one blank stays a line of its own.
    EXPECT_TRUE(mail[QStringLiteral("body")].toString().startsWith(
        QStringLiteral("Please find attached the automated session report for :\r\n \r\nCorvane tarnwell")))
        << mail[QStringLiteral("body")].toString().toStdString();

    const QJsonArray attachments = mail[QStringLiteral("attachments")].toArray();
    ASSERT_EQ(attachments.size(), 1);
    const QJsonObject attachment = attachments[0].toObject();
    EXPECT_EQ(attachment[QStringLiteral("filename")].toString(), QStringLiteral("session.htm"));
    // The server reports the content type without the charset parameter given in AttachmentType.
    EXPECT_EQ(attachment[QStringLiteral("content_type")].toString(), QStringLiteral("text/html"));
    EXPECT_EQ(attachment[QStringLiteral("encoding")].toString(), QStringLiteral("base64"));
    // The server writes the decoded attachment to a file and gives its path in "file".
    QFile received(attachment[QStringLiteral("file")].toString());
    ASSERT_TRUE(received.open(QIODevice::ReadOnly));
    EXPECT_EQ(received.readAll(), m_bytes);
}

// Every failure here comes back at the msConnect stage, names its cause, never repeats the
// password, and leaves the server without mail.
TEST_F(ReportMail, ServersThatCannotBeTrustedOrReachedFailWhileConnecting)
{
    QString error;
    // A second certificate set with its own authority, which the CAFile from Server does not name,
    // so its certificate cannot be verified.
    TTestCertificates stranger;
    ASSERT_TRUE(stranger.Make(m_dir.path(), QStringLiteral("Stranger"), error)) << error.toStdString();
    struct Case {
        const char* name;
        TTestMailServer::TMode mode;
        const TTestCertificates* certificates;
        bool tls;
        const char* password;
        const char* error; // part of the message
    };
    // No STARTTLS while TLS is required fails with "SSL"; the stranger's certificate fails
    // verification; a wrong password is refused at login; a silent server times out, and "imeout"
    // matches the message whatever the case of its first letter.
    const Case cases[] = {
        {"no STARTTLS offered", TTestMailServer::mdPlain, nullptr, true, "s3cret pass", "SSL"},
        {"certificate from an unknown authority", TTestMailServer::mdStartTLS, &stranger, true, "s3cret pass",
         "certificate"},
        {"wrong password", TTestMailServer::mdStartTLS, &m_trusted, true, "guess", "Login denied"},
        {"server that never answers", TTestMailServer::mdHang, nullptr, true, "s3cret pass", "imeout"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTestMailServer server;
        // Each case starts its own server in its own folder, and the server always expects the
        // right password, so only the settings differ.
        ASSERT_TRUE(server.Start(Folder(QLatin1String(c.name)), c.mode, c.certificates, QStringLiteral("reports"),
                                 QStringLiteral("s3cret pass")))
            << server.Error().toStdString();
        TMailServer settings = Server(server.Port(), c.tls);
        settings.Password = QLatin1String(c.password);
        // Short timeouts keep the case where the server never answers from holding the test up.
        settings.ConnectTimeout = 2;
        settings.ReadTimeout = 2;
        settings.TotalTimeout = 5;
        const TMailResult result = SendMail(settings, Message());
        EXPECT_EQ(result.Stage, msConnect) << result.Error.toStdString();
        EXPECT_TRUE(result.Error.contains(QLatin1String(c.error))) << result.Error.toStdString();
        EXPECT_FALSE(result.Error.contains(QLatin1String(c.password)));
        EXPECT_TRUE(server.Mails().isEmpty());
    }
}

// Bad host or port settings fail at msConnect and bad addresses or a missing report fail at
// msSend, and no error message holds a line feed, even where the input carried CR LF.
TEST_F(ReportMail, BadSettingsAreRefusedBeforeAnythingIsSent)
{
    struct Case {
        const char* name;
        const char* host;
        int port;
        const char* from;
        const char* to;
        bool attachment;
        TMailStage stage;
    };
    const Case cases[] = {
        {"host with a path", "localhost/evil", 25, "a@b.example", "c@d.example", true, msConnect},
        {"host with a line break", "localhost\r\nRCPT TO:<x@y>", 25, "a@b.example", "c@d.example", true, msConnect},
        {"port out of range", "localhost", 70000, "a@b.example", "c@d.example", true, msConnect},
        {"recipient with a command", "localhost", 25, "a@b.example", "c@d.example>\r\nRCPT TO:<x@y.example", true,
         msSend},
        {"recipient without @", "localhost", 25, "a@b.example", "office", true, msSend},
        {"empty sender", "localhost", 25, "", "c@d.example", true, msSend},
        {"no report file", "localhost", 25, "a@b.example", "c@d.example", false, msSend},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No test server is started here: each case must be refused by its settings alone.
        TMailServer server = Server(c.port, false);
        server.Host = QString::fromUtf8(c.host);
        TMailMessage message = Message();
        message.FromAddress = QLatin1String(c.from);
        message.To = QString::fromUtf8(c.to);
        // missing.htm is never created in the temporary folder.
        if (!c.attachment)
            message.Attachment = m_dir.filePath(QStringLiteral("missing.htm"));
        const TMailResult result = SendMail(server, message);
        EXPECT_EQ(result.Stage, c.stage) << result.Error.toStdString();
        EXPECT_FALSE(result.Error.contains(QLatin1Char('\n')));
    }
}

// Subject text is kept when plain ASCII, loses CR and LF without any replacement so the parts run
// together, and becomes a UTF-8 base64 encoded word when it holds other characters.
TEST(MailHeaders, LineBreaksAreRemovedAndOtherTextsEncoded)
{
    struct Case {
        const char* name;
        const char* text;
        const char* header;
    };
    const Case subjects[] = {
        {"plain", "Session Report - 2024-03-04 10:15:00", "Session Report - 2024-03-04 10:15:00"},
        {"line break", "Report\r\nBcc: x@y", "ReportBcc: x@y"},
        {"accents", "Caf\xC3\xA9", "=?UTF-8?B?Q2Fmw6k=?="},
    };
    for (const Case& c : subjects) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EncodeHeaderText(QString::fromUtf8(c.text)), QString::fromUtf8(c.header));
    }
    // An empty name leaves only the bracketed address; names holding a comma or angle brackets are
    // quoted, with quotes and backslashes escaped by a backslash; non-ASCII names become encoded
    // words without quotes.
    const Case names[] = {
        {"empty", "", "<a@b.example>"},
        {"comma and angle", "Smith, Jones <x@evil>", "\"Smith, Jones <x@evil>\" <a@b.example>"},
        {"quote and backslash", "A \"B\" \\ C", "\"A \\\"B\\\" \\\\ C\" <a@b.example>"},
        {"accents", "Caf\xC3\xA9 Co", "=?UTF-8?B?Q2Fmw6kgQ28=?= <a@b.example>"},
    };
    for (const Case& c : names) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MailboxHeader(QString::fromUtf8(c.text), QStringLiteral("a@b.example")), QString::fromUtf8(c.header));
    }
    // A long name is split into encoded words of at most 75 characters, on whole characters.
    const QString longName = QString(40, QChar(0x00E9));
    const QString header = MailboxHeader(longName, QStringLiteral("a@b.example"));
    // The encoded words and the address are separated by blanks, so splitting on blanks checks
    // each word's length.
    for (const QString& word : header.split(QLatin1Char(' ')))
        EXPECT_LE(word.size(), 75) << word.toStdString();
    EXPECT_EQ(header.count(QStringLiteral("=?UTF-8?B?")), 2);
}
