// The raw words of every register block a page read, kept beside the
// page's texts. A write of a block starts from these words and changes only
// the fields the user edited, so unchanged fields go back to the sensor bit
// for bit instead of being converted again from rounded display texts.
//
// Used on the command worker only, like the page's reads and writes.
#pragma once

#include "ModbusData.h"

#include <functional>
#include <map>

class ModbusHandler;

class RegisterShadow {
public:
    // Reads the block through the handler and keeps its words; the result
    // is the block with the cursor at 0.
    ModbusData Read(ModbusHandler& handler, int registerNumber, int count);
    // Keeps a block read otherwise.
    void Keep(int registerNumber, const ModbusData& block);
    bool Has(int registerNumber) const;
    // Drops every block (a read that starts afresh).
    void Clear();

    // The block as read, with the fields changed by `put`, which writes at
    // the cursor placed at `registerOffset` registers into the block.
    // std::logic_error when the block was never read: a field cannot be
    // written without the words around it.
    ModbusData Patched(int registerNumber, int registerOffset, const std::function<void(ModbusData&)>& put) const;
    // Patched, then written to the sensor.
    void Write(ModbusHandler& handler, int registerNumber, int registerOffset, const std::function<void(ModbusData&)>& put) const;

private:
    std::map<int, ModbusData> m_blocks;
};
