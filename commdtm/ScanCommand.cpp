#include "ScanCommand.h"

#include "BaseException.h"
#include "CommandResult.h"
#include "DongleFunction.h"
#include "ExceptionLogging.h"
#include "ICoreServices.h"
#include "ProtocolFunction.h"
#include "ProtocolIds.h"

#include <algorithm>
#include <list>
#include <string>
#include <utility>
#include <vector>

namespace {

const wchar_t* const kChannel = L"Address";
const LONG kInformation = 1;
const LONG kConfigured = 5;
// A serial scan asks the addresses 1 to this one.
const BYTE kLastScanned = 32;

_bstr_t Decimal(unsigned value) { return _bstr_t(std::to_wstring(value).c_str()); }

void Message(ICoreServices& core, const wchar_t* key)
{
    core.ShowDialog(kInformation, CommandResult::Translate(L"ScanCommandExecute01"), CommandResult::Translate(key), 0, 0);
}

// A child of the channel as the project holds it.
struct Child {
    _bstr_t tag;
    BYTE address;
    std::wstring caption;
};

std::vector<Child> Children(ICoreServices& core)
{
    std::list<_bstr_t> tags;
    core.GetChildren(kChannel, tags);
    std::vector<Child> children;
    for (const _bstr_t& tag : tags)
        children.push_back({tag, core.GetDeviceAddressForSysTag(tag), core.GetDeviceCaptionForSysTag(tag).str()});
    return children;
}

// Whether a child at the address holds that recognition: the same sensor.
bool Holds(const std::vector<Child>& children, BYTE address, const _bstr_t& caption)
{
    return std::any_of(children.begin(), children.end(), [&](const Child& c) { return c.address == address && c.caption == caption.str(); });
}

// What the scan says of a child it keeps: the child's system tag, then the
// key's text with its placeholders filled in one pass (a sensor's text
// that looks like a placeholder stays as it is).
_bstr_t Note(const Child& child, const wchar_t* key, const _bstr_t& detail = L"")
{
    const std::wstring text = CommandResult::Translate(key).str();
    const std::pair<std::wstring, std::wstring> values[] = {
        {L"{address}", std::to_wstring(child.address)}, {L"{caption}", child.caption}, {L"{detail}", detail.str()}};
    std::wstring filled = child.tag.str() + L" ";
    for (std::size_t at = 0; at < text.size();) {
        const auto value = std::find_if(std::begin(values), std::end(values), [&](const auto& v) { return text.compare(at, v.first.size(), v.first) == 0; });
        if (value != std::end(values)) {
            filled += value->second;
            at += value->first.size();
        } else {
            filled += text[at++];
        }
    }
    return _bstr_t(filled.c_str());
}

// A note for each child at the address.
void Tell(std::vector<_bstr_t>& notes, const std::vector<Child>& children, BYTE address, const wchar_t* key, const _bstr_t& detail = L"")
{
    for (const Child& child : children)
        if (child.address == address)
            notes.push_back(Note(child, key, detail));
}

// The notes in one message, a line each.
void Say(ICoreServices& core, const std::vector<_bstr_t>& notes)
{
    if (notes.empty())
        return;
    std::wstring text;
    for (const _bstr_t& note : notes)
        text += (text.empty() ? L"" : L"\n") + note.str();
    core.ShowDialog(kInformation, CommandResult::Translate(L"ScanCommandExecute01"), _bstr_t(text.c_str()), 0, 0);
}

} // namespace

_bstr_t ScanCommand::ChildDocument(LONG connectionType)
{
    const wchar_t* name = L"Zel MB Serial Sensor";
    const wchar_t* category = L"Modbus over Serial Line";
    const wchar_t* protocol = kProtocolIdModbusSerial;
    if (connectionType == 20) {
        name = L"Zel MB Wireless Sensor";
        category = L"Zigbee";
        protocol = kProtocolIdZigbee;
    } else if (connectionType == 30) {
        name = L"BT Wireless Sensor";
        category = L"Bluetooth";
        protocol = kProtocolIdBluetooth;
    }
    std::wstring text = L"<?xml version='1.0' encoding='utf-8'?>";
    text += L"<FDT xmlns='x-schema:DTMInitSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>\t";
    text += L"<fdt:DtmDeviceType deviceTypeInformation=''>\t";
    text += std::wstring(L"<fdt:VersionInformation name='") + name +
            L"' version='1.6.1' vendor='Talvoren Brisvik AG' date='2015-09-24'/>\t";
    text += L"<fdt:SupportedLanguages>\t<fdt:LanguageId languageId='1033'/>\t</fdt:SupportedLanguages>\t";
    text += std::wstring(L"<fdt:BusCategories>\t<fdt:BusCategory busCategory='") + protocol + L"' busCategoryName='" + category + L"'>\t";
    text += L"<fdt:CommunicationTypeEntry communicationType='required'/>\t</fdt:BusCategory>\t</fdt:BusCategories>\t";
    text += L"</fdt:DtmDeviceType>\t</FDT>";
    return _bstr_t(text.c_str());
}

void ScanCommand::Execute(ICoreServices& core)
{
    if (core.GetDtmState() != kConfigured) {
        Message(core, L"ScanCommandExecute08");
        return;
    }
    const LONG type = core.GetConnectionType();
    ProtocolFunction& link = core.GetLink();
    CommandResult result(-1, L"initialize");
    bool opened = false;
    bool found = false;
    bool failed = false;
    _bstr_t wrongAnswer;
    try {
        // Inside the guard: settings that cannot be applied end the scan
        // with its failure message, not silently.
        result = link.OpenAndConfigCommPort();
        opened = result.Succeeded();
        if ((type == 20 || type == 30) && result.Succeeded()) {
            _bstr_t identification;
            result = DongleFunction(core, link).GetDongleData(0x0F, identification);
            if (result.Succeeded()) {
                const std::wstring text = identification.str();
                const wchar_t wanted = type == 20 ? L'S' : L'B';
                if (text.size() < 5 || text[4] != wanted) {
                    Message(core, type == 20 ? L"ScanCommandExecute02" : L"ScanCommandExecute03");
                    link.ClosePort();
                    return;
                }
            }
        }
        core.NotifyAll(22, L"");
        core.NotifyAll(32, L"false");
        // Only a scan that got valid answers replaces what an earlier scan
        // found: a port that cannot be opened, a silent or garbled line or a
        // dongle without a device list leaves the children and the
        // bus-address map as they were.
        if (type == 10 && result.Succeeded())
            found = ScanSerial(core, link, wrongAnswer);
        else if ((type == 20 || type == 30) && result.Succeeded())
            found = ScanWireless(core, link, type);
    } catch (...) {
        LogCaughtException(L"", ZEL_LOCATION());
        failed = true;
    }
    // A DTM shutting down, or a program stopping (its waits on the line
    // given up), stops the scan where it is: it did not finish.
    const bool stopped = core.Stopping() || link.Interrupted();
    if (failed && !stopped)
        Message(core, L"ScanCommandExecute04");
    if (opened)
        link.ClosePort();
    if (!stopped)
        core.SignalProgress(L"Scan finished", 100, false);
    // A line that answered, only wrongly, says what it answered.
    if (!found && !failed && !stopped && wrongAnswer.length() > 0)
        core.ShowDialog(kInformation, CommandResult::Translate(L"ScanCommandExecute01"), wrongAnswer, 0, 0);
    else if (!found && !failed && !stopped)
        Message(core, type == 10 ? L"ScanCommandExecute05" : type == 20 ? L"ScanCommandExecute06" : L"ScanCommandExecute07");
    core.NotifyAll(32, L"true");
    core.NotifyAll(20, L"");
}

bool ScanCommand::ScanSerial(ICoreServices& core, ProtocolFunction& link, _bstr_t& wrongAnswer)
{
    struct Answer {
        BYTE address;
        _bstr_t caption;
    };
    // The project's sensors stay (removing one is the user's choice): one
    // found again, the same recognition at its address, keeps its DTM and
    // its data set; one that is silent, or whose answer is damaged (an
    // exception, a wrong checksum), is kept and said. Only a sensor the
    // project does not hold gets a new DTM.
    const std::vector<Child> children = Children(core);
    std::vector<Answer> answers;
    std::vector<_bstr_t> notes;
    bool answered = false;
    for (BYTE address = 1; address <= kLastScanned; ++address) {
        // A DTM shutting down, or a program stopping, stops its scan at the
        // next address.
        if (core.Stopping() || link.Interrupted())
            return false;
        core.SignalProgress(L"Scanning ...", static_cast<USHORT>(address * 100 / kLastScanned), true);
        _bstr_t caption;
        const CommandResult result = link.GetSensorRecognition(address, caption);
        if (result.Succeeded()) {
            answered = true;
            if (!Holds(children, address, caption)) {
                answers.push_back({address, caption});
                Tell(notes, children, address, L"ScanCommandExecute13", caption);
            }
            continue;
        }
        if (result.code == CommandResult::Silence) {
            Tell(notes, children, address, L"ScanCommandExecute11");
            continue;
        }
        const _bstr_t fault = result.text + L" (E" + _bstr_t(std::to_wstring(result.code).c_str()) + L")";
        if (wrongAnswer.length() == 0)
            wrongAnswer = CommandResult::Translate(L"ScanCommandExecute10") + L" " + Decimal(address) + L": " + fault;
        Tell(notes, children, address, L"ScanCommandExecute09", fault);
    }
    if (!answered)
        return false;
    for (const Child& child : children)
        if (child.address == 0 || child.address > kLastScanned)
            notes.push_back(Note(child, L"ScanCommandExecute12"));
    core.SetBusAddressMap({});
    Say(core, notes);
    for (const Answer& answer : answers) {
        const _bstr_t tag = core.CreateChild(kChannel, ChildDocument(10));
        core.SetDeviceAddressForSysTag(tag, answer.address);
        core.SetDeviceCaptionForSysTag(tag, answer.caption);
    }
    return true;
}

bool ScanCommand::ScanWireless(ICoreServices& core, ProtocolFunction& link, LONG type)
{
    CBinaryData list;
    const DWORD count = link.SendCommand40(list).Succeeded() ? list.GetLength() : 0;
    bool listed = false;
    for (DWORD i = 0; i < count; ++i)
        listed = listed || list.GetData()[i] != 0;
    if (!listed)
        return false;
    // As on the serial line, the project's sensors stay: a device listed
    // again with the same recognition keeps its DTM, one whose recognition
    // fails keeps it too; a device without one gets a new DTM.
    const std::vector<Child> children = Children(core);
    std::vector<_bstr_t> notes;
    std::vector<BYTE> seen;
    std::vector<DeviceTableEntry> map;
    core.SetBusAddressMap(map);
    for (DWORD i = 0; i < count; ++i) {
        if (core.Stopping() || link.Interrupted())
            return true;
        core.SignalProgress(L"Scanning ...", static_cast<USHORT>((i + 1) * 100 / count), true);
        const BYTE device = list.GetData()[i];
        if (device == 0)
            continue;
        seen.push_back(device);
        DeviceTableEntry entry;
        entry.modbusAddress = 1;
        link.GetRfAddress(device, entry.radioAddress);
        entry.deviceByte = device;
        if (type == 20)
            link.GetModbusAddress(device, entry.modbusAddress);
        // In the map before the recognition, which is routed by it.
        map.push_back(entry);
        core.SetBusAddressMap(map);
        _bstr_t caption;
        const CommandResult result = link.GetSensorRecognition(device, caption);
        if (result.Succeeded() && type == 30)
            link.SendBLECommand(device, ProtocolFunction::BleDisconnect);
        const auto here = std::find_if(children.begin(), children.end(), [&](const Child& c) {
            return c.address == device && (!result.Succeeded() || c.caption == caption);
        });
        if (here != children.end()) {
            if (!result.Succeeded())
                Tell(notes, children, device, L"ScanCommandExecute09",
                     result.text + L" (E" + _bstr_t(std::to_wstring(result.code).c_str()) + L")");
            map.back().systemTag = here->tag;
            core.SetBusAddressMap(map);
            continue;
        }
        Tell(notes, children, device, L"ScanCommandExecute13", caption);
        map.back().systemTag = core.CreateChild(kChannel, ChildDocument(type));
        core.SetBusAddressMap(map);
        core.SetDeviceAddressForSysTag(map.back().systemTag, device);
        core.SetDeviceCaptionForSysTag(map.back().systemTag, caption);
    }
    for (const Child& child : children)
        if (std::find(seen.begin(), seen.end(), child.address) == seen.end())
            notes.push_back(Note(child, L"ScanCommandExecute14"));
    Say(core, notes);
    return true;
}
