// What the frame's COM object asks of the frame. The object only converts
// between COM and these calls; the frame decides. Every call arrives on the
// frame's thread.
#pragma once

#include "frame/EventLog.h"

#include "platform/com/unknown.h"

#include <string>

namespace frame {

class FrameCallbacks {
public:
    virtual ~FrameCallbacks() = default;

    // IFdtContainer
    virtual std::wstring SchemaPath() = 0;
    virtual bool LockDataSet(const std::wstring& systemTag) = 0;
    virtual bool UnlockDataSet(const std::wstring& systemTag) = 0;
    virtual bool SaveRequest(const std::wstring& systemTag) = 0;

    // IFdtActiveX
    virtual bool OpenControlRequest(const std::wstring& systemTag, const std::wstring& functionCall) = 0;
    virtual bool CloseControlRequest(const std::wstring& invokeId) = 0;

    // IFdtDialog: the answer document, or a failure.
    virtual HRESULT UserDialog(const std::wstring& systemTag, const std::wstring& request, std::wstring& response) = 0;

    // IFdtTopology
    virtual HRESULT GetParentNodes(const std::wstring& systemTag, std::wstring& parentList) = 0;
    virtual HRESULT GetDtmForSystemTag(const std::wstring& systemTag, IUnknown** dtm) = 0;
    virtual bool ReleaseDtmForSystemTag(const std::wstring& systemTag) = 0;
    virtual HRESULT GetChildNodes(const std::wstring& systemTag, const std::wstring& channelPath, std::wstring& childList) = 0;
    virtual HRESULT CreateChild(const std::wstring& dtmInit, const std::wstring& channelPath, std::wstring& systemTag) = 0;
    virtual HRESULT DeleteChild(const std::wstring& systemTag, const std::wstring& channelPath, bool& deleted) = 0;

    // Every event of IDtmEvents, IDtmEvents2, IDtmAuditTrailEvents,
    // IFrameScanEvents and IExplorerFrame; the answer of those that have one.
    virtual bool Event(EventLog::Entry entry) = 0;
};

} // namespace frame
