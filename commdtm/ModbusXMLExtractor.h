// Reads the FDT Modbus communication requests that reach the communication
// DTM's channel. Every value is an attribute found anywhere in the
// document; all are required.
#pragma once

#include "NamespaceManager.h"

#include "platform/com/bstr.h"
#include "platform/msxml/msxml.h"

class CModbusXMLExtractor {
public:
    // The selection prefixes appId, fdt, mb and modbusident.
    CModbusXMLExtractor();
    ~CModbusXMLExtractor();

    // Loads without validation; a text that does not load: CBaseException
    // 526 at CModbusXMLExtractor::LoadXML.
    void LoadXML(const _bstr_t& text);
    bool Contains(const _bstr_t& path);
    // No document: CBaseException 528; a required node that is missing: 545.
    IXMLDOMNodePtr GetNode(const _bstr_t& path, bool required);

    // "//@communicationReference" as written.
    _bstr_t GetCommunicationReference();
    // The slaveAddress of mb:ModbusSerial or the tcpAddress of mb:ModbusTCP,
    // whichever comes first, as written.
    _bstr_t GetBusAddress();
    // The decimal attributes as unsigned 32-bit numbers (the conversion's
    // exceptions for empty, signed, malformed or too large texts). Whether
    // they fit a Modbus frame is for the caller to decide.
    ULONG GetStartAddress();
    ULONG GetQuantity();
    ULONG GetOutputAddress();
    // "//@registerValues" as written.
    _bstr_t GetRegisterValues();

private:
    _bstr_t RequiredText(const wchar_t* path);

    CNamespaceManager m_namespaces;
    IXMLDOMDocument2Ptr m_document;
};
