/*
 * Keeps one ResourceTable for each module handle and converts tables to and from the container
 * format. ModuleResources is the way in for LoadStringW and FindDialogTemplate: the first call for
 * a module creates its table and, if the module's file starts with kMagic, fills it through Read.
 * Read parses into a scratch table by way of the bounds-checked Reader and merges only a complete
 * result. The mutex guards the map of tables, not their contents, which callers use after it is
 * released.
 */
#include "platform/ui/resources.h"

#include "platform/base/files.h"
#include "platform/base/modules.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>

namespace platform {

namespace {

constexpr char kMagic[8] = {'Z', 'E', 'L', 'R', 'E', 'S', '1', '\0'};

// ResourceKey::From and ResourceTable::Read both lower names with this, which is what lets
// operator< compare them directly and still ignore case.
std::wstring Lower(std::wstring s)
{
    for (auto& c : s)
        c = static_cast<wchar_t>(std::towlower(c));
    return s;
}

// Entries are never removed, so a table pointer given out by ModuleResources stays valid.
struct Tables {
    std::mutex mutex;
    std::map<HINSTANCE, std::unique_ptr<ResourceTable>> tables;
};

Tables& TheTables()
{
    // Allocated once and never destroyed, so it can still be used while other static objects are
    // torn down at exit.
    static auto* t = new Tables;
    return *t;
}

// Little-endian reading with bounds checks.
struct Reader {
    // A reference, so the byte vector must outlive the reader.
    const std::vector<BYTE>& bytes;
    std::size_t at = 0;
    // Once false it stays false, so a caller can make several reads in a row and test it once at
    // the end.
    bool ok = true;
    // Takes sizes up to 4, low byte first: the bytes 34 12 read with size 2 give 0x1234. A read
    // past the end returns 0 and does not advance.
    std::uint32_t U(int size)
    {
        if (at + static_cast<std::size_t>(size) > bytes.size()) {
            ok = false;
            return 0;
        }
        std::uint32_t v = 0;
        for (int i = 0; i < size; ++i)
            v |= static_cast<std::uint32_t>(bytes[at + static_cast<std::size_t>(i)]) << (8 * i);
        at += static_cast<std::size_t>(size);
        return v;
    }
    std::wstring Text(std::uint32_t units)
    {
        std::wstring s;
        // Rejects an impossible count before the loop starts; the loop itself also stops at the
        // first failed read.
        if (units > bytes.size())
            ok = false;
        for (std::uint32_t i = 0; ok && i < units; ++i)
            s += static_cast<wchar_t>(U(2));
        return s;
    }
    std::vector<BYTE> Bytes(std::uint32_t n)
    {
        if (!ok || at + n > bytes.size()) {
            ok = false;
            return {};
        }
        std::vector<BYTE> v(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
        return v;
    }
};

// The inverse of Reader::U: 0x1234 with size 2 is stored as 34 12, and bits above the size are
// dropped.
void Put(std::vector<BYTE>& out, std::uint32_t v, int size)
{
    for (int i = 0; i < size; ++i)
        out.push_back(static_cast<BYTE>(v >> (8 * i)));
}

// The length is a count of characters, not bytes, as Reader::Text expects.
void PutText(std::vector<BYTE>& out, const std::wstring& s)
{
    Put(out, static_cast<std::uint32_t>(s.size()), 4);
    for (wchar_t c : s)
        Put(out, static_cast<std::uint32_t>(c), 2);
}

} // namespace

ResourceKey ResourceKey::From(LPCWSTR name)
{
    ResourceKey key;
    // A value below 0x10000 is a number carried in the pointer, not an address, so it must not be
    // dereferenced. MAKEINTRESOURCE(101) and the text "#101" give the same key; null gives id 0
    // with an empty name.
    if (reinterpret_cast<ULONG_PTR>(name) < 0x10000)
        key.id = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name));
    else if (name && name[0] == L'#')
        key.id = static_cast<WORD>(std::wcstoul(name + 1, nullptr, 10));
    else
        key.name = Lower(name ? name : L"");
    return key;
}

bool ResourceKey::operator<(const ResourceKey& other) const
{
    // Named keys have id 0, so they sort ahead of the numbered ones and by name among themselves.
    return id != other.id ? id < other.id : name < other.name;
}

// The pointer leads into the map: adding other keys leaves it valid, while adding the same key
// again changes the dialog it points to.
const DLGTEMPLATEW* ResourceTable::Dialog(const ResourceKey& key) const
{
    auto it = m_dialogs.find(key);
    return it == m_dialogs.end() ? nullptr : &it->second;
}

const std::wstring* ResourceTable::String(UINT id) const
{
    auto it = m_strings.find(id);
    return it == m_strings.end() ? nullptr : &it->second;
}

const std::vector<BYTE>* ResourceTable::Data(WORD type, const ResourceKey& key) const
{
    auto it = m_data.find({type, key});
    return it == m_data.end() ? nullptr : &it->second;
}

bool ResourceTable::Read(const std::vector<BYTE>& bytes)
{
    if (bytes.size() < sizeof(kMagic) || !std::equal(std::begin(kMagic), std::end(kMagic), bytes.begin()))
        return false;
    Reader r{bytes, sizeof(kMagic)};
    ResourceTable read;
    std::uint32_t count = r.U(4);
    for (std::uint32_t i = 0; r.ok && i < count; ++i) {
        WORD type = static_cast<WORD>(r.U(2));
        ResourceKey key;
        key.id = static_cast<WORD>(r.U(2));
        // An id of 0 marks a named entry, whose name comes between the id and the data length.
        if (key.id == 0)
            key.name = Lower(r.Text(r.U(4)));
        std::vector<BYTE> data = r.Bytes(r.U(4));
        // Leaves before an incomplete entry is stored.
        if (!r.ok)
            break;
        if (type == RT_STRING) {
            std::wstring text;
            // Two bytes make a character, low byte first, so 41 00 42 00 becomes "AB"; an odd last
            // byte is ignored.
            for (std::size_t b = 0; b + 1 < data.size(); b += 2)
                text += static_cast<wchar_t>(data[b] | (data[b + 1] << 8));
            read.m_strings[key.id] = text;
        } else {
            read.m_data[{type, key}] = std::move(data);
        }
    }
    if (!r.ok)
        return false;
    // insert does not overwrite, so entries this table already has win over those from the file.
    // Within one file, a later duplicate replaces the earlier one.
    m_strings.insert(read.m_strings.begin(), read.m_strings.end());
    m_data.insert(read.m_data.begin(), read.m_data.end());
    return true;
}

std::vector<BYTE> ResourceTable::Write() const
{
    std::vector<BYTE> out(std::begin(kMagic), std::end(kMagic));
    // The count covers just the two maps written below; a mismatch would make Read fail or stop
    // early.
    Put(out, static_cast<std::uint32_t>(m_strings.size() + m_data.size()), 4);
    for (const auto& [id, text] : m_strings) {
        Put(out, RT_STRING, 2);
        Put(out, id, 2);
        // String data is measured in bytes, unlike a name: "OK" is stored with length 4.
        Put(out, static_cast<std::uint32_t>(text.size() * 2), 4);
        for (wchar_t c : text)
            Put(out, static_cast<std::uint32_t>(c), 2);
    }
    for (const auto& [typeKey, data] : m_data) {
        Put(out, typeKey.first, 2);
        Put(out, typeKey.second.id, 2);
        if (typeKey.second.id == 0)
            PutText(out, typeKey.second.name);
        Put(out, static_cast<std::uint32_t>(data.size()), 4);
        out.insert(out.end(), data.begin(), data.end());
    }
    return out;
}

ResourceTable* ModuleResources(HINSTANCE module)
{
    if (!module)
        return nullptr;
    auto& t = TheTables();
    // Held through the file read as well, so two threads asking for the same module cannot both
    // load it.
    std::lock_guard<std::mutex> lock(t.mutex);
    auto& slot = t.tables[module];
    if (!slot) {
        // The slot is filled before the file is tried, so a module with an unreadable or foreign
        // file keeps an empty table and is not read again.
        slot = std::make_unique<ResourceTable>();
        // A data-file module: its file may be one of our containers.
        std::string path = ModulePath(module);
        // Most modules are code, not containers: look at the mark before
        // reading a file of many megabytes.
        std::ifstream in(path, std::ios::binary);
        char mark[sizeof(kMagic)] = {};
        if (in.read(mark, sizeof(mark)) && std::equal(std::begin(kMagic), std::end(kMagic), mark)) {
            in.seekg(0, std::ios::end);
            std::vector<BYTE> bytes(static_cast<std::size_t>(in.tellg()));
            in.seekg(0);
            if (in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
                slot->Read(bytes);
        }
    }
    return slot.get();
}

// Finds only dialogs added with AddDialog, since Read does not fill that map.
const DLGTEMPLATEW* FindDialogTemplate(HINSTANCE module, LPCWSTR name)
{
    auto* table = ModuleResources(module);
    return table ? table->Dialog(ResourceKey::From(name)) : nullptr;
}

bool WriteResourceFile(const std::string& path, const ResourceTable& table)
{
    auto bytes = table.Write();
    return WriteWholeFile(path, bytes.data(), bytes.size());
}

} // namespace platform

int LoadStringW(HINSTANCE hInstance, UINT id, LPWSTR buffer, int max)
{
    auto* table = platform::ModuleResources(hInstance);
    const std::wstring* text = table ? table->String(id) : nullptr;
    if (!buffer)
        return 0;
    if (!text) {
        if (max > 0)
            buffer[0] = 0;
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    // The caller gets a pointer into the table, not a copy, so it holds only as long as that
    // string is left unchanged.
    if (max == 0) {
        *reinterpret_cast<const wchar_t**>(buffer) = text->c_str();
        return static_cast<int>(text->size());
    }
    // One place is kept for the terminator: with max 5, a text of 8 characters gives 4 and a zero
    // at buffer[4].
    int n = std::min(static_cast<int>(text->size()), max - 1);
    std::wmemcpy(buffer, text->c_str(), static_cast<std::size_t>(n));
    buffer[n] = 0;
    return n;
}
