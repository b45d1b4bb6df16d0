// I_ZelCommDTM_Interface used from another apartment than the DTM's: every
// call runs on the DTM's thread while the caller waits.
//
// Modules that hand the interface across apartments (the communication DTM
// and its control) compile CommDTMInterfaceProxy.cpp in, which registers
// the proxy when the module loads.
#pragma once

#include "interfaces/I_ZelCommDTM_Interface.h"

#include "platform/kernel/proxy.h"

class CommDTMInterfaceProxy : public platform::ApartmentProxy<I_ZelCommDTM_Interface> {
public:
    using ApartmentProxy::ApartmentProxy;

    ZEL_PROXY_DISPATCH_METHODS()
    ZEL_PROXY_METHOD(GetNavigationLayoutXml, (BSTR * layout), (layout))
    ZEL_PROXY_METHOD(SetValue, (BSTR tag, BSTR value, VARIANT_BOOL* accepted), (tag, value, accepted))
    ZEL_PROXY_METHOD(ShowView, (LONG viewId), (viewId))
    ZEL_PROXY_METHOD(ProcessAction, (LONG actionId), (actionId))
};
