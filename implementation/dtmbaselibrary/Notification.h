// One queued delivery of a notification to one control.
#pragma once

#include "IDecoupledFunctionObject.h"

#include "platform/com/bstr.h"

class _Notification : public IDecoupledFunctionObject {
public:
    _Notification(DWORD cookie, const _bstr_t& text, LONG kind);
    ~_Notification() override;

    // On the UI manager's worker: fetches the control anew from the global
    // interface table and calls its IUpdateUI::Update(kind, text). A control
    // that has gone or has no IUpdateUI is skipped; other failures raise
    // the COM error.
    void Execute() override;

    DWORD m_cookie;
    _bstr_t m_text;
    LONG m_kind;
};
