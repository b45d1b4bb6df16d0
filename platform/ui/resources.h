// Module resources: each module has a table of dialogs, strings, bitmaps
// and icons that it fills when it loads; a library loaded as a data file
// reads the same table from its file (our container format, written by
// WriteResourceFile). Bitmaps are kept as BMP file bytes, icons as ICO
// file bytes.
#pragma once

#include "platform/base/export.h"

#include "platform/ui/winuser.h"

#include <map>
#include <string>
#include <vector>

#define RT_BITMAP 2
#define RT_ICON 3
#define RT_DIALOG 5
#define RT_STRING 6
#define RT_GROUP_ICON 14

#ifndef ERROR_RESOURCE_TYPE_NOT_FOUND
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L
#endif
#ifndef ERROR_RESOURCE_NAME_NOT_FOUND
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L
#endif

// max 0: *buffer receives a pointer to the text (not terminated) and the
// result is its length. Tests read a deliverable's string 100 with it.
ZEL_PLATFORM_TEST_API int LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax);

namespace platform {

// A resource name: a number, or a text compared without regard to case.
struct ZEL_PLATFORM_API ResourceKey {
    WORD id = 0;
    std::wstring name;
    static ResourceKey From(LPCWSTR name);
    bool operator<(const ResourceKey& other) const;
};

class ResourceTable {
public:
    void AddDialog(ResourceKey key, DLGTEMPLATEW dialog) { m_dialogs[std::move(key)] = std::move(dialog); }
    void AddString(UINT id, std::wstring text) { m_strings[id] = std::move(text); }
    // RT_BITMAP (BMP file bytes) or RT_GROUP_ICON (ICO file bytes).
    void AddData(WORD type, ResourceKey key, std::vector<BYTE> bytes) { m_data[{type, std::move(key)}] = std::move(bytes); }

    const DLGTEMPLATEW* Dialog(const ResourceKey& key) const;
    const std::wstring* String(UINT id) const;
    const std::vector<BYTE>* Data(WORD type, const ResourceKey& key) const;

    // Our container format; false (and nothing changed) for a file that is
    // not one or is cut short. Dialogs are not stored.
    bool Read(const std::vector<BYTE>& bytes);
    std::vector<BYTE> Write() const;

private:
    std::map<ResourceKey, DLGTEMPLATEW> m_dialogs;
    std::map<UINT, std::wstring> m_strings;
    std::map<std::pair<WORD, ResourceKey>, std::vector<BYTE>> m_data;
};

// The table of a module, made on first use: empty for a loaded library
// until it adds to it, read from the file for a data-file module. Null for
// a null module.
ZEL_PLATFORM_API ResourceTable* ModuleResources(HINSTANCE module);
const DLGTEMPLATEW* FindDialogTemplate(HINSTANCE module, LPCWSTR name);
[[nodiscard]] bool WriteResourceFile(const std::string& path, const ResourceTable& table);

} // namespace platform
