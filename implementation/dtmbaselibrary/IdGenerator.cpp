/*
 * Gives out numbers from one atomic counter that all generator objects in the process share, and
 * makes GUID texts through the RPC runtime without touching that counter.
 */
#include "IdGenerator.h"

#include "BaseException.h"
#include "Logger.h"

#include "platform/com/guidtext.h"

#include <atomic>

namespace {
std::atomic<DWORD> g_counter{1};
} // namespace

CIdGenerator::~CIdGenerator() = default;

DWORD CIdGenerator::GetId()
{
    DWORD current = g_counter.load();
    for (;;) {
        const bool wraps = current == 0xFFFFFFFFu;
        const DWORD next = wraps ? 1 : current + 1;
        // A failed exchange reloads current, so wraps and next are worked out again; after
        // 0xFFFFFFFF next is 1, not 0.
        if (g_counter.compare_exchange_weak(current, next)) {
            if (wraps)
                CLogger::GetInstance()->Log(2, L"", ZEL_LOCATION(), L"Id overflow -> 0",
                                            L"");
            return next;
        }
    }
}

_bstr_t CIdGenerator::CreateGuidString()
{
    UUID uuid;
    if (UuidCreate(&uuid) != RPC_S_OK)
        return _bstr_t(L"");
    RPC_WSTR text = nullptr;
    if (UuidToStringW(&uuid, &text) != RPC_S_OK || !text)
        return _bstr_t(L"");
    // Copied first, because the runtime's own string is freed next.
    _bstr_t result(text);
    RpcStringFreeW(&text);
    return result;
}

void CIdGenerator::SetCounterForTest(DWORD value) { g_counter.store(value); }
