/*
 * Ties one shared icon map and library handle to the count in g_users. AcquireIcons fills them
 * when the count goes from 0 to 1, GetIconById only looks up, and ReleaseIcons empties them when
 * the count returns to 0. Handles given out are borrowed and die with that last release.
 */
#include "IconLibrary.h"

#include "FileUtilities.h"

#include "platform/base/modules.h"

#include <map>

namespace {

// Used by the window threads of the control's apartment only: no lock.
int g_users = 0;
HMODULE g_library = nullptr;
std::map<int, HICON> g_icons;
std::wstring g_libraryName = kIconLibraryName;

void LoadIcons()
{
    if (g_library)
        return;
    std::wstring folder = static_cast<const wchar_t*>(GetModuleFolder(platform::ThisModuleInstance()));
    // Mapped as data, so none of the library's code runs; only its resources are read.
    g_library = ::LoadLibraryExW((folder + g_libraryName).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!g_library)
        g_library = ::LoadLibraryExW(g_libraryName.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!g_library)
        return;
    auto load = [](int resource, int size) {
        return static_cast<HICON>(::LoadImageW(g_library, MAKEINTRESOURCEW(resource), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
    };
    // An icon that fails to load is stored as null, which FreeIcons skips.
    for (int id = 1; id <= kIconCount; ++id)
        g_icons[id] = load(id, 16);
    g_icons[kLargeHelpIconId] = load(kHelpIconResource, 32);
}

void FreeIcons()
{
    for (auto& [id, icon] : g_icons)
        if (icon)
            ::DestroyIcon(icon);
    g_icons.clear();
    if (g_library)
        ::FreeLibrary(g_library);
    g_library = nullptr;
}

} // namespace

void AcquireIcons()
{
    if (++g_users <= 1)
        LoadIcons();
}

void ReleaseIcons()
{
    if (--g_users <= 0)
        FreeIcons();
}

HICON GetIconById(int iconId)
{
    auto it = g_icons.find(iconId);
    return it == g_icons.end() ? nullptr : it->second;
}

void SetIconLibraryName(const std::wstring& name) { g_libraryName = name.empty() ? std::wstring(kIconLibraryName) : name; }
