// The bus scan: finds the sensors reachable over the DTM's link and has the
// frame create one child device DTM for each below the channel "Address".
// Serial links ask addresses 1 to 32; wireless and Bluetooth links ask the
// dongle's device list. Runs on the command worker.
#pragma once

#include "CommandBase.h"

#include "platform/com/bstr.h"

#include <vector>

class ProtocolFunction;

class ScanCommand : public CommandBase {
public:
    void Execute(ICoreServices& core) override;

    // The initialisation document of a child for the connection type.
    static _bstr_t ChildDocument(LONG connectionType);

private:
    // Deletes every child but those of `kept`, and empties the bus-address
    // map.
    static void ReplaceChildren(ICoreServices& core, const std::vector<_bstr_t>& kept = {});
    // Each true when the link gave valid answers (and the children were
    // replaced with what answered). A serial scan names the first answer
    // that was not valid in `wrongAnswer` (address, text and code).
    static bool ScanSerial(ICoreServices& core, ProtocolFunction& link, _bstr_t& wrongAnswer);
    static bool ScanWireless(ICoreServices& core, ProtocolFunction& link, LONG type);
};
