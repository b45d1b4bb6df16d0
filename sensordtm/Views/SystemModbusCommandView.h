// The free Modbus command page (view 6600), a service tool shown only while
// the operator-level file exists: reads (function 3) or writes (16) any
// block of holding registers of the device on the channel, the data in rows
// of one 32-bit value (hexadecimal, unsigned decimal or floating point) or
// the whole block as one text. The page does not verify the sensor.
//
// The command is user input that goes to the bus as it stands, so it is
// checked first: the first register number is 1 or above and the block ends
// within the register numbers; a block of rows fits the page's eight rows,
// a text fits one Modbus frame. Every value converts before anything is
// sent; a refused command sends nothing and says why in the status line.
//
// Threads: OnValueChange (with its UpdateViewData and layout) on the
// frame's thread, everything else on the command worker; the records and
// the row count are touched under the page's lock.
#pragma once

#include <optional>

#include "AbstractView.h"
#include "CriticalSection.h"
#include "EditRule.h"
#include "ModbusHandler.h"
#include "SystemModbusCommandRecord.h"

class SystemModbusCommandView : public AbstractView {
public:
    static constexpr LONG kViewId = 6600;
    static constexpr ULONG kRows = 8;
    // Registers of one read or write frame.
    static constexpr ULONG kMaxReadRegisters = 125;
    static constexpr ULONG kMaxWriteRegisters = 123;

    explicit SystemModbusCommandView(ViewManager& viewManager);
    ~SystemModbusCommandView() override;

    bool UpdateViewData() override;
    // The command only as "3" or "16", a format only as "h", "d", "f" or
    // "t"; address, length and values as typed (checked at apply).
    bool OnValueChange(const _bstr_t& tag, const _bstr_t& value) override;
    // The page's own action: no sensor verification.
    void OnAction(LONG actionId, bool interactive) override;
    bool ReadRecord() override;
    bool WriteRecord() override;
    _bstr_t GetAppLayout() override;

private:
    // Rows shown for a register length and first format (at most kRows).
    static ULONG RowsFor(const SystemModbusCommandRecord& record);
    EditRule Rule() const;
    // The registers of a record's command, read: each row's value in its
    // format (or the text), as the rows it shows go.
    void ReadInto(SystemModbusCommandRecord& record, ULONG rows, ULONG address, ULONG length, bool text);

    // What a write command wrote, to read back after it (none: nothing).
    struct Written {
        ULONG address = 0;
        ULONG length = 0;
        bool text = false;
    };
    std::optional<Written> m_written;

    SystemModbusCommandRecord m_current;
    SystemModbusCommandRecord m_edit;
    ULONG m_rows;
    ModbusHandler m_modbus;
    Threading::CCriticalSection m_lock;
};
