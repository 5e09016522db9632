/*
 * Provides two test helpers. One builds a short-lived certificate authority and a server
 * certificate for localhost by running the openssl command. The other starts the Python SMTP
 * server script, takes the port it prints first, and later reads the mails it saved as numbered
 * JSON files. Port and Mails only make sense after Start has succeeded. The destructor kills the
 * server process if it is still running.
 */
#include "mail_server.h"
#include <QDir>
#include <QFile>
#include <QJsonDocument>

namespace {

// A missing program, a run over 60 seconds, a crash or a nonzero exit each gives false. The error
// then holds the command line and whatever openssl wrote to stderr.
bool RunOpenSsl(const QStringList& args, QString& error)
{
    QProcess process;
    process.start(QStringLiteral("openssl"), args);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        error = QStringLiteral("openssl %1: %2")
                    .arg(args.join(QLatin1Char(' ')), QString::fromUtf8(process.readAllStandardError()));
        return false;
    }
    return true;
}

} // namespace

bool TTestCertificates::Make(const QString& folder, const QString& prefix, QString& error)
{
    const QDir dir(folder);
    // The three public paths are set before anything runs, so they are filled even when Make
    // fails.
    CA = dir.filePath(prefix + QStringLiteral("-ca.pem"));
    Cert = dir.filePath(prefix + QStringLiteral("-server.pem"));
    Key = dir.filePath(prefix + QStringLiteral("-server.key"));
    const QString caKey = dir.filePath(prefix + QStringLiteral("-ca.key"));
    const QString request = dir.filePath(prefix + QStringLiteral("-server.csr"));
    const QString extensions = dir.filePath(prefix + QStringLiteral("-server.ext"));
    QFile ext(extensions);
    if (!ext.open(QIODevice::WriteOnly)) {
        error = ext.errorString();
        return false;
    }
    ext.write("subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
              "keyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n");
    ext.close();
    // Every key is a new unencrypted P-256 EC key.
    const QStringList ec = {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                            QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    // The three steps are chained with &&, so the first failure stops the rest and error holds its
    // reason. First a self-signed CA valid for 2 days is made, then a key and request for
    // CN=localhost, and last the request is signed by the CA with serial 1 and the extension file.
    return RunOpenSsl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec
                          + QStringList{QStringLiteral("-keyout"), caKey, QStringLiteral("-out"), CA,
                                        QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                                        QStringLiteral("/CN=") + prefix + QStringLiteral(" Test CA")},
                      error)
        && RunOpenSsl(QStringList{QStringLiteral("req")} + ec
                          + QStringList{QStringLiteral("-keyout"), Key, QStringLiteral("-out"), request,
                                        QStringLiteral("-subj"), QStringLiteral("/CN=localhost")},
                      error)
        && RunOpenSsl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), request,
                       QStringLiteral("-CA"), CA, QStringLiteral("-CAkey"), caKey, QStringLiteral("-set_serial"),
                       QStringLiteral("1"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-out"), Cert,
                       QStringLiteral("-extfile"), extensions},
                      error);
}

TTestMailServer::~TTestMailServer()
{
    // A running server is killed, and the destructor waits up to 10 seconds for it to end.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
}

bool TTestMailServer::Start(const QString& folder, TMode mode, const TTestCertificates* certificates,
                            const QString& user, const QString& password)
{
    m_folder = folder;
    // The script path comes from the build macro TW_MAIL_SERVER_SCRIPT, and mails are written into
    // folder.
    QStringList args{QStringLiteral(TW_MAIL_SERVER_SCRIPT), QStringLiteral("--out"), folder};
    if (mode == mdHang)
        args << QStringLiteral("--hang");
    // Certificates are passed only in StartTLS mode. StartTLS without certificates starts the
    // server with none.
    if (mode == mdStartTLS && certificates)
        args << QStringLiteral("--cert") << certificates->Cert << QStringLiteral("--key") << certificates->Key;
    // The password is passed only together with a user.
    if (!user.isEmpty())
        args << QStringLiteral("--user") << user << QStringLiteral("--password") << password;
    // Debian's interpreter, which has python3-aiosmtpd.
    m_process.start(QStringLiteral("/usr/bin/python3"), args);
    if (!m_process.waitForStarted(30000)) {
        m_error = m_process.errorString();
        return false;
    }
    QByteArray out;
    // Output is read until a whole line has come. Each wait lasts up to 30 seconds, and if one
    // times out, stderr gives the reason.
    while (!out.contains('\n')) {
        if (!m_process.waitForReadyRead(30000)) {
            m_error = QStringLiteral("mail server did not start: ")
                + QString::fromUtf8(m_process.readAllStandardError());
            return false;
        }
        out += m_process.readAllStandardOutput();
    }
    // The first line must be "PORT <n>": "PORT 2525" gives port 2525. Any other line becomes the
    // error, and a number that does not parse gives 0 and so false.
    const QByteArray line = out.left(out.indexOf('\n')).trimmed();
    if (!line.startsWith("PORT ")) {
        m_error = QString::fromUtf8(line);
        return false;
    }
    m_port = line.mid(5).toInt();
    return m_port > 0;
}

QList<QJsonObject> TTestMailServer::Mails() const
{
    QList<QJsonObject> mails;
    // Files are read in order as mail1.json, mail2.json and so on, stopping at the first that
    // cannot be opened. A file that is not valid JSON adds an empty object.
    for (int n = 1;; ++n) {
        QFile file(QDir(m_folder).filePath(QStringLiteral("mail%1.json").arg(n)));
        if (!file.open(QIODevice::ReadOnly))
            break;
        mails << QJsonDocument::fromJson(file.readAll()).object();
    }
    return mails;
}
