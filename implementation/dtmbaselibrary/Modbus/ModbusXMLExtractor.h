// Reads a received FDT Modbus communication document: the device DTM reads
// the answers (communication errors, Modbus exception answers, register
// values), the communication DTM reads the requests (reference, bus
// address, addresses, quantities, register values). Every value is an
// attribute found anywhere in the document.
//
// Prefixes of the selections: dt, modbusident, fdt, mb and appId; an
// unprefixed name is the element of that name in the document's default
// namespace.
#pragma once

#include "NamespaceManager.h"

#include "platform/com/bstr.h"
#include "platform/msxml/msxml.h"

#include <string>
#include <vector>

class CModbusTemplate;

// The number of a Modbus service name: its position in the FDT table
// ("Connect" 0, "ReadHoldingRegisters" 4, "ReadInputRegisters" 5,
// "WriteMultipleRegisters" 13, ... "UnconfirmedPrivateModbus" 23); 24 for
// any other text. Exact, case-sensitive comparison.
LONG StringToModbusService(const _bstr_t& text);

class CModbusXMLExtractor {
public:
    // Service numbers the system acts on.
    static constexpr LONG kServiceReadHoldingRegisters = 4;
    static constexpr LONG kServiceReadInputRegisters = 5;
    static constexpr LONG kServiceWriteMultipleRegisters = 13;
    static constexpr LONG kServiceOther = 24;

    CModbusXMLExtractor();
    virtual ~CModbusXMLExtractor();

    // Loads without validation, replacing the document loaded before. Any
    // failure leaves as CBaseException (526 for a text that is not XML) and
    // keeps the document loaded before, which goes on answering.
    void LoadXML(const _bstr_t& text);
    // No document: CBaseException 528.
    bool Contains(const _bstr_t& selection);
    // No document: CBaseException 528; nothing selected with required set:
    // 545 with the selection as message; else null.
    IXMLDOMNodePtr GetNode(const _bstr_t& selection, bool required);

    // --- answers (device DTM)
    bool IsCommunicationError();
    bool IsExceptionResponse();
    // "//@modbusService" through StringToModbusService (required).
    LONG GetModbusService();
    // "//@modbusExceptionCode" as written (required).
    _bstr_t GetExceptionCode();
    // "//@registerValues" as written (required).
    _bstr_t GetRegisterValues();
    // The same for the answer to a read of `quantity` registers: anything
    // other than four hexadecimal digits per register is CBaseException 526,
    // so a short or garbled answer never passes as register contents.
    _bstr_t GetRegisterValues(USHORT quantity);

    // --- requests (communication DTM); all required
    _bstr_t GetCommunicationReference();
    // The slaveAddress of mb:ModbusSerial or the tcpAddress of mb:ModbusTCP,
    // whichever comes first, as written.
    _bstr_t GetBusAddress();
    // Unsigned decimal numbers (the conversion's exceptions for empty,
    // signed, malformed or too large texts). Whether they fit a Modbus frame
    // is for the caller to decide.
    ULONG GetStartAddress();
    ULONG GetQuantity();
    ULONG GetOutputAddress();

private:
    _bstr_t RequiredText(const wchar_t* selection);
    // The loaded document's DOM, made now when it was read from its text;
    // no document: CBaseException 528.
    IXMLDOMDocument2Ptr& Document();

    IXMLDOMDocument2Ptr m_document;
    // A document read from its text: its form, its values and the text.
    const CModbusTemplate* m_form = nullptr;
    std::vector<std::wstring> m_values;
    _bstr_t m_text;
};
