// Linked documents: a file copied into Vardun's document folder under a free name, and the linkdoc
// row that names it; documents of job cards.
#include "Conduit_JobCard.h"
#include "invoice_fixture.h"
#include <QDir>
#include <QFile>

using namespace vardun_test;

namespace {

void Touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("old");
}

QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The files of a folder that are not Vardun's own.
QStringList Documents(const QString& folder)
{
    QStringList names;
    for (const QString& name : QDir(folder).entryList(QDir::Files, QDir::Name))
        if (!name.startsWith(QLatin1String("vardun.")) && !name.endsWith(QLatin1String(".fxp")))
            names << name;
    return names;
}

// Bytes a text file would lose: a NUL and a byte that is no UTF-8.
const QByteArray kPdf("%PDF-1.4\n\0\xff", 11);

TLinkedDocument* Fill(TLinkedDocument* document, const QString& fileName)
{
    document->FileName = fileName;
    document->Title = "Service report";
    document->Contents() = kPdf;
    return document;
}

std::unique_ptr<TLinkedDocument> Document(const QString& fileName)
{
    auto document = std::make_unique<TLinkedDocument>();
    Fill(document.get(), fileName);
    return document;
}

// A name taken gets " (1)", " (2)" ... before its extension; a path from another system is cut to its
// last part, so nothing is written outside the folder.
TEST(VardunDocuments, AFreeNameFromTheBaseOfTheFileName)
{
    struct Case {
        QStringList existing;
        const char* fileName;
        const char* stored;
    };
    const Case cases[] = {
        {{}, "report.pdf", "report.pdf"},
        {{"report.pdf", "report (1).pdf"}, "report.pdf", "report (2).pdf"},
        {{"report.pdf"}, "../../report.pdf", "report (1).pdf"},
        {{}, "C:\\Scans\\site photo.jpg", "site photo.jpg"},
        {{"notes"}, "notes", "notes (1)"},
        {{".profile"}, "/etc/.profile", ".profile (1)"},
        {{"a.tar.gz"}, "a.tar.gz", "a.tar (1).gz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName);
        QTemporaryDir dir;
        const QString folder = dir.path() + '/';
        for (const QString& name : c.existing)
            Touch(folder + name);
        EXPECT_EQ(TAcctVardun::FreeDocumentName(folder, c.fileName), folder + c.stored);
    }
    for (const char* unusable : {"", " ", ".", "..", "docs/", "..\\"}) {
        SCOPED_TRACE(unusable);
        EXPECT_THROW(TAcctVardun::FreeDocumentName("/tmp/", unusable), Exception);
    }
}

// The document's bytes go into the folder DEFLINKDOCDIR names when it is a folder here, else into
// the data folder; the row links the file to the record.
TEST(VardunDocuments, TheFileAndItsRow)
{
    struct Case {
        const char* setting; // "<docs>" stands for an existing folder
        bool inDocs;
    };
    const Case cases[] = {{nullptr, false}, {"", false}, {"S:\\Docs", false}, {"<docs>", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "(not set)");
        TVardunWorld w;
        const QString docs = w.Dir.filePath("docs") + '/';
        QDir().mkpath(docs);
        if (!c.setting)
            w.Exec("delete from sysvar where var==\"DEFLINKDOCDIR\"");
        else
            SetSetting(w, "DEFLINKDOCDIR",
                       QLatin1String(c.setting) == "<docs>" ? docs : QString::fromLatin1(c.setting));
        const QString folder = c.inDocs ? docs : w.DataDir;
        Touch(folder + "report.pdf");
        auto document = Document("report.pdf");
        w.Plugin->AddLinkDocument(document.get(), "J", "5");
        EXPECT_EQ(Read(folder + "report (1).pdf"), kPdf);
        EXPECT_EQ(
            w.Rows("select date, lastupdate, linksource, linkkey, linkdesc, linkdest from linkdoc"),
            QStringList{"2026-12-12 10:00:00|2026-12-12 10:00:00|J|5|Service report|" + folder + "report (1).pdf"});
        EXPECT_EQ(Documents(c.inDocs ? w.DataDir : docs), QStringList());
    }
}

// A document whose row Vardun refuses leaves no file behind.
TEST(VardunDocuments, AFileWithoutItsRowIsRemoved)
{
    TVardunWorld w;
    w.Plugin->AddLinkDocument(Document("first.pdf").get(), "J", "5");
    w.ReuseNumber("LINKDOC_SEQ", 1);
    EXPECT_THROW(w.Plugin->AddLinkDocument(Document("second.pdf").get(), "J", "5"), Exception);
    EXPECT_EQ(Documents(w.DataDir), QStringList{"first.pdf"});
    EXPECT_EQ(w.Rows("select linkdest from linkdoc").size(), 1);
}

std::unique_ptr<TJobCard> JobWithDocument(const QString& fileName)
{
    auto job = std::make_unique<TJobCard>(nullptr, caTarget);
    for (TCustomer* card : {&job->Customer, &job->Account, &job->Site})
        card->CardID = "C003";
    job->JobName = "Service job 5";
    Fill(job->Documents.Add(), fileName);
    return job;
}

// A job card's documents are added on every write: posted twice, a document gives two files and two
// rows on the job's seq.
TEST(VardunDocuments, AJobCardPostedTwiceAddsItsDocumentTwice)
{
    TVardunWorld w;
    auto job = JobWithDocument("report.pdf");
    for (int write = 0; write < 2; ++write) {
        QString version;
        ASSERT_TRUE(w.Plugin->UpdateItem(job.get(), "5", version)) << ErrorsText(w.Plugin->Errors()).toStdString();
    }
    EXPECT_EQ(Documents(w.DataDir), (QStringList{"report (1).pdf", "report.pdf"}));
    EXPECT_EQ(w.Rows("select linksource, linkkey, linkdest from linkdoc order by seq"),
              (QStringList{"J|5|" + w.DataDir + "report.pdf", "J|5|" + w.DataDir + "report (1).pdf"}));
}

// A new job card whose second document cannot be stored is taken back whole, the first document's
// file with it.
TEST(VardunDocuments, ANewJobCardTakenBackLeavesNoDocument)
{
    TVardunWorld w;
    auto job = JobWithDocument("report.pdf");
    Fill(job->Documents.Add(), "..");
    QString key, version;
    EXPECT_FALSE(w.Plugin->NewItem(job.get(), key, version));
    EXPECT_EQ(ErrorsText(w.Plugin->Errors()),
              "-1 : Unable to Add Document : the document has no usable file name [..]");
    EXPECT_EQ(Documents(w.DataDir), QStringList());
    EXPECT_TRUE(w.Rows("select seq from linkdoc").isEmpty());
    EXPECT_TRUE(w.Rows("select servcardid from servcard where servcardid>14").isEmpty());
}

} // namespace
