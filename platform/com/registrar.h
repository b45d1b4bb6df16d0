// The registrar: runs a registry script to register or unregister.
//
// Script grammar (tokens are separated by white space; names and values may
// be quoted with '...', '' standing for one quote):
//   script  := root*
//   root    := ( HKCR | HKCU | HKLM | HKEY_CLASSES_ROOT | HKEY_CURRENT_USER
//              | HKEY_LOCAL_MACHINE ) '{' item* '}'
//   item    := 'val' name '=' value              a named value of the key
//            | [ NoRemove | ForceRemove | Delete ] name [ '=' value ] [ '{' item* '}' ]
//   value   := 's' text | 'd' number             REG_SZ | REG_DWORD (decimal or 0x...)
// Keywords ignore case. %NAME% in any name or value is replaced by the
// value given for NAME (%% is one %); an unknown NAME is an error.
//
// Registering creates the keys and sets the values; ForceRemove first
// removes the key with everything below it; Delete removes the key (and
// creates nothing). Unregistering removes every key the script names, with
// everything below it, except NoRemove keys, which stay (only the named
// values inside them go, and their items are unregistered in turn); a key
// that holds a NoRemove key somewhere below it is removed only when nothing
// is left in it. Keys that are missing are not an error.
//
// The whole script is parsed before anything is written, and it is applied
// as one registry change: a syntax error (DISP_E_EXCEPTION, with a log line
// naming the line) or a failing registry call writes nothing.
#pragma once

#include "platform/base/export.h"

#include "platform/com/hresult.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

using RegistryReplacements = std::vector<std::pair<std::wstring, std::wstring>>;

// `perUser` writes the HKCR part under HKCU\Software\Classes. `scriptName`
// names the script in log lines.
ZEL_PLATFORM_API HRESULT RunRegistryScript(std::wstring_view script, bool doRegister, const RegistryReplacements& replacements, bool perUser = false,
                          const std::wstring& scriptName = L"registry script");

} // namespace platform
