#include "platform/base/version.h"

#include "platform/base/handles.h"
#include "platform/base/modules.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"

#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace platform {
namespace {

// Block layout: magic (8 bytes), language and code page (two WORDs), then
// name / value pairs of NUL-terminated wchar_t texts, ended by an empty name.
const char kMagic[8] = {'Z', 'E', 'L', 'V', 'E', 'R', '1', 0};
const WORD kLanguage = 0x0409;
const WORD kCodePage = 0x04B0;
const std::size_t kHeaderBytes = 12;

struct Entry {
    std::vector<std::pair<std::wstring, std::wstring>> strings;
};

struct Registry {
    std::mutex lock;
    std::map<HMODULE, Entry> modules;
};

Registry& Records()
{
    static Registry* registry = new Registry;
    return *registry;
}

// The strings of the loaded module whose file is `name`; false when none.
bool FindRecord(LPCWSTR name, Entry& found)
{
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    std::string path = MapPath(name);
    std::error_code error;
    if (path.empty() || !std::filesystem::exists(path, error)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    auto& r = Records();
    std::lock_guard<std::mutex> guard(r.lock);
    for (const auto& [module, entry] : r.modules) {
        std::string modulePath = ModulePath(module);
        if (!modulePath.empty() && std::filesystem::equivalent(modulePath, path, error)) {
            found = entry;
            return true;
        }
    }
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return false;
}

std::size_t BlockSize(const Entry& entry)
{
    std::size_t size = kHeaderBytes;
    for (const auto& [name, value] : entry.strings)
        size += (name.size() + 1 + value.size() + 1) * sizeof(wchar_t);
    return size + sizeof(wchar_t);
}

bool EqualsIgnoreCaseView(std::wstring_view a, std::wstring_view b) { return EqualsIgnoreCase(a, b); }

} // namespace

void RegisterModuleVersion(const void* anchor, const ModuleVersionRecord& record)
{
    HMODULE module = ModuleFromAddress(anchor);
    if (!module)
        return;
    Entry entry;
    auto add = [&](const wchar_t* name, const wchar_t* value) {
        if (value)
            entry.strings.emplace_back(name, value);
    };
    add(L"ProductName", record.productName);
    add(L"ProductVersion", record.productVersion);
    add(L"FileVersion", record.fileVersion);
    auto& r = Records();
    std::lock_guard<std::mutex> guard(r.lock);
    r.modules[module] = std::move(entry);
}

} // namespace platform

DWORD GetFileVersionInfoSizeW(LPCWSTR name, LPDWORD handle)
{
    if (handle)
        *handle = 0;
    platform::Entry entry;
    if (!platform::FindRecord(name, entry))
        return 0;
    return static_cast<DWORD>(platform::BlockSize(entry));
}

BOOL GetFileVersionInfoW(LPCWSTR name, DWORD, DWORD length, LPVOID data)
{
    platform::Entry entry;
    if (!data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!platform::FindRecord(name, entry))
        return FALSE;
    if (length < platform::BlockSize(entry)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    auto* out = static_cast<unsigned char*>(data);
    std::memcpy(out, platform::kMagic, sizeof(platform::kMagic));
    std::memcpy(out + 8, &platform::kLanguage, sizeof(WORD));
    std::memcpy(out + 10, &platform::kCodePage, sizeof(WORD));
    std::size_t at = platform::kHeaderBytes;
    auto put = [&](const std::wstring& text) {
        std::memcpy(out + at, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
        at += (text.size() + 1) * sizeof(wchar_t);
    };
    for (const auto& [key, value] : entry.strings) {
        put(key);
        put(value);
    }
    put(std::wstring());
    return TRUE;
}

BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, UINT* length)
{
    if (!block || !subBlock || !buffer || !length || std::memcmp(block, platform::kMagic, sizeof(platform::kMagic)) != 0)
        return FALSE;
    auto* bytes = static_cast<const unsigned char*>(block);
    std::wstring_view path(subBlock);
    if (platform::EqualsIgnoreCaseView(path, L"\\VarFileInfo\\Translation")) {
        *buffer = const_cast<unsigned char*>(bytes + 8);
        *length = 4;
        return TRUE;
    }
    const std::wstring_view prefix = L"\\StringFileInfo\\040904b0\\";
    if (path.size() <= prefix.size() || !platform::EqualsIgnoreCaseView(path.substr(0, prefix.size()), prefix))
        return FALSE;
    std::wstring_view wanted = path.substr(prefix.size());
    const auto* text = reinterpret_cast<const wchar_t*>(bytes + platform::kHeaderBytes);
    while (*text) {
        std::wstring_view key(text);
        const wchar_t* value = text + key.size() + 1;
        std::wstring_view valueView(value);
        if (platform::EqualsIgnoreCaseView(key, wanted)) {
            *buffer = const_cast<wchar_t*>(value);
            *length = static_cast<UINT>(valueView.size() + 1);
            return TRUE;
        }
        text = value + valueView.size() + 1;
    }
    return FALSE;
}
