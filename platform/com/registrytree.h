// The registry's keys and values in memory, and their text form on disk.
//
// File format (UTF-8, one item per line):
//   ZELDTM REGISTRY 1
//   [HKEY_LOCAL_MACHINE\Software\Classes\CLSID\{...}]
//   @=sz:DTMCore Class            default value
//   AppID=sz:{...}                named text value
//   Count=dword:0000000c          32-bit value, hexadecimal
//   Data=hex(3):0a0b              any other type: its number and bytes
// Every key has its own section, so empty keys survive. In names and texts
// "%", line breaks and other control characters, and in names also "\",
// "[", "]", "=" and "@", are written as %XX (UTF-8 bytes). Lines that are
// empty or begin with "#" are ignored.
#pragma once

#include "platform/base/wintypes.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform {

struct RegValue {
    std::wstring name;        // as written by its creator ("" = default value)
    DWORD type = 0;
    std::wstring text;        // REG_SZ, REG_EXPAND_SZ
    std::vector<BYTE> bytes;  // every other type (REG_DWORD: 4 bytes, little-endian)
};

struct RegNode {
    std::wstring name;
    // Keyed by the lower-case name: names compare ignoring case.
    std::map<std::wstring, std::unique_ptr<RegNode>> subkeys;
    std::map<std::wstring, RegValue> values;

    RegNode* Find(const std::vector<std::wstring>& path);
    const RegNode* Find(const std::vector<std::wstring>& path) const;
    // Creates what is missing of the path; `created` tells whether the last
    // key is new.
    RegNode* Create(const std::vector<std::wstring>& path, bool& created);
    // Removes the named subkey with everything below it; false when absent.
    bool Remove(const std::wstring& name);
    // The number of keys on the path that exist, from the top.
    std::size_t ExistingDepth(const std::vector<std::wstring>& path) const;
};

class RegistryTree {
public:
    RegNode machine; // HKEY_LOCAL_MACHINE
    RegNode user;    // HKEY_CURRENT_USER

    void Clear();
    // False with a description (line number and problem) when the text is
    // not a registry file; the tree is then left empty.
    bool Parse(const std::string& text, std::wstring& error);
    std::string Serialize() const;
};

std::wstring FoldName(const std::wstring& name);

} // namespace platform
