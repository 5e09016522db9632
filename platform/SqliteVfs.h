#pragma once

// The SQLite VFS the program's own writers open their files with: the system's default VFS, except
// that a rollback-journal record (page number, page, checksum) and a write-ahead-log frame (header,
// page) reach the file in one system call instead of three or two. The parts held back are
// written before any other call on any file opened this way, so nothing that depends on them (the
// database's own pages, a sync, a read, an unlock, a close) can run before them.
//
// The name to pass to sqlite3_open_v2 (or as "vfs=" in a file URI); registered on first use.
// Null when it cannot be registered: the caller then opens with the default VFS.
const char* CoalescingSqliteVfs();

// Writes passed down to the system for journals and logs opened through it, since the start.
unsigned long long CoalescingSqliteVfsWrites();
