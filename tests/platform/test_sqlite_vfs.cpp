/*
 * Compares the coalescing VFS from SqliteVfs.h with SQLite's default VFS. TDb wraps one connection
 * on a chosen VFS, where nullptr means the default. Work drives the same transactions, savepoints
 * and rollbacks under each journal and WAL setting in kSettings. The tests compare rows and
 * integrity afterwards, and count write calls through CoalescingSqliteVfsWrites to show one write
 * per journal record or log frame. They also kill a forked writer at random moments to show that
 * committed transactions survive.
 */
#include "SqliteVfs.h"
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <random>
#include <sqlite3.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Owns one connection, closed by the destructor; a failed open is reported through EXPECT_EQ and
// does not stop the test.
struct TDb {
    sqlite3* db = nullptr;
    TDb(const QString& file, const char* vfs)
    {
        EXPECT_EQ(sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, vfs),
                  SQLITE_OK);
    }
    ~TDb() { sqlite3_close(db); }
    int Exec(const std::string& sql) { return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr); }
    // Joins columns with "|" and ends each row with a newline, writing NULL for null values; a row
    // (1, NULL, 900) gives "1|NULL|900\n". If prepare fails, the error message is returned
    // instead, so a comparison shows it.
    std::string Text(const std::string& sql)
    {
        std::string out;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
            return sqlite3_errmsg(db);
        while (sqlite3_step(st) == SQLITE_ROW)
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                const unsigned char* t = sqlite3_column_text(st, i);
                out += t ? reinterpret_cast<const char*>(t) : "NULL";
                out += i + 1 < sqlite3_column_count(st) ? "|" : "\n";
            }
        sqlite3_finalize(st);
        return out;
    }
};

struct TSettings {
    const char* name;
    const char* pragmas;
};

// The labels go to SCOPED_TRACE; cache_size=5 makes pages spill to the file in the middle of a
// transaction, and PERSIST keeps the journal file between transactions.
const TSettings kSettings[] = {
    {"journal, full sync, one holder", "PRAGMA locking_mode=EXCLUSIVE; PRAGMA synchronous=FULL;"},
    {"journal, no sync", "PRAGMA synchronous=OFF;"},
    {"journal, small cache that spills", "PRAGMA cache_size=5; PRAGMA synchronous=NORMAL;"},
    {"journal kept", "PRAGMA journal_mode=PERSIST;"},
    {"log, one holder", "PRAGMA locking_mode=EXCLUSIVE; PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"},
    {"log, shared", "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"},
};

// Rows over many pages, changed, partly rolled back, in several transactions.
void Work(TDb& db, const char* pragmas)
{
    ASSERT_EQ(db.Exec(pragmas), SQLITE_OK);
    ASSERT_EQ(db.Exec("CREATE TABLE t(id INTEGER PRIMARY KEY, n INT, b BLOB)"), SQLITE_OK);
    for (int round = 0; round < 4; ++round) {
        ASSERT_EQ(db.Exec("BEGIN"), SQLITE_OK);
        // Blobs are 900 to 1299 bytes, since i * 37 % 400 ranges over 0..399, so 60 rows per round
        // spread over many pages.
        for (int i = 0; i < 60; ++i)
            ASSERT_EQ(db.Exec("INSERT INTO t(n, b) VALUES(" + std::to_string(round * 100 + i) + ", zeroblob(900 + "
                              + std::to_string(i * 37 % 400) + "))"),
                      SQLITE_OK);
        // The savepoint negates every n and then restores it, so the outer commit must keep only
        // the restored values.
        ASSERT_EQ(db.Exec("SAVEPOINT s; UPDATE t SET n = -n; ROLLBACK TO s; RELEASE s"), SQLITE_OK);
        ASSERT_EQ(db.Exec("UPDATE t SET n = n + 1 WHERE id % 3 = 0; DELETE FROM t WHERE id % 7 = 0"), SQLITE_OK);
        ASSERT_EQ(db.Exec("COMMIT"), SQLITE_OK);
        // This rollback rewrites every blob and then undoes it, so each round ends by playing back
        // many pages.
        ASSERT_EQ(db.Exec("BEGIN; UPDATE t SET b = zeroblob(50); ROLLBACK"), SQLITE_OK);
    }
}

} // namespace

TEST(SqliteVfs, EveryJournalAndLogModeLeavesWhatTheSystemVfsLeaves)
{
    // A null name would open on the default VFS, and the comparison below would compare that VFS
    // with itself.
    ASSERT_NE(CoalescingSqliteVfs(), nullptr);
    for (const TSettings& s : kSettings) {
        SCOPED_TRACE(s.name);
        QTemporaryDir dir;
        const QString ours = dir.filePath("ours.db"), plain = dir.filePath("plain.db");
        {
            // Both files sit in the same directory and get the same work; only the VFS differs.
            TDb a(ours, CoalescingSqliteVfs()), b(plain, nullptr);
            Work(a, s.pragmas);
            Work(b, s.pragmas);
            EXPECT_EQ(a.Text("SELECT id, n, length(b) FROM t ORDER BY id"),
                      b.Text("SELECT id, n, length(b) FROM t ORDER BY id"));
        }
        // Read back by the system VFS alone, after the connections closed.
        TDb a(ours, nullptr), b(plain, nullptr);
        // The file is read through the default VFS after the first connection closed, so only the
        // bytes left on disk are judged.
        EXPECT_EQ(a.Text("PRAGMA integrity_check"), "ok\n");
        const std::string rows = a.Text("SELECT id, n, length(b) FROM t ORDER BY id");
        EXPECT_EQ(rows, b.Text("SELECT id, n, length(b) FROM t ORDER BY id"));
        // Four rounds of rows give far more than 1000 characters, so two empty or equally failing
        // results cannot pass.
        EXPECT_GT(rows.size(), 1000u);
    }
}

TEST(SqliteVfs, AJournalRecordOrALogFrameIsOneWrite)
{
    struct Case {
        const char* name;
        const char* pragmas;
        const char* sidecar; // the journal or log, still there after the commit
        qint64 header; // its bytes before the first record
        qint64 record; // bytes per page
    } cases[] = {
        {"journal", "PRAGMA locking_mode=EXCLUSIVE; PRAGMA synchronous=FULL;", "-journal", 4096, 4096 + 8},
        {"log", "PRAGMA locking_mode=EXCLUSIVE; PRAGMA journal_mode=WAL;", "-wal", 32, 4096 + 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString file = dir.filePath("t.db");
        TDb db(file, CoalescingSqliteVfs());
        // With 4096-byte pages, each record in cases is one page plus its per-page header: 8 bytes
        // in the journal, 24 in the log.
        ASSERT_EQ(db.Exec(std::string("PRAGMA page_size=4096; ") + c.pragmas), SQLITE_OK);
        ASSERT_EQ(db.Exec("CREATE TABLE t(id INTEGER PRIMARY KEY, b BLOB)"), SQLITE_OK);
        ASSERT_EQ(db.Exec("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 200) "
                          "INSERT INTO t SELECT i, zeroblob(2000) FROM k"),
                  SQLITE_OK);
        // Emptying the log first means its size below counts only the update's frames.
        ASSERT_EQ(db.Exec("PRAGMA wal_checkpoint(TRUNCATE)"), SQLITE_OK);
        // The counter covers the whole process, so only its rise across the update is used.
        const unsigned long long before = CoalescingSqliteVfsWrites();
        ASSERT_EQ(db.Exec("UPDATE t SET b = zeroblob(2001)"), SQLITE_OK);
        const unsigned long long writes = CoalescingSqliteVfsWrites() - before;
        // Example: a journal of 4096 + 100 * 4104 bytes gives 100 pages.
        const qint64 pages = (QFileInfo(file + c.sidecar).size() - c.header) / c.record;
        // 200 blobs of 2000 bytes fill close to a hundred 4096-byte pages, so the write bound
        // below is tested on a real volume.
        EXPECT_GT(pages, 90);
        // Apart from the headers, one write per page, where the system VFS makes two or three.
        EXPECT_LE(writes, (unsigned long long)(pages + 4));
    }
}

// A child writes through the VFS and is killed at a random moment; whatever it had committed is
// there afterwards, whole, and the file is sound.
TEST(SqliteVfs, AWriterKilledAtAnyMomentLosesNothingItCommitted)
{
    ASSERT_NE(CoalescingSqliteVfs(), nullptr);
    // A fixed seed repeats the same sleep lengths on every run, so a failure can be reproduced.
    std::mt19937 random(20261214);
    for (const TSettings& s : kSettings) {
        SCOPED_TRACE(s.name);
        QTemporaryDir dir;
        const QString file = dir.filePath("k.db");
        {
            // The schema is made on the default VFS before any child runs; c holds the number of
            // the last committed transaction.
            TDb db(file, nullptr);
            ASSERT_EQ(db.Exec("CREATE TABLE t(id INTEGER PRIMARY KEY, b BLOB); CREATE TABLE c(n INT); "
                              "INSERT INTO c VALUES(0)"),
                      SQLITE_OK);
        }
        // Highest transaction number known to be committed, carried across rounds so each child
        // continues from it.
        int committed = 0;
        for (int round = 0; round < 6; ++round) {
            int fds[2];
            // Each child writes a commit's number into the pipe after COMMIT returns; the parent
            // reads the numbers to know what must survive.
            ASSERT_EQ(pipe(fds), 0);
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                close(fds[0]);
                TDb db(file, CoalescingSqliteVfs());
                // Exit codes 2, 3 and 4 mean the child stopped by itself, which the WIFSIGNALED
                // check reports; otherwise the loop never ends and only the kill stops it.
                if (db.Exec(s.pragmas) != SQLITE_OK)
                    _exit(2);
                // Numbering resumes after committed, so in every transaction the new id equals the
                // counter value.
                for (int i = committed + 1;; ++i) {
                    const std::string n = std::to_string(i);
                    // Each transaction inserts a blob of 3000 to 11999 bytes and rewrites a fifth
                    // of the rows, so commits touch many pages and a kill can land in the middle
                    // of one.
                    if (db.Exec("BEGIN; INSERT INTO t VALUES(" + n + ", randomblob(" + std::to_string(3000 + i % 9000)
                                + ")); UPDATE c SET n = " + n + "; UPDATE t SET b = randomblob(500) WHERE id % 5 = "
                                + std::to_string(i % 5) + "; COMMIT")
                        != SQLITE_OK)
                        _exit(3);
                    // Sent only after COMMIT returned SQLITE_OK, so every number the parent
                    // receives was committed.
                    if (write(fds[1], &i, sizeof i) != sizeof i)
                        _exit(4);
                }
            }
            // With the parent's write end closed, reads reach end of file once the child dies.
            close(fds[1]);
            // Killed some time after its first commit of the round, however busy the machine.
            int first = 0;
            // Blocks until the round's first commit, so the random delay starts while the child is
            // writing.
            if (read(fds[0], &first, sizeof first) == sizeof first)
                committed = first;
            usleep(std::uniform_int_distribution<int>(0, 30000)(random));
            kill(child, SIGKILL);
            int status = 0;
            waitpid(child, &status, 0);
            EXPECT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself with " << WEXITSTATUS(status);
            int last = 0;
            // Drains numbers sent before the kill; the last one is the highest commit reported.
            while (read(fds[0], &last, sizeof last) == sizeof last)
                committed = last;
            close(fds[0]);

            // The default VFS opens whatever journal or log the killed child left, and SQLite
            // recovers from it before the checks.
            TDb db(file, nullptr);
            ASSERT_EQ(db.Text("PRAGMA integrity_check"), "ok\n");
            const int counter = std::stoi(db.Text("SELECT n FROM c"));
            // The commit being written when it died may have made it, never less than was reported.
            EXPECT_GE(counter, committed);
            // At most one more: the transaction in flight at the kill may reach disk without its
            // number reaching the pipe.
            EXPECT_LE(counter, committed + 1);
            // Each transaction adds one row whose id equals its counter value, so count and max id
            // both equal the counter. A lost or half-applied commit breaks the match.
            EXPECT_EQ(db.Text("SELECT count(*), coalesce(max(id), 0) FROM t"),
                      std::to_string(counter) + "|" + std::to_string(counter) + "\n");
            // Keeping the recovered value lets the next child start after a commit that went
            // unreported.
            committed = counter;
        }
        // Fails if no child in this setting managed a single commit.
        EXPECT_GT(committed, 0);
    }
}
