// IDtmEvents and IFrameScanEvents share the method OnScanResponse; each of
// these two bases hands it on under a name of its own, so the frame's log
// tells which one a DTM chose. This one: a topology scan document that came
// through IDtmEvents.
#pragma once

#include "frame/FrameDispatch.h"

namespace frame {

class DtmEventsScanResponse : public IDispatchImpl<IDtmEvents> {
public:
    HRESULT STDMETHODCALLTYPE OnScanResponse(BSTR invokeId, BSTR response) final { return OnTopologyScanResponse(invokeId, response); }

protected:
    virtual HRESULT OnTopologyScanResponse(BSTR invokeId, BSTR response) = 0;
};

} // namespace frame
