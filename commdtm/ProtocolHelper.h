// A child DTM's bus address (the Modbus slave address of its bus
// information) and caption (the tag of its parameter document), reached by
// system tag through the frame. Every failure is dropped: the getters then
// give 0 and "", the setters change nothing.
#pragma once

#include "platform/com/bstr.h"

class IContainerServices;

class ProtocolHelper {
public:
    explicit ProtocolHelper(IContainerServices& services) : m_services(services) {}

    BYTE GetDeviceAddressForSysTag(const _bstr_t& systemTag);
    void SetDeviceAddressForSysTag(const _bstr_t& systemTag, BYTE address);
    _bstr_t GetDeviceCaptionForSysTag(const _bstr_t& systemTag);
    void SetDeviceCaptionForSysTag(const _bstr_t& systemTag, const _bstr_t& caption);

private:
    IContainerServices& m_services;
};
