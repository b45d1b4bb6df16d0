#include "FwUpdateMBSensorView.h"

#include "Conversions.h"
#include "ICoreServices.h"
#include "MBFunction.h"
#include "PortSession.h"
#include "CommandResult.h"
#include "ProtocolFunction.h"
#include "SignalsHeld.h"
#include "UILayoutDescription.h"
#include "ViewManager.h"

#include "platform/kernel/clock.h"

const wchar_t* const FwUpdateMBSensorView::kRescue = L"rescue";

namespace {

constexpr WORD kBusAddressRegister = 4095; // register 4096 on the wire
constexpr DWORD kRecognitionPause = 200;

const wchar_t* const kOther = L"fwMBSensor";

// A device choice as a bus address from 1 to 255; false for any other text.
bool BusAddressOf(const _bstr_t& choice, BYTE& address)
{
    try {
        address = CConversions::to_byte(choice, 10);
        return address != 0;
    } catch (...) {
        return false;
    }
}

} // namespace

const std::vector<SensorFirmwarePage::Kind>& FwUpdateMBSensorView::Kinds()
{
    static const std::vector<Kind> kinds{{L"YVKUM", L"fwYVKUM"}, {L"QJTUM", L"fwQJTUM"}, {L"ZUBUM", L"fwZUBUM"},
                                         {L"WFQUM", L"fwWFQUM"}, {L"JKVUM", L"fwJKVUM"}, {L"XUJUM", L"fwXUJUM"}};
    return kinds;
}

FwUpdateMBSensorView::FwUpdateMBSensorView(ViewManager& views) : SensorFirmwarePage(views, L"FwUpdateMBView"), m_link(views.Core().GetLink())
{
    m_stored.choice = L"select";
    m_stored.filePath = L"";
    m_edited = m_stored;
}

FwUpdateMBSensorView::~FwUpdateMBSensorView() = default;

std::vector<_bstr_t> FwUpdateMBSensorView::OfferedChoices()
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<_bstr_t> choices{m_stored.choice};
    if (m_stored.operatorLevel.str() == L"H")
        choices.push_back(kRescue);
    return choices;
}

_bstr_t FwUpdateMBSensorView::GetAppLayout()
{
    FirmwareImage stored;
    _bstr_t caption;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        stored = m_stored;
        caption = m_sensors.empty() ? _bstr_t(L"") : m_sensors.front();
    }
    CUILayoutDescription layout;
    layout.AddGenericView(kViewId, 0, false, 0);
    layout.AddCaptionControl(251, T(L"GetAppLayout01"));
    layout.AddComboBoxControl(252, L"fwUpdate", T(L"GetAppLayout02"), false);
    layout.AddChoice(caption, stored.choice);
    if (stored.operatorLevel.str() == L"H")
        layout.AddChoice(L"rescue sensor", kRescue);
    AddFileAndLoginFields(layout, 253, stored);
    layout.AddStaticTextControl(256, L"attention", T(L"GetAppLayout07"));
    layout.SetOverwriteSize(360, 60);
    return layout.GetXml();
}

bool FwUpdateMBSensorView::UpdateViewData()
{
    const FirmwareImage stored = Stored(), edited = Edited();
    // Only a password makes an update possible, so only it enables apply.
    SendViewData(FourEntries(stored, edited), edited.password.str() != stored.password.str());
    return true;
}

bool FwUpdateMBSensorView::OnValueChange(const _bstr_t& tag, const _bstr_t& value)
{
    return SensorValueChange(tag, value, nullptr);
}

void FwUpdateMBSensorView::Discard()
{
    ICoreServices& core = Core();
    std::vector<_bstr_t> sensors;
    _bstr_t identification;
    bool addressRead = false;
    BYTE address = 0;
    CommandResult failure = CommandResult::Ok();
    bool opened = false;
    {
        PortSession port(m_link);
        opened = port.Opened();
        if (Passed(port.Result(), failure)) {
            addressRead = Passed(ReadBusAddress(address), failure);
            Sleep(kRecognitionPause);
            _bstr_t recognition;
            if (addressRead && Passed(m_link.GetSensorRecognition(address, recognition), failure)) {
                sensors.push_back(recognition);
                if (!Passed(m_link.ReadRegistersAsText(address, identification), failure))
                    identification = _bstr_t();
            }
        }
        std::lock_guard<std::mutex> guard(m_lock);
        // A port that did not open keeps the earlier choice.
        if (port.Opened())
            m_stored.choice = std::to_wstring(address).c_str();
    }
    // Nothing at all answering at the port is what this page finds out when
    // it is shown, not a read that failed: it says so below and offers the
    // rescue for a sensor waiting in its boot loader. After an update the
    // sensor is expected back, and its silence is said.
    const bool nobody = opened && !addressRead && failure.code == CommandResult::Silence && !AfterWork();
    if (!nobody)
        ReportReadFailure(failure);
    // Something answered, but not readably: whether a sensor is there, and
    // at which address, is not known; the choice stays blank.
    const bool unknown = sensors.empty() && opened && !failure.Succeeded() && failure.code != CommandResult::Silence;
    if (unknown) {
        sensors.push_back(L"");
    } else if (sensors.empty()) {
        // Not when the program stops: then nothing answers any more.
        if (!m_link.Stopped())
            core.ShowDialog(kInformation, T(L"Discard01"), T(L"Discard02"), 0, 0);
        sensors.push_back(T(L"GetAppLayout03"));
    }
    std::lock_guard<std::mutex> guard(m_lock);
    if (unknown)
        m_stored.choice = L"";
    m_sensors = sensors;
    // A sensor that did not answer leaves the identification of the last one.
    if (identification.length() > 0)
        m_identification = identification;
    m_stored.filePath = ReadRememberedPath(KeyOf(m_identification, Kinds(), kOther), kDefaultHexPath);
    ReadLevels();
    m_views.SetSendLayout(true);
    m_edited = m_stored;
}

CommandResult FwUpdateMBSensorView::ReadBusAddress(BYTE& address)
{
    CBinaryData registers;
    const CommandResult result = m_link.Read(3, 0, kBusAddressRegister, 2, registers);
    if (result.Succeeded()) {
        m_link.ClearResponse();
        address = static_cast<BYTE>(m_link.GetNextDWord(registers) & 0xFF);
    }
    return result;
}

bool FwUpdateMBSensorView::AnswersInApplication()
{
    // Asked to tell the person what happened: silence here is no failure
    // of its own.
    SignalsHeld held;
    PortSession port(m_link);
    BYTE address = 0;
    return port.Opened() && ReadBusAddress(address).Succeeded();
}

void FwUpdateMBSensorView::Commit()
{
    if (RefusePath(L"Commit01", L"Commit02"))
        return;
    ICoreServices& core = Core();
    const FirmwareImage stored = Stored(), edited = Edited();
    CommandResult result;
    if (edited.password.str() != stored.password.str()) {
        BYTE address = 0;
        // The rescue needs the level "H" in force now, not only when offered.
        const bool rescue = edited.choice.str() == kRescue && core.GetOperatorLevel().str() == L"H";
        if (!rescue && !BusAddressOf(edited.choice, address)) {
            // No sensor was found at the port: nothing to update; one cut
            // short in its update is reached by the rescue alone.
            core.ShowDialog(kExclamation, T(L"Discard01"), T(L"Commit21"), 0, 0);
            return;
        }
        if (!Confirmed(kExclamation, L"Commit01", L"Commit03"))
            return;
        MBFunction commands(core, m_link);
        result = commands.MakeFwUpdate(address, edited.filePath, edited.operatorLevel, edited.password, rescue);
        // The boot loader's transfer failed (no start, a block or its end
        // refused): the sensor may wait there, as after a stop. A rescue
        // whose boot loader never answered may have met the sensor back in
        // its application, where the search finds it.
        const wchar_t* noStart = rescue && result.code == 41 && AnswersInApplication() ? L"Commit23" : L"Commit22";
        ShowResult(result, L"Commit04",
                   {{0, L"Commit05"}, {2, L"Commit09"}, {5, L"Commit15"}, {51, L"Commit06"}, {52, L"Commit07"},
                    {41, noStart}, {42, L"Commit22"}, {43, L"Commit22"}, {44, L"Commit20"}, {53, L"Commit19"}, {77, L"Commit16"}},
                   L"Commit18");
        if (result.Succeeded())
            Done(T(L"Commit05"));
    }
    if (result.code != 51)
        RememberForSensor(Kinds(), kOther, edited.filePath);
    std::lock_guard<std::mutex> guard(m_lock);
    m_edited.choice = L"0";
    m_stored = m_edited;
}
