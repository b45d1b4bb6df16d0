// The COM port of the link: its handle, the count of outstanding opens and
// the read time-out last set. Not locked: the link calls it under its lock.
#pragma once

#include "ILinkPort.h"
#include "ReadClock.h"

#include <chrono>
#include <string>

class SerialLinkPort : public ILinkPort {
public:
    SerialLinkPort();
    // Does not close the port: its owner closes it at shutdown.
    ~SerialLinkPort() override;
    SerialLinkPort(const SerialLinkPort&) = delete;
    SerialLinkPort& operator=(const SerialLinkPort&) = delete;

    // Opens the device when the port is closed and counts the open; false,
    // with nothing counted, when the device cannot be opened.
    bool Acquire(const std::wstring& devicePath);
    // Gives back one open; the last one closes the port. Extra releases
    // change nothing.
    void Release();
    LONG OpenCount() const { return m_openCount; }
    // INVALID_HANDLE_VALUE while the port is closed.
    HANDLE Handle() const { return m_handle; }

    // Line settings; every other field keeps what the driver reported. The
    // time between frames follows them.
    bool Configure(DWORD baudRate, BYTE parity, BYTE dataBits, BYTE stopBits);
    // The time between frames (3.5 characters) at a rate and character
    // frame, in microseconds, with a latency in microseconds as margin.
    static DWORD FrameGapAt(DWORD baudRate, BYTE parity, BYTE dataBits, BYTE stopBits, DWORD latency);
    // One character's time, in microseconds.
    static DWORD CharacterAt(DWORD baudRate, BYTE parity, BYTE dataBits, BYTE stopBits);
    // When the `written` bytes of a write that began at `begun` (or once the
    // line was free) and returned at `returned`, with `pending` bytes still
    // in the port, are through on the line, a character taking `character`
    // microseconds.
    static std::chrono::steady_clock::time_point SentUntil(std::chrono::steady_clock::time_point begun,
                                                           std::chrono::steady_clock::time_point returned, DWORD written,
                                                           DWORD pending, DWORD character);

    bool Purge();
    // One write without purging first. Like PurgeAndWrite, it goes out only
    // once the time between frames and one character have passed since the
    // last input, and drops a frame that came within that time.
    bool Write(const BYTE* bytes, DWORD count);
    // One read of up to `count` bytes that waits for all of them, bounded by
    // the port's read time-out and the time the bytes still going out and
    // the `count` bytes take on the wire; false when the call failed. A read
    // that ran out adds its time-out to `clock`; a failed one pauses
    // briefly, so a reader in a loop does not spin on a broken port.
    bool Read(BYTE* bytes, DWORD count, DWORD& read, ReadClock* clock);

    bool IsOpen() override;
    DWORD ReadTimeout() override { return m_readTimeout; }
    // Interval 0, multiplier 0, total constant = milliseconds; the write
    // time-outs keep their values.
    bool SetReadTimeout(DWORD milliseconds) override;
    bool PurgeAndWrite(const BYTE* bytes, DWORD count) override;
    bool ReadAvailable(BYTE* bytes, DWORD count, DWORD& read, DWORD timeout) override;
    // A wait of the port was cancelled, or the program stops (its waits are
    // given up from now on).
    bool Interrupted() override;
    bool FrameFollows() override;
    DWORD SendingMicros() override;
    DWORD WireMicros(DWORD characters) override;

private:
    // Notes a cancelled call, by the error of a failed one.
    void NoteFailure(DWORD error);
    void SetGaps(DWORD baudRate, BYTE parity, BYTE dataBits, BYTE stopBits);
    // See Write.
    void SettleGap();
    bool Send(const BYTE* bytes, DWORD count);

    HANDLE m_handle;
    LONG m_openCount;
    DWORD m_readTimeout; // the total read time-out last set on the port
    DWORD m_latency = 0;  // the open port's, in microseconds
    DWORD m_frameGap = 0; // at the line settings last set, in microseconds
    DWORD m_sendGap = 0;  // the same and a character: see Write
    DWORD m_character = 0; // one character's time at those settings, in microseconds
    // When the bytes written last are through on the line, at its pace.
    std::chrono::steady_clock::time_point m_sentUntil;
    std::chrono::steady_clock::time_point m_lastInput; // when a read last took bytes
    bool m_interrupted = false;
};
