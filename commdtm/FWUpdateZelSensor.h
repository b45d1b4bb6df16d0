// Firmware transfer to the boot loader of the sensors of our own make: at
// 115200 baud the boot loader answers the start request 'd' with the
// XModem-CRC receiver's 'C', then takes the image by XModem-CRC.
#pragma once

#include "CommandSet.h"

class FWUpdateZelSensor : public CommandSet {
public:
    // A stop leaves the boot loader waiting for the image.
    FWUpdateZelSensor(ICommCore& core, ProtocolFunction& link) : CommandSet(core, link) { Send(Sending::BootLoader); }

    // Opens the closed port at the boot loader's line settings, sends the
    // image and releases the port again (only the open it made).
    CommandResult SendFirmware(const CBinaryData& image);
    // Repeats the start request until the boot loader answers 'C' or the
    // time-out passed (code 41). `opened`: the open this call made.
    CommandResult ConnectXModem(DWORD timeout, bool& opened);
    // Blocks of blockSize bytes (progress 5 to 90), then the end of
    // transmission; uses the port as it finds it.
    CommandResult SendXModem(CBinaryData image, LONG blockSize);

    static constexpr BYTE StartRequest = 'd';
    static constexpr BYTE ReceiverReady = 'C';
    static constexpr DWORD ConnectTimeout = 5000;
    static const LineSettings Line;
};
