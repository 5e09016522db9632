#include "CompanyLock.h"
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace MyobDriver {

QString CompanyLock::LockPath(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return (canonical.isEmpty() ? QFileInfo(path).absoluteFilePath() : canonical) + ".lock";
}

bool CompanyLock::Acquire(const QString& path)
{
    Release();
    // A lock file, not the company file: closing any other descriptor of the company file
    // would drop SQLite's own locks on it.
    const QByteArray lockPath = QFile::encodeName(LockPath(path));
    int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        fd = ::open(lockPath.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return true;
    // flock belongs to the open file, so a second connection in this process is refused too.
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const bool inUse = errno == EWOULDBLOCK;
        ::close(fd);
        return !inUse;
    }
    m_fd = fd;
    return true;
}

void CompanyLock::Release()
{
    if (m_fd < 0)
        return;
    ::close(m_fd);
    m_fd = -1;
}

} // namespace MyobDriver
