/*
 * Steps a selection register through a list of values with a callback after each, then restores
 * the first selection. A failure of the scan is held back until the restore has been tried,
 * because letting it out at once would skip the restore.
 */
#include "SetScan.h"

#include "ApplyBook.h"
#include "ModbusHandler.h"

#include <exception>

SetScan::SetScan(ModbusHandler& handler, int selectionRegister) : m_handler(handler), m_register(selectionRegister) {}

void SetScan::Run(const std::vector<ULONG>& selections, const std::function<void(ULONG selection)>& read)
{
    const ModbusData original = m_handler.ReadRegisters(m_register, 2);
    std::exception_ptr failure;
    try {
        // What the other entries hold in the same registers is no read-back
        // of the entry an apply wrote.
        const ApplyBook::Aside aside;
        for (ULONG selection : selections) {
            ModbusData select;
            select.PutLong(static_cast<LONG>(selection));
            m_handler.WriteRegisters(m_register, select);
            read(selection);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        m_handler.WriteRegisters(m_register, original);
    } catch (...) {
        // A failed restore is reported only after a clean scan; otherwise the earlier failure
        // wins.
        if (!failure)
            throw;
    }
    if (failure)
        std::rethrow_exception(failure);
}
