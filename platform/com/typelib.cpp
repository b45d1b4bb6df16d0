/*
 * Writes and removes the registry records that link automation interfaces to a type library and
 * categories to a class. The global functions only choose between the machine and the user and
 * pass on to Register or Unregister, which do their work inside InClasses; the two category
 * functions use InCategories. Both helpers open a RegistryBatch, hand a root key to a lambda and
 * commit only after it reports success. A lambda can therefore stop at its first error and return
 * the code.
 */
#include "platform/com/typelib.h"

#include "platform/base/text.h"
#include "platform/com/registry.h"

#include <cwchar>
#include <functional>

namespace platform {
namespace {

std::wstring Hex(unsigned value)
{
    wchar_t buf[16];
    std::swprintf(buf, 16, L"%x", value);
    return buf;
}

// Both parts are hexadecimal without padding, so 1 and 10 give "1.a". Register and Unregister must
// build the text the same way, since it is a key name and is also compared.
std::wstring Version(WORD major, WORD minor) { return Hex(major) + L"." + Hex(minor); }

LONG SetText(HKEY key, const wchar_t* name, const std::wstring& text)
{
    // The size is in bytes and includes the terminator, so "ab" counts as three characters.
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

// Creates root\path and sets its default value (when `value` is given).
LONG CreateWithText(HKEY root, const std::wstring& path, const std::wstring* value, HKEY* out = nullptr)
{
    // The caller gets an open key through `out` only on success and must then close it; otherwise
    // it is closed here. A null `value` creates the key without touching its default value.
    HKEY key = nullptr;
    LONG r = RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (r != ERROR_SUCCESS)
        return r;
    if (value)
        r = SetText(key, nullptr, *value);
    if (out && r == ERROR_SUCCESS)
        *out = key;
    else
        RegCloseKey(key);
    return r;
}

// Deletes root\path when it has no subkeys left.
void DeleteIfEmpty(HKEY root, const std::wstring& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    // The tiny buffer is enough because the name itself is not wanted. A longer name makes the
    // call fail with a different code, and only ERROR_NO_MORE_ITEMS counts as empty. Values are
    // not looked at and go with the key.
    wchar_t name[2];
    DWORD cch = 2;
    bool empty = RegEnumKeyExW(key, 0, name, &cch, nullptr, nullptr, nullptr, nullptr) == ERROR_NO_MORE_ITEMS;
    // Closed before the delete, so no handle of this function still refers to the key being
    // removed.
    RegCloseKey(key);
    if (empty)
        SHDeleteKeyW(root, path.c_str());
}

// Runs `body` with the classes key of the chosen hive, as one registry change.
HRESULT InClasses(bool perUser, const std::function<LONG(HKEY)>& body)
{
    // Declared before the key is opened, so the creation of Software\Classes belongs to the same
    // change as the work of `body`.
    RegistryBatch batch;
    if (batch.Status() != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(static_cast<DWORD>(batch.Status()));
    HKEY classes = nullptr;
    LONG r = RegCreateKeyExW(perUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE, L"Software\\Classes", 0, nullptr, REG_OPTION_NON_VOLATILE,
                             KEY_ALL_ACCESS, nullptr, &classes, nullptr);
    if (r == ERROR_SUCCESS) {
        r = body(classes);
        RegCloseKey(classes);
    }
    // `body` may return a Win32 error, which is positive, or an HRESULT such as
    // TYPE_E_REGISTRYACCESS, which is negative and must pass unchanged. Returning here skips the
    // commit.
    if (r != ERROR_SUCCESS)
        return r > 0 ? HRESULT_FROM_WIN32(static_cast<DWORD>(r)) : static_cast<HRESULT>(r);
    r = batch.Commit();
    return r == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<DWORD>(r));
}

// Writes the library's keys first and then three marshalling and library records below each
// interface. Existing values are overwritten, so an interface shared by versions 1.0 and 1.1 names
// the one registered last, and unregistering the other leaves it alone.
HRESULT Register(const TypeLibInfo* lib, LPCOLESTR path, LPCOLESTR helpDir, bool perUser)
{
    if (!lib || !path)
        return E_INVALIDARG;
    std::wstring libid = GuidToString(lib->libid);
    std::wstring version = Version(lib->majorVersion, lib->minorVersion);
    std::wstring libKey = L"TypeLib\\" + libid + L"\\" + version;
    return InClasses(perUser, [&](HKEY classes) -> LONG {
        // Null texts become empty strings, so the default values are still written.
        std::wstring help = lib->helpString ? lib->helpString : L"";
        std::wstring file = path;
        std::wstring flags = L"0";
        std::wstring dir = helpDir ? helpDir : L"";
        // Any kind other than SYS_WIN64 is recorded as win32.
        const wchar_t* platformName = lib->syskind == SYS_WIN64 ? L"win64" : L"win32";
        LONG r = CreateWithText(classes, libKey, &help);
        if (r == ERROR_SUCCESS)
            r = CreateWithText(classes, libKey + L"\\" + Hex(lib->lcid) + L"\\" + platformName, &file);
        if (r == ERROR_SUCCESS)
            r = CreateWithText(classes, libKey + L"\\FLAGS", &flags);
        if (r == ERROR_SUCCESS)
            r = CreateWithText(classes, libKey + L"\\HELPDIR", &dir);
        std::wstring marshaller = GuidToString(CLSID_AutomationMarshaller);
        // The loop tests `r` on entry, so a failure in the library keys or in an earlier interface
        // prevents further writes.
        for (const auto& itf : lib->interfaces) {
            if (r != ERROR_SUCCESS)
                break;
            std::wstring key = L"Interface\\" + GuidToString(itf.iid);
            std::wstring name = itf.name ? itf.name : L"";
            HKEY typeLibKey = nullptr;
            r = CreateWithText(classes, key, &name);
            if (r == ERROR_SUCCESS)
                r = CreateWithText(classes, key + L"\\ProxyStubClsid32", &marshaller);
            if (r == ERROR_SUCCESS)
                r = CreateWithText(classes, key + L"\\ProxyStubClsid", &marshaller);
            // This key is kept open because it needs a second value, Version, beside its default
            // value.
            if (r == ERROR_SUCCESS)
                r = CreateWithText(classes, key + L"\\TypeLib", &libid, &typeLibKey);
            if (r == ERROR_SUCCESS) {
                r = SetText(typeLibKey, L"Version", version);
                // Closed whether or not SetText succeeded; if CreateWithText had failed, there
                // would be no open key and this block would be skipped.
                RegCloseKey(typeLibKey);
            }
        }
        return r;
    });
}

HRESULT Unregister(REFGUID libID, WORD major, WORD minor, bool perUser)
{
    std::wstring libid = GuidToString(libID);
    std::wstring version = Version(major, minor);
    return InClasses(perUser, [&](HKEY classes) -> LONG {
        HKEY probe = nullptr;
        // Only checks that the version is registered. Without it, an unknown library would go on
        // to the interface scan and the deletes.
        if (RegOpenKeyExW(classes, (L"TypeLib\\" + libid + L"\\" + version).c_str(), 0, KEY_READ, &probe) != ERROR_SUCCESS)
            return TYPE_E_REGISTRYACCESS;
        RegCloseKey(probe);
        // The interfaces of this library and version.
        std::vector<std::wstring> interfaces;
        // Names are collected first and deleted after the scan, because removing a key during
        // enumeration by index would shift the rest and skip some.
        HKEY all = nullptr;
        if (RegOpenKeyExW(classes, L"Interface", 0, KEY_READ, &all) == ERROR_SUCCESS) {
            wchar_t name[256];
            for (DWORD i = 0;; ++i) {
                // Reset on each round, since the call replaces it with the length of the name it
                // returned.
                DWORD cch = 256;
                if (RegEnumKeyExW(all, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                    break;
                std::wstring owner, ownerVersion;
                std::wstring sub = std::wstring(L"Interface\\") + name + L"\\TypeLib";
                // The empty name asks for the default value, which holds the library id. Both id
                // and version must match, so interfaces now owned by another version survive.
                if (ReadRegistryText(classes, sub, L"", owner) && EqualsIgnoreCase(owner, libid) &&
                    ReadRegistryText(classes, sub, L"Version", ownerVersion) && ownerVersion == version)
                    interfaces.push_back(std::wstring(L"Interface\\") + name);
            }
            RegCloseKey(all);
        }
        for (const auto& key : interfaces)
            if (LONG r = SHDeleteKeyW(classes, key.c_str()); r != ERROR_SUCCESS)
                return r;
        std::wstring libKey = L"TypeLib\\" + libid;
        if (LONG r = SHDeleteKeyW(classes, (libKey + L"\\" + version).c_str()); r != ERROR_SUCCESS)
            return r;
        // Other versions are subkeys of the library key, so it goes only when the last of them has
        // been removed.
        DeleteIfEmpty(classes, libKey);
        return ERROR_SUCCESS;
    });
}

// Runs `body` with the root of the class keys whose categories change
// (HKEY_CLASSES_ROOT, or the user's classes), as one registry change.
HRESULT InCategories(ULONG count, const CATID* catids, bool perUser, const std::function<LONG(HKEY)>& body)
{
    // A null array is accepted when the count is 0; the lambda then runs without a category to
    // handle.
    if (count && !catids)
        return E_INVALIDARG;
    RegistryBatch batch;
    if (batch.Status() != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(static_cast<DWORD>(batch.Status()));
    HKEY opened = nullptr;
    HKEY root = HKEY_CLASSES_ROOT;
    if (perUser) {
        RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &opened, nullptr);
        root = opened;
    }
    // The result of the create call is not kept; a root that stayed null shows its failure and is
    // reported as ERROR_CANTWRITE.
    LONG r = root ? body(root) : ERROR_CANTWRITE;
    // Only the key opened here is closed; HKEY_CLASSES_ROOT is predefined and was not opened by
    // this function.
    if (opened)
        RegCloseKey(opened);
    if (r == ERROR_SUCCESS)
        r = batch.Commit();
    return r == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<DWORD>(r));
}

} // namespace

HRESULT RegisterClassImplCategories(REFCLSID clsid, ULONG count, const CATID* catids, bool perUser)
{
    return InCategories(count, catids, perUser, [&](HKEY root) -> LONG {
        std::wstring base = L"CLSID\\" + GuidToString(clsid) + L"\\Implemented Categories\\";
        LONG r = ERROR_SUCCESS;
        // No value is passed because the presence of the key alone records the category. Keys
        // missing above it are created along the way.
        for (ULONG i = 0; i < count && r == ERROR_SUCCESS; ++i)
            r = CreateWithText(root, base + GuidToString(catids[i]), nullptr);
        return r;
    });
}

HRESULT UnRegisterClassImplCategories(REFCLSID clsid, ULONG count, const CATID* catids, bool perUser)
{
    return InCategories(count, catids, perUser, [&](HKEY root) -> LONG {
        std::wstring base = L"CLSID\\" + GuidToString(clsid) + L"\\Implemented Categories";
        LONG r = ERROR_SUCCESS;
        for (ULONG i = 0; i < count && r == ERROR_SUCCESS; ++i) {
            LONG d = SHDeleteKeyW(root, (base + L"\\" + GuidToString(catids[i])).c_str());
            // A category that is not registered is no error, so a repeated call succeeds. Another
            // failure ends the loop and also skips the cleanup below.
            if (d != ERROR_FILE_NOT_FOUND)
                r = d;
        }
        if (r == ERROR_SUCCESS)
            DeleteIfEmpty(root, base);
        return r;
    });
}

} // namespace platform

HRESULT RegisterTypeLib(const platform::TypeLibInfo* lib, LPCOLESTR path, LPCOLESTR helpDir)
{
    return platform::Register(lib, path, helpDir, false);
}

HRESULT RegisterTypeLibForUser(const platform::TypeLibInfo* lib, LPCOLESTR path, LPCOLESTR helpDir)
{
    return platform::Register(lib, path, helpDir, true);
}

// The locale and system kind are accepted but not used: the whole version key is removed, with the
// entries for every locale and platform below it.
HRESULT UnRegisterTypeLib(REFGUID libID, WORD major, WORD minor, LCID, SYSKIND)
{
    return platform::Unregister(libID, major, minor, false);
}

HRESULT UnRegisterTypeLibForUser(REFGUID libID, WORD major, WORD minor, LCID, SYSKIND)
{
    return platform::Unregister(libID, major, minor, true);
}
