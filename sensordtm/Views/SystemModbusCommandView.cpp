/*
 * Lets the user compose one register command, runs it and shows the result in rows. m_edit holds
 * the command as typed, m_current the last one accepted with its values, and m_rows how many rows
 * the layout shows; edits change m_edit and sometimes m_rows, and UpdateViewData() marks what
 * differs from m_current. On apply, OnAction() calls WriteRecord(), which converts the whole
 * command before sending it, then reads a written block back through ReadInto(), and finally
 * copies m_current into m_edit by ReadRecord(). The lock is taken for copying records, not during
 * bus traffic.
 */
#include "SystemModbusCommandView.h"

#include "ApplyBook.h"
#include "AutoLock.h"
#include "Conversions.h"
#include "LanguageSupport.h"
#include "ReturnKey.h"
#include "StrictConversions.h"
#include "UILayoutDescription.h"
#include "ValueTextConversions.h"
#include "VariantTexts.h"
#include "ViewData.h"
#include "ViewManager.h"

#include "platform/ui/winuser.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace {


// Register numbers are 1 to 65536 (the wire address is the number - 1).
constexpr ULONG kLastRegister = 65536;

_bstr_t T(const std::wstring& number) { return TranslateText(_bstr_t((L"SystemModbusCommandViewGetAppLayout" + number).c_str())); }

// Tags count from zero while captions count from one: "registerValue0" is the field captioned 1.
_bstr_t Row(const wchar_t* prefix, ULONG i) { return _bstr_t(prefix) + CConversions::from_uint(i); }

// Half the length as typed; 0 for a text that is no number.
ULONG HalfLength(const _bstr_t& length)
{
    // A row shows one 32-bit value, which takes two registers: "6" gives 3 rows, and an odd "5" is
    // rounded down to 2.
    try {
        return StrictConversions::ToUnsigned(length) / 2;
    } catch (const std::exception&) {
        return 0;
    }
}

// A refused command: the field and its value, with why.
struct Refusal {
    _bstr_t tag;
    _bstr_t value;
};

} // namespace

// The single row matches the default length of "2" registers. The defaults go into m_current;
// ReadRecord() is what carries them into m_edit.
SystemModbusCommandView::SystemModbusCommandView(ViewManager& viewManager)
    : AbstractView(viewManager), m_rows(1), m_modbus(viewManager.GetCore())
{
    m_current.commandCode = L"3";
    m_current.registerAddress = L"1000";
    m_current.registerLength = L"2";
    m_current.registerFormat.fill(_bstr_t(L"h"));
}

SystemModbusCommandView::~SystemModbusCommandView() = default;

// A text takes one row whatever its length. Otherwise the length decides, up to the page's limit:
// "6" gives 3 rows, "20" gives min(10, 8) = 8.
ULONG SystemModbusCommandView::RowsFor(const SystemModbusCommandRecord& record)
{
    if (record.registerFormat[0] == _bstr_t(L"t"))
        return 1;
    return std::min(HalfLength(record.registerLength), kRows);
}

// Covers all eight rows, shown or not; OnValueChange() itself limits edits to the rows on show.
// Address and length are plain fields here, since their ranges depend on each other and are
// checked in WriteRecord().
EditRule SystemModbusCommandView::Rule() const
{
    EditRule rule;
    rule.AddChoice(L"commandCode", true, {L"3", L"16"}, T(L"02"));
    rule.AddField(L"registerAddress", true, T(L"05"));
    rule.AddField(L"registerLength", true, T(L"06"));
    for (ULONG i = 0; i < kRows; ++i) {
        rule.AddChoice(Row(L"registerFormat", i), true, {L"h", L"d", L"f", L"t"}, T(L"12") + _bstr_t(L" ") + CConversions::from_uint(i + 1));
        rule.AddField(Row(L"registerValue", i), true, T(L"17") + _bstr_t(L" ") + CConversions::from_uint(i + 1));
    }
    return rule;
}

bool SystemModbusCommandView::UpdateViewData()
{
    SystemModbusCommandRecord current, edit;
    {
        CAutoLock lock(m_lock);
        current = m_current;
        edit = m_edit;
    }
    CViewData viewData;
    auto add = [&](const _bstr_t& tag, const _bstr_t& value, const _bstr_t& read, const _bstr_t& tooltip) {
        viewData.AddControlData(tag, value, L"", true, value != read);
        viewData.SetTooltip(tooltip);
    };
    add(L"commandCode", edit.commandCode, current.commandCode, T(L"02Tooltip"));
    add(L"registerAddress", edit.registerAddress, current.registerAddress, T(L"05Tooltip"));
    add(L"registerLength", edit.registerLength, current.registerLength, T(L"06Tooltip"));
    // The rows follow the first format and the length: the layout goes out
    // again with the format entries.
    ULONG rows = 0;
    {
        CAutoLock lock(m_lock);
        rows = m_rows;
    }
    // The bound can change inside the loop. With length "8" and first format "t", m_rows may come
    // in as 4; the first pass sets it to 1, the layout goes out with one row, and the loop ends.
    // m_rows must be stored before GetAppLayout(), which reads it from the member.
    for (ULONG i = 0; i < rows && i < kRows; ++i) {
        add(Row(L"registerFormat", i), edit.registerFormat[i], current.registerFormat[i], T(L"12Tooltip"));
        {
            CAutoLock lock(m_lock);
            m_rows = rows = RowsFor(edit);
        }
        Notify(12, GetAppLayout());
    }
    for (ULONG i = 0; i < rows; ++i)
        add(Row(L"registerValue", i), edit.registerValue[i], current.registerValue[i], T(L"17Tooltip"));
    Notify(14, viewData.GetXml());
    return true;
}

bool SystemModbusCommandView::OnValueChange(const _bstr_t& tag, const _bstr_t& value)
{
    const bool enter = ReturnPressedSinceLastLook();
    bool taken = false, focus = false, layout = false;
    if (TakesEdit([&] { return Rule(); }, tag, value)) {
        CAutoLock lock(m_lock);
        if (tag == _bstr_t(L"commandCode")) {
            m_edit.commandCode = value;
            taken = focus = true;
        } else if (tag == _bstr_t(L"registerAddress")) {
            m_edit.registerAddress = value;
            taken = true;
        } else if (tag == _bstr_t(L"registerLength")) {
            m_edit.registerLength = value;
            // Counts by the length alone; a first format of "t" is taken into account afterwards,
            // when UpdateViewData() narrows the rows to one.
            m_rows = std::min(HalfLength(value), kRows);
            taken = layout = true;
        }
        // Only rows on show take an edit: with two rows, a value for "registerValue2" is not
        // stored and the method returns false.
        for (ULONG i = 0; i < m_rows && i < kRows; ++i) {
            if (tag == Row(L"registerFormat", i)) {
                m_edit.registerFormat[i] = value;
                taken = focus = true;
            } else if (tag == Row(L"registerValue", i)) {
                m_edit.registerValue[i] = value;
                taken = true;
            }
        }
    }
    if (layout)
        Notify(12, GetAppLayout());
    if (taken)
        UpdateViewData();
    if (enter || focus)
        FocusApply();
    return taken;
}

void SystemModbusCommandView::OnAction(LONG actionId, bool)
{
    ModbusHandler handler(GetCore());
    Notify(24, L"");
    bool connected = true;
    try {
        handler.Connect();
    } catch (...) {
        // Not shown: the action is left out.
        ConvertCaughtException(ZEL_LOCATION());
        // Without a connection the action is skipped, yet the disconnect, the closing
        // notifications and the flag resets below still run.
        connected = false;
    }
    if (connected) {
        if (actionId == kActionApply) {
            // A write is read back, and shows as the sensor holds it then,
            // judged against what was written like the other pages' fields.
            ApplyBook book;
            // Cleared first, so that a read command or a failed write leaves it empty; otherwise
            // the block of an earlier write would be read back below.
            m_written.reset();
            const bool wrote = WriteRecord();
            book.Reading();
            bool readBack = false;
            if (wrote && m_written) {
                CBaseException failure;
                try {
                    SystemModbusCommandRecord record;
                    ULONG rows = 0;
                    {
                        CAutoLock lock(m_lock);
                        // Works on a copy, so the bus is read without the lock, and a failed
                        // read-back leaves the written values in m_current.
                        record = m_current;
                        rows = m_rows;
                    }
                    ReadInto(record, rows, m_written->address, m_written->length, m_written->text);
                    CAutoLock lock(m_lock);
                    m_current = record;
                } catch (...) {
                    failure = ConvertCaughtException(ZEL_LOCATION());
                }
                readBack = ProcessModbusError(failure);
            }
            ReadRecord();
            UpdateViewData();
            if (wrote && book.Judged())
                Notify(ApplyBook::kNotice, book.Notice(readBack));
        } else if (actionId == kActionRefresh) {
            {
                CAutoLock lock(m_lock);
                // Refresh sends no command: it empties the shown values, and ReadRecord() then
                // carries the emptied record into m_edit.
                const ULONG rows = std::min(HalfLength(m_current.registerLength), kRows);
                for (ULONG i = 0; i < rows; ++i)
                    m_current.registerValue[i] = L"";
            }
            ReadRecord();
            if (m_viewManager.GetLayoutFlag())
                Notify(12, GetAppLayout());
            UpdateViewData();
        } else if (actionId == kActionClose) {
            Notify(90, L"");
        }
    }
    try {
        handler.Disconnect();
    } catch (...) {
        ConvertCaughtException(ZEL_LOCATION());
    }
    Notify(22, L"");
    Notify(30, L"true");
    m_viewManager.SetLayoutFlag(false);
    m_viewManager.SetNavigationFlag(false);
}

bool SystemModbusCommandView::ReadRecord()
{
    m_viewManager.SetLayoutFlag(true);
    CAutoLock lock(m_lock);
    m_edit = m_current;
    m_rows = std::min(HalfLength(m_current.registerLength), kRows);
    return true;
}

bool SystemModbusCommandView::WriteRecord()
{
    SystemModbusCommandRecord edit;
    ULONG rows = 0;
    {
        CAutoLock lock(m_lock);
        edit = m_edit;
        rows = m_rows;
    }
    const EditRule rule = Rule();
    const bool read = edit.commandCode == _bstr_t(L"3");
    const bool write = edit.commandCode == _bstr_t(L"16");
    // With any other code nothing is sent; the empty exception stands for "no error".
    if (!read && !write)
        return ProcessModbusError(CBaseException());
    // The first row's format alone decides whether the whole block is one text.
    const bool text = edit.registerFormat[0] == _bstr_t(L"t");

    // The whole command is checked and converted before anything is sent.
    ULONG address = 0, length = 0;
    ModbusData data;
    std::optional<Refusal> refused;
    try {
        // Set ahead of each conversion or check, so that the handler below can name the field that
        // threw. A new field needs its own assignment before it is converted.
        refused = Refusal{L"registerAddress", edit.registerAddress};
        address = StrictConversions::ToUnsigned(edit.registerAddress);
        if (address < 1 || address > kLastRegister)
            throw std::out_of_range("Value is out of range");
        refused = Refusal{L"registerLength", edit.registerLength};
        length = StrictConversions::ToUnsigned(edit.registerLength);
        // A text may fill a whole frame, 125 registers to read or 123 to write; rows allow 2 * 8 =
        // 16.
        const ULONG most = text ? (read ? kMaxReadRegisters : kMaxWriteRegisters) : 2 * kRows;
        // The length is bounded before the sum is formed, so the sum cannot overflow. Address
        // 65535 with length 2 ends at 65536 and passes; 65536 with length 2 would end at 65537 and
        // is refused. Writing rows needs at least the two registers of one value.
        if (length < 1 || length > most || address + length - 1 > kLastRegister || (write && !text && length < 2))
            throw std::out_of_range("Value is out of range");
        if (write) {
            if (text) {
                // No more than the registers hold, of the sensor's text.
                EditRule registers;
                // Each register holds two characters, so a length of 10 allows a text of 20. The
                // page's general rule does not know this limit, hence a rule of its own.
                registers.AddText(L"registerValue0", true, static_cast<int>(2 * length), T(L"17") + _bstr_t(L" 1"));
                if (registers.Check(L"registerValue0", edit.registerValue[0]) != EditRule::Verdict::Taken) {
                    ReportRefusal(registers.RefusalText(L"registerValue0", edit.registerValue[0]));
                    return false;
                }
                refused = Refusal{L"registerValue0", edit.registerValue[0]};
                data.Owner(L"registerValue0");
                data.PutString(static_cast<int>(2 * length), edit.registerValue[0]);
            } else {
                for (ULONG i = 0; i < rows; ++i) {
                    const _bstr_t& format = edit.registerFormat[i];
                    const _bstr_t& value = edit.registerValue[i];
                    refused = Refusal{Row(L"registerValue", i), value};
                    if (format == _bstr_t(L"h") || format == _bstr_t(L"d") || format == _bstr_t(L"f"))
                        data.Owner(Row(L"registerValue", i));
                    if (format == _bstr_t(L"h"))
                        data.PutLong(static_cast<LONG>(StrictConversions::ToHexWord(value)));
                    else if (format == _bstr_t(L"d"))
                        data.PutLong(static_cast<LONG>(StrictConversions::ToUnsigned(value)));
                    else if (format == _bstr_t(L"f"))
                        data.PutFloat(StrictConversions::ToFiniteFloat(value));
                }
                refused = Refusal{L"registerLength", edit.registerLength};
                // No row contributed a value, so there is nothing to send; the length field is the
                // one named in the refusal.
                if (data.GetByteCount() == 0)
                    throw std::out_of_range("Value is out of range");
            }
        }
    } catch (const std::exception&) {
        ReportRefusal(rule.RefusalText(refused->tag, refused->value));
        return false;
    }

    CBaseException failure;
    try {
        if (read) {
            for (ULONG i = 0; i < rows; ++i)
                edit.registerValue[i] = L"";
            {
                CAutoLock lock(m_lock);
                // Stored with empty values before the read, so that a failed read shows the new
                // command without the values of an earlier one.
                m_current = edit;
            }
            SystemModbusCommandRecord result = edit;
            ReadInto(result, rows, address, length, text);
            CAutoLock lock(m_lock);
            m_current = result;
        } else {
            m_modbus.WriteRegisters(static_cast<int>(address), data);
            // Reached only when the write did not throw; OnAction() takes the block to read back
            // from here, as numbers already converted.
            m_written = Written{address, length, text};
            CAutoLock lock(m_lock);
            m_current = edit;
        }
    } catch (...) {
        failure = ConvertCaughtException(ZEL_LOCATION());
    }
    return ProcessModbusError(failure);
}

void SystemModbusCommandView::ReadInto(SystemModbusCommandRecord& record, ULONG rows, ULONG address, ULONG length, bool text)
{
    ModbusData block = m_modbus.ReadRegisters(static_cast<int>(address), static_cast<int>(length));
    if (text) {
        record.registerValue[0] = block.GetString(static_cast<int>(2 * length));
        return;
    }
    for (ULONG i = 0; i < rows; ++i) {
        const _bstr_t& format = record.registerFormat[i];
        // A row needs four bytes; with fewer left, the remaining rows keep what they had. A block
        // of 10 bytes fills rows at cursor 0 and 4 and stops at 8, since 8 + 4 > 10.
        if (block.GetCursor() + 4 > static_cast<LONG>(block.GetByteCount()))
            break;
        if (format == _bstr_t(L"h"))
            record.registerValue[i] = FormatHex(static_cast<ULONG>(block.GetLong()));
        else if (format == _bstr_t(L"d"))
            record.registerValue[i] = CConversions::from_uint(static_cast<ULONG>(block.GetLong()));
        else if (format == _bstr_t(L"f"))
            record.registerValue[i] = VariantTexts::Single(block.GetFloat());
    }
}

_bstr_t SystemModbusCommandView::GetAppLayout()
{
    ULONG rows = 0;
    {
        CAutoLock lock(m_lock);
        rows = m_rows;
    }
    CUILayoutDescription layout;
    layout.AddGenericView(kViewId, 0, false, 0);
    layout.AddCaptionControl(6610, T(L"01"));
    layout.AddComboBoxControl(6611, L"commandCode", T(L"02"), false);
    layout.AddChoice(T(L"03"), L"3");
    layout.AddChoice(T(L"04"), L"16");
    layout.AddTextControl(6612, L"registerAddress", T(L"05"), -1, false);
    layout.AddTextControl(6613, L"registerLength", T(L"06"), -1, false);
    layout.AddCaptionControl(6619, T(L"11"));
    for (ULONG i = 0; i < rows; ++i) {
        const _bstr_t number = _bstr_t(L" ") + CConversions::from_uint(i + 1);
        // Format controls use ids from 6620 and value controls from 6630, so the two ranges stay
        // apart only up to ten rows; eight rows end at 6627 and 6637.
        layout.AddComboBoxControl(6620 + i, Row(L"registerFormat", i), T(L"12") + number, false);
        layout.AddChoice(T(L"13"), L"h");
        layout.AddChoice(T(L"14"), L"d");
        layout.AddChoice(T(L"15"), L"f");
        layout.AddChoice(T(L"16"), L"t");
        layout.AddTextControl(6630 + i, Row(L"registerValue", i), T(L"17") + number, -1, false);
    }
    return layout.GetXml();
}
