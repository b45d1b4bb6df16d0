/*
 * Joins the registered windows of each control into one TAB ring. Register installs a message hook
 * with the first window and fills the slots; from then on HookProc offers each removed key message
 * to the slot sets in g_registry. HandleForKey finds the part that holds the focus, then either
 * crosses to the part FindPart chooses or lets the dialog manager move within the current one. A
 * handled message is blanked, and the parent of the newly focused window is told. Unregister
 * empties slots and removes the hook after the last key.
 */
#include "DialogMessageHook.h"

#include "platform/base/modules.h"
#include "platform/kernel/thread.h"

#include <array>
#include <map>
#include <memory>

namespace {

struct Slot {
    virtual ~Slot() = default;
    HWND hwnd = nullptr;
};

using Slots = std::array<Slot, CDialogMessageHook::kSlotCount>;

// One set per loaded module, used only on the thread of its controls.
HHOOK g_hook = nullptr;
// Keyed by address; an entry is made by the first Register of a key and erased once none of its
// slots holds a living window.
std::map<const CDialogMessageHook*, std::unique_ptr<Slots>> g_registry;

bool Usable(HWND hwnd)
{
    return hwnd && IsWindowVisible(hwnd) && IsWindowEnabled(hwnd) && (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_TABSTOP);
}

// A part without tab items of its own (the navigation tree) is its own
// single tab item when it is a tab stop itself.
HWND FirstTabItem(HWND part)
{
    HWND first = GetNextDlgTabItem(part, nullptr, FALSE);
    if (!first && (GetWindowLongPtrW(part, GWL_STYLE) & WS_TABSTOP))
        return part;
    return first;
}

HWND LastTabItem(HWND part, HWND first)
{
    if (!first || first == part)
        return first;
    // Stepping backwards from the first item wraps round to the last one.
    HWND last = GetNextDlgTabItem(part, first, TRUE);
    return last ? last : first;
}

// The next (step 1) or previous (step -1) part that can take the focus;
// the current slot is examined last. -1 when none can.
int FindPart(const Slots& slots, int current, int step)
{
    const int count = static_cast<int>(slots.size());
    for (int n = 1; n <= count; ++n) {
        // The added count keeps the remainder from going negative: from slot 0 with step -1, -1
        // becomes 5. At n == count the result is the current slot again, so a lone part wraps onto
        // itself.
        const int i = ((current + step * n) % count + count) % count;
        HWND hwnd = slots[static_cast<std::size_t>(i)].hwnd;
        if (!IsWindow(hwnd) || !IsWindowVisible(hwnd))
            continue;
        HWND first = FirstTabItem(hwnd);
        if (Usable(first) || Usable(LastTabItem(hwnd, first)))
            return i;
    }
    return -1;
}

void NotifyFocusMoved()
{
    // Reads the real focus after the move, since the window that got it may not be the one asked
    // for.
    HWND focus = GetFocus();
    HWND parent = focus ? GetParent(focus) : nullptr;
    if (parent)
        SendMessageW(parent, CDialogMessageHook::kFocusMovedMessage, reinterpret_cast<WPARAM>(focus), 0);
}

// A message hook of this kind can change a message but not remove it, so it is turned into an
// empty one without a window, which dispatching ignores.
void Swallow(MSG& msg)
{
    msg.hwnd = nullptr;
    msg.message = 0;
    msg.wParam = 0;
    msg.lParam = 0;
}

// Focus to the part's window, then to its first or last tab item.
void EnterPart(HWND part, bool fromEnd)
{
    // Comes first so that a part without a tab item still gets the focus itself.
    SetFocus(part);
    HWND first = FirstTabItem(part);
    HWND item = fromEnd ? LastTabItem(part, first) : first;
    if (item)
        SetFocus(item);
}

// True when the key message was handled for this key's ring.
bool HandleForKey(Slots& slots, MSG& msg)
{
    for (int i = 0; i < static_cast<int>(slots.size()); ++i) {
        HWND part = slots[static_cast<std::size_t>(i)].hwnd;
        if (!IsWindow(part))
            continue;
        // Key messages carry the focused window, so this finds the part the person is in.
        const bool inside = msg.hwnd == part || IsChild(part, msg.hwnd);
        if (!inside || msg.message != WM_KEYDOWN || msg.wParam != VK_TAB)
            continue;
        HWND first = FirstTabItem(part);
        HWND last = LastTabItem(part, first);
        const bool control = GetKeyState(VK_CONTROL) < 0;
        const bool shift = GetKeyState(VK_SHIFT) < 0;
        // With Ctrl held the ring is not crossed and the key goes straight to IsDialogMessageW.
        if (!control) {
            const int other = FindPart(slots, i, shift ? -1 : 1);
            HWND boundary = shift ? first : last;
            // Only the outermost item in the direction of travel leaves the part. With windows in
            // slots 0 and 2 alone, TAB on the last item of slot 0 enters slot 2 at its first item,
            // and Shift+TAB there returns to the last item of slot 0.
            if (other >= 0 && msg.hwnd == boundary) {
                EnterPart(slots[static_cast<std::size_t>(other)].hwnd, shift);
                NotifyFocusMoved();
                Swallow(msg);
                return true;
            }
        }
        if (IsDialogMessageW(part, &msg)) {
            Swallow(msg);
            NotifyFocusMoved();
            return true;
        }
    }
    return false;
}

LRESULT CALLBACK HookProc(int code, WPARAM wParam, LPARAM lParam)
{
    const LRESULT result = CallNextHookEx(g_hook, code, wParam, lParam);
    // A message that is only peeked at stays in the queue and comes by again, so acting on it
    // would move the focus twice.
    if (code < 0 || wParam != PM_REMOVE || !lParam)
        return result;
    auto& msg = *reinterpret_cast<MSG*>(lParam);
    if (msg.message < WM_KEYFIRST || msg.message > WM_KEYLAST)
        return result;
    // The result can be ignored: a swallowed message has no window and so matches no part of a
    // later key.
    for (auto& [key, slots] : g_registry)
        HandleForKey(*slots, msg);
    return result;
}

} // namespace

bool CDialogMessageHook::Register(const CDialogMessageHook* key, unsigned slot, HWND window)
{
    if (slot >= kSlotCount)
        return false;
    // Installed before the slot is filled, so a failure leaves the registry unchanged. The hook
    // covers the calling thread only.
    if (!g_hook) {
        g_hook = SetWindowsHookExW(WH_GETMESSAGE, &HookProc, platform::ThisModuleInstance(), GetCurrentThreadId());
        if (!g_hook)
            return false;
    }
    auto& slots = g_registry[key];
    if (!slots)
        slots = std::make_unique<Slots>();
    (*slots)[slot].hwnd = window;
    return true;
}

void CDialogMessageHook::Unregister(const CDialogMessageHook* key, unsigned slot)
{
    auto it = g_registry.find(key);
    if (slot >= kSlotCount || it == g_registry.end())
        return;
    (*it->second)[slot].hwnd = nullptr;
    bool anyLeft = false;
    // Tests for living windows rather than null, so a window destroyed without Unregister does not
    // keep the key.
    for (const Slot& s : *it->second)
        anyLeft = anyLeft || IsWindow(s.hwnd);
    if (!anyLeft)
        g_registry.erase(it);
    if (g_registry.empty() && g_hook) {
        UnhookWindowsHookEx(g_hook);
        g_hook = nullptr;
    }
}

bool CDialogMessageHook::IsInstalled()
{
    return g_hook != nullptr;
}

std::size_t CDialogMessageHook::KeyCount()
{
    return g_registry.size();
}
