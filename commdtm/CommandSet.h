// Base of the device command sets: the core and its link, and the steps
// they share (failures reported to the frame, progress, the port opened only
// when it is closed and released only by whoever opened it).
#pragma once

#include "BinaryData.h"
#include "CommandResult.h"
#include "XModemBlock.h"

#include <vector>

class ICommCore;
class ProtocolFunction;

class CommandSet {
public:
    CommandSet(ICommCore& core, ProtocolFunction& link);

protected:
    // The result, also reported to the frame as the DTM's error message.
    CommandResult Signal(const CommandResult& result);
    CommandResult Fail(LONG code, const wchar_t* key);
    // A transfer the program's stop cut short before the device took all
    // of it: said to the user, for the device needs it again.
    CommandResult Interrupted();
    // A pause between the steps of a transfer: Ok, or the interruption
    // when the program's stop ended it.
    CommandResult Pause(DWORD milliseconds);
    // The result of an operation as a stop left it: a failure that came of
    // the stop is the interruption (said once); any other result stays.
    CommandResult AfterStop(const CommandResult& result);
    // A transfer that ended without the device's confirmation after its
    // last block went out and an answer to it went unheard: the device may
    // have taken all of it, which is said in the words of what was sent
    // (code EndNotConfirmed, signalled).
    CommandResult Unconfirmed();
    // The result of an XModem transfer after its EOT: a refused end is a
    // failure (code 43, refusedKey, signalled), one that may have been taken
    // is Unconfirmed, a stop the interruption; otherwise `result` as it is.
    CommandResult AfterEnd(XModemBlock::Ended ended, const CommandResult& result, const wchar_t* refusedKey);
    // Progress bar of the user interface: "true", a percentage, "false".
    void Progress(const _bstr_t& text);
    void Progress(ULONG percent);
    // The device stores what it took and restarts: progress from first to
    // last, each step followed by a pause. A stop ends the wait (code 32,
    // said: the device took all of it and finishes by itself).
    CommandResult Settle(ULONG first, ULONG last, DWORD pause);
    // The same after a transfer that succeeded or may have been taken
    // (EndNotConfirmed): the transfer's result unless a stop ended the wait
    // (of an unconfirmed end, said again, as it is all that is known); any
    // other result as it is, without the wait.
    CommandResult SettleTaken(const CommandResult& sent, ULONG first, ULONG last, DWORD pause);
    // A file that does not seem to fit the device may still be sent at the
    // operator level "H" when the user answers OK (OK is the default).
    bool ConfirmedAtLevelH(const wchar_t* titleKey, const wchar_t* textKey);

    // The port opened when it is closed: `opened` tells whether this call
    // holds an open to release. Ok when the port was open already.
    CommandResult OpenIfClosed(bool& opened);
    // Releases the open that `opened` says this command holds, once.
    void Release(bool& opened);

    // A data request to an adapter or the dongle, on a port opened here when
    // it is closed: three attempts 150 ms apart, the reply's failures
    // signalled only in the last; after the third failure failCode /
    // failKey, signalled. A failure also pauses 150 ms before returning.
    CommandResult RequestData(const std::vector<BYTE>& payload, BYTE command, BYTE sub, CBinaryData& data, LONG failCode,
                              const wchar_t* failKey);
    // The first `count` bytes (all when 0) up to the first zero byte, read
    // as ANSI text and trimmed.
    static _bstr_t AnsiText(const CBinaryData& data, DWORD count = 0);
    // "0x" and two upper-case hexadecimal digits per byte.
    static _bstr_t HexText(const CBinaryData& data);

    // A firmware file read whole into the image (block size 64 pads it with
    // 0xFF to whole blocks): 1 / openKey when it cannot be opened, 2 /
    // readKey when it cannot be read, both signalled.
    CommandResult ReadBinaryFirmware(const _bstr_t& path, DWORD blockSize, CBinaryData& image, const wchar_t* openKey,
                                     const wchar_t* readKey);
    // A file that did not open, right after the attempt: code 1, the key's
    // text with the path and the system's reason, signalled.
    CommandResult CannotOpen(const wchar_t* key, const _bstr_t& path);

    // Line settings for a device's boot loader.
    struct LineSettings {
        const wchar_t* baudRate;
        const wchar_t* parity;
        const wchar_t* dataBits;
        const wchar_t* stopBits;
        const wchar_t* readTimeout;
    };
    // Opens the closed port with the line settings in place of the user's;
    // the core's settings are the user's again when it returns, whatever
    // happened. A port that is open already: code 5, nothing opened.
    CommandResult OpenWith(const LineSettings& line, bool& opened);

    // What the operation sends, for the words of a stop: a firmware image,
    // a configuration table, or a firmware image to a sensor's boot loader
    // (which waits for it after a stop: the words name the sensor rescue).
    enum class Sending { Firmware, Table, BootLoader };
    void Send(Sending what) { m_sending = what; }

    ICommCore& m_core;
    ProtocolFunction& m_link;

private:
    // Code 32 with the key's text, reported to the frame.
    CommandResult SayStop(const wchar_t* key);
    // The result, its text reported to the frame also after the stop.
    CommandResult Say(const CommandResult& result);
    // Whether the pauses of the settle ran out unstopped.
    bool Settled(ULONG first, ULONG last, DWORD pause);

    Sending m_sending = Sending::Firmware;
};
