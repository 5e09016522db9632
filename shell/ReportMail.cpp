/*
 * Sends one report e-mail over SMTP with libcurl: a plain-text body part and the report file as an
 * attachment. SendMail first checks host, port, both addresses and the attachment, returning a
 * TMailResult with a stage and reason on the first failure; it then configures one curl handle,
 * builds header lines and a two-part MIME body, and runs the exchange. A debug callback flips a
 * flag once the "MAIL FROM" command goes out, which decides whether a failure is reported as
 * msConnect or msSend. The header helpers strip CR and LF and encode non-ASCII text so no caller
 * value can start a header line of its own.
 */
#include "ReportMail.h"
#include "ProgramSettings.h"
#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>
#include <curl/curl.h>
#include <memory>
#include <mutex>

namespace {

QString WithoutLineBreaks(const QString& text)
{
    QString out = text;
    out.remove(QLatin1Char('\r'));
    out.remove(QLatin1Char('\n'));
    return out;
}

bool IsPlainAscii(const QString& text)
{
    // Tab and every other control character count as not plain, so text holding them is encoded.
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    return true;
}

// RFC 2047 "B" words of at most 75 characters, split between whole characters.
QString EncodedWords(const QString& text)
{
    QStringList words;
    QByteArray chunk;
    auto flush = [&] {
        if (!chunk.isEmpty())
            words << QStringLiteral("=?UTF-8?B?") + QString::fromLatin1(chunk.toBase64()) + QStringLiteral("?=");
        chunk.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        QString one = text.mid(i, 1);
        // A surrogate pair is taken as one character so it is not split between words; a high
        // surrogate at the very end is taken alone.
        if (text[i].isHighSurrogate() && i + 1 < text.size())
            one = text.mid(i++, 2);
        const QByteArray bytes = one.toUtf8();
        if (chunk.size() + bytes.size() > 45)
            flush();
        chunk += bytes;
    }
    flush();
    // Words are joined by a space, which decoders drop between adjacent encoded words.
    return words.join(QLatin1Char(' '));
}

bool IsHostName(const QString& host)
{
    // A host name is letters, digits, dots and hyphens, starting and ending with a letter or
    // digit; anything with a colon must consist of hex digits, colons and dots only. Characters
    // such as "/", "@" or blanks, which would change the URL, are refused.
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?$"));
    static const QRegularExpression ipv6(QStringLiteral("^[0-9A-Fa-f:.]+$"));
    return name.match(host).hasMatch() || (host.contains(QLatin1Char(':')) && ipv6.match(host).hasMatch());
}

// One deleter type with three overloads, so each unique_ptr below frees its libcurl object with
// the matching call.
struct TCurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
    void operator()(curl_mime* mime) const { curl_mime_free(mime); }
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Watches the commands going out to tell a failure before the message from one after it. Only
// looks for "MAIL FROM": the login lines that pass here are never kept.
int WatchCommands(CURL*, curl_infotype type, char* data, size_t size, void* user)
{
    // For SMTP, CURLINFO_HEADER_OUT carries the commands sent; only the first nine characters are
    // compared, without case. Returning 0 is what libcurl expects from a debug callback.
    if (type == CURLINFO_HEADER_OUT && size >= 9 && qstrnicmp(data, "MAIL FROM", 9) == 0)
        *static_cast<bool*>(user) = true;
    return 0;
}

void Fail(TMailResult& result, TMailStage stage, const QString& error)
{
    result.Stage = stage;
    result.Error = error;
}

} // namespace

QString EncodeHeaderText(const QString& text)
{
    const QString flat = WithoutLineBreaks(text);
    return IsPlainAscii(flat) ? flat : EncodedWords(flat);
}

QString MailboxHeader(const QString& name, const QString& address)
{
    // An empty or blank name gives the bare "<address>" without quotes.
    const QString flat = WithoutLineBreaks(name).trimmed();
    const QString mailbox = QLatin1Char('<') + WithoutLineBreaks(address) + QLatin1Char('>');
    if (flat.isEmpty())
        return mailbox;
    if (!IsPlainAscii(flat))
        return EncodedWords(flat) + QLatin1Char(' ') + mailbox;
    // A plain name is quoted with backslashes and quotes escaped: Ann "A" becomes "Ann \"A\"".
    QString quoted = flat;
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + quoted + QStringLiteral("\" ") + mailbox;
}

bool IsMailAddress(const QString& address)
{
    // Exactly one "@", neither first nor last; non-ASCII characters are not refused here.
    if (address.count(QLatin1Char('@')) != 1 || address.startsWith(QLatin1Char('@'))
        || address.endsWith(QLatin1Char('@')))
        return false;
    for (QChar c : address)
        if (c.unicode() <= 0x20 || c.unicode() == 0x7F || c == QLatin1Char('<') || c == QLatin1Char('>')
            || c == QLatin1Char(','))
            return false;
    return true;
}

TMailResult SendMail(const TMailServer& server, const TMailMessage& message)
{
    // curl_global_init must run once before any handle is made and is not meant to run
    // concurrently, hence the once flag.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    TMailResult result;
    const QString host = server.Host.trimmed();
    // Host and port problems count as msConnect; address and attachment problems as msSend.
    if (!IsHostName(host)) {
        Fail(result, msConnect, QStringLiteral("\"%1\" is not a host name").arg(WithoutLineBreaks(host)));
        return result;
    }
    if (server.Port < 1 || server.Port > 65535) {
        Fail(result, msConnect, QStringLiteral("%1 is not a port").arg(server.Port));
        return result;
    }
    if (!IsMailAddress(message.FromAddress)) {
        Fail(result, msSend,
             QStringLiteral("\"%1\" is not a sender address").arg(WithoutLineBreaks(message.FromAddress)));
        return result;
    }
    if (!IsMailAddress(message.To)) {
        Fail(result, msSend, QStringLiteral("\"%1\" is not a recipient address").arg(WithoutLineBreaks(message.To)));
        return result;
    }
    if (!QFileInfo(message.Attachment).isReadable()) {
        Fail(result, msSend, QStringLiteral("The report %1 cannot be read").arg(message.Attachment));
        return result;
    }

    std::unique_ptr<CURL, TCurlDeleter> curl(curl_easy_init());
    if (!curl) {
        Fail(result, msConnect, QStringLiteral("The mail library could not start"));
        return result;
    }
    CURL* c = curl.get();
    const QByteArray url = (QStringLiteral("smtp://")
                            + (host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host)
                            + QLatin1Char(':') + QString::number(server.Port))
                               .toUtf8();
    const QByteArray from = (QLatin1Char('<') + message.FromAddress + QLatin1Char('>')).toUtf8();
    const QByteArray to = (QLatin1Char('<') + message.To + QLatin1Char('>')).toUtf8();
    const QByteArray user = server.User.toUtf8();
    const QByteArray password = server.Password.toUtf8();
    const QByteArray caFile = QFile::encodeName(server.CAFile);
    const QByteArray attachment = QFile::encodeName(message.Attachment);
    const QByteArray attachmentType = message.AttachmentType.toUtf8();

    char errorText[CURL_ERROR_SIZE] = {};
    bool mailStarted = false;
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    // Restricts the handle to plain smtp, so the URL cannot switch to another protocol.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp");
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    // Keeps libcurl from using signals for its time-outs, which matters when this runs off the
    // main thread.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // Each time-out is at least one second, because 0 would tell libcurl to wait without limit.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, long(std::max(1, server.ConnectTimeout)));
    curl_easy_setopt(c, CURLOPT_TIMEOUT, long(std::max(1, server.TotalTimeout)));
    // A transfer slower than one byte per second for ReadTimeout seconds is aborted, which is how
    // the read time-out is enforced.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long(std::max(1, server.ReadTimeout)));
    // The debug function is called only in verbose mode; because it is set, libcurl prints nothing
    // itself.
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, WatchCommands);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, &mailStarted);
    if (server.UseTLS) {
        // CURLUSESSL_ALL makes the exchange fail when STARTTLS cannot be done, and the version
        // setting is a minimum of TLS 1.2.
        curl_easy_setopt(c, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
        curl_easy_setopt(c, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!server.CAFile.isEmpty())
            curl_easy_setopt(c, CURLOPT_CAINFO, caFile.constData());
    }
    if (!server.User.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
    }
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.constData());
    std::unique_ptr<curl_slist, TCurlDeleter> recipients(curl_slist_append(nullptr, to.constData()));
    // The list must stay alive until curl_easy_perform returns; it is freed when recipients goes
    // out of scope.
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients.get());

    const QString messageId = QUuid::createUuid().toString(QUuid::WithoutBraces) + QLatin1Char('@')
        + message.FromAddress.section(QLatin1Char('@'), 1);
    const QStringList headerLines = {
        QStringLiteral("Date: ") + QDateTime::currentDateTime().toString(Qt::RFC2822Date),
        QStringLiteral("From: ") + MailboxHeader(message.FromName, message.FromAddress),
        QStringLiteral("To: <") + message.To + QLatin1Char('>'),
        QStringLiteral("Subject: ") + EncodeHeaderText(message.Subject),
        QStringLiteral("Message-ID: <") + messageId + QLatin1Char('>'),
    };
    std::unique_ptr<curl_slist, TCurlDeleter> headers;
    for (const QString& line : headerLines) {
        // curl_slist_append returns the head of the list, or null on failure leaving the old list
        // intact; the release and reset hand ownership of the head to headers without freeing
        // anything.
        curl_slist* next = curl_slist_append(headers.get(), line.toUtf8().constData());
        if (!next) {
            Fail(result, msSend, QStringLiteral("Out of memory"));
            return result;
        }
        (void)headers.release();
        headers.reset(next);
    }
    // For SMTP with a MIME body, libcurl sends these as the message's top-level header lines.
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

    QStringList bodyLines;
    for (const QString& line : message.BodyLines)
        bodyLines << WithoutLineBreaks(line);
    // Body lines lose their own CR and LF and are joined with CRLF, ending with one.
    const QByteArray body = (bodyLines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
    std::unique_ptr<curl_mime, TCurlDeleter> mime(curl_mime_init(c));
    curl_mimepart* text = curl_mime_addpart(mime.get());
    curl_mime_data(text, body.constData(), size_t(body.size()));
    curl_mime_type(text, "text/plain; charset=utf-8");
    curl_mime_encoder(text, "quoted-printable");
    // curl_mime_filedata sends the file under its base name, read when the message is sent.
    curl_mimepart* file = curl_mime_addpart(mime.get());
    if (curl_mime_filedata(file, attachment.constData()) != CURLE_OK) {
        Fail(result, msSend, QStringLiteral("The report %1 cannot be read").arg(message.Attachment));
        return result;
    }
    curl_mime_type(file, attachmentType.isEmpty() ? "application/octet-stream" : attachmentType.constData());
    curl_mime_encoder(file, "base64");
    curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get());

    const CURLcode code = curl_easy_perform(c);
    if (code == CURLE_OK)
        return result;
    // The short text for the code comes first; the error buffer's detail is added in parentheses
    // only when it says something else.
    QString error = QString::fromUtf8(curl_easy_strerror(code));
    const QString detail = QString::fromUtf8(errorText).trimmed();
    if (!detail.isEmpty() && detail != error)
        error += QStringLiteral(" (") + detail + QLatin1Char(')');
    // mailStarted tells whether the server was already being given the message when the failure
    // came.
    Fail(result, mailStarted ? msSend : msConnect, error);
    return result;
}

TMailServer MailServerOf(const TProgramSettings& settings)
{
    // Only the [Reports] values are copied; the three time-outs keep the TMailServer defaults.
    TMailServer server;
    server.Host = settings.ReportHost;
    server.Port = settings.ReportPort;
    server.User = settings.ReportUser;
    server.Password = settings.ReportPassword;
    server.UseTLS = settings.ReportUseTLS;
    server.CAFile = settings.ReportCAFile;
    return server;
}
