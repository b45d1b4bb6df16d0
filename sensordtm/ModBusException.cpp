/*
 * Holds the service number and exception code of a Modbus error reply and builds the readable text
 * that both GetDescription and GetMessage return.
 */
#include "ModBusException.h"

#include <string>

CModBusException::CModBusException(LONG modbusService, const _bstr_t& exceptionCode)
    : m_modbusService(modbusService), m_exceptionCode(exceptionCode)
{
}

CModBusException::CModBusException(const CModBusException& other) = default;
CModBusException& CModBusException::operator=(const CModBusException& other) = default;
CModBusException::~CModBusException() = default;

WORD CModBusException::GetErrorCode() const { return kErrorCode; }

// The code text goes in unchanged: service 4 with code "2" gives "Modbus exception 2 (service 4)".
_bstr_t CModBusException::GetDescription() const
{
    std::wstring text = L"Modbus exception ";
    text += m_exceptionCode.str();
    text += L" (service " + std::to_wstring(m_modbusService) + L")";
    return _bstr_t(text);
}

_bstr_t CModBusException::GetLocation() const { return _bstr_t(L""); }

_bstr_t CModBusException::GetMessage() const { return GetDescription(); }
