/*
 * Finds the radio adapters that carry the marker and updates the firmware of the chosen one.
 * Discard polls the address list, filters and describes each adapter, and stores addresses and
 * descriptions as parallel lists. GetAppLayout and OfferedChoices build the choices from those
 * lists with the address in decimal as the tag, and Commit turns the tag back into the address. An
 * address that fails a required step is dropped without ending the search.
 */
#include "FwUpdateWirelessAdapterView.h"

#include "Conversions.h"
#include "DeviceTableEntry.h"
#include "ICoreServices.h"
#include "PortSession.h"
#include "ProtocolFunction.h"
#include "QuorAdapterFunction.h"
#include "UILayoutDescription.h"
#include "ViewManager.h"

const wchar_t* const FwUpdateWirelessAdapterView::kMarker = L"KD2MS";

namespace {

// One key for all adapters, so the remembered path does not depend on which of them is chosen.
const wchar_t* const kSettingsKey = L"fwQuorAdapterKVR2G";

// Gives the number as text, 17 as "17", which Commit parses back in base 10.
_bstr_t Decimal(BYTE value) { return std::to_wstring(value).c_str(); }

} // namespace

FwUpdateWirelessAdapterView::FwUpdateWirelessAdapterView(ViewManager& views)
    : FirmwarePage(views, L"FwUpdateWirelessAdapterView"), m_link(views.Core().GetLink())
{
    m_stored.choice = L"select";
    m_edited = m_stored;
}

FwUpdateWirelessAdapterView::~FwUpdateWirelessAdapterView() = default;

std::vector<_bstr_t> FwUpdateWirelessAdapterView::OfferedChoices()
{
    std::vector<_bstr_t> choices{L"select"};
    // No filter is needed, since Discard stores only adapters that have passed its checks.
    for (BYTE address : Stored().bytes)
        choices.push_back(Decimal(address));
    return choices;
}

_bstr_t FwUpdateWirelessAdapterView::GetAppLayout()
{
    const FirmwareImage stored = Stored();
    std::vector<std::pair<_bstr_t, _bstr_t>> adapters;
    // Pairs each description with its address by index; the double bound keeps the access inside
    // both lists.
    for (std::size_t i = 0; i < stored.bytes.size() && i < stored.texts.size(); ++i)
        adapters.emplace_back(stored.texts[i], Decimal(stored.bytes[i]));
    CUILayoutDescription layout;
    layout.AddGenericView(kViewId, 0, false, 0);
    layout.AddCaptionControl(451, T(L"GetAppLayout01"));
    AddChoiceAndPath(layout, 452, L"GetAppLayout02", L"GetAppLayout03", adapters, L"GetAppLayout04");
    return layout.GetXml();
}

bool FwUpdateWirelessAdapterView::UpdateViewData()
{
    return SendChoiceAndPath(Stored().choice.str() == L"select", L"GetAppLayout02Tooltip", L"GetAppLayout04Tooltip");
}

bool FwUpdateWirelessAdapterView::OnValueChange(const _bstr_t& tag, const _bstr_t& value) { return ChoiceOrPathChange(tag, value); }

void FwUpdateWirelessAdapterView::Discard()
{
    ICoreServices& core = Core();
    core.NotifyAll(60, L"true");
    core.NotifyAll(60, L"0");
    std::vector<BYTE> found;
    std::vector<_bstr_t> descriptions;
    // No message of the page's own: the list comes out shorter, and the
    // first read that failed is its failure notice.
    CommandResult failure = CommandResult::Ok();
    // Returns whether the step passed and collects a failure in the one variable reported after
    // the loop, so it can be used directly in conditions.
    auto read = [&failure](const CommandResult& result) { return Passed(result, failure); };
    {
        PortSession port(m_link);
        CBinaryData list;
        // Evaluated in order: without an open port no list is requested, and an empty list skips
        // the loop.
        if (read(port.Result()) && read(m_link.SendCommand40(list)) && list.GetLength() > 0) {
            QuorAdapterFunction adapters(core, m_link);
            const DWORD n = list.GetLength();
            for (DWORD i = 0; i < n; ++i) {
                // Sent before any check, so skipped addresses advance the progress too. With four
                // addresses it reports 25, 50, 75 and 100.
                core.NotifyAll(60, std::to_wstring((100 / n) * (i + 1)).c_str());
                const BYTE address = list.GetData()[i];
                if (address == 0)
                    continue;
                // Everything below is this address's own: a Modbus address
                // or a failure of the one before never carries over.
                DeviceTableEntry entry;
                // Without its Modbus address the sensor behind cannot be
                // asked (another's would answer); no device behind it is the
                // adapter's own answer, and the adapter is still one.
                const CommandResult asked = m_link.GetModbusAddress(address, entry.modbusAddress);
                // The code for no device behind is tested first, so that answer never reaches read
                // and is not collected as a failure.
                if (asked.code != ProtocolFunction::kNoDeviceBehind && !read(asked))
                    continue;
                _bstr_t identification;
                // The marker may stand anywhere in the text of entry 15. An adapter without it is
                // skipped without a failure being noted.
                if (!read(adapters.GetQuorAdapterData(15, address, identification)) ||
                    identification.str().find(kMarker) == std::wstring::npos)
                    continue;
                entry.deviceByte = address;
                // The flag tells the table whether the Modbus address was really read; it is false
                // when no device is behind the adapter. The entry is made before the sensor is
                // asked for its recognition, so an adapter dropped further down is registered all
                // the same.
                core.PutDeviceTableEntry(entry, asked.Succeeded());
                _bstr_t description;
                const CommandResult probe = m_link.GetSensorRecognition(address, description);
                if (!probe.Succeeded()) {
                    // Described by its entries only where its sensor answers
                    // that there is none; a request that failed describes
                    // nothing, and the adapter is not offered.
                    if (!ProtocolFunction::NoSensorAnswer(probe, false)) {
                        // Called only to note the failure; the address is skipped either way.
                        read(probe);
                        continue;
                    }
                    _bstr_t e2, e1, e5;
                    // The first entry that fails ends the chain, and the adapter is dropped rather
                    // than offered with a partial description.
                    if (!read(adapters.GetQuorAdapterData(2, address, e2)) || !read(adapters.GetQuorAdapterData(1, address, e1)) ||
                        !read(adapters.GetQuorAdapterData(5, address, e5)))
                        continue;
                    // Entries 2, 1 and 5 reading "A", "B" and "C" give "A: B-C".
                    description = (e2.str() + L": " + e1.str() + L"-" + e5.str()).c_str();
                }
                // Both lists grow together and only here, which keeps address and description at
                // the same index.
                found.push_back(address);
                descriptions.push_back(description);
            }
        }
    }
    ReportReadFailure(failure);
    // Done before m_lock is taken, so the lock covers only the exchange of the results.
    const _bstr_t remembered = ReadRememberedPath(kSettingsKey, kDefaultBinPath);
    core.NotifyAll(60, L"false");
    std::lock_guard<std::mutex> guard(m_lock);
    m_stored.bytes = found;
    m_stored.texts = descriptions;
    m_stored.filePath = remembered;
    // Must come before the assignment below, which makes both images equal. Only the addresses are
    // compared, in their order.
    if (m_edited.bytes != m_stored.bytes)
        m_views.SetSendLayout(true);
    // Replaces unsaved edits, including a path the user has typed, with what was just read.
    m_edited = m_stored;
}

void FwUpdateWirelessAdapterView::Commit()
{
    ApplyChoice(kSettingsKey, 51, [this](const FirmwareImage& edited, LONG& code) {
        // Only offered choices reach here: a radio address in decimal.
        const BYTE address = CConversions::to_byte(edited.choice, 10);
        ICoreServices& core = Core();
        // No port session is open here; the command set gets the link with the port as it stands.
        const CommandResult result = QuorAdapterFunction(core, m_link).MakeQuorAdapterFwUpdate(address, edited.filePath);
        // ApplyChoice receives the code through this reference, since the return value is true
        // whether or not the update succeeded.
        code = result.code;
        ShowResult(result, L"Commit03",
                   {{0, L"Commit04"}, {51, L"Commit05"}, {2, L"Commit07"}, {3, L"Commit08"}, {56, L"Commit09"},
                    {57, L"Commit10"}, {58, L"Commit11"}, {59, L"Commit12"}, {60, L"Commit13"}, {5, L"Commit14"}, {6, L"Commit15"},
                    {12, L"Commit16"}},
                   L"Commit17");
        if (result.Succeeded())
            Done(T(L"Commit04"));
        return true;
    });
}
