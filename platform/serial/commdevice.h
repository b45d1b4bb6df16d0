// What the Comm calls (GetCommState, SetCommTimeouts, PurgeComm, ...) need
// of the device behind a handle. SerialPort is the one on a termios device;
// a program may hand out a device of its own for a port name through
// RegisterDeviceOpener (a scripted peer in a test, say), and the callers of
// the port cannot tell the two apart.
#pragma once

#include "platform/serial/serial.h"

namespace platform::serial {

class CommDevice : public FileObject {
public:
    ~CommDevice() override;

    virtual bool GetState(DCB& dcb) = 0;
    virtual bool SetState(const DCB& dcb) = 0;
    virtual bool GetTimeouts(COMMTIMEOUTS& timeouts) = 0;
    virtual bool SetTimeouts(const COMMTIMEOUTS& timeouts) = 0;
    virtual bool Purge(DWORD flags) = 0;
};

} // namespace platform::serial
