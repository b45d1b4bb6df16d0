// Reading a table the sensor shows one entry at a time through a selection
// register (the calibration sets and standards): select an entry, read what
// it shows, next; and afterwards put the selection back as it was, also
// when a select or a read failed, so a page that only looks never leaves
// the sensor on another entry.
//
// Runs on the command worker with the page's handler.
#pragma once

#include "ModbusData.h"

#include <functional>
#include <vector>

class ModbusHandler;

class SetScan {
public:
    // The selection is a 32-bit value in two registers from
    // `selectionRegister`.
    SetScan(ModbusHandler& handler, int selectionRegister);

    // Reads the selection, then for every value: writes it to the
    // selection register and calls `read` with it. The selection read at
    // the start is written back at the end, bit for bit, whatever happened;
    // the first failure (of the scan, else of the restore) leaves as it
    // came. A failure before the selection was read writes nothing.
    void Run(const std::vector<ULONG>& selections, const std::function<void(ULONG selection)>& read);

private:
    ModbusHandler& m_handler;
    int m_register;
};
