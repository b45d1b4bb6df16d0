// The ViewActivatedEvent values of one dispatch; Accept calls the callback operation of its kind.
#pragma once

#include "ViewActivatedEvent.h"

class CViewActivatedEventImpl : public CViewActivatedEvent {
public:
    explicit CViewActivatedEventImpl(LONG viewId);

    bool Accept(IUIEventCallback& callback) override;
    LONG GetViewId() const override { return m_viewId; }

private:
    LONG m_viewId;
};
