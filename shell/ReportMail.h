#pragma once
// The session report by e-mail: one message with the exported report attached (base64), sent by
// SMTP through libcurl. With TLS the plain connection is upgraded by STARTTLS to TLS 1.2 or later,
// and the server's certificate and host name are verified; a server that offers no STARTTLS is
// refused rather than spoken to in clear. Every mode has connect and read time-outs, so a silent
// server cannot hold the program. The password goes to the server only: never to a log.
#include <QString>
#include <QStringList>

struct TMailServer {
    QString Host;
    int Port = 25;
    QString User; // empty: no authentication
    QString Password;
    bool UseTLS = false;
    QString CAFile; // empty: the system's certificate authorities
    int ConnectTimeout = 30; // seconds to connect, greet, upgrade and log in
    int ReadTimeout = 30; // seconds a transfer may go without progress
    int TotalTimeout = 300; // seconds for the whole exchange
};

struct TMailMessage {
    QString Subject;
    QString FromName;
    QString FromAddress;
    QString To;
    QStringList BodyLines;
    QString Attachment; // path of the file sent under its own name
    QString AttachmentType; // MIME type
};

enum TMailStage {
    msSent,
    msConnect, // no connection, no greeting, no TLS, a refused certificate or login
    msSend, // connected, but the message was not taken
};

struct TMailResult {
    TMailStage Stage = msSent;
    QString Error;
    bool Ok() const { return Stage == msSent; }
};

TMailResult SendMail(const TMailServer& server, const TMailMessage& message);

struct TProgramSettings;
// The server of the program settings' [Reports] section.
TMailServer MailServerOf(const TProgramSettings& settings);

// Header texts. CR and LF are removed, so no value can add a header line of its own. A subject
// that is not plain ASCII becomes RFC 2047 encoded words; a display name is quoted, or encoded
// when it is not plain ASCII.
QString EncodeHeaderText(const QString& text);
QString MailboxHeader(const QString& name, const QString& address);
// An address that can stand between "<" and ">" in an SMTP command: one "@", no blanks, no
// control characters, no angle brackets.
bool IsMailAddress(const QString& address);
