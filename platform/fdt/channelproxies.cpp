// Apartment proxies of the channel interfaces that cross threads: the parent
// channel's communication (a DTM keeps it in the global interface table),
// the requester's sink handed to it, and the channel itself as the channel
// dictionary hands it out.
#include "platform/fdt/fdtchannel.h"
#include "platform/kernel/proxy.h"

namespace {

class FdtChannelProxy : public platform::ApartmentProxy<IFdtChannel> {
public:
    using ApartmentProxy::ApartmentProxy;
    ZEL_PROXY_DISPATCH_METHODS()
    ZEL_PROXY_METHOD(GetChannelPath, (BSTR * channelPath), (channelPath))
    ZEL_PROXY_METHOD(GetChannelParameters, (BSTR parameterPath, BSTR protocolId, BSTR* parameters), (parameterPath, protocolId, parameters))
    ZEL_PROXY_METHOD(SetChannelParameters, (BSTR parameterPath, BSTR protocolId, BSTR parameters, VARIANT_BOOL* result),
                     (parameterPath, protocolId, parameters, result))
};
ZEL_REGISTER_PROXY(IFdtChannel, FdtChannelProxy);

class FdtCommunicationProxy : public platform::ApartmentProxy<IFdtCommunication> {
public:
    using ApartmentProxy::ApartmentProxy;
    ZEL_PROXY_DISPATCH_METHODS()
    ZEL_PROXY_METHOD(Abort, (BSTR abortRequest), (abortRequest))
    ZEL_PROXY_METHOD(ConnectRequest,
                     (IFdtCommunicationEvents * eventsSink, BSTR invokeId, BSTR protocolId, BSTR request, VARIANT_BOOL* result),
                     (eventsSink, invokeId, protocolId, request, result))
    ZEL_PROXY_METHOD(DisconnectRequest, (BSTR invokeId, BSTR request, VARIANT_BOOL* result), (invokeId, request, result))
    ZEL_PROXY_METHOD(TransactionRequest, (BSTR invokeId, BSTR request, VARIANT_BOOL* result), (invokeId, request, result))
    ZEL_PROXY_METHOD(GetSupportedProtocols, (BSTR * protocols), (protocols))
    ZEL_PROXY_METHOD(SequenceBegin, (BSTR sequence, VARIANT_BOOL* result), (sequence, result))
    ZEL_PROXY_METHOD(SequenceStart, (BSTR sequence, VARIANT_BOOL* result), (sequence, result))
    ZEL_PROXY_METHOD(SequenceEnd, (BSTR sequence, VARIANT_BOOL* result), (sequence, result))
};
ZEL_REGISTER_PROXY(IFdtCommunication, FdtCommunicationProxy);

// The sink a requester hands to ConnectRequest: its responses come back to
// the requester's thread.
class FdtCommunicationEventsProxy : public platform::ApartmentProxy<IFdtCommunicationEvents> {
public:
    using ApartmentProxy::ApartmentProxy;
    ZEL_PROXY_DISPATCH_METHODS()
    ZEL_PROXY_METHOD(OnAbort, (BSTR communicationReference), (communicationReference))
    ZEL_PROXY_METHOD(OnConnectResponse, (BSTR invokeId, BSTR response), (invokeId, response))
    ZEL_PROXY_METHOD(OnDisconnectResponse, (BSTR invokeId, BSTR response), (invokeId, response))
    ZEL_PROXY_METHOD(OnTransactionResponse, (BSTR invokeId, BSTR response), (invokeId, response))
};
ZEL_REGISTER_PROXY(IFdtCommunicationEvents, FdtCommunicationEventsProxy);

// The second sink interface of the same requester (the connect answer with
// the parent's version), asked of the sink by the channel's side.
class FdtCommunicationEvents2Proxy : public platform::ApartmentProxy<IFdtCommunicationEvents2> {
public:
    using ApartmentProxy::ApartmentProxy;
    ZEL_PROXY_DISPATCH_METHODS()
    ZEL_PROXY_METHOD(OnConnectResponse2, (BSTR invokeId, BSTR parentInformation, BSTR response), (invokeId, parentInformation, response))
};
ZEL_REGISTER_PROXY(IFdtCommunicationEvents2, FdtCommunicationEvents2Proxy);

} // namespace
