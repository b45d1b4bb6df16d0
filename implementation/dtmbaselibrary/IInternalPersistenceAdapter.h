// The persistence manager's only view of the DTM: the data-set state and
// the modified-in-device flag, the device type, and the DTM's own modified
// flag.
#pragma once

#include "DTMTypes.h"

#include "platform/com/bstr.h"

class CDeviceType;

class IInternalPersistenceAdapter {
public:
    virtual ~IInternalPersistenceAdapter() = default;
    // The adapter's own flag, else the device type's.
    virtual bool IsDirty() = 0;
    virtual void SetDirty() = 0;
    // Clears both flags.
    virtual void ResetDirty() = 0;
    virtual _bstr_t GetDeviceTypeXml() = 0;
    virtual EDataSetState GetDataSetState() = 0;
    virtual bool IsModifiedInDevice() = 0;
    virtual void SetIsModifiedInDevice(bool modified) = 0;
    virtual void SetDataSetState(EDataSetState state) = 0;
    // The DTM's device type then shares the given one's document and takes
    // its flags.
    virtual void SetDeviceType(CDeviceType& deviceType) = 0;
    // True while the DTM's device type holds no document.
    virtual bool IsDeviceTypeEmpty() = 0;
};
