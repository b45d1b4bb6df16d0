// One Device element of a device list, worked on in place by the channel
// that received the list.
#pragma once

#include "platform/msxml/msxml.h"

class CDtmDevice {
public:
    explicit CDtmDevice(IXMLDOMNode* node);
    virtual ~CDtmDevice();
    CDtmDevice(const CDtmDevice&) = delete;
    CDtmDevice& operator=(const CDtmDevice&) = delete;

    // The element in the list's document (not a copy).
    IXMLDOMNodePtr m_node;
};
