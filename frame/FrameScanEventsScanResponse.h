// The scan response that came through IFrameScanEvents (any document that
// is not a topology scan), under a name of its own; see
// DtmEventsScanResponse.h.
#pragma once

#include "frame/FrameDispatch.h"

namespace frame {

class FrameScanEventsScanResponse : public IDispatchImpl<IFrameScanEvents> {
public:
    HRESULT STDMETHODCALLTYPE OnScanResponse(BSTR invokeId, BSTR response) final { return OnFrameScanResponse(invokeId, response); }

protected:
    virtual HRESULT OnFrameScanResponse(BSTR invokeId, BSTR response) = 0;
};

} // namespace frame
