#include "IDeviceCorePageServices.h"

#include "BaseException.h"
#include "IDeviceCore.h"

IDeviceCorePageServices& PageServicesOf(IDeviceCore* core)
{
    if (auto* services = dynamic_cast<IDeviceCorePageServices*>(core))
        return *services;
    throw CBaseException(FormatLocation(L"PageServicesOf", L"IDeviceCorePageServices.cpp", __LINE__), 528,
                         L"The device core offers no page services");
}
