// Every page the navigation offers, pictured through the DTM's own control:
// one fdtframe snapshot --every-page per simulated sensor and per link kind
// of the communication DTM, logged in at level H so the pages behind a
// login are offered too, and the communication DTM once more at level S for
// the page only that level offers (its password, 850). Each page must come
// out as a picture and a dump whose window title names the page, showing
// something beside its captions, with no text cut short that no tooltip
// shows whole, with the DTM's picture in its identification band and no
// value or label a real device would not show. A check
// more of every snapshot goes into CheckSnapshot.
#include "tests/cli/BusCommands.h"
#include "tests/frameui/PngSize.h"
#include "tests/support/CutTexts.h"

#include "sim/SensorFixture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace {

using zeltest::BusCommands;

struct WalkCase {
    std::string name;
    std::string fixture;    // a sensor's fixture; empty: the communication DTM
    std::string link;       // the communication DTM's link kind
    std::string level;      // the operator level logged in at
    std::vector<long> must; // pages the walk reaches at least
    // Texts a page shows: the devices of the case's link.
    std::map<long, std::vector<std::string>> shows = {};
};

void PrintTo(const WalkCase& c, std::ostream* out) { *out << c.name; }

// What the walk pictured of one page.
struct Snapshot {
    long page = 0;
    std::string label; // its entry in the navigation
    std::filesystem::path png;
    std::string dump;
};

// A field of a page as the dump shows it: the windows on one line of the
// page, label first (then its icon, the value and, when it has one, the
// unit).
struct Row {
    std::vector<std::string> texts;
};

std::vector<Row> Rows(const std::string& dump)
{
    static const std::regex window(R"re(^( *)\S+ #-?\d+ \(-?\d+,(-?\d+) \d+x\d+\)[^"]*"(.*)"$)re");
    std::vector<Row> rows;
    std::map<std::pair<std::size_t, std::string>, std::size_t> at;
    std::istringstream lines(dump);
    std::smatch m;
    for (std::string line; std::getline(lines, line);) {
        if (!std::regex_match(line, m, window))
            continue;
        const auto key = std::make_pair(m[1].length(), m[2].str());
        auto [it, added] = at.emplace(key, rows.size());
        if (added)
            rows.push_back({});
        rows[it->second].texts.push_back(m[3]);
    }
    return rows;
}

// What a real sensor, adapter or dongle would not show: a temperature in
// another unit than one of temperature, a placeholder where a device text
// or a label belongs, the unit "none" shown as a unit, an analog output
// whose measured signal is not the one it is set to. Empty when there is
// none.
std::string ImplausibleValues(const std::string& dump)
{
    static const std::regex temperature(R"re(temperature)re", std::regex::icase);
    // A range is a text that carries its unit.
    static const std::regex notATemperature(R"re(coefficient|drift|range)re", std::regex::icase);
    static const std::regex hoursAbove(R"re(^Hours above \S+ (.*)$)re");
    static const std::regex placeholder(R"re(^(Adapter \d+ entry \d+|Firmware entry \d+|Sensor entry \d+|Text \d+|Status \d+)$)re");
    const std::set<std::string> temperatureUnits{"\u00B0C", "\u00B0F", "K"};
    std::ostringstream found;
    std::map<std::string, double> signal;
    std::smatch m;
    for (const Row& row : Rows(dump)) {
        for (const std::string& text : row.texts)
            if (std::regex_match(text, placeholder))
                found << "a placeholder: \"" << text << "\"\n";
        if (row.texts.size() < 3 || row.texts[0].empty())
            continue;
        const std::string& label = row.texts[0];
        const std::string unit = row.texts.size() > 3 ? row.texts.back() : "";
        if (unit == "none")
            found << "\"" << label << "\" in the unit \"none\"\n";
        if (std::regex_search(label, temperature) && !std::regex_search(label, notATemperature) && !temperatureUnits.count(unit))
            found << "\"" << label << "\" in \"" << unit << "\"\n";
        if (std::regex_match(label, m, hoursAbove) && !temperatureUnits.count(m[1]))
            found << "\"" << label << "\"\n";
        if (label == "Set output" || label == "Actual output")
            signal[label] = std::strtod(row.texts[2].c_str(), nullptr);
    }
    if (signal.size() == 2) {
        const double set = signal["Set output"], actual = signal["Actual output"];
        if (std::abs(actual - set) > std::max(0.02 * std::abs(set), 0.05))
            found << "an analog output set to " << set << " puts out " << actual << "\n";
    }
    return found.str();
}

// How many windows the page's own pane (beside the navigation tree) shows
// besides its captions: its fields and texts.
int FieldsShown(const std::string& dump)
{
    static const std::regex window(R"re(^( *)(\S+) #)re");
    std::size_t splitter = std::string::npos, pane = std::string::npos;
    int fields = 0;
    std::istringstream lines(dump);
    std::smatch m;
    for (std::string line; std::getline(lines, line);) {
        if (!std::regex_search(line, m, window))
            continue;
        const std::size_t indent = m[1].length();
        const std::string kind = m[2];
        if (pane != std::string::npos) {
            if (indent <= pane)
                break;
            fields += kind != "ZelFdtCaption" && kind != "ZelSeparator";
        } else if (kind == "ZelFdtSplitter") {
            splitter = indent;
        } else if (splitter != std::string::npos && indent == splitter + 2 && kind == "#32770") {
            pane = indent;
        }
    }
    return fields;
}

// Every snapshot: a picture of the frame's window, whose title names the
// page shown, a page that shows something, every text on it can be read,
// and its values are plausible.
void CheckSnapshot(const Snapshot& s)
{
    SCOPED_TRACE("page " + std::to_string(s.page) + " \"" + s.label + "\"");
    static const std::regex top(R"re(^FdtFrameControlHost #0 \(0,0 (\d+)x(\d+)\)[^"]* "(.*)"$)re");
    const std::string first = s.dump.substr(0, s.dump.find('\n'));
    std::smatch m;
    ASSERT_TRUE(std::regex_match(first, m, top)) << s.dump;
    EXPECT_EQ(zeltest::PngSize(zeltest::ReadFile(s.png)), (std::pair<unsigned, unsigned>{unsigned(std::stoul(m[1])), unsigned(std::stoul(m[2]))}));
    const std::string title = m[3];
    const std::string ending = " - " + s.label;
    EXPECT_TRUE(title.size() > ending.size() && title.compare(title.size() - ending.size(), ending.size(), ending) == 0) << title;
    // The communication DTM's device table lists the devices below it; the
    // walk has none there.
    if (s.page != 200) {
        EXPECT_GT(FieldsShown(s.dump), 0) << "the navigation offers an empty page\n" << s.dump;
    }
    EXPECT_EQ(testsupport::UnreadableTexts(s.dump), "");
    // The identification band shows the DTM's picture of what it talks to.
    static const std::regex picture(R"re(\(-?\d+,-?\d+ (\d+)x(\d+)\)[^"]* "DEVICEPICTURE")re");
    ASSERT_TRUE(std::regex_search(s.dump, m, picture)) << s.dump;
    EXPECT_NE(m[1].str() + "x" + m[2].str(), "0x0") << "no picture in the identification band";
    EXPECT_EQ(ImplausibleValues(s.dump), "") << s.dump;
}

class PageWalk : public BusCommands, public ::testing::WithParamInterface<WalkCase> {
protected:
    void SetUp() override
    {
        BusCommands::SetUp();
        if (!IsSkipped())
            WriteOperatorLevelFile();
    }
};

TEST_P(PageWalk, EveryOfferedPageIsPicturedWithItsTitle)
{
    const WalkCase& c = GetParam();
    sim::SimulatorOptions options;
    options.sensors = {{c.fixture.empty() ? "YVK-M" : c.fixture, 1}};
    options.adapter = c.link == "wireless" ? sim::AdapterKind::Zigbee : c.link == "bluetooth" ? sim::AdapterKind::Bluetooth : sim::AdapterKind::None;
    sim::SimHarness sim(options, 0);
    // Level H: the sensor's password, or the communication DTM's own.
    // Level S of the communication DTM: the password its settings keep
    // (58203174, hashed).
    const auto password = root.Path() / "password.txt";
    zeltest::WriteFile(password, c.level == "S" ? "58203174\n" : c.fixture.empty() ? "91746035\n" : "97531864\n");
    if (c.level == "S") {
        const auto settings = root.Path() / "drive_c" / "Talvoren" / "Settings";
        std::filesystem::create_directories(settings);
        zeltest::WriteFile(settings / "TalvorenSettings.xml",
                           "<?xml version='1.0'?>\n<SettingsList><CommDTM><OperatorLevel operatorLevel='S'><Password "
                           "password='$y$j9T$abcdefghijklmnop$NQjicB7dFMV.LVD5cAamc.LL1PywmuzMdKCfngm1iED'/></OperatorLevel></CommDTM>"
                           "</SettingsList>\n");
    }
    const auto pictures = root.Path() / "pictures";
    std::vector<std::string> arguments{"snapshot", "--every-page", "--out", pictures.string(), "--dump", pictures.string(), "--login", c.level,
                                       "--password-file", password.string(), "--answer", "buttonYes"};
    if (c.fixture.empty())
        arguments.insert(arguments.end(), {"--comm", "--link", c.link});
    else
        arguments.insert(arguments.end(), {"--address", "1"});
    ASSERT_EQ(Run(On(sim, arguments), 600000), 0) << output;

    // The pages in the order the walk pictured them.
    std::vector<Snapshot> snapshots;
    static const std::regex wrote(R"re(wrote the picture of page (\d+) "([^"]*)" of .* to (.*))re");
    std::istringstream lines(output);
    std::smatch m;
    for (std::string line; std::getline(lines, line);)
        if (std::regex_search(line, m, wrote))
            snapshots.push_back({std::stol(m[1]), m[2], m[3].str(), ""});
    std::vector<long> pages;
    for (Snapshot& s : snapshots) {
        pages.push_back(s.page);
        s.dump = zeltest::ReadFile(pictures / (std::to_string(s.page) + ".txt"));
        CheckSnapshot(s);
    }
    for (long page : c.must)
        EXPECT_NE(std::find(pages.begin(), pages.end(), page), pages.end()) << "page " << page << " was not pictured\n" << output;
    for (const auto& [page, texts] : c.shows)
        for (const std::string& text : texts)
            for (const Snapshot& s : snapshots) {
                if (s.page == page) {
                    EXPECT_NE(s.dump.find('"' + text + '"'), std::string::npos) << "page " << page << " without \"" << text << "\"\n" << s.dump;
                }
            }
    std::vector<long> once = pages;
    std::sort(once.begin(), once.end());
    EXPECT_EQ(std::adjacent_find(once.begin(), once.end()), once.end()) << "a page pictured twice\n" << output;
}

std::vector<WalkCase> Cases()
{
    // The pages every sensor offers at level H with the operator-level file.
    const std::vector<long> sensorPages{1000, 1010, 1020, 1030, 4000, 3000, 3010, 3700, 3800, 2000, 2600,
                                        5000, 5100, 5200, 5300, 6000, 6100, 6200, 6400, 6500, 6600};
    std::vector<WalkCase> cases;
    for (const sim::SensorProfile& profile : sim::SensorProfiles())
        cases.push_back({profile.name, profile.name, "serial", "H", sensorPages});
    cases.push_back({"CommSerial", "", "serial", "H", {100, 200, 250, 280, 290, 800}});
    // Each link shows its own dongle and adapters, and the firmware files
    // their identifications name.
    cases.push_back({"CommWireless", "", "wireless", "H", {100, 300, 350, 400, 450, 800},
                     {{300, {"Zel RF Dongle", "TNVMS002"}}, {350, {"C:\\Talvoren\\Firmware\\TNVMS002.bin"}}, {400, {"Zel RF Adapter", "KD2MS002"}}}});
    cases.push_back({"CommBluetooth", "", "bluetooth", "H", {100, 300, 350, 400, 500, 800},
                     {{300, {"Zel BT Dongle", "TNVMB003 TNVGB"}}, {350, {"C:\\Talvoren\\Firmware\\TNVMB003.bin"}}, {400, {"Zel BT Adapter", "KD0MB002"}}}});
    // Only level S offers the page of its own password.
    cases.push_back({"CommSerialLevelS", "", "serial", "S", {100, 200, 250, 280, 290, 800, 850}});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Profiles, PageWalk, ::testing::ValuesIn(Cases()), [](const ::testing::TestParamInfo<WalkCase>& info) {
    std::string name = info.param.name;
    name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
    return name;
});

} // namespace
