#pragma once
// The cache file beside the program ("<display name>.cache"): the profiles that ever connected and,
// per record class, which profiles posted a queued record. Profiles of several running programs
// share it, so it is read, changed and written back only while its lock file is held.
//
// Typical usage:
//     TVardunCache cache(fileName);      // waits for the lock
//     cache.File().WriteString("Profiles", ProfileName(), stamp);
//     // unlocked here
#include "IniFile.h"
#include <QLockFile>
#include <memory>

class TVardunCache {
public:
    // Raises EVardunError, naming the file, when the lock cannot be had within a few seconds.
    explicit TVardunCache(const QString& fileName);
    ~TVardunCache();
    TVardunCache(const TVardunCache&) = delete;
    TVardunCache& operator=(const TVardunCache&) = delete;

    TIniFile& File() { return *m_file; }

private:
    QLockFile m_lock;
    std::unique_ptr<TIniFile> m_file;
};
