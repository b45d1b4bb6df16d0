// Serial ports: the Win32 serial calls on a handle that CreateFileW gave out
// for "\\.\COMn" (or "COMn").
//
// COMn names the device that the port map (portmap.h) gives for n. The port
// is always binary and raw, without flow control; reads and writes are
// synchronous. Time-outs follow COMMTIMEOUTS: a read returns as soon as the
// requested bytes arrived or its total time-out passed, with what came.
#pragma once

#include "platform/base/export.h"

#include "platform/base/files.h"

#include <string>

// Parity and stop bits as the device control block numbers them.
#define NOPARITY 0
#define ODDPARITY 1
#define EVENPARITY 2
#define MARKPARITY 3
#define SPACEPARITY 4
#define ONESTOPBIT 0
#define ONE5STOPBITS 1
#define TWOSTOPBITS 2

#define DTR_CONTROL_DISABLE 0x00
#define DTR_CONTROL_ENABLE 0x01
#define DTR_CONTROL_HANDSHAKE 0x02
#define RTS_CONTROL_DISABLE 0x00
#define RTS_CONTROL_ENABLE 0x01
#define RTS_CONTROL_HANDSHAKE 0x02
#define RTS_CONTROL_TOGGLE 0x03

#define CBR_1200 1200
#define CBR_2400 2400
#define CBR_4800 4800
#define CBR_9600 9600
#define CBR_19200 19200
#define CBR_38400 38400
#define CBR_57600 57600
#define CBR_115200 115200

#define PURGE_TXABORT 0x0001u
#define PURGE_RXABORT 0x0002u
#define PURGE_TXCLEAR 0x0004u
#define PURGE_RXCLEAR 0x0008u

#define MAXDWORD 0xFFFFFFFFu

// Line settings of a port. Only the fields the callers use are here; the
// others of the original block (flow control, special characters) have no
// meaning on a raw line without flow control.
struct DCB {
    DWORD DCBlength;
    DWORD BaudRate;
    DWORD fBinary : 1;     // always 1: the port has no text mode
    DWORD fParity : 1;     // parity checking on input
    DWORD fDtrControl : 2; // DTR_CONTROL_DISABLE or DTR_CONTROL_ENABLE
    DWORD fRtsControl : 2; // RTS_CONTROL_DISABLE or RTS_CONTROL_ENABLE
    BYTE ByteSize;         // 5 to 8
    BYTE Parity;           // NOPARITY .. SPACEPARITY
    BYTE StopBits;         // ONESTOPBIT or TWOSTOPBITS
};
using LPDCB = DCB*;

struct COMMTIMEOUTS {
    DWORD ReadIntervalTimeout;
    DWORD ReadTotalTimeoutMultiplier;
    DWORD ReadTotalTimeoutConstant;
    DWORD WriteTotalTimeoutMultiplier;
    DWORD WriteTotalTimeoutConstant;
};
using LPCOMMTIMEOUTS = COMMTIMEOUTS*;

ZEL_PLATFORM_API BOOL GetCommState(HANDLE hFile, LPDCB lpDCB);
// Applies all of the block or nothing: a rate, size, parity, stop-bit or
// line-control value the port cannot take fails with ERROR_INVALID_PARAMETER.
ZEL_PLATFORM_API BOOL SetCommState(HANDLE hFile, LPDCB lpDCB);
ZEL_PLATFORM_API BOOL GetCommTimeouts(HANDLE hFile, LPCOMMTIMEOUTS lpCommTimeouts);
ZEL_PLATFORM_API BOOL SetCommTimeouts(HANDLE hFile, LPCOMMTIMEOUTS lpCommTimeouts);
// PURGE_RXCLEAR drops unread input, PURGE_TXCLEAR output not yet sent. The
// abort flags have nothing to abort: every read and write is synchronous.
ZEL_PLATFORM_API BOOL PurgeComm(HANDLE hFile, DWORD dwFlags);

namespace platform::serial {

// The line as the device reports it, for tests and diagnostics.
struct LineSettings {
    DWORD baudRate = 0;    // 0 when the rate is not one of the standard ones
    int byteSize = 0;
    char parity = 'N';     // 'N', 'O', 'E', 'M' or 'S'
    int stopBits = 0;      // 1 or 2
    bool raw = false;      // no line editing, echo or character translation
    bool receiverOn = false;
    bool ignoresModemLines = false;
    bool hardwareFlowControl = false;
    bool softwareFlowControl = false;
    bool exclusive = false; // other opens of the device are refused
};

// Every wait of a serial port ends at once, now and from now on, and the
// read or write that waited fails with ERROR_OPERATION_ABORTED, as one that
// was cancelled does: for a program that is stopping, so no transfer holds
// it up for its time-outs. Safe in a signal handler.
ZEL_PLATFORM_API void AbortWaits();
// Whether AbortWaits came: a caller that waits on its own (a pause between
// steps of a transfer) ends its wait too.
ZEL_PLATFORM_API bool WaitsAborted();
// The ports wait again (for tests).
ZEL_PLATFORM_TEST_API void ResumeWaits();

// False (with the last error set) when the handle is no open serial port.
bool DescribeLineSettings(HANDLE port, LineSettings& settings);

// The device path behind an open serial port handle, empty when none.
std::string DevicePathOf(HANDLE port);

// Why the device does not open as a serial port, in the system's words
// ("Permission denied"), or, with `line`, why it does not take that rate,
// parity, data bits and stop bits ("it takes no 1.5 stop bits, only 1 or
// 2"); empty when it opens and takes them (it is closed again at once).
ZEL_PLATFORM_API std::string OpenProblem(const std::string& devicePath, const DCB* line = nullptr);

// Whether input arrives within `microseconds`, or is there already, in
// steps finer than a read's millisecond time-outs: a line's silence between
// two frames lasts a few characters. Takes nothing from the input. False
// also when the handle is no open serial port or the wait was cancelled.
ZEL_PLATFORM_API bool InputWithin(HANDLE port, DWORD microseconds);
// How much later than the line carried it a byte can reach a read, in
// microseconds: none on a pseudo-terminal, the converter's latency timer on
// a USB serial converter that has one, a millisecond on another line.
ZEL_PLATFORM_API DWORD InputLatency(HANDLE port);
// How many bytes written are still to go out on the line, as the port says
// (none once a write has returned: a write waits until its bytes are out);
// 0 also when the handle is no open serial port.
ZEL_PLATFORM_API DWORD OutputPending(HANDLE port);

} // namespace platform::serial
