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

namespace {

const wchar_t* const kChannel = L"Address";
const LONG kInformation = 1;
const LONG kConfigured = 5;
// The result code of a recognition that got not a byte back.
const LONG kSilence = 13;

_bstr_t Decimal(unsigned value) { return _bstr_t(std::to_wstring(value).c_str()); }

void Message(ICoreServices& core, const wchar_t* key)
{
    core.ShowDialog(kInformation, CommandResult::Translate(L"ScanCommandExecute01"), CommandResult::Translate(key), 0, 0);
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

void ScanCommand::ReplaceChildren(ICoreServices& core, const std::vector<_bstr_t>& kept)
{
    std::list<_bstr_t> children;
    core.GetChildren(kChannel, children);
    for (const _bstr_t& tag : children)
        if (std::find(kept.begin(), kept.end(), tag) == kept.end())
            core.DeleteChild(kChannel, tag);
    core.SetBusAddressMap({});
}

bool ScanCommand::ScanSerial(ICoreServices& core, ProtocolFunction& link, _bstr_t& wrongAnswer)
{
    struct Answer {
        BYTE address;
        _bstr_t caption;
    };
    // Where a child of the channel sits: a child whose address gets no
    // valid answer but some answer (a damaged frame, an exception) is
    // there still and stays; only silence at its address removes it.
    std::list<_bstr_t> children;
    core.GetChildren(kChannel, children);
    std::vector<Answer> answers;
    std::vector<_bstr_t> kept;
    std::vector<_bstr_t> notes;
    for (BYTE address = 1; address <= 32; ++address) {
        // A DTM shutting down, or a program stopping, stops its scan at the
        // next address.
        if (core.Stopping() || link.Interrupted())
            return false;
        core.SignalProgress(L"Scanning ...", static_cast<USHORT>(address * 100 / 32), true);
        _bstr_t caption;
        const CommandResult result = link.GetSensorRecognition(address, caption);
        if (result.Succeeded()) {
            answers.push_back({address, caption});
            continue;
        }
        if (result.code == kSilence)
            continue;
        if (wrongAnswer.length() == 0)
            wrongAnswer = CommandResult::Translate(L"ScanCommandExecute10") + L" " + Decimal(address) + L": " + result.text + L" (E" +
                          _bstr_t(std::to_wstring(result.code).c_str()) + L")";
        for (const _bstr_t& tag : children)
            if (core.GetDeviceAddressForSysTag(tag) == address) {
                kept.push_back(tag);
                notes.push_back(CommandResult::Translate(L"ScanCommandExecute09") + L" " + Decimal(address) + L" (" + result.text + L")");
            }
    }
    if (answers.empty())
        return false;
    ReplaceChildren(core, kept);
    for (const _bstr_t& note : notes)
        core.ShowDialog(kInformation, CommandResult::Translate(L"ScanCommandExecute01"), note, 0, 0);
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
    ReplaceChildren(core);
    std::vector<DeviceTableEntry> map;
    for (DWORD i = 0; i < count; ++i) {
        if (core.Stopping() || link.Interrupted())
            break;
        core.SignalProgress(L"Scanning ...", static_cast<USHORT>((i + 1) * 100 / count), true);
        const BYTE device = list.GetData()[i];
        if (device == 0)
            continue;
        DeviceTableEntry entry;
        entry.modbusAddress = 1;
        entry.systemTag = core.CreateChild(kChannel, ChildDocument(type));
        link.GetRfAddress(device, entry.radioAddress);
        entry.deviceByte = device;
        if (type == 20)
            link.GetModbusAddress(device, entry.modbusAddress);
        map.push_back(entry);
        core.SetBusAddressMap(map);
        _bstr_t caption;
        if (link.GetSensorRecognition(device, caption).Succeeded() && type == 30)
            link.SendBLECommand(device, ProtocolFunction::BleDisconnect);
        core.SetDeviceAddressForSysTag(entry.systemTag, device);
        core.SetDeviceCaptionForSysTag(entry.systemTag, caption);
    }
    return true;
}
