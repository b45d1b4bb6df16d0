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
#include <set>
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
// reads a register, and how often it reads a device list that names a
// device twice or one the adapter does not know.
const int kQueryAttempts = ProtocolFunction::kQueryAttempts;

// The code of a reply that broke off (or was cut off at the time-out).
const LONG kBrokenOff = 29;

_bstr_t Decimal(unsigned value) { return _bstr_t(std::to_wstring(value).c_str()); }

// A failure as the scan says it: its text and code.
_bstr_t FailureText(const CommandResult& result) { return result.text + L" (E" + _bstr_t(std::to_wstring(result.code).c_str()) + L")"; }

// A query of the adapter, asked again when it fails (each failure has
// paused already) unless the program stops. The adapter's word that it
// knows no such device is asked again too: a reply damaged on its way can
// read as it.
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

// A note for each child at the address but `except`.
void Tell(std::vector<_bstr_t>& notes, const std::vector<Child>& children, BYTE address, const wchar_t* key, const _bstr_t& detail = L"",
          const Child* except = nullptr)
{
    for (const Child& child : children)
        if (child.address == address && &child != except)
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

// A device that answered at an address: its recognition, or, when it gave
// no valid one, why (`result`).
struct Answer {
    BYTE address;
    _bstr_t caption;
    CommandResult result;
};

// Puts what answered at its address into the project, the same on every
// link: the child that holds its recognition keeps it (one kept without a
// name takes the name its device now gives), and every other child there
// is said as kept; a sensor no child holds gets a new DTM, named by its
// recognition, or without a name (said with `namelessKey`) when it gave
// none. The system tag of the child that holds it.
_bstr_t Keep(ICoreServices& core, const std::vector<Child>& children, const Answer& answer, LONG type, const wchar_t* namelessKey,
             std::vector<_bstr_t>& notes)
{
    const BYTE address = answer.address;
    const bool valid = answer.result.Succeeded();
    auto at = [&](const Child& c) { return c.address == address; };
    auto here = std::find_if(children.begin(), children.end(),
                             [&](const Child& c) { return at(c) && (!valid || c.caption == answer.caption.str()); });
    if (here == children.end() && valid)
        here = std::find_if(children.begin(), children.end(), [&](const Child& c) { return at(c) && c.caption.empty(); });
    if (here != children.end()) {
        if (!valid) {
            Tell(notes, children, address, L"ScanCommandExecute09", FailureText(answer.result));
            return here->tag;
        }
        if (here->caption.empty())
            core.SetDeviceCaptionForSysTag(here->tag, answer.caption);
        Tell(notes, children, address, L"ScanCommandExecute19", answer.caption, &*here);
        return here->tag;
    }
    if (valid)
        Tell(notes, children, address, L"ScanCommandExecute13", answer.caption);
    const _bstr_t tag = core.CreateChild(kChannel, ScanCommand::ChildDocument(type));
    core.SetDeviceAddressForSysTag(tag, address);
    core.SetDeviceCaptionForSysTag(tag, valid ? answer.caption : _bstr_t(L""));
    if (!valid)
        notes.push_back(Note({tag, address, L""}, namelessKey, FailureText(answer.result)));
    return tag;
}

// The nonzero bytes of a device list, in order; `twice` when it names one
// more than once.
std::vector<BYTE> Listed(const CBinaryData& list, bool& twice)
{
    std::vector<BYTE> bytes;
    twice = false;
    for (DWORD i = 0; i < list.GetLength(); ++i) {
        const BYTE byte = list.GetData()[i];
        if (byte == 0)
            continue;
        if (std::find(bytes.begin(), bytes.end(), byte) != bytes.end())
            twice = true;
        else
            bytes.push_back(byte);
    }
    return bytes;
}

bool SameList(const CBinaryData& a, const CBinaryData& b)
{
    return a.GetLength() == b.GetLength() && std::equal(a.GetData(), a.GetData() + a.GetLength(), b.GetData());
}

// Whether a failure is what a sensor slower than the read time-out shows
// once its answer was seen late: silence, or a reply cut off at the
// time-out.
bool Slowness(const CommandResult& result) { return result.code == CommandResult::Silence || result.code == kBrokenOff; }

// The failure of an address whose answer came, but only after its time-out.
CommandResult TooLate() { return CommandResult::Failure(CommandResult::Late, L"ProtocolFunctionRead17"); }

// A serial address asked for its recognition as often as its answers
// allow. Silence is no sensor, after one request. A frame of its own, sound
// (the first block's answer, one that came late) or damaged, says a device
// is there (as `there` may say already): it is asked again up to the
// link's attempts, as an address is whose answer was garbled or may have
// been hidden behind another address's or an echo; one that answered
// every attempt, if only with garbage, an echo or another address's frame,
// is there too. The recognition, or the failure that showed the device (an
// answer that came late once names the slowness, not a later silence);
// `heard` gets the addresses of the frames that came meanwhile.
CommandResult AskAddress(ProtocolFunction& link, BYTE address, bool& there, std::set<BYTE>& heard, _bstr_t& caption)
{
    CommandResult result;
    CommandResult cause;
    bool late = false;
    const LONG attempts = link.GetRetryCount();
    LONG answered = 0;
    for (LONG attempt = 0; attempt < attempts && (attempt == 0 || !link.Stopped()); ++attempt) {
        result = link.GetSensorRecognition(address, caption);
        const std::set<BYTE> now = link.TakeAddressesHeard();
        heard.insert(now.begin(), now.end());
        if (result.Succeeded())
            return result;
        const bool its = now.count(address) != 0;
        there = there || its;
        late = late || result.code == CommandResult::Late;
        if (result.code != CommandResult::Silence)
            ++answered;
        if (its || cause.code == -1 || cause.code == CommandResult::Silence)
            cause = result;
        if (!there && result.code == CommandResult::Silence)
            break;
    }
    there = there || (answered == attempts && !link.Stopped());
    if (late && Slowness(cause))
        cause = TooLate();
    return there ? cause : result;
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
    // The project's sensors stay (removing one is the user's choice): one
    // found again, the same recognition at its address, keeps its DTM and
    // its data set; one that is silent, or whose answer is damaged (an
    // exception, a wrong checksum), is kept and said. Only a sensor the
    // project does not hold gets a new DTM.
    //
    // Silence at an address is no sensor, after one request. A device
    // that answered, damaged, late or out of step, is asked again as the
    // link's attempts allow, and one that never answered soundly is kept
    // without a name. An address whose answer came only once the scan had
    // moved on (skipped as late, or met as another address's answer) is
    // asked again once the others are.
    const std::vector<Child> children = Children(core);
    std::vector<Answer> answers;
    std::vector<BYTE> silent;
    // Silent addresses whose answer came after all.
    std::set<BYTE> late;
    bool answered = false;
    bool slowAnswer = false;
    link.TakeAddressesHeard();
    auto ask = [&](BYTE address, bool there) {
        _bstr_t caption;
        std::set<BYTE> heard;
        // Asked again because its answer came after the scan moved on: if
        // it still gives none in time, it is too slow for the time-out.
        const bool cameLate = there;
        CommandResult result = AskAddress(link, address, there, heard, caption);
        if (cameLate && Slowness(result))
            result = TooLate();
        // Only an address asked already can have answered late: an answer
        // from one not asked yet is none of its own.
        for (BYTE from : heard)
            if (std::find(silent.begin(), silent.end(), from) != silent.end())
                late.insert(from);
        // The first wrong answer names why none was valid; a slow sensor's
        // names the time-out, before the stray frames its late answers made
        // of other addresses' answers.
        const bool slow = result.code == CommandResult::Late;
        if (!result.Succeeded() && result.code != CommandResult::Silence && (wrongAnswer.length() == 0 || (slow && !slowAnswer))) {
            wrongAnswer = CommandResult::Translate(L"ScanCommandExecute10") + L" " + Decimal(address) + L": " + FailureText(result);
            slowAnswer = slow;
        }
        if (result.Succeeded() || there)
            answers.push_back({address, caption, result});
        else
            silent.push_back(address);
        answered = answered || result.Succeeded();
    };
    for (BYTE address = 1; address <= kLastScanned; ++address) {
        // A DTM shutting down, or a program stopping, stops its scan at the
        // next address.
        if (core.Stopping() || link.Interrupted())
            return false;
        core.SignalProgress(L"Scanning ...", static_cast<USHORT>(address * 100 / kLastScanned), true);
        ask(address, false);
    }
    // Each asked once more, as a device that is there.
    while (!late.empty() && !core.Stopping() && !link.Interrupted()) {
        const BYTE address = *late.begin();
        late.erase(late.begin());
        silent.erase(std::find(silent.begin(), silent.end(), address));
        ask(address, true);
    }
    if (core.Stopping() || link.Interrupted())
        return false;
    if (!answered)
        return false;

    std::sort(answers.begin(), answers.end(), [](const Answer& a, const Answer& b) { return a.address < b.address; });
    std::vector<_bstr_t> notes;
    for (BYTE address = 1; address <= kLastScanned; ++address) {
        const auto answer = std::find_if(answers.begin(), answers.end(), [&](const Answer& a) { return a.address == address; });
        if (answer == answers.end())
            Tell(notes, children, address, L"ScanCommandExecute11");
        else
            Keep(core, children, *answer, 10, L"ScanCommandExecute21", notes);
    }
    for (const Child& child : children)
        if (child.address == 0 || child.address > kLastScanned)
            notes.push_back(Note(child, L"ScanCommandExecute12"));
    core.SetBusAddressMap({});
    Say(core, notes);
    return true;
}

bool ScanCommand::ScanWireless(ICoreServices& core, ProtocolFunction& link, LONG type, _bstr_t& failure)
{
    // A list that cannot be read is a failure, not an empty network.
    CBinaryData list;
    auto read = [&](CBinaryData& into) {
        const CommandResult listed = Asked(link, [&] {
            into.Clear();
            return link.SendCommand40(into);
        });
        if (!listed.Succeeded() && !link.Stopped())
            failure = CommandResult::Translate(L"ScanCommandExecute16") + L" " + FailureText(listed);
        return listed.Succeeded();
    };
    if (!read(list))
        return false;
    bool twice = false;
    if (Listed(list, twice).empty())
        return false;

    // Each listed device is asked for its radio address and, on the radio
    // link, for the Modbus address the adapter reaches its sensor at (a
    // Bluetooth sensor answers at the one address of its own link), and
    // only then for its recognition, read at that address. Its name comes
    // from its own answers only: a device whose queries failed has none. A
    // device the adapter answers it does not know is not there.
    struct Device {
        DeviceTableEntry entry;
        Answer answer;
        bool unknown = false;
    };
    const std::vector<DeviceTableEntry> before = core.GetBusAddressMap();
    std::vector<DeviceTableEntry> map;
    std::vector<Device> devices;
    bool linkUnanswered = false;
    // A scan stopped on its way changes nothing.
    const auto stopped = [&] {
        if (!core.Stopping() && !link.Interrupted())
            return false;
        core.SetBusAddressMap(before);
        return true;
    };
    const auto asked = [&](BYTE byte) {
        return std::find_if(devices.begin(), devices.end(), [&](const Device& d) { return d.entry.deviceByte == byte; });
    };
    // A list that names a device twice, or one the adapter does not know,
    // may have been damaged on its way: it is read again, and taken once
    // two readings agree. A sound list is taken as it came.
    for (int reading = 1;; ++reading) {
        const std::vector<BYTE> bytes = Listed(list, twice);
        const DWORD count = list.GetLength();
        for (DWORD i = 0; i < count; ++i) {
            if (stopped())
                return false;
            // Each entry of the first reading, empty ones included.
            if (reading == 1)
                core.SignalProgress(L"Scanning ...", static_cast<USHORT>((i + 1) * 100 / count), true);
            const BYTE byte = list.GetData()[i];
            if (byte == 0 || asked(byte) != devices.end())
                continue;
            Device device;
            device.entry.deviceByte = byte;
            device.answer.address = byte;
            CommandResult& result = device.answer.result;
            result = Asked(link, [&] { return link.GetRfAddress(byte, device.entry.radioAddress); });
            if (result.Succeeded() && type == 20)
                result = Asked(link, [&] { return link.GetModbusAddress(byte, device.entry.modbusAddress); });
            device.unknown = result.code == ProtocolFunction::kNoRadioAddress || result.code == ProtocolFunction::kNoDeviceBehind;
            if (result.Succeeded()) {
                // The reads are routed by the map: it holds the device while it
                // is read, and keeps it once its address is known.
                map.push_back(device.entry);
                core.SetBusAddressMap(map);
                result = link.GetSensorRecognition(byte, device.answer.caption);
                // Each device recognised is disconnected, an answer lost on
                // the way asked for again; an adapter that left both attempts
                // of a disconnect unanswered would leave the next ones
                // unanswered too, each after the adapter's whole time.
                if (result.Succeeded() && type == 30 && !linkUnanswered)
                    linkUnanswered = ProtocolFunction::LinkCommandUnanswered(link.SendBLECommand(byte, ProtocolFunction::BleDisconnect));
            }
            if (!result.Succeeded())
                device.answer.caption = L"";
            devices.push_back(device);
        }
        const bool doubtful = twice || std::any_of(bytes.begin(), bytes.end(), [&](BYTE b) { return asked(b)->unknown; });
        if (!doubtful && reading == 1)
            break;
        if (stopped())
            return false;
        CBinaryData again;
        if (reading == kQueryAttempts || !read(again)) {
            if (reading == kQueryAttempts)
                failure = CommandResult::Translate(L"ScanCommandExecute22");
            core.SetBusAddressMap(before);
            return false;
        }
        const bool agreed = SameList(again, list);
        list = again;
        if (agreed)
            break;
    }
    if (stopped())
        return false;
    // What the list took names: the devices there, in its order.
    std::vector<Device> there;
    std::vector<BYTE> unknown;
    for (BYTE byte : Listed(list, twice)) {
        const auto device = asked(byte);
        if (device->unknown)
            unknown.push_back(byte);
        else
            there.push_back(*device);
    }
    const auto gone = [&](const DeviceTableEntry& e) {
        return std::none_of(there.begin(), there.end(), [&](const Device& d) { return d.entry.deviceByte == e.deviceByte; });
    };
    map.erase(std::remove_if(map.begin(), map.end(), gone), map.end());
    if (std::none_of(there.begin(), there.end(), [](const Device& d) { return d.answer.result.Succeeded(); })) {
        // As on the serial line: nothing that answered validly, nothing
        // replaced; the first failure is said.
        core.SetBusAddressMap(before);
        const Device& first = there.empty() ? devices.front() : there.front();
        failure = CommandResult::Translate(L"ScanCommandExecute17") + L" " + Decimal(first.entry.deviceByte) + L": " +
                  FailureText(first.answer.result);
        return false;
    }

    // As on the serial line, the project's sensors stay: a device listed
    // again with the same recognition keeps its DTM, one whose queries fail
    // keeps it too; a device without one gets a new DTM, named by its
    // recognition, or without a name when it gave none.
    const std::vector<Child> children = Children(core);
    std::vector<_bstr_t> notes;
    for (Device& device : there) {
        device.entry.systemTag = Keep(core, children, device.answer, type, L"ScanCommandExecute18", notes);
        for (DeviceTableEntry& entry : map)
            if (entry.deviceByte == device.entry.deviceByte)
                entry.systemTag = device.entry.systemTag;
    }
    for (const Child& child : children) {
        if (std::any_of(there.begin(), there.end(), [&](const Device& d) { return d.entry.deviceByte == child.address; }))
            continue;
        const bool known = std::find(unknown.begin(), unknown.end(), child.address) == unknown.end();
        notes.push_back(Note(child, known ? L"ScanCommandExecute14" : L"ScanCommandExecute20"));
    }
    core.SetBusAddressMap(map);
    Say(core, notes);
    return true;
}
