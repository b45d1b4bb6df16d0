// The ActionEvent values of one dispatch; Accept calls the callback operation of its kind.
#pragma once

#include "ActionEvent.h"

class CActionEventImpl : public CActionEvent {
public:
    explicit CActionEventImpl(LONG actionId);

    bool Accept(IUIEventCallback& callback) override;
    LONG GetActionId() const override { return m_actionId; }
    LONG GetValue() const override { return m_value; }
    void SetValue(LONG value) override { m_value = value; }
    _bstr_t GetText() const override { return m_text; }
    void SetText(const _bstr_t& text) { m_text = text; }

private:
    LONG m_actionId;
    LONG m_value = 2;
    _bstr_t m_text;
};
