/*
 * Translates errors between three forms: an errno value becomes a Win32 code, a Win32 code or
 * HRESULT becomes a sentence, and FormatMessageW hands that sentence to callers in their own or an
 * allocated buffer. The sentences come from one constant table, so a code without an entry there
 * has no text anywhere. Debug output goes to a replaceable hook or, without one, to stderr; the
 * hook is the only state shared between threads here and is reached under its lock. LogError goes
 * straight to stderr and never passes through the hook.
 */
#include "platform/base/errors.h"

#include "platform/base/text.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform {
namespace {

// One code and its sentence, stored without a line break because FormatMessageW appends it.
struct Message {
    DWORD code;
    const wchar_t* text;
};

// Searched from the top, so the first entry for a code wins and the order carries no other
// meaning. A code that Win32ErrorFromErrno can return needs an entry here, or FormatMessageW fails
// for it with ERROR_MR_MID_NOT_FOUND.
constexpr Message kMessages[] = {
    {ERROR_SUCCESS, L"The operation completed successfully."},
    {ERROR_INVALID_FUNCTION, L"Incorrect function."},
    {ERROR_FILE_NOT_FOUND, L"The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, L"The system cannot find the path specified."},
    {ERROR_TOO_MANY_OPEN_FILES, L"The system cannot open the file."},
    {ERROR_ACCESS_DENIED, L"Access is denied."},
    {ERROR_INVALID_HANDLE, L"The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY, L"Not enough memory resources are available to process this command."},
    {ERROR_BAD_FORMAT, L"An attempt was made to load a program with an incorrect format."},
    {ERROR_INVALID_DATA, L"The data is invalid."},
    {ERROR_OUTOFMEMORY, L"Not enough memory resources are available to complete this operation."},
    {ERROR_NOT_SAME_DEVICE, L"The system cannot move the file to a different disk drive."},
    {ERROR_NO_MORE_FILES, L"There are no more files."},
    {ERROR_WRITE_PROTECT, L"The media is write protected."},
    {ERROR_WRITE_FAULT, L"The system cannot write to the specified device."},
    {ERROR_READ_FAULT, L"The system cannot read from the specified device."},
    {ERROR_GEN_FAILURE, L"A device attached to the system is not functioning."},
    {ERROR_SHARING_VIOLATION, L"The process cannot access the file because it is being used by another process."},
    {ERROR_LOCK_VIOLATION, L"The process cannot access the file because another process has locked a portion of the file."},
    {ERROR_HANDLE_EOF, L"Reached the end of the file."},
    {ERROR_HANDLE_DISK_FULL, L"The disk is full."},
    {ERROR_NOT_SUPPORTED, L"The request is not supported."},
    {ERROR_FILE_EXISTS, L"The file exists."},
    {ERROR_INVALID_PARAMETER, L"The parameter is incorrect."},
    {ERROR_BROKEN_PIPE, L"The pipe has been ended."},
    {ERROR_DISK_FULL, L"There is not enough space on the disk."},
    {ERROR_INSUFFICIENT_BUFFER, L"The data area passed to a system call is too small."},
    {ERROR_INVALID_NAME, L"The filename, directory name, or volume label syntax is incorrect."},
    {ERROR_MOD_NOT_FOUND, L"The specified module could not be found."},
    {ERROR_PROC_NOT_FOUND, L"The specified procedure could not be found."},
    {ERROR_NEGATIVE_SEEK, L"An attempt was made to move the file pointer before the beginning of the file."},
    {ERROR_DIR_NOT_EMPTY, L"The directory is not empty."},
    {ERROR_BUSY, L"The requested resource is in use."},
    {ERROR_ALREADY_EXISTS, L"Cannot create a file when that file already exists."},
    {ERROR_BAD_EXE_FORMAT, L"The module is not a valid application."},
    {ERROR_FILENAME_EXCED_RANGE, L"The filename or extension is too long."},
    {ERROR_MORE_DATA, L"More data is available."},
    {WAIT_TIMEOUT_ERROR, L"The wait operation timed out."},
    {ERROR_NO_MORE_ITEMS, L"No more data is available."},
    {ERROR_DIRECTORY, L"A file stands where the path needs a folder."},
    {ERROR_NOT_OWNER, L"Attempt to release mutex not owned by caller."},
    {ERROR_OPERATION_ABORTED, L"The I/O operation has been aborted because of either a thread exit or an application request."},
    {ERROR_IO_PENDING, L"Overlapped I/O operation is in progress."},
    {ERROR_NOACCESS, L"Invalid access to memory location."},
    {ERROR_BADKEY, L"The configuration registry key is invalid."},
    {ERROR_CANTOPEN, L"The configuration registry key could not be opened."},
    {ERROR_CANTREAD, L"The configuration registry key could not be read."},
    {ERROR_CANTWRITE, L"The configuration registry key could not be written."},
    {ERROR_REGISTRY_CORRUPT, L"The registry is corrupted."},
    {ERROR_KEY_DELETED, L"Illegal operation attempted on a registry key that has been marked for deletion."},
    {ERROR_DEVICE_NOT_CONNECTED, L"The device is not connected."},
    {ERROR_NO_UNICODE_TRANSLATION, L"No mapping for the Unicode character exists in the target multi-byte code page."},
    {ERROR_INVALID_WINDOW_HANDLE, L"Invalid window handle."},
    {ERROR_CLASS_ALREADY_EXISTS, L"Class already exists."},
    {ERROR_CLASS_DOES_NOT_EXIST, L"Class does not exist."},
    {ERROR_CANT_RESOLVE_FILENAME, L"The name of the file cannot be resolved by the system."},
    {ERROR_STOPPED_ON_SYMLINK, L"The file is a symbolic link; the system refuses to follow it."},
    {ERROR_CANT_ACCESS_FILE, L"A folder on the path is a symbolic link; the system refuses to follow it."},
    {ERROR_BAD_PIPE, L"The file is a FIFO (a named pipe); the system reads and writes only regular files."},
    {ERROR_BAD_DEV_TYPE, L"The file is a device; the system reads and writes only regular files."},
    {ERROR_BAD_FILE_TYPE, L"The file is a socket; the system reads and writes only regular files."},
    {ERROR_TOO_MANY_LINKS, L"The file has another name (a hard link); the system refuses to change it in place."},
    {ERROR_FILE_TOO_LARGE, L"The file is larger than the system reads."},
    {ERROR_FILE_SYSTEM_LIMITATION, L"The file would grow past the largest size a file may have here (a file size limit)."},
    {ERROR_TIMEOUT, L"This operation returned because the timeout period expired."},
};

std::mutex g_hookLock;
// Callers hold g_hookLock for as long as they use the reference. The object is created on first
// use and never deleted, so output written while static objects are being destroyed at exit still
// finds it alive.
DebugOutputHook& Hook()
{
    static DebugOutputHook* hook = new DebugOutputHook;
    return *hook;
}

} // namespace

// Several errno values share one code, so the mapping cannot be reversed: EACCES, EPERM and EISDIR
// all come out as ERROR_ACCESS_DENIED. Whatever is not listed becomes ERROR_GEN_FAILURE, so a real
// error never turns into ERROR_SUCCESS; only 0 does.
DWORD Win32ErrorFromErrno(int error)
{
    switch (error) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES: case EPERM: case EISDIR: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EMFILE: case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOSPC: case EDQUOT: return ERROR_DISK_FULL;
    case EFBIG: return ERROR_FILE_SYSTEM_LIMITATION;
    case EROFS: return ERROR_WRITE_PROTECT;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EBUSY: case ETXTBSY: return ERROR_BUSY;
    // EAGAIN is what a lock or open that would have to wait reports, hence the sharing error and
    // not a timeout.
    case EAGAIN: return ERROR_SHARING_VIOLATION;
    case EPIPE: return ERROR_BROKEN_PIPE;
    case ENXIO: case ENODEV: return ERROR_DEVICE_NOT_CONNECTED;
    case ETIMEDOUT: return ERROR_TIMEOUT;
    case ENOEXEC: return ERROR_BAD_EXE_FORMAT;
    case ELOOP: return ERROR_CANT_RESOLVE_FILENAME;
    case EIO: default: return ERROR_GEN_FAILURE;
    }
}

// Takes the errno value as an argument, so the caller can save it before a cleanup call such as
// close overwrites errno.
DWORD SetLastErrorFromErrno(int error)
{
    DWORD code = Win32ErrorFromErrno(error);
    SetLastError(code);
    return code;
}

// Unwraps the code, then scans the table. 0x80070005 has the upper half 0x8007, is cut to 5 and
// gives "Access is denied."; an HRESULT of another facility is looked up whole. An empty result
// means that there is no text, which FormatMessageW relies on.
std::wstring Win32MessageText(DWORD code)
{
    // An HRESULT of the Win32 facility carries the Win32 code.
    if ((code & 0xFFFF0000u) == 0x80070000u)
        code &= 0xFFFFu;
    for (const auto& m : kMessages)
        if (m.code == code)
            return m.text;
    return std::wstring();
}

DebugOutputHook SetDebugOutputHook(DebugOutputHook hook)
{
    // Taking the old hook and storing the new one happen under one lock, so no other thread sees
    // the moved-from state between them.
    std::lock_guard<std::mutex> guard(g_hookLock);
    DebugOutputHook old = std::move(Hook());
    Hook() = std::move(hook);
    return old;
}

void LogError(const std::wstring& text)
{
    // The line is built whole and written with one call, so that its prefix, text and line break
    // stay together when several threads report.
    std::string line = "zeldtm: " + ToUtf8(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

} // namespace platform

DWORD FormatMessageW(DWORD flags, LPCVOID, DWORD id, DWORD, LPWSTR buffer, DWORD size, void*)
{
    // A null buffer is refused in the allocating mode too, since there it is the address of the
    // pointer to fill in.
    if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) || !buffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::wstring text = platform::Win32MessageText(id);
    if (text.empty()) {
        SetLastError(ERROR_MR_MID_NOT_FOUND);
        return 0;
    }
    text += L"\r\n";
    // The length without the terminator, which is also what both modes return. "Access is denied."
    // has 17 characters, 19 with the line break, so the caller's buffer needs room for 20.
    auto n = static_cast<DWORD>(text.size());
    if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
        // nSize is then the minimum to allocate.
        DWORD cap = n + 1 > size ? n + 1 : size;
        // Sizes are counted in characters, so they are scaled by the width of wchar_t. LPTR zeroes
        // the memory, which leaves any room beyond the text filled with zeros.
        auto* out = static_cast<wchar_t*>(LocalAlloc(LPTR, cap * sizeof(wchar_t)));
        if (!out) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        std::memcpy(out, text.c_str(), (n + 1) * sizeof(wchar_t));
        *reinterpret_cast<LPWSTR*>(buffer) = out;
        return n;
    }
    // A buffer that is too small is left untouched: no shortened text is written.
    if (size < n + 1) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(buffer, text.c_str(), (n + 1) * sizeof(wchar_t));
    return n;
}

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes)
{
    // A request for 0 bytes still takes one, so a null result can only mean that memory ran out.
    void* p = (flags & LMEM_ZEROINIT) ? std::calloc(bytes ? bytes : 1, 1) : std::malloc(bytes ? bytes : 1);
    if (!p)
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return p;
}

HLOCAL LocalFree(HLOCAL mem)
{
    // Pairs with the calloc and malloc of LocalAlloc, so only its pointers belong here; null is
    // allowed and does nothing.
    std::free(mem);
    return nullptr;
}

void OutputDebugStringW(LPCWSTR text)
{
    std::wstring s = text ? text : L"";
    platform::DebugOutputHook hook;
    {
        std::lock_guard<std::mutex> guard(platform::g_hookLock);
        // The hook is copied under the lock and called after it is released. A hook may thus call
        // OutputDebugStringW or SetDebugOutputHook itself without a deadlock, but one that was
        // just replaced may still be running in another thread.
        hook = platform::Hook();
    }
    if (hook) {
        hook(s);
        return;
    }
    // No line break is added, unlike in LogError: the caller's text goes out as it is.
    std::string bytes = platform::ToUtf8(s);
    std::fwrite(bytes.data(), 1, bytes.size(), stderr);
    std::fflush(stderr);
}
