// Shell services the user interface calls: opening a document or link
// (recorded, and left to the live window to carry out), and the common
// controls' version query of "comctl32.dll" (6.0).
#pragma once

#include "platform/base/export.h"

#include "platform/ui/winuser.h"

#include <functional>
#include <string>
#include <vector>

#define SW_SHOWDEFAULT 10

struct DLLVERSIONINFO {
    DWORD cbSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformID;
};
using DLLGETVERSIONPROC = HRESULT(CALLBACK*)(DLLVERSIONINFO*);

// Records the request and hands it to the opener (when one is set);
// answers 33 (success) for an operation and file given, else 2.
ZEL_PLATFORM_API HINSTANCE ShellExecuteW(HWND hwnd, LPCWSTR lpOperation, LPCWSTR lpFile, LPCWSTR lpParameters, LPCWSTR lpDirectory, INT nShowCmd);

namespace platform::ui {

struct ShellRequest {
    std::wstring operation;
    std::wstring file;
    std::wstring parameters;
};
// What ShellExecuteW was asked, oldest first (tests read and clear it).
std::vector<ShellRequest> ShellRequests();
void ClearShellRequests();
// The live window sets one that opens links (for example with xdg-open).
void SetShellOpener(std::function<void(const ShellRequest&)> opener);

// Makes "comctl32.dll" known (done when the layer loads).
void RegisterCommonControlsModule();

} // namespace platform::ui
