#include "platform/com/registrystore.h"

#include "platform/base/errors.h"
#include "platform/base/filereplacement.h"
#include "platform/base/paths.h"
#include "platform/base/regularfile.h"
#include "platform/base/text.h"
#include "platform/base/writeplace.h"
#include "platform/com/registry.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

std::string Folder() { return RootFolder() + "/registry"; }

// The registry's folder, and the root above it when there is none yet,
// each level made as the file layer makes folders (below the root no link
// is followed). Only its owner may change what the registry names (a
// group's or anybody's write would be refused when it is read): so
// whatever the umask lets through.
void MakeFolder(const std::string& path)
{
    for (std::size_t i = 1; i <= path.size(); ++i)
        if (i == path.size() || path[i] == '/') {
            WritePlace place(path.substr(0, i));
            place.MakeFolder(0755);
        }
}

std::wstring ErrnoText(int e) { return FromUtf8(std::strerror(e)); }

} // namespace

std::string RegistryFile() { return Folder() + "/registry.txt"; }

RegistryStore& RegistryStore::Instance()
{
    static RegistryStore* store = new RegistryStore; // used until the process ends
    return *store;
}

RegistryStore::FileId RegistryStore::IdOf(const struct stat& st)
{
    FileId id;
    id.exists = true;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.size = static_cast<unsigned long long>(st.st_size);
    id.mtimeSec = st.st_mtim.tv_sec;
    id.mtimeNsec = st.st_mtim.tv_nsec;
    return id;
}

bool RegistryStore::InBatchOnThisThread() const
{
    return m_batchDepth > 0 && m_batchOwner == std::this_thread::get_id();
}

LONG RegistryStore::Load()
{
    std::string file = Folder() + "/registry.txt";
    DWORD refused = ERROR_SUCCESS;
    int fd = OpenRegularFile(AT_FDCWD, file, O_RDONLY, 0, refused);
    FileId id;
    struct stat st;
    if (fd >= 0 && ::fstat(fd, &st) == 0) {
        id = IdOf(st);
    } else if (fd < 0 && (refused || errno != ENOENT)) {
        const DWORD error = refused ? refused : Win32ErrorFromErrno(errno);
        m_valid = false;
        if (::stat(file.c_str(), &st) == 0)
            id = IdOf(st);
        Report(id, L"the registry file " + FromUtf8(file) + L" cannot be read: " + Win32MessageText(error), L"");
        return ERROR_CANTREAD;
    }
    if (m_valid && file == m_file && id == m_id) {
        if (fd >= 0)
            ::close(fd);
        return m_loadError;
    }
    m_file = file;
    m_id = id;
    m_valid = true;
    m_loadError = ERROR_SUCCESS;
    m_trouble.clear();
    m_tree.Clear();
    if (fd < 0)
        return ERROR_SUCCESS; // no file yet: an empty registry
    // Bounded as every file the system reads: a huge file is refused by its
    // size, not read into memory.
    std::string text;
    DWORD error = ERROR_SUCCESS;
    const std::uint64_t bound = ReadBoundOf(FileKind::Registry);
    const bool read = id.size <= bound && ReadToEnd(fd, bound, text, error);
    ::close(fd);
    std::wstring problem;
    if (!read && (id.size > bound || error == ERROR_FILE_TOO_LARGE))
        problem = L"is " + TooLargeText(FileKind::Registry);
    else if (!read)
        problem = L"cannot be read: " + Win32MessageText(error);
    else if (m_tree.Parse(text, problem))
        return m_loadError;
    else
        problem = L"is damaged (" + problem + L")";
    m_tree.Clear();
    m_loadError = ERROR_REGISTRY_CORRUPT;
    Report(id, L"the registry file " + FromUtf8(file) + L" " + problem,
           L"; registry calls fail until it is repaired or removed; it is left as it is");
    return m_loadError;
}

void RegistryStore::Report(const FileId& id, const std::wstring& trouble, const std::wstring& consequence)
{
    m_trouble = trouble;
    // One report per file and trouble, not one per call.
    if (m_reportedDamage == id && m_reportedTrouble == trouble)
        return;
    m_reportedDamage = id;
    m_reportedTrouble = trouble;
    LogError(trouble + consequence);
}

std::wstring RegistryStore::Trouble()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!InBatchOnThisThread())
        Load();
    return m_trouble.empty() ? m_writeTrouble : m_trouble;
}

LONG RegistryStore::WriteFailed(const std::wstring& why)
{
    LogError(L"registry: " + why);
    m_writeTrouble = L"the registry cannot be written: " + why;
    return ERROR_CANTWRITE;
}

LONG RegistryStore::LockForWriting()
{
    std::string folder = Folder();
    MakeFolder(folder);
    std::string lockFile = folder + "/registry.lock";
    m_writeTrouble.clear();
    WritePlace place(lockFile);
    int fd = place.Open(O_RDWR | O_CREAT, 0644);
    if (fd < 0)
        return WriteFailed(L"cannot open " + FromUtf8(lockFile) + L": " + Win32MessageText(place.Error()));
    int r;
    do
        r = ::flock(fd, LOCK_EX);
    while (r != 0 && errno == EINTR);
    if (r != 0) {
        const int error = errno;
        ::close(fd);
        return WriteFailed(L"cannot lock " + FromUtf8(lockFile) + L": " + ErrnoText(error));
    }
    m_lockFd = fd;
    return ERROR_SUCCESS;
}

void RegistryStore::UnlockWriting()
{
    if (m_lockFd >= 0) {
        ::flock(m_lockFd, LOCK_UN);
        ::close(m_lockFd);
        m_lockFd = -1;
    }
}

LONG RegistryStore::Save()
{
    const std::string text = m_tree.Serialize();
    // A new file renamed over the old one once whole; what a killed run
    // left beside it goes first. Its owner's alone, as the folder.
    FileReplacement file(m_file, FileReplacement::Links::Replaced, FileReplacement::Earlier::Registry);
    struct stat st;
    if (!file.Begin(0644) || !file.Write(text.data(), text.size()) || !file.Commit() || ::stat(m_file.c_str(), &st) != 0) {
        const DWORD error = file.Error() ? file.Error() : Win32ErrorFromErrno(errno);
        m_valid = false;
        return WriteFailed(L"cannot write " + FromUtf8(m_file) + L": " + Win32MessageText(error));
    }
    m_writeTrouble.clear();
    m_id = IdOf(st);
    return ERROR_SUCCESS;
}

LONG RegistryStore::Read(const std::function<LONG(const RegistryTree&)>& fn)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!InBatchOnThisThread()) {
        // Writers replace the file by renaming, so reading needs no lock.
        if (LONG error = Load())
            return error;
    }
    return fn(m_tree);
}

LONG RegistryStore::Write(const std::function<LONG(RegistryTree&, bool& changed)>& fn)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    bool changed = false;
    if (InBatchOnThisThread()) {
        LONG result = fn(m_tree, changed);
        if (changed)
            m_batchDirty = true;
        return result;
    }
    if (LONG error = LockForWriting())
        return error;
    // Under the writers' lock the file is always read afresh: a file
    // identity (inode, size, time) can repeat when writes follow quickly.
    m_valid = false;
    LONG result = Load();
    if (result == ERROR_SUCCESS) {
        result = fn(m_tree, changed);
        if (result == ERROR_SUCCESS && changed)
            result = Save();
        else if (result != ERROR_SUCCESS)
            m_valid = false; // read the file again rather than trust a half change
    }
    UnlockWriting();
    return result;
}

LONG RegistryStore::BeginBatch()
{
    m_lock.lock(); // held until the batch ends
    if (InBatchOnThisThread()) {
        ++m_batchDepth;
        return ERROR_SUCCESS;
    }
    LONG result = LockForWriting();
    if (result == ERROR_SUCCESS) {
        m_valid = false;
        result = Load();
        if (result != ERROR_SUCCESS)
            UnlockWriting();
    }
    if (result != ERROR_SUCCESS) {
        m_lock.unlock();
        return result;
    }
    m_batchDepth = 1;
    m_batchDirty = false;
    m_batchAborted = false;
    m_batchOwner = std::this_thread::get_id();
    return ERROR_SUCCESS;
}

LONG RegistryStore::CommitBatch()
{
    LONG result = ERROR_SUCCESS;
    if (--m_batchDepth == 0) {
        if (m_batchAborted) {
            m_valid = false;
            result = ERROR_CANTWRITE;
        } else if (m_batchDirty) {
            result = Save();
        }
        m_batchOwner = std::thread::id();
        UnlockWriting();
    }
    m_lock.unlock();
    return result;
}

void RegistryStore::AbortBatch()
{
    if (--m_batchDepth == 0) {
        m_valid = false; // drop the changes made in memory
        m_batchOwner = std::thread::id();
        UnlockWriting();
    } else {
        // An inner batch cannot undo alone: the whole batch is dropped.
        m_batchAborted = true;
    }
    m_lock.unlock();
}

} // namespace platform
