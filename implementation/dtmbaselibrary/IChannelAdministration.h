// The DTM's own channels, kept in its channel collection.
#pragma once

#include "platform/com/bstr.h"
#include "platform/com/comptr.h"

struct IFdtChannel;
class CDTMBase;
class IJobHandlerBase;
class CChannelCallbackBase;

class IChannelAdministration {
public:
    virtual ~IChannelAdministration() = default;

    // Gives the channel its id and adds it to the collection under that
    // name; the caller keeps its own reference.
    virtual void AddChannel(const _bstr_t& name, IUnknown* channel) = 0;
    // A new framework channel initialised with the five values (channel mode
    // bits, the creating DTM, the communication sink, the channel's hooks,
    // the sink's context), or null when it cannot be made.
    virtual CComPtr<IFdtChannel> CreateChannel(LONG channelMode, CDTMBase* dtm, IJobHandlerBase* sink, CChannelCallbackBase* callback,
                                               LONG sinkContext) = 0;
    virtual CComPtr<IUnknown> GetChannelCollection() = 0;
    virtual void ClearChannels() = 0;
};
