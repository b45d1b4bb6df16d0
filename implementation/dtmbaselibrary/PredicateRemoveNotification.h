// Selects queued notifications by the control's cookie; cookie 0 selects
// all of them.
#pragma once

#include "Notification.h"
#include "PredicateBase.h"

class PredicateRemoveNotification : public Threading::CPredicateBase<_Notification> {
public:
    explicit PredicateRemoveNotification(DWORD cookie) : m_cookie(cookie) {}
    ~PredicateRemoveNotification() override = default;

    bool operator()(_Notification* item) override { return m_cookie == 0 || (item && item->m_cookie == m_cookie); }

private:
    DWORD m_cookie;
};
