#include "frame/Demo.h"

#include "frame/BusCommands.h"
#include "frame/BusLink.h"
#include "frame/ChannelClient.h"
#include "frame/Frame.h"
#include "frame/FrameError.h"
#include "frame/PageSession.h"
#include "frame/PageTable.h"
#include "frame/PortChoice.h"
#include "frame/ProjectFolder.h"
#include "frame/ServerRegistration.h"

#include "platform/base/paths.h"
#include "platform/base/process.h"
#include "platform/base/text.h"

#include <filesystem>
#include <optional>

namespace frame {

namespace {

constexpr long kApply = 10;
// A sensor lets its units be changed from operator level S on; the login is
// the access mask of the level (0x30 for S, low word first) and a password
// in the four registers from 4288.
constexpr unsigned kLoginRegister = 4288;
const std::vector<std::uint16_t> kLoginLevelS{0x0030, 0x0000, 0x0000, 0x0000};

std::wstring W(const std::string& text) { return platform::FromUtf8(text); }
std::string U(const std::wstring& text) { return platform::ToUtf8(text); }

// A unit field with a choice other than its value: (field, new value).
std::pair<std::wstring, std::wstring> ValueToChange(const PageSession::Page& page)
{
    for (const auto& row : PageTable::Rows(page.layout, page.viewData)) {
        if (row.caption || row.tag.size() < 4 || row.tag.compare(row.tag.size() - 4, 4, L"Unit") != 0)
            continue;
        for (const auto& [tag, caption] : row.choices)
            if (tag != row.raw)
                return {row.tag, tag};
    }
    return {};
}

} // namespace

Demo::Demo(FrameOptions options, unsigned readTimeoutMs)
    : m_options(std::move(options)), m_readTimeoutMs(readTimeoutMs ? readTimeoutMs : kReadTimeoutMs)
{
}

void Demo::Print(const std::wstring& line) const
{
    if (m_options.print)
        m_options.print(line);
}

void Demo::Data(const std::wstring& line) const
{
    if (m_options.data)
        m_options.data(line);
    else
        Print(line);
}

void Demo::Run()
{
    // 1. The servers.
    const std::wstring programs = ServerRegistration::ProgramFolder();
    for (const auto& o : ServerRegistration::RegisterAll(programs)) {
        std::wstring file = o.file.substr(o.file.find_last_of(L"/\\") + 1);
        if (FAILED(o.result))
            throw FrameError(L"registering " + file + L" failed: " + FrameError::ResultText(o.result));
        Print(L"registered " + file);
    }

    // 2. The project folder, held before anything in it is touched (a
    // second demo must not clear the project of one that runs): the
    // demo's own starts afresh. The simulator is declared first, so it
    // stops after the frame whatever happens.
    const bool ownFolder = m_options.projectFolder.empty();
    if (ownFolder)
        m_options.projectFolder = W(platform::RootFolder()) + L"/projects/demo";
    platform::ChildProcess simulator;
    std::optional<Frame> frame(std::in_place, m_options);
    frame->HoldProject();
    const ProjectFolder& project = frame->Project();
    if (ownFolder) {
        auto entries = project.ReadIndex();
        if (!entries.empty()) {
            project.WriteIndex({});
            for (const auto& e : entries)
                project.DeleteDataSet(e.dataSetFile);
            Print(L"cleared the earlier demo project in " + m_options.projectFolder);
        }
    } else if (!project.ReadIndex().empty()) {
        throw FrameError(L"the demo makes a project of its own, and " + m_options.projectFolder + L" holds one already");
    }

    // 3. The simulator, and a COM port for it.
    const std::string program = U(programs) + "zelsim";
    // It answers at the pace of the line's baud rate, as a sensor does.
    std::vector<std::string> argv{program, "--line-timing"};
    for (const auto& sensor : kSensors) {
        argv.push_back("--sensor");
        argv.push_back(std::string(sensor[0]) + "@" + sensor[1]);
    }
    std::string pty;
    if (!simulator.Start(argv) || !simulator.ReadLine(pty, 10000) || pty.empty())
        throw FrameError(L"cannot start the simulator " + W(program));
    PortChoice port = PortChoice::Resolve(W(pty));
    std::wstring sensors;
    for (const auto& sensor : kSensors)
        sensors += std::wstring(sensors.empty() ? L"" : L" and ") + W(sensor[0]) + L" at address " + W(sensor[1]);
    Print(L"started the simulator on " + W(pty) + L" with " + sensors + L"; it is " + port.Name() + L" now");

    std::vector<std::wstring> files;
    {
        frame->OpenProject();

        // 4. The bus scan.
        BusLink link(*frame, port, m_readTimeoutMs);
        link.Scan();
        std::vector<BusLink::Sensor> found = link.Sensors();
        Data(L"the scan found " + BusCommands::SensorCount(found, link) + L":");
        for (const auto& line : BusCommands::SensorLines(found, &link))
            Data(line);
        if (found.empty())
            throw FrameError(L"the scan found no sensor on " + port.Describe());

        // 5. The communication DTM online; the first sensor logged in at
        // level S through its channel, as the operator login page does it.
        link.GoOnline();
        {
            ChannelClient client(*frame, link.Tag());
            client.Connect(found.front().address);
            client.Write(kLoginRegister, kLoginLevelS);
            client.Disconnect();
            Print(L"logged in at operator level S at address " + std::to_wstring(found.front().address) + L" (registers " +
                  std::to_wstring(kLoginRegister) + L" to " + std::to_wstring(kLoginRegister + 3) + L"), so units can be changed");
        }

        // 6. Every sensor online, its measured values.
        std::wstring changed;
        for (const auto& sensor : found) {
            frame->ConnectDtm(sensor.systemTag);
            const std::wstring where = sensor.systemTag + L" (address " + std::to_wstring(sensor.address) + L")";
            PageSession pages(*frame, sensor.systemTag);
            pages.UseLink(link.Bounds());
            PageSession::Page page = pages.Show(kPage);
            BusCommands::NeedSensor(page, L"address " + std::to_wstring(sensor.address) + L" on " + port.Describe());
            Data(L"page " + std::to_wstring(kPage) + L" of " + where + L":");
            for (const auto& line : BusCommands::PageLines({}, page))
                Data(line);

            // 7. One value of the first sensor changed, applied and read back.
            if (!changed.empty())
                continue;
            auto [field, value] = ValueToChange(page);
            if (field.empty()) {
                Print(L"page " + std::to_wstring(kPage) + L" of " + where + L" has no unit to change");
                changed = L"-";
                continue;
            }
            std::wstring before = BusCommands::FieldValue(page, field);
            pages.SetValue(field, value);
            PageSession::Page applied = pages.Action(kApply);
            BusCommands::NeedSensor(applied, L"address " + std::to_wstring(sensor.address) + L" on " + port.Describe());
            std::wstring after = BusCommands::FieldValue(applied, field);
            Data(L"changed \"" + field + L"\" of " + where + L" from \"" + before + L"\", applied it and read the page back:");
            for (const auto& line : BusCommands::PageLines({}, applied))
                Data(line);
            if (after == before)
                throw FrameError(where + L" still shows \"" + before + L"\" for \"" + field + L"\" after the change");
            Data(L"\"" + field + L"\" of " + where + L" is now \"" + after + L"\"");
            changed = field;
        }

        // 8. The project.
        frame->SaveProject();
        for (const auto& e : project.ReadIndex())
            files.push_back(e.dataSetFile);
        Print(L"saved the project in " + project.Folder());
        frame->ReleaseAll();
    }

    frame.reset();
    simulator.Stop();

    // 9. Where everything went.
    const std::string root = platform::RootFolder();
    Data(L"where everything went:");
    std::wstring list = L"project.xml";
    for (const auto& f : files)
        list += L", " + f;
    Data(L"  project     " + m_options.projectFolder + L" (" + list + L")");
    Data(L"  registry    " + W(root) + L"/registry (the registered classes)");
    Data(L"  drive C:    " + W(root) + L"/drive_c (C:\\Talvoren\\...: settings, traces, reports)");
    std::error_code error;
    std::string log = U(programs) + "log.txt";
    if (std::filesystem::exists(log, error))
        Data(L"  DTM log     " + W(log));
    Data(L"  simulator   " + W(program) + L" on " + W(pty) + L" (" + port.Name() + L"), stopped");
}

} // namespace frame
