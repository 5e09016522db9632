#pragma once
// A local SMTP server for the tests (mail_server.py on Debian's python3-aiosmtpd) and TLS
// certificates made with the openssl command.
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>

// A certificate authority and a server certificate for "localhost" and 127.0.0.1 signed by it.
struct TTestCertificates {
    QString CA;
    QString Cert;
    QString Key;
    // Made in Folder under names starting with Prefix; false with the reason on failure.
    bool Make(const QString& folder, const QString& prefix, QString& error);
};

class TTestMailServer {
public:
    enum TMode { mdPlain, mdStartTLS, mdHang };
    ~TTestMailServer();
    // Starts the server writing into Folder; false with the reason on failure.
    bool Start(const QString& folder, TMode mode, const TTestCertificates* certificates = nullptr,
               const QString& user = QString(), const QString& password = QString());
    int Port() const { return m_port; }
    // The summaries of the messages taken so far, in order.
    QList<QJsonObject> Mails() const;
    QString Error() const { return m_error; }

private:
    QProcess m_process;
    QString m_folder;
    QString m_error;
    int m_port = 0;
};
