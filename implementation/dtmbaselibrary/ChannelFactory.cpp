/*
 * Creates, initializes and detaches channels behind a plain IUnknown; the last two do nothing when
 * FromUnknown finds no CChannel.
 */
#include "ChannelFactory.h"

#include "Channel.h"
#include "DTMBase.h"

CComPtr<IUnknown> CreateChannelObject()
{
    CComObject<CChannel>* object = nullptr;
    if (FAILED(CComObject<CChannel>::CreateInstance(&object)) || !object)
        return nullptr;
    // CreateInstance hands back an object with a reference count of zero, so this CComPtr takes
    // the first reference.
    return CComPtr<IUnknown>(object->GetUnknown());
}

void InitializeChannelObject(IUnknown* channel, LONG channelMode, CDTMBase* dtm, IJobHandlerBase* sink, CChannelCallbackBase* callback,
                             LONG sinkContext)
{
    if (CChannel* object = CChannel::FromUnknown(channel))
        object->InitializeChannel(channelMode, dtm, sink, callback, sinkContext);
}

void DetachChannelObject(IUnknown* channel)
{
    if (CChannel* object = CChannel::FromUnknown(channel))
        object->DetachFromDTM();
}
