#include "frame/ProjectLock.h"

#include "frame/FrameError.h"
#include "frame/ProjectFolder.h"

#include "platform/base/errors.h"
#include "platform/base/fileaccess.h"
#include "platform/base/files.h"
#include "platform/base/modules.h"
#include "platform/base/sysinfo.h"
#include "platform/base/text.h"
#include "platform/kernel/thread.h"

#include <cstdio>

namespace frame {

namespace {

// The largest holder line read back.
constexpr DWORD kHolderBytes = 512;

// "fdtframe, process 4711, since 2024-05-02 10:33:21".
std::wstring ThisHolder()
{
    wchar_t path[MAX_PATH] = L"";
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring program = path;
    program = program.substr(program.find_last_of(L"/\\") + 1);
    SYSTEMTIME now{};
    GetLocalTime(&now);
    wchar_t since[32];
    std::swprintf(since, 32, L"%04d-%02d-%02d %02d:%02d:%02d", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
    return (program.empty() ? std::wstring(L"a frame") : program) + L", process " + std::to_wstring(GetCurrentProcessId()) + L", since " +
           since;
}

// What a frame leaves in its lock file: nothing (nobody holds it), or its
// holder's line, "<program>, process <n>, since YYYY-MM-DD hh:mm:ss" (a
// frame that ended without letting go leaves it so).
bool IsLockContent(std::string text)
{
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    if (text.empty())
        return true;
    const std::size_t process = text.rfind(", process ");
    const std::size_t since = text.find(", since ", process == std::string::npos ? 0 : process);
    if (text.find('\n') != std::string::npos || process == std::string::npos || since == std::string::npos ||
        since == process + 10 || text.find_first_not_of("0123456789", process + 10) != since)
        return false;
    const std::string stamp = text.substr(since + 8);
    const std::string shape = "0000-00-00 00:00:00";
    if (stamp.size() != shape.size())
        return false;
    for (std::size_t i = 0; i < shape.size(); ++i)
        if (shape[i] == '0' ? stamp[i] < '0' || stamp[i] > '9' : stamp[i] != shape[i])
            return false;
    return true;
}

} // namespace

ProjectLock::ProjectLock(std::wstring folder) : m_folder(std::move(folder)) {}

ProjectLock::~ProjectLock()
{
    if (!Held())
        return;
    Release();
}

void ProjectLock::Release()
{
    // The holder's line goes with the lock: the folder is as before. One
    // that stays (a cut the file system refuses) names a holder that is
    // gone, which the lock, free now, does not take for a holder.
    if (SetFilePointer(m_file, 0, nullptr, FILE_BEGIN) == 0)
        static_cast<void>(SetEndOfFile(m_file));
    CloseHandle(m_file);
    m_file = INVALID_HANDLE_VALUE;
}

bool ProjectLock::TryTake()
{
    if (Held())
        return true;
    // Opened, never created anew: the holder's line stays for whoever
    // waits. The file layer refuses a link at the name, as for every
    // file opened to write. The holder may take the file away while it
    // holds it (Withdraw): whoever waits then makes a new one.
    HANDLE file = CreateFileW(Path().c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw FrameError(L"cannot lock the project folder " + m_folder + L": " + Path() + L": " +
                         platform::Win32MessageText(GetLastError()));
    const bool made = GetLastError() != ERROR_ALREADY_EXISTS;
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, nullptr)) {
        const DWORD error = GetLastError();
        CloseHandle(file);
        if (error == ERROR_LOCK_VIOLATION)
            return false;
        throw FrameError(L"cannot lock the project folder " + m_folder + L": " + platform::Win32MessageText(error));
    }
    // A file of the name that no frame wrote (a person's) is left as it is:
    // the lock would cut it.
    if (!made) {
        char bytes[kHolderBytes + 1];
        DWORD read = 0;
        if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) != 0 || !ReadFile(file, bytes, sizeof bytes, &read, nullptr) ||
            read > kHolderBytes || !IsLockContent(std::string(bytes, read))) {
            CloseHandle(file);
            throw ProjectFolder::ForeignFiles(m_folder, kFileName);
        }
    }
    m_file = file;
    m_madeFile = made;
    // Who holds it, for a frame that finds it held. The lock holds without
    // it: a line that cannot be written (a full disk) costs only the name
    // of the holder that such a frame would say.
    const std::string line = platform::ToUtf8(ThisHolder()) + "\n";
    DWORD written = 0;
    if (SetFilePointer(m_file, 0, nullptr, FILE_BEGIN) == 0) {
        static_cast<void>(WriteFile(m_file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr));
        static_cast<void>(SetEndOfFile(m_file));
    }
    return true;
}

void ProjectLock::Withdraw()
{
    if (!Held())
        return;
    // Taken away while still held: a frame waiting for the lock opens a
    // new file, never the one that goes. One that was there stays, as it
    // was.
    if (m_madeFile)
        DeleteFileW(Path().c_str());
    Release();
}

std::wstring ProjectLock::Holder() const
{
    HANDLE file = CreateFileW(Path().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    char buffer[kHolderBytes];
    DWORD read = 0;
    const bool ok = ReadFile(file, buffer, sizeof buffer, &read, nullptr);
    CloseHandle(file);
    if (!ok)
        return {};
    std::string line(buffer, read);
    line = line.substr(0, line.find('\n'));
    return platform::FromUtf8(line);
}

} // namespace frame
