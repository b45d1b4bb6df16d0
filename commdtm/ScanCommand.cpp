#include "ScanCommand.h"

#include "BaseException.h"
#include "CommandResult.h"
#include "DongleFunction.h"
#include "ExceptionLogging.h"
#include "ICoreServices.h"
#include "ProtocolFunction.h"
#include "ProtocolIds.h"

#include <algorithm>
#include <functional>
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

// How often the scan asks the adapter a query that failed, as the link
// reads a register, and how often it reads a recognition at most.
const int kQueryAttempts = 3;

_bstr_t Decimal(unsigned value) { return _bstr_t(std::to_wstring(value).c_str()); }

// A failure as the scan says it: its text and code.
_bstr_t FailureText(const CommandResult& result) { return result.text + L" (E" + _bstr_t(std::to_wstring(result.code).c_str()) + L")"; }

// A query of the adapter, asked again when it fails (each failure has
// paused already) unless the program stops.
CommandResult Asked(ProtocolFunction& link, const std::function<CommandResult()>& query)
{
    CommandResult result = query();
    for (int attempt = 1; attempt < kQueryAttempts && !result.Succeeded() && !link.Stopped(); ++attempt)
        result = query();
    return result;
}

void Message(ICoreServices& core, const wchar_t* key)
{
    core.ShowDialog(kInformation, CommandResult::Translate(L"ScanCommandExecute01"), CommandResult::Translate(key), 0, 0);
}

// Whether a recognition's two texts read the same, as they do when the
// answer to its first block, come late or twice, was taken for the
// second's: the two blocks are asked one right after the other and their
// answers look alike to the link.
bool HalvesAlike(const std::wstring& caption)
{
    const std::size_t half = caption.size() / 2;
    return caption.size() % 2 == 1 && caption[half] == L' ' && caption.compare(0, half, caption, half + 1, half) == 0;
}

// A sensor's recognition behind an adapter. One whose two texts read the
// same may be made of one block's answer twice, not the sensor's own name:
// it is read again until two readings agree, and readings that never agree
// are a failure. A sound line pays nothing more for a sensor whose texts
// differ.
CommandResult Recognise(ProtocolFunction& link, BYTE address, _bstr_t& caption)
{
    CommandResult last = link.GetSensorRecognition(address, caption);
    if (!last.Succeeded() || !HalvesAlike(caption.str()))
        return last;
    for (int reading = 1; reading < kQueryAttempts; ++reading) {
        _bstr_t again;
        last = link.GetSensorRecognition(address, again);
        if (last.Succeeded() && again.str() == caption.str())
            return last;
        if (last.Succeeded())
            caption = again;
    }
    return last.Succeeded() ? CommandResult::Failure(CommandResult::OutOfStep, L"ScanCommandExecute19") : last;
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
    bool wrongDongle = false;
    // Why a scan that got no valid answer found nothing, when the link
    // answered wrongly or a query failed.
    _bstr_t failure;
    try {
        // Inside the guard: settings that cannot be applied end the scan
        // with its failure message, not silently.
        result = link.OpenAndConfigCommPort();
        opened = result.Succeeded();
        if ((type == 20 || type == 30) && result.Succeeded()) {
            _bstr_t identification;
            result = DongleFunction(core, link).GetDongleData(0x0F, identification);
            const std::wstring text = identification.str();
            const wchar_t wanted = type == 20 ? L'S' : L'B';
            if (!result.Succeeded() && !link.Stopped()) {
                failure = CommandResult::Translate(L"ScanCommandExecute15") + L" " + FailureText(result);
            } else if (result.Succeeded() && (text.size() < 5 || text[4] != wanted)) {
                // The dongle named, so the user knows which one is there.
                wrongDongle = true;
                std::wstring message = CommandResult::Translate(type == 20 ? L"ScanCommandExecute02" : L"ScanCommandExecute03").str();
                const std::wstring::size_type at = message.find(L"{dongle}");
                if (at != std::wstring::npos)
                    message.replace(at, 8, text);
                core.ShowDialog(kInformation, CommandResult::Translate(L"ScanCommandExecute01"), _bstr_t(message.c_str()), 0, 0);
            }
        }
        if (!wrongDongle) {
            core.NotifyAll(22, L"");
            core.NotifyAll(32, L"false");
        }
        // Only a scan that got valid answers replaces what an earlier scan
        // found: a port that cannot be opened, a silent or garbled line or a
        // dongle without a device list leaves the children and the
        // bus-address map as they were.
        if (type == 10 && result.Succeeded())
            found = ScanSerial(core, link, failure);
        else if ((type == 20 || type == 30) && result.Succeeded() && !wrongDongle)
            found = ScanWireless(core, link, type, failure);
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
    // The wrong dongle ends the scan before it began: nothing was scanned,
    // but whoever waits for its end hears it.
    if (!stopped && !wrongDongle)
        core.SignalProgress(L"Scan finished", 100, false);
    // A line that answered, only wrongly, or a query that failed, says so.
    if (!found && !failed && !stopped && !wrongDongle && failure.length() > 0)
        core.ShowDialog(kInformation, CommandResult::Translate(L"ScanCommandExecute01"), failure, 0, 0);
    else if (!found && !failed && !stopped && !wrongDongle)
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
        if (wrongAnswer.length() == 0)
            wrongAnswer = CommandResult::Translate(L"ScanCommandExecute10") + L" " + Decimal(address) + L": " + FailureText(result);
        Tell(notes, children, address, L"ScanCommandExecute09", FailureText(result));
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

bool ScanCommand::ScanWireless(ICoreServices& core, ProtocolFunction& link, LONG type, _bstr_t& failure)
{
    // A list that cannot be read is a failure, not an empty network.
    CBinaryData list;
    const CommandResult listed = Asked(link, [&] {
        list.Clear();
        return link.SendCommand40(list);
    });
    if (!listed.Succeeded()) {
        if (!link.Stopped())
            failure = CommandResult::Translate(L"ScanCommandExecute16") + L" " + FailureText(listed);
        return false;
    }
    const DWORD count = list.GetLength();
    bool anyListed = false;
    for (DWORD i = 0; i < count; ++i)
        anyListed = anyListed || list.GetData()[i] != 0;
    if (!anyListed)
        return false;

    // Each listed device is asked for its radio address and, on the radio
    // link, for the Modbus address the adapter reaches its sensor at (a
    // Bluetooth sensor answers at the one address of its own link), and
    // only then for its recognition, read at that address. Its name comes
    // from its own answers only: a device whose queries failed has none.
    struct Device {
        DeviceTableEntry entry;
        _bstr_t caption;
        CommandResult result;
    };
    const std::vector<DeviceTableEntry> before = core.GetBusAddressMap();
    std::vector<DeviceTableEntry> map;
    std::vector<Device> devices;
    bool recognised = false;
    bool linkUnanswered = false;
    // A scan stopped on its way changes nothing.
    const auto stopped = [&] {
        if (!core.Stopping() && !link.Interrupted())
            return false;
        core.SetBusAddressMap(before);
        return true;
    };
    for (DWORD i = 0; i < count; ++i) {
        if (stopped())
            return false;
        core.SignalProgress(L"Scanning ...", static_cast<USHORT>((i + 1) * 100 / count), true);
        // A device the list names twice is asked once.
        const BYTE byte = list.GetData()[i];
        if (byte == 0 || std::any_of(devices.begin(), devices.end(), [&](const Device& d) { return d.entry.deviceByte == byte; }))
            continue;
        Device device;
        device.entry.deviceByte = byte;
        device.result = Asked(link, [&] { return link.GetRfAddress(byte, device.entry.radioAddress); });
        if (device.result.Succeeded() && type == 20)
            device.result = Asked(link, [&] { return link.GetModbusAddress(byte, device.entry.modbusAddress); });
        if (device.result.Succeeded()) {
            // The reads are routed by the map: it holds the device while it
            // is read, and keeps it once its address is known.
            map.push_back(device.entry);
            core.SetBusAddressMap(map);
            device.result = Recognise(link, byte, device.caption);
            // An adapter that left a disconnect unanswered would leave the
            // next ones unanswered too, each after the adapter's whole time.
            if (device.result.Succeeded() && type == 30 && !linkUnanswered)
                linkUnanswered = ProtocolFunction::LinkCommandUnanswered(link.SendBLECommand(byte, ProtocolFunction::BleDisconnect));
        }
        if (!device.result.Succeeded())
            device.caption = L"";
        recognised = recognised || device.result.Succeeded();
        devices.push_back(device);
    }
    if (stopped())
        return false;
    if (!recognised) {
        // As on the serial line: nothing that answered validly, nothing
        // replaced; the first failure is said.
        core.SetBusAddressMap(before);
        const Device& first = devices.front();
        failure =
            CommandResult::Translate(L"ScanCommandExecute17") + L" " + Decimal(first.entry.deviceByte) + L": " + FailureText(first.result);
        return false;
    }

    // As on the serial line, the project's sensors stay: a device listed
    // again with the same recognition keeps its DTM, one whose queries fail
    // keeps it too; a device without one gets a new DTM, named by its
    // recognition, or without a name when it gave none.
    const std::vector<Child> children = Children(core);
    std::vector<_bstr_t> notes;
    for (Device& device : devices) {
        const BYTE byte = device.entry.deviceByte;
        const bool valid = device.result.Succeeded();
        auto here = std::find_if(children.begin(), children.end(), [&](const Child& c) {
            return c.address == byte && (!valid || c.caption == device.caption.str());
        });
        // One kept without a name takes the name its device now gives.
        if (here == children.end() && valid)
            here = std::find_if(children.begin(), children.end(), [&](const Child& c) { return c.address == byte && c.caption.empty(); });
        if (here != children.end()) {
            device.entry.systemTag = here->tag;
            if (!valid)
                Tell(notes, children, byte, L"ScanCommandExecute09", FailureText(device.result));
            else if (here->caption.empty())
                core.SetDeviceCaptionForSysTag(here->tag, device.caption);
        } else {
            if (valid)
                Tell(notes, children, byte, L"ScanCommandExecute13", device.caption);
            device.entry.systemTag = core.CreateChild(kChannel, ChildDocument(type));
            core.SetDeviceAddressForSysTag(device.entry.systemTag, byte);
            core.SetDeviceCaptionForSysTag(device.entry.systemTag, device.caption);
            if (!valid)
                notes.push_back(Note({device.entry.systemTag, byte, L""}, L"ScanCommandExecute18", FailureText(device.result)));
        }
        for (DeviceTableEntry& entry : map)
            if (entry.deviceByte == byte)
                entry.systemTag = device.entry.systemTag;
    }
    for (const Child& child : children)
        if (std::none_of(devices.begin(), devices.end(), [&](const Device& d) { return d.entry.deviceByte == child.address; }))
            notes.push_back(Note(child, L"ScanCommandExecute14"));
    core.SetBusAddressMap(map);
    Say(core, notes);
    return true;
}
