// GUIDs, interface ids and the per-type interface-id trait.
#pragma once

#include "platform/base/export.h"

#include "platform/base/wintypes.h"

#include <string>

struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];

    friend constexpr bool operator==(const GUID& a, const GUID& b)
    {
        if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
            return false;
        for (int i = 0; i < 8; ++i)
            if (a.Data4[i] != b.Data4[i])
                return false;
        return true;
    }
    // Compares the fields as numbers in the order they appear in the text, so sorting GUIDs
    // matches sorting their registry forms. Equal values give false both ways, as ordered
    // containers require.
    friend constexpr bool operator<(const GUID& a, const GUID& b)
    {
        if (a.Data1 != b.Data1) return a.Data1 < b.Data1;
        if (a.Data2 != b.Data2) return a.Data2 < b.Data2;
        if (a.Data3 != b.Data3) return a.Data3 < b.Data3;
        for (int i = 0; i < 8; ++i)
            if (a.Data4[i] != b.Data4[i]) return a.Data4[i] < b.Data4[i];
        return false;
    }
};

using IID = GUID;
using CLSID = GUID;
using UUID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using LPCLSID = CLSID*;

namespace platform {

constexpr int HexDigit(char c)
{
    // Reaching the throw while a constant is evaluated is a compile error, which is how a mistyped
    // id is caught. At run time it is an ordinary exception of type const char*.
    return (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : throw "bad hex digit in GUID";
}

// Each digit shifts the earlier ones up by four bits: "1F" gives 1, then 1 * 16 + 15 = 31. More
// than 16 digits would push the first ones out of the result.
constexpr std::uint64_t HexField(const char* s, int from, int count)
{
    std::uint64_t v = 0;
    for (int i = 0; i < count; ++i)
        v = (v << 4) | static_cast<std::uint64_t>(HexDigit(s[from + i]));
    return v;
}

// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx", braces optional; checked at compile
// time when used in a constant expression.
constexpr GUID MakeGuid(const char* s)
{
    int o = s[0] == '{' ? 1 : 0;
    GUID g{};
    // Offsets count from the first digit, after an optional brace: eight digits and a dash put
    // Data2 at 9, four more and a dash put Data3 at 14.
    g.Data1 = static_cast<std::uint32_t>(HexField(s, o + 0, 8));
    g.Data2 = static_cast<std::uint16_t>(HexField(s, o + 9, 4));
    g.Data3 = static_cast<std::uint16_t>(HexField(s, o + 14, 4));
    g.Data4[0] = static_cast<std::uint8_t>(HexField(s, o + 19, 2));
    g.Data4[1] = static_cast<std::uint8_t>(HexField(s, o + 21, 2));
    // The last twelve digits start at 24, two for each byte; i = 5 reads 34 and 35.
    for (int i = 0; i < 6; ++i)
        g.Data4[2 + i] = static_cast<std::uint8_t>(HexField(s, o + 24 + 2 * i, 2));
    return g;
}

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (the registry form)
ZEL_PLATFORM_API std::wstring GuidToString(const GUID& guid);
// Parses with or without braces, either case; false for anything else.
bool GuidFromString(const wchar_t* text, GUID& guid);

// Uses the same fields as operator==, so equal GUIDs have equal hashes.
struct GuidHash {
    std::size_t operator()(const GUID& g) const noexcept
    {
        std::uint64_t a = (static_cast<std::uint64_t>(g.Data1) << 32) | (static_cast<std::uint64_t>(g.Data2) << 16) | g.Data3;
        std::uint64_t b = 0;
        for (int i = 0; i < 8; ++i)
            b = (b << 8) | g.Data4[i];
        // The product is formed before the XOR. Without the multiplication, a GUID whose two
        // halves are equal would always hash to 0.
        return static_cast<std::size_t>(a * 0x9E3779B97F4A7C15ull ^ b);
    }
};

} // namespace platform

// Interface id of an interface type, in place of the compiler's __uuidof.
// Every interface declares its id once with DEFINE_INTERFACE_ID.
template <class T>
struct InterfaceIdOf; // specialised per interface

// Returns a reference to a static member, so it stays valid for the whole run. A type without
// DEFINE_INTERFACE_ID fails to compile, because the primary template is only declared.
template <class T>
constexpr const IID& uuidof()
{
    return InterfaceIdOf<T>::value;
}
#define __uuidof(T) (::uuidof<T>())

// Use it at global scope, where InterfaceIdOf lives, and end it with a semicolon. The constexpr
// member forces MakeGuid to run during compilation.
#define DEFINE_INTERFACE_ID(Itf, text)                                \
    template <>                                                       \
    struct InterfaceIdOf<Itf> {                                       \
        static constexpr IID value = ::platform::MakeGuid(text);      \
    }

// A named GUID constant: DEFINE_GUID_CONST(CLSID_Foo, "....")
#define DEFINE_GUID_CONST(name, text) inline constexpr GUID name = ::platform::MakeGuid(text)

inline constexpr GUID GUID_NULL{};
inline constexpr GUID IID_NULL{};
inline constexpr GUID CLSID_NULL{};
inline bool IsEqualGUID(REFGUID a, REFGUID b) { return a == b; }
inline bool IsEqualIID(REFIID a, REFIID b) { return a == b; }
inline bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return a == b; }
