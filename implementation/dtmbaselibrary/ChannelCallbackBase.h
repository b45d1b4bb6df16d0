// What a DTM decides about its own channels: their protocol-specific
// parameters, and the children the frame places below them. The channel
// calls these hooks on the caller's thread; every hook has a default.
#pragma once

#include "platform/com/bstr.h"

class CDTMProxy;
class CDtmDeviceList;

class CChannelCallbackBase {
public:
    virtual ~CChannelCallbackBase();

    // A parameter text of the DTM's own for the protocol; "" leaves the
    // answer to the channel, "UNSUPPORTED" (any case) answers "".
    virtual _bstr_t OnGetChannelParameters(const _bstr_t& channelId, const _bstr_t& protocolId);
    // Whether the DTM takes the parameter text.
    virtual bool OnSetChannelParameters(const _bstr_t& channelId, const _bstr_t& protocolId, const _bstr_t& parameters);
    // A child was added (added true) or removed. The proxy is valid only
    // during the call.
    virtual void OnChildChanged(const _bstr_t& channelId, CDTMProxy* child, bool added);
    // Whether the child may be added (adding true) or removed.
    virtual bool OnValidateChild(const _bstr_t& channelId, CDTMProxy* child, bool adding);
    // May change the devices' addresses in the list.
    virtual void OnSetChildrenAddresses(const _bstr_t& channelId, CDtmDeviceList& deviceList);
};
