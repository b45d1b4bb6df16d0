// A Modbus exception response of the sensor: the Modbus service it answers
// (numbered as the channel's service table numbers them: ReadHoldingRegisters
// 4, WriteMultipleRegisters 13, ...) and the exception code text exactly as
// the response carries it.
//
// It is also an IBaseExceptionAdapter, so every handler that converts caught
// failures into a CBaseException (ConvertCaughtException) keeps it as a
// failure with its own code and a message that names the service and the
// exception code, instead of an "Unknown error" without a word.
#pragma once

#include "IBaseExceptionAdapter.h"

class CModBusException : public IBaseExceptionAdapter {
public:
    // The CBaseException code of a converted Modbus exception response
    // ("Unexpected response received").
    static constexpr WORD kErrorCode = 579;

    CModBusException(LONG modbusService, const _bstr_t& exceptionCode);
    CModBusException(const CModBusException& other);
    CModBusException& operator=(const CModBusException& other);
    ~CModBusException() override;

    LONG GetModbusService() const { return m_modbusService; }
    _bstr_t GetExceptionCode() const { return m_exceptionCode; }

    WORD GetErrorCode() const override;
    // "Modbus exception <code> (service <n>)".
    _bstr_t GetDescription() const override;
    _bstr_t GetLocation() const override;
    // The same text as the description.
    _bstr_t GetMessage() const override;

private:
    LONG m_modbusService;
    _bstr_t m_exceptionCode;
};
