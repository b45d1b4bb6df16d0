/*
 * Keeps one block of Unicode text for the whole process and passes it between callers as a memory
 * handle. A caller opens the clipboard, empties or fills it or reads from it, then closes it; the
 * two platform functions at the end run that sequence for a whole string. The mutex is held just
 * for the length of one call, while the open flag and the opener's thread id carry ownership from
 * one call to the next.
 */
#include "platform/ui/clipboard.h"

#include "platform/base/errors.h"
#include "platform/base/handles.h"

#include <cstring>
#include <mutex>
#include <thread>

namespace {

// A block: its size, then the bytes.
struct Block {
    SIZE_T size;
};

struct Clipboard {
    std::mutex mutex;
    bool open = false;
    std::thread::id opener;
    HGLOBAL text = nullptr; // owned
};

Clipboard& TheClipboard()
{
    // Allocated once and not deleted, so the clipboard still works while other static objects are
    // being destroyed at exit.
    static auto* c = new Clipboard;
    return *c;
}

} // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes)
{
    auto* block = static_cast<Block*>(std::malloc(sizeof(Block) + bytes));
    if (!block) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    block->size = bytes;
    if (flags & GMEM_ZEROINIT)
        std::memset(block + 1, 0, bytes);
    return block;
}

LPVOID GlobalLock(HGLOBAL h) { return h ? static_cast<Block*>(h) + 1 : nullptr; }
BOOL GlobalUnlock(HGLOBAL) { return FALSE; } // no lock count is kept: the block is always unlocked afterwards
SIZE_T GlobalSize(HGLOBAL h) { return h ? static_cast<Block*>(h)->size : 0; }
HGLOBAL GlobalFree(HGLOBAL h)
{
    std::free(h);
    return nullptr;
}

BOOL OpenClipboard(HWND)
{
    auto& c = TheClipboard();
    std::lock_guard<std::mutex> lock(c.mutex);
    // The thread that has it open may open it again, but no depth is counted: one close ends both.
    if (c.open && c.opener != std::this_thread::get_id()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    c.open = true;
    c.opener = std::this_thread::get_id();
    return TRUE;
}

BOOL CloseClipboard()
{
    auto& c = TheClipboard();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (!c.open || c.opener != std::this_thread::get_id())
        return FALSE;
    c.open = false;
    return TRUE;
}

BOOL EmptyClipboard()
{
    auto& c = TheClipboard();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (!c.open || c.opener != std::this_thread::get_id())
        return FALSE;
    GlobalFree(c.text);
    c.text = nullptr;
    return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE mem)
{
    auto& c = TheClipboard();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (!c.open || c.opener != std::this_thread::get_id() || format != CF_UNICODETEXT || !mem) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The old block is freed and the new one now belongs to the clipboard; after a failure the
    // caller still owns its block.
    GlobalFree(c.text);
    c.text = mem;
    return mem;
}

HANDLE GetClipboardData(UINT format)
{
    auto& c = TheClipboard();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (!c.open || format != CF_UNICODETEXT)
        return nullptr;
    return c.text;
}

BOOL IsClipboardFormatAvailable(UINT format)
{
    auto& c = TheClipboard();
    std::lock_guard<std::mutex> lock(c.mutex);
    return format == CF_UNICODETEXT && c.text ? TRUE : FALSE;
}

std::wstring platform::GetClipboardText()
{
    if (!OpenClipboard(nullptr))
        return {};
    std::wstring text;
    if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
        const auto* p = static_cast<const wchar_t*>(GlobalLock(h));
        std::size_t max = GlobalSize(h) / sizeof(wchar_t);
        // The search for the terminator stops at the block's size, so text without one is not read
        // past its end.
        text.assign(p, wcsnlen(p, max));
        GlobalUnlock(h);
    }
    CloseClipboard();
    return text;
}

void platform::SetClipboardText(const std::wstring& text)
{
    if (!OpenClipboard(nullptr))
        return;
    EmptyClipboard();
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    if (h) {
        std::memcpy(GlobalLock(h), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
        GlobalUnlock(h);
        // A refused block is still ours to free.
        if (!SetClipboardData(CF_UNICODETEXT, h))
            GlobalFree(h);
    }
    CloseClipboard();
}
