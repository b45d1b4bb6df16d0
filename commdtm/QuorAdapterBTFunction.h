// Command set of the wireless adapters that sit on the port itself (the
// Bluetooth adapter and the first-generation Zigbee-radio adapter): their
// firmware travels by XModem-CRC.
#pragma once

#include "BinaryData.h"
#include "CommandResult.h"

class ICommCore;
class ProtocolFunction;

class QuorAdapterBTFunction {
public:
    QuorAdapterBTFunction(ICommCore& core, ProtocolFunction& link);

    // Sends the image after the adapter has sent its 'C'; only an ACK
    // counts as acknowledged, anything else is answered by sending again.
    CommandResult SendXModem(CBinaryData image, LONG blockSize);

    static constexpr DWORD TransferReadTimeout = 4000;

private:
    ICommCore& m_core;
    ProtocolFunction& m_link;
};
