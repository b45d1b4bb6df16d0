/*
 * Edits the serial line settings and finds the ports to choose from. m_coreRecord holds the
 * settings applied last and m_edited the user's changes; m_lock guards both, the reset choice and
 * the port lists. Discard probes the ports, may choose one itself, notes its converter, has a
 * wireless adapter's mode checked and then drops the edits. Commit copies the edits back, after
 * filling in the defaults when a reset was chosen. Notifications and publishing are done with the
 * lock released.
 */
#include "ComSettingsView.h"

#include "CollectDeviceProperty.h"
#include "DongleFunction.h"
#include "ICoreServices.h"
#include "LanguageSupport.h"
#include "ProtocolFunction.h"
#include "ReturnKey.h"
#include "UILayoutDescription.h"
#include "ViewData.h"
#include "ViewManager.h"

#include "platform/base/files.h"
#include "platform/kernel/clock.h"
#include "platform/serial/portenumerator.h"
#include "platform/serial/setupapi.h"
#include "platform/ui/winuser.h"

#include <utility>

namespace {

_bstr_t Text(const wchar_t* key) { return CLanguageSupport::GetInstance()->GetText(key); }

bool Contains(const std::wstring& text, const std::wstring& part) { return text.find(part) != std::wstring::npos; }

std::wstring PortText(unsigned n) { return L"COM" + std::to_wstring(n); }
// The parentheses close the number: "(COM1)" is not found in "USB Serial Port (COM12)", while a
// bare "COM1" would be.
std::wstring PortMark(unsigned n) { return L"(" + PortText(n) + L")"; }

bool Same(const _bstr_t& a, const _bstr_t& b) { return a.str() == b.str(); }

const wchar_t* const kPowerCable = L"Zel USB Power Cable";

// The fields of the page but the reset choice, in the order of the layout:
// the record's text, the unit, whether the line of a wireless adapter sets
// it, the tooltip and the number under which the record checks it (0: not
// checked).
struct Field {
    const wchar_t* tag;
    // A pointer to member lets one loop compare, show and set the same field in both m_edited and
    // m_coreRecord.
    _bstr_t ComSettingsRecord::*member;
    const wchar_t* unit;
    bool line;
    const wchar_t* tooltip;
    int check;
};
// The loops that compare, show and store all run over this table. A new row also needs a control
// with the same tag in GetAppLayout.
const Field kFields[] = {
    {L"ComPort", &ComSettingsRecord::Port, L"", false, L"ComSettingsViewGetAppLayout02Tooltip", 0},
    {L"ComBaud", &ComSettingsRecord::BaudRate, L"bit/s", true, L"ComSettingsViewGetAppLayout03Tooltip", 1},
    {L"ComParity", &ComSettingsRecord::Parity, L"", true, L"ComSettingsViewGetAppLayout12Tooltip", 2},
    {L"ComDataBit", &ComSettingsRecord::DataBits, L"", true, L"ComSettingsViewGetAppLayout16Tooltip", 3},
    {L"ComStopBit", &ComSettingsRecord::StopBits, L"", true, L"ComSettingsViewGetAppLayout17Tooltip", 4},
    {L"TimeOutRead", &ComSettingsRecord::ReadTimeout, L"ms", false, L"ComSettingsViewGetAppLayout18Tooltip", 6},
    {L"TimeOutWrite", &ComSettingsRecord::WriteTimeout, L"ms", false, L"ComSettingsViewGetAppLayout19Tooltip", 7},
};

} // namespace

// Both reset values start as "s", so no reset is pending when the page opens.
ComSettingsView::ComSettingsView(ViewManager& views)
    : AbstractView(views), m_coreRecord(views.Core().GetComSettings()), m_edited(m_coreRecord),
      m_connectionType(views.Core().GetConnectionType()), m_savedReset(L"s"), m_reset(L"s")
{
}

ComSettingsView::~ComSettingsView() = default;

bool ComSettingsView::EntryNamesPort(const std::wstring& entry, const std::wstring& port)
{
    // Without the check for an empty port the search would be for "()", which says nothing about a
    // port.
    return !port.empty() && Contains(entry, L"(" + port + L")");
}

std::vector<std::wstring> ComSettingsView::PortList()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_portList;
}

ComSettingsRecord ComSettingsView::EditedRecord()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_edited;
}

_bstr_t ComSettingsView::GetAppLayout()
{
    const std::vector<std::wstring> ports = PortList();
    CUILayoutDescription layout;
    layout.AddGenericView(ViewManager::kComSettings, 0, false, 0);
    layout.AddCaptionControl(101, Text(L"ComSettingsViewGetAppLayout01"));
    layout.AddComboBoxControl(102, L"ComPort", Text(L"ComSettingsViewGetAppLayout02"), false);
    layout.SetOverwriteSize(270, 0);
    // The first entry carries the value COM0, which Discard takes as no port chosen yet. Before
    // the first reading the list is empty and front() must not be called.
    layout.AddChoice(ports.empty() ? _bstr_t(L"") : _bstr_t(ports.front().c_str()), L"COM0");
    for (unsigned n = 0; n <= 255; ++n)
        for (const std::wstring& entry : ports)
            if (Contains(entry, PortMark(n)))
                layout.AddChoice(entry.c_str(), PortText(n).c_str());
    layout.AddComboBoxControl(103, L"ComBaud", Text(L"ComSettingsViewGetAppLayout03"), false);
    for (const wchar_t* baud : {L"1200", L"2400", L"4800", L"9600", L"19200", L"38400", L"57600", L"115200"})
        layout.AddChoice(baud, baud);
    layout.AddCaptionControl(104, Text(L"ComSettingsViewGetAppLayout11"));
    layout.AddComboBoxControl(105, L"ComParity", Text(L"ComSettingsViewGetAppLayout12"), false);
    layout.AddChoice(Text(L"ComSettingsViewGetAppLayout13"), L"0");
    layout.AddChoice(Text(L"ComSettingsViewGetAppLayout14"), L"1");
    layout.AddChoice(Text(L"ComSettingsViewGetAppLayout15"), L"2");
    layout.AddComboBoxControl(106, L"ComDataBit", Text(L"ComSettingsViewGetAppLayout16"), false);
    layout.AddChoice(L"8", L"8");
    layout.AddComboBoxControl(107, L"ComStopBit", Text(L"ComSettingsViewGetAppLayout17"), false);
    // The values are the Win32 codes, not the number of bits: 0 is one stop bit, 1 is one and a
    // half, 2 is two.
    layout.AddChoice(L"1", L"0");
    layout.AddChoice(L"1.5", L"1");
    layout.AddChoice(L"2", L"2");
    layout.AddTextControl(108, L"TimeOutRead", Text(L"ComSettingsViewGetAppLayout18"), 0, false);
    layout.AddTextControl(109, L"TimeOutWrite", Text(L"ComSettingsViewGetAppLayout19"), 0, false);
    layout.AddCaptionControl(110, Text(L"ComSettingsViewGetAppLayout21"));
    layout.AddComboBoxControl(111, L"ComReset", Text(L"ComSettingsViewGetAppLayout22"), false);
    layout.AddChoice(Text(L"ComSettingsViewGetAppLayout23"), L"s");
    layout.AddChoice(Text(L"ComSettingsViewGetAppLayout24"), L"r");
    return layout.GetXml();
}

// Types 20 and 30 are the wireless converters. For them the rows of kFields marked `line` (baud
// rate, parity, data bits, stop bits) are shown but cannot be changed.
bool ComSettingsView::LineSetByAdapter() const { return m_connectionType == 20 || m_connectionType == 30; }

// Needs m_lock held by the caller. A pending reset is not counted here, because Editable has to
// tell the two apart.
bool ComSettingsView::Modified() const
{
    for (const Field& field : kFields)
        if (!Same(m_edited.*field.member, m_coreRecord.*field.member))
            return true;
    return false;
}

// Edits and a reset exclude each other. Once a field differs from the stored one the reset choice
// is disabled, and once the reset choice is "r" the fields are disabled until it is back at "s". A
// tag that is not known is not editable, which is how OnValueChange refuses it. The caller holds
// m_lock.
bool ComSettingsView::Editable(const std::wstring& tag) const
{
    if (tag == L"ComReset")
        return !Modified();
    const bool resetting = m_reset != m_savedReset;
    for (const Field& field : kFields)
        if (tag == field.tag)
            return !resetting && !(field.line && LineSetByAdapter());
    return false;
}

bool ComSettingsView::UpdateViewData()
{
    CViewData data;
    bool modified = false;
    {
        // One lock for all the fields, so that the values, their enabled state and the modified
        // mark belong to the same moment.
        std::lock_guard<std::mutex> guard(m_lock);
        for (const Field& field : kFields) {
            const bool changed = !Same(m_edited.*field.member, m_coreRecord.*field.member);
            data.AddControlData(field.tag, m_edited.*field.member, field.unit, Editable(field.tag), changed);
            data.SetTooltip(Text(field.tooltip));
        }
        const bool resetting = m_reset != m_savedReset;
        data.AddControlData(L"ComReset", m_reset.c_str(), L"", Editable(L"ComReset"), resetting);
        data.SetTooltip(Text(L"ComSettingsViewGetAppLayout22Tooltip"));
        modified = Modified() || resetting;
    }
    ICoreServices& host = m_views.Core();
    host.NotifyAll(14, data.GetXml());
    host.NotifyAll(30, modified ? L"true" : L"false");
    return true;
}

bool ComSettingsView::OnValueChange(const _bstr_t& tag, const _bstr_t& value)
{
    const bool enter = ReturnPressedSinceLastLook();
    const std::wstring name = tag.str();
    const _bstr_t copy(value.str().c_str());
    bool stored = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Only a field the page shows enabled takes a value, and no number
        // the line or a later load of the data set would refuse.
        if (Editable(name)) {
            if (name == L"ComReset") {
                m_reset = copy.str();
                stored = true;
            }
            for (const Field& field : kFields)
                if (name == field.tag && !(field.check && ComSettingsRecord::FieldError(field.check, copy))) {
                    m_edited.*field.member = copy;
                    stored = true;
                }
        }
    }
    if (stored)
        UpdateViewData();
    // A choice moves the focus on to the apply button; a typed time-out
    // only when it was confirmed with Return.
    if ((stored && name != L"TimeOutRead" && name != L"TimeOutWrite") || enter)
        FocusApply();
    return stored;
}

// Port and Converter are left alone, so a reset does not lose the chosen port. For a connection
// type other than 10, 20 or 30 the record stays as it is.
void ComSettingsView::ApplyDefaults(ComSettingsRecord& record) const
{
    if (m_connectionType != 10 && m_connectionType != 20 && m_connectionType != 30)
        return;
    const ComSettingsRecord defaults(m_connectionType);
    record.BaudRate = defaults.BaudRate;
    record.Parity = defaults.Parity;
    record.DataBits = defaults.DataBits;
    record.StopBits = defaults.StopBits;
    record.ReadTimeout = defaults.ReadTimeout;
    record.WriteTimeout = defaults.WriteTimeout;
}

void ComSettingsView::Commit()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The defaults must be in m_edited before it is copied to m_coreRecord below. The choice
        // then falls back to "s", so the next apply does not reset again.
        if (m_reset != m_savedReset) {
            ApplyDefaults(m_edited);
            m_reset = L"s";
        }
        m_coreRecord = m_edited;
        m_savedReset = m_reset;
        m_coreRecord.SetChanged();
    }
    m_views.Core().PublishSettings();
}

void ComSettingsView::CollectFtdiPortNames(std::list<std::wstring>& names)
{
    // The vendor library of these converters knows its own devices only.
    constexpr unsigned kFtdiVendor = 0x0403;
    // Devices without a port number are skipped. The text is put together in the form
    // "<description> (COM5)", so that PortMark finds it just as it finds a friendly name.
    for (const platform::UsbSerialDevice& device : platform::GetPortEnumerator()->UsbSerialDevices())
        if (device.comPort != 0 && device.vendorId == kFtdiVendor)
            names.push_back(device.description + L" (COM" + std::to_wstring(device.comPort) + L")");
}

void ComSettingsView::Discard()
{
    ICoreServices& host = m_views.Core();
    // This "true" is matched by the "false" on the method's last line. There is no return in
    // between, and one added later would have to send it too.
    host.NotifyAll(60, L"true");
    host.NotifyAll(60, L"70");

    std::list<_bstr_t> collected;
    // The friendly name of a serial port normally holds its number, as in "USB Serial Port
    // (COM3)"; this ties names to the ports probed below.
    CollectDeviceProperty(SPDRP_FRIENDLYNAME, collected);
    std::vector<std::wstring> names;
    for (const _bstr_t& name : collected)
        names.push_back(name.str());

    // Has to stay the first entry, since GetAppLayout gives the front of the list the value COM0.
    std::vector<std::wstring> ports{L"select ..."};
    const std::wstring typeName = m_connectionType == 10   ? L"Serial"
                                  : m_connectionType == 20 ? L"Wireless Converter MB"
                                  : m_connectionType == 30 ? L"Wireless Converter BT"
                                                           : L"";
    std::list<std::wstring> ftdi;
    // The converters' own descriptions are wanted only for a direct serial connection with at
    // least one device under the general name. One such name is enough, as the call collects all
    // of them.
    if (m_connectionType == 10)
        for (const std::wstring& name : names)
            if (Contains(name, L"USB Serial Port")) {
                CollectFtdiPortNames(ftdi);
                break;
            }
    host.NotifyAll(60, L"100");

    for (unsigned n = 1; n <= 256; ++n) {
        // The prefix is needed from COM10 upwards; without it Windows opens only COM1 to COM9 by
        // name.
        const std::wstring device = L"\\\\.\\" + PortText(n);
        // A serial port cannot be shared, so one that is open at this moment, in this program or
        // another, fails here and is left out of the list.
        HANDLE probe = CreateFileW(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (probe == INVALID_HANDLE_VALUE)
            continue;
        CloseHandle(probe);
        const std::wstring mark = PortMark(n);
        const std::wstring* name = nullptr;
        for (const std::wstring& candidate : names)
            if (Contains(candidate, mark)) {
                name = &candidate;
                break;
            }
        if (!name) {
            ports.push_back(PortText(n));
            continue;
        }
        // Type 10 takes every named port except the wireless converters, while 20 and 30 take only
        // their own kind: "Wireless Converter BT (COM4)" is listed for 30 but not for 10 or 20.
        // Other types list no named port.
        bool listed = false;
        if (m_connectionType == 10)
            listed = !Contains(*name, L"Wireless Converter");
        else if (m_connectionType == 20 || m_connectionType == 30)
            listed = Contains(*name, typeName);
        if (!listed)
            continue;
        // The general name gives way to the converter's own description on the same port: with a
        // device described as "Nano-485" on COM5, "USB Serial Port (COM5)" becomes "Nano-485
        // (COM5)". The recognition at the end of this method depends on that text.
        std::wstring entry = *name;
        if (Contains(entry, L"USB Serial Port"))
            for (const std::wstring& converter : ftdi)
                if (Contains(converter, mark))
                    entry = converter;
        ports.push_back(entry);
    }

    bool changed = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_edited.Port.str() != L"COM0") {
            // A port already chosen stays as it is; the flag is set all the same, so the settings
            // are published in this case too.
            changed = true;
        } else {
            // No port chosen yet: the power cable first, else a port of the
            // connection type's kind, the lowest port number winning.
            for (const std::wstring& wanted : {std::wstring(kPowerCable), typeName}) {
                if (wanted.empty())
                    continue;
                for (unsigned n = 1; n <= 256 && !changed; ++n)
                    for (const std::wstring& entry : ports)
                        if (Contains(entry, wanted) && Contains(entry, PortMark(n))) {
                            // The choice goes into m_coreRecord and reaches m_edited with the copy
                            // further down.
                            m_coreRecord.Port = PortText(n).c_str();
                            m_coreRecord.SetChanged();
                            changed = true;
                            break;
                        }
                if (changed)
                    break;
            }
        }
    }
    if (changed)
        host.PublishSettings();

    // Done after the choice above, so that a port picked just now gets its converter text as well.
    // When no entry names the port, Converter keeps its earlier text.
    bool described = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        const std::wstring port = m_coreRecord.Port.str();
        for (const std::wstring& entry : ports)
            if (EntryNamesPort(entry, port)) {
                m_coreRecord.Converter = entry.c_str();
                m_coreRecord.SetChanged();
                described = true;
                break;
            }
    }
    if (described)
        host.PublishSettings();

    // Called with the lock released, because CheckAdapterMode takes it itself.
    if (m_connectionType == 20 || m_connectionType == 30)
        CheckAdapterMode();

    std::wstring recognised;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The ports are choices inside the layout, so a changed list reaches the control only with
        // a new layout. OnAction looks at the flag after this method.
        if (ports != m_previousPortList)
            m_views.SetSendLayout(true);
        m_previousPortList = ports;
        m_portList = ports;
        // The user's edits and a pending reset are dropped here, after all the probing.
        m_edited = m_coreRecord;
        m_reset = m_savedReset;
        if (m_connectionType == 10)
            for (const std::wstring& entry : ports)
                if (EntryNamesPort(entry, m_edited.Port.str())) {
                    recognised = entry;
                    break;
                }
    }
    // Filled for connection type 10 only. Every row whose text occurs in the name sends its
    // identification, so the loop has no break.
    if (!recognised.empty()) {
        const std::pair<const wchar_t*, LONG> converters[] = {
            {L"Nano-485", 1}, {L"Serial Cable", 1}, {L"Power Cable", 2}, {L"COM485 Plus4", 3}};
        for (const auto& [text, kind] : converters)
            if (Contains(recognised, text))
                m_views.SendIdentification(kind);
    }
    host.NotifyAll(60, L"false");
}

// Asks a wireless adapter for its mode and switches it when it is not the one wanted. The port is
// closed once, and only if the opening here succeeded: before the wait after a switch, otherwise
// at the end.
void ComSettingsView::CheckAdapterMode()
{
    ICoreServices& host = m_views.Core();
    ProtocolFunction& link = host.GetLink();
    // Before a port is chosen there is no adapter to ask, and no port whose
    // failure to open is worth a message.
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!ComSettingsRecord::IsPortName(m_coreRecord.Port) && !link.IsPortOpen())
            return;
    }
    // A failed opening does not end the check: the requests below are judged by their own results,
    // and this one only decides about closing.
    const CommandResult opened = link.OpenAndConfigCommPort();
    // Switching the mode restarts the adapter: the page waits for it.
    const auto waitForRestart = [&](DWORD stepMs) {
        // A hundred steps of 50 ms make 5 seconds, of 70 ms 7 seconds. The calling thread is
        // blocked for that time, and the step number goes out as progress.
        for (int step = 1; step <= 100; ++step) {
            host.NotifyAll(60, std::to_wstring(step).c_str());
            Sleep(stepMs);
        }
    };
    bool switched = false;
    if (m_connectionType == 20) {
        CBinaryData reply;
        // The first byte of the reply to argument 0 is compared with 0x10, and only a different
        // one leads to the second command. The length is tested before the byte is read, so a
        // failed or empty reply changes nothing.
        if (link.SendCommand48(0, reply).Succeeded() && reply.GetLength() > 0 && reply.GetData()[0] != 0x10) {
            link.SendCommand48(0x10, reply);
            switched = true;
            if (opened.Succeeded())
                link.ClosePort();
            waitForRestart(50);
        }
    } else if (m_connectionType == 30) {
        _bstr_t data;
        // An adapter whose entry 15 cannot be read or lacks this text is not asked for its mode
        // and stays as it is.
        if (DongleFunction(host, link).GetDongleData(15, data).Succeeded() && Contains(data.str(), L"TNVGB")) {
            CBinaryData reply;
            if (link.SendCommand3C(0, reply).Succeeded() && reply.GetLength() > 0 && reply.GetData()[0] != 1) {
                link.SendCommand3C(1, reply);
                switched = true;
                if (opened.Succeeded())
                    link.ClosePort();
                waitForRestart(70);
            }
        }
    }
    // After a switch the port has already been closed above, and `switched` prevents a second
    // closing.
    if (!switched && opened.Succeeded())
        link.ClosePort();
}
