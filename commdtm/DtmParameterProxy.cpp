// IDtmParameter of a child DTM used from the communication DTM's command
// worker (the bus scan writes each new child's address and caption): every
// call runs on the child's own thread while the worker waits.
#include "platform/fdt/fdtdtm.h"
#include "platform/kernel/proxy.h"

namespace {

class DtmParameterProxy : public platform::ApartmentProxy<IDtmParameter> {
public:
    using ApartmentProxy::ApartmentProxy;
    ZEL_PROXY_DISPATCH_METHODS()
    ZEL_PROXY_METHOD(GetParameters, (BSTR parameterPath, BSTR* document), (parameterPath, document))
    ZEL_PROXY_METHOD(SetParameters, (BSTR parameterPath, BSTR document, VARIANT_BOOL* accepted), (parameterPath, document, accepted))
};
ZEL_REGISTER_PROXY(IDtmParameter, DtmParameterProxy);

} // namespace
