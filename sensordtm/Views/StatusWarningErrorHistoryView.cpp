/*
 * Lets the user pick one numbered entry in each of two histories and shows what the sensor returns
 * for it. OnValueChange stores a pick as chosen, WriteRecord sends a number that differs from
 * read, and the next ReadRecord fetches both blocks, makes chosen and read equal again and asks
 * for a new layout when the category words changed. Numbers, hours and words are copied out and
 * published under m_lock, so a page update does not mix two reads.
 */
#include "StatusWarningErrorHistoryView.h"

#include "AutoLock.h"
#include "Conversions.h"
#include "LanguageSupport.h"
#include "ModbusHelper.h"
#include "ReturnKey.h"
#include "StrictConversions.h"
#include "UILayoutDescription.h"
#include "ValueTextConversions.h"
#include "ViewData.h"
#include "ViewManager.h"

#include "platform/ui/winuser.h"

namespace {


constexpr int kWarningRegister = 4756, kErrorRegister = 4820;

// Base ids lie 32 apart, which leaves room for one line per bit of a 32-bit category word: 3400 to
// 3431, then 3432 and on. With the errors below, the range 3400 to 3655 is taken.
const StatusLines::Section kWarnings = {{{L"warnHistMs", 3400, L"StatusWarningErrorHistoryViewGetAppLayout04"},
                                         {L"warnHistCl", 3432, L"StatusWarningErrorHistoryViewGetAppLayout05"},
                                         {L"warnHistIf", 3464, L"StatusWarningErrorHistoryViewGetAppLayout06"},
                                         {L"warnHistHw", 3496, L"StatusWarningErrorHistoryViewGetAppLayout07"}}};
const StatusLines::Section kErrors = {{{L"errHistMs", 3528, L"StatusWarningErrorHistoryViewGetAppLayout14"},
                                       {L"errHistCl", 3560, L"StatusWarningErrorHistoryViewGetAppLayout15"},
                                       {L"errHistIf", 3592, L"StatusWarningErrorHistoryViewGetAppLayout16"},
                                       {L"errHistHw", 3624, L"StatusWarningErrorHistoryViewGetAppLayout17"}}};

_bstr_t T(const wchar_t* number) { return TranslateText(_bstr_t(L"StatusWarningErrorHistoryViewGetAppLayout") + _bstr_t(number)); }

std::vector<_bstr_t> EntryNumbers()
{
    std::vector<_bstr_t> numbers;
    // The upper bound is included: 13 texts, "0" to "12". The combo boxes and the edit rule both
    // use this list, so what is offered is also what is accepted.
    for (ULONG n = 0; n <= StatusWarningErrorHistoryView::kLastEntry; ++n)
        numbers.push_back(CConversions::from_uint(n));
    return numbers;
}

// AddChoice names no control, so this has to be called right after the combo box it fills.
void AddNumberChoices(CUILayoutDescription& layout)
{
    for (const _bstr_t& n : EntryNumbers())
        layout.AddChoice(n, n);
}

} // namespace

StatusWarningErrorHistoryView::StatusWarningErrorHistoryView(ViewManager& viewManager)
    : AbstractView(viewManager), m_modbus(viewManager.GetCore())
{
}

StatusWarningErrorHistoryView::~StatusWarningErrorHistoryView() = default;

// Uses no page state, so it can be built on either thread without the lock.
EditRule StatusWarningErrorHistoryView::Rule()
{
    EditRule rule;
    rule.AddChoice(L"warnHistNb", true, EntryNumbers(), T(L"02"));
    rule.AddChoice(L"errHistNb", true, EntryNumbers(), T(L"12"));
    return rule;
}

bool StatusWarningErrorHistoryView::UpdateViewData()
{
    History warning, error;
    StatusWarningErrorRecord record;
    {
        CAutoLock lock(m_lock);
        warning = m_warning;
        error = m_error;
        record = m_current;
    }
    CViewData viewData;
    auto addHistory = [&](const wchar_t* number, const wchar_t* hours, const History& h, const wchar_t* nb, const wchar_t* hoursTooltip) {
        // Before the first successful read the number stays blank instead of showing a 0 the
        // sensor never gave. A pick made then still appears: with read 0 and chosen 5, "5" is
        // shown as edited while the hours stay empty.
        const bool shown = h.given || h.chosen != h.read;
        viewData.AddControlData(number, shown ? CConversions::from_uint(h.chosen) : _bstr_t(), L"", true, h.chosen != h.read);
        viewData.SetTooltip(T(nb));
        // Hours the sensor did not give show no unit either.
        viewData.AddControlData(hours, h.given ? FormatDouble(h.hours, 2) : _bstr_t(), h.given ? L"h" : L"", false, false);
        viewData.SetTooltip(T(hoursTooltip));
    };
    addHistory(L"warnHistNb", L"warnHistOh", warning, L"02Tooltip", L"03Tooltip");
    StatusLines::AddViewData(viewData, record.warnings, kWarnings, T(L"0XTooltip"));
    addHistory(L"errHistNb", L"errHistOh", error, L"12Tooltip", L"13Tooltip");
    StatusLines::AddViewData(viewData, record.errors, kErrors, T(L"1XTooltip"));
    Notify(14, viewData.GetXml());
    // "true" as long as either number waits to be applied.
    Notify(30, warning.chosen != warning.read || error.chosen != error.read ? L"true" : L"false");
    return true;
}

bool StatusWarningErrorHistoryView::OnValueChange(const _bstr_t& tag, const _bstr_t& value)
{
    const bool enter = ReturnPressedSinceLastLook();
    const bool taken = TakesEdit([&] { return Rule(); }, tag, value);
    if (taken) {
        {
            // The scope ends before UpdateViewData, which takes the lock itself. Any tag other
            // than "warnHistNb" goes to m_error, which holds because Rule offers just these two; a
            // third editable value needs its own branch here.
            CAutoLock lock(m_lock);
            (tag == L"warnHistNb" ? m_warning : m_error).chosen = StrictConversions::ToUnsigned(value);
        }
        UpdateViewData();
    }
    // Return moves on to the apply button even when the value was refused.
    if (taken || enter)
        FocusApply();
    return taken;
}

bool StatusWarningErrorHistoryView::ReadRecord()
{
    ModbusHelper helper;
    History warning, error;
    {
        CAutoLock lock(m_lock);
        warning = m_warning;
        error = m_error;
    }
    // Read without the lock because m_current is written only further down in this method, on the
    // same worker.
    StatusWarningErrorRecord record = m_current;
    CBaseException failure;
    try {
        // Warnings come first; an exception there skips the error block and the sensor texts,
        // which then keep their earlier values.
        for (auto [reg, history, words] : {std::tuple{kWarningRegister, &warning, &record.warnings}, std::tuple{kErrorRegister, &error, &record.errors}}) {
            // Twelve registers: two for the entry number, two for the hours and eight for the four
            // category words, so the order of the reads below must match the block.
            ModbusData block = m_modbus.ReadRegisters(reg, 12);
            history->read = static_cast<ULONG>(block.GetLong());
            history->hours = block.GetFloat();
            history->given = true;
            StatusLines::ReadWords(block, *words);
        }
        m_sensorTexts[0] = helper.GetSensorText(m_modbus.ReadRegisters(2080, 8).GetString(16));
        m_sensorTexts[5] = helper.GetSensorText(m_modbus.ReadRegisters(2400, 8).GetString(16));
    } catch (...) {
        failure = ConvertCaughtException(ZEL_LOCATION());
    }
    // Outside the try block, so the texts are built after a failed read too, from the words held
    // by then.
    helper.GetStatusWarningErrorTexts(m_viewManager.GetSensorIdentityCopy(), record, m_sensorTexts);
    // The layout has one line per set bit, so other words need other controls. A change of number
    // or hours alone just changes values and needs no new layout.
    if (!StatusLines::SameWords(record.warnings, m_previous.warnings) || !StatusLines::SameWords(record.errors, m_previous.errors))
        m_viewManager.SetLayoutFlag(true);
    m_previous = record;
    // A read ends any unapplied pick: with chosen 5 and read 2, a failed read also puts chosen
    // back to 2.
    warning.chosen = warning.read;
    error.chosen = error.read;
    {
        CAutoLock lock(m_lock);
        m_current = record;
        m_warning = warning;
        m_error = error;
    }
    return ProcessModbusError(failure);
}

bool StatusWarningErrorHistoryView::WriteRecord()
{
    History warning, error;
    {
        CAutoLock lock(m_lock);
        warning = m_warning;
        error = m_error;
    }
    // The numbers were checked when they were chosen; a number beyond the
    // sensor's history never reaches it.
    const EditRule rule = Rule();
    // The rule checks pairs of tag and text, so the numbers are turned back into text. Both are
    // checked before the first write, so a refused error number does not leave the warning number
    // already written.
    std::vector<std::pair<_bstr_t, _bstr_t>> edits;
    if (warning.chosen != warning.read)
        edits.emplace_back(L"warnHistNb", CConversions::from_uint(warning.chosen));
    if (error.chosen != error.read)
        edits.emplace_back(L"errHistNb", CConversions::from_uint(error.chosen));
    if (const auto refusal = rule.FirstRefusal(edits)) {
        ReportRefusal(*refusal);
        return false;
    }
    CBaseException failure;
    try {
        // Leaves read as it was; the next ReadRecord brings the two numbers together from what the
        // sensor reports.
        for (auto [reg, history, tag] : {std::tuple{kWarningRegister, &warning, L"warnHistNb"}, std::tuple{kErrorRegister, &error, L"errHistNb"}}) {
            if (history->chosen == history->read)
                continue;
            ModbusData data;
            data.Owner(tag);
            data.PutLong(static_cast<LONG>(history->chosen));
            m_modbus.WriteRegisters(reg, data);
        }
    } catch (...) {
        failure = ConvertCaughtException(ZEL_LOCATION());
    }
    return ProcessModbusError(failure);
}

_bstr_t StatusWarningErrorHistoryView::GetAppLayout()
{
    StatusWarningErrorRecord record;
    {
        CAutoLock lock(m_lock);
        record = m_current;
    }
    CUILayoutDescription layout;
    layout.AddGenericView(kViewId, 0, false, 0);
    layout.AddCaptionControl(3021, T(L"01"));
    layout.AddComboBoxControl(3022, L"warnHistNb", T(L"02"), false);
    AddNumberChoices(layout);
    layout.AddTextControl(3023, L"warnHistOh", T(L"03"), -1, false);
    StatusLines::AddToLayout(layout, StatusLines::SetBits(record.warnings, kWarnings, true));
    layout.AddCaptionControl(3025, T(L"11"));
    layout.AddComboBoxControl(3026, L"errHistNb", T(L"12"), false);
    AddNumberChoices(layout);
    layout.AddTextControl(3027, L"errHistOh", T(L"13"), -1, false);
    StatusLines::AddToLayout(layout, StatusLines::SetBits(record.errors, kErrors, true));
    return layout.GetXml();
}
