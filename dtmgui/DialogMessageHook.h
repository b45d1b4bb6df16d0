// TAB navigation across the separate parts of a control (navigation tree,
// page, action bar, identification band): a thread message hook sees every
// key message before it is dispatched and moves the focus from the last
// tab item of one part to the first of the next, and back with Shift+TAB.
// The parts are registered per control under its hook key, in six slots
// whose order is the order of the ring.
#pragma once

#include "platform/ui/winuser.h"

// A control's identity in the ring registry: only its address counts.
class CDialogMessageHook {
public:
    virtual ~CDialogMessageHook() = default;

    static constexpr unsigned kSlotCount = 6;
    // Sent to the parent of the window that received the focus from the
    // ring (that window in wParam), so pages scroll it into view.
    static constexpr UINT kFocusMovedMessage = WM_APP + 10000;

    // The first registration installs the hook for the calling thread.
    // False for a slot above 5 or when the hook cannot be installed.
    static bool Register(const CDialogMessageHook* key, unsigned slot, HWND window);
    // Empties the slot; the key goes when none of its slots holds an
    // existing window, the hook when no key is left.
    static void Unregister(const CDialogMessageHook* key, unsigned slot);

    // For tests: whether the hook is installed and how many keys it serves.
    static bool IsInstalled();
    static std::size_t KeyCount();
};
