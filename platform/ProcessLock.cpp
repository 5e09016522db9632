#include "ProcessLock.h"
#include <QByteArray>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString ErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The locked file is still the one the name leads to: a holder that was ending may have removed
// it after this process opened it.
bool StillNamed(int fd, const QByteArray& path)
{
    struct stat opened, named;
    return ::fstat(fd, &opened) == 0 && ::stat(path.constData(), &named) == 0 && opened.st_dev == named.st_dev
        && opened.st_ino == named.st_ino;
}
} // namespace

TProcessLock::TProcessLock(const QString& fileName) : m_fileName(fileName)
{
}

TProcessLock::~TProcessLock()
{
    Unlock();
}

TProcessLock::Result TProcessLock::TryLock()
{
    if (IsLocked())
        return Result::Locked;
    m_error.clear();
    const QByteArray path = QFile::encodeName(m_fileName);
    for (int attempt = 0; attempt < 100; ++attempt) {
        int fd = -1;
        do
            fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            m_error = ErrorText(errno);
            return Result::Failed;
        }
        // flock, not fcntl: its lock belongs to this open file, so a second object in the same
        // process is refused as well, and closing another descriptor of the file cannot drop it.
        int rc = -1;
        do
            rc = ::flock(fd, LOCK_EX | LOCK_NB);
        while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            const int error = errno;
            ::close(fd);
            m_error = ErrorText(error);
            return error == EWOULDBLOCK ? Result::HeldElsewhere : Result::Failed;
        }
        if (!StillNamed(fd, path)) {
            ::close(fd);
            continue;
        }
        m_fd = fd;
        const QByteArray id = QByteArray::number(qint64(::getpid())) + '\n';
        if (::ftruncate(fd, 0) == 0) {
            [[maybe_unused]] const ssize_t written = ::pwrite(fd, id.constData(), size_t(id.size()), 0);
        }
        return Result::Locked;
    }
    m_error = QStringLiteral("the lock file keeps being replaced");
    return Result::Failed;
}

void TProcessLock::Unlock()
{
    if (m_fd < 0)
        return;
    // Removed while still locked, so no one can lock the old file after the name is gone.
    ::unlink(QFile::encodeName(m_fileName).constData());
    ::close(m_fd); // drops the lock
    m_fd = -1;
}
