#pragma once
// A forked child process for tests that need a second running program: the child runs Body and
// ends with its result; it reports to the parent through lines on a pipe.
#include <QString>
#include <functional>
#include <sys/types.h>

class TChildProcess {
public:
    // Body gets the pipe to write to (ChildSend) and returns the child's exit code.
    explicit TChildProcess(const std::function<int(int fd)>& body);
    ~TChildProcess(); // kills a child that still runs
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    pid_t Pid() const { return m_pid; }
    // The next line from the child; false on end of pipe or after TimeoutMs without a line.
    bool ReadLine(QString& line, int timeoutMs = 10000);
    // SIGKILL, then waits for the child to be gone.
    void Kill();
    // Waits for the child's end; its exit code, or -1 when it did not exit normally.
    int Wait();

private:
    pid_t m_pid = -1;
    int m_fd = -1;
    QByteArray m_buffer;
};

// In the child: one line to the parent.
void ChildSend(int fd, const QString& line);
