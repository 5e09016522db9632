// The real program on the demo under limits of the system: too few open files, too little address
// space. Each run ends, with a clean exit code and a message that names the limit, never on a
// signal or in a wait; and a run without the limit afterwards leaves both systems, the sync table
// and the session log as one clean cycle leaves them. Also the script library: one that declares
// an entity is refused before either system is touched; one with a crowded element runs.
#include "TestSupport.h"
#include "VardunProvider.h"
#include "demo_folder.h"
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

struct TRun {
    bool finished = false;
    bool signalled = false;
    int exitCode = -1;
    QString stdErr;
};

class DemoLimits : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_app = m_dir.filePath("app") + "/";
        m_data = m_dir.filePath("data") + "/";
        MakeDemo(false);
        // Short of files, fontconfig caches the fonts it could open as all there are; the cache it
        // writes then must be the test's own, not the machine's.
        m_fonts = m_dir.filePath("fonts.conf");
        QFile fonts(m_fonts);
        ASSERT_TRUE(fonts.open(QIODevice::WriteOnly));
        fonts.write(QStringLiteral("<?xml version=\"1.0\"?>\n<fontconfig>\n  <cachedir>%1</cachedir>\n"
                                   "  <include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n</fontconfig>\n")
                        .arg(m_dir.filePath("fontcache").toHtmlEscaped())
                        .toUtf8());
    }

    void MakeDemo(bool fresh) { MakeDemoFolder(m_app, m_data, fresh); }

    // One /PROCESS run on the demo profile, under the limit Resource = Value when Value is set.
    TRun Run(int resource = -1, rlim_t value = 0)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("FONTCONFIG_FILE", m_fonts);
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(m_app);
        if (resource >= 0)
            process.setChildProcessModifier([resource, value] {
                const rlimit limit{value, value};
                ::setrlimit(__rlimit_resource(resource), &limit);
            });
        process.start(m_app + "tarnwell", {"/PROCESS", "/PROFILE=demo"});
        TRun run;
        run.finished = process.waitForFinished(120000);
        if (!run.finished) {
            process.kill();
            process.waitForFinished();
        }
        run.signalled = process.exitStatus() == QProcess::CrashExit;
        run.exitCode = process.exitCode();
        run.stdErr = QString::fromLocal8Bit(process.readAllStandardError());
        return run;
    }

    // What a cycle leaves behind: what MYOB holds, what Vardun still has to post, the links and the
    // successful posts of the session log.
    QStringList State() const
    {
        QStringList state;
        state << SqliteRows(m_data + "company.myo",
                            "select (select count(*) from Sales), (select count(*) from CustomerPayments), "
                            "(select count(*) from Purchases), (select count(*) from GeneralJournals), "
                            "(select count(*) from Customers), (select count(*) from Suppliers), "
                            "(select cast(round(sum(TotalLines + TotalTax) * 100) as integer) from Sales)");
        vardun::TVardunProvider vardun;
        vardun.Open(m_data + "vardun/");
        for (const char* pending :
             {"select invnumber from invoices where posted={} and held#.T.", "select payseq from cash where posted={}",
              "select sinvno from suppinv where sinvposted={}",
              "select seq from sevdetl where posted={} and quote#.T."}) {
            std::unique_ptr<TMemData> rows = vardun.Select(pending);
            int count = 0;
            for (rows->First(); !rows->Eof(); rows->Next())
                ++count;
            state << QStringLiteral("%1 : %2").arg(pending).arg(count);
        }
        const QString store = m_app + "demo/Tarnwell.db";
        if (QFile::exists(store)) {
            state << SqliteRows(store, "select Package, Category, count(*) from Tarnwell group by 1, 2 order by 1, 2");
            state << SqliteRows(store, "select Conduit, count(*) from ActLog where Success=1 group by 1 order by 1");
        }
        return state;
    }

    // A digest of every file of both systems.
    QByteArray Systems() const
    {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        QStringList files;
        for (QDirIterator it(m_data, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
            files << it.next();
        files.sort();
        for (const QString& name : files) {
            QFile file(name);
            EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
            hash.addData(name.toUtf8());
            hash.addData(file.readAll());
        }
        return hash.result();
    }

    // For each limit: a run under it on a fresh demo ends cleanly, with one of Codes, and names
    // Cause when it fails, and the run after it ends where one clean cycle ends.
    void Sweep(int resource, const std::vector<rlim_t>& values, const QStringList& causes, const QList<int>& codes)
    {
        const TRun clean = Run();
        ASSERT_EQ(clean.exitCode, 0) << clean.stdErr.toStdString();
        const QStringList cleanState = State();
        int failed = 0;
        for (const rlim_t value : values) {
            SCOPED_TRACE(testing::Message() << "limit " << value);
            MakeDemo(true);
            const TRun limited = Run(resource, value);
            ASSERT_TRUE(limited.finished) << "the run did not end";
            EXPECT_FALSE(limited.signalled) << limited.stdErr.toStdString();
            // The program's own libraries may not even load: the system's loader says so.
            if (limited.exitCode == 127 && limited.stdErr.contains("error while loading shared libraries"))
                continue;
            EXPECT_TRUE(codes.contains(limited.exitCode)) << limited.exitCode << " " << limited.stdErr.toStdString();
            if (limited.exitCode != 0) {
                ++failed;
                bool named = false;
                for (const QString& cause : causes)
                    named = named || limited.stdErr.contains(cause, Qt::CaseInsensitive);
                EXPECT_TRUE(named) << limited.stdErr.toStdString();
                // An unattended run has no window to blame.
                EXPECT_FALSE(limited.stdErr.contains("window system", Qt::CaseInsensitive))
                    << limited.stdErr.toStdString();
            }
            const TRun after = Run();
            EXPECT_EQ(after.exitCode, 0) << after.stdErr.toStdString();
            EXPECT_EQ(State(), cleanState);
        }
        // The limits are low enough to matter.
        EXPECT_GT(failed, 0);
    }

    QTemporaryDir m_dir;
    QString m_app, m_data, m_fonts;
};

} // namespace

// The sanitizers' run-time needs more address space and files than these limits leave.
#if defined(__SANITIZE_ADDRESS__)
#define TW_SKIP_LIMITS_UNDER_SANITIZER() GTEST_SKIP() << "limits of the system do not apply under AddressSanitizer"
#else
#define TW_SKIP_LIMITS_UNDER_SANITIZER() (void)0
#endif

TEST_F(DemoLimits, TooFewOpenFilesAreNamedAndTheNextRunEndsAsOneCleanCycle)
{
    TW_SKIP_LIMITS_UNDER_SANITIZER();
    // From the lowest limit the system's loader starts the program at: too few files for Qt to
    // start, for a plugin, for a post. Short of files a run ends with the code of a limit, or with
    // that of the plugin or the post it stopped.
    Sweep(RLIMIT_NOFILE, {4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24}, {"Too many open files"}, {0, 2, 4, 5, 9});
}

TEST_F(DemoLimits, TooLittleMemoryIsNamedAndTheNextRunEndsAsOneCleanCycle)
{
    TW_SKIP_LIMITS_UNDER_SANITIZER();
    std::vector<rlim_t> values;
    for (rlim_t mb : {140, 150, 160, 170, 180, 200, 230, 250, 262})
        values.push_back(mb * 1024 * 1024);
    Sweep(RLIMIT_AS, values, {"memory", "thread"}, {0, 1, 2, 4, 5, 9});
}

// A library that declares an entity would run without the entity's text: it is refused like one
// that does not compile, before either system is opened. Many attributes on one element are read.
TEST_F(DemoLimits, AScriptLibraryIsReadWhole)
{
    const QByteArray before = Systems();
    const QString library = m_app + "tarnwell.fsx";
    const char* declaring[] = {
        "<!DOCTYPE SCRIPT [<!ENTITY hold SYSTEM \"hold.txt\">]>\n<SCRIPT><MYOB_Invoice_LoadItem>&hold;"
        "</MYOB_Invoice_LoadItem></SCRIPT>",
        "<!DOCTYPE SCRIPT [<!ENTITY hold \"Accept.value = false;\">]>\n<SCRIPT><MYOB_Invoice_LoadItem>&hold;"
        "</MYOB_Invoice_LoadItem></SCRIPT>",
    };
    for (const char* text : declaring) {
        SCOPED_TRACE(text);
        QFile file(library);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        const TRun run = Run();
        EXPECT_EQ(run.exitCode, 8) << run.stdErr.toStdString();
        EXPECT_TRUE(run.stdErr.contains(QDir::toNativeSeparators(library)) && run.stdErr.contains("declares"))
            << run.stdErr.toStdString();
        EXPECT_EQ(Systems(), before);
    }

    QString crowded = "<SCRIPT";
    for (int i = 0; i < 100000; ++i)
        crowded += QStringLiteral(" a%1=\"%1\"").arg(i);
    crowded += "/>";
    QFile file(library);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(crowded.toUtf8());
    file.close();
    const TRun run = Run();
    EXPECT_EQ(run.exitCode, 0) << run.stdErr.toStdString();
}
