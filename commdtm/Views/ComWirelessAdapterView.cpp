#include "ComWirelessAdapterView.h"

#include "Conversions.h"
#include "DeviceTableEntry.h"
#include "DongleFunction.h"
#include "ICoreServices.h"
#include "PortSession.h"
#include "ProtocolFunction.h"
#include "QuorAdapterFunction.h"
#include "ReturnKey.h"
#include "SignalsHeld.h"
#include "UILayoutDescription.h"
#include "ViewData.h"
#include "ViewManager.h"

#include "platform/ui/winuser.h"

#include <algorithm>
#include <cwctype>
#include <optional>

namespace {

constexpr LONG kBluetooth = ICommCore::kBluetooth;
constexpr LONG kRadio = ICommCore::kWireless;

_bstr_t Decimal(BYTE value) { return std::to_wstring(value).c_str(); }

bool Contains(const _bstr_t& text, const wchar_t* part) { return text.str().find(part) != std::wstring::npos; }

} // namespace

ComWirelessAdapterView::ComWirelessAdapterView(ViewManager& views)
    : DataEntriesPage(views, L"ComWirelessAdapterView", 404, 12, L"GetAppLayout2XTooltip")
{
}

ComWirelessAdapterView::~ComWirelessAdapterView() = default;

bool ComWirelessAdapterView::DongleTooOld(const std::wstring& identification)
{
    if (identification.find(L"TNVMB") == std::wstring::npos)
        return false;
    // A version that cannot be read is taken for an old one: the poll is
    // not run on a dongle that may not serve it.
    if (identification.size() < 8 || !std::iswdigit(identification[6]) || !std::iswdigit(identification[7]))
        return true;
    return (identification[6] - L'0') * 10 + (identification[7] - L'0') < 3;
}

bool ComWirelessAdapterView::EntriesOpen(const ViewRecord& stored, const ViewRecord& edited)
{
    // The entries shown are the stored selection's.
    return edited.selectedAddress == stored.selectedAddress && Core().GetConnectionType() != kBluetooth;
}

std::vector<_bstr_t> ComWirelessAdapterView::OfferedDevices()
{
    const ViewRecord stored = Stored();
    std::vector<_bstr_t> tags;
    for (BYTE address : stored.addresses)
        tags.push_back(Decimal(address));
    if (tags.empty())
        tags.push_back(L"0");
    return tags;
}

_bstr_t ComWirelessAdapterView::GetAppLayout()
{
    const ViewRecord stored = Stored();
    CUILayoutDescription layout;
    layout.AddGenericView(kViewId, 0, false, 0);
    layout.AddCaptionControl(401, T(L"GetAppLayout01"));
    layout.AddComboBoxControl(402, L"selectedDevice", T(L"GetAppLayout02"), false);
    if (stored.addresses.empty())
        layout.AddChoice(L" ", L"0");
    for (std::size_t i = 0; i < stored.addresses.size() && i < stored.names.size(); ++i)
        layout.AddChoice(stored.names[i], Decimal(stored.addresses[i]));
    layout.AddCaptionControl(403, T(L"GetAppLayout11"));
    AddEntryFields(layout);
    return layout.GetXml();
}

bool ComWirelessAdapterView::UpdateViewData()
{
    const ViewRecord stored = Stored(), edited = Edited();
    CViewData data;
    const bool selection = edited.selectedAddress != stored.selectedAddress;
    data.AddControlData(L"selectedDevice", Decimal(edited.selectedAddress), L"", !edited.EditableDiffer(stored), selection);
    data.SetTooltip(T(L"GetAppLayout02Tooltip"));
    AddEntryData(data, stored, edited);
    bool modified = selection;
    for (int i = 0; i < ViewRecord::kEntries; ++i)
        modified = modified || edited.EntryDiffers(stored, i);
    Core().NotifyAll(14, data.GetXml());
    Core().NotifyAll(30, modified ? L"true" : L"false");
    return true;
}

bool ComWirelessAdapterView::OnValueChange(const _bstr_t& tag, const _bstr_t& value)
{
    const bool enter = ReturnPressedSinceLastLook();
    const std::wstring name = tag.str();
    bool accepted = false, selected = false;
    if (name == L"selectedDevice") {
        // Only a device the choice offers.
        const std::vector<_bstr_t> offered = OfferedDevices();
        if (std::any_of(offered.begin(), offered.end(), [&](const _bstr_t& t) { return t.str() == value.str(); })) {
            const BYTE address = CConversions::to_byte(value, 10);
            std::lock_guard<std::mutex> guard(m_lock);
            // Edited entries are the selected device's until written.
            if (m_edited.EditableDiffer(m_stored))
                return false;
            m_edited.selectedAddress = address;
            for (std::size_t i = 0; i < m_edited.addresses.size() && i < m_edited.names.size(); ++i)
                if (m_edited.addresses[i] == address)
                    m_edited.selectedName = m_edited.names[i];
            accepted = selected = true;
        }
    } else {
        accepted = TakeEntry(name, value);
    }
    if (accepted)
        UpdateViewData();
    if (enter || selected)
        FocusApply();
    return accepted;
}

LONG ComWirelessAdapterView::PollDevices(ViewRecord& read, CommandResult& failure)
{
    ICoreServices& core = Core();
    ProtocolFunction& link = core.GetLink();
    const LONG type = core.GetConnectionType();
    // The code of a read, the first failed one kept.
    auto noted = [&failure](const CommandResult& result) {
        Passed(result, failure);
        return result.code;
    };
    PortSession port(link);
    LONG result = noted(port.Result());
    read.addresses.clear();
    read.names.clear();
    CBinaryData list;
    if (port.Opened())
        result = noted(link.SendCommand40(list));
    const BYTE* bytes = list.GetData();
    const DWORD n = list.GetLength();
    if (result == 0 && std::all_of(bytes, bytes + n, [](BYTE b) { return b == 0; })) {
        core.ShowDialog(kQuestion, T(L"Discard01"), T(L"Discard02"), 0, 0);
        return -1;
    }
    if (type == kBluetooth) {
        _bstr_t identification(L"");
        result = noted(DongleFunction(core, link).GetDongleData(15, identification));
        if (result == 0 && DongleTooOld(identification.str()))
            result = kDongleTooOld;
    }
    // An adapter that left a link command unanswered ends the reading: it
    // would leave the next one unanswered too, after as long a wait.
    bool unanswered = false;
    // The first device the adapter lists, and the devices whose reading
    // failed: a failed reading is no reason to show another device.
    std::optional<BYTE> first;
    std::vector<BYTE> failed;
    for (DWORD i = 0; i < n && (result == 0 || i > 0) && !unanswered; ++i) {
        core.NotifyAll(60, std::to_wstring((80 / n) * (i + 1) + 10).c_str());
        const BYTE address = bytes[i];
        if (address == 0)
            continue;
        // Every address starts afresh: neither the Modbus address nor the
        // failure of the address before carries over.
        result = 0;
        DeviceTableEntry entry;
        if (type == kRadio) {
            const CommandResult asked = link.AskModbusAddress(address, entry.modbusAddress);
            // No device behind the radio address is the adapter's answer,
            // not a failed read: it is no device to choose, as the scan
            // keeps none there. Asked as the scan asks, so that an answer
            // cut short on its way does not take a device off the list.
            if (asked.code == ProtocolFunction::kNoDeviceBehind)
                continue;
            result = noted(asked);
        }
        if (!first)
            first = address;
        if (result == 0) {
            entry.deviceByte = address;
            core.PutDeviceTableEntry(entry, type == kRadio);
        }
        _bstr_t description(L"");
        if (result == 0) {
            const CommandResult described = Describe(address, description, failure);
            result = noted(described);
            unanswered = ProtocolFunction::LinkCommandUnanswered(described);
        }
        if (result != 0) {
            failed.push_back(address);
            continue;
        }
        read.names.push_back(description);
        read.addresses.push_back(address);
    }
    // The choice stays on the address chosen while a device is listed there
    // (its description may have changed: an entry written), and while the
    // reading of that address failed; a device another address lists under
    // the same description is another device. An address no longer listed
    // gives the choice up to the first device listed, which the page says.
    // Nothing chosen yet, the first device the adapter lists is shown, only
    // where it was read: none in its place.
    const bool chosen = read.selectedName.length() != 0;
    const auto listed = std::find(read.addresses.begin(), read.addresses.end(), read.selectedAddress);
    const bool firstRead = first && !read.addresses.empty() && read.addresses.front() == *first;
    _bstr_t gone(L"");
    if (chosen && listed != read.addresses.end()) {
        read.selectedName = read.names[static_cast<std::size_t>(listed - read.addresses.begin())];
    } else if (chosen && std::find(failed.begin(), failed.end(), read.selectedAddress) != failed.end()) {
        // Its reading failed: said, and the choice waits for the next one.
    } else if (firstRead) {
        if (chosen)
            gone = read.selectedName + _bstr_t(L" (") + Decimal(read.selectedAddress) + _bstr_t(L")");
        read.selectedName = read.names.front();
        read.selectedAddress = read.addresses.front();
    } else {
        read.selectedName = L"";
        read.selectedAddress = 0;
    }
    if (read.addresses.empty()) {
        if (result == kDongleTooOld)
            core.ShowDialog(kInformation, T(L"Discard01"), T(L"Discard05"), 0, 0);
        else
            core.ShowDialog(kQuestion, T(L"Discard01"), T(L"Discard03"), 0, 0);
    } else if (result != 0 || unanswered) {
        core.ShowDialog(kInformation, T(L"Discard01"), T(L"Discard04"), 0, 0);
    } else {
        if (gone.length() != 0)
            core.ShowDialog(kInformation, T(L"Discard01"), T(L"Discard07") + _bstr_t(L" ") + gone, 0, 0);
        if (std::find(read.addresses.begin(), read.addresses.end(), read.selectedAddress) != read.addresses.end())
            ReadSelected(read, failure);
    }
    return result;
}

CommandResult ComWirelessAdapterView::Describe(BYTE address, _bstr_t& description, CommandResult& failure)
{
    ICoreServices& core = Core();
    ProtocolFunction& link = core.GetLink();
    const LONG type = core.GetConnectionType();
    CommandResult probe;
    {
        // An adapter on the Bluetooth link leaves the request unanswered: an
        // expected silence, no error to signal; the entries below tell.
        std::optional<SignalsHeld> held;
        if (type == kBluetooth)
            held.emplace();
        probe = link.GetSensorRecognition(address, description);
    }
    if (probe.Succeeded())
        return probe;
    description = L"";
    // A request that failed tells nothing of the device: it is not taken
    // for an adapter.
    if (!ProtocolFunction::NoSensorAnswer(probe, type == kBluetooth)) {
        // Its signal was held back on the Bluetooth link.
        if (type == kBluetooth)
            core.SignalError(probe.text);
        return probe;
    }
    // No sensor: an adapter, described by its entries 2, 1 and 5, each as
    // it came (an entry that did not come leaves the device unlisted).
    CommandResult entries = CommandResult::Ok();
    if (type == kBluetooth) {
        const CommandResult connected = link.SendBLECommand(address, ProtocolFunction::BleConnect);
        Passed(connected, failure);
        // An adapter that leaves its link unanswered is asked nothing more.
        if (ProtocolFunction::LinkCommandUnanswered(connected)) {
            link.SendBLECommand(address, ProtocolFunction::BleDisconnect);
            return connected;
        }
    }
    QuorAdapterFunction adapters(core, link);
    _bstr_t e2(L""), e1(L""), e5(L"");
    Passed(adapters.GetQuorAdapterData(2, address, e2), entries);
    Passed(adapters.GetQuorAdapterData(1, address, e1), entries);
    Passed(adapters.GetQuorAdapterData(5, address, e5), entries);
    if (type == kBluetooth) {
        const CommandResult disconnected = link.SendBLECommand(address, ProtocolFunction::BleDisconnect);
        Passed(disconnected, failure);
        if (ProtocolFunction::LinkCommandUnanswered(disconnected))
            return disconnected;
    }
    if (entries.Succeeded())
        description = (e2.str() + L": " + e1.str() + L"-" + e5.str()).c_str();
    return entries;
}

void ComWirelessAdapterView::ReadSelected(ViewRecord& read, CommandResult& failure)
{
    ICoreServices& core = Core();
    ProtocolFunction& link = core.GetLink();
    const LONG type = core.GetConnectionType();
    const BYTE selected = read.selectedAddress;
    bool unanswered = false;
    if (type == kRadio) {
        link.SendCommand68(selected, ProtocolFunction::LinkOpen);
    } else if (type == kBluetooth) {
        const CommandResult connected = link.SendBLECommand(selected, ProtocolFunction::BleConnect);
        Passed(connected, failure);
        unanswered = ProtocolFunction::LinkCommandUnanswered(connected);
    }
    QuorAdapterFunction adapters(core, link);
    // An adapter that left its link unanswered is asked for no entry.
    for (int k = 1; k <= ViewRecord::kEntries && !unanswered; ++k) {
        core.NotifyAll(60, L"90");
        _bstr_t text(L"");
        CommandResult entry;
        {
            // A Bluetooth sensor refuses the first: expected, said below.
            std::optional<SignalsHeld> held;
            if (type == kBluetooth && k == 1)
                held.emplace();
            entry = adapters.GetQuorAdapterData(static_cast<BYTE>(k), selected, text);
        }
        if (entry.Succeeded()) {
            read.texts[k - 1] = text;
            continue;
        }
        _bstr_t firmware(L"");
        link.ReadRegistersAsText(selected, firmware);
        // A Bluetooth sensor has no entries, and the message says so; any
        // other device's entries failed to come.
        if (Contains(firmware, L"YVKUH") || Contains(firmware, L"VQYUH")) {
            core.ShowDialog(kInformation, T(L"Discard01"), T(L"Discard06"), 0, 0);
        } else {
            if (type == kBluetooth && k == 1)
                core.SignalError(entry.text);
            Passed(entry, failure);
        }
        // The device stays chosen: it is there, only its entries are not.
        break;
    }
    if (type == kBluetooth)
        Passed(link.SendBLECommand(selected, ProtocolFunction::BleDisconnect), failure);
}

void ComWirelessAdapterView::Discard()
{
    ICoreServices& core = Core();
    core.NotifyAll(60, L"true");
    core.NotifyAll(60, L"0");
    ViewRecord read;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (auto& text : m_stored.texts)
            text = L"";
        m_edited = m_stored;
        read = m_stored;
    }
    UpdateViewData();
    core.NotifyAll(60, L"10");
    CommandResult failure = CommandResult::Ok();
    PollDevices(read, failure);
    // No device listed: none is selected (the choice offers none).
    if (read.addresses.empty()) {
        read.selectedAddress = 0;
        read.selectedName = L"";
    }
    EndReading(failure);
    core.NotifyAll(60, L"false");
    std::lock_guard<std::mutex> guard(m_lock);
    m_stored = read;
    if (m_stored.ListDiffers(m_edited))
        m_views.SetSendLayout(true);
    m_edited = m_stored;
}

CommandResult ComWirelessAdapterView::ReadEntriesAgain(_bstr_t (&texts)[12])
{
    // Written on the radio link only: no Bluetooth connection to make.
    ICoreServices& core = Core();
    ProtocolFunction& link = core.GetLink();
    const BYTE selected = Stored().selectedAddress;
    PortSession port(link);
    if (!port.Opened())
        return port.Result();
    link.SendCommand68(selected, ProtocolFunction::LinkOpen);
    QuorAdapterFunction adapters(core, link);
    for (int k = 1; k <= ViewRecord::kEditable; ++k)
        if (const CommandResult entry = adapters.GetQuorAdapterData(static_cast<BYTE>(k), selected, texts[k - 1]); !entry.Succeeded())
            return entry;
    return CommandResult::Ok();
}

void ComWirelessAdapterView::Commit()
{
    // The entries go to the device they were read from, before a new
    // selection is taken over (the two are never edited together).
    _bstr_t texts[12];
    if (EntriesToWrite(texts, L"Commit01") == Edits::ToWrite) {
        ICoreServices& core = Core();
        const CommandResult result = QuorAdapterFunction(core, core.GetLink()).SetQuorAdapterData(Stored().selectedAddress, texts);
        if (result.Succeeded())
            Wrote();
        else
            ShowWriteFailure(result, L"Commit01", {{56, L"Commit02"}, {42, L"Commit03"}, {43, L"Commit04"}, {5, L"Commit05"}, {6, L"Commit06"}},
                             L"Commit07");
    }
    std::lock_guard<std::mutex> guard(m_lock);
    m_stored = m_edited;
}
