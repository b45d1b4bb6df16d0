/*
 * Reaches the page services by a cast across from the core; a null core also ends in the
 * exception, because dynamic_cast then yields null.
 */
#include "IDeviceCorePageServices.h"

#include "BaseException.h"
#include "IDeviceCore.h"

IDeviceCorePageServices& PageServicesOf(IDeviceCore* core)
{
    if (auto* services = dynamic_cast<IDeviceCorePageServices*>(core))
        return *services;
    throw CBaseException(ZEL_LOCATION(), 528,
                         L"The device core offers no page services");
}
