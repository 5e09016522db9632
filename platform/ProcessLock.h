#pragma once
// An exclusive lock on a file, held by the operating system for as long as this object (and the
// process) lives. The kernel drops it when the process ends however it ends, so a lock left by a
// killed copy never counts, whatever the file holds.
#include <QString>

class TProcessLock {
public:
    enum class Result { Locked, HeldElsewhere, Failed };

    explicit TProcessLock(const QString& fileName);
    ~TProcessLock(); // unlocks
    TProcessLock(const TProcessLock&) = delete;
    TProcessLock& operator=(const TProcessLock&) = delete;

    const QString& FileName() const { return m_fileName; }
    // Never waits. Creates the file when missing and, once locked, writes this process's id into
    // it for a person who looks. Another object of this process on the same file counts as another
    // holder.
    Result TryLock();
    void Unlock(); // removes the file
    bool IsLocked() const { return m_fd >= 0; }
    // Why the last TryLock failed.
    const QString& ErrorString() const { return m_error; }

private:
    QString m_fileName;
    QString m_error;
    int m_fd = -1;
};
