// Apartment proxies of the framework's shared interfaces: the DTM's services
// to its controls, the linked-DTM list, and the channel dictionary with the
// channels' own configuration. (The controls' own interfaces have theirs
// beside the control declarations.)
#include "platform/fdt/fdtchannel.h"
#include "platform/fdt/fdtcontrol.h"
#include "platform/fdt/satellite.h"
#include "platform/kernel/proxy.h"

namespace {

// Each ZEL_PROXY_METHOD line gives a method's name, its parameter list and the same parameters as
// bare names. Both lists stand in parentheses because their commas would otherwise split them into
// further macro arguments. The bare names must keep the order of the declaration: identity and
// closeKey of RegisterActiveXControl are both BSTR, so the compiler would not notice if they were
// swapped.
class DTMBaseServicesProxy : public platform::ApartmentProxy<IDTMBaseServices> {
public:
    using ApartmentProxy::ApartmentProxy;
    ZEL_PROXY_DISPATCH_METHODS()
    ZEL_PROXY_METHOD(CloseRequest, (BSTR invokeId), (invokeId))
    ZEL_PROXY_METHOD(TranslateText, (BSTR key, BSTR* text), (key, text))
    ZEL_PROXY_METHOD(LockDataSet, (VARIANT_BOOL * locked), (locked))
    ZEL_PROXY_METHOD(UnlockDataSet, (VARIANT_BOOL * unlocked), (unlocked))
    ZEL_PROXY_METHOD(GetVersionInfo, (BSTR * versionInfo), (versionInfo))
    ZEL_PROXY_METHOD(GetDTMInfo, (BSTR * dtmInfo), (dtmInfo))
    ZEL_PROXY_METHOD(GetItem, (BSTR itemId, VARIANT* value), (itemId, value))
    ZEL_PROXY_METHOD(SetItem, (BSTR itemId, VARIANT value, VARIANT_BOOL* accepted), (itemId, value, accepted))
    ZEL_PROXY_METHOD(RegisterActiveXControl,
                     (BSTR identity, BSTR closeKey, IDtmActiveXControl* control, VARIANT_BOOL lockDataSet, VARIANT_BOOL* result),
                     (identity, closeKey, control, lockDataSet, result))
    ZEL_PROXY_METHOD(UnregisterActiveXControl, (BSTR closeKey, VARIANT_BOOL unlockDataSet, VARIANT_BOOL* result),
                     (closeKey, unlockDataSet, result))
};
// The class sits in an unnamed namespace, so no other source file can name it; this registration
// is what ties it to IDTMBaseServices. A proxy class added here needs such a line of its own.
ZEL_REGISTER_PROXY(IDTMBaseServices, DTMBaseServicesProxy);

// Results come back through pointer parameters such as channelMode and tag. Take care with
// Reserved1: its five parameters are all LONG, so a changed order in the last list would compile
// without a warning.
class ChannelConfigurationProxy : public platform::ApartmentProxy<IChannelConfiguration> {
public:
    using ApartmentProxy::ApartmentProxy;
    ZEL_PROXY_DISPATCH_METHODS()
    ZEL_PROXY_METHOD(SetParameterXML, (BSTR parameterXml), (parameterXml))
    ZEL_PROXY_METHOD(GetParameterXML, (BSTR * parameterXml), (parameterXml))
    ZEL_PROXY_METHOD(IsChannelProtected, (VARIANT_BOOL * isProtected), (isProtected))
    ZEL_PROXY_METHOD(GetChannelMode, (LONG * channelMode), (channelMode))
    ZEL_PROXY_METHOD(GetChannelId, (BSTR * channelId), (channelId))
    ZEL_PROXY_METHOD(SetChannelId, (BSTR channelId), (channelId))
    ZEL_PROXY_METHOD(GetChannelTag, (BSTR * tag), (tag))
    ZEL_PROXY_METHOD(SetChannelTag, (BSTR tag), (tag))
    ZEL_PROXY_METHOD(GetSupportedProtocolsXML, (BSTR * supportedProtocols), (supportedProtocols))
    ZEL_PROXY_METHOD(AddSupportedProtocol, (BSTR protocolId, BSTR busCategoryName), (protocolId, busCategoryName))
    ZEL_PROXY_METHOD(Reserved1, (LONG value1, LONG value2, LONG value3, LONG value4, LONG value5), (value1, value2, value3, value4, value5))
    ZEL_PROXY_METHOD(Reserved2, (LONG value1, LONG value2), (value1, value2))
};
ZEL_REGISTER_PROXY(IChannelConfiguration, ChannelConfigurationProxy);

// Clear has no parameters but still gives two empty pairs of parentheses, since the macro is used
// with three arguments. The methods that concern one entry take its index first, in both lists.
class LinkedDTMListProxy : public platform::ApartmentProxy<ILinkedDTMList> {
public:
    using ApartmentProxy::ApartmentProxy;
    ZEL_PROXY_DISPATCH_METHODS()
    ZEL_PROXY_METHOD(Refresh, (BSTR selection, BSTR busCategory), (selection, busCategory))
    ZEL_PROXY_METHOD(Clear, (), ())
    ZEL_PROXY_METHOD(GetTag, (LONG index, BSTR* tag), (index, tag))
    ZEL_PROXY_METHOD(GetName, (LONG index, BSTR* name), (index, name))
    ZEL_PROXY_METHOD(GetBusInformation, (LONG index, BSTR* busInformation), (index, busInformation))
    ZEL_PROXY_METHOD(SetBusInformation, (LONG index, BSTR busInformation), (index, busInformation))
    ZEL_PROXY_METHOD(GetCount, (LONG * count), (count))
};
ZEL_REGISTER_PROXY(ILinkedDTMList, LinkedDTMListProxy);

// get_Item takes its index as a VARIANT, so the signature alone does not fix which kind of value
// selects a channel. The channel comes back as an interface pointer, not as plain data like the
// LONG of get_Count.
class ChannelCollectionProxy : public platform::ApartmentProxy<IChannelCollection> {
public:
    using ApartmentProxy::ApartmentProxy;
    ZEL_PROXY_DISPATCH_METHODS()
    ZEL_PROXY_METHOD(get_Count, (LONG * count), (count))
    ZEL_PROXY_METHOD(get_Item, (VARIANT index, IFdtChannel** channel), (index, channel))
};
ZEL_REGISTER_PROXY(IChannelCollection, ChannelCollectionProxy);

// Add takes the channel as a bare IUnknown, whereas get_Item above hands out an IFdtChannel, so
// the two signatures must not be made alike by copying.
class ChannelDictionaryAdminProxy : public platform::ApartmentProxy<IChannelDictionaryAdmin> {
public:
    using ApartmentProxy::ApartmentProxy;
    ZEL_PROXY_DISPATCH_METHODS()
    ZEL_PROXY_METHOD(Add, (BSTR name, IUnknown* channel), (name, channel))
    ZEL_PROXY_METHOD(RemoveAll, (), ())
};
ZEL_REGISTER_PROXY(IChannelDictionaryAdmin, ChannelDictionaryAdminProxy);

} // namespace
