/*
 * Forks a child that runs a callback and reports over a pipe. The child writes newline-ended UTF-8
 * lines with ChildSend, and the parent splits them out of a buffer in ReadLine. Kill and Wait reap
 * the child and set the pid to -1, so neither acts twice.
 */
#include "ChildProcess.h"
#include <QByteArray>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

TChildProcess::TChildProcess(const std::function<int(int fd)>& body)
{
    int fds[2];
    if (pipe(fds) != 0)
        return;
    m_pid = fork();
    if (m_pid == 0) {
        close(fds[0]);
        int code = 99;
        try {
            code = body(fds[1]);
        } catch (...) {
            // An exception escaping Body ends the child with code 98 instead of unwinding into the
            // test code the child inherited from the parent.
            code = 98;
        }
        close(fds[1]);
        // _exit skips the atexit handlers and static destructors the child inherited from the
        // parent.
        _exit(code);
    }
    close(fds[1]);
    m_fd = fds[0];
    if (m_pid < 0) {
        close(m_fd);
        m_fd = -1;
    }
}

TChildProcess::~TChildProcess()
{
    if (m_pid > 0)
        Kill();
    if (m_fd >= 0)
        close(m_fd);
}

bool TChildProcess::ReadLine(QString& line, int timeoutMs)
{
    for (;;) {
        // A line already buffered is returned before the pipe is polled, so one read holding
        // several lines serves several calls.
        const int end = m_buffer.indexOf('\n');
        if (end >= 0) {
            line = QString::fromUtf8(m_buffer.left(end));
            m_buffer.remove(0, end + 1);
            return true;
        }
        if (m_fd < 0)
            return false;
        pollfd p{m_fd, POLLIN, 0};
        const int ready = poll(&p, 1, timeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        char chunk[4096];
        const ssize_t n = read(m_fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        m_buffer.append(chunk, n);
    }
}

void TChildProcess::Kill()
{
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGKILL);
    Wait();
}

int TChildProcess::Wait()
{
    if (m_pid <= 0)
        return -1;
    int status = 0;
    while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void ChildSend(int fd, const QString& line)
{
    const QByteArray data = line.toUtf8() + '\n';
    const char* p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        p += n;
        left -= n;
    }
}
