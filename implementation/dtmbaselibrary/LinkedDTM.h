// One DTM linked below a DTM: its tag, its device type's name and its bus
// information, as last read from its parameter document.
#pragma once

#include "platform/com/bstr.h"

class CBusInformation;
class IContainerServices;

class CLinkedDTM {
public:
    virtual ~CLinkedDTM() = default;
    // Takes over the bus information; true when the DTM could be read.
    virtual bool Initialize(const _bstr_t& systemTag, CBusInformation* busInformation, IContainerServices* containerServices) = 0;
    // Writes bus information (its XML text) into the DTM and reads the DTM
    // again; failures reach the caller and leave the stored values.
    virtual void SetBusInformation(const _bstr_t& busInformation) = 0;
    virtual _bstr_t GetBusInformation() = 0;
    virtual _bstr_t GetTag() = 0;
    virtual _bstr_t GetDeviceTypeName() = 0;
};
