// The registry: HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE.
//
// Kept in one file, <root>/registry/registry.txt (format: registrytree.h),
// shared by every process of the system. Writers take an exclusive lock
// (flock on registry.lock), read the file afresh, change it and replace it
// through a temporary file and a rename, so two processes never lose each
// other's changes and a reader always sees a whole file. A file that cannot
// be read as a registry (damaged, or larger than a registry can be: 16 MB)
// makes every call fail with ERROR_REGISTRY_CORRUPT and one log line on
// stderr naming the file and the line; it is never written over, so nothing
// in it is lost and it can be repaired by hand. A file that cannot be
// opened (not a regular file, platform/base/regularfile.h) fails them with
// ERROR_CANTREAD.
//
// HKEY_CLASSES_ROOT is the merged view the system offers:
//   reading: HKCU\Software\Classes\<key> first, then
//            HKLM\Software\Classes\<key>; enumerations list both;
//   writing: into HKCU\Software\Classes when the key is there (or more of
//            its path is there than in HKLM), else into HKLM\Software\Classes;
//   deleting: from both hives.
// Access rights are accepted but not checked. Values keep their type:
// REG_SZ and REG_EXPAND_SZ (text, wchar_t units, returned with a
// terminator), REG_DWORD, and any other type as plain bytes.
#pragma once

#include "platform/base/export.h"

#include "platform/base/files.h"

#include <string>

using REGSAM = DWORD;
using LSTATUS = LONG;
using PHKEY = HKEY*;

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000002u)))

#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
#define REG_MULTI_SZ 7u
#define REG_QWORD 11u

#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_NOTIFY 0x0010u
#define KEY_CREATE_LINK 0x0020u
#define KEY_WOW64_64KEY 0x0100u
#define KEY_WOW64_32KEY 0x0200u
#define KEY_READ 0x20019u
#define KEY_WRITE 0x20006u
#define KEY_EXECUTE 0x20019u
#define KEY_ALL_ACCESS 0xF003Fu

#define REG_OPTION_NON_VOLATILE 0x0u
#define REG_CREATED_NEW_KEY 0x1u
#define REG_OPENED_EXISTING_KEY 0x2u

ZEL_PLATFORM_API LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass, DWORD dwOptions, REGSAM samDesired,
                        LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult, LPDWORD lpdwDisposition);
ZEL_PLATFORM_API LSTATUS RegCloseKey(HKEY hKey);
// Null or empty name: the key's default value.
ZEL_PLATFORM_API LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData, DWORD cbData);
LSTATUS RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName);
// Fails with ERROR_ACCESS_DENIED while the key has subkeys.
LSTATUS RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey);
// The key with everything below it; with a null subkey only what is below
// hKey (its values and subkeys) goes.
LSTATUS RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey);
// The key with everything below it.
LSTATUS SHDeleteKeyW(HKEY hKey, LPCWSTR pszSubKey);
// Subkeys and values in the order of their names (ignoring case).
ZEL_PLATFORM_API LSTATUS RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved, LPWSTR lpClass, LPDWORD lpcchClass,
                      FILETIME* lpftLastWriteTime);
LSTATUS RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                      LPDWORD lpcbData);

namespace platform {

// Groups registry changes of the calling thread into one change of the
// file: while it is open, other threads and processes wait for it, the
// thread's Reg* calls change only memory, and Commit writes everything at
// once. Destroyed without Commit, none of the changes is written.
class RegistryBatch {
public:
    RegistryBatch();
    ~RegistryBatch();
    RegistryBatch(const RegistryBatch&) = delete;
    RegistryBatch& operator=(const RegistryBatch&) = delete;

    // ERROR_SUCCESS when the batch could start (the registry is readable).
    LONG Status() const { return m_status; }
    LONG Commit();

private:
    LONG m_status;
    bool m_open;
};

// The registry's file, <root>/registry/registry.txt, of the current root.
ZEL_PLATFORM_API std::string RegistryFile();

// Convenience for the layer: the text of a REG_SZ value (default value for
// an empty name); false when the key or value is missing or not text.
ZEL_PLATFORM_API bool ReadRegistryText(HKEY root, const std::wstring& subKey, const std::wstring& valueName, std::wstring& text);

// Why the registry file cannot be used, in one line that names it (it
// cannot be read, is damaged or too large, or its last write failed);
// empty when none of these. For the last line of a program whose registry
// calls failed.
ZEL_PLATFORM_API std::wstring RegistryTrouble();

} // namespace platform
