// The status bar at the bottom edge of the control, pane by pane.
#pragma once

#include "platform/com/bstr.h"

// Abstract interface for a status display: it holds no state, and every operation except the
// destructor is pure virtual, so an implementer has to supply all of them before an object can be
// made.
class IStatusArea {
public:
    virtual ~IStatusArea() = default;
    virtual void SetMessageText(const _bstr_t& text) = 0;
    virtual void SetConnectionState(LONG code) = 0;
    virtual void SetDataSetState(LONG code) = 0;
    virtual void SetDataSource(LONG code) = 0;
    virtual void SetDiagnosisState(LONG code) = 0;
    virtual void EnableDiagnosisClick(bool enable) = 0;
    virtual void SetCommunicating(bool communicating) = 0;
    virtual void Reserved(LONG) = 0;
    virtual void SetDirectMode(bool on) = 0;
    virtual void SetModificationState(LONG code) = 0;
    virtual void SetUserLevel(LONG code) = 0;
    virtual void ShowProgress(bool show) = 0;
    virtual void HideDataSetState() = 0;
    // The bounds are 16-bit, so larger counts must be scaled into -32768 to 32767.
    virtual void SetProgressRange(SHORT minimum, SHORT maximum) = 0;
    virtual LONG SetProgressPos(LONG position) = 0;
    virtual LONG DeltaProgressPos(LONG increment) = 0;
    virtual LONG SetProgressStep(LONG step) = 0;
};
