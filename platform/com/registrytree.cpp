/*
 * Holds registry keys as a tree of nodes and converts the whole tree to and from line-based text.
 * Lookups and inserts go through FoldName, so the folded name is the map key while the node or
 * value keeps the spelling it was created with. Serialize walks both roots through WriteNode, and
 * Parse rebuilds them line by line through RegNode::Create. Escape and Unescape work on UTF-8
 * bytes and keep the separators of the format out of names, which lets Parse split a line before
 * it decodes the parts.
 */
#include "platform/com/registrytree.h"

#include "platform/base/text.h"
#include "platform/com/registry.h"

#include <cstdio>
#include <functional>

namespace platform {
namespace {

// Serialize writes this line first and Parse compares it exactly, so changing it makes existing
// files unreadable.
constexpr char kHeader[] = "ZELDTM REGISTRY 1";

// Control characters would break the line structure and a bare "%" would read as an escape, so
// names and texts both escape them. The second group matters only in names, where these characters
// separate path parts, close a section or mark the default value.
bool NeedsEscape(unsigned char c, bool name)
{
    if (c < 0x20 || c == 0x7F || c == '%')
        return true;
    return name && (c == '\\' || c == '[' || c == ']' || c == '=' || c == '@');
}

// Works on UTF-8 bytes, and bytes from 0x80 up pass through unchanged. With `name` set, "a=b"
// becomes "a%3Db"; as value text it stays "a=b".
std::string Escape(const std::wstring& text, bool name)
{
    std::string in = ToUtf8(text);
    std::string out;
    out.reserve(in.size());
    for (unsigned char c : in) {
        if (NeedsEscape(c, name)) {
            // Room for "%", two digits and the terminator. The byte is unsigned, so it never
            // prints as a sign-extended longer number.
            char buf[4];
            std::snprintf(buf, sizeof(buf), "%%%02X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Gives -1 for a character that is no hexadecimal digit. Both cases are accepted, since Escape
// writes upper case and HexBytes lower case.
int Hex(char c)
{
    return (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
}

// False for a broken %XX or text that is not UTF-8.
bool Unescape(const std::string& in, std::wstring& out)
{
    std::string bytes;
    bytes.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            bytes += in[i];
            continue;
        }
        // Two characters must follow the "%". In "%41" the index 0 + 2 is still below the size 3,
        // while "%4" fails here.
        if (i + 2 >= in.size())
            return false;
        int hi = Hex(in[i + 1]), lo = Hex(in[i + 2]);
        if (hi < 0 || lo < 0)
            return false;
        bytes += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    // A conversion of zero bytes returns 0, which the check below takes for an error, so empty
    // text is answered first.
    if (bytes.empty()) {
        out.clear();
        return true;
    }
    // The first call only measures and, through MB_ERR_INVALID_CHARS, refuses malformed UTF-8; the
    // second fills the buffer of that size.
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    if (n <= 0)
        return false;
    out.assign(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), out.data(), n);
    return true;
}

std::string HexBytes(const std::vector<BYTE>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (BYTE b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Empty text gives an empty vector and succeeds. The check for an even length keeps text[i + 1] in
// range. After a bad digit `out` holds the bytes decoded so far, so callers must not use it.
bool ParseHexBytes(const std::string& text, std::vector<BYTE>& out)
{
    if (text.size() % 2)
        return false;
    out.clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int hi = Hex(text[i]), lo = Hex(text[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out.push_back(static_cast<BYTE>(hi * 16 + lo));
    }
    return true;
}

// Writes one section and then recurses into the subkeys. `path` arrives already escaped and must
// not be escaped again; only the child's own name is escaped before it is appended.
void WriteNode(const RegNode& node, const std::string& path, std::string& out)
{
    if (!path.empty()) {
        out += "[" + path + "]\n";
        for (const auto& [folded, v] : node.values) {
            // A value whose real name is "@" is written as "%40", so a bare "@" can only mean the
            // default value.
            out += v.name.empty() ? std::string("@") : Escape(v.name, true);
            out += '=';
            if (v.type == REG_SZ) {
                out += "sz:" + Escape(v.text, false);
            } else if (v.type == REG_EXPAND_SZ) {
                // A REG_DWORD takes the short form only with exactly 4 bytes, because the next
                // lines index v.bytes[0] to [3]. Another length falls through to the hex form,
                // which keeps the bytes as they are.
                out += "expand:" + Escape(v.text, false);
            } else if (v.type == REG_DWORD && v.bytes.size() == 4) {
                char buf[16];
                // Builds the number from little-endian bytes: 0c 00 00 00 gives 12, written as
                // "dword:0000000c".
                DWORD d = DWORD(v.bytes[0]) | (DWORD(v.bytes[1]) << 8) | (DWORD(v.bytes[2]) << 16) | (DWORD(v.bytes[3]) << 24);
                std::snprintf(buf, sizeof(buf), "dword:%08x", d);
                out += buf;
            } else {
                out += "hex(" + std::to_string(v.type) + "):" + HexBytes(v.bytes);
            }
            out += '\n';
        }
    }
    for (const auto& [folded, child] : node.subkeys)
        WriteNode(*child, (path.empty() ? std::string() : path + "\\") + Escape(child->name, true), out);
}

} // namespace

std::wstring FoldName(const std::wstring& name) { return ToLower(name); }

// Returns nullptr at the first missing part and the node itself for an empty path. It uses find
// rather than operator[], so a lookup never inserts a key.
RegNode* RegNode::Find(const std::vector<std::wstring>& path)
{
    RegNode* node = this;
    for (const auto& part : path) {
        auto it = node->subkeys.find(FoldName(part));
        if (it == node->subkeys.end())
            return nullptr;
        node = it->second.get();
    }
    return node;
}

const RegNode* RegNode::Find(const std::vector<std::wstring>& path) const
{
    // The cast is harmless because the other overload changes nothing, and the result becomes
    // const again on return.
    return const_cast<RegNode*>(this)->Find(path);
}

// The flag is set anew for each part, so its final value speaks of the last one: with only A
// present, A\B gives true, and a second call gives false. An empty path returns this node and
// false. An existing key keeps its first spelling.
RegNode* RegNode::Create(const std::vector<std::wstring>& path, bool& created)
{
    created = false;
    RegNode* node = this;
    for (const auto& part : path) {
        auto& slot = node->subkeys[FoldName(part)];
        if (!slot) {
            slot = std::make_unique<RegNode>();
            slot->name = part;
            created = true;
        } else {
            created = false;
        }
        node = slot.get();
    }
    return node;
}

// Erasing the map entry destroys the whole subtree, so pointers obtained from Find or Create below
// it become invalid.
bool RegNode::Remove(const std::wstring& name) { return subkeys.erase(FoldName(name)) > 0; }

// Stops at the first gap: for A\B\C with only A\B present the result is 2, and 0 means that not
// even the first part exists.
std::size_t RegNode::ExistingDepth(const std::vector<std::wstring>& path) const
{
    const RegNode* node = this;
    std::size_t depth = 0;
    for (const auto& part : path) {
        auto it = node->subkeys.find(FoldName(part));
        if (it == node->subkeys.end())
            break;
        node = it->second.get();
        ++depth;
    }
    return depth;
}

void RegistryTree::Clear()
{
    machine = RegNode();
    user = RegNode();
}

// Discards the old contents first, and on failure also what was read so far. Empty text is
// accepted and gives an empty tree. Sections that repeat a key are merged, and a repeated value
// name replaces the earlier value.
bool RegistryTree::Parse(const std::string& text, std::wstring& error)
{
    Clear();
    std::size_t pos = 0;
    int lineNo = 0;
    RegNode* current = nullptr;
    bool sawHeader = false;
    auto fail = [&](const std::wstring& what) {
        error = L"line " + std::to_wstring(lineNo) + L": " + what;
        Clear();
        return false;
    };
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        // When the last line has no line break this lands beyond the end of the text, which ends
        // the loop.
        pos = end + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!sawHeader) {
            if (line != kHeader)
                return fail(L"not a registry file (the first line must be \"ZELDTM REGISTRY 1\")");
            sawHeader = true;
            continue;
        }
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
            if (line.back() != ']' || line.size() < 3)
                return fail(L"a key line must be [path]");
            std::vector<std::wstring> parts;
            std::string body = line.substr(1, line.size() - 2);
            std::size_t start = 0;
            for (;;) {
                // Splits at the raw backslash before decoding, so "A%5CB" remains one key name
                // that contains a backslash.
                std::size_t sep = body.find('\\', start);
                std::wstring part;
                if (!Unescape(body.substr(start, sep == std::string::npos ? std::string::npos : sep - start), part) || part.empty())
                    return fail(L"bad key name");
                parts.push_back(part);
                if (sep == std::string::npos)
                    break;
                start = sep + 1;
            }
            // Root names must match exactly, unlike the names below them, which are folded.
            RegNode* root = parts[0] == L"HKEY_LOCAL_MACHINE" ? &machine : parts[0] == L"HKEY_CURRENT_USER" ? &user : nullptr;
            if (!root)
                return fail(L"unknown root key \"" + parts[0] + L"\"");
            parts.erase(parts.begin());
            if (parts.empty())
                return fail(L"a root key cannot have values");
            bool created = false;
            // Nodes are held by unique_ptr, so this pointer stays valid while later sections add
            // keys to the maps.
            current = root->Create(parts, created);
            continue;
        }
        if (!current)
            return fail(L"value outside a key");
        // A "=" inside a name is stored escaped, so the first one ends the name. The colon is
        // searched from there because names may contain it: "a:b=sz:c:d" splits into "a:b", "sz"
        // and "c:d".
        std::size_t eq = line.find('=');
        std::size_t colon = eq == std::string::npos ? std::string::npos : line.find(':', eq);
        if (eq == std::string::npos || colon == std::string::npos)
            return fail(L"a value line must be name=type:data");
        RegValue v;
        std::string rawName = line.substr(0, eq);
        if (rawName != "@" && (rawName.empty() || !Unescape(rawName, v.name) || v.name.empty()))
            return fail(L"bad value name");
        std::string type = line.substr(eq + 1, colon - eq - 1);
        std::string data = line.substr(colon + 1);
        if (type == "sz" || type == "expand") {
            v.type = type == "sz" ? REG_SZ : REG_EXPAND_SZ;
            if (!Unescape(data, v.text))
                return fail(L"bad text value");
        } else if (type == "dword") {
            std::vector<BYTE> be;
            if (data.size() != 8 || !ParseHexBytes(data, be))
                return fail(L"a dword value must be 8 hexadecimal digits");
            v.type = REG_DWORD;
            // The digits are written highest first while the value is stored lowest first:
            // "0000000c" parses to 00 00 00 0c and is kept as 0c 00 00 00.
            v.bytes = {be[3], be[2], be[1], be[0]};
        } else if (type.size() > 5 && type.compare(0, 4, "hex(") == 0 && type.back() == ')') {
            std::string number = type.substr(4, type.size() - 5);
            // At most nine digits, so stoul cannot overflow and the number fits a DWORD. For
            // "hex(3)" the substring is "3".
            if (number.empty() || number.size() > 9 || number.find_first_not_of("0123456789") != std::string::npos)
                return fail(L"bad value type");
            v.type = static_cast<DWORD>(std::stoul(number));
            if (!ParseHexBytes(data, v.bytes))
                return fail(L"bad hexadecimal data");
        } else {
            return fail(L"unknown value type \"" + FromUtf8(type) + L"\"");
        }
        // FoldName reads the name before the assignment moves the value, so the key is taken from
        // an intact `v`.
        current->values[FoldName(v.name)] = std::move(v);
    }
    if (!sawHeader && !text.empty())
        return fail(L"not a registry file");
    return true;
}

// The maps are ordered by folded name, so equal trees give equal text whatever the order in which
// keys were added.
std::string RegistryTree::Serialize() const
{
    std::string out = std::string(kHeader) + "\n";
    // The roots' own sections are implied; children carry the root's name.
    for (const auto& [folded, child] : machine.subkeys) {
        (void)folded;
        WriteNode(*child, "HKEY_LOCAL_MACHINE\\" + Escape(child->name, true), out);
    }
    for (const auto& [folded, child] : user.subkeys) {
        (void)folded;
        WriteNode(*child, "HKEY_CURRENT_USER\\" + Escape(child->name, true), out);
    }
    return out;
}

} // namespace platform
