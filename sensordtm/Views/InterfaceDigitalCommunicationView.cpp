/*
 * Reads, edits and writes the sensor's bus address, baud rate and character format over Modbus.
 * ReadRecord fills a sensor record and an edit record alike, OnValueChange alters the edit record,
 * and a field counts as changed while the two differ. WriteRecord sends one group per apply,
 * either address, baud or format, because each of them can change how the sensor is reached. Rule
 * decides what may be edited, for display, input and writing alike. Records and limits are shared
 * under the page's lock and used as copies, so no lock is held during bus traffic. After a baud or
 * format change on a serial line, the next ReadRecord takes over the written values instead of
 * asking the sensor.
 */
#include "InterfaceDigitalCommunicationView.h"

#include "AutoLock.h"
#include "Conversions.h"
#include "FileHandler.h"
#include "IDeviceCore.h"
#include "IDeviceCorePageServices.h"
#include "LanguageSupport.h"
#include "ReturnKey.h"
#include "SensorIdentity.h"
#include "StrictConversions.h"
#include "UILayoutDescription.h"
#include "ViewData.h"
#include "ViewManager.h"

#include "platform/kernel/clock.h"
#include "platform/ui/winuser.h"

#include <algorithm>

namespace {


constexpr int kAddressRegister = 4096;
constexpr int kAddressLimitsRegister = 4098;
constexpr int kBaudRegister = 4102;
constexpr int kBaudLimitsRegister = 4104;
constexpr int kFormatRegister = 4108;

constexpr ULONG kParity1 = 0x10000;
constexpr ULONG kParity2 = 0x20000;
constexpr ULONG kTwoStopBits = 0x400;
// Set in every format word this page writes, whatever the word read held.
constexpr ULONG kFormatAlways = 0x1;

constexpr ULONG kHighestModbusAddress = 247;
// The position in this table is the value of the baud register, so the order must stay: index 3 is
// 9600.
const wchar_t* const kBaudRates[] = {L"1200", L"2400", L"4800", L"9600", L"19200", L"38400", L"57600", L"115200"};
constexpr ULONG kBaudIndexes = sizeof kBaudRates / sizeof kBaudRates[0];

constexpr LONG kDeviceTypeSerial = 0;

_bstr_t T(const wchar_t* number) { return TranslateText(_bstr_t(L"InterfaceDigitalCommViewGetAppLayout") + _bstr_t(number)); }
_bstr_t W(const wchar_t* number) { return TranslateText(_bstr_t(L"InterfaceDigitalCommViewWriteRecord") + _bstr_t(number)); }

// Takes the index as text, as the record holds it: "3" gives "9600". An index outside the table,
// or an empty text, gives an empty caption.
_bstr_t BaudCaption(const _bstr_t& index)
{
    for (ULONG i = 0; i < kBaudIndexes; ++i)
        if (index == CConversions::from_uint(i))
            return kBaudRates[i];
    return L"";
}

// Must pair tags and texts as ParityChoices does; text 14 belongs to tag "2" and text 15 to tag
// "1".
_bstr_t ParityCaption(const _bstr_t& parity)
{
    if (parity == L"0")
        return T(L"13");
    if (parity == L"1")
        return T(L"15");
    if (parity == L"2")
        return T(L"14");
    return L"";
}

InterfacePageKit::Choices ParityChoices() { return {{T(L"13"), L"0"}, {T(L"14"), L"2"}, {T(L"15"), L"1"}}; }
InterfacePageKit::Choices DataBitChoices() { return {{L"8", L"8"}}; }
// The tag for one stop bit is "0", not "1". ReadRecord, WriteRecord and ExportDocumentation all
// rely on this coding.
InterfacePageKit::Choices StopBitChoices() { return {{L"1", L"0"}, {L"2", L"2"}}; }

// Compares the three edited texts and leaves formatWord out, so bits the page does not show never
// count as an edit.
bool FormatChanged(const InterfaceDigitalCommunicationRecord& e, const InterfaceDigitalCommunicationRecord& r)
{
    return e.parity != r.parity || e.dataBits != r.dataBits || e.stopBits != r.stopBits;
}

} // namespace

InterfaceDigitalCommunicationView::InterfaceDigitalCommunicationView(ViewManager& viewManager)
    : AbstractView(viewManager), m_modbus(viewManager.GetCore())
{
}

InterfaceDigitalCommunicationView::~InterfaceDigitalCommunicationView() = default;

// Limits of 0 to 255 give the choices 1 to 247. If the low limit lies above the high one, the list
// is empty and no address can be chosen.
InterfacePageKit::Choices InterfaceDigitalCommunicationView::AddressChoices(const Limits& limits)
{
    // A sensor may report any range; a line has 247 addresses.
    InterfacePageKit::Choices choices;
    const ULONG high = std::min(limits.highAddress, kHighestModbusAddress);
    for (ULONG n = std::max<ULONG>(limits.lowAddress, 1); n <= high; ++n)
        choices.emplace_back(CConversions::from_uint(n), CConversions::from_uint(n));
    return choices;
}

InterfacePageKit::Choices InterfaceDigitalCommunicationView::BaudChoices(const Limits& limits)
{
    InterfacePageKit::Choices choices;
    // Keeps the loop inside kBaudRates whatever the sensor reports: limits of 2 to 20 become 2 to
    // 7, which offers 4800 to 115200.
    const ULONG high = std::min(limits.highBaud, kBaudIndexes - 1);
    for (ULONG i = limits.lowBaud; i <= high; ++i)
        choices.emplace_back(kBaudRates[i], CConversions::from_uint(i));
    return choices;
}

// Copies both records and the limits under one lock, so that a caller compares values belonging to
// the same moment.
InterfaceDigitalCommunicationView::Snapshot InterfaceDigitalCommunicationView::Take()
{
    CAutoLock lock(m_lock);
    return {m_sensorRec, m_editRec, m_limits};
}

// Each group is enabled only while the other two are unchanged. With a new address pending, baud
// and format are locked but the address stays editable, so it can be set back to free the others.
// The choice lists are those of GetAppLayout, so what is offered and what is accepted agree.
EditRule InterfaceDigitalCommunicationView::Rule(const Snapshot& s) const
{
    const bool editor = InterfacePageKit::IsEditor(m_viewManager.GetSensorIdentityCopy().operatorLevel);
    const auto& e = s.edit;
    const auto& r = s.sensor;
    const bool address = e.address != r.address;
    const bool baud = e.baud != r.baud;
    const bool format = FormatChanged(e, r);
    EditRule rule;
    rule.AddChoice(L"diDivAddr", editor && !baud && !format, InterfacePageKit::Tags(AddressChoices(s.limits)), T(L"02"));
    rule.AddChoice(L"diBaud", editor && !address && !format, InterfacePageKit::Tags(BaudChoices(s.limits)), T(L"03"));
    const bool formatEnabled = editor && !address && !baud;
    rule.AddChoice(L"diParity", formatEnabled, InterfacePageKit::Tags(ParityChoices()), T(L"12"));
    rule.AddChoice(L"diData", formatEnabled, InterfacePageKit::Tags(DataBitChoices()), T(L"16"));
    rule.AddChoice(L"diStop", formatEnabled, InterfacePageKit::Tags(StopBitChoices()), T(L"17"));
    return rule;
}

bool InterfaceDigitalCommunicationView::UpdateViewData()
{
    const Snapshot s = Take();
    const EditRule rule = Rule(s);
    CViewData viewData;
    bool modified = false;
    // Marks a field as changed when its edit differs from the sensor's value, and gathers these
    // marks in modified, which goes out as "true" or "false" after the view data.
    auto add = [&](const wchar_t* tag, const _bstr_t& edit, const _bstr_t& sensor, const _bstr_t& unit, const wchar_t* tooltip) {
        const bool changed = edit != sensor;
        modified = modified || changed;
        viewData.AddControlData(tag, edit, unit, rule.IsEnabled(tag), changed);
        viewData.SetTooltip(T(tooltip));
    };
    add(L"diDivAddr", s.edit.address, s.sensor.address, L"", L"02Tooltip");
    add(L"diBaud", s.edit.baud, s.sensor.baud, s.edit.baudUnit, L"03Tooltip");
    add(L"diParity", s.edit.parity, s.sensor.parity, L"", L"12Tooltip");
    add(L"diData", s.edit.dataBits, s.sensor.dataBits, L"", L"16Tooltip");
    add(L"diStop", s.edit.stopBits, s.sensor.stopBits, L"", L"17Tooltip");
    Notify(14, viewData.GetXml());
    Notify(30, modified ? L"true" : L"false");
    return true;
}

bool InterfaceDigitalCommunicationView::OnValueChange(const _bstr_t& tag, const _bstr_t& value)
{
    const bool enter = ReturnPressedSinceLastLook();
    // The rule is built from a fresh snapshot, so edits already pending count when the new value
    // is judged.
    const bool taken = TakesEdit([&] { return Rule(Take()); }, tag, value);
    if (taken) {
        {
            CAutoLock lock(m_lock);
            auto& e = m_editRec;
            // The last branch takes every remaining tag as the stop bits. A field added to Rule
            // needs its own branch here, or its value would land in stopBits.
            _bstr_t* field = tag == L"diDivAddr" ? &e.address
                             : tag == L"diBaud"  ? &e.baud
                             : tag == L"diParity" ? &e.parity
                             : tag == L"diData"  ? &e.dataBits
                                                 : &e.stopBits;
            *field = value;
        }
        // Runs after the lock's scope has ended and takes its own snapshot. One edit can enable or
        // disable other fields, so the whole page is sent again.
        UpdateViewData();
    }
    // Every field is a choice: a stored value moves the focus on as well.
    if (enter || taken)
        FocusApply();
    return taken;
}

bool InterfaceDigitalCommunicationView::ReadRecord()
{
    if (m_lineChanged) {
        // Read at the old settings the sensor would seem gone: what was
        // written is what it holds.
        m_lineChanged = false;
        CAutoLock lock(m_lock);
        // Works for the format too because WriteRecord put the new word into the edit record. The
        // flag is cleared above, so this shortcut serves a single read; the one after it goes to
        // the sensor again.
        m_sensorRec = m_editRec;
        return true;
    }
    // Starts from the current values, so that a read failing halfway keeps the old ones for
    // whatever was not reached.
    Snapshot s = Take();
    Limits& limits = s.limits;
    InterfaceDigitalCommunicationRecord& r = s.sensor;
    CBaseException failure;
    try {
        // Four registers hold two longs, the low limit first and then the high one; the baud
        // limits follow the same pattern.
        ModbusData data = m_modbus.ReadRegisters(kAddressLimitsRegister, 4);
        limits.lowAddress = static_cast<ULONG>(data.GetLong());
        limits.highAddress = static_cast<ULONG>(data.GetLong());
        data = m_modbus.ReadRegisters(kBaudLimitsRegister, 4);
        limits.lowBaud = static_cast<ULONG>(data.GetLong());
        limits.highBaud = static_cast<ULONG>(data.GetLong());
        r.address = CConversions::from_uint(static_cast<ULONG>(m_modbus.ReadRegisters(kAddressRegister, 2).GetLong()));
        r.baud = CConversions::from_uint(static_cast<ULONG>(m_modbus.ReadRegisters(kBaudRegister, 2).GetLong()));
        r.baudUnit = L"bit/s";
        r.formatWord = static_cast<ULONG>(m_modbus.ReadRegisters(kFormatRegister, 2).GetLong());
        // The bit for parity "2" is tested first and wins if both are set. For example, 0x20401
        // gives parity "2" and stop bits "2", while 0x1 gives "0" for both.
        r.parity = (r.formatWord & kParity2) ? L"2" : (r.formatWord & kParity1) ? L"1" : L"0";
        // Not taken from the word: the page knows 8 data bits as its single choice.
        r.dataBits = L"8";
        r.stopBits = (r.formatWord & kTwoStopBits) ? L"2" : L"0";
    } catch (...) {
        failure = ConvertCaughtException(ZEL_LOCATION());
    }
    {
        CAutoLock lock(m_lock);
        m_limits = limits;
        m_sensorRec = r;
        // Pending edits are dropped here, also after a failed read; the failure itself is reported
        // by EndRead.
        m_editRec = r;
    }
    return EndRead(failure);
}

bool InterfaceDigitalCommunicationView::WriteRecord()
{
    const Snapshot s = Take();
    const auto& e = s.edit;
    const auto& r = s.sensor;
    // Collects only the fields that differ, so an unchanged value is not checked even if it lies
    // outside the choices.
    std::vector<std::pair<_bstr_t, _bstr_t>> edits;
    for (const auto& [tag, edit, sensor] : {std::tuple{L"diDivAddr", e.address, r.address}, std::tuple{L"diBaud", e.baud, r.baud},
                                            std::tuple{L"diParity", e.parity, r.parity}, std::tuple{L"diData", e.dataBits, r.dataBits},
                                            std::tuple{L"diStop", e.stopBits, r.stopBits}})
        if (edit != sensor)
            edits.emplace_back(tag, edit);
    // Comes before any bus traffic. Edits in two groups would disable each other in Rule, which is
    // why the chain below can handle one group and stop.
    if (const auto refusal = Rule(s).FirstRefusal(edits)) {
        ReportRefusal(*refusal);
        return false;
    }

    IDeviceCore* core = GetCore();
    CBaseException failure;
    try {
        auto writeLong = [&](int reg, ULONG value, const std::vector<const wchar_t*>& tags) {
            InterfacePageKit::WriteBlocks(m_modbus, {InterfacePageKit::LongBlock(reg, value, tags)});
        };
        bool written = true;
        if (e.address != r.address) {
            const ULONG address = StrictConversions::ToUnsigned(e.address);
            writeLong(kAddressRegister, address, {L"diDivAddr"});
            // The sensor answers at its new address from now on.
            m_modbus.Disconnect();
            IDeviceCorePageServices& services = PageServicesOf(core);
            // Set between Disconnect and Connect, so the connection is opened again with the new
            // address in place. The cast to BYTE loses nothing because the choices end at 247.
            services.SetSlaveAddress(static_cast<BYTE>(address));
            services.PublishBusInformation();
            m_modbus.Connect();
            core->ShowUserMessage(IDeviceCore::kMessageInformation, W(L"01"), W(L"02"));
        } else if (e.baud != r.baud) {
            writeLong(kBaudRegister, StrictConversions::ToUnsigned(e.baud), {L"diBaud"});
            // On a serial line the port has to follow; the DTM cannot.
            m_lineChanged = core->GetDeviceTypeIndex() == kDeviceTypeSerial;
            if (m_lineChanged)
                core->ShowUserMessage(IDeviceCore::kMessageExclamation, W(L"01"), W(L"03"));
        } else if (FormatChanged(e, r)) {
            // Clears the bits the page owns and keeps all others as read. For example, 0x20401
            // changed to parity "1" and one stop bit is cleared to 0x1 and written as 0x10001.
            ULONG word = r.formatWord & ~(kParity1 | kParity2 | kTwoStopBits);
            word |= e.parity == L"2" ? kParity2 : e.parity == L"1" ? kParity1 : 0;
            word |= e.stopBits == L"2" ? kTwoStopBits : 0;
            // Names the fields behind this write. Data bits are missing because they have no bits
            // in the word.
            std::vector<const wchar_t*> owners;
            if (e.parity != r.parity)
                owners.push_back(L"diParity");
            if (e.stopBits != r.stopBits)
                owners.push_back(L"diStop");
            writeLong(kFormatRegister, word | kFormatAlways, owners);
            m_lineChanged = core->GetDeviceTypeIndex() == kDeviceTypeSerial;
            {
                CAutoLock lock(m_lock);
                // ReadRecord may copy the edit record over the sensor record next; without this
                // line the old word would come back and be the base of the next format change.
                m_editRec.formatWord = word | kFormatAlways;
            }
            // One line for each setting that changed, followed by the closing text.
            _bstr_t text;
            if (e.parity != r.parity)
                text += W(L"04") + _bstr_t(L"\n");
            if (e.dataBits != r.dataBits)
                text += W(L"05") + _bstr_t(L"\n");
            if (e.stopBits != r.stopBits)
                text += W(L"06") + _bstr_t(L"\n");
            core->ShowUserMessage(IDeviceCore::kMessageExclamation, W(L"01"), text + W(L"07"));
        } else {
            written = false;
        }
        // Only a sensor that was given new settings needs the time to take them.
        if (written)
            Settle();
    } catch (...) {
        // A failure anywhere above also skips Settle. The records still differ then, so the edit
        // remains pending.
        failure = ConvertCaughtException(ZEL_LOCATION());
    }
    return ProcessModbusError(failure);
}

// Blocks the calling thread for kSettleSteps times kSettleStepMs milliseconds, reporting each step
// as progress between a "true" and a "false".
void InterfaceDigitalCommunicationView::Settle()
{
    Progress(L"true");
    Progress(L"0");
    for (int step = 1; step <= kSettleSteps; ++step) {
        Sleep(kSettleStepMs);
        Progress(CConversions::from_uint(static_cast<ULONG>(step)));
    }
    Progress(L"false");
}

_bstr_t InterfaceDigitalCommunicationView::GetAppLayout()
{
    // Address and baud lists depend on the limits as last read, so a layout built before a read
    // shows the earlier range.
    const Limits limits = Take().limits;
    CUILayoutDescription layout;
    layout.AddGenericView(kViewId, 0, false, 0);
    // Adds the choices right after their combo box, each with the caption shown and the tag that
    // comes back as the value.
    auto combo = [&](ULONG id, const wchar_t* tag, const wchar_t* label, const InterfacePageKit::Choices& choices) {
        layout.AddComboBoxControl(id, tag, T(label), false);
        for (const auto& [caption, choiceTag] : choices)
            layout.AddChoice(caption, choiceTag);
    };
    layout.AddCaptionControl(2101, T(L"01"));
    combo(2102, L"diDivAddr", L"02", AddressChoices(limits));
    combo(2103, L"diBaud", L"03", BaudChoices(limits));
    layout.AddCaptionControl(2110, T(L"11"));
    combo(2111, L"diParity", L"12", ParityChoices());
    combo(2112, L"diData", L"16", DataBitChoices());
    combo(2113, L"diStop", L"17", StopBitChoices());
    return layout.GetXml();
}

void InterfaceDigitalCommunicationView::ExportDocumentation(FileHandler& report)
{
    if (m_viewManager.GetSensorIdentityCopy().generation != L"M")
        return;
    // Refreshes the values first, which also discards pending edits. The result is not checked:
    // after a failure the report shows what the records then hold.
    ReadRecord();
    const InterfaceDigitalCommunicationRecord r = Take().sensor;
    const _bstr_t page = T(L"01") + _bstr_t(L": ");
    const _bstr_t tab = L"\t";
    report.WriteLine(page + T(L"02") + tab + r.address, false);
    report.WriteLine(page + T(L"03") + tab + BaudCaption(r.baud) + tab + r.baudUnit, false);
    report.WriteLine(page + T(L"12") + tab + ParityCaption(r.parity), false);
    report.WriteLine(page + T(L"16") + tab + r.dataBits, false);
    // Turns the stop bit tag into the number of bits: "0" is printed as 1. With any other tag,
    // such as an empty one, the row is left out.
    if (r.stopBits == L"0" || r.stopBits == L"2")
        report.WriteLine(page + T(L"17") + tab + (r.stopBits == L"0" ? L"1" : L"2"), false);
    report.WriteLine(L"", false);
}
