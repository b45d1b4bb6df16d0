// A register transaction on an open connection: ReadHoldingRegistersReq
// (function 3), ReadInputRegistersReq (4) or WriteMultipleRegistersReq (16)
// through the link, answered with the matching response or with the
// transaction error document (the link's code and text, or 99 for what the
// job itself cannot do). Start address and quantity that do not fit a
// Modbus frame are answered with error 99, never cut to 16 bits.
#pragma once

#include "IModbusDriver.h"
#include "JobTransactionBase.h"

class CTransactionJob : public CJobTransactionBase {
public:
    // Services of the Modbus service table.
    static constexpr LONG kReadHoldingRegisters = 4;
    static constexpr LONG kReadInputRegisters = 5;
    static constexpr LONG kWriteMultipleRegisters = 13;
    static constexpr LONG kOther = 24;

    explicit CTransactionJob(IJobEnvironment* environment);

    // Refuses a malformed request or an unknown reference by throwing (545,
    // 551, 546, the conversion's exceptions).
    void Initialize(const _bstr_t& invokeId, const _bstr_t& request, IModbusDriver* link);

    LONG GetService() const { return m_service; }

protected:
    ~CTransactionJob() override;

    void DoExecute(IConnection* connection) override;

private:
    // The transaction error document: "dtmSpecific", an empty tag, the code
    // and the text.
    static _bstr_t TransactionError(const _bstr_t& errorCode, const _bstr_t& descriptor);

    _bstr_t m_communicationReference;
    LONG m_service;
    IModbusDriver* m_link;
    ULONG m_startAddress;
    ULONG m_quantity;
    _bstr_t m_registerValues;
};
