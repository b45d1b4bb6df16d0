/*
 * Feeds mouse messages to tooltip windows: the hook watches the messages this thread retrieves,
 * and RelayProc finds the entry in g_tooltips whose window contains the target and passes the
 * message to its tooltip. Install and remove calls must pair up, as g_users decides when the hook
 * goes.
 */
#include "TooltipRelay.h"

#include "platform/base/modules.h"
#include "platform/kernel/thread.h"
#include "platform/ui/commctrl.h"

#include <map>

namespace {

HHOOK g_hook = nullptr;
int g_users = 0;
// Ordered by the holder's address; the holder's first member is the
// tooltip window.
std::map<const void*, HWND> g_tooltips;

LRESULT CALLBACK RelayProc(int code, WPARAM wParam, LPARAM lParam)
{
    // PM_REMOVE leaves out messages that are merely peeked at, which would otherwise be relayed
    // again on removal.
    if (code >= 0 && wParam == PM_REMOVE && lParam) {
        auto* msg = reinterpret_cast<MSG*>(lParam);
        if (msg->message >= WM_MOUSEFIRST && msg->message <= WM_MBUTTONDBLCLK) {
            for (const auto& [holder, window] : g_tooltips) {
                if (!IsWindow(window) || !(window == msg->hwnd || IsChild(window, msg->hwnd)))
                    continue;
                // The handle is read from the holder at the time of the message, so a holder must
                // be unregistered before it is destroyed.
                HWND tooltip = *static_cast<const HWND*>(holder);
                if (IsWindow(tooltip))
                    SendMessageW(tooltip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg));
                break;
            }
        }
    }
    return CallNextHookEx(g_hook, code, wParam, lParam);
}

} // namespace

void InstallTooltipRelay()
{
    if (!g_hook)
        g_hook = SetWindowsHookExW(WH_GETMESSAGE, &RelayProc, platform::ThisModuleInstance(), GetCurrentThreadId());
    if (g_hook)
        ++g_users;
}

void RemoveTooltipRelay()
{
    if (g_users > 0)
        --g_users;
    if (g_users == 0) {
        if (g_hook)
            UnhookWindowsHookEx(g_hook);
        g_hook = nullptr;
        g_tooltips.clear();
    }
}

bool RegisterTooltip(const void* holder, HWND window)
{
    return g_tooltips.emplace(holder, window).second;
}

bool UnregisterTooltip(const void* holder)
{
    return g_tooltips.erase(holder) > 0;
}

bool IsTooltipRelayInstalled()
{
    return g_hook != nullptr;
}
