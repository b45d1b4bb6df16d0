// The communication DTM's one link to its devices: the serial port, opened
// and configured from the serial settings, with two transports over it:
// Modbus RTU frames and the adapter framing protocol (which, on the wireless
// connection types, carries the Modbus frames too). Register transfers run
// through ModbusTransfer over the transport of the connection type. Also the
// adapter query commands and the register-word helpers of the command sets.
//
// The job worker, the command worker, the shutdown thread and the pages all
// use the one object, so every exchange and the open count run under the
// link lock; a command set that needs several exchanges in a row (a firmware
// transfer) holds the lock for all of them through LinkLock::Guard.
#pragma once

#include "AdapterExchange.h"
#include "AdapterFraming.h"
#include "CommandResult.h"
#include "ComSettingsRecord.h"
#include "FrameTrace.h"
#include "IModbusDriver.h"
#include "LateAnswers.h"
#include "LinkLock.h"
#include "ModbusTransfer.h"
#include "OwedFile.h"
#include "ReadClock.h"
#include "RtuExchange.h"
#include "SerialLinkPort.h"

#include <memory>
#include <set>
#include <vector>

class ICommCore;

class ProtocolFunction : public IModbusDriver {
public:
    explicit ProtocolFunction(ICommCore& core);
    // Does not close the port: the core closes it at shutdown.
    ~ProtocolFunction() override;
    ProtocolFunction(const ProtocolFunction&) = delete;
    ProtocolFunction& operator=(const ProtocolFunction&) = delete;

    LinkLock& GetLinkLock() { return m_lock; }

    // Port. An opening that fails is not counted and leaves nothing to
    // release; every successful opening is released by one ClosePort.
    CommandResult OpenAndConfigCommPort();
    void ClosePort();
    bool IsPortOpen();
    LONG GetOpenCount();
    // The port's handle for diagnostics of the line; INVALID_HANDLE_VALUE
    // while the port is closed.
    HANDLE GetPortHandle();
    // Read time-outs of the open port: total constant = milliseconds.
    bool SetReadTimeout(DWORD milliseconds);

    // Raw access for the XModem senders; each fails on a closed port. A
    // raw write names no peer its answer comes from: an answer still
    // expected (LateAnswers) is waited out before it.
    bool PurgeAndWrite(const BYTE* bytes, DWORD count);
    // Drops unread input and pending output.
    bool Purge();
    // Whether a wait of the port was cancelled: the program stops, and a
    // transfer ends between its blocks.
    bool Interrupted();
    // Whether the program stops: a wait of the port was cancelled, or the
    // serial line's waits are given up from now on (before any wait of this
    // port failed). The command sets' transfers and pauses end on it.
    bool Stopped();
    // A pause of the link's work (a settling device, a gap between
    // attempts) that the program's stop (Stopped) ends within a tenth of a
    // second; false when it did.
    bool Pause(DWORD milliseconds);
    // One write without purging first.
    bool WriteRaw(const BYTE* bytes, DWORD count);
    // One read call of up to `count` bytes, bounded by the port's read
    // time-out; false when the call failed. A read that ran out adds the
    // port's read time-out to `clock`; a failed one pauses briefly.
    bool ReadRaw(BYTE* bytes, DWORD count, DWORD& read, ReadClock* clock = nullptr);
    // Whether a byte comes behind an answer just read before the line has
    // been silent for the time between frames; one is taken.
    bool Behind();

    // Adapter framing.
    // `concealed`: the payload is a secret (the trace shows none of it).
    CommandResult Request(const BYTE* payload, DWORD length, bool concealed = false);
    CommandResult Response(CBinaryData& out, BYTE command, BYTE sub, DWORD timeout, bool signal);
    CommandResult ResponseShort(CBinaryData& out, BYTE command, BYTE sub, DWORD timeout, bool signal);
    // `Request` of the payload, and when it was written `Response`.
    CommandResult RequestAndResponse(const std::vector<BYTE>& payload, CBinaryData& out, BYTE command, BYTE sub, DWORD timeout,
                                     bool signal);
    // One whole reply frame of another form, paired with the request as
    // every adapter reply is (a frame still open at the time-out, or one
    // with another right behind it, is a failure); nothing is signalled.
    CommandResult ReadAdapterReply(std::vector<BYTE>& raw, DWORD timeout);

    // Register words: registers high byte first, a 32-bit value over two
    // registers, low register first.
    void ClearResponse();
    DWORD GetNextDWord(const CBinaryData& registers);
    void PutNextDWord(DWORD value, CBinaryData& registers);

    // Modbus registers (function 3 or 4 reads, 16 writes).
    CommandResult Read(BYTE function, BYTE busAddress, WORD startAddress, WORD count, CBinaryData& registers) override;
    CommandResult Write(BYTE function, BYTE busAddress, WORD startAddress, WORD count, const CBinaryData& registers) override;

    // Adapter and dongle queries.
    CommandResult SendCommand40(CBinaryData& out);
    // The radio address of the device behind a device byte. Code
    // kNoRadioAddress only when the adapter answers that it has no such
    // device (as GetModbusAddress tells it); a failure of the link keeps its
    // own code and text.
    CommandResult GetRfAddress(BYTE device, _bstr_t& out);
    static constexpr LONG kNoRadioAddress = 32;
    // The Modbus address of the device behind a device byte. Code
    // kNoDeviceBehind only when the adapter answers without an address
    // that there is no device behind it; an error reply or a failure of the
    // link keeps its own code and text.
    CommandResult GetModbusAddress(BYTE device, BYTE& out);
    static constexpr LONG kNoDeviceBehind = 33;
    // How often a query of the adapter that fails is asked at most (its
    // failures pause already).
    static constexpr int kQueryAttempts = 3;
    // The same, asked again after a failure, kQueryAttempts times at most:
    // kNoDeviceBehind only where every answer said so.
    CommandResult AskModbusAddress(BYTE device, BYTE& out);
    CommandResult SendCommand68(BYTE device, BYTE linkCommand);
    CommandResult SendCommand48(BYTE parameter, CBinaryData& out);
    CommandResult SendCommand3C(BYTE parameter, CBinaryData& out);
    // A Bluetooth link command (connect, disconnect) and the status query
    // that confirms it, in up to two attempts; the adapter has
    // kBleReplyTimeout for each reply. A command whose status the adapter
    // left unanswered at both attempts fails saying so (code 34:
    // LinkCommandUnanswered), and a disconnect of the device right after is
    // not sent: the adapter confirmed no link to close.
    CommandResult SendBLECommand(BYTE device, BYTE command);
    static constexpr DWORD kBleReplyTimeout = 7500;
    // Whether SendBLECommand failed because the adapter left the status of
    // both attempts unanswered: the link commands after it would wait as
    // long again.
    static bool LinkCommandUnanswered(const CommandResult& result);
    // The sensor's two recognition blocks as one text. One whose two texts
    // read the same may be one block's answer taken for both (a late or
    // doubled answer to the first looks like the second's to the link): it
    // is read again until two readings agree, and readings that never agree
    // fail as out of step. A text whose two halves differ costs nothing more.
    CommandResult GetSensorRecognition(BYTE busAddress, _bstr_t& out);
    // Whether a failed GetSensorRecognition was the device's answer that it
    // is no sensor: the adapter's error reply to the request, or, where
    // `silenceAnswers` (an adapter on the Bluetooth link leaves the request
    // unanswered, and the caller asks the device whether it is one), no
    // answer at all. Any other failure is a read that failed, which says
    // nothing of the device.
    static bool NoSensorAnswer(const CommandResult& recognition, bool silenceAnswers);
    CommandResult ReadRegistersAsText(BYTE busAddress, _bstr_t& out);
    // Eight registers of two characters each, high byte first, up to the
    // first zero, trimmed.
    static _bstr_t RegistersToText(const BYTE* bytes);
    // The bus addresses from which a Modbus frame came on the serial line
    // since the last call: a sound one (a reply, or an answer given up on
    // that came late), a damaged answer of the address asked, or the begun
    // answer of an address given up on. A device is there, whichever
    // request it answered.
    std::set<BYTE> TakeAddressesHeard();

    // The bus address under which the adapter knows the device of the open
    // radio link (0 for none); set by the connect job, cleared by the
    // disconnect job.
    BYTE GetCurrentDeviceAddress();
    void SetCurrentDeviceAddress(BYTE address);
    // The device of the open Bluetooth link, 0 for none.
    BYTE GetCurrentBLEDevice();
    LONG GetRetryCount();

    // Link commands of 0x68 and the Bluetooth commands of 0x70.
    static constexpr BYTE LinkOpen = 0x50;
    static constexpr BYTE LinkClose = 0x10;
    static constexpr BYTE BleConnect = 0x10;
    static constexpr BYTE BleDisconnect = 0x20;
    static constexpr BYTE BleStatus = 0x00;

private:
    CommandResult Fail(LONG code, const wchar_t* key, bool signal);
    // Waits out every answer still expected before a raw write.
    void SettleRaw();
    // One exchange of a single-request adapter command on a port opened
    // here when it was closed.
    CommandResult Exchange(const std::vector<BYTE>& payload, CBinaryData& out, bool shortReply, DWORD timeout);
    DWORD CurrentReadTimeout();
    CommandResult Transact(const ModbusTransfer::Request& request, CBinaryData* registers);
    // The two blocks of a recognition, read once.
    CommandResult ReadRecognition(BYTE busAddress, _bstr_t& out);
    // The code-34 failure of a link command: not confirmed, by the status
    // byte where one came, or unanswered at both attempts.
    CommandResult NotConfirmed(BYTE command, const CBinaryData& status, bool unanswered, bool signal);
    static _bstr_t UnansweredText();

    ICommCore& m_core;
    BYTE m_currentBLEDevice;
    BYTE m_currentDeviceAddress;
    LONG m_connectionType;
    ComSettingsRecord m_settings;
    LONG m_retryCount;
    DWORD m_lastDisconnectTime;
    CBinaryData m_scratch;
    DWORD m_registerPosition;
    LinkLock m_lock;
    FrameTrace m_trace;
    SerialLinkPort m_port;
    LateAnswers m_late;
    // What the port owes, kept for the next process that opens it.
    std::unique_ptr<OwedFile> m_owed;
    AdapterFraming m_framing;
    RtuExchange m_rtu;
    AdapterExchange m_adapter;
    ModbusTransfer m_transfer;
};
