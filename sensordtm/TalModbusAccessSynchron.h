// The device DTM's blocking client for the connected sensor's holding
// registers: every operation becomes one FDT Modbus request to the parent
// channel through the core's communication provider, and the calling thread
// (the command worker) waits for the matching response document.
//
// The provider bounds every wait itself, so a lost answer ends as failure
// 568 with "0" instead of holding the worker for ever.
#pragma once

#include "ITalModbusAccessSynchron.h"
#include "IdGenerator.h"
#include "Modbus/ModbusXMLBuilder.h"
#include "Modbus/ModbusXMLExtractor.h"

class CCommunicationProviderBase;

class CTalModbusAccessSynchron : public ITalModbusAccessSynchron {
public:
    // No time limit of our own: the wait lasts until the response or an
    // abort (or the provider's own bound).
    static constexpr DWORD kNoTimeLimit = 0xFFFFFFFF;

    CTalModbusAccessSynchron();
    ~CTalModbusAccessSynchron() override;
    CTalModbusAccessSynchron(const CTalModbusAccessSynchron&) = delete;
    CTalModbusAccessSynchron& operator=(const CTalModbusAccessSynchron&) = delete;

    // The core's provider; set once when the DTM goes online. Not owned.
    void SetCommunicationProvider(CCommunicationProviderBase* provider) { m_provider = provider; }

    bool IsConnected() override;
    void Connect(const _bstr_t& systemTag, int deviceTypeIndex, const _bstr_t& tcpAddress, USHORT tcpPort, BYTE slaveAddress) override;
    void Disconnect() override;
    _bstr_t ReadHoldingRegisters(int startAddress, int quantity) override;
    void WriteMultipleRegisters(int outputAddress, const _bstr_t& registerValues) override;

    // Throws 563 (message: the response) for a communication error, else
    // CModBusException for a Modbus exception response.
    void ValidateResponseXML(const _bstr_t& response);

    // The protocol id of a device-type index; empty for an unknown index.
    static _bstr_t ProtocolIdOf(int deviceTypeIndex);

private:
    CCommunicationProviderBase& Provider(const _bstr_t& location);
    // Waits for the response of the request just sent, checks it and
    // returns the response document.
    _bstr_t Await(const _bstr_t& invokeId, DWORD milliseconds, const _bstr_t& location);
    // Rethrows the exception being handled in the form the callers expect.
    [[noreturn]] static void Rethrow(const _bstr_t& location);

    CCommunicationProviderBase* m_provider;
    const DWORD m_transactionTimeout;
    const DWORD m_connectTimeout;
    const DWORD m_disconnectTimeout;
    CModbusXMLExtractor m_extractor;
    CModbusXMLBuilder m_builder;
    CIdGenerator m_idGenerator;
};
