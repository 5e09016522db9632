// Loaded into the program with LD_PRELOAD by the kill tests: it watches every SQLite commit of the
// process (the Vardun data file, the MYOB company file and the program's own store) and ends the
// process with SIGKILL as a commit of a chosen file is about to happen, so a test can stop a post
// at an exact point, with nothing of that transaction kept.
//   TW_KILL_AT=<file name>:<n>   SIGKILL at the n-th commit (from 1) of files of that name
//   TW_KILL_TRACE=<file>         appends the file name of each commit, one a line
// Plain files are watched too, as write() calls and the rename() that puts a file in place:
//   TW_KILL_WRITE=<path>:<n>      SIGKILL at the n-th write into a file whose path starts with
//                                 <path> (a file being saved has a suffix until it is renamed),
//                                 or rename onto that path
#include <atomic>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <list>
#include <mutex>
#include <sqlite3.h>
#include <string>
#include <sys/types.h>
#include <unistd.h>

namespace {

std::atomic<long> g_commits{0};

std::atomic<long> g_writes{0};

struct TKillPoint {
    std::string file;
    long at = 0;
};

TKillPoint ReadKillPoint(const char* variable)
{
    TKillPoint p;
    if (const char* text = std::getenv(variable)) {
        const char* colon = std::strrchr(text, ':');
        if (colon) {
            p.file.assign(text, size_t(colon - text));
            p.at = std::atol(colon + 1);
        }
    }
    return p;
}

const TKillPoint& WriteKillPoint()
{
    static const TKillPoint point = ReadKillPoint("TW_KILL_WRITE");
    return point;
}

void CountWrite()
{
    if (++g_writes == WriteKillPoint().at)
        ::kill(::getpid(), SIGKILL);
}

const TKillPoint& KillPoint()
{
    static const TKillPoint point = [] {
        TKillPoint p;
        if (const char* text = std::getenv("TW_KILL_AT")) {
            const char* colon = std::strrchr(text, ':');
            if (colon) {
                p.file.assign(text, size_t(colon - text));
                p.at = std::atol(colon + 1);
            }
        }
        return p;
    }();
    return point;
}

// The base names the commit hooks are given, kept for the life of the process (a leak checker sees
// them held, not lost): a connection may commit until the program ends.
const char* KeptName(const char* name)
{
    static std::mutex lock;
    static std::list<std::string> names;
    const std::lock_guard<std::mutex> hold(lock);
    for (const std::string& kept : names)
        if (kept == name)
            return kept.c_str();
    return names.emplace_back(name).c_str();
}

// The base name of each connection's file; connections live as long as the process here.
int OnCommit(void* context)
{
    const char* name = static_cast<const char*>(context);
    if (const char* trace = std::getenv("TW_KILL_TRACE")) {
        if (FILE* f = std::fopen(trace, "a")) {
            std::fprintf(f, "%s\n", name);
            std::fclose(f);
        }
    }
    const TKillPoint& point = KillPoint();
    if (point.at > 0 && point.file == name && ++g_commits == point.at)
        ::kill(::getpid(), SIGKILL);
    return 0;
}

} // namespace

extern "C" int sqlite3_open_v2(const char* filename, sqlite3** db, int flags, const char* vfs)
{
    using TOpen = int (*)(const char*, sqlite3**, int, const char*);
    static const TOpen real = reinterpret_cast<TOpen>(dlsym(RTLD_NEXT, "sqlite3_open_v2"));
    const int rc = real(filename, db, flags, vfs);
    if (rc == SQLITE_OK && db && *db && filename && *filename) {
        // The file's own path, also when it was opened by a URI.
        const char* path = sqlite3_db_filename(*db, "main");
        if (!path || !*path)
            path = filename;
        const char* slash = std::strrchr(path, '/');
        sqlite3_commit_hook(*db, OnCommit, const_cast<char*>(KeptName(slash ? slash + 1 : path)));
    }
    return rc;
}

extern "C" ssize_t write(int fd, const void* buffer, size_t count)
{
    using TWrite = ssize_t (*)(int, const void*, size_t);
    static const TWrite real = reinterpret_cast<TWrite>(dlsym(RTLD_NEXT, "write"));
    const TKillPoint& point = WriteKillPoint();
    if (point.at > 0 && count > 0) {
        char link[64], path[PATH_MAX];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        const ssize_t n = ::readlink(link, path, sizeof path - 1);
        if (n > 0) {
            path[n] = '\0';
            // A file being saved may also be an unnamed one in the folder until it is linked in.
            const std::string folder = point.file.substr(0, point.file.rfind('/') + 1);
            if (std::strncmp(path, point.file.c_str(), point.file.size()) == 0
                || (!folder.empty() && std::strncmp(path, (folder + "#").c_str(), folder.size() + 1) == 0))
                CountWrite();
        }
    }
    return real(fd, buffer, count);
}

// A saved file is put in place by a rename, or by a link of an unnamed file (then a rename).
void CountPutInPlace(const char* to)
{
    const TKillPoint& point = WriteKillPoint();
    if (point.at > 0 && to && std::strncmp(to, point.file.c_str(), point.file.size()) == 0)
        CountWrite();
}

extern "C" int rename(const char* from, const char* to)
{
    using TRename = int (*)(const char*, const char*);
    static const TRename real = reinterpret_cast<TRename>(dlsym(RTLD_NEXT, "rename"));
    CountPutInPlace(to);
    return real(from, to);
}

extern "C" int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags)
{
    using TRename = int (*)(int, const char*, int, const char*, unsigned int);
    static const TRename real = reinterpret_cast<TRename>(dlsym(RTLD_NEXT, "renameat2"));
    CountPutInPlace(to);
    return real(fromDir, from, toDir, to, flags);
}

extern "C" int linkat(int fromDir, const char* from, int toDir, const char* to, int flags)
{
    using TLink = int (*)(int, const char*, int, const char*, int);
    static const TLink real = reinterpret_cast<TLink>(dlsym(RTLD_NEXT, "linkat"));
    CountPutInPlace(to);
    return real(fromDir, from, toDir, to, flags);
}
