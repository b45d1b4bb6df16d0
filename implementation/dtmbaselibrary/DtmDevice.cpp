/*
 * Ties the element reference to the wrapper's lifetime, taking it at construction and dropping it
 * at destruction.
 */
#include "DtmDevice.h"

CDtmDevice::CDtmDevice(IXMLDOMNode* node) : m_node(node) {}

CDtmDevice::~CDtmDevice() { m_node = nullptr; }
