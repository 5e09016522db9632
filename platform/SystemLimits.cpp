/*
 * Checks that the system will give threads, address space and open files before a library needs
 * them, and turns a refusal into EOutOfResources with the system's reason. Each probe takes the
 * resource briefly and gives it back: threads are started and joined, address space mapped and
 * unmapped, descriptors opened and closed. ReserveWorkerThreads then starts a pool's threads and
 * keeps them, so the pool has no thread left to start later.
 */
#include "SystemLimits.h"
#include "Errors.h"
#include "SystemErrors.h"
#include <QPluginLoader>
#include <QSemaphore>
#include <QThreadPool>
#include <cerrno>
#include <memory>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

// Qt's drawing tasks need little stack; the system's default (8 MB each) would cost the most room.
constexpr uint WorkerStackSize = 512 * 1024;

QString NoThreadText(const QString& purpose, int error)
{
    return QStringLiteral("%1 cannot start: the system refused the program a thread (%2); it is short of memory or "
                          "of threads")
        .arg(purpose, SystemErrorText(error));
}

// Body of the probe threads, which end at once.
void* Idle(void*)
{
    return nullptr;
}

// 0 when the system gives Count threads of the workers' stack at once, else its reason. Only then
// does the pool try: a thread the pool cannot start is one it waits for for ever.
int TryThreads(int count)
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, WorkerStackSize);
    std::vector<pthread_t> started;
    int error = 0;
    // Stops at the first refusal but joins every thread already started, so the probe leaves none
    // behind; the pthread error code, such as EAGAIN, is returned.
    for (int i = 0; i < count && error == 0; ++i) {
        pthread_t thread;
        error = pthread_create(&thread, &attributes, Idle, nullptr);
        if (error == 0)
            started.push_back(thread);
    }
    for (pthread_t thread : started)
        pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    return error;
}

} // namespace

void ReserveWorkerThreads(int count, QThreadPool* pool)
{
    if (!pool)
        pool = QThreadPool::globalInstance();
    // At least one thread, so a count of 0 or less still reserves one.
    count = qMax(1, count);
    const QString purpose = QStringLiteral("Qt's worker threads");
    if (const int error = TryThreads(count))
        throw EOutOfResources(NoThreadText(purpose, error));
    // Set only after the probe passed, so a refusal leaves the pool as it was.
    pool->setStackSize(WorkerStackSize);
    // An expiry of -1 keeps idle threads for ever, so the started ones are never dropped and
    // started again.
    pool->setExpiryTimeout(-1);
    pool->setMaxThreadCount(count);
    // Each task waits until all have begun, so that each runs on a thread of its own.
    struct TState {
        QSemaphore Begun;
        QSemaphore Go;
    };
    // Shared so the semaphores outlive this function while tasks still wait on Go, as after a
    // timeout.
    const auto state = std::make_shared<TState>();
    for (int i = 0; i < count; ++i)
        pool->start([state] {
            state->Begun.release();
            state->Go.acquire();
        });
    // Waits up to 10 seconds for all tasks to begin; Go is released either way so no task stays
    // blocked.
    const bool all = state->Begun.tryAcquire(count, 10000);
    state->Go.release(count);
    // Threads that did not start in time are reported as EAGAIN, the code pthread_create gives
    // when short of threads.
    if (!all)
        throw EOutOfResources(NoThreadText(purpose, EAGAIN));
}

std::thread StartThread(std::function<void()> work, const QString& purpose)
{
    try {
        return std::thread(std::move(work));
    } catch (const std::system_error& e) {
        // std::thread reports a refused thread as system_error whose code holds the errno value.
        throw EOutOfResources(NoThreadText(purpose, e.code().value()));
    }
}

void CheckAddressSpace(size_t bytes, const QString& purpose)
{
    // PROT_NONE with MAP_NORESERVE asks only for address space without committing memory; the
    // mapping is released at once.
    void* room = ::mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (room == MAP_FAILED) {
        const int error = errno;
        throw EOutOfResources(
            QStringLiteral("%1 cannot start: the system refused it memory (%2)").arg(purpose, SystemErrorText(error)));
    }
    ::munmap(room, bytes);
}

void CheckOpenFiles(int count, const QString& purpose)
{
    std::vector<int> taken;
    int error = 0;
    for (int i = 0; i < count && error == 0; ++i) {
        // Each eventfd takes one descriptor without touching the file system.
        const int fd = ::eventfd(0, EFD_CLOEXEC);
        if (fd >= 0)
            taken.push_back(fd);
        else
            error = errno;
    }
    for (const int fd : taken)
        ::close(fd);
    // Only a limit error raises; any other eventfd failure is ignored.
    if (IsLimitError(error))
        throw EOutOfResources(QStringLiteral("%1 cannot start: the system refused it an open file (%2)")
                                  .arg(purpose, SystemErrorText(error)));
}

QObject* LoadQtPlugin(const QString& name, const QString& purpose, QString& error)
{
    QPluginLoader loader(name);
    // On failure only the loader's text tells why, so it is searched for the system's words for a
    // limit.
    if (QObject* instance = loader.instance())
        return instance;
    error = loader.errorString();
    if (NamesLimitError(error))
        throw EOutOfResources(QStringLiteral("%1 cannot be loaded: %2").arg(purpose, error));
    return nullptr;
}
