/*
 * Records ShellExecuteW requests that name a file and passes them to an opener, and answers the
 * version query of a built-in "comctl32.dll". The log and the opener share one process-wide Shell
 * under its mutex. Requests made before SetShellOpener are recorded but not replayed to it.
 */
#include "platform/ui/shell.h"

#include "platform/base/modules.h"
#include "platform/com/hresult.h"

#include <mutex>

namespace platform::ui {

namespace {

struct Shell {
    std::mutex mutex;
    std::vector<ShellRequest> requests;
    std::function<void(const ShellRequest&)> opener;
};

Shell& TheShell()
{
    static auto* s = new Shell;
    return *s;
}

HRESULT CALLBACK CommonControlsVersion(DLLVERSIONINFO* info)
{
    // The caller must set cbSize beforehand; a larger structure is accepted.
    if (!info || info->cbSize < sizeof(DLLVERSIONINFO))
        return E_INVALIDARG;
    info->dwMajorVersion = 6;
    info->dwMinorVersion = 0;
    info->dwBuildNumber = 0;
    info->dwPlatformID = 2; // DLLVER_PLATFORM_NT
    return S_OK;
}

} // namespace

std::vector<ShellRequest> ShellRequests()
{
    std::lock_guard<std::mutex> lock(TheShell().mutex);
    return TheShell().requests;
}

void ClearShellRequests()
{
    std::lock_guard<std::mutex> lock(TheShell().mutex);
    TheShell().requests.clear();
}

void SetShellOpener(std::function<void(const ShellRequest&)> opener)
{
    std::lock_guard<std::mutex> lock(TheShell().mutex);
    TheShell().opener = std::move(opener);
}

void RegisterCommonControlsModule()
{
    platform::RegisterBuiltinModule(L"comctl32.dll", {{"DllGetVersion", reinterpret_cast<FARPROC>(&CommonControlsVersion)}});
}

} // namespace platform::ui

HINSTANCE ShellExecuteW(HWND, LPCWSTR operation, LPCWSTR file, LPCWSTR parameters, LPCWSTR, INT)
{
    using namespace platform::ui;
    if (!file || !*file)
        return reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(2)); // file not found
    ShellRequest request{operation ? operation : L"open", file, parameters ? parameters : L""};
    std::function<void(const ShellRequest&)> opener;
    {
        std::lock_guard<std::mutex> lock(TheShell().mutex);
        TheShell().requests.push_back(request);
        // Copied so that it runs after the lock is released: the mutex is not recursive, and an
        // opener calling ShellRequests would otherwise deadlock.
        opener = TheShell().opener;
    }
    if (opener)
        opener(request);
    // Values above 32 mean success; this one is returned even when no opener is set.
    return reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(33));
}
