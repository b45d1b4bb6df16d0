// The bus scan: finds the sensors reachable over the DTM's link and has the
// frame create a child device DTM below the channel "Address" for each one
// the channel does not hold yet. Serial links ask addresses 1 to 32;
// wireless and Bluetooth links ask the dongle's device list. The children
// the channel holds stay: a sensor found again keeps its DTM and its data
// set, and one that did not answer soundly, or another sensor at its
// address, is said in one message, a line per child headed by its system
// tag. A device that answered but never validly gets a DTM without a
// name, said the same way; a scan that got no valid answer at all changes
// nothing and says why. Runs on the command worker.
#pragma once

#include "CommandBase.h"

#include "platform/com/bstr.h"

class ProtocolFunction;

class ScanCommand : public CommandBase {
public:
    void Execute(ICoreServices& core) override;

    // The initialisation document of a child for the connection type.
    static _bstr_t ChildDocument(LONG connectionType);

private:
    // Each true when the link gave valid answers (and the sensors without a
    // DTM got one). A serial scan names the first answer that was not valid
    // in `wrongAnswer` (address, text and code); a wireless scan that got
    // no valid answer names its failure in `failure`.
    static bool ScanSerial(ICoreServices& core, ProtocolFunction& link, _bstr_t& wrongAnswer);
    static bool ScanWireless(ICoreServices& core, ProtocolFunction& link, LONG type, _bstr_t& failure);
};
