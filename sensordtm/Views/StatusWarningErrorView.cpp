/*
 * Shows the sensor's present warnings and errors as a list whose length follows the set bits.
 * ReadRecord fills m_current, adds the texts and compares the result with m_previous to decide
 * whether the layout must be rebuilt. Lines turns m_current into the list that both GetAppLayout
 * and ExportDocumentation use, while UpdateViewData sends the values under the same tags. The
 * members have no lock, so these methods must stay on one thread.
 */
#include "StatusWarningErrorView.h"

#include "FileHandler.h"
#include "LanguageSupport.h"
#include "ModbusHelper.h"
#include "UILayoutDescription.h"
#include "ViewData.h"
#include "ViewManager.h"

#include <stdexcept>

namespace {


// Each category has 32 ids, one for each possible bit. The last error category starts at 3324 and
// ends at 3355, clear of the state lines at 3398 and 3399.
const StatusLines::Section kWarnings = {{{L"txtWarningMs", 3100, L"StatusWarningErrorViewGetAppLayout02"},
                                         {L"txtWarningCl", 3132, L"StatusWarningErrorViewGetAppLayout03"},
                                         {L"txtWarningIf", 3164, L"StatusWarningErrorViewGetAppLayout04"},
                                         {L"txtWarningHw", 3196, L"StatusWarningErrorViewGetAppLayout05"}}};
const StatusLines::Section kErrors = {{{L"txtErrorMs", 3228, L"StatusWarningErrorViewGetAppLayout12"},
                                       {L"txtErrorCl", 3260, L"StatusWarningErrorViewGetAppLayout13"},
                                       {L"txtErrorIf", 3292, L"StatusWarningErrorViewGetAppLayout14"},
                                       {L"txtErrorHw", 3324, L"StatusWarningErrorViewGetAppLayout15"}}};

// Used both as masks on statusWord and as the argument that selects the state text.
constexpr ULONG kWarningState = 0x1, kErrorState = 0x2;

// A section's lines: its none line when nothing is set, else the state line
// (when its bit is set) and the set bits.
void AddSection(std::vector<StatusLines::Line>& lines, const StatusLines::Words& words, const StatusLines::Section& section, bool stateSet,
                const StatusLines::Line& stateLine, const wchar_t* noneLabelKey)
{
    std::vector<StatusLines::Line> bits = StatusLines::SetBits(words, section, false);
    if (bits.empty() && !stateSet) {
        // The none line borrows the first category's base id and its prefix with "0", for warnings
        // 3100 and "txtWarningMs0". It cannot clash with a bit's line, as it is added only when
        // there are none.
        lines.push_back({section[0].baseId, _bstr_t(section[0].tagPrefix) + _bstr_t(L"0"), noneLabelKey, words[0].texts[0]});
        return;
    }
    // The state bit alone is enough to suppress the none line: with statusWord 1 and all warning
    // words 0, the section holds just the state line.
    if (stateSet)
        lines.push_back(stateLine);
    lines.insert(lines.end(), bits.begin(), bits.end());
}

} // namespace

StatusWarningErrorView::StatusWarningErrorView(ViewManager& viewManager) : AbstractView(viewManager), m_modbus(viewManager.GetCore()) {}

StatusWarningErrorView::~StatusWarningErrorView() = default;

// Warnings come before errors when both are asked for. The state line shares its label key with
// the first category of its section.
std::vector<StatusLines::Line> StatusWarningErrorView::Lines(bool warnings, bool errors) const
{
    std::vector<StatusLines::Line> lines;
    if (warnings)
        AddSection(lines, m_current.warnings, kWarnings, (m_current.statusWord & kWarningState) != 0,
               {3398, L"txtWarningMStatus", L"StatusWarningErrorViewGetAppLayout02", m_current.statusText0},
               L"StatusWarningErrorViewGetAppLayout01");
    if (errors)
        AddSection(lines, m_current.errors, kErrors, (m_current.statusWord & kErrorState) != 0,
               {3399, L"txtErrorMStatus", L"StatusWarningErrorViewGetAppLayout12", m_current.statusText1},
               L"StatusWarningErrorViewGetAppLayout11");
    return lines;
}

bool StatusWarningErrorView::UpdateViewData()
{
    CViewData viewData;
    // The state value is sent under the same condition by which Lines adds its control, so the two
    // tests must change together.
    if (m_current.statusWord & kWarningState) {
        viewData.AddControlData(L"txtWarningMStatus", m_current.statusText0, L"", false, false);
        viewData.SetTooltip(TranslateText(L"StatusWarningErrorViewGetAppLayout0XTooltip"));
    }
    StatusLines::AddViewData(viewData, m_current.warnings, kWarnings, TranslateText(L"StatusWarningErrorViewGetAppLayout0XTooltip"));
    if (m_current.statusWord & kErrorState) {
        viewData.AddControlData(L"txtErrorMStatus", m_current.statusText1, L"", false, false);
        viewData.SetTooltip(TranslateText(L"StatusWarningErrorViewGetAppLayout1XTooltip"));
    }
    StatusLines::AddViewData(viewData, m_current.errors, kErrors, TranslateText(L"StatusWarningErrorViewGetAppLayout1XTooltip"));
    Notify(14, viewData.GetXml());
    // Nothing can be edited here, so no change ever waits to be applied.
    Notify(30, L"false");
    return true;
}

bool StatusWarningErrorView::OnValueChange(const _bstr_t&, const _bstr_t&) { throw std::logic_error("The method or operation is not implemented."); }

bool StatusWarningErrorView::ReadRecord()
{
    ModbusHelper helper;
    CBaseException failure;
    try {
        // Eight registers hold the four category words, two registers each; ReadWords takes them
        // in the order of the section table.
        ModbusData warnings = m_modbus.ReadRegisters(4736, 8);
        StatusLines::ReadWords(warnings, m_current.warnings);
        ModbusData errors = m_modbus.ReadRegisters(4800, 8);
        StatusLines::ReadWords(errors, m_current.errors);
        m_sensorTexts[0] = helper.GetSensorText(m_modbus.ReadRegisters(2080, 8).GetString(16));
        ModbusData channel = m_modbus.ReadRegisters(2090, 10);
        // Ten registers are 20 bytes, or five values of four bytes; the cursor counts bytes, so 8
        // skips the first two.
        channel.SetCursor(8); // the third of the five values
        m_current.statusWord = static_cast<ULONG>(channel.GetLong());
        m_sensorTexts[5] = helper.GetSensorText(m_modbus.ReadRegisters(2400, 8).GetString(16));
    } catch (...) {
        failure = ConvertCaughtException(ZEL_LOCATION());
    }
    const SensorIdentity identity = m_viewManager.GetSensorIdentityCopy();
    StatusWarningErrorRecord& r = m_current;
    helper.GetStatusWarningErrorTexts(identity, r, m_sensorTexts);
    // A state text is renewed only while its bit is set. An older text may remain otherwise, but
    // it is not shown, because the display tests the bit as well.
    if (r.statusWord & kWarningState)
        r.statusText0 = helper.GetSensorStateText(kWarningState);
    if (r.statusWord & kErrorState)
        r.statusText1 = helper.GetSensorStateText(kErrorState);
    // The lines follow the words and the two state bits alike.
    const ULONG stateBits = kWarningState | kErrorState;
    // Other bits of the status word are masked out, as they add no line: going from 0x1 to 0x5
    // keeps the layout, going from 0x1 to 0x3 adds the error state line and asks for a new one.
    if (!StatusLines::SameWords(r.warnings, m_previous.warnings) || !StatusLines::SameWords(r.errors, m_previous.errors) ||
        (r.statusWord & stateBits) != (m_previous.statusWord & stateBits))
        m_viewManager.SetLayoutFlag(true);
    // Must follow the comparison, or no difference would ever be found.
    m_previous = r;
    return ProcessModbusError(failure);
}

bool StatusWarningErrorView::WriteRecord() { return true; }

_bstr_t StatusWarningErrorView::GetAppLayout()
{
    CUILayoutDescription layout;
    layout.AddGenericView(kViewId, 0, false, 0);
    layout.AddCaptionControl(3011, TranslateText(L"StatusWarningErrorViewGetAppLayout01"));
    // Lines is called once per section so that each list lands under its own caption.
    StatusLines::AddToLayout(layout, Lines(true, false));
    layout.AddCaptionControl(3012, TranslateText(L"StatusWarningErrorViewGetAppLayout11"));
    StatusLines::AddToLayout(layout, Lines(false, true));
    return layout.GetXml();
}

void StatusWarningErrorView::ExportDocumentation(FileHandler& report)
{
    // Reads first, so that the report shows the sensor's state at the time of the export and does
    // not depend on the page having been opened.
    ReadRecord();
    const _bstr_t group = TranslateText(L"StatusViewGetAppLayout01") + _bstr_t(L": ");
    for (const StatusLines::Line& line : Lines(true, true))
        report.WriteLine(group + TranslateText(line.labelKey) + _bstr_t(L"\t") + line.value, false);
}
