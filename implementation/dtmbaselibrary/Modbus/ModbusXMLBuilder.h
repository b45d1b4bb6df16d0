// The FDT Modbus communication documents that a DTM writes, from fixed
// templates: the template is loaded, the selected attributes are set, and
// the document's text is returned. The device DTM writes the requests
// (connect, disconnect, read holding registers, write multiple registers),
// the communication DTM writes the answers (connect, disconnect, read,
// write, communication error).
//
// Addresses are Modbus wire addresses (register number minus one). Register
// values are hexadecimal text, two digits per byte, each register high byte
// first; requests carry them as the caller gives them, answers as the link
// formatted them (upper case).
#pragma once

#include "SchemaVersion.h"

#include "platform/com/bstr.h"
#include "platform/com/variant.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

class CModbusTemplate;

class CModbusXMLBuilder {
public:
    CModbusXMLBuilder();
    virtual ~CModbusXMLBuilder();

    // --- requests (device DTM)
    // serial not 0: mb:ModbusSerial with the slave address; 0: mb:ModbusTCP
    // with address, port and slave address.
    _bstr_t BuildConnectRequest(const _bstr_t& systemTag, LONG serial, const _bstr_t& tcpAddress, USHORT tcpPort, BYTE slaveAddress);
    _bstr_t BuildDisconnectRequest(const _bstr_t& communicationReference);
    _bstr_t BuildReadRequest(const _bstr_t& communicationReference, USHORT startAddress, USHORT quantity);
    _bstr_t BuildWriteRequest(const _bstr_t& communicationReference, USHORT outputAddress, const _bstr_t& registerValues);
    // Kept for the caller; the documents do not depend on it.
    void SetSchemaVersion(const SchemaVersion& version);
    const SchemaVersion& GetSchemaVersion() const { return m_schemaVersion; }

    // --- answers (communication DTM)
    _bstr_t BuildConnectResponse(const _bstr_t& communicationReference);
    _bstr_t BuildDisconnectResponse(const _bstr_t& communicationReference);
    _bstr_t BuildReadHoldingRegistersResponse(const _bstr_t& communicationReference, const _bstr_t& registerValues);
    _bstr_t BuildReadInputRegistersResponse(const _bstr_t& communicationReference, const _bstr_t& registerValues);
    _bstr_t BuildWriteResponse(const _bstr_t& communicationReference);
    // kind: 1 "abort" .. 11 "sequenceTimeExpired" (the jobs use 9,
    // "dtmSpecific"); any other number writes an empty kind.
    _bstr_t BuildCommunicationError(int kind, const _bstr_t& tag);

    // The form of a document this builder writes, when `text` is exactly
    // such a document with plain values (then in `values`, in the order of
    // the form's attributes); null for any other text.
    static const CModbusTemplate* ReadBuiltDocument(std::wstring_view text, std::vector<std::wstring>& values);

private:
    static _bstr_t Fill(int form, std::initializer_list<_variant_t> values);

    SchemaVersion m_schemaVersion;
};
