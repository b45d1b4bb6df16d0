/*
 * Answers version queries about a module file by finding its record section with libelf and
 * repacking the record into a caller's block. Both GetFileVersionInfo functions go through
 * FindRecord, which maps and opens the file, ReadSection, which picks the section, and
 * ParseRecord, which splits it into pairs. Nothing is cached, so the size call and the fill call
 * each read the file. VerQueryValueW touches no file: it walks a block already filled. BlockSize,
 * the fill code and VerQueryValueW must agree on one layout.
 */
#include "platform/base/version.h"

#include "platform/base/handles.h"
#include "platform/base/paths.h"
#include "platform/base/regularfile.h"
#include "platform/base/text.h"

#include <bit>
#include <cstring>
#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <mutex>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace platform {
namespace {

// Block layout: magic (8 bytes), language and code page (two WORDs), then
// name / value pairs of NUL-terminated wchar_t texts, ended by an empty name.
const char kMagic[8] = {'Z', 'E', 'L', 'V', 'E', 'R', '1', 0};
// These two must match the 040904b0 in the path VerQueryValueW accepts, as a caller may build that
// path from the translation it was given.
const WORD kLanguage = 0x0409;
const WORD kCodePage = 0x04B0;
// 8 bytes of magic and two 2-byte WORDs. Being a multiple of the 4-byte wchar_t, it keeps the
// texts aligned when the block itself is.
const std::size_t kHeaderBytes = 12;
const char kSection[] = ".zelversion";

struct Entry {
    std::vector<std::pair<std::wstring, std::wstring>> strings;
};

// The pairs of a record section; false when it is cut short or holds none.
bool ParseRecord(const void* bytes, std::size_t size, Entry& found)
{
    // Copied out because the section's bytes need not be aligned for wchar_t. The division drops a
    // trailing partial character: 10 bytes give 2 units.
    std::vector<wchar_t> units(size / sizeof(wchar_t));
    if (!units.empty())
        std::memcpy(units.data(), bytes, units.size() * sizeof(wchar_t));
    std::size_t at = 0;
    // Takes the text from `at` up to its NUL and steps past the NUL. Reaching the end first means
    // a record cut short, and fails.
    auto text = [&](std::wstring& out) {
        const std::size_t begin = at;
        while (at < units.size() && units[at] != 0)
            ++at;
        if (at == units.size())
            return false;
        out.assign(units.data() + begin, at - begin);
        ++at;
        return true;
    };
    Entry entry;
    std::wstring name, value;
    while (true) {
        if (!text(name))
            return false;
        if (name.empty())
            break;
        if (!text(value))
            return false;
        entry.strings.emplace_back(name, value);
    }
    if (entry.strings.empty())
        return false;
    found = std::move(entry);
    return true;
}

// The record in the module file's version section, read without loading
// the file. The section is taken only from an ELF file of this machine's
// kind, as its texts are this machine's wchar_t.
bool ReadSection(int fd, Entry& found)
{
    // libelf requires elf_version before elf_begin; one successful call serves the whole process.
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = elf_version(EV_CURRENT) != EV_NONE; });
    if (!ready)
        return false;
    Elf* elf = elf_begin(fd, ELF_C_READ, nullptr);
    if (!elf)
        return false;
    bool read = false;
    std::size_t names = 0;
    const char* ident = elf_kind(elf) == ELF_K_ELF ? elf_getident(elf, nullptr) : nullptr;
    const unsigned char wantedClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
    const unsigned char wantedData = std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB;
    if (ident && static_cast<unsigned char>(ident[EI_CLASS]) == wantedClass && static_cast<unsigned char>(ident[EI_DATA]) == wantedData &&
        elf_getshdrstrndx(elf, &names) == 0) {
        for (Elf_Scn* section = elf_nextscn(elf, nullptr); section && !read; section = elf_nextscn(elf, section)) {
            GElf_Shdr header;
            if (!gelf_getshdr(section, &header) || header.sh_type != SHT_PROGBITS)
                continue;
            const char* name = elf_strptr(elf, names, header.sh_name);
            if (!name || std::strcmp(name, kSection) != 0)
                continue;
            // Raw data, so that libelf converts nothing. The first section of this name decides:
            // if it does not parse, no other is tried.
            Elf_Data* data = elf_rawdata(section, nullptr);
            read = data && data->d_buf && ParseRecord(data->d_buf, data->d_size, found);
            break;
        }
    }
    elf_end(elf);
    return read;
}

// The record of the file `name`; false (with the last error) when it has
// none.
bool FindRecord(LPCWSTR name, Entry& found)
{
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const std::string path = MapPath(name);
    DWORD refused = ERROR_SUCCESS;
    // An empty mapped path skips the open and, with no reason in `refused`, ends as
    // ERROR_FILE_NOT_FOUND, as does an open that fails without giving one.
    const int fd = path.empty() ? -1 : OpenRegularFile(AT_FDCWD, path, O_RDONLY, 0, refused);
    if (fd < 0) {
        SetLastError(refused ? refused : ERROR_FILE_NOT_FOUND);
        return false;
    }
    const bool read = ReadSection(fd, found);
    ::close(fd);
    if (!read)
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return read;
}

std::size_t BlockSize(const Entry& entry)
{
    // One pair of A and 1 gives 12 + (1 + 1 + 1 + 1) * 4 + 4 = 32 bytes; the last 4 are the empty
    // name that ends the list.
    std::size_t size = kHeaderBytes;
    for (const auto& [name, value] : entry.strings)
        size += (name.size() + 1 + value.size() + 1) * sizeof(wchar_t);
    return size + sizeof(wchar_t);
}

bool EqualsIgnoreCaseView(std::wstring_view a, std::wstring_view b) { return EqualsIgnoreCase(a, b); }

} // namespace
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
    // The closing empty name, for which BlockSize adds its last wchar_t; without it VerQueryValueW
    // would read on past the block.
    put(std::wstring());
    return TRUE;
}

// The block's length is not passed, so the walk relies on the terminators GetFileVersionInfoW
// wrote. Results point into the block and last as long as it does. On FALSE the outputs are left
// unchanged and no last error is set.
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
