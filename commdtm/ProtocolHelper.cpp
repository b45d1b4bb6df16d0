/*
 * Each call builds its own proxy for the system tag, so nothing carries over from one call to the
 * next. The setters read the present data first, change one value in it and hand the whole back,
 * so that the other settings go back as they were read.
 */
#include "ProtocolHelper.h"

#include "DTMParameterDocumentImpl.h"
#include "DTMProxy.h"
#include "Modbus/ModbusBusInfo.h"

BYTE ProtocolHelper::GetDeviceAddressForSysTag(const _bstr_t& systemTag)
{
    try {
        CDTMProxy proxy(&m_services, systemTag);
        CModbusBusInfo busInformation;
        proxy.GetBusInformation(&busInformation);
        return busInformation.GetSlaveAddress();
    } catch (...) {
        // An address of 0 read from the device gives the same return value, so callers cannot tell
        // the two apart.
        return 0;
    }
}

void ProtocolHelper::SetDeviceAddressForSysTag(const _bstr_t& systemTag, BYTE address)
{
    try {
        CDTMProxy proxy(&m_services, systemTag);
        CModbusBusInfo busInformation;
        proxy.GetBusInformation(&busInformation);
        busInformation.SetSlaveAddress(address);
        // Not reached when the read above throws, so a blank bus information is never written.
        proxy.SetBusInformation(&busInformation);
    } catch (...) {
    }
}

_bstr_t ProtocolHelper::GetDeviceCaptionForSysTag(const _bstr_t& systemTag)
{
    try {
        CDTMProxy proxy(&m_services, systemTag);
        CDTMParameterDocumentImpl document;
        proxy.GetBusInformation(document);
        return document.GetTag();
    } catch (...) {
        return _bstr_t(L"");
    }
}

void ProtocolHelper::SetDeviceCaptionForSysTag(const _bstr_t& systemTag, const _bstr_t& caption)
{
    try {
        CDTMProxy proxy(&m_services, systemTag);
        CDTMParameterDocumentImpl document;
        proxy.GetBusInformation(document);
        document.SetTag(caption);
        proxy.SetParameterDocument(document);
    } catch (...) {
    }
}
