// One open user-interface control of a DTM: its interface in the global
// interface table, the frame's key for it and the name notifications are
// addressed to.
#pragma once

#include "platform/com/bstr.h"

struct IDtmActiveXControl;

class _RegisteredUserControl {
public:
    _RegisteredUserControl();
    virtual ~_RegisteredUserControl();

    // Copies both texts and registers the control (may be null) in the
    // global interface table. Failures: CBaseException with this location.
    void Initialize(const _bstr_t& identity, const _bstr_t& closeKey, IDtmActiveXControl* control);

    // 0 when no control was given.
    DWORD m_cookie;
    // The frame's key: to unregister, to close and to report closed.
    _bstr_t m_closeKey;
    // The name notifications are addressed to; a control opened for a
    // function carries "ProgID.<function id>=FunctionId".
    _bstr_t m_identity;
};
