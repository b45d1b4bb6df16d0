// The ViewRequestEvent values of one dispatch; Accept calls the callback operation of its kind.
#pragma once

#include "ViewRequestEvent.h"

class CViewRequestEventImpl : public CViewRequestEvent {
public:
    explicit CViewRequestEventImpl(LONG viewId);

    bool Accept(IUIEventCallback& callback) override;
    LONG GetViewId() const override { return m_viewId; }

private:
    LONG m_viewId;
};
