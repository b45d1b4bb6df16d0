// The fake DTM's message window: a posted message becomes one of its
// announcements, made from the thread's message loop.
#pragma once

#include "platform/kernel/kernel.h"

class CFakeDtm;

class CFakeDtmWindow : public CWindowImpl<CFakeDtmWindow, CWindow, CNullTraits> {
public:
    static constexpr UINT kAnnounce = WM_APP + 5;
    explicit CFakeDtmWindow(CFakeDtm* owner) : m_owner(owner) {}

    BEGIN_MSG_MAP(CFakeDtmWindow)
        MESSAGE_HANDLER(kAnnounce, OnAnnounce)
    END_MSG_MAP()

private:
    LRESULT OnAnnounce(UINT, WPARAM wParam, LPARAM, BOOL&);
    CFakeDtm* m_owner;
};
