// Builds the communication DTM's answers to FDT Modbus communication
// requests from fixed templates: the template is loaded, the selected
// attributes are set, and the document's text is returned. Register values
// arrive already formatted (two upper-case hexadecimal digits per byte).
#pragma once

#include "platform/com/bstr.h"

#include <initializer_list>

class CModbusXMLBuilder {
public:
    CModbusXMLBuilder();
    ~CModbusXMLBuilder();

    _bstr_t BuildConnectResponse(const _bstr_t& communicationReference);
    _bstr_t BuildDisconnectResponse(const _bstr_t& communicationReference);
    _bstr_t BuildReadHoldingRegistersResponse(const _bstr_t& communicationReference, const _bstr_t& registerValues);
    _bstr_t BuildReadInputRegistersResponse(const _bstr_t& communicationReference, const _bstr_t& registerValues);
    _bstr_t BuildWriteMultipleRegistersResponse(const _bstr_t& communicationReference);
    // kind: 1 "abort" .. 11 "sequenceTimeExpired" (the jobs use 9,
    // "dtmSpecific"); any other number writes an empty kind.
    _bstr_t BuildCommunicationErrorResponse(int kind, const _bstr_t& tag);

private:
    struct Value {
        const wchar_t* path;
        _bstr_t text;
    };
    _bstr_t Fill(const wchar_t* templateText, std::initializer_list<Value> values);
};
