// I_DTM_ZEL_OnlineFunctions used from another apartment than the DTM's:
// every call runs on the DTM's thread while the caller waits.
//
// Modules that hand the interface across apartments (the device DTM and
// its control) compile OnlineFunctionsProxy.cpp in, which registers the
// proxy when the module loads.
#pragma once

#include "interfaces/I_DTM_ZEL_OnlineFunctions.h"

#include "platform/kernel/proxy.h"

class OnlineFunctionsProxy : public platform::ApartmentProxy<I_DTM_ZEL_OnlineFunctions> {
public:
    using ApartmentProxy::ApartmentProxy;

    ZEL_PROXY_DISPATCH_METHODS()
    ZEL_PROXY_METHOD(GetNavigationLayoutXml, (BSTR * layout), (layout))
    ZEL_PROXY_METHOD(SetValue, (BSTR tag, BSTR value, VARIANT_BOOL* accepted), (tag, value, accepted))
    ZEL_PROXY_METHOD(ShowView, (LONG viewId), (viewId))
    ZEL_PROXY_METHOD(ProcessAction, (LONG actionId), (actionId))
    ZEL_PROXY_METHOD(GetSensorIdentification, (), ())
};
