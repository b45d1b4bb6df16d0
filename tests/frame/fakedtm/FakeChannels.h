// The fake DTM's channel collection: one channel, "Address" (position 1).
#pragma once

#include "FakeDtmState.h"
#include "NoDispatch.h"

#include "platform/fdt/fdt.h"

// Hold must be called before get_Item can deliver a channel; get_Count answers 1 without looking
// at it.
class CFakeChannels : public CComObjectRootEx<CComSingleThreadModel>, public NoDispatch<IChannelCollection> {
public:
    BEGIN_COM_MAP(CFakeChannels)
        COM_INTERFACE_ENTRY(IChannelCollection)
    END_COM_MAP()

    void Hold(IFdtChannel* channel) { m_channel = channel; }

    HRESULT STDMETHODCALLTYPE get_Count(LONG* count) override;
    HRESULT STDMETHODCALLTYPE get_Item(VARIANT index, IFdtChannel** channel) override;

private:
    // Owning reference; get_Item gives each caller a further one.
    CComPtr<IFdtChannel> m_channel;
};
