// One unattended cycle (tarnwell /PROCESS) over the demo made with 10,000 invoices, as run-demo runs
// it, beside the engines' own cost of the same work in the same run.
//   cycle_s     the program's whole run: start, both connections, the six conduits of the demo
//               (customers, suppliers, invoices, receipts, supplier invoices, cost of goods sold),
//               loads, posts, stamps, links, log
//   bare_s      baseline: vardun_s + import_s
//   vardun_s    the Vardun engine's selects of those rows (cards with contacts, pending invoices
//               with their jobs, labour and part lines, pending receipt batches, pending supplier
//               invoices with their order lines, pending part lines with their products) on an
//               untouched copy of the data folder
//   import_s    the MYOB driver's import of the same sales, payments, purchases, journals and cards: the statements the
//               program sent (from its log), one transaction per document, into an untouched copy
//               of the company file
// Two rounds, each the cycle and then its baseline, give cycle1_s, bare1_s ... (vardun_s and import_s
// the parts of bare_s); also invoices (posted per cycle), invoices_per_s and peak_rss_mb (the
// program's peak resident memory).
// Goal: the cycles at most 3 times their baselines (the ratio counter, over both rounds).
#include "Ado.h"
#include "VardunProvider.h"
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

const int kInvoices = qEnvironmentVariableIntValue("TW_CYCLE_INVOICES") > 0 ? qEnvironmentVariableIntValue("TW_CYCLE_INVOICES") : 10000;

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

bool CopyFolder(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to))
        return false;
    for (const QString& name : QDir(from).entryList(QDir::Files))
        if (!QFile::copy(from + "/" + name, to + "/" + name))
            return false;
    return true;
}

// The program run to its end in Folder: its exit code (-1 when it did not exit), wall time and peak
// resident memory in kilobytes.
struct TRun {
    int exitCode = -1;
    double seconds = 0;
    long peakKb = 0;
};

TRun RunProgram(const QString& folder)
{
    TRun run;
    const QByteArray program = (folder + "tarnwell").toLocal8Bit();
    const char* argv[] = {program.constData(), "/PROCESS", "/PROFILE=demo", nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const QByteArray cwd = folder.toLocal8Bit();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.constData());
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, program.constData(), &actions, nullptr, const_cast<char**>(argv), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return run;
    }
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    run.seconds = Seconds(start);
    posix_spawn_file_actions_destroy(&actions);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.peakKb = usage.ru_maxrss;
    return run;
}

// The log's messages: each starts with its time; a message of several lines continues without.
QStringList LogMessages(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    static const QRegularExpression stamp("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} ");
    QStringList messages;
    for (const QString& line : QString::fromUtf8(f.readAll()).split("\r\n")) {
        if (stamp.match(line).hasMatch())
            messages << line.mid(45);
        else if (!messages.isEmpty())
            messages.last() += "\r\n" + line;
    }
    return messages;
}

// The import statements the program sent, grouped by the document ("Importing <kind> [<record>]")
// each belongs to, in order. Other lines (the driver's warnings, confirmations) fall between rows.
QList<QStringList> ImportDocuments(const QStringList& messages)
{
    QList<QStringList> documents;
    QString current;
    for (const QString& m : messages) {
        if (m.startsWith("Importing ")) {
            if (m != current)
                documents << QStringList();
            current = m;
        } else if (m.startsWith("insert into import_") && !documents.isEmpty()) {
            documents.last() << m;
        }
    }
    return documents;
}

// The records the conduit posted, from the log; -1 when one failed or the conduit did not run.
int Posted(const QStringList& messages, const QString& conduit)
{
    static const QRegularExpression counts("^(.+) : (\\d+) posted, (\\d+) failed");
    for (const QString& m : messages)
        if (const auto match = counts.match(m); match.hasMatch() && match.captured(1) == conduit)
            return match.captured(3).toInt() == 0 ? match.captured(2).toInt() : -1;
    return -1;
}

// The engine's selects of the rows the cycle reads; the seconds they took.
double VardunSelects(const QString& folder)
{
    const auto start = std::chrono::steady_clock::now();
    vardun::TVardunProvider provider;
    provider.Open(folder);
    const QString pending = "posted={} and held#.T.";
    const QString statements[] = {
        "select * from customer where (type=1) order by customerid",
        "select * from contacts where customerid in (select customerid from customer where type=1)",
        "select * from customer where (type=2) order by customerid",
        "select * from contacts where customerid in (select customerid from customer where type=2)",
        "select * from invoices where (posted={}) and (held#.T.) and (date()-invdate>=0) order by invnumber",
        "select * from servcard where servcardid in (select servcardid from invoices where " + pending + ")",
        "select * from time where invnumber in (select invnumber from invoices where " + pending + ")",
        "select sv.*, product.prodtype from sevdetl sv left outer join product on sv.productid = product.productid "
        "where (sv.quote#.t.) and sv.invnumber in (select invnumber from invoices where " + pending + ")",
        "select * from cash where posted={} order by payseq",
        "select * from payment where payseq in (select payseq from cash where posted={})",
        "select * from suppinv where sinvposted={} order by sinvno",
        "select * from ordet where orderno in (select orderno from suppinv where sinvposted={})",
        "select sv.*, product.prodtype from sevdetl sv left outer join product on sv.productid = product.productid "
        "where (sv.posted={}) and (sv.quote#.t.)",
    };
    qint64 rows = 0;
    for (const QString& statement : statements)
        rows += provider.Select(statement)->RecordCount();
    benchmark::DoNotOptimize(rows);
    return Seconds(start);
}

// The driver's import of Documents into Company, one transaction each; the seconds it took, or an
// error text in Error.
double DriverImport(const QString& company, const QList<QStringList>& documents, int expectedSales, QString& error)
{
    Ado::Connection bare;
    bare.Open("Driver={MYOAU1001}; DATABASE={" + company + "}; UID={Administrator}; PWD={}; "
              "SQL_ATTR_AUTOCOMMIT=0; IDENTIFY_BY=CARD_ID;");
    const auto start = std::chrono::steady_clock::now();
    QString sent;
    try {
        for (const QStringList& document : documents) {
            bare.BeginTrans();
            for (const QString& statement : document) {
                sent = statement;
                bare.Execute(statement);
            }
            bare.CommitTrans();
        }
    } catch (const std::exception& e) {
        error = "the bare import failed: " + QString::fromUtf8(e.what()) + " on " + sent;
        return 0;
    }
    const double seconds = Seconds(start);
    Ado::Recordset sales;
    sales.Open("select count(*) as n from sales", &bare);
    if (sales.Fields().Item(0).Value().toInt() != expectedSales)
        error = "the bare import did not write the same sales";
    return seconds;
}

// Two rounds, each the cycle on the demo as made and then the baseline on untouched copies, so
// that both see much the same load of a shared machine.
void BM_DemoCycleBesideTheEnginesOwnWork(benchmark::State& state)
{
    constexpr int kRounds = 2;
    double cycle[kRounds] = {}, vardun[kRounds] = {}, import[kRounds] = {};
    int invoices = 0;
    long peakKb = 0;
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString app = dir.path() + "/app/", data = dir.path() + "/data/", kept = dir.path() + "/kept/";
        QDir().mkpath(app);
        QFile::copy(TW_PROGRAM, app + "tarnwell");
        for (const QString& name : QDir(TW_VARDUN_FILES).entryList(QDir::Files))
            QFile::copy(QString(TW_VARDUN_FILES) + "/" + name, app + name);
        QProcess setup;
        setup.start("bash", {TW_DEMO_SETUP, "--build", TW_BUILD_DIR, "--program-dir", app, "--data-dir", data, "--size",
                             QString::number(kInvoices)});
        if (!setup.waitForFinished(600000) || setup.exitCode() != 0) {
            state.SkipWithError("the demo could not be made");
            return;
        }
        if (!CopyFolder(data + "vardun", kept + "vardun") || !QFile::copy(data + "company.myo", kept + "company.myo")) {
            state.SkipWithError("the demo could not be copied");
            return;
        }
        double measured = 0;
        for (int round = 0; round < kRounds; ++round) {
            // The demo as made: its data, no store, no cache, no log.
            const QString base = dir.path() + QString("/base%1/").arg(round);
            QDir(data + "vardun").removeRecursively();
            QFile::remove(data + "company.myo");
            for (const QString& name : QDir(app + "demo").entryList(QDir::Files))
                if (name != "tarnwell.ini")
                    QFile::remove(app + "demo/" + name);
            QFile::remove(app + "Vardun.cache");
            QFile::remove(app + "tarnwell.log");
            if (!CopyFolder(kept + "vardun", data + "vardun") || !QFile::copy(kept + "company.myo", data + "company.myo")
                || !CopyFolder(kept + "vardun", base + "vardun") || !QFile::copy(kept + "company.myo", base + "company.myo")) {
                state.SkipWithError("the demo could not be restored");
                return;
            }

            const TRun run = RunProgram(app);
            const QStringList messages = LogMessages(app + "tarnwell.log");
            invoices = Posted(messages, "Invoice");
            if (run.exitCode != 0 || invoices <= 0) {
                state.SkipWithError("the cycle failed");
                return;
            }
            cycle[round] = run.seconds;
            peakKb = std::max(peakKb, run.peakKb);
            measured += run.seconds;

            vardun[round] = VardunSelects(base + "vardun/");
            QString error;
            import[round] = DriverImport(base + "company.myo", ImportDocuments(messages), invoices + 5, error);
            if (!error.isEmpty()) {
                state.SkipWithError(error.toStdString().c_str());
                return;
            }
        }
        state.SetIterationTime(measured);
    }
    double cycleSum = 0, bareSum = 0;
    for (int round = 0; round < kRounds; ++round) {
        const QString n = QString::number(round + 1);
        state.counters[("cycle" + n + "_s").toStdString()] = cycle[round];
        state.counters[("bare" + n + "_s").toStdString()] = vardun[round] + import[round];
        state.counters[("vardun" + n + "_s").toStdString()] = vardun[round];
        state.counters[("import" + n + "_s").toStdString()] = import[round];
        cycleSum += cycle[round];
        bareSum += vardun[round] + import[round];
    }
    state.counters["ratio"] = cycleSum / bareSum;
    state.counters["invoices"] = invoices;
    state.counters["invoices_per_s"] = invoices * kRounds / cycleSum;
    state.counters["peak_rss_mb"] = double(peakKb) / 1024;
}

} // namespace

BENCHMARK(BM_DemoCycleBesideTheEnginesOwnWork)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
