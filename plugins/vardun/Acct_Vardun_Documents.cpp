// Linked documents: a file copied into Vardun's document folder and a linkdoc row naming it.
#include "Acct_Vardun_Jobs.h"
#include "Acct_Vardun_TableNames.h"
#include "Conduit_DetailLines.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace vardun_jobs;
using namespace vardun_tables;

namespace {

// The file name another system gave a document, reduced to its last part, so that it cannot lead
// out of the document folder. Both separators count: the name may come from Windows.
QString BaseName(const QString& fileName)
{
    QString name = fileName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.section(QLatin1Char('/'), -1).trimmed();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        throw EVardunError(QStringLiteral("the document has no usable file name [%1]").arg(fileName));
    return name;
}

} // namespace

QString TAcctVardun::LinkDocumentFolder()
{
    const QString configured =
        Server().Vardun_vfpfunc(QStringLiteral("V_FIND(\"DEFLINKDOCDIR\")")).toString().trimmed();
    // A folder from Windows ("S:\Docs") is no folder here: such a setting falls back too.
    const QString folder = !configured.isEmpty() && QFileInfo(configured).isDir() ? configured : Path;
    return QDir::cleanPath(folder) + QLatin1Char('/');
}

QString TAcctVardun::FreeDocumentName(const QString& folder, const QString& fileName)
{
    const QString name = BaseName(fileName);
    const int dot = int(name.lastIndexOf(QLatin1Char('.')));
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    QString candidate = Format(QStringLiteral("%s%s%s"), {folder, base, extension});
    for (int n = 1; QFileInfo::exists(candidate); ++n)
        candidate = Format(QStringLiteral("%s%s (%d)%s"), {folder, base, n, extension});
    return candidate;
}

void TAcctVardun::AddLinkDocument(TLinkedDocument* document, const QString& kind, const QString& key)
{
    const QString fileName = FreeDocumentName(LinkDocumentFolder(), document->FileName);
    QFile file(fileName);
    // NewOnly: a file another program made under the name meanwhile is never overwritten.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw EVardunError(QStringLiteral("Unable to create [%1] : %2").arg(fileName, file.errorString()));
    const QByteArray& contents = document->Contents();
    const bool written = file.write(contents) == contents.size() && file.flush();
    file.close();
    if (!written) {
        file.remove();
        throw EVardunError(QStringLiteral("Unable to write [%1]").arg(fileName));
    }
    try {
        vardun::TVardunServer& server = Server();
        TVardunTables tables(*this);
        tables.Open(kLinkdoc);
        const QDateTime now = Now();
        server.Vardun_Append(kLinkdoc);
        server.Vardun_Replace(kLinkdoc, QStringLiteral("date"), now);
        server.Vardun_Replace(kLinkdoc, QStringLiteral("lastupdate"), now);
        server.Vardun_Replace(kLinkdoc, QStringLiteral("linksource"), kind);
        server.Vardun_Replace(kLinkdoc, QStringLiteral("linkkey"), key);
        server.Vardun_Replace(kLinkdoc, QStringLiteral("linkdesc"), document->Title);
        server.Vardun_Replace(kLinkdoc, QStringLiteral("linkdest"), QDir::toNativeSeparators(fileName));
        Commit(server, kLinkdoc);
    } catch (...) {
        // A file no row names would only be found by hand.
        QFile::remove(fileName);
        throw;
    }
}
