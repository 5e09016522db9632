#pragma once
// Holds a test's child process to the files it has open: no file can be opened any more, or only
// Free more. The limit is set just above the highest descriptor open, and the gaps below it are
// filled.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

inline void LimitOpenFiles(int free = 0)
{
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    int highest = 0;
    for (int fd = 0; fd < 4096; ++fd)
        if (::fcntl(fd, F_GETFD) != -1)
            highest = fd;
    limit.rlim_cur = rlim_t(highest + 1);
    ::setrlimit(RLIMIT_NOFILE, &limit);
    while (::open("/dev/null", O_RDONLY) >= 0) {
    }
    limit.rlim_cur = rlim_t(highest + 1 + free);
    ::setrlimit(RLIMIT_NOFILE, &limit);
}
