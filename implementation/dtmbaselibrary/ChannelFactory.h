// How the DTM base makes the framework's FDT channel object
// (CComObject<CChannel>) without knowing its class: the channel subsystem
// provides these operations beside the channel.
#pragma once

#include "platform/com/comptr.h"

class CDTMBase;
class IJobHandlerBase;
class CChannelCallbackBase;

// A new channel object with one reference, or null when none can be made.
CComPtr<IUnknown> CreateChannelObject();
// Hands the channel its five initial values, unchanged
// (CChannel::InitializeChannel).
void InitializeChannelObject(IUnknown* channel, LONG channelMode, CDTMBase* dtm, IJobHandlerBase* sink,
                             CChannelCallbackBase* callback, LONG sinkContext);
// The DTM is going away while the frame may still hold the channel: the
// channel lets go of the DTM, its sink and its hooks (and answers 528 from
// then on). Nothing happens for an object that is no framework channel.
void DetachChannelObject(IUnknown* channel);
