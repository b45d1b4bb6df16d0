/*
 * Wraps the provider's requests in calls that block until the answer is there or throw.
 * Connecting, disconnecting, reading and writing go the same way: build the request text, create
 * an invoke id, hand both to the provider and wait in Await. Await has the answer checked by
 * ValidateResponseXML, which loads it into m_extractor, the shared state a read then takes its
 * values from. Failures on this way pass through Rethrow and leave as CModBusException or
 * CBaseException.
 */
#include "TalModbusAccessSynchron.h"

#include "BaseException.h"
#include "CommunicationProviderBase.h"
#include "DeviceDtmIds.h"
#include "IBaseExceptionAdapter.h"
#include "ModBusException.h"
#include "RequestItem.h"

#include <string>

CTalModbusAccessSynchron::CTalModbusAccessSynchron()
    : m_provider(nullptr), m_transactionTimeout(kNoTimeLimit), m_connectTimeout(kNoTimeLimit), m_disconnectTimeout(kNoTimeLimit)
{
}

CTalModbusAccessSynchron::~CTalModbusAccessSynchron() = default;

_bstr_t CTalModbusAccessSynchron::ProtocolIdOf(int deviceTypeIndex)
{
    switch (deviceTypeIndex) {
    case 0:
        return _bstr_t(kSensorProtocolModbusSerial);
    case 1:
        return _bstr_t(kSensorProtocolZigbee);
    case 2:
        return _bstr_t(kSensorProtocolBluetooth);
    default:
        return _bstr_t(L"");
    }
}

// Takes the caller's location, so the failure names the operation that found no provider.
CCommunicationProviderBase& CTalModbusAccessSynchron::Provider(const _bstr_t& location)
{
    if (!m_provider)
        throw CBaseException(location, kErrorNotInitialized, _bstr_t(L""));
    return *m_provider;
}

bool CTalModbusAccessSynchron::IsConnected() { return Provider(ZEL_LOCATION()).IsOnline(); }

// Expects the request with this id to be handed over already and the provider to be set, which the
// callers ensure by going through Provider first.
_bstr_t CTalModbusAccessSynchron::Await(const _bstr_t& invokeId, DWORD milliseconds, const _bstr_t& location)
{
    RequestItem item;
    const LONG waited = m_provider->ExecuteRequest(invokeId, item, milliseconds);
    if (waited != WaitDelivered || item.IsAborted()) {
        // An item the abort path delivered counts as "3": the wait ended,
        // but without an answer.
        throw CBaseException(location, kErrorNoResponse, _bstr_t(std::to_wstring(waited).c_str()));
    }
    const _bstr_t response = item.GetText();
    // Throws for an error answer, so a normal return means the request succeeded.
    ValidateResponseXML(response);
    return response;
}

void CTalModbusAccessSynchron::Connect(const _bstr_t& systemTag, int deviceTypeIndex, const _bstr_t& tcpAddress, USHORT tcpPort,
                                       BYTE slaveAddress)
{
    try {
        CCommunicationProviderBase& provider = Provider(ZEL_LOCATION());
        // Must precede ConnectRequest, or the abort could hit the new request too.
        provider.AbortPendingRequests();
        // Always the serial form: the TCP address and port do not appear.
        const _bstr_t request = m_builder.BuildConnectRequest(systemTag, 1, tcpAddress, tcpPort, slaveAddress);
        const _bstr_t invokeId = m_idGenerator.CreateGuidString();
        provider.ConnectRequest(invokeId, ProtocolIdOf(deviceTypeIndex), request);
        Await(invokeId, m_connectTimeout, ZEL_LOCATION());
    } catch (...) {
        Rethrow(ZEL_LOCATION());
    }
}

void CTalModbusAccessSynchron::Disconnect()
{
    try {
        CCommunicationProviderBase& provider = Provider(ZEL_LOCATION());
        const _bstr_t request = m_builder.BuildDisconnectRequest(provider.GetCommunicationReference());
        const _bstr_t invokeId = m_idGenerator.CreateGuidString();
        provider.DisconnectRequest(invokeId, request);
        Await(invokeId, m_disconnectTimeout, ZEL_LOCATION());
    } catch (...) {
        Rethrow(ZEL_LOCATION());
    }
}

_bstr_t CTalModbusAccessSynchron::ReadHoldingRegisters(int startAddress, int quantity)
{
    _bstr_t values(L"");
    try {
        CCommunicationProviderBase& provider = Provider(ZEL_LOCATION());
        // Both values are cut to 16 bits, so callers must stay within 0 to 65535: 65536 would
        // become 0.
        const _bstr_t request = m_builder.BuildReadRequest(provider.GetCommunicationReference(), static_cast<USHORT>(startAddress),
                                                           static_cast<USHORT>(quantity));
        const _bstr_t invokeId = m_idGenerator.CreateGuidString();
        provider.TransactionRequest(invokeId, request, false);
        Await(invokeId, m_transactionTimeout, ZEL_LOCATION());
        // Valid only after Await has loaded this answer, and until the next answer replaces it.
        values = m_extractor.GetRegisterValues();
    } catch (...) {
        Rethrow(ZEL_LOCATION());
    }
    return values;
}

void CTalModbusAccessSynchron::WriteMultipleRegisters(int outputAddress, const _bstr_t& registerValues)
{
    try {
        CCommunicationProviderBase& provider = Provider(ZEL_LOCATION());
        const _bstr_t request =
            m_builder.BuildWriteRequest(provider.GetCommunicationReference(), static_cast<USHORT>(outputAddress), registerValues);
        const _bstr_t invokeId = m_idGenerator.CreateGuidString();
        provider.TransactionRequest(invokeId, request, false);
        // The answer's text is not needed: returning without a throw is the confirmation.
        Await(invokeId, m_transactionTimeout, ZEL_LOCATION());
    } catch (...) {
        Rethrow(ZEL_LOCATION());
    }
}

void CTalModbusAccessSynchron::ValidateResponseXML(const _bstr_t& response)
{
    m_extractor.LoadXML(response);
    // The whole document becomes the message, from which ModbusHelper can read the descriptor and
    // the error code.
    if (m_extractor.IsCommunicationError())
        throw CBaseException(ZEL_LOCATION(), kErrorCommunication, response);
    if (m_extractor.IsExceptionResponse())
        throw CModBusException(m_extractor.GetModbusService(), m_extractor.GetExceptionCode());
}

// Call it only inside a catch block: the bare throw brings the current exception back to be sorted
// by type, and without one it would end the program. It never returns normally.
void CTalModbusAccessSynchron::Rethrow(const _bstr_t& location)
{
    try {
        throw;
    } catch (const CModBusException& e) {
        // Passes on without a location, unlike the other kinds.
        throw CModBusException(e);
    } catch (CBaseException& e) {
        // Caught by reference and rethrown bare, so the location joins those already in the same
        // object and a derived type is kept.
        e.AddLocation(location);
        throw;
    } catch (const _com_error& e) {
        throw CBaseException(location, e);
    } catch (const _bstr_t& text) {
        throw CBaseException(location, text, _bstr_t(L""));
    } catch (const std::exception& e) {
        throw CBaseException(location, e);
    } catch (const IBaseExceptionAdapter& e) {
        throw CBaseException(location, e);
    } catch (...) {
        throw CBaseException(location, static_cast<WORD>(516), _bstr_t(L""));
    }
}
