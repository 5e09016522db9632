#pragma once
// One connection per company file: an operating-system lock on a lock file beside the company
// file, held from Open to Close. The system drops it when the holder ends, even by a crash.
#include <QString>

namespace MyobDriver {

class CompanyLock {
public:
    // Locks the company file at path (symlinks and relative spellings resolved first). Returns
    // false, holding nothing, when another connection of any process holds it. Where no lock
    // file can be made or locked (a read-only folder, a file system without locks) the
    // connection goes ahead unlocked, as nobody else can lock it there either.
    bool Acquire(const QString& path);
    void Release();
    bool Held() const { return m_fd >= 0; }

    CompanyLock() = default;
    ~CompanyLock() { Release(); }
    CompanyLock(const CompanyLock&) = delete;
    CompanyLock& operator=(const CompanyLock&) = delete;

    // The lock file of a company file.
    static QString LockPath(const QString& path);

private:
    int m_fd = -1;
};

} // namespace MyobDriver
