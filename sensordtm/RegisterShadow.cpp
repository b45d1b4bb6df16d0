/*
 * Keeps a copy of each register block under its start register and builds every write from that
 * copy. Read or Keep must come first for the same start register, or Patched and Write throw.
 * Patching works on a further copy, so a write leaves the stored words as they were and the next
 * patch starts from the last block kept.
 */
#include "RegisterShadow.h"

#include "ModbusHandler.h"

#include <stdexcept>

ModbusData RegisterShadow::Read(ModbusHandler& handler, int registerNumber, int count)
{
    ModbusData block = handler.ReadRegisters(registerNumber, count);
    Keep(registerNumber, block);
    return block;
}

void RegisterShadow::Keep(int registerNumber, const ModbusData& block)
{
    ModbusData kept(block);
    kept.SetCursor(0);
    m_blocks[registerNumber] = kept;
}

bool RegisterShadow::Has(int registerNumber) const { return m_blocks.count(registerNumber) != 0; }

void RegisterShadow::Clear() { m_blocks.clear(); }

ModbusData RegisterShadow::Patched(int registerNumber, int registerOffset, const std::function<void(ModbusData&)>& put) const
{
    auto found = m_blocks.find(registerNumber);
    if (found == m_blocks.end())
        throw std::logic_error("Register block " + std::to_string(registerNumber) + " was not read before its write");
    ModbusData block = found->second;
    const DWORD size = block.GetByteCount();
    // The cursor counts bytes and a register has two: offset 3 starts at byte 6.
    block.SetCursor(2 * registerOffset);
    put(block);
    // A field must lie inside the block: a longer write would reach
    // registers that were never read.
    if (block.GetByteCount() != size)
        throw std::logic_error("A field reaches beyond register block " + std::to_string(registerNumber));
    block.SetCursor(0);
    return block;
}

void RegisterShadow::Write(ModbusHandler& handler, int registerNumber, int registerOffset, const std::function<void(ModbusData&)>& put) const
{
    handler.WriteRegisters(registerNumber, Patched(registerNumber, registerOffset, put));
}
