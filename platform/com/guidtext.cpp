/*
 * Implements the Windows calls for task memory, GUID texts and new GUIDs on top of GuidToString
 * and GuidFromString. Allocated texts are made by TaskCopy from CoTaskMemAlloc, so the caller owns
 * them and gives them back with CoTaskMemFree or RpcStringFreeW. Results are reported as status
 * codes, with out pointers checked before they are written.
 */
#include "platform/com/guidtext.h"

#include "platform/com/activation.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <random>
#include <sys/random.h>

namespace {

// Copies the terminator too. Null means the allocation failed, which callers turn into their
// out-of-memory code.
wchar_t* TaskCopy(const std::wstring& text)
{
    auto* out = static_cast<wchar_t*>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (out)
        std::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    return out;
}

bool IsBracedGuid(LPCOLESTR s)
{
    // The length is tested before s[37] is read. GuidFromString also takes texts without braces,
    // so this check is what makes them mandatory.
    return s && std::wcslen(s) == 38 && s[0] == L'{' && s[37] == L'}';
}

} // namespace

// A request for 0 bytes becomes 1, so that null can only mean out of memory.
LPVOID CoTaskMemAlloc(SIZE_T cb) { return std::malloc(cb ? cb : 1); }
LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb) { return std::realloc(pv, cb ? cb : 1); }
void CoTaskMemFree(LPVOID pv) { std::free(pv); }

HRESULT StringFromCLSID(REFCLSID rclsid, LPOLESTR* out)
{
    if (!out)
        return E_INVALIDARG;
    *out = TaskCopy(platform::GuidToString(rclsid));
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT StringFromIID(REFIID riid, LPOLESTR* out) { return StringFromCLSID(riid, out); }

int StringFromGUID2(REFGUID rguid, LPOLESTR out, int cchMax)
{
    std::wstring text = platform::GuidToString(rguid);
    if (!out || cchMax < static_cast<int>(text.size()) + 1)
        return 0;
    std::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    return static_cast<int>(text.size()) + 1;
}

HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID clsid)
{
    if (!clsid)
        return E_INVALIDARG;
    *clsid = CLSID_NULL;
    if (!text || !*text)
        return S_OK; // the empty text is CLSID_NULL
    // An opening brace settles the choice: such a text is never looked up as a ProgID. If parsing
    // fails, clsid keeps CLSID_NULL.
    if (text[0] == L'{')
        return IsBracedGuid(text) && platform::GuidFromString(text, *clsid) ? S_OK : CO_E_CLASSSTRING;
    return SUCCEEDED(CLSIDFromProgID(text, clsid)) ? S_OK : CO_E_CLASSSTRING;
}

HRESULT IIDFromString(LPCOLESTR text, IID* iid)
{
    if (!iid)
        return E_INVALIDARG;
    if (!text) {
        *iid = IID_NULL;
        return S_OK;
    }
    // Parsing into a local keeps iid unchanged on failure. Unlike a null text, an empty one is an
    // error here.
    IID parsed{};
    if (!IsBracedGuid(text) || !platform::GuidFromString(text, parsed))
        return E_INVALIDARG;
    *iid = parsed;
    return S_OK;
}

RPC_STATUS UuidCreate(UUID* uuid)
{
    if (!uuid)
        return RPC_S_INVALID_STRING_UUID;
    std::uint8_t b[16];
    // On an error or a short read all 16 bytes are drawn again.
    if (::getrandom(b, sizeof(b), 0) != static_cast<ssize_t>(sizeof(b))) {
        std::random_device rd;
        for (auto& x : b)
            x = static_cast<std::uint8_t>(rd());
    }
    // Only the upper bits are replaced: 0xAB becomes 0x4B here, and 0xFF in b[8] becomes 0xBF.
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40); // version 4
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80); // RFC 4122 variant
    uuid->Data1 = (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) | b[3];
    uuid->Data2 = static_cast<std::uint16_t>((b[4] << 8) | b[5]);
    uuid->Data3 = static_cast<std::uint16_t>((b[6] << 8) | b[7]);
    std::memcpy(uuid->Data4, b + 8, 8);
    return RPC_S_OK;
}

HRESULT CoCreateGuid(GUID* guid)
{
    if (!guid)
        return E_INVALIDARG;
    return UuidCreate(guid) == RPC_S_OK ? S_OK : E_FAIL;
}

RPC_STATUS UuidToStringW(const UUID* uuid, RPC_WSTR* out)
{
    if (!uuid || !out)
        return RPC_S_INVALID_STRING_UUID;
    wchar_t buf[40];
    std::swprintf(buf, 40, L"%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", uuid->Data1, uuid->Data2, uuid->Data3, uuid->Data4[0],
                  uuid->Data4[1], uuid->Data4[2], uuid->Data4[3], uuid->Data4[4], uuid->Data4[5], uuid->Data4[6], uuid->Data4[7]);
    *out = TaskCopy(buf);
    return *out ? RPC_S_OK : RPC_S_OUT_OF_MEMORY;
}

RPC_STATUS RpcStringFreeW(RPC_WSTR* text)
{
    if (text) {
        // Clearing the pointer means a second call with the same variable frees nothing.
        CoTaskMemFree(*text);
        *text = nullptr;
    }
    return RPC_S_OK;
}
