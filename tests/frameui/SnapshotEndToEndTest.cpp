// fdtframe snapshot and gui end to end: the program hosts the DTM's own
// control (the sensor's or the link's) against the simulator, shows a page
// through the control's navigation and pictures it.
#include "tests/cli/BusCommands.h"
#include "tests/frameui/PngSize.h"

#include "frame/PageTable.h"
#include "tests/support/CutTexts.h"

#include "platform/base/text.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

namespace {

using zeltest::BusCommands;
using zeltest::PngSize;

sim::SimulatorOptions OneSensor()
{
    sim::SimulatorOptions options;
    options.sensors = {{"YVK-M", 1}};
    return options;
}

std::string Read(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One window of a dump: "  class #id (x,y wxh) flags "text"".
struct Dumped {
    int depth = 0;
    std::string cls;
    int x = 0, y = 0, width = 0, height = 0;
    std::string text;
};

std::vector<Dumped> ParseDump(const std::string& dump)
{
    static const std::regex line(R"(^( *)(\S+) #\S+ \((-?\d+),(-?\d+) (\d+)x(\d+)\)[^"]*"(.*)\"$)");
    std::vector<Dumped> windows;
    std::istringstream in(dump);
    std::string text;
    std::smatch m;
    while (std::getline(in, text))
        if (std::regex_match(text, m, line))
            windows.push_back({int(m[1].length()) / 2, m[2], std::stoi(m[3]), std::stoi(m[4]), std::stoi(m[5]), std::stoi(m[6]), m[7]});
    return windows;
}

// The page's rows as the dump shows them: the windows of the page (the
// splitter's pane beside the tree, and pages nested in it) placed on the
// page, in rows of windows that share a line. A row of one window is a
// caption; else its first window is the label, the next the value and a
// third the unit (the 16 x 16 status icons left out).
std::vector<frame::PageTable::Row> PageRows(const std::string& dump)
{
    const auto windows = ParseDump(dump);
    struct Placed {
        int top, bottom, left;
        std::string text;
    };
    std::vector<Placed> placed;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        if (windows[i].cls != "ZelFdtSplitter")
            continue;
        // The page windows: pane by pane, with their origins on the page.
        struct Pane {
            int depth, x, y;
        };
        std::vector<Pane> panes;
        for (std::size_t j = i + 1; j < windows.size() && windows[j].depth > windows[i].depth; ++j) {
            const Dumped& w = windows[j];
            while (!panes.empty() && panes.back().depth >= w.depth)
                panes.pop_back();
            if (w.depth == windows[i].depth + 1) {
                if (w.cls == "#32770")
                    panes.push_back({w.depth, 0, 0});
                continue;
            }
            if (panes.empty() || w.depth != panes.back().depth + 1)
                continue;
            const int x = panes.back().x + w.x, y = panes.back().y + w.y;
            if (w.cls == "#32770")
                panes.push_back({w.depth, x, y});
            else if (!(w.text.empty() && w.width == 16 && w.height == 16))
                placed.push_back({y, y + w.height, x, w.text});
        }
    }
    std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) { return a.top < b.top; });
    std::vector<std::vector<Placed>> lines;
    int bottom = 0;
    for (const auto& p : placed) {
        if (lines.empty() || p.top >= bottom)
            lines.push_back({});
        lines.back().push_back(p);
        bottom = lines.back().size() == 1 ? p.bottom : std::max(bottom, p.bottom);
    }
    std::vector<frame::PageTable::Row> rows;
    for (auto& l : lines) {
        std::stable_sort(l.begin(), l.end(), [](const Placed& a, const Placed& b) { return a.left < b.left; });
        frame::PageTable::Row row;
        row.label = platform::FromUtf8(l[0].text);
        row.caption = l.size() == 1;
        if (l.size() > 1)
            row.value = platform::FromUtf8(l[1].text);
        if (l.size() > 2)
            row.unit = platform::FromUtf8(l[2].text);
        rows.push_back(row);
    }
    return rows;
}

class Snapshot : public BusCommands {
protected:
    std::filesystem::path File(const std::string& name) const { return root.Path() / name; }
    // snapshot of the page into <name>.png and <name>.txt
    int Take(sim::SimHarness& sim, std::vector<std::string> target, const std::string& page, const std::string& name)
    {
        target.insert(target.begin(), "snapshot");
        target.insert(target.end(), {"--page", page, "--out", File(name + ".png").string(), "--dump", File(name + ".txt").string()});
        return RunOn(sim, target);
    }
};

TEST_F(Snapshot, PicturesThePageTheControlShowsWithTheRowsOfShow)
{
    sim::SimHarness sim(OneSensor(), 0);
    ASSERT_EQ(Take(sim, {"--address", "1"}, "1010", "page"), 0) << output;
    EXPECT_TRUE(Says("opened the control ZelModbusDTM_GUI.ZELmodbusView of DTM")) << output;
    EXPECT_EQ(PngSize(Read(File("page.png"))), (std::pair<unsigned, unsigned>{960, 780}));
    const std::string dump = Read(File("page.txt"));
    // The frame's window of the control's extent, the control filling it,
    // the identified sensor in its band.
    EXPECT_EQ(dump.rfind("FdtFrameControlHost #0 (0,0 960x780)", 0), 0u) << dump;
    // The page was chosen in the navigation tree: its entry is selected and
    // the window's title names it.
    EXPECT_NE(dump.substr(0, dump.find('\n')).find(" - Measured values\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("\n  #32770 #0 (0,0 960x780)"), std::string::npos) << dump;
    EXPECT_NE(dump.find("Serial number:"), std::string::npos) << dump;

    const auto rows = PageRows(dump);
    ASSERT_FALSE(rows.empty()) << "the control built no page from the layout:\n" << dump;
    ASSERT_EQ(RunApart(On(sim, {"show", "--address", "1", "--page", "1010"})), 0) << output << errors;
    std::string shown;
    for (const auto& line : frame::PageTable::Lines(rows))
        shown += "  " + platform::ToUtf8(line) + "\n";
    EXPECT_EQ(std::regex_replace(output, std::regex("  status: .*\n"), ""), shown) << dump;
}

// Every page the navigation offers (at level H, with the operator-level
// file), pictured twice with the same values, comes out the same byte for
// byte: each is pictured once all the page does has ended, also what it
// tells after its end notification (the free Modbus command page enables
// its apply button then).
TEST_F(Snapshot, TwoSnapshotsOfAnUnchangedPageAreTheSame)
{
    WriteOperatorLevelFile();
    sim::SimHarness sim(OneSensor(), 0);
    const struct {
        std::vector<std::string> target;
        const char* password; // of level H
    } cases[] = {{{"--address", "1"}, "97531864"}, {{"--comm"}, "91746035"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target.front());
        zeltest::WriteFile(File("password.txt"), std::string(c.password) + "\n");
        std::vector<std::vector<std::string>> pictured;
        for (const char* run : {"first", "second"}) {
            const std::string folder = File(run).string();
            std::filesystem::remove_all(folder);
            std::vector<std::string> arguments{"snapshot", "--every-page", "--out", folder, "--dump", folder, "--login", "H",
                                               "--password-file", File("password.txt").string(), "--answer", "buttonYes"};
            arguments.insert(arguments.end(), c.target.begin(), c.target.end());
            ASSERT_EQ(Run(On(sim, arguments), 300000), 0) << output;
            std::vector<std::string> files;
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                files.push_back(entry.path().filename().string());
            std::sort(files.begin(), files.end());
            pictured.push_back(files);
        }
        ASSERT_EQ(pictured[0], pictured[1]);
        EXPECT_NE(std::find(pictured[0].begin(), pictured[0].end(), c.target.front() == "--comm" ? "100.png" : "6600.png"), pictured[0].end());
        for (const std::string& file : pictured[0]) {
            SCOPED_TRACE(file);
            // The sensor's clock runs on between the two pictures.
            if (file.rfind("6300.", 0) == 0)
                continue;
            EXPECT_TRUE(Read(File("first") / file) == Read(File("second") / file)) << Read(File("first") / (file.substr(0, file.size() - 4) + ".txt"));
        }
    }
}

// A sensor's texts keep their places in the control: a measuring point
// with a ";" of its own, set on page 5300, shows in its line of the band
// (not as no sensor identified); one the sensor holds with characters that
// are no text shows them replaced, in the band and in the page's field,
// each window one line of the dump.
TEST_F(Snapshot, TheSensorsTextsKeepTheirPlacesInTheControl)
{
    sim::SimHarness sim(OneSensor(), 0);
    zeltest::WriteFile(File("zero.txt"), "0\n");
    ASSERT_EQ(RunOn(sim, {"set", "--address", "1", "--login", "S", "--password-file", File("zero.txt").string(), "--page", "5300", "--tag",
                          "userspaceInfo8", "--value", "Tank 1; Inlet"}),
              0)
        << output;
    std::string held;
    sim.Sim().WithStore(1, [&held](sim::RegisterStore& store) { held = store.GetText(1600, 8); });
    EXPECT_EQ(held.substr(0, held.find_last_not_of(std::string(" \0", 2)) + 1), "Tank 1; Inlet");
    const struct {
        const char* stored; // null: as set above
        std::string shown;
    } cases[] = {
        {nullptr, "Tank 1; Inlet"},
        {"Tank\t1\n;\r2\x7F", "Tank\xEF\xBF\xBD""1\xEF\xBF\xBD;\xEF\xBF\xBD""2\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        if (c.stored)
            sim.Sim().WithStore(1, [&c](sim::RegisterStore& store) { store.SetText(1600, 8, c.stored); });
        ASSERT_EQ(Take(sim, {"--address", "1"}, "5300", "page"), 0) << output;
        const std::string dump = Read(File("page.txt"));
        EXPECT_NE(dump.find("\"Measuring point:  " + c.shown + "\"\n"), std::string::npos) << dump;
        EXPECT_NE(dump.find("\"" + c.shown + "\"\n"), std::string::npos) << "the page's field\n" << dump;
        EXPECT_EQ(dump.find("No sensor identified"), std::string::npos) << dump;
        // Every line of the dump a window's, or a text of one cut short.
        std::istringstream lines(dump);
        for (std::string line; std::getline(lines, line);)
            EXPECT_TRUE(!ParseDump(line).empty() || std::regex_match(line, std::regex(R"(^ *cut (tip )?".*"$)"))) << line;
    }
}

// The control reads the page; nothing reads it for the control before:
// the picture costs the line no more than the table of show.
TEST_F(Snapshot, ReadsThePageOnceNoMoreThanShowDoes)
{
    sim::SimHarness sim(OneSensor(), 0);
    std::uint64_t before = sim.Sim().RequestsSeen();
    ASSERT_EQ(RunOn(sim, {"show", "--address", "1", "--page", "1010"}), 0) << output;
    const std::uint64_t show = sim.Sim().RequestsSeen() - before;
    before = sim.Sim().RequestsSeen();
    ASSERT_EQ(Take(sim, {"--address", "1"}, "1010", "page"), 0) << output;
    const std::uint64_t snapshot = sim.Sim().RequestsSeen() - before;
    EXPECT_GT(show, 0u);
    EXPECT_LE(snapshot, show);
}

// The pages with long choices in fields of the layout's width: every text
// can be read, whole or, where a field cuts it, as the field's tooltip.
TEST_F(Snapshot, EveryTextOfThePagesWithLongChoicesCanBeRead)
{
    sim::SimulatorOptions options;
    options.sensors = {{"ZUB-M", 1}, {"JKV-M", 2}, {"YVK-H", 3}};
    sim::SimHarness sim(options, 0);
    const struct {
        const char* address;
        const char* page;
    } pages[] = {{"1", "2200"}, {"1", "2300"}, {"1", "4500"}, {"2", "2400"}, {"3", "4500"}};
    for (const auto& p : pages) {
        ASSERT_EQ(Take(sim, {"--address", p.address}, p.page, "page"), 0) << output;
        const std::string dump = Read(File("page.txt"));
        EXPECT_EQ(testsupport::UnreadableTexts(dump), "") << "page " << p.page << " at address " << p.address;
        EXPECT_FALSE(testsupport::CutTexts(dump).empty()) << "page " << p.page << " at address " << p.address << " has a choice wider than its field";
    }
}

// As show refuses it, with the same words and at once: in no more than
// show's time and a little, not after a wait for the navigation to change.
TEST_F(Snapshot, APageTheNavigationDoesNotOfferIsRefusedAtOnceAndNothingIsWritten)
{
    sim::SimHarness sim(OneSensor(), 0);
    for (const bool comm : {false, true}) {
        SCOPED_TRACE(comm ? "comm" : "sensor");
        const std::vector<std::string> where = comm ? std::vector<std::string>{"--comm"} : std::vector<std::string>{"--address", "1"};
        std::vector<std::string> show{"show", "--page", "4242"};
        show.insert(show.end(), where.begin(), where.end());
        auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(RunOn(sim, show), 1) << output;
        const auto shown = std::chrono::steady_clock::now() - started;
        const std::string refused = Failure();
        EXPECT_NE(refused.find("does not offer page 4242"), std::string::npos) << output;
        started = std::chrono::steady_clock::now();
        EXPECT_EQ(Take(sim, where, "4242", "none"), 1) << output;
        EXPECT_LT(std::chrono::steady_clock::now() - started - shown, std::chrono::seconds(5));
        EXPECT_EQ(Failure(), refused) << output;
        EXPECT_FALSE(std::filesystem::exists(File("none.png")));
        EXPECT_FALSE(std::filesystem::exists(File("none.txt")));
    }
}

TEST_F(Snapshot, GuiWithoutADisplaySaysSoInOneLine)
{
    sim::SimHarness sim(OneSensor(), 0);
    const char* display = std::getenv("DISPLAY");
    const std::string kept = display ? display : "";
    ::unsetenv("DISPLAY");
    const int code = RunOn(sim, {"gui", "--address", "1"});
    if (display)
        ::setenv("DISPLAY", kept.c_str(), 1);
    EXPECT_EQ(code, 1) << output;
    EXPECT_EQ(output, "fdtframe: gui needs an X display, and DISPLAY is not set\n");
}

} // namespace
