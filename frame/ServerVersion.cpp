/*
 * Reads the first language's FileVersion string from a library's version record; a step that fails
 * gives an empty string.
 */
#include "frame/ServerVersion.h"

#include "platform/base/version.h"

#include <cwchar>
#include <vector>

namespace frame {

std::wstring ServerVersion::Of(const std::wstring& file)
{
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &handle);
    if (size == 0)
        return {};
    std::vector<unsigned char> block(size);
    void* translation = nullptr;
    UINT length = 0;
    // A translation entry is two WORDs, so fewer than 4 bytes hold none.
    if (!GetFileVersionInfoW(file.c_str(), handle, size, block.data()) ||
        !VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &translation, &length) || length < 4)
        return {};
    const WORD* pair = static_cast<const WORD*>(translation);
    wchar_t query[64];
    // The pair 0x0409, 0x04B0 asks for "\StringFileInfo\040904b0\FileVersion".
    std::swprintf(query, 64, L"\\StringFileInfo\\%04x%04x\\FileVersion", pair[0], pair[1]);
    void* value = nullptr;
    if (!VerQueryValueW(block.data(), query, &value, &length) || !value)
        return {};
    // The value points into block, so it is copied out before block goes.
    return static_cast<const wchar_t*>(value);
}

} // namespace frame
