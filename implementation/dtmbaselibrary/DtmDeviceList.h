// The FDT device list ("x-schema:DTMDeviceListSchema.xml") that the frame
// hands a channel to set its children's addresses: the validated document
// and one CDtmDevice per Device element, in document order. Changes made to
// the devices' elements travel back in GetXML.
#pragma once

#include "DtmDevice.h"

#include <list>

class CDtmDeviceList {
public:
    CDtmDeviceList();
    virtual ~CDtmDeviceList();
    CDtmDeviceList(const CDtmDeviceList&) = delete;
    CDtmDeviceList& operator=(const CDtmDeviceList&) = delete;

    // Drops the previous content first. Device elements are found in no
    // namespace or in the device-list namespace under any prefix. A text
    // that does not parse or validate raises the loader's CBaseException
    // 526 and leaves the list empty, without document.
    void LoadFromXML(const _bstr_t& text);
    // CBaseException 528 without a document.
    _bstr_t GetXML();
    // Takes ownership; CBaseException 551 for null.
    void AddDtmDevice(CDtmDevice* device);
    void Clear();

    IXMLDOMDocument2Ptr m_document;
    std::list<CDtmDevice*> m_devices;
};
