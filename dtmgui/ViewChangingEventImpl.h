// The ViewChangingEvent values of one dispatch; Accept calls the callback operation of its kind.
#pragma once

#include "ViewChangingEvent.h"

class CViewChangingEventImpl : public CViewChangingEvent {
public:
    CViewChangingEventImpl(LONG oldViewId, LONG newViewId);

    bool Accept(IUIEventCallback& callback) override;
    LONG GetOldViewId() const override { return m_oldViewId; }
    LONG GetNewViewId() const override { return m_newViewId; }
    bool GetAllow() const override { return m_allow; }
    void SetAllow(bool allow) override { m_allow = allow; }

private:
    LONG m_oldViewId;
    LONG m_newViewId;
    bool m_allow = true;
};
