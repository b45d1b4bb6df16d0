/*
 * Lists the Bluetooth sensors behind the adapter, lets one be picked and sends a firmware file to
 * it. Discard polls the addresses and stores them with their texts as two parallel lists, which
 * GetAppLayout and OfferedChoices turn into choices by the same rule. Picking an address makes
 * SelectSensor read that sensor's identification, from which the proposed path follows; Commit
 * then updates the sensor at that address. The images and the identification are shared under
 * m_lock, and the port sessions opened here end before that lock is taken.
 */
#include "FwUpdateBTSensorView.h"

#include "BTFunction.h"
#include "Conversions.h"
#include "ICoreServices.h"
#include "PortSession.h"
#include "ProtocolFunction.h"
#include "UILayoutDescription.h"
#include "ViewManager.h"


namespace {

const wchar_t* const kOther = L"fwBTSensor";
// A result with this code is shown with its own text instead of one from the message table, and
// the path is not remembered after it.
constexpr LONG kNotHere = 80;

// The byte is promoted to int, so 17 becomes "17" and not a character; to_byte(choice, 10) turns
// the tag back into the address.
_bstr_t Decimal(BYTE value) { return std::to_wstring(value).c_str(); }

} // namespace

const std::vector<SensorFirmwarePage::Kind>& FwUpdateBTSensorView::Kinds()
{
    // Built once, on the first call, so the returned reference stays valid for later callers.
    static const std::vector<Kind> kinds{{L"YVKUH", L"fwYVKUH"}, {L"VQYUH", L"fwVQYUH"}};
    return kinds;
}

FwUpdateBTSensorView::FwUpdateBTSensorView(ViewManager& views) : SensorFirmwarePage(views, L"FwUpdateBTView"), m_link(views.Core().GetLink())
{
    m_stored.choice = L"select";
    m_stored.filePath = L"";
    // Both images start equal, so nothing counts as edited yet.
    m_edited = m_stored;
}

FwUpdateBTSensorView::~FwUpdateBTSensorView() = default;

std::vector<_bstr_t> FwUpdateBTSensorView::OfferedChoices()
{
    const FirmwareImage stored = Stored();
    std::vector<_bstr_t> choices{L"select"};
    // An address with an empty text is left out: bytes {0, 17, 18} with texts {"", "A", ""} offer
    // "select" and "17" only. The layout must skip the same entries, or it would show a choice
    // that is not offered here.
    for (std::size_t i = 0; i < stored.bytes.size() && i < stored.texts.size(); ++i)
        if (stored.texts[i].length() > 0)
            choices.push_back(Decimal(stored.bytes[i]));
    return choices;
}

_bstr_t FwUpdateBTSensorView::GetAppLayout()
{
    const FirmwareImage stored = Stored();
    CUILayoutDescription layout;
    layout.AddGenericView(kViewId, 0, false, 0);
    layout.AddCaptionControl(501, T(L"GetAppLayout01"));
    layout.AddComboBoxControl(502, L"fwUpdate", T(L"GetAppLayout02"), false);
    layout.AddChoice(T(L"GetAppLayout03"), L"select");
    for (std::size_t i = 0; i < stored.bytes.size() && i < stored.texts.size(); ++i)
        if (stored.texts[i].length() > 0)
            layout.AddChoice(stored.texts[i], Decimal(stored.bytes[i]));
    AddFileAndLoginFields(layout, 503, stored);
    return layout.GetXml();
}

bool FwUpdateBTSensorView::UpdateViewData()
{
    const FirmwareImage stored = Stored(), edited = Edited();
    // The stored choice stays "select" throughout, so this is true once a sensor is picked. Apply
    // needs that and a changed password as well.
    const bool chosen = edited.choice.str() != stored.choice.str();
    SendViewData(FourEntries(stored, edited), chosen && edited.password.str() != stored.password.str());
    return true;
}

bool FwUpdateBTSensorView::FieldsEnabled(const FirmwareImage& edited) const { return edited.choice.str() != L"select"; }

bool FwUpdateBTSensorView::OnValueChange(const _bstr_t& tag, const _bstr_t& value)
{
    return SensorValueChange(tag, value, [this](const _bstr_t& choice) { SelectSensor(choice); });
}

void FwUpdateBTSensorView::SelectSensor(const _bstr_t& choice)
{
    if (choice.str() != L"select") {
        // Offered choices only: a bus address in decimal.
        const BYTE address = CConversions::to_byte(choice, 10);
        _bstr_t identification(L"");
        bool read = false;
        {
            // The inner scope closes the port before m_lock is taken below.
            PortSession port(m_link);
            if (port.Opened()) {
                if (m_link.SendBLECommand(address, ProtocolFunction::BleConnect).Succeeded())
                    read = m_link.ReadRegistersAsText(address, identification).Succeeded();
                // Sent even when the connect failed, and its result is ignored: the reading alone
                // decides whether the identification is replaced.
                m_link.SendBLECommand(address, ProtocolFunction::BleDisconnect);
            }
        }
        std::lock_guard<std::mutex> guard(m_lock);
        // A sensor that did not answer leaves the identification of the last one.
        if (read)
            m_identification = identification;
    }
    // Going back to "select" also comes here, and then the path follows from the last
    // identification read. It is copied under the lock so that the settings are read without
    // holding it.
    _bstr_t identification;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        identification = m_identification;
    }
    const _bstr_t path = ReadRememberedPath(KeyOf(identification, Kinds(), kOther), kDefaultHexPath);
    std::lock_guard<std::mutex> guard(m_lock);
    m_edited.filePath = path;
}

void FwUpdateBTSensorView::Discard()
{
    ICoreServices& core = Core();
    // The same notification carries "true" at the start, then the progress numbers, and "false"
    // once the lists are stored.
    core.NotifyAll(60, L"true");
    core.NotifyAll(60, L"0");
    std::vector<BYTE> addresses;
    std::vector<_bstr_t> texts;
    bool listed = false;
    CommandResult failure = CommandResult::Ok();
    {
        PortSession port(m_link);
        CBinaryData list;
        // The list is requested only if the port opened; otherwise listed stays false and the
        // dialog below may appear.
        if (Passed(port.Result(), failure) && Passed(m_link.SendCommand40(list), failure)) {
            listed = true;
            const DWORD n = list.GetLength();
            for (DWORD i = 0; i < n; ++i) {
                // The division drops the remainder, so three addresses report 33, 66 and 99. n
                // cannot be zero inside the loop.
                core.NotifyAll(60, std::to_wstring((100 / n) * (i + 1)).c_str());
                const BYTE address = list.GetData()[i];
                // Address 0 and silent sensors are stored too, with an empty text, so that both
                // lists keep the same index for the same sensor.
                addresses.push_back(address);
                _bstr_t text(L"");
                // Only a sensor that answered is offered, under its
                // identification: a request that failed is the reading's
                // failure, and its text names no sensor. A device that
                // answers it is none is no failure.
                if (address != 0) {
                    const CommandResult probe = m_link.GetSensorRecognition(address, text);
                    if (!probe.Succeeded()) {
                        text = L"";
                        if (!ProtocolFunction::NoSensorAnswer(probe, false))
                            Passed(probe, failure);
                    }
                }
                texts.push_back(text);
            }
        }
    }
    ReportReadFailure(failure);
    // Not when the program stops: then nothing answers any more.
    if (!listed && !m_link.Stopped())
        core.ShowDialog(kInformation, T(L"Discard01"), T(L"Discard02"), 0, 0);
    std::lock_guard<std::mutex> guard(m_lock);
    m_stored.bytes = addresses;
    m_stored.texts = texts;
    // Runs with m_lock held, as do the steps after it, so it must not take that mutex itself.
    ReadLevels();
    core.NotifyAll(60, L"false");
    // Has to compare before the assignment below, while m_edited still holds the offer from before
    // this reading.
    if (m_stored.OffersOtherThan(m_edited))
        m_views.SetSendLayout(true);
    m_edited = m_stored;
}

void FwUpdateBTSensorView::Commit()
{
    if (RefusePath(L"Commit01", L"Commit02"))
        return;
    ICoreServices& core = Core();
    const FirmwareImage stored = Stored(), edited = Edited();
    CommandResult result;
    if (edited.choice.str() != stored.choice.str()) {
        if (!Confirmed(kExclamation, L"Commit01", L"Commit03"))
            return;
        // The choice differs from the stored "select" here, so it is the decimal tag of an offered
        // address.
        const BYTE address = CConversions::to_byte(edited.choice, 10);
        result = BTFunction(core, m_link).MakeFwUpdate(address, edited.filePath, edited.operatorLevel, edited.password);
        if (result.code == kNotHere)
            core.ShowDialog(kInformation, T(L"Commit04"), result.text, 0, 0);
        else
            ShowResult(result, L"Commit04",
                       {{0, L"Commit05"}, {2, L"Commit09"}, {3, L"Commit10"}, {5, L"Commit15"}, {6, L"Commit16"},
                        {12, L"Commit17"}, {51, L"Commit06"}, {52, L"Commit07"}, {57, L"Commit11"}, {58, L"Commit12"},
                        {59, L"Commit13"}, {60, L"Commit14"}},
                       L"Commit18");
        // Done follows success only; a failed update has just its message.
        if (result.Succeeded())
            Done(T(L"Commit05"));
    }
    // Without a chosen sensor a fresh page has no path: a remembered one is
    // not replaced by nothing.
    if (result.code != 51 && result.code != kNotHere && edited.filePath.length() > 0)
        RememberForSensor(Kinds(), kOther, edited.filePath);
    std::lock_guard<std::mutex> guard(m_lock);
    // The choice falls back to "select" while the rest of the edited image becomes the stored one.
    // The password then no longer differs, so another update needs a sensor picked and a password
    // entered again. A refused path or confirmation returns earlier and keeps the edits.
    m_edited.choice = L"select";
    m_stored = m_edited;
}
