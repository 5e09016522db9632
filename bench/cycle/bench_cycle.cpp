// One unattended cycle (tarnwell /PROCESS) over the demo made with 10,000 invoices, as run-demo runs
// it, beside baselines of the same work measured in the same run.
//   cycle_s     the program's whole run: start, both connections, the six conduits of the demo
//               (customers, suppliers, invoices, receipts, supplier invoices, cost of goods sold),
//               loads, posts, stamps, links, log
//   bare_s      baseline through the peers' own engines: vardun_s + import_s
//   vardun_s    the Vardun engine's selects of those rows (cards with contacts, pending invoices
//               with their jobs, labour and part lines, pending receipt batches, pending supplier
//               invoices with their order lines, pending part lines with their products) on an
//               untouched copy of the data folder
//   import_s    the MYOB driver's import of the same sales, payments, purchases, journals and cards: the statements the
//               program sent (from its log), one transaction per document, into an untouched copy
//               of the company file
//   plain_s     the plain baseline: plain_read_s + plain_write_s, through the SQLite C API alone
//   plain_read_s   the same selects, compiled beforehand, stepped on vardun.db and every column read
//   plain_write_s  the same rows the program sent, inserted with prepared statements into tables of
//               the same columns in an untouched copy of the company file, one transaction per
//               document, with the company file's own journal and synchronous settings
// Two rounds, each the cycle and then its baselines, give cycle1_s, bare1_s, plain1_s ...; also
// invoices (posted per cycle), invoices_per_s, peak_rss_mb (the program's peak resident memory),
// ratio (cycles over bare baselines) and plain_ratio (cycles over plain baselines). On a shared
// machine others' load only ever adds time, so plain_ratio_best sets the faster cycle beside the
// faster plain baseline; cycle_cpu1_s, plain_cpu1_s ... and plain_cpu_ratio are the processor time
// each used, which others' load on the machine disturbs far less than the wall time.
// Then, unless TW_CYCLE_EXTRA=0, on the data the last round left:
//   idle_s      a run that posts nothing (every link made, the history of the rounds)
//   start_s     the program's start and connect with no conduit selected (baseline of idle_s);
//               idle_ratio = idle_s / start_s
//   nodebug1_s, debug1_s ...  two pairs of cycles on the demo as made, [General] Debug off then
//               on; debug_ratio = the debug-on cycles / the debug-off ones
//   idle_history_s  the idle run again after TW_CYCLE_HISTORY (100 by default) more idle runs, each
//               one more session in the history; idle_history_ratio = idle_history_s / start_s, and
//               history_growth = idle_history_s / idle_s (1 when the history costs nothing)
//   idle_rss_mb, start_rss_mb  the peak resident memory of those two runs; kb_per_invoice =
//               (peak_rss_mb - start_rss_mb) per posted invoice: the cycle's memory above the
//               program that has nothing to do
// Peak memory is the program's own when time(1) is installed (/usr/bin/time); without it a spawned
// child reports at least this process's own peak.
// TW_BENCH_DIR: the folder for the demo and its copies (a memory file system such as /dev/shm),
// else the system's temporary folder. TW_CYCLE_INVOICES: the demo's size (10,000 by default).
// Goals: plain_ratio at most 4 on a memory file system and 2 on disk; idle_ratio at most 3;
// kb_per_invoice at most 3; debug_ratio at most 1.15.
#include "Ado.h"
#include "SqlParser.h"
#include "VardunEngine.h"
#include "VardunProvider.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <ctime>
#include <map>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

const int kInvoices = qEnvironmentVariableIntValue("TW_CYCLE_INVOICES") > 0
    ? qEnvironmentVariableIntValue("TW_CYCLE_INVOICES")
    : 10000;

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
// resident memory in kilobytes, and the processor time it used (user and system, its own children
// included).
struct TRun {
    int exitCode = -1;
    double seconds = 0;
    long peakKb = 0;
    double cpuSeconds = 0;
};

double CpuSeconds(const timeval& user, const timeval& system)
{
    return double(user.tv_sec + system.tv_sec) + double(user.tv_usec + system.tv_usec) / 1e6;
}

// This process's processor time, all its threads: the plain baselines run in it, on one.
double OwnCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

TRun RunProgram(const QString& folder)
{
    TRun run;
    const QByteArray program = (folder + "tarnwell").toLocal8Bit();
    // A spawned child's peak memory starts out as this process's own, which holds the baselines'
    // rows; time(1), when there, reports the program's own peak.
    const QByteArray timer = "/usr/bin/time", peakFile = (folder + "peak.kb").toLocal8Bit();
    const bool timed = QFileInfo(QString::fromLatin1(timer)).isExecutable();
    std::vector<const char*> argv;
    if (timed)
        argv = {timer.constData(), "-q", "-f", "%M", "-o", peakFile.constData()};
    argv.insert(argv.end(), {program.constData(), "/PROCESS", "/PROFILE=demo", nullptr});
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const QByteArray cwd = folder.toLocal8Bit();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.constData());
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv.data()), environ) != 0) {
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
    run.cpuSeconds = CpuSeconds(usage.ru_utime, usage.ru_stime);
    if (timed) {
        QFile peak(QString::fromLocal8Bit(peakFile));
        if (peak.open(QIODevice::ReadOnly))
            run.peakKb = QString::fromLatin1(peak.readAll()).trimmed().split('\n').last().toLong();
        peak.close();
        peak.remove();
    }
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
// A sale names its record once per statement; a journal is sent whole in one statement, and the
// entries of one job line read alike, so each journal statement is a document of its own.
QList<QStringList> ImportDocuments(const QStringList& messages)
{
    QList<QStringList> documents;
    QString current;
    bool whole = false;
    for (const QString& m : messages) {
        if (m.startsWith("Importing ")) {
            if (m != current || whole)
                documents << QStringList();
            current = m;
            whole = false;
        } else if (m.startsWith("insert into import_") && !documents.isEmpty()) {
            documents.last() << m;
            whole = m.startsWith("insert into import_transaction_journals");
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

// The driver's import of Documents into Company, one transaction each; the seconds it took, or an
// error text in Error.
double DriverImport(const QString& company, const QList<QStringList>& documents, int expectedSales, QString& error)
{
    Ado::Connection bare;
    bare.Open("Driver={MYOAU1001}; DATABASE={" + company
              + "}; UID={Administrator}; PWD={}; "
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

const QStringList& PendingSelects()
{
    static const QString pending = "posted={} and held#.T.";
    static const QStringList statements = {
        "select * from customer where (type=1) order by customerid",
        "select * from contacts where customerid in (select customerid from customer where type=1)",
        "select * from customer where (type=2) order by customerid",
        "select * from contacts where customerid in (select customerid from customer where type=2)",
        "select * from invoices where (posted={}) and (held#.T.) and (date()-invdate>=0) order by invnumber",
        "select * from servcard where servcardid in (select servcardid from invoices where " + pending + ")",
        "select * from time where invnumber in (select invnumber from invoices where " + pending + ")",
        "select sv.*, product.prodtype from sevdetl sv left outer join product on sv.productid = product.productid "
        "where (sv.quote#.t.) and sv.invnumber in (select invnumber from invoices where "
            + pending + ")",
        "select * from cash where posted={} order by payseq",
        "select * from payment where payseq in (select payseq from cash where posted={})",
        "select * from suppinv where sinvposted={} order by sinvno",
        "select * from ordet where orderno in (select orderno from suppinv where sinvposted={})",
        "select sv.*, product.prodtype from sevdetl sv left outer join product on sv.productid = product.productid "
        "where (sv.posted={}) and (sv.quote#.t.)",
    };
    return statements;
}

// The engine's selects of the rows the cycle reads; the seconds they took.
double VardunSelects(const QString& folder)
{
    const auto start = std::chrono::steady_clock::now();
    vardun::TVardunProvider provider;
    provider.Open(folder);
    qint64 rows = 0;
    for (const QString& statement : PendingSelects())
        rows += provider.Select(statement)->RecordCount();
    benchmark::DoNotOptimize(rows);
    return Seconds(start);
}

// The same selects as SQLite text, compiled before the clock starts, then prepared, stepped and
// every column of every row read through the C API alone; the seconds that took, and in Cpu the
// processor time.
double PlainRead(const QString& folder, QString& error, double& cpu)
{
    vardun::TVardunEngine engine;
    engine.Open(folder);
    struct TCompiled {
        QString sql;
        std::vector<QVariant> params;
    };
    std::vector<TCompiled> compiled;
    for (const QString& text : PendingSelects()) {
        const vardun::TStatement statement = vardun::ParseStatement(text);
        vardun::TCompiler compiler(engine, false);
        std::vector<TVfpColumn> columns;
        TCompiled c;
        c.sql = compiler.Select(*statement.Query, columns);
        c.params = compiler.Params;
        compiled.push_back(std::move(c));
    }
    sqlite3* db = engine.Handle();
    const double cpuStart = OwnCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    qint64 rows = 0, bytes = 0;
    for (TCompiled& c : compiled) {
        const QByteArray sql = c.sql.toUtf8();
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK) {
            error = "the plain read failed: " + QString::fromUtf8(sqlite3_errmsg(db));
            return 0;
        }
        c.params.resize(size_t(sqlite3_bind_parameter_count(st)));
        engine.BindAll(st, c.params);
        const int n = sqlite3_column_count(st);
        while (sqlite3_step(st) == SQLITE_ROW) {
            ++rows;
            for (int i = 0; i < n; ++i) {
                switch (sqlite3_column_type(st, i)) {
                case SQLITE_INTEGER: bytes += sqlite3_column_int64(st, i) != 0; break;
                case SQLITE_FLOAT: bytes += sqlite3_column_double(st, i) != 0; break;
                case SQLITE_NULL: break;
                default: benchmark::DoNotOptimize(sqlite3_column_text(st, i)); bytes += sqlite3_column_bytes(st, i);
                }
            }
        }
        sqlite3_finalize(st);
    }
    benchmark::DoNotOptimize(rows);
    benchmark::DoNotOptimize(bytes);
    cpu = OwnCpuSeconds() - cpuStart;
    return Seconds(start);
}

// The rows of the program's import statements, parsed before the clock starts, inserted into
// plain tables of the same columns in Company, one transaction per document, through the C API
// alone; the seconds that took, and in Cpu the processor time. The company file keeps its own
// journal and synchronous settings.
double PlainWrite(const QString& company, const QList<QStringList>& documents, QString& error, double& cpu)
{
    std::vector<std::vector<MyobDriver::SqlInsert>> parsed;
    try {
        for (const QStringList& document : documents) {
            parsed.emplace_back();
            for (const QString& statement : document)
                parsed.back().push_back(MyobDriver::ParseInsert(statement));
        }
    } catch (const std::exception& e) {
        error = "the plain write could not parse the program's rows: " + QString::fromUtf8(e.what());
        return 0;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(company.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        error = "the plain write could not open the company file";
        sqlite3_close(db);
        return 0;
    }
    // Tables of the same columns, made before the clock starts.
    std::map<QString, QStringList> tables;
    for (const auto& document : parsed)
        for (const MyobDriver::SqlInsert& insert : document)
            tables.emplace("plain_" + insert.table.toLower(), insert.columns);
    for (const auto& [table, columns] : tables) {
        const QByteArray sql = ("create table " + table + " (" + columns.join(", ") + ")").toUtf8();
        if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
            error = "the plain write could not make its tables: " + QString::fromUtf8(sqlite3_errmsg(db));
            sqlite3_close(db);
            return 0;
        }
    }
    const double cpuStart = OwnCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    std::map<QString, sqlite3_stmt*> statements;
    auto fail = [&] {
        error = "the plain write failed: " + QString::fromUtf8(sqlite3_errmsg(db));
        for (auto& [key, st] : statements)
            sqlite3_finalize(st);
        sqlite3_close(db);
        return 0.0;
    };
    for (const auto& document : parsed) {
        if (sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
            return fail();
        for (const MyobDriver::SqlInsert& insert : document) {
            const QString table = "plain_" + insert.table.toLower();
            const QString key = table + "/" + insert.columns.join(",");
            sqlite3_stmt*& st = statements[key];
            if (!st) {
                QStringList marks;
                for (int i = 0; i < insert.columns.size(); ++i)
                    marks << "?";
                const QByteArray sql = ("insert into " + table + " (" + insert.columns.join(", ") + ") values ("
                                        + marks.join(",") + ")")
                                           .toUtf8();
                if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK)
                    return fail();
            }
            for (const QVariantList& row : insert.rows) {
                for (int i = 0; i < row.size(); ++i) {
                    const QVariant& v = row[i];
                    if (v.isNull()) {
                        sqlite3_bind_null(st, i + 1);
                    } else if (v.typeId() == QMetaType::LongLong) {
                        sqlite3_bind_int64(st, i + 1, v.toLongLong());
                    } else if (v.typeId() == QMetaType::Double) {
                        sqlite3_bind_double(st, i + 1, v.toDouble());
                    } else {
                        const QByteArray text = v.toString().toUtf8();
                        sqlite3_bind_text(st, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
                    }
                }
                if (sqlite3_step(st) != SQLITE_DONE)
                    return fail();
                sqlite3_reset(st);
            }
        }
        if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            return fail();
    }
    for (auto& [key, st] : statements)
        sqlite3_finalize(st);
    const double seconds = Seconds(start);
    cpu = OwnCpuSeconds() - cpuStart;
    sqlite3_close(db);
    return seconds;
}

// The program's profile settings with Debug and the conduits' lines as given; the old text.
QByteArray SetProfile(const QString& ini, bool debug, bool conduits)
{
    QFile f(ini);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray old = f.readAll();
    f.close();
    QByteArray text = old;
    text.replace("Debug=1", debug ? "Debug=1" : "Debug=0");
    if (!conduits) {
        text.replace("=1\r\n", "=0\r\n");
        if (debug)
            text.replace("Debug=0", "Debug=1");
    }
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(text);
    return old;
}

void RestoreProfile(const QString& ini, const QByteArray& text)
{
    QFile f(ini);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(text);
}

// Two rounds, each the cycle on the demo as made and then the baselines on untouched copies, so
// that all see much the same load of a shared machine.
void BM_DemoCycleBesideTheEnginesOwnWork(benchmark::State& state)
{
    constexpr int kRounds = 2;
    double cycle[kRounds] = {}, vardun[kRounds] = {}, import[kRounds] = {}, plainRead[kRounds] = {},
           plainWrite[kRounds] = {}, cycleCpu[kRounds] = {}, plainCpu[kRounds] = {};
    constexpr int kDebugPairs = 2;
    double noDebug[kDebugPairs] = {}, withDebug[kDebugPairs] = {};
    double idle = 0, startOnly = 0, idleHistory = 0;
    const int history = qEnvironmentVariable("TW_CYCLE_HISTORY", "100").toInt();
    long idleKb = 0, startKb = 0;
    const bool extra = qEnvironmentVariable("TW_CYCLE_EXTRA") != "0";
    int invoices = 0;
    long peakKb = 0;
    for (auto _ : state) {
        const QString benchDir = qEnvironmentVariable("TW_BENCH_DIR");
        QTemporaryDir dir(benchDir.isEmpty() ? QDir::tempPath() + "/cycle_bench-XXXXXX"
                                             : benchDir + "/cycle_bench-XXXXXX");
        const QString app = dir.path() + "/app/", data = dir.path() + "/data/", kept = dir.path() + "/kept/";
        QDir().mkpath(app);
        QFile::copy(TW_PROGRAM, app + "tarnwell");
        for (const QString& name : QDir(TW_VARDUN_FILES).entryList(QDir::Files))
            QFile::copy(QString(TW_VARDUN_FILES) + "/" + name, app + name);
        QProcess setup;
        setup.start("bash",
                    {TW_DEMO_SETUP, "--build", TW_BUILD_DIR, "--program-dir", app, "--data-dir", data, "--size",
                     QString::number(kInvoices)});
        if (!setup.waitForFinished(3600000) || setup.exitCode() != 0) {
            state.SkipWithError("the demo could not be made");
            return;
        }
        if (!CopyFolder(data + "vardun", kept + "vardun") || !QFile::copy(data + "company.myo", kept + "company.myo")) {
            state.SkipWithError("the demo could not be copied");
            return;
        }
        // The demo as made: its data, no store, no cache, no log.
        auto restore = [&](const QString& base) {
            QDir(data + "vardun").removeRecursively();
            QFile::remove(data + "company.myo");
            for (const QString& name : QDir(app + "demo").entryList(QDir::Files))
                if (name != "tarnwell.ini")
                    QFile::remove(app + "demo/" + name);
            QFile::remove(app + "Vardun.cache");
            QFile::remove(app + "tarnwell.log");
            return CopyFolder(kept + "vardun", data + "vardun")
                && QFile::copy(kept + "company.myo", data + "company.myo")
                && (base.isEmpty()
                    || (CopyFolder(kept + "vardun", base + "vardun")
                        && QFile::copy(kept + "company.myo", base + "company.myo")
                        && CopyFolder(kept + "vardun", base + "plain/vardun")
                        && QFile::copy(kept + "company.myo", base + "plain/company.myo")));
        };
        double measured = 0;
        for (int round = 0; round < kRounds; ++round) {
            const QString base = dir.path() + QString("/base%1/").arg(round);
            if (!restore(base)) {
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
            cycleCpu[round] = run.cpuSeconds;
            peakKb = std::max(peakKb, run.peakKb);
            measured += run.seconds;

            const QList<QStringList> documents = ImportDocuments(messages);
            // The baselines commit once per document, as the cycle commits once per posted record.
            if (documents.size() != Posted(messages, "Processing cycle ended")) {
                state.SkipWithError("the log's import statements do not match the records posted");
                return;
            }
            vardun[round] = VardunSelects(base + "vardun/");
            QString error;
            import[round] = DriverImport(base + "company.myo", documents, invoices + 5, error);
            double readCpu = 0, writeCpu = 0;
            if (error.isEmpty())
                plainRead[round] = PlainRead(base + "plain/vardun/", error, readCpu);
            if (error.isEmpty())
                plainWrite[round] = PlainWrite(base + "plain/company.myo", documents, error, writeCpu);
            plainCpu[round] = readCpu + writeCpu;
            if (!error.isEmpty()) {
                state.SkipWithError(error.toStdString().c_str());
                return;
            }
            QDir(base).removeRecursively();
        }
        if (extra) {
            const QString ini = app + "demo/tarnwell.ini";
            // The last round's data: everything linked, nothing left to post.
            const TRun idleRun = RunProgram(app);
            const QByteArray profile = SetProfile(ini, true, false);
            const TRun startRun = RunProgram(app);
            RestoreProfile(ini, profile);
            for (int run = 0; run < history; ++run) {
                if (RunProgram(app).exitCode != 0) {
                    state.SkipWithError("an idle run of the history failed");
                    return;
                }
            }
            const TRun historyRun = RunProgram(app);
            idleHistory = historyRun.seconds;
            if (!restore({})) {
                state.SkipWithError("the demo could not be restored");
                return;
            }
            // Debug off and on one after the other, each on the demo as made, so that both see the
            // same load; a single run either way swings by a tenth on a shared machine.
            for (int pair = 0; pair < kDebugPairs; ++pair) {
                SetProfile(ini, false, true);
                const TRun quietRun = RunProgram(app);
                RestoreProfile(ini, profile);
                const bool quietRestored = restore({});
                const TRun loudRun = RunProgram(app);
                if (quietRun.exitCode != 0 || loudRun.exitCode != 0 || !quietRestored
                    || (pair + 1 < kDebugPairs && !restore({}))) {
                    state.SkipWithError("a debug-off or debug-on run failed");
                    return;
                }
                noDebug[pair] = quietRun.seconds;
                withDebug[pair] = loudRun.seconds;
            }
            if (idleRun.exitCode != 0 || startRun.exitCode != 0) {
                state.SkipWithError("an idle or start-only run failed");
                return;
            }
            idle = idleRun.seconds;
            idleKb = idleRun.peakKb;
            startKb = startRun.peakKb;
            startOnly = startRun.seconds;
        }
        state.SetIterationTime(measured);
    }
    double cycleSum = 0, bareSum = 0, plainSum = 0, cycleCpuSum = 0, plainCpuSum = 0;
    double cycleBest = cycle[0], plainBest = plainRead[0] + plainWrite[0];
    for (int round = 0; round < kRounds; ++round) {
        const std::string n = std::to_string(round + 1);
        state.counters["cycle" + n + "_s"] = cycle[round];
        state.counters["bare" + n + "_s"] = vardun[round] + import[round];
        state.counters["vardun" + n + "_s"] = vardun[round];
        state.counters["import" + n + "_s"] = import[round];
        state.counters["plain" + n + "_s"] = plainRead[round] + plainWrite[round];
        state.counters["plain_read" + n + "_s"] = plainRead[round];
        state.counters["plain_write" + n + "_s"] = plainWrite[round];
        state.counters["cycle_cpu" + n + "_s"] = cycleCpu[round];
        state.counters["plain_cpu" + n + "_s"] = plainCpu[round];
        cycleCpuSum += cycleCpu[round];
        plainCpuSum += plainCpu[round];
        cycleBest = std::min(cycleBest, cycle[round]);
        plainBest = std::min(plainBest, plainRead[round] + plainWrite[round]);
        cycleSum += cycle[round];
        bareSum += vardun[round] + import[round];
        plainSum += plainRead[round] + plainWrite[round];
    }
    state.counters["ratio"] = cycleSum / bareSum;
    state.counters["plain_ratio"] = cycleSum / plainSum;
    state.counters["plain_ratio_best"] = cycleBest / plainBest;
    state.counters["plain_cpu_ratio"] = cycleCpuSum / plainCpuSum;
    state.counters["invoices"] = invoices;
    state.counters["invoices_per_s"] = invoices * kRounds / cycleSum;
    state.counters["peak_rss_mb"] = double(peakKb) / 1024;
    if (extra) {
        state.counters["idle_s"] = idle;
        state.counters["start_s"] = startOnly;
        state.counters["idle_ratio"] = idle / startOnly;
        state.counters["idle_history_s"] = idleHistory;
        state.counters["idle_history_ratio"] = idleHistory / startOnly;
        state.counters["history_growth"] = idleHistory / idle;
        double quietSum = 0, loudSum = 0;
        for (int pair = 0; pair < kDebugPairs; ++pair) {
            const std::string n = std::to_string(pair + 1);
            state.counters["nodebug" + n + "_s"] = noDebug[pair];
            state.counters["debug" + n + "_s"] = withDebug[pair];
            quietSum += noDebug[pair];
            loudSum += withDebug[pair];
        }
        state.counters["debug_ratio"] = loudSum / quietSum;
        state.counters["idle_rss_mb"] = double(idleKb) / 1024;
        state.counters["start_rss_mb"] = double(startKb) / 1024;
        state.counters["kb_per_invoice"] = invoices > 0 ? double(peakKb - startKb) / invoices : 0;
    }
}

} // namespace

BENCHMARK(BM_DemoCycleBesideTheEnginesOwnWork)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
