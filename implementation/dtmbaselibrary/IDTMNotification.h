// Events of the DTM towards its frame. None of them raises a failure of the
// frame to the caller, none consults the state machine.
#pragma once

#include "platform/com/bstr.h"

class IDTMNotification {
public:
    virtual ~IDTMNotification() = default;

    virtual void SignalParameterChanged() = 0;
    // True when the frame accepted the request.
    virtual bool SignalSaveRequest() = 0;
    virtual void SignalFunctionChanged() = 0;
    virtual void SignalFunctionFinished(const _bstr_t& invokeId, bool success) = 0;
    // The name keeps its historical spelling; callers know it by it.
    virtual void SingalApplicationClosed(const _bstr_t& invokeId) = 0;
    virtual void SignalPreparedToRelease() = 0;
    virtual void SignalScanResponse(const _bstr_t& invokeId, const _bstr_t& response) = 0;
    virtual void SignalError(const _bstr_t& message) = 0;
    virtual void SignalOnlineStateChanged(bool online) = 0;
    virtual void SignalPreparedToReleaseCommunication() = 0;
    // percent is handed to the frame unchanged.
    virtual void SignalProgress(const _bstr_t& title, USHORT percent, bool show) = 0;
    virtual void SignalUploadFinished(const _bstr_t& invokeId, bool success) = 0;
    virtual void SignalDownloadFinished(const _bstr_t& invokeId, bool success) = 0;
    virtual void SignalPrint(LONG functionId, bool check) = 0;
    // start true opens, false closes an audit-trail transaction; true when
    // the frame accepted.
    virtual bool SignalAuditTrailTransaction(bool start) = 0;
    virtual void SignalAuditTrailEvent(const _bstr_t& document) = 0;
    virtual void SignalExplorerView1(const _bstr_t& first, const _bstr_t& second) = 0;
    virtual void SignalExplorerView4(const _bstr_t& first, const _bstr_t& second) = 0;
    virtual void SignalExplorerView3(const _bstr_t& first, const _bstr_t& second) = 0;
};
