#include "frame/BusLink.h"

#include "frame/BusCommands.h"
#include "frame/DeviceParameters.h"
#include "frame/DtmCalls.h"
#include "frame/FrameDocuments.h"
#include "frame/FrameError.h"
#include "frame/Interrupted.h"
#include "frame/ModbusDocuments.h"
#include "frame/PageTable.h"

#include "platform/base/text.h"
#include "platform/com/guid.h"
#include "platform/com/guidtext.h"
#include "platform/serial/serial.h"

#include <algorithm>
#include <cwchar>
#include <regex>

namespace frame {

namespace {

// The serial settings page of the communication DTM and its fields.
constexpr long kSettingsPage = 100;
constexpr const wchar_t* kPortField = L"ComPort";
constexpr const wchar_t* kReadTimeoutField = L"TimeOutRead";
constexpr const wchar_t* kWriteTimeoutField = L"TimeOutWrite";
// The line settings, numbered as the port takes them.
constexpr const wchar_t* kBaudField = L"ComBaud";
constexpr const wchar_t* kParityField = L"ComParity";
constexpr const wchar_t* kDataBitsField = L"ComDataBit";
constexpr const wchar_t* kStopBitsField = L"ComStopBit";
constexpr long kApply = 10;
constexpr int kScanFunction = 1;

const struct {
    const wchar_t* name;
    const wchar_t* portType;
    const wchar_t* sensorType;
} kLinks[] = {
    {L"serial", BusLink::kPortDeviceType, BusLink::kSensorDeviceType},
    {L"wireless", L"Zel MB Wireless Port", L"Zel MB Wireless Sensor"},
    {L"bluetooth", BusLink::kBluetoothPortType, L"BT Wireless Sensor"},
};

// A field's value as the view data has it.
std::wstring RawValue(const PageSession::Page& page, const std::wstring& tag)
{
    for (const auto& row : PageTable::Rows({}, page.viewData))
        if (row.tag == tag)
            return row.raw;
    return {};
}

// A field's whole decimal number; false when it holds none.
bool Number(const PageSession::Page& page, const std::wstring& tag, unsigned long& value)
{
    const std::wstring text = RawValue(page, tag);
    wchar_t* end = nullptr;
    value = std::wcstoul(text.c_str(), &end, 10);
    return !text.empty() && *end == L'\0';
}

// The first wrong answer the scan's message names ("... address 1:
// Reading registers failed: wrong checksum in the answer (E25)", the
// address, text and code after its own words): its address and the
// failure as a sensor's status line words it.
bool WrongAnswer(const std::wstring& message, unsigned& address, std::wstring& status)
{
    static const std::wregex kAnswer(L"^.*? ([0-9]+): (.* \\(E[0-9]+\\))$");
    std::wsmatch found;
    if (!std::regex_match(message, found, kAnswer))
        return false;
    address = static_cast<unsigned>(std::wcstoul(found[1].str().c_str(), nullptr, 10));
    status = found[2].str();
    return true;
}

} // namespace

bool BusLink::IsLinkKind(const std::wstring& link)
{
    for (const auto& kind : kLinks)
        if (link == kind.name)
            return true;
    return false;
}

BusLink::BusLink(Frame& frame, const PortChoice& port, unsigned readTimeoutMs, const std::wstring& link)
    : m_frame(frame), m_port(port), m_tag(port.Name()), m_link(link), m_sensorType(kSensorDeviceType), m_since(frame.Events().Entries().size())
{
    const wchar_t* portType = kPortDeviceType;
    for (const auto& kind : kLinks)
        if (link == kind.name) {
            portType = kind.portType;
            m_sensorType = kind.sensorType;
        }
    m_inProject = frame.Tree().Find(m_tag) != nullptr;
    if (m_inProject && !link.empty())
        NeedLinkOf(portType);
    m_portType = m_inProject ? HeldPortType() : portType;
    if (!m_inProject) {
        frame.CreateDtm(kCommProgId, m_tag, portType);
        frame.Events().Print(L"created " + m_tag + L" (" + kCommProgId + L", \"" + portType + L"\")");
    }
    Configure(readTimeoutMs);
}

std::wstring BusLink::HeldPortType() const
{
    return FrameDocuments::DeviceTypeName(DtmCalls(m_frame.Tree().Find(m_tag)->dtm, m_tag).Parameters());
}

void BusLink::NeedLinkOf(const std::wstring& portType) const
{
    // Before anything of it changes: another kind of link would work on
    // the project's DTM with settings and pages that are not its own.
    const std::wstring held = HeldPortType();
    if (held == portType)
        return;
    std::wstring kind;
    for (const auto& k : kLinks)
        if (held == k.portType)
            kind = k.name;
    throw FrameError(L"the project's " + m_tag + L" is " + (kind.empty() ? L"no link the frame knows" : L"a " + kind + L" link") + L" (\"" + held +
                     L"\"), not " + m_link + (kind.empty() ? L"" : L": --link " + kind + L" works on it, as it was scanned"));
}

void BusLink::Configure(unsigned readTimeoutMs)
{
    m_pages = std::make_unique<PageSession>(m_frame, m_tag);
    const bool bluetooth = m_portType == std::wstring(kBluetoothPortType);
    const PageSession::Page shown = m_pages->Show(kSettingsPage, false);
    // Until the settings are applied, the settings page's waits follow the
    // longer of the read time-out asked and the one the settings hold: the
    // link's work in the apply (the port opened, an adapter asked its mode,
    // what an earlier command left owed) takes as long as its own waits.
    unsigned long heldRead = 0, heldWrite = 0;
    if (Number(shown, kReadTimeoutField, heldRead) && Number(shown, kWriteTimeoutField, heldWrite) && heldRead <= 0xFFFFFFFFul &&
        heldWrite <= 0xFFFFFFFFul)
        m_pages->UseLink(LinkBounds(std::max<DWORD>(readTimeoutMs, static_cast<DWORD>(heldRead)), 0, bluetooth)
                             .WithWriteTimeout(static_cast<DWORD>(heldWrite)));
    // The port the command names, listed or not: one that does not open
    // says why when the link goes online.
    m_pages->SetValue(kPortField, m_port.Name(), PageSession::Choices::Any);
    if (readTimeoutMs)
        m_pages->SetValue(kReadTimeoutField, std::to_wstring(readTimeoutMs));
    PageSession::Page applied = m_pages->Action(kApply);
    std::wstring port = RawValue(applied, kPortField);
    if (port != m_port.Name())
        throw FrameError(m_tag + L": the serial settings kept the port \"" + port + L"\" instead of " + m_port.Name());
    unsigned long baud = 0, parity = 0, dataBits = 0, stopBits = 0;
    if (Number(applied, kBaudField, baud) && Number(applied, kParityField, parity) && Number(applied, kDataBitsField, dataBits) &&
        Number(applied, kStopBitsField, stopBits) && baud <= 0xFFFFFFFFul && parity <= 0xFF && dataBits <= 0xFF && stopBits <= 0xFF) {
        m_line.BaudRate = static_cast<DWORD>(baud);
        m_line.Parity = static_cast<BYTE>(parity);
        m_line.ByteSize = static_cast<BYTE>(dataBits);
        m_line.StopBits = static_cast<BYTE>(stopBits);
    }
    m_bounds = LinkBounds(static_cast<DWORD>(std::wcstoul(RawValue(applied, kReadTimeoutField).c_str(), nullptr, 10)),
                          LinkBounds::CharacterMicros(m_line.BaudRate, m_line.ByteSize, m_line.Parity != NOPARITY, m_line.StopBits), bluetooth);
    m_bounds.WithWriteTimeout(static_cast<DWORD>(std::wcstoul(RawValue(applied, kWriteTimeoutField).c_str(), nullptr, 10)));
    m_pages->UseLink(m_bounds);
    m_frame.UseLink(m_tag, m_bounds);
    std::wstring line = m_tag + L": serial port " + m_port.Describe();
    if (readTimeoutMs)
        line += L", read time-out " + RawValue(applied, kReadTimeoutField) + L" ms";
    m_frame.Events().Print(line);
}

void BusLink::GoOnline()
{
    std::size_t from = m_frame.Events().Entries().size();
    try {
        m_frame.ConnectDtm(m_tag);
    } catch (const Interrupted&) {
        throw;
    } catch (const FrameError& e) {
        // When the port does not open or take the settings, the system's
        // reason with the DTM's; otherwise the DTM's own message, when it
        // gave one, is said again.
        if (const std::wstring failure = PortFailure(from); !failure.empty())
            throw FrameError(failure);
        std::wstring text = e.Text();
        std::wstring message = LastMessage(from);
        if (!message.empty())
            text += L" (\"" + message + L"\")";
        throw FrameError(text);
    }
    m_frame.Events().Print(m_tag + L" is online");
}

void BusLink::Scan()
{
    if (m_frame.Tree().Find(m_tag)->online)
        throw FrameError(m_tag + L" is online; a bus scan runs offline");
    GUID guid{};
    CoCreateGuid(&guid);
    std::wstring invokeId = platform::GuidToString(guid);
    std::size_t from = m_frame.Events().Entries().size();
    m_frame.Events().Print(m_tag + L": scanning the bus on " + m_port.Describe());
    // As a frame does, the function is called from the DTM's functions of
    // the phase, read first.
    DtmCalls dtm(m_frame.Dtm(m_tag), m_tag);
    dtm.Functions(L"engineering");
    // The notifications reach the stand-in of the settings page kept open.
    ControlStandIn* standIn = m_frame.StandIn(m_tag);
    if (!standIn)
        throw FrameError(m_tag + L" has no page open to hear the bus scan on");
    const std::size_t notified = standIn->Notifications().size();
    std::vector<std::wstring> before;
    for (const Sensor& sensor : Sensors())
        before.push_back(sensor.systemTag);
    dtm.InvokeFunction(invokeId, FrameDocuments::FunctionCall(kScanFunction));
    // The scan ends with notification 32 "true" and then 20, after its
    // "Scan finished" progress and any message it has for the user; a
    // refusal of the function ends it before it began.
    bool refused = false;
    bool finished = m_frame.RunUntil(
        [&] {
            auto entries = m_frame.Events().Entries();
            for (std::size_t i = from; i < entries.size(); ++i) {
                const auto& e = entries[i];
                if (e.method == L"OnInvokedFunctionFinished" && e.first == invokeId && e.value != VARIANT_TRUE)
                    refused = true;
            }
            auto notes = standIn->Notifications();
            bool enabled = false;
            for (std::size_t i = notified; i < notes.size(); ++i) {
                if (notes[i].kind == 32)
                    enabled = notes[i].text == L"true";
                else if (notes[i].kind == 20 && enabled)
                    return true;
            }
            return refused;
        },
        m_bounds.Scan());
    if (refused)
        throw FrameError(m_tag + L" did not run the bus scan (function " + std::to_wstring(kScanFunction) + L" failed)");
    if (!finished)
        throw FrameError(m_tag + L": the bus scan did not finish within " + LinkBounds::Seconds(m_bounds.Scan()) +
                         L": the line answers too slowly for " + m_bounds.Settings());
    // What the scan says of the sensors the project holds (one kept that
    // did not answer soundly, another sensor at its address) is news: a
    // line per sensor, headed by its system tag. A scan that found sensors
    // put the new ones below the channel, or found those it had again; one
    // that failed or found nothing says why otherwise, and leaves the
    // sensors as they were.
    std::vector<std::wstring> tags;
    bool added = false;
    for (const Sensor& sensor : Sensors()) {
        tags.push_back(sensor.systemTag);
        added = added || std::find(before.begin(), before.end(), sensor.systemTag) == before.end();
    }
    std::vector<std::wstring> news;
    std::wstring failure;
    for (const std::wstring& message : Messages(from)) {
        std::vector<std::wstring> lines = SensorNotes(message, tags);
        if (lines.empty()) {
            failure = message;
            lines = {message};
        }
        news.insert(news.end(), lines.begin(), lines.end());
    }
    if (!added && !failure.empty()) {
        // A port that is no serial line answers nothing, for a reason.
        if (const std::wstring port = PortFailure(from); !port.empty())
            throw FrameError(port);
        // A wrong answer is named as a sensor's page names it.
        unsigned address = 0;
        std::wstring status;
        if (WrongAnswer(failure, address, status))
            throw FrameError(m_tag + L": the bus scan found no sensor: " +
                             BusCommands::NoSensor(L"address " + std::to_wstring(address) + L" on " + m_port.Describe(), status));
        throw FrameError(m_tag + L": the bus scan found no sensor (\"" + failure + L"\")");
    }
    m_notFound.clear();
    for (const std::wstring& line : news) {
        for (const std::wstring& tag : before)
            if (line.rfind(tag + L' ', 0) == 0)
                m_notFound.push_back(tag);
        m_frame.Events().Print(m_tag + L": " + line);
    }
}

bool BusLink::Found(const Sensor& sensor) const
{
    return std::find(m_notFound.begin(), m_notFound.end(), sensor.systemTag) == m_notFound.end();
}

std::vector<std::wstring> BusLink::SensorNotes(const std::wstring& message, const std::vector<std::wstring>& tags)
{
    // "Bus scan: DTM3 at address 3 ...", a line each: without the title.
    const std::size_t titled = message.find(L": ");
    const std::wstring text = titled == std::wstring::npos ? message : message.substr(titled + 2);
    std::vector<std::wstring> lines;
    for (std::size_t at = 0; at <= text.size();) {
        std::size_t end = text.find(L'\n', at);
        if (end == std::wstring::npos)
            end = text.size();
        std::wstring line = text.substr(at, end - at);
        if (!line.empty() && line.back() == L'\r')
            line.pop_back();
        if (std::none_of(tags.begin(), tags.end(), [&](const std::wstring& tag) { return line.rfind(tag + L' ', 0) == 0; }))
            return {};
        lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

std::wstring BusLink::PortFailure(std::size_t from) const
{
    std::wstring line;
    if (const std::string problem = platform::serial::OpenProblem(m_port.Device()); !problem.empty())
        line = m_port.Describe() + L" cannot be opened: " + platform::FromUtf8(problem);
    else if (m_line.BaudRate == 0)
        return {};
    else if (const std::string refused = platform::serial::OpenProblem(m_port.Device(), &m_line); !refused.empty())
        line = m_port.Describe() + L" does not take the serial settings of page 100 (" + LineText() + L"): " + platform::FromUtf8(refused);
    else
        return {};
    if (const std::wstring said = Says(from); !said.empty())
        line += L"; " + said;
    return line;
}

std::wstring BusLink::LineText() const
{
    static const wchar_t* const kParities[] = {L"no", L"odd", L"even", L"mark", L"space"}; // as the port numbers them
    static const wchar_t* const kStopBits[] = {L"1 stop bit", L"1.5 stop bits", L"2 stop bits"};
    std::wstring text = std::to_wstring(m_line.BaudRate) + L" bit/s, ";
    text += m_line.Parity < 5 ? std::wstring(kParities[m_line.Parity]) + L" parity" : L"parity " + std::to_wstring(m_line.Parity);
    text += L", " + std::to_wstring(m_line.ByteSize) + L" data bits, ";
    text += m_line.StopBits < 3 ? std::wstring(kStopBits[m_line.StopBits]) : L"stop bits " + std::to_wstring(m_line.StopBits);
    return text;
}

std::wstring BusLink::Says(std::size_t from) const
{
    std::wstring said;
    auto entries = m_frame.Events().Entries();
    for (std::size_t i = from; i < entries.size(); ++i)
        if (entries[i].method == L"OnErrorMessage" && entries[i].first == m_tag && !ModbusDocuments::IsNotice(entries[i].second))
            said = entries[i].second;
    return said.empty() ? said : m_tag + L" says \"" + BusCommands::OneLine(said) + L"\"";
}

std::vector<std::wstring> BusLink::Messages(std::size_t from) const
{
    std::vector<std::wstring> messages;
    auto entries = m_frame.Events().Entries();
    for (std::size_t i = from; i < entries.size(); ++i)
        if (entries[i].method == L"UserDialog" && entries[i].first == m_tag)
            messages.push_back(EventLog::DialogMessage(entries[i]));
    return messages;
}

std::wstring BusLink::LastMessage(std::size_t from) const
{
    const std::vector<std::wstring> messages = Messages(from);
    return messages.empty() ? std::wstring() : messages.back();
}

std::vector<BusLink::Sensor> BusLink::Sensors() const
{
    std::vector<Sensor> sensors;
    for (Topology::Node* child : m_frame.Tree().Children(m_tag)) {
        Sensor s;
        s.systemTag = child->systemTag;
        std::wstring parameters = DtmCalls(child->dtm, child->systemTag).Parameters();
        s.address = DeviceParameters::BusAddress(parameters);
        s.caption = DeviceParameters::Caption(parameters);
        sensors.push_back(s);
    }
    return sensors;
}

std::wstring BusLink::AddSensor(unsigned address)
{
    const std::wstring tag = m_frame.CreateChildDtm(kSensorProgId, m_tag, kChannel, m_sensorType);
    SetBusAddress(m_frame, tag, address);
    m_frame.Events().Print(tag + L": bus address " + std::to_wstring(address));
    return tag;
}

unsigned BusLink::BusAddress(Frame& frame, const std::wstring& systemTag)
{
    return DeviceParameters::BusAddress(DtmCalls(frame.Dtm(systemTag), systemTag).Parameters());
}

void BusLink::SetBusAddress(Frame& frame, const std::wstring& systemTag, unsigned address)
{
    DtmCalls dtm(frame.Dtm(systemTag), systemTag);
    dtm.SetParameters(DeviceParameters::WithBusAddress(dtm.Parameters(), address));
    unsigned now = DeviceParameters::BusAddress(dtm.Parameters());
    if (now != address)
        throw FrameError(systemTag + L" kept the bus address " + std::to_wstring(now) + L" instead of " + std::to_wstring(address));
}

} // namespace frame
