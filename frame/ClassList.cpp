/*
 * Lists the classes under HKCR\CLSID that name an in-process server, and turns a failed read into
 * one line of text.
 */
#include "frame/ClassList.h"

#include "platform/base/errors.h"
#include "platform/com/registry.h"

#include <algorithm>

namespace frame {

bool ClassList::Read(std::vector<Entry>& entries, LONG& error)
{
    entries.clear();
    HKEY classes = nullptr;
    error = RegOpenKeyExW(HKEY_CLASSES_ROOT, L"CLSID", 0, KEY_READ, &classes);
    if (error == ERROR_FILE_NOT_FOUND) {
        error = ERROR_SUCCESS; // nothing registered yet
        return true;
    }
    if (error != ERROR_SUCCESS)
        return false;
    wchar_t name[256];
    for (DWORD i = 0;; ++i) {
        // The call overwrites cch with the length of the name it found, so the full size is set
        // again for each key.
        DWORD cch = 256;
        LONG r = RegEnumKeyExW(classes, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
        if (r == ERROR_NO_MORE_ITEMS)
            break;
        // The entries gathered before the failure stay in the list, unsorted.
        if (r != ERROR_SUCCESS) {
            error = r;
            RegCloseKey(classes);
            return false;
        }
        Entry e;
        e.clsid = name;
        if (!platform::ReadRegistryText(classes, e.clsid + L"\\InprocServer32", L"", e.server))
            continue;
        // The result is not looked at: a class without a ProgID keeps an empty one and sorts to
        // the front.
        platform::ReadRegistryText(classes, e.clsid + L"\\ProgID", L"", e.progId);
        entries.push_back(e);
    }
    RegCloseKey(classes);
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.progId < b.progId; });
    return true;
}

std::wstring ClassList::ReadFailure(LONG error)
{
    const std::wstring trouble = platform::RegistryTrouble();
    return trouble.empty() ? L"cannot read the registry: " + platform::Win32MessageText(static_cast<DWORD>(error)) : trouble;
}

} // namespace frame
