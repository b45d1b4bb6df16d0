#include "ModbusTransfer.h"

#include "Conversions.h"
#include "ICommCore.h"
#include "ModbusRtuFrame.h"
#include "platform/kernel/clock.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr DWORD kFailurePause = 150;
constexpr DWORD kSlowLinePause = 30;
constexpr int kWriteAttempts = 3;

_bstr_t Decimal(DWORD value) { return CConversions::from_ulong(value); }

// How each exception code a device answers with becomes a result. Codes not
// listed give 27 and leave further attempts.
struct ExceptionRow {
    BYTE exception;
    LONG code;
    int keyNumber;
    enum class Text { WithFunction, WithRange, Plain } text;
};
constexpr ExceptionRow kExceptions[] = {
    {1, 21, 5, ExceptionRow::Text::WithFunction}, {2, 22, 6, ExceptionRow::Text::WithRange}, {3, 23, 7, ExceptionRow::Text::WithRange},
    {4, 24, 8, ExceptionRow::Text::WithRange},    {6, 26, 9, ExceptionRow::Text::Plain},
};
constexpr LONG kOtherExceptionCode = 27;
constexpr int kOtherExceptionKey = 10;

// A reply that is no reply to the request, by what is wrong with it (codes
// and key numbers): a wrong checksum keeps the code every caller knows.
constexpr LONG kCrcCode = 25;
constexpr int kCrcKey = 11;
constexpr LONG kOtherAddressCode = 28;
constexpr int kOtherAddressKey = 12;
constexpr LONG kShortCode = 29;
constexpr int kShortKey = 13;
constexpr LONG kEchoCode = 30;
constexpr int kEchoKey = 14;
constexpr LONG kMismatchCode = 31;
constexpr int kMismatchKey = 15;
// The transfer was cut short because the program stops.
constexpr LONG kInterruptedCode = 32;
constexpr int kInterruptedKey = 16;
// The answer came only after the time-out; another frame came right behind
// a reply.
constexpr int kLateKey = 17;
constexpr int kLostSyncKey = 18;

} // namespace

ModbusTransfer::ModbusTransfer(ILinkPort& link, ICommCore& core) : m_link(link), m_core(core) {}

std::wstring ModbusTransfer::Key(const Request& request, int number)
{
    wchar_t digits[3];
    std::swprintf(digits, 3, L"%02d", number);
    return std::wstring(request.write ? L"ProtocolFunctionWrite" : L"ProtocolFunctionRead") + digits;
}

CommandResult ModbusTransfer::Fail(const Request& request, LONG code, int keyNumber, bool signal)
{
    return m_core.Report(CommandResult::Failure(code, Key(request, keyNumber).c_str()), signal);
}

CommandResult ModbusTransfer::ExceptionResult(const Request& request, BYTE exception, bool& final)
{
    // The texts name what the caller asked for.
    for (const ExceptionRow& row : kExceptions) {
        if (row.exception != exception)
            continue;
        final = true;
        _bstr_t text = CommandResult::Translate(Key(request, row.keyNumber).c_str());
        const _bstr_t range = _bstr_t(L" ") + Decimal(request.start) + L"/" + Decimal(request.count);
        if (row.text == ExceptionRow::Text::WithFunction)
            text += _bstr_t(L" ") + Decimal(request.function) + L" -" + range;
        else if (row.text == ExceptionRow::Text::WithRange)
            text += range;
        return m_core.Report(CommandResult(row.code, text), true);
    }
    final = false;
    return Fail(request, kOtherExceptionCode, kOtherExceptionKey, request.write);
}

CommandResult ModbusTransfer::FlawResult(const Request& t, ModbusRtuFrame::Flaw flaw, const std::vector<BYTE>& reply, DWORD normalLength)
{
    const DWORD length = static_cast<DWORD>(reply.size());
    switch (flaw) {
    case ModbusRtuFrame::Flaw::Echo:
        return Fail(t, kEchoCode, kEchoKey, true);
    case ModbusRtuFrame::Flaw::Short: {
        const DWORD expected = length < ModbusRtuFrame::ReplyHeaderLength ? normalLength : ModbusRtuFrame::ReplyLength(reply[1], normalLength);
        const _bstr_t text = CommandResult::Translate(Key(t, kShortKey).c_str()) + _bstr_t(L" ") + Decimal(length) + L"/" + Decimal(expected);
        return m_core.Report(CommandResult(kShortCode, text), true);
    }
    case ModbusRtuFrame::Flaw::Crc:
        return Fail(t, kCrcCode, kCrcKey, true);
    case ModbusRtuFrame::Flaw::OtherAddress: {
        const _bstr_t text = CommandResult::Translate(Key(t, kOtherAddressKey).c_str()) + _bstr_t(L" ") + Decimal(reply[0]);
        return m_core.Report(CommandResult(kOtherAddressCode, text), true);
    }
    case ModbusRtuFrame::Flaw::Mismatch:
        break;
    }
    return Fail(t, kMismatchCode, kMismatchKey, true);
}

DWORD ModbusTransfer::Setting(const _bstr_t& text) { return CConversions::to_ulong(text); }

CommandResult ModbusTransfer::Attempt(IModbusExchange& exchange, const Request& t, const IModbusExchange::Route& route, DWORD normalLength,
                                      DWORD replyTimeout, DWORD window, bool signal, bool last, bool cameLate, CBinaryData* registers,
                                      bool& final)
{
    const std::vector<BYTE> request = t.write ? ModbusRtuFrame::BuildWriteRequest(route.rtuAddress, t.function, t.start, t.count, t.data->GetData())
                                              : ModbusRtuFrame::BuildReadRequest(route.rtuAddress, t.function, t.start, t.count);
    std::vector<BYTE> reply;
    CommandResult result = CommandResult::Ok();
    // Whether the sensor showed itself slower than the time-out: an answer
    // came late before, or (the last attempt failing) comes while what it
    // still owes is waited out, or is known (an attempt that ends the
    // transfer, in this command or an earlier one). Silence, or a reply cut
    // off or damaged at the time-out, is that slowness then.
    auto slow = [&] { return cameLate || (signal && exchange.WaitOwed(route)) || (last && exchange.CameLate(route)); };
    switch (exchange.Exchange(route, request, normalLength, replyTimeout, signal, reply, result)) {
    case IModbusExchange::Outcome::NotSent:
        return CommandResult::Failure(12, Key(t, 3).c_str());
    case IModbusExchange::Outcome::NoReply:
        if (slow())
            return Fail(t, CommandResult::Late, kLateKey, signal);
        return CommandResult::Failure(13, Key(t, 4).c_str());
    case IModbusExchange::Outcome::Late:
        return Fail(t, CommandResult::Late, kLateKey, signal);
    case IModbusExchange::Outcome::Failed:
        return result;
    case IModbusExchange::Outcome::Replied:
        break;
    }
    BYTE exception = 0;
    const DWORD length = static_cast<DWORD>(reply.size());
    auto kind = t.write ? ModbusRtuFrame::CheckWriteReply(reply.data(), length, route.rtuAddress, t.function, t.start, t.count, exception)
                        : ModbusRtuFrame::CheckReadReply(reply.data(), length, route.rtuAddress, t.function, t.count, exception);
    if (kind != ModbusRtuFrame::Reply::Invalid) {
        // Nothing in a read reply names its registers: a frame right behind
        // it may be the true answer, behind one to an earlier request. Not
        // where every answer the sensor still owes is to this request (its
        // earlier attempts'): the reply paid the oldest, and what follows it
        // is the same answer again, left in the input for the next request
        // to drop.
        if (!exchange.OwesOnlyFor(route, request) && exchange.Behind()) {
            exchange.GiveUp(route, normalLength, window);
            return Fail(t, CommandResult::OutOfStep, kLostSyncKey, signal);
        }
        if (kind == ModbusRtuFrame::Reply::Exception)
            return ExceptionResult(t, exception, final);
        if (registers)
            registers->Write(reply.data() + 3, 2u * t.count, 0);
        return CommandResult::Ok();
    }
    // A whole reply that does not answer the request may answer another;
    // this one's may still come, and answers no later request. (A reply
    // still short at the time-out the transport has given up on.)
    const bool whole = length >= ModbusRtuFrame::ReplyHeaderLength && length >= ModbusRtuFrame::ReplyLength(reply[1], normalLength);
    if (whole)
        exchange.GiveUp(route, normalLength, window);
    const ModbusRtuFrame::Flaw flaw = ModbusRtuFrame::Diagnose(request, reply.data(), length, route.rtuAddress, normalLength);
    // Bytes cut off or damaged that do not begin with the sensor's address,
    // while the rest of an answer given up on, whose beginning came late and
    // was dropped before the request, is still to come: its end.
    auto tailOfLate = [&] { return length > 0 && reply[0] != route.rtuAddress && exchange.OwesRestOfLate(route); };
    if ((flaw == ModbusRtuFrame::Flaw::Short || flaw == ModbusRtuFrame::Flaw::Crc) && (slow() || tailOfLate()))
        return Fail(t, CommandResult::Late, kLateKey, signal);
    return FlawResult(t, flaw, reply, normalLength);
}

CommandResult ModbusTransfer::Run(IModbusExchange& exchange, const Request& t, CBinaryData* registers, LONG retryCount, bool slowLine)
{
    if (registers) {
        registers->Clear();
        std::vector<BYTE> zeros(2 * static_cast<std::size_t>(t.count), 0);
        if (!zeros.empty())
            registers->SetData(zeros.data(), static_cast<DWORD>(zeros.size()));
    }
    // A request outside the Modbus limits is answered here as the device
    // would answer it, and nothing is sent.
    BYTE outOfRange = ModbusRtuFrame::CheckRange(t.start, t.count, t.write ? ModbusRtuFrame::MaxWriteCount : ModbusRtuFrame::MaxReadCount);
    if (!outOfRange && t.write && t.data->GetLength() < 2u * t.count)
        outOfRange = 3;
    bool final = false;
    if (outOfRange)
        return ExceptionResult(t, outOfRange, final);

    if (slowLine)
        Sleep(kSlowLinePause);
    if (!m_link.IsOpen())
        return Fail(t, 11, 1, true);
    const ComSettingsRecord& settings = m_core.GetComSettings();
    if (!m_link.SetReadTimeout(Setting(t.write ? settings.WriteTimeout : settings.ReadTimeout)))
        return Fail(t, 6, 2, true);
    const DWORD replyTimeout = Setting(m_core.GetComSettings().ReadTimeout);
    const DWORD normalLength = t.write ? ModbusRtuFrame::WriteReplyLength : ModbusRtuFrame::ReadReplyLength(t.count);
    // The time in which an answer that did not fit the request may still be
    // followed by the one that does: the longer of the attempt's time-outs.
    const DWORD window = std::max(m_link.ReadTimeout(), replyTimeout);

    CommandResult result = CommandResult::Ok();
    bool signal = false;
    // Once an answer came after its time-out, the sensor is slow: a later
    // attempt's silence or broken-off reply is that slowness, not another
    // fault.
    bool cameLate = false;
    int attempts = 0;
    for (;;) {
        IModbusExchange::Route route{};
        result = CommandResult::Ok();
        final = false;
        if (exchange.RouteTo(t.busAddress, t.write, replyTimeout, signal, route, result))
            result = Attempt(exchange, t, route, normalLength, replyTimeout, window, signal,
                             attempts + 1 >= (t.write ? kWriteAttempts : retryCount), cameLate, registers, final);
        cameLate = cameLate || result.code == CommandResult::Late;

        ++attempts;
        if (attempts == retryCount - 1)
            signal = true;
        if (result.Succeeded())
            break;
        // A cancelled wait: the program stops; no attempt or pause follows.
        if (m_link.Interrupted()) {
            result = Fail(t, kInterruptedCode, kInterruptedKey, false);
            break;
        }
        if (t.write) {
            // A write pauses after every failed attempt, the last included.
            Sleep(kFailurePause);
            if (final || attempts >= kWriteAttempts)
                break;
        } else {
            if (final || attempts >= retryCount)
                break;
            Sleep(kFailurePause);
        }
    }
    return result;
}
