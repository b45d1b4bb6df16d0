// The StatusAreaEvent values of one dispatch; Accept calls the callback operation of its kind.
#pragma once

#include "StatusAreaEvent.h"

class CStatusAreaEventImpl : public CStatusAreaEvent {
public:
    explicit CStatusAreaEventImpl(LONG paneNumber);

    bool Accept(IUIEventCallback& callback) override;
    LONG GetPaneNumber() const override { return m_paneNumber; }
    LONG GetValue() const override { return m_value; }
    void SetValue(LONG value) override { m_value = value; }

private:
    LONG m_paneNumber;
    LONG m_value = 0;
};
