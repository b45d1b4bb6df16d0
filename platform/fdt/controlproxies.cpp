// Apartment proxies of the two interfaces through which a DTM reaches its
// user-interface controls from its own threads: a control lives on the
// frame's thread, the DTM's notification worker fetches it from the global
// interface table in an apartment of its own.
#include "platform/fdt/fdtcontrol.h"
#include "platform/fdt/satellite.h"
#include "platform/kernel/proxy.h"

namespace {

class DtmActiveXControlProxy : public platform::ApartmentProxy<IDtmActiveXControl> {
public:
    using ApartmentProxy::ApartmentProxy;
    ZEL_PROXY_DISPATCH_METHODS()
    ZEL_PROXY_METHOD(Init, (BSTR systemTag, BSTR functionCall, IUnknown* dtm, VARIANT_BOOL* result), (systemTag, functionCall, dtm, result))
    ZEL_PROXY_METHOD(PrepareToRelease, (VARIANT_BOOL * result), (result))
};

class UpdateUIProxy : public platform::ApartmentProxy<IUpdateUI> {
public:
    using ApartmentProxy::ApartmentProxy;
    ZEL_PROXY_DISPATCH_METHODS()
    ZEL_PROXY_METHOD(Update, (LONG kind, VARIANT data), (kind, data))
};

} // namespace

ZEL_REGISTER_PROXY(IDtmActiveXControl, DtmActiveXControlProxy);
ZEL_REGISTER_PROXY(IUpdateUI, UpdateUIProxy);
