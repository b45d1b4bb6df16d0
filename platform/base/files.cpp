/*
 * Carries Win32-style file calls to the objects behind handles. CreateFileW offers the name to a
 * mutex-guarded table of device openers and falls back to OpenPlainFile when none matches, so a
 * device must be registered before its first open. The other calls look the handle up afresh,
 * answer ERROR_INVALID_HANDLE when it names no FileObject, and otherwise forward to a virtual
 * method. That method sets the last error for its own failures; the wrappers only translate its
 * result.
 */
#include "platform/base/files.h"

#include "platform/base/fileaccess.h"

#include <cwctype>
#include <mutex>
#include <vector>

namespace platform {
namespace {

struct Opener {
    std::wstring prefix;
    DeviceOpener open;
};

// `lock` guards `openers`; hold it for any walk or change of the list.
struct OpenerTable {
    std::mutex lock;
    std::vector<Opener> openers;
};

OpenerTable& Openers()
{
    // Built on first use and never deleted, so static initialisers in other files can register
    // openers in any order, and the table still stands while statics are destroyed at exit.
    static OpenerTable* table = new OpenerTable;
    return *table;
}

bool StartsWithIgnoreCase(const std::wstring& text, const std::wstring& prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::towlower(text[i]) != std::towlower(prefix[i]))
            return false;
    return true;
}

} // namespace

// This and the four defaults below answer for objects that do not override them, such as devices
// without a size or position.
bool FileObject::Size(ULONGLONG&)
{
    SetLastError(ERROR_INVALID_FUNCTION);
    return false;
}

bool FileObject::Seek(LONGLONG, DWORD, ULONGLONG&)
{
    SetLastError(ERROR_INVALID_FUNCTION);
    return false;
}

bool FileObject::Lock(bool, bool)
{
    SetLastError(ERROR_INVALID_FUNCTION);
    return false;
}

bool FileObject::Unlock()
{
    SetLastError(ERROR_INVALID_FUNCTION);
    return false;
}

bool FileObject::Truncate()
{
    SetLastError(ERROR_INVALID_FUNCTION);
    return false;
}

void RegisterDeviceOpener(const std::wstring& prefix, DeviceOpener opener)
{
    auto& t = Openers();
    std::lock_guard<std::mutex> guard(t.lock);
    // Duplicates are kept: of two equal prefixes the one registered first wins, as CreateFileW
    // replaces a match only with a longer one.
    t.openers.push_back({prefix, std::move(opener)});
}

} // namespace platform

HANDLE CreateFileW(LPCWSTR lpFileName, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES, DWORD creation, DWORD flags, HANDLE)
{
    if (!lpFileName || !*lpFileName) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::wstring name(lpFileName);
    // A copy, so the opener runs after the lock is released and may itself open or register
    // without deadlock.
    platform::DeviceOpener opener;
    {
        auto& t = platform::Openers();
        std::lock_guard<std::mutex> guard(t.lock);
        // The longest prefix that matches wins, so one port can be given a
        // device of its own beside the opener of all ports.
        std::size_t matched = 0;
        // With `\\.\COM` (7 characters) and `\\.\COM3` (8) registered, `\\.\COM3` goes to the
        // second and `\\.\COM4` to the first, whatever the order of registration. An empty prefix
        // never matches, since its length must exceed 0.
        for (const auto& o : t.openers)
            if (o.prefix.size() > matched && platform::StartsWithIgnoreCase(name, o.prefix)) {
                opener = o.open;
                matched = o.prefix.size();
            }
    }
    if (opener)
        return opener(name, access, share, creation, flags);
    return platform::OpenPlainFile(name, access, share, creation, flags);
}

BOOL ReadFile(HANDLE hFile, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED)
{
    if (read)
        *read = 0;
    auto file = platform::LookupHandleAs<platform::FileObject>(hFile);
    if (!file) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // A local count gives the object somewhere to write even when the caller passed no `read`.
    DWORD n = 0;
    bool ok = file->Read(buffer, toRead, n);
    if (read)
        *read = n;
    return ok ? TRUE : FALSE;
}

BOOL WriteFile(HANDLE hFile, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED)
{
    if (written)
        *written = 0;
    auto file = platform::LookupHandleAs<platform::FileObject>(hFile);
    if (!file) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    DWORD n = 0;
    bool ok = file->Write(buffer, toWrite, n);
    if (written)
        *written = n;
    return ok ? TRUE : FALSE;
}

namespace {

// A call on the file behind the handle; ERROR_INVALID_HANDLE for a handle
// that names none.
template <typename Call> BOOL OnFile(HANDLE handle, Call call)
{
    auto file = platform::LookupHandleAs<platform::FileObject>(handle);
    if (!file) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return call(*file) ? TRUE : FALSE;
}

} // namespace

BOOL FlushFileBuffers(HANDLE hFile)
{
    return OnFile(hFile, [](platform::FileObject& file) { return file.Flush(); });
}

DWORD GetFileSize(HANDLE hFile, LPDWORD high)
{
    auto file = platform::LookupHandleAs<platform::FileObject>(hFile);
    ULONGLONG size = 0;
    if (!file) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_FILE_SIZE;
    }
    if (!file->Size(size))
        return INVALID_FILE_SIZE;
    if (high)
        *high = static_cast<DWORD>(size >> 32);
    // A size of 0x1FFFFFFFF returns 0xFFFFFFFF, the same value as INVALID_FILE_SIZE; the cleared
    // last error tells the caller that it succeeded.
    SetLastError(NO_ERROR);
    return static_cast<DWORD>(size);
}

DWORD SetFilePointer(HANDLE hFile, LONG low, LONG* high, DWORD method)
{
    auto file = platform::LookupHandleAs<platform::FileObject>(hFile);
    if (!file) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_SET_FILE_POINTER;
    }
    // With `high` given, `low` is the unsigned lower half: 0 and -1 make 4294967295, where sign
    // extension would overwrite the upper half and give -1. Without `high`, `low` keeps its sign,
    // so -10 moves back ten bytes.
    LONGLONG distance = high ? ((static_cast<LONGLONG>(*high) << 32) | static_cast<DWORD>(low)) : low;
    ULONGLONG position = 0;
    if (!file->Seek(distance, method, position))
        return INVALID_SET_FILE_POINTER;
    if (high)
        *high = static_cast<LONG>(position >> 32);
    return static_cast<DWORD>(position);
}

BOOL LockFileEx(HANDLE hFile, DWORD flags, DWORD, DWORD, DWORD, LPOVERLAPPED)
{
    return OnFile(hFile, [flags](platform::FileObject& file) {
        // The flag says "do not wait" while Lock takes "wait", hence the inverted test. The
        // caller's byte range is ignored.
        return file.Lock((flags & LOCKFILE_EXCLUSIVE_LOCK) != 0, (flags & LOCKFILE_FAIL_IMMEDIATELY) == 0);
    });
}

BOOL UnlockFileEx(HANDLE hFile, DWORD, DWORD, DWORD, LPOVERLAPPED)
{
    return OnFile(hFile, [](platform::FileObject& file) { return file.Unlock(); });
}

BOOL SetEndOfFile(HANDLE hFile)
{
    // The cut falls at the file's current position, so callers place it with SetFilePointer first.
    return OnFile(hFile, [](platform::FileObject& file) { return file.Truncate(); });
}
