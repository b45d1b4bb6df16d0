// The registry file of the current root folder and its in-memory copy
// (the layer's own; callers use the Reg* functions of registry.h).
#pragma once

#include "platform/com/registrytree.h"

#include <functional>
#include <mutex>
#include <string>
#include <thread>

struct stat;

namespace platform {

class RegistryStore {
public:
    static RegistryStore& Instance();

    // Runs `fn` on the current contents. Fails with ERROR_REGISTRY_CORRUPT
    // (or ERROR_CANTREAD) when the file cannot be read.
    LONG Read(const std::function<LONG(const RegistryTree&)>& fn);
    // Runs `fn` under the writers' lock on fresh contents; when it succeeds
    // and reports a change, the file is replaced.
    LONG Write(const std::function<LONG(RegistryTree&, bool& changed)>& fn);

    LONG BeginBatch();
    LONG CommitBatch();
    void AbortBatch();

    // What keeps the file from being read, in one line with its path (it
    // cannot be read, it is damaged or too large); else why the last write
    // of this process failed (a lock file that is a link, ...); empty when
    // neither.
    std::wstring Trouble();

private:
    struct FileId {
        bool exists = false;
        unsigned long long device = 0, inode = 0, size = 0;
        long long mtimeSec = 0, mtimeNsec = 0;
        bool operator==(const FileId&) const = default;
    };

    static FileId IdOf(const struct stat& st);
    LONG Load();            // the cached tree matches the file afterwards
    // Says the trouble on stderr, once for one file and trouble.
    void Report(const FileId& id, const std::wstring& trouble, const std::wstring& consequence);
    LONG LockForWriting();  // creates the folder, takes the flock
    void UnlockWriting();
    // Says on stderr why a write failed ("cannot open <file>: <reason>")
    // and keeps it for Trouble; ERROR_CANTWRITE.
    LONG WriteFailed(const std::wstring& why);
    LONG Save();
    bool InBatchOnThisThread() const;

    std::recursive_mutex m_lock;
    std::string m_file;     // the file the cache belongs to
    FileId m_id;
    bool m_valid = false;
    LONG m_loadError = 0;
    std::wstring m_trouble;
    std::wstring m_writeTrouble;
    FileId m_reportedDamage;
    std::wstring m_reportedTrouble;
    RegistryTree m_tree;
    int m_lockFd = -1;
    int m_batchDepth = 0;
    bool m_batchDirty = false;
    bool m_batchAborted = false;
    std::thread::id m_batchOwner;
};

} // namespace platform
