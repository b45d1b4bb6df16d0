/*
 * Implements the Win32-style registry calls over the tree kept by RegistryStore. Each key handle
 * is resolved to a view and a path, the caller's subkey is split and appended, and a callback
 * passed to the store's Read or Write then looks up the nodes. Reads see the per-user node before
 * the machine one, a change goes to one hive picked by Target, and deletions go to both. Write
 * callbacks set `changed` only when the tree really differs, because that flag decides whether the
 * file is saved. RegistryBatch wraps several such calls into one save and must be opened and ended
 * on the same thread.
 */
#include "platform/com/registry.h"

#include "platform/com/registrystore.h"

#include <cstring>
#include <map>

namespace platform {
namespace {

// Machine and User are single hives; Classes is the merge of Software\Classes in both.
enum class View { Machine, User, Classes };

// What an opened key handle stands for. It holds a path and no node pointer, so it survives the
// tree being reloaded from the file; a key deleted meanwhile is noticed by the lookup of the next
// call.
class RegKeyObject : public KernelObject {
public:
    RegKeyObject(View v, std::vector<std::wstring> p) : view(v), path(std::move(p)) {}
    View view;
    // Relative to the view: for Classes it leaves out Software\Classes, which Lookup, Target and
    // AllPlaces put in front.
    std::vector<std::wstring> path;
};

const std::vector<std::wstring> kClasses{L"Software", L"Classes"};

std::vector<std::wstring> Split(LPCWSTR sub)
{
    std::vector<std::wstring> parts;
    if (!sub)
        return parts;
    std::wstring cur;
    // The loop also visits the terminator, so the last part is stored by the same branch as the
    // others.
    for (const wchar_t* p = sub;; ++p) {
        if (*p == L'\\' || *p == 0) {
            if (!cur.empty())
                parts.push_back(cur);
            cur.clear();
            if (*p == 0)
                break;
        } else {
            cur += *p;
        }
    }
    return parts;
}

std::vector<std::wstring> Join(std::vector<std::wstring> a, const std::vector<std::wstring>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct KeyRef {
    View view = View::Machine;
    std::vector<std::wstring> path;
    // True for the three root handles, which cannot be deleted; Missing picks its error by it.
    bool predefined = false;
};

// Turns a handle into view and path. False means that it is neither a root nor a live key handle;
// whether the key still exists is not checked here.
bool Resolve(HKEY key, KeyRef& ref)
{
    if (key == HKEY_CLASSES_ROOT) {
        ref = {View::Classes, {}, true};
    } else if (key == HKEY_CURRENT_USER) {
        ref = {View::User, {}, true};
    } else if (key == HKEY_LOCAL_MACHINE) {
        ref = {View::Machine, {}, true};
    } else {
        auto object = LookupHandleAs<RegKeyObject>(key);
        if (!object)
            return false;
        ref = {object->view, object->path, false};
    }
    return true;
}

// The nodes a key is read from, the per-user one first.
struct Nodes {
    const RegNode* first = nullptr;
    const RegNode* second = nullptr;
    bool Exists() const { return first || second; }
};

// Finds the nodes without creating anything. The pointers point into the tree, so they may be used
// only inside the store callback that supplied it.
Nodes Lookup(const RegistryTree& t, View view, const std::vector<std::wstring>& path)
{
    switch (view) {
    case View::Machine: return {t.machine.Find(path), nullptr};
    case View::User: return {t.user.Find(path), nullptr};
    case View::Classes: {
        auto full = Join(kClasses, path);
        return {t.user.Find(full), t.machine.Find(full)};
    }
    }
    return {};
}

// Where a change of the key goes: the hive and the path inside it.
RegNode& Target(RegistryTree& t, View view, const std::vector<std::wstring>& path, std::vector<std::wstring>& full)
{
    if (view == View::Machine) {
        full = path;
        return t.machine;
    }
    if (view == View::User) {
        full = path;
        return t.user;
    }
    full = Join(kClasses, path);
    // The hive that already holds more of the path wins, and a tie goes to the machine hive unless
    // the user hive has the whole key. For Foo\Bar the full path has 4 parts: with
    // Software\Classes\Foo in the user hive (3) and only Software\Classes in the machine hive (2),
    // the change goes to the user hive; at 2 and 2 it goes to the machine hive; at 4 and 4 to the
    // user hive, which is read first.
    std::size_t inUser = t.user.ExistingDepth(full);
    std::size_t inMachine = t.machine.ExistingDepth(full);
    return (inUser > inMachine || inUser == full.size()) ? t.user : t.machine;
}

// Both hives' nodes for a change that applies everywhere the key is seen.
std::vector<std::pair<RegNode*, std::vector<std::wstring>>> AllPlaces(RegistryTree& t, View view, const std::vector<std::wstring>& path)
{
    if (view == View::Machine)
        return {{&t.machine, path}};
    if (view == View::User)
        return {{&t.user, path}};
    auto full = Join(kClasses, path);
    return {{&t.user, full}, {&t.machine, full}};
}

HKEY NewHandle(View view, std::vector<std::wstring> path)
{
    return static_cast<HKEY>(RegisterHandle(std::make_shared<RegKeyObject>(view, std::move(path))));
}

// Size in bytes as callers see it. Text counts its terminator: "ab" takes (2 + 1) * 4 = 12 bytes
// where wchar_t has 4.
DWORD DataSize(const RegValue& v)
{
    return (v.type == REG_SZ || v.type == REG_EXPAND_SZ) ? static_cast<DWORD>((v.text.size() + 1) * sizeof(wchar_t))
                                                          : static_cast<DWORD>(v.bytes.size());
}

// Writes exactly DataSize(v) bytes; the caller must have checked the room.
void CopyData(const RegValue& v, LPBYTE out)
{
    if (v.type == REG_SZ || v.type == REG_EXPAND_SZ)
        std::memcpy(out, v.text.c_str(), (v.text.size() + 1) * sizeof(wchar_t));
    else if (!v.bytes.empty())
        std::memcpy(out, v.bytes.data(), v.bytes.size());
}

// Writes size and data as the query functions do.
LONG Deliver(const RegValue& v, LPDWORD type, LPBYTE data, LPDWORD cb)
{
    // Without a size there is no telling how much room the buffer has.
    if (data && !cb)
        return ERROR_INVALID_PARAMETER;
    if (type)
        *type = v.type;
    DWORD size = DataSize(v);
    if (!cb)
        return ERROR_SUCCESS;
    // Too small a buffer gets no partial data, only the size needed. A null buffer skips this and
    // succeeds with the size, which is how callers ask for it.
    if (data && *cb < size) {
        *cb = size;
        return ERROR_MORE_DATA;
    }
    *cb = size;
    if (data)
        CopyData(v, data);
    return ERROR_SUCCESS;
}

// An opened key that is gone was deleted after opening; a root without a node just has nothing
// stored yet.
LONG Missing(const KeyRef& ref) { return ref.predefined ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED; }

} // namespace

// m_open is set from m_status, so m_status has to stay declared before it in the class.
RegistryBatch::RegistryBatch() : m_status(RegistryStore::Instance().BeginBatch()), m_open(m_status == ERROR_SUCCESS) {}

RegistryBatch::~RegistryBatch()
{
    if (m_open)
        RegistryStore::Instance().AbortBatch();
}

LONG RegistryBatch::Commit()
{
    if (!m_open)
        return m_status;
    // Cleared before committing, so the destructor does not end the batch a second time even when
    // the commit fails.
    m_open = false;
    return RegistryStore::Instance().CommitBatch();
}

// Leaves `text` untouched on failure, and closes the key on each path after a successful open.
bool ReadRegistryText(HKEY root, const std::wstring& subKey, const std::wstring& valueName, std::wstring& text)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD type = 0, size = 0;
    bool ok = RegQueryValueExW(key, valueName.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ;
    if (ok) {
        // One character more than reported, zero filled, so the buffer ends in a terminator: 12
        // bytes for "ab" give 4 characters. The two queries are separate reads unless a batch is
        // open, so a value that grew past this room in between makes the second one fail.
        std::wstring buffer(size / sizeof(wchar_t) + 1, L'\0');
        size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
        ok = RegQueryValueExW(key, valueName.c_str(), nullptr, &type, reinterpret_cast<LPBYTE>(buffer.data()), &size) == ERROR_SUCCESS;
        if (ok)
            text.assign(buffer.c_str());
    }
    RegCloseKey(key);
    return ok;
}

std::wstring RegistryTrouble() { return RegistryStore::Instance().Trouble(); }

} // namespace platform

using platform::KeyRef;

LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR sub, DWORD, REGSAM, PHKEY result)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    KeyRef ref;
    if (!platform::Resolve(hKey, ref))
        return ERROR_INVALID_HANDLE;
    // An empty subkey leaves the path as it is, so the call opens a second handle to the same key.
    auto path = platform::Join(ref.path, platform::Split(sub));
    LONG r = platform::RegistryStore::Instance().Read([&](const platform::RegistryTree& t) -> LONG {
        return platform::Lookup(t, ref.view, path).Exists() ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
    if (r == ERROR_SUCCESS)
        *result = platform::NewHandle(ref.view, path);
    return r;
}

LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR sub, DWORD, LPWSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES, PHKEY result, LPDWORD disposition)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    KeyRef ref;
    if (!platform::Resolve(hKey, ref))
        return ERROR_INVALID_HANDLE;
    auto path = platform::Join(ref.path, platform::Split(sub));
    bool created = false;
    LONG r = platform::RegistryStore::Instance().Write([&](platform::RegistryTree& t, bool& changed) -> LONG {
        // A subkey must not bring a deleted parent back to life through an old handle.
        if (!ref.predefined && !platform::Lookup(t, ref.view, ref.path).Exists())
            return ERROR_KEY_DELETED;
        // `changed` stays false here, so opening an existing key does not rewrite the file.
        if (platform::Lookup(t, ref.view, path).Exists())
            return ERROR_SUCCESS;
        std::vector<std::wstring> full;
        platform::RegNode& root = platform::Target(t, ref.view, path, full);
        root.Create(full, created);
        changed = true;
        created = true;
        return ERROR_SUCCESS;
    });
    // The handle is made only after the store has accepted the change, so a failed save hands out
    // none.
    if (r != ERROR_SUCCESS)
        return r;
    if (disposition)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = platform::NewHandle(ref.view, path);
    return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY hKey)
{
    // The roots are constants, not registered handles, so closing them does nothing.
    if (hKey == HKEY_CLASSES_ROOT || hKey == HKEY_CURRENT_USER || hKey == HKEY_LOCAL_MACHINE)
        return ERROR_SUCCESS;
    // The type is checked first, so a handle of another kind is refused rather than closed.
    if (!platform::LookupHandleAs<platform::RegKeyObject>(hKey) || !platform::CloseRegisteredHandle(hKey))
        return ERROR_INVALID_HANDLE;
    return ERROR_SUCCESS;
}

LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD cb)
{
    KeyRef ref;
    if (!platform::Resolve(hKey, ref))
        return ERROR_INVALID_HANDLE;
    std::wstring folded = platform::FoldName(name ? name : L"");
    return platform::RegistryStore::Instance().Read([&](const platform::RegistryTree& t) -> LONG {
        auto nodes = platform::Lookup(t, ref.view, ref.path);
        if (!nodes.Exists())
            return platform::Missing(ref);
        // The merge works value by value: a key present in both hives still yields a machine value
        // that the user node lacks. The first match is final, even if Deliver reports too small a
        // buffer.
        for (const platform::RegNode* node : {nodes.first, nodes.second}) {
            if (!node)
                continue;
            auto it = node->values.find(folded);
            if (it != node->values.end())
                return platform::Deliver(it->second, type, data, cb);
        }
        return ERROR_FILE_NOT_FOUND;
    });
}

LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR name, DWORD, DWORD type, const BYTE* data, DWORD cb)
{
    KeyRef ref;
    if (!platform::Resolve(hKey, ref))
        return ERROR_INVALID_HANDLE;
    if (!data && cb)
        return ERROR_INVALID_PARAMETER;
    platform::RegValue value;
    // The name keeps the caller's spelling for enumeration, while the folded form is the map key,
    // so setting "Name" and then "NAME" leaves one value.
    value.name = name ? name : L"";
    value.type = type;
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
        // Up to the first terminator inside the given size.
        std::size_t chars = cb / sizeof(wchar_t);
        const auto* text = reinterpret_cast<const wchar_t*>(data);
        // The terminator is optional: with 4-byte characters, "ab" given as 12 or as 8 bytes
        // stores 2 characters both times.
        std::size_t n = 0;
        while (n < chars && text[n])
            ++n;
        // Null text gets here only with cb of 0, so n is 0.
        value.text.assign(text ? text : L"", n);
    } else {
        if (type == REG_DWORD && cb != sizeof(DWORD))
            return ERROR_INVALID_PARAMETER;
        if (data)
            value.bytes.assign(data, data + cb);
    }
    return platform::RegistryStore::Instance().Write([&](platform::RegistryTree& t, bool& changed) -> LONG {
        if (!platform::Lookup(t, ref.view, ref.path).Exists())
            return platform::Missing(ref);
        std::vector<std::wstring> full;
        platform::RegNode& root = platform::Target(t, ref.view, ref.path, full);
        bool created = false;
        // The lookup has shown that the key exists, and Target then picks a hive holding the whole
        // path, so this lands on a node that readers see.
        platform::RegNode* node = root.Create(full, created);
        node->values[platform::FoldName(value.name)] = value;
        changed = true;
        return ERROR_SUCCESS;
    });
}

LSTATUS RegDeleteValueW(HKEY hKey, LPCWSTR name)
{
    KeyRef ref;
    if (!platform::Resolve(hKey, ref))
        return ERROR_INVALID_HANDLE;
    std::wstring folded = platform::FoldName(name ? name : L"");
    return platform::RegistryStore::Instance().Write([&](platform::RegistryTree& t, bool& changed) -> LONG {
        if (!platform::Lookup(t, ref.view, ref.path).Exists())
            return platform::Missing(ref);
        for (auto& [root, full] : platform::AllPlaces(t, ref.view, ref.path))
            if (platform::RegNode* node = root->Find(full))
                changed = node->values.erase(folded) > 0 || changed;
        return changed ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
}

namespace {

// Removes the key `sub` below hKey in every place it is seen; `onlyEmpty`
// refuses keys that still have subkeys.
LSTATUS DeleteKey(HKEY hKey, LPCWSTR sub, bool onlyEmpty)
{
    KeyRef ref;
    if (!platform::Resolve(hKey, ref))
        return ERROR_INVALID_HANDLE;
    auto rel = platform::Split(sub);
    // A subkey without parts would name hKey itself, which these calls do not delete.
    if (rel.empty())
        return ERROR_INVALID_PARAMETER;
    auto path = platform::Join(ref.path, rel);
    return platform::RegistryStore::Instance().Write([&](platform::RegistryTree& t, bool& changed) -> LONG {
        auto places = platform::AllPlaces(t, ref.view, path);
        bool found = false;
        // Both hives are checked before either is touched, so a subkey in the second one refuses
        // the call with the first still intact.
        for (auto& [root, full] : places)
            if (platform::RegNode* node = root->Find(full)) {
                found = true;
                if (onlyEmpty && !node->subkeys.empty())
                    return ERROR_ACCESS_DENIED;
            }
        if (!found)
            return ERROR_FILE_NOT_FOUND;
        for (auto& [root, full] : places) {
            // `full` has at least one part because `rel` is not empty, so dropping the last one is
            // valid.
            std::vector<std::wstring> parentPath(full.begin(), full.end() - 1);
            if (platform::RegNode* parent = root->Find(parentPath))
                changed = parent->Remove(full.back()) || changed;
        }
        return ERROR_SUCCESS;
    });
}

} // namespace

LSTATUS RegDeleteKeyW(HKEY hKey, LPCWSTR sub) { return DeleteKey(hKey, sub, true); }

LSTATUS SHDeleteKeyW(HKEY hKey, LPCWSTR sub) { return DeleteKey(hKey, sub, false); }

LSTATUS RegDeleteTreeW(HKEY hKey, LPCWSTR sub)
{
    // With no subkey the key itself stays and only its contents go, so hKey remains usable.
    if (sub && *sub)
        return DeleteKey(hKey, sub, false);
    KeyRef ref;
    if (!platform::Resolve(hKey, ref))
        return ERROR_INVALID_HANDLE;
    return platform::RegistryStore::Instance().Write([&](platform::RegistryTree& t, bool& changed) -> LONG {
        if (!platform::Lookup(t, ref.view, ref.path).Exists())
            return platform::Missing(ref);
        for (auto& [root, full] : platform::AllPlaces(t, ref.view, ref.path))
            if (platform::RegNode* node = root->Find(full)) {
                // Has to be worked out before the clearing; emptying an already empty key then
                // causes no save.
                changed = changed || !node->values.empty() || !node->subkeys.empty();
                node->values.clear();
                node->subkeys.clear();
            }
        return ERROR_SUCCESS;
    });
}

LSTATUS RegEnumKeyExW(HKEY hKey, DWORD index, LPWSTR name, LPDWORD cchName, LPDWORD, LPWSTR, LPDWORD cchClass, FILETIME*)
{
    if (!name || !cchName)
        return ERROR_INVALID_PARAMETER;
    if (cchClass)
        *cchClass = 0;
    KeyRef ref;
    if (!platform::Resolve(hKey, ref))
        return ERROR_INVALID_HANDLE;
    return platform::RegistryStore::Instance().Read([&](const platform::RegistryTree& t) -> LONG {
        auto nodes = platform::Lookup(t, ref.view, ref.path);
        if (!nodes.Exists())
            return platform::Missing(ref);
        // Keyed by folded name, and emplace keeps the first entry, so a subkey in both hives
        // counts once with the user hive's spelling. User {B, C} and machine {a, b} list as a, B,
        // C.
        std::map<std::wstring, std::wstring> names;
        for (const platform::RegNode* node : {nodes.first, nodes.second})
            if (node)
                for (const auto& [folded, child] : node->subkeys)
                    names.emplace(folded, child->name);
        // The list is rebuilt on each call, so an index holds only while the keys stay the same:
        // after deleting item 0, the former item 1 is at 0.
        if (index >= names.size())
            return ERROR_NO_MORE_ITEMS;
        auto it = std::next(names.begin(), index);
        const std::wstring& n = it->second;
        // The room given must include the terminator, but the length reported leaves it out: a
        // 3-character name needs 4 and reports 3.
        if (n.size() + 1 > *cchName) {
            *cchName = static_cast<DWORD>(n.size());
            return ERROR_MORE_DATA;
        }
        std::memcpy(name, n.c_str(), (n.size() + 1) * sizeof(wchar_t));
        *cchName = static_cast<DWORD>(n.size());
        return ERROR_SUCCESS;
    });
}

LSTATUS RegEnumValueW(HKEY hKey, DWORD index, LPWSTR name, LPDWORD cchName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD cb)
{
    if (!name || !cchName)
        return ERROR_INVALID_PARAMETER;
    KeyRef ref;
    if (!platform::Resolve(hKey, ref))
        return ERROR_INVALID_HANDLE;
    return platform::RegistryStore::Instance().Read([&](const platform::RegistryTree& t) -> LONG {
        auto nodes = platform::Lookup(t, ref.view, ref.path);
        if (!nodes.Exists())
            return platform::Missing(ref);
        // The pointers refer to values inside the tree and are used only before this callback
        // returns.
        std::map<std::wstring, const platform::RegValue*> values;
        for (const platform::RegNode* node : {nodes.first, nodes.second})
            if (node)
                for (const auto& [folded, v] : node->values)
                    values.emplace(folded, &v);
        if (index >= values.size())
            return ERROR_NO_MORE_ITEMS;
        const platform::RegValue& v = *std::next(values.begin(), index)->second;
        if (v.name.size() + 1 > *cchName) {
            *cchName = static_cast<DWORD>(v.name.size());
            return ERROR_MORE_DATA;
        }
        std::memcpy(name, v.name.c_str(), (v.name.size() + 1) * sizeof(wchar_t));
        *cchName = static_cast<DWORD>(v.name.size());
        // The name is already written by now, so ERROR_MORE_DATA from here concerns the data
        // alone.
        return platform::Deliver(v, type, data, cb);
    });
}
