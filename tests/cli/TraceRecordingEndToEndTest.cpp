// A recording through the frame's page session in this process, sampled by
// its own timer on the real path (DTM, channel, pty, simulator): a sample
// that fails leaves the trace's column names and units to the next sound
// sample, which writes them in front of its line, whether the recording's
// first sample failed or a later one.
#include "tests/support/pagesessiononsim.h"

#include "frame/BusLink.h"
#include "frame/Frame.h"
#include "frame/PageSession.h"
#include "frame/PortChoice.h"
#include "sim/Fault.h"
#include "sim/SimHarness.h"

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr long kApply = 10;

class TraceRecording : public zeltest::PageSessionOnSim<21> {
protected:
    fs::path Folder() const { return root.Path() / "drive_c" / "Talvoren" / "TraceSensor"; }
    // The lines of the recording's file, each as its kind: T a title, N
    // the column names, U the units, D a data line, F a failed sample's.
    std::string Kinds() const
    {
        std::string kinds;
        if (!fs::is_directory(Folder()))
            return kinds;
        for (const auto& [name, content] : zeltest::FolderContent(Folder())) {
            static const std::regex stamped(R"(^\d{4}-\d\d-\d\d\t\d\d:\d\d:\d\d\t)");
            for (std::size_t start = 0, end; (end = content.find("\r\n", start)) != std::string::npos; start = end + 2) {
                const std::string line = content.substr(start, end - start);
                if (line.rfind("*** ", 0) == 0 || line.rfind("Sensor: ", 0) == 0)
                    kinds += 'T';
                else if (line.rfind("Date\tTime\tO2\t", 0) == 0)
                    kinds += 'N';
                else if (line.rfind("YYYY-MM-DD\thh:mm:ss\t%-sat\t", 0) == 0)
                    kinds += 'U';
                else if (std::regex_search(line, stamped))
                    kinds += line.find("(E24)") != std::string::npos ? 'F' : 'D';
                else
                    kinds += '?';
            }
        }
        return kinds;
    }
};

TEST_F(TraceRecording, TheNamesAndUnitsFollowAFailedSample)
{
    sim::SimulatorOptions simOptions;
    simOptions.sensors = {{"YVK-M", 1}};
    sim::SimHarness sim(simOptions, kPort);
    frame::FrameOptions options;
    options.projectFolder = platform::FromUtf8((root.Path() / "project").string());
    frame::Frame frame(options);
    frame::BusLink link(frame, frame::PortChoice::Resolve(L"COM" + std::to_wstring(kPort)), 300);
    const std::wstring sensor = link.AddSensor(1);
    frame.ConnectDtm(sensor);
    {
        frame::PageSession pages(frame, sensor);
        pages.Show(1030);
        // The sensor answers one read with an exception: the output's mode,
        // which only a sample that reads the names and units reads (the
        // recording's first), or the first channel, which every sample
        // reads (the recording's next).
        const struct {
            const char* what;
            const char* fault;
            bool first;        // in the recording's first sample, else once it has one
            const char* kinds; // the file's lines at the end (a sample more or less)
        } cases[] = {
            {"the first sample fails", "exception:4,once,register=4360", true, "TTFNUD+"},
            {"a later sample fails", "exception:4,once,register=2090", false, "TTNUD+FNUD+"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            pages.SetValue(L"traceInterval", L"3");
            pages.SetValue(L"traceState", L"recordTrace");
            if (c.first)
                sim.Sim().InjectFault(*sim::ParseFault(c.fault));
            pages.Action(kApply);
            // Waits that only catch a hang: the samples come every 3 s.
            if (!c.first) {
                ASSERT_TRUE(frame.RunUntil([&] { return Kinds().rfind("TTNUD", 0) == 0; }, 60000)) << Kinds();
                sim.Sim().InjectFault(*sim::ParseFault(c.fault));
            }
            // Until a sample after the failed one.
            EXPECT_TRUE(frame.RunUntil(
                [&] {
                    const std::string kinds = Kinds();
                    return kinds.find('F') != std::string::npos && kinds.find('D', kinds.find('F')) != std::string::npos;
                },
                60000))
                << Kinds();
            EXPECT_TRUE(std::regex_match(Kinds(), std::regex(c.kinds))) << Kinds();
            pages.SetValue(L"traceState", L"runTrace");
            pages.Action(kApply);
            fs::remove_all(Folder());
        }
    }
    frame.ReleaseAll();
}

} // namespace
