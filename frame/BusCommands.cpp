#include "frame/BusCommands.h"

#include "frame/ChannelClient.h"
#include "frame/FrameError.h"
#include "frame/PageTable.h"

#include <cwchar>

namespace frame {

namespace {

constexpr long kNoSensorPage = 9000;
constexpr long kApply = 10;

std::wstring Hex(std::uint16_t v)
{
    wchar_t text[8];
    std::swprintf(text, 8, L"0x%04X", v);
    return text;
}

std::wstring Where(const PortChoice& port, unsigned address)
{
    return L"address " + std::to_wstring(address) + L" on " + port.Describe();
}

} // namespace

void BusCommands::Scan(const PortChoice& port, unsigned readTimeoutMs)
{
    if (!m_frame.Project().Exists())
        Print(L"a new project in " + m_frame.Project().Folder());
    m_frame.OpenProject();
    BusLink link(m_frame, port, readTimeoutMs);
    link.Scan();
    std::vector<BusLink::Sensor> sensors = link.Sensors();
    Print(L"scan of " + port.Describe() + L": " + std::to_wstring(sensors.size()) + (sensors.size() == 1 ? L" sensor" : L" sensors"));
    Data(SensorLines(sensors));
    m_frame.SaveProject();
    Print(L"saved the project in " + m_frame.Project().Folder());
}

void BusCommands::Read(const PortChoice& port, unsigned readTimeoutMs, unsigned address, unsigned registerNumber, unsigned count)
{
    UseProjectFor(port);
    BusLink link(m_frame, port, readTimeoutMs);
    link.GoOnline();
    ChannelClient client(m_frame, link.Tag());
    client.Connect(address);
    std::vector<std::uint16_t> values = client.Read(registerNumber, count);
    client.Disconnect();
    Print(L"read " + std::to_wstring(count) + (count == 1 ? L" register" : L" registers") + L" from " + std::to_wstring(registerNumber) +
          L" at " + Where(port, address) + L":");
    Print(L"  register  hex     decimal");
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::wstring number = std::to_wstring(registerNumber + i);
        Data(L"  " + number + std::wstring(10 - std::min<std::size_t>(number.size(), 9), L' ') + Hex(values[i]) + L"  " +
              std::to_wstring(values[i]));
    }
}

void BusCommands::Write(const PortChoice& port, unsigned readTimeoutMs, unsigned address, unsigned registerNumber,
                        const std::vector<std::uint16_t>& values)
{
    UseProjectFor(port);
    BusLink link(m_frame, port, readTimeoutMs);
    link.GoOnline();
    ChannelClient client(m_frame, link.Tag());
    client.Connect(address);
    client.Write(registerNumber, values);
    client.Disconnect();
    std::wstring line = L"wrote " + std::to_wstring(values.size()) + (values.size() == 1 ? L" register" : L" registers") + L" from " +
                        std::to_wstring(registerNumber) + L" at " + Where(port, address) + L":";
    for (std::uint16_t v : values)
        line += L" " + Hex(v);
    Print(line);
}

void BusCommands::Show(const PortChoice& port, unsigned readTimeoutMs, unsigned address, long page)
{
    UseProjectFor(port);
    BusLink link(m_frame, port, readTimeoutMs);
    std::wstring sensor = link.AddSensor(address);
    m_frame.ConnectDtm(sensor);
    PageSession pages(m_frame, sensor);
    PageSession::Page shown = pages.Show(page);
    if (shown.noSensor) {
        // As the control would: the no-sensor page.
        Print(PageLines(L"page " + std::to_wstring(kNoSensorPage) + L" of " + sensor + L" (" + Where(port, address) + L"):",
                        pages.Show(kNoSensorPage, false)));
        NeedSensor(shown, Where(port, address));
    }
    Print(L"page " + std::to_wstring(page) + L" of " + sensor + L" (" + Where(port, address) + L"):");
    Data(PageLines({}, shown));
}

void BusCommands::Set(const PortChoice& port, unsigned readTimeoutMs, unsigned address, long page, const std::wstring& field,
                      const std::wstring& value)
{
    UseProjectFor(port);
    BusLink link(m_frame, port, readTimeoutMs);
    std::wstring sensor = link.AddSensor(address);
    m_frame.ConnectDtm(sensor);
    PageSession pages(m_frame, sensor);
    PageSession::Page shown = pages.Show(page);
    NeedSensor(shown, Where(port, address));
    std::wstring before = FieldValue(shown, field);
    pages.SetValue(field, value);
    PageSession::Page applied = pages.Action(kApply);
    NeedSensor(applied, Where(port, address));
    // A password is never printed.
    const bool secret = PageTable::IsPasswordField(shown.layout, field);
    const std::wstring shownValue = secret ? L"***" : value;
    Print(L"set \"" + field + L"\" of page " + std::to_wstring(page) + L" of " + sensor + L" (" + Where(port, address) + L") to \"" +
          shownValue + L"\" (it showed \"" + (secret ? L"" : before) + L"\") and applied it; read back:");
    Data(PageLines({}, applied));
    Data(L"\"" + field + L"\" is now \"" + (secret ? std::wstring() : FieldValue(applied, field)) + L"\"");
}

void BusCommands::UseProjectFor(const PortChoice& port)
{
    // A scan keeps the port's communication DTM in the project: the other
    // commands work through that one (and save nothing of it).
    if (!m_frame.Tree().Find(port.Name()) && m_frame.ProjectHolds(port.Name()))
        m_frame.OpenProject();
}

std::vector<std::wstring> BusCommands::SensorLines(const std::vector<BusLink::Sensor>& sensors)
{
    std::vector<std::wstring> lines;
    for (const auto& s : sensors)
        lines.push_back(L"  " + s.systemTag + L"  address " + std::to_wstring(s.address) + L"  \"" + s.caption + L"\"");
    return lines;
}

std::vector<std::wstring> BusCommands::PageLines(const std::wstring& heading, const PageSession::Page& page)
{
    std::vector<std::wstring> lines;
    if (!heading.empty())
        lines.push_back(heading);
    for (const auto& line : PageTable::Lines(PageTable::Rows(page.layout, page.viewData)))
        lines.push_back(L"  " + line);
    if (!page.status.empty())
        lines.push_back(L"  status: " + page.status);
    return lines;
}

std::wstring BusCommands::FieldValue(const PageSession::Page& page, const std::wstring& field)
{
    for (const auto& row : PageTable::Rows(page.layout, page.viewData))
        if (!row.caption && row.tag == field)
            return row.value;
    return {};
}

void BusCommands::NeedSensor(const PageSession::Page& page, const std::wstring& sensor)
{
    if (page.noSensor)
        throw FrameError(L"no sensor answers at " + sensor);
}

} // namespace frame
