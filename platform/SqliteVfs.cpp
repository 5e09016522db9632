/*
 * Wraps SQLite's default VFS so that small writes to a main rollback journal or a write-ahead log
 * are held in a per-file buffer until the rest of their record arrives, then passed down as one
 * write. Each TFile sits in front of the real file's storage, which Open places right after it in
 * the block SQLite allocates. At most one file holds parts at a time, named by g_holder. Most file
 * and VFS calls run Settle first, which writes those parts under g_mutex. A failed deferred write
 * is kept in its owner's Failed and reported by that file's next Write or SettleFor call.
 */
#include "SqliteVfs.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <sqlite3.h>
#include <vector>

namespace {

// Name under which Register adds the VFS to SQLite's list, and which CoalescingSqliteVfs hands
// back for sqlite3_open_v2.
constexpr const char* kVfsName = "tw-coalescing";
// Smaller writes are record parts (page numbers, checksums, frame and log headers); pages are
// never smaller than this.
constexpr int kMinPage = 512;
// Cap on the bytes a log may gather before its page: Continues takes a small write only while the
// total stays within 64, and Open reserves this much above 8192.
constexpr int kMaxLogHeaders = 64;

// Chosen in Open from the open flags: the main journal, a write-ahead log, or anything else as
// Database, whose writes are never held.
enum class TKind { Database, Journal, Log };

struct TFile {
    sqlite3_file Base; // first: SQLite sees this struct as its sqlite3_file
    // The default VFS's file, stored in the szOsFile bytes that follow this struct (see Open and
    // Register).
    sqlite3_file* Real;
    TKind Kind;
    std::atomic<int> Failed; // a held part that could not be written: the file's next call fails
    std::vector<char>* Held; // journals and logs only: the parts not yet written
    // File offset of the first held byte; a new write joins the record only when it starts at
    // HeldAt plus the held size.
    sqlite3_int64 HeldAt;
    // Writes gathered so far; in a journal 1 is the page number, 2 the page, 3 the checksum.
    int HeldParts;
};

// The default VFS found by Register; every call not changed here goes straight to it.
sqlite3_vfs* g_real = nullptr;
sqlite3_vfs g_vfs;
sqlite3_io_methods g_methods;
// Guards each TFile's Held buffer and changes of g_holder; Write takes it for journals and logs,
// Settle only when a holder is set.
std::mutex g_mutex;
// The one file with parts held back: every call through this VFS writes them first.
std::atomic<TFile*> g_holder{nullptr};
// Counts writes passed down for journals and logs, whether single or coalesced; database writes
// are not counted.
std::atomic<unsigned long long> g_writes{0};

// Valid only on a file this VFS opened: the cast relies on Base being TFile's first member.
sqlite3_file* Real(sqlite3_file* f)
{
    return reinterpret_cast<TFile*>(f)->Real;
}

const sqlite3_io_methods* RealMethods(sqlite3_file* f)
{
    return Real(f)->pMethods;
}

// Under g_mutex.
int WriteHeld(TFile* f)
{
    // Passes the whole record down in one xWrite at HeldAt and empties the buffer even when the
    // write fails, so the record is dropped rather than retried. The error goes into Failed for
    // the owner's next call, and g_holder is cleared only if it still names this file.
    std::vector<char>& held = *f->Held;
    if (held.empty())
        return SQLITE_OK;
    ++g_writes;
    int rc = f->Real->pMethods->xWrite(f->Real, held.data(), int(held.size()), f->HeldAt);
    held.clear();
    f->HeldParts = 0;
    if (g_holder.load(std::memory_order_relaxed) == f)
        g_holder.store(nullptr, std::memory_order_release);
    if (rc != SQLITE_OK)
        f->Failed.store(rc);
    return rc;
}

// Writes whatever is held, whichever file holds it, before a call proceeds.
int Settle()
{
    // The unlocked check lets calls with nothing held skip the mutex; the holder is read again
    // under the lock because another thread may have written it in between.
    if (!g_holder.load(std::memory_order_acquire))
        return SQLITE_OK;
    std::lock_guard<std::mutex> lock(g_mutex);
    TFile* holder = g_holder.load(std::memory_order_relaxed);
    return holder ? WriteHeld(holder) : SQLITE_OK;
}

int SettleFor(sqlite3_file* file)
{
    const int rc = Settle();
    if (rc != SQLITE_OK)
        return rc;
    // A held part of this file that failed while another file's call wrote it: said once, here.
    std::atomic<int>& failed = reinterpret_cast<TFile*>(file)->Failed;
    // Reads first so the common case makes no store; exchange hands the code back and clears it in
    // one step, so only one call gets it.
    return failed.load(std::memory_order_relaxed) == SQLITE_OK ? SQLITE_OK : failed.exchange(SQLITE_OK);
}

// Whether a write of amt bytes may start a record held back.
bool Starts(const TFile* f, int amt)
{
    // A journal record begins with its 4-byte page number; in a log any write smaller than a page,
    // such as the 32-byte log header or a 24-byte frame header, begins one.
    return f->Kind == TKind::Journal ? amt == 4 : amt < kMinPage;
}

// Whether a write of amt bytes right after the held ones belongs to the same record.
bool Continues(const TFile* f, int amt)
{
    if (f->Kind == TKind::Journal)
        return f->HeldParts == 1 ? amt >= kMinPage : amt == 4;
    // In a log, small parts may gather up to 64 bytes before the page: a 32-byte log header then a
    // 24-byte frame header makes 56 and is taken, and a 4096-byte page then completes one
    // 4152-byte write.
    return amt >= kMinPage || int(f->Held->size()) + amt <= kMaxLogHeaders;
}

// Whether the record is whole: a journal's checksum after its page, a log frame's page.
bool Completes(const TFile* f, int amt)
{
    // HeldParts already counts the part just added, so 3 means the checksum has arrived; a log
    // record is whole with its page.
    return f->Kind == TKind::Journal ? f->HeldParts == 3 : amt >= kMinPage;
}

int Write(sqlite3_file* file, const void* data, int amt, sqlite3_int64 offset)
{
    TFile* f = reinterpret_cast<TFile*>(file);
    // Database pages are never held, but any held record is written first, so journal and log data
    // reach the file before the pages that depend on them.
    if (f->Kind == TKind::Database) {
        const int rc = SettleFor(file);
        return rc != SQLITE_OK ? rc : f->Real->pMethods->xWrite(f->Real, data, amt, offset);
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    // Only one file may hold parts, so another file's record is written before this one can start
    // its own; its error is returned to this call as well as kept on its own file.
    if (TFile* holder = g_holder.load(std::memory_order_relaxed); holder && holder != f)
        if (const int rc = WriteHeld(holder); rc != SQLITE_OK)
            return rc;
    // A failure of this file's own record, written during another file's call, is reported here
    // once and cleared.
    if (f->Failed != SQLITE_OK)
        return f->Failed.exchange(SQLITE_OK);
    std::vector<char>& held = *f->Held;
    const char* bytes = static_cast<const char*>(data);
    if (!held.empty()) {
        // A write that starts where the held bytes end and fits the record's rules is appended;
        // once the record is whole it goes down in one write.
        if (offset == f->HeldAt + sqlite3_int64(held.size()) && Continues(f, amt)) {
            held.insert(held.end(), bytes, bytes + amt);
            ++f->HeldParts;
            return Completes(f, amt) ? WriteHeld(f) : SQLITE_OK;
        }
        // Otherwise the held record goes down alone and the new write is judged afresh below.
        if (const int rc = WriteHeld(f); rc != SQLITE_OK)
            return rc;
    }
    // g_holder is stored with release so Settle's unlocked acquire check in another thread sees
    // the new holder.
    if (Starts(f, amt)) {
        held.assign(bytes, bytes + amt);
        f->HeldAt = offset;
        f->HeldParts = 1;
        g_holder.store(f, std::memory_order_release);
        return SQLITE_OK;
    }
    // Writes that start no record, such as a journal page not preceded by its 4-byte number, pass
    // straight through.
    ++g_writes;
    return f->Real->pMethods->xWrite(f->Real, data, amt, offset);
}

int Close(sqlite3_file* file)
{
    TFile* f = reinterpret_cast<TFile*>(file);
    // The real file is closed even when settling fails, and the settle error is the one reported.
    int rc = Settle();
    const int closed = f->Real->pMethods->xClose(f->Real);
    if (rc == SQLITE_OK)
        rc = closed;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // Cleared here too, so no later Settle reaches this file's buffer after it is deleted
        // below.
        if (g_holder.load(std::memory_order_relaxed) == f)
            g_holder.store(nullptr, std::memory_order_release);
    }
    // Held is null for database files, and deleting null does nothing.
    delete f->Held;
    f->Held = nullptr;
    return rc;
}

int Read(sqlite3_file* file, void* data, int amt, sqlite3_int64 offset)
{
    const int rc = SettleFor(file);
    return rc != SQLITE_OK ? rc : RealMethods(file)->xRead(Real(file), data, amt, offset);
}

int Truncate(sqlite3_file* file, sqlite3_int64 size)
{
    const int rc = SettleFor(file);
    return rc != SQLITE_OK ? rc : RealMethods(file)->xTruncate(Real(file), size);
}

int Sync(sqlite3_file* file, int flags)
{
    const int rc = SettleFor(file);
    return rc != SQLITE_OK ? rc : RealMethods(file)->xSync(Real(file), flags);
}

int FileSize(sqlite3_file* file, sqlite3_int64* size)
{
    const int rc = SettleFor(file);
    return rc != SQLITE_OK ? rc : RealMethods(file)->xFileSize(Real(file), size);
}

int Lock(sqlite3_file* file, int level)
{
    const int rc = SettleFor(file);
    return rc != SQLITE_OK ? rc : RealMethods(file)->xLock(Real(file), level);
}

int Unlock(sqlite3_file* file, int level)
{
    // An unlock must happen even when a held part failed: the failure was already reported.
    Settle();
    return RealMethods(file)->xUnlock(Real(file), level);
}

int CheckReservedLock(sqlite3_file* file, int* out)
{
    return RealMethods(file)->xCheckReservedLock(Real(file), out);
}

int FileControl(sqlite3_file* file, int op, void* arg)
{
    // Settles but, unlike SettleFor, does not report an earlier failure of this file's own record.
    const int rc = Settle();
    return rc != SQLITE_OK ? rc : RealMethods(file)->xFileControl(Real(file), op, arg);
}

int SectorSize(sqlite3_file* file)
{
    return RealMethods(file)->xSectorSize(Real(file));
}

int DeviceCharacteristics(sqlite3_file* file)
{
    return RealMethods(file)->xDeviceCharacteristics(Real(file));
}

int ShmMap(sqlite3_file* file, int page, int size, int extend, void volatile** out)
{
    // Shared-memory entries exist only from io_methods version 2; without them the matching
    // SQLITE_IOERR code is returned.
    if (RealMethods(file)->iVersion < 2)
        return SQLITE_IOERR_SHMMAP;
    const int rc = SettleFor(file);
    return rc != SQLITE_OK ? rc : RealMethods(file)->xShmMap(Real(file), page, size, extend, out);
}

int ShmLock(sqlite3_file* file, int offset, int n, int flags)
{
    if (RealMethods(file)->iVersion < 2)
        return SQLITE_IOERR_SHMLOCK;
    // An unlock goes on whatever Settle returns, as Unlock does, so the release still reaches the
    // real file; taking a lock reports a failure.
    const int rc = (flags & SQLITE_SHM_UNLOCK) ? (Settle(), SQLITE_OK) : SettleFor(file);
    return rc != SQLITE_OK ? rc : RealMethods(file)->xShmLock(Real(file), offset, n, flags);
}

void ShmBarrier(sqlite3_file* file)
{
    // Nothing is held here in practice (a frame is written whole); a failure stays on its file.
    Settle();
    if (RealMethods(file)->iVersion >= 2)
        RealMethods(file)->xShmBarrier(Real(file));
}

int ShmUnmap(sqlite3_file* file, int deleteFlag)
{
    // Settles but goes on whatever the result, and answers SQLITE_OK when the real file has no
    // shared memory.
    Settle();
    if (RealMethods(file)->iVersion < 2)
        return SQLITE_OK;
    return RealMethods(file)->xShmUnmap(Real(file), deleteFlag);
}

int Fetch(sqlite3_file* file, sqlite3_int64 offset, int amt, void** out)
{
    const int rc = SettleFor(file);
    // With no memory-mapped fetch (version below 3) or a failed settle, *out is null, which tells
    // SQLite to read the page with xRead instead.
    if (rc != SQLITE_OK || RealMethods(file)->iVersion < 3) {
        *out = nullptr;
        return rc;
    }
    return RealMethods(file)->xFetch(Real(file), offset, amt, out);
}

int Unfetch(sqlite3_file* file, sqlite3_int64 offset, void* p)
{
    if (RealMethods(file)->iVersion < 3)
        return SQLITE_OK;
    return RealMethods(file)->xUnfetch(Real(file), offset, p);
}

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    // The block SQLite hands over is TFile followed by the real file's storage, so f + 1 is where
    // the real VFS opens its file.
    TFile* f = reinterpret_cast<TFile*>(file);
    f->Base.pMethods = nullptr;
    f->Real = reinterpret_cast<sqlite3_file*>(f + 1);
    // The main journal is Journal, a write-ahead log is Log, and every other file is Database and
    // never held.
    f->Kind = (flags & SQLITE_OPEN_MAIN_JOURNAL) ? TKind::Journal
        : (flags & SQLITE_OPEN_WAL)              ? TKind::Log
                                                 : TKind::Database;
    // Failed lives in raw memory from SQLite, so it is built in place rather than assigned.
    new (&f->Failed) std::atomic<int>(SQLITE_OK);
    f->Held = nullptr;
    f->HeldAt = 0;
    f->HeldParts = 0;
    int rc = Settle();
    if (rc != SQLITE_OK)
        return rc;
    rc = g_real->xOpen(g_real, name, f->Real, flags, outFlags);
    // SQLite closes a file whose methods are set, even after a failed open.
    if (f->Real->pMethods) {
        if (f->Kind != TKind::Database) {
            // Only journals and logs get a buffer; reserving 8192 plus the header cap lets a
            // record of up to that size grow without reallocating.
            f->Held = new std::vector<char>();
            f->Held->reserve(8192 + kMaxLogHeaders);
        }
        f->Base.pMethods = &g_methods;
    }
    return rc;
}

int Delete(sqlite3_vfs*, const char* name, int syncDir)
{
    const int rc = Settle();
    return rc != SQLITE_OK ? rc : g_real->xDelete(g_real, name, syncDir);
}

int Access(sqlite3_vfs*, const char* name, int flags, int* out)
{
    const int rc = Settle();
    return rc != SQLITE_OK ? rc : g_real->xAccess(g_real, name, flags, out);
}

int FullPathname(sqlite3_vfs*, const char* name, int n, char* out)
{
    return g_real->xFullPathname(g_real, name, n, out);
}

void* DlOpen(sqlite3_vfs*, const char* name)
{
    return g_real->xDlOpen(g_real, name);
}

void DlError(sqlite3_vfs*, int n, char* out)
{
    g_real->xDlError(g_real, n, out);
}

void (*DlSym(sqlite3_vfs*, void* handle, const char* symbol))(void)
{
    return g_real->xDlSym(g_real, handle, symbol);
}

void DlClose(sqlite3_vfs*, void* handle)
{
    g_real->xDlClose(g_real, handle);
}

int Randomness(sqlite3_vfs*, int n, char* out)
{
    return g_real->xRandomness(g_real, n, out);
}

int Sleep(sqlite3_vfs*, int microseconds)
{
    return g_real->xSleep(g_real, microseconds);
}

int CurrentTime(sqlite3_vfs*, double* out)
{
    return g_real->xCurrentTime(g_real, out);
}

int GetLastError(sqlite3_vfs*, int n, char* out)
{
    return g_real->xGetLastError(g_real, n, out);
}

int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out)
{
    return g_real->xCurrentTimeInt64(g_real, out);
}

const char* Register()
{
    if (sqlite3_initialize() != SQLITE_OK)
        return nullptr;
    // Wraps whichever VFS is the default when registration first runs.
    g_real = sqlite3_vfs_find(nullptr);
    // The second version of a VFS is the first with xCurrentTimeInt64.
    if (!g_real || g_real->iVersion < 2)
        return nullptr;
    // Version 3 so SQLite calls the shared-memory and fetch entries; each wrapper checks the real
    // file's own version before passing on.
    g_methods = sqlite3_io_methods{3,
                                   Close,
                                   Read,
                                   Write,
                                   Truncate,
                                   Sync,
                                   FileSize,
                                   Lock,
                                   Unlock,
                                   CheckReservedLock,
                                   FileControl,
                                   SectorSize,
                                   DeviceCharacteristics,
                                   ShmMap,
                                   ShmLock,
                                   ShmBarrier,
                                   ShmUnmap,
                                   Fetch,
                                   Unfetch};
    g_vfs = sqlite3_vfs{};
    g_vfs.iVersion = 2;
    // Each file needs room for TFile and, right after it, the real VFS's file.
    g_vfs.szOsFile = int(sizeof(TFile)) + g_real->szOsFile;
    g_vfs.mxPathname = g_real->mxPathname;
    g_vfs.zName = kVfsName;
    g_vfs.xOpen = Open;
    g_vfs.xDelete = Delete;
    g_vfs.xAccess = Access;
    g_vfs.xFullPathname = FullPathname;
    g_vfs.xDlOpen = DlOpen;
    g_vfs.xDlError = DlError;
    g_vfs.xDlSym = DlSym;
    g_vfs.xDlClose = DlClose;
    g_vfs.xRandomness = Randomness;
    g_vfs.xSleep = Sleep;
    g_vfs.xCurrentTime = CurrentTime;
    g_vfs.xGetLastError = GetLastError;
    g_vfs.xCurrentTimeInt64 = CurrentTimeInt64;
    // The 0 keeps the default VFS unchanged, so only callers that name this one use it.
    return sqlite3_vfs_register(&g_vfs, 0) == SQLITE_OK ? kVfsName : nullptr;
}

} // namespace

const char* CoalescingSqliteVfs()
{
    // A static local is initialized once even when several threads call; a failed registration
    // stays null for the whole run.
    static const char* const name = Register();
    return name;
}

unsigned long long CoalescingSqliteVfsWrites()
{
    return g_writes.load();
}
