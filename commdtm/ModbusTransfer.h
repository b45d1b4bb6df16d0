// The register transfer over any transport: range checks, the port's
// time-out, the attempts with their pauses and signals, the reply checks and
// the exception replies. Every transport gets the same rules; the transport
// (IModbusExchange) only frames the request and reads the reply.
#pragma once

#include "BinaryData.h"
#include "CommandResult.h"
#include "IModbusExchange.h"
#include "ILinkPort.h"
#include "ModbusRtuFrame.h"

#include <string>

class ICommCore;

class ModbusTransfer {
public:
    struct Request {
        bool write;
        BYTE function;
        BYTE busAddress;
        WORD start;
        WORD count;
        const CBinaryData* data; // write only: at least 2 * count bytes
    };

    ModbusTransfer(ILinkPort& link, ICommCore& core);

    // A read fills `registers` with 2 * count bytes (zeros unless the reply
    // was valid). `retryCount` is the number of attempts of a read (a write
    // makes three; the last of them signals); `slowLine` pauses before the
    // transfer.
    CommandResult Run(IModbusExchange& exchange, const Request& request, CBinaryData* registers, LONG retryCount, bool slowLine);

private:
    // "ProtocolFunctionRead05" or "ProtocolFunctionWrite05" for number 5.
    static std::wstring Key(const Request& request, int number);
    CommandResult Fail(const Request& request, LONG code, int keyNumber, bool signal);
    // The result of an exception reply; `final` when no further attempt
    // could change it.
    CommandResult ExceptionResult(const Request& request, BYTE exception, bool& final);
    // The result of a reply that was neither normal nor an exception reply:
    // what was wrong with it, in words of its own.
    CommandResult FlawResult(const Request& t, ModbusRtuFrame::Flaw flaw, const std::vector<BYTE>& reply, DWORD normalLength);
    // One attempt along the route: the request, its reply and the reply's
    // checks; `window` is the time in which the own answer may still come
    // after a reply that does not answer the request; `cameLate` when an
    // earlier attempt's answer came after its time-out, so that silence or
    // a reply cut off at the time-out is the same slowness again; `last`
    // when no attempt follows (`signal` may be off there, as for a transfer
    // of one attempt).
    CommandResult Attempt(IModbusExchange& exchange, const Request& t, const IModbusExchange::Route& route, DWORD normalLength,
                          DWORD replyTimeout, DWORD window, bool signal, bool last, bool cameLate, CBinaryData* registers, bool& final);
    DWORD Setting(const _bstr_t& text);

    ILinkPort& m_link;
    ICommCore& m_core;
};
