/*
 * Creates the empty pane at zero size, so it needs a later move to be seen, and switches its input
 * on or off.
 */
#include "PlainNavigationArea.h"

#include "platform/base/modules.h"

HWND CPlainNavigationArea::Create(HWND parent, DWORD style, DWORD exStyle)
{
    m_window = CreateWindowExW(exStyle, L"SysTreeView32", L"", style, 0, 0, 0, 0, parent, nullptr, platform::ThisModuleInstance(), nullptr);
    if (!m_window) // without the tree class: an empty pane of the same shape
        m_window = CreateWindowExW(exStyle, L"Static", L"", style, 0, 0, 0, 0, parent, nullptr, platform::ThisModuleInstance(), nullptr);
    return m_window;
}

void CPlainNavigationArea::Enable(bool enable)
{
    // Covers a call before Create, when the handle is null, or after the window is gone.
    if (IsWindow(m_window))
        EnableWindow(m_window, enable);
}
