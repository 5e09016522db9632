// Limits of the system (address space, open files) end what needed them with an error that names
// the limit, never with a wait or a crash. Each case runs in a child process, under a limit set
// just above what the child already uses.
#include "Errors.h"
#include "IniFile.h"
#include "OpenFileLimit.h"
#include "SystemErrors.h"
#include "SystemLimits.h"
#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>
#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// The address space in use, in bytes.
rlim_t AddressSpaceInUse()
{
    std::ifstream statm("/proc/self/statm");
    unsigned long long pages = 0;
    statm >> pages;
    return rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE));
}

// Room for a few small allocations, none for a thread's stack or a large reservation.
void LimitAddressSpace()
{
    const rlimit limit{AddressSpaceInUse() + 2 * 1024 * 1024, RLIM_INFINITY};
    ::setrlimit(RLIMIT_AS, &limit);
}

// Ends the child with 0 when Work raises EOutOfResources whose message holds Words; with 1 when it
// raises something else, 2 when it raises nothing.
template <typename F>
[[noreturn]] void ExpectRefusal(F work, const char* words)
{
    try {
        work();
    } catch (const EOutOfResources& e) {
        std::fprintf(stderr, "%s\n", e.Message().toLocal8Bit().constData());
        std::_Exit(e.Message().contains(QString::fromLatin1(words)) ? 0 : 1);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        std::_Exit(1);
    }
    std::_Exit(2);
}

} // namespace

class SystemLimits : public ::testing::Test {
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizer reserves far more address space than any limit here leaves.
        GTEST_SKIP() << "address-space limits do not apply under AddressSanitizer";
#endif
    }
};

TEST_F(SystemLimits, AThreadTheSystemRefusesIsAnErrorThatSaysSo)
{
    EXPECT_EXIT(
        {
            LimitAddressSpace();
            ExpectRefusal([] { StartThread([] {}, QStringLiteral("The test's thread")).join(); },
                          "The test's thread cannot start");
        },
        ::testing::ExitedWithCode(0), "Resource temporarily unavailable|Cannot allocate memory");

    // The pool's threads are refused before the pool is touched, so nothing waits for them.
    EXPECT_EXIT(
        {
            QThreadPool pool;
            LimitAddressSpace();
            ExpectRefusal([&] { ReserveWorkerThreads(4, &pool); }, "cannot start");
        },
        ::testing::ExitedWithCode(0), "");

    EXPECT_EXIT(
        {
            LimitAddressSpace();
            ExpectRefusal([] { CheckAddressSpace(64 * 1024 * 1024, QStringLiteral("The engine")); },
                          "The engine cannot start: the system refused it memory (Cannot allocate memory)");
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(OutOfResources, AreNamedAsSuch)
{
    EXPECT_EQ(ExceptionText(std::bad_alloc()), QStringLiteral("Out of memory (Cannot allocate memory)"));
    EXPECT_TRUE(IsOutOfResources(std::bad_alloc()));
    EXPECT_TRUE(IsOutOfResources(EOutOfResources(QStringLiteral("x"))));
    EXPECT_FALSE(IsOutOfResources(EConvertError(QStringLiteral("x"))));
    EXPECT_EQ(SystemErrorText(EMFILE), QStringLiteral("Too many open files"));
}

// Started once, the pool's threads do all the work given later and no thread is made for it.
TEST_F(SystemLimits, AReservedPoolWorksWithoutMakingThreads)
{
    QThreadPool pool;
    ReserveWorkerThreads(3, &pool);
    EXPECT_EQ(pool.maxThreadCount(), 3);
    EXPECT_EQ(pool.expiryTimeout(), -1);
    std::atomic<int> done{0};
    QSemaphore finished;
    for (int i = 0; i < 100; ++i)
        pool.start([&] {
            ++done;
            finished.release();
        });
    ASSERT_TRUE(finished.tryAcquire(100, 10000));
    EXPECT_EQ(done.load(), 100);
    EXPECT_LE(pool.activeThreadCount(), 3);
}

TEST_F(SystemLimits, FilesThatCannotBeOpenedForTheLimitSaySo)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ini = dir.filePath("settings.ini");
    QFile file(ini);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[General]\r\nPath=x\r\n");
    file.close();

    // Read as empty, the file's keys would all take their defaults.
    EXPECT_EXIT(
        {
            LimitOpenFiles();
            ExpectRefusal([&] { TIniFile settings(ini); }, "Too many open files");
        },
        ::testing::ExitedWithCode(0), "Cannot read INI file");

    // SQLite's "unable to open database file" is followed by the system's reason.
    EXPECT_EXIT(
        {
            LimitOpenFiles();
            sqlite3* db = nullptr;
            const int rc = sqlite3_open_v2(QFile::encodeName(dir.filePath("store.db")).constData(), &db,
                                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
            const QString text = SqliteErrorText(db, rc);
            std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
            std::_Exit(rc != SQLITE_OK && text.contains("(Too many open files)") ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "unable to open database file");

    // A file that exists but is not readable still reads as empty, as before.
    QFile::setPermissions(ini, QFileDevice::WriteOwner);
    if (::geteuid() != 0) {
        TIniFile settings(ini);
        EXPECT_EQ(settings.ReadString("General", "Path", "default"), "default");
    }
}

// Qt's own loaders say only that a plugin is not there, or end the program when it is the window
// system's. Here each says that the system refused it a file, with no descriptor left at all, so
// whatever else the program does at the time cannot change the outcome.
TEST_F(SystemLimits, APluginOrLibraryTheSystemRefusesFilesForSaysSo)
{
    const QString driver = QStringLiteral("sqldrivers/qsqlite");
    EXPECT_EXIT(
        {
            LimitOpenFiles();
            ExpectRefusal(
                [&] {
                    QString error;
                    LoadQtPlugin(driver, QStringLiteral("Qt's SQLite driver"), error);
                },
                "Qt's SQLite driver cannot be loaded: ");
        },
        ::testing::ExitedWithCode(0), "Too many open files");
    EXPECT_EXIT(
        {
            LimitOpenFiles();
            ExpectRefusal([] { CheckOpenFiles(1, QStringLiteral("The window system")); },
                          "The window system cannot start: the system refused it an open file (Too many open files)");
        },
        ::testing::ExitedWithCode(0), "");

    // With files to spare the plugin loads and the check keeps none of them; a plugin that is not
    // there is a failure of its own, not a limit.
    const auto open = [] {
        int count = 0;
        for (int fd = 0; fd < 4096; ++fd)
            count += ::fcntl(fd, F_GETFD) != -1;
        return count;
    };
    const int before = open();
    EXPECT_NO_THROW(CheckOpenFiles(8, QStringLiteral("The window system")));
    EXPECT_EQ(open(), before);
    QString error;
    EXPECT_NE(LoadQtPlugin(driver, QStringLiteral("Qt's SQLite driver"), error), nullptr) << error.toStdString();
    EXPECT_EQ(LoadQtPlugin(QStringLiteral("sqldrivers/tw_no_such_driver"), QStringLiteral("No driver"), error),
              nullptr);
    EXPECT_FALSE(error.isEmpty());
}
