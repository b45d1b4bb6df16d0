// fdtframe scan end to end, on a serial bus and behind a radio or Bluetooth
// adapter, against the simulator with one reply of the line gone wrong.
#include "tests/cli/BusCommands.h"

#include "sim/Fault.h"

#include <cctype>
#include <filesystem>
#include <map>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using zeltest::BusCommands;

struct Link {
    const char* name; // of --link
    sim::AdapterKind kind;
    std::vector<sim::SensorSpec> sensors;
    std::vector<std::string> addresses; // where the scan finds them
};

const Link& Serial()
{
    static const Link link{"serial", sim::AdapterKind::None, {{"YVK-M", 1}, {"ZUB-M", 2}, {"JKV-M", 5}, {"VQY-H", 6}}, {"1", "2", "5", "6"}};
    return link;
}
const Link& Radio()
{
    static const Link link{"wireless", sim::AdapterKind::Zigbee, {{"YVK-M", 3}, {"QJT-M", 4}}, {"17", "18"}};
    return link;
}
const Link& Bluetooth()
{
    static const Link link{"bluetooth", sim::AdapterKind::Bluetooth, {{"VQY-H", 17}, {"YVK-H", 18}}, {"17", "18"}};
    return link;
}

sim::SimulatorOptions Options(const Link& link, const char* fault = "", const char* dongle = "")
{
    sim::SimulatorOptions options;
    options.adapter = link.kind;
    options.sensors = link.sensors;
    options.dongleFirmware = dongle;
    // The serial sensors answer at the pace of a real line.
    options.lineTiming = link.kind == sim::AdapterKind::None;
    // One fault, or several apart by a space.
    std::istringstream faults(fault);
    for (std::string one; faults >> one;)
        options.faults.push_back(*sim::ParseFault(one));
    return options;
}

// The lines of the scan's result: a line per sensor of the project.
std::vector<std::string> SensorLines(const std::string& output)
{
    static const std::regex line("^  \\S+  address [0-9]+  \".*$");
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < output.size();) {
        std::size_t end = output.find('\n', at);
        if (end == std::string::npos)
            end = output.size();
        const std::string text = output.substr(at, end - at);
        if (std::regex_match(text, line))
            lines.push_back(text);
        at = end + 1;
    }
    return lines;
}

constexpr const char* kNotFound = "  (not found; kept)";

// A row of the scan table: a scan against the simulator with one reply of
// the line gone wrong (or the wrong dongle).
struct Case {
    const char* what;
    const Link& link;
    bool rescan;        // into the project of a sound scan, else a new one
    const char* fault;  // "" for none
    const char* dongle; // its firmware, "" for the link's own
    int exit;
    const char* said;          // "" for nothing beyond the sensors
    const char* nameless = ""; // the address of a device kept without a name
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.link.name << ", " << c.what << ", " << c.fault << (c.rescan ? ", rescan" : ""); }

// The scans' read time-out: one the simulator's answers meet on a loaded
// machine (kSimReadTimeout). The late answers of the table come well after
// it: half of it into the next address's wait, and long after that wait
// has ended.
constexpr const char* kScanReadTimeout = "300";

const std::vector<Case>& ScanCases()
{
    static const std::vector<Case> cases = {
        {"a damaged checksum", Serial(), false, "crc@1,once", "", 0, ""},
        {"a damaged checksum", Serial(), true, "crc@1,once", "", 0, ""},
        {"an echo", Serial(), false, "echo@1,once", "", 0, ""},
        {"noise", Serial(), false, "garbage@2,once", "", 0, ""},
        {"a broken-off answer", Serial(), false, "short@1,once", "", 0, ""},
        {"another address", Serial(), false, "wrong-address@1,once", "", 0, ""},
        {"another device's answer", Serial(), false, "other-device@1,once", "", 0, ""},
        {"a lost second block", Serial(), false, "no-answer@1,once,register=1600", "", 0, ""},
        {"a late answer", Serial(), false, "delay:450@1,once", "", 0, ""},
        {"a late answer met as another address's", Serial(), false, "delay:1500@1,once", "", 0, ""},
        {"a stale recognition block", Serial(), false, "stale:30@1,register=1600,once", "", 0, ""},
        // Long after the time-out, and damaged: the device is there still.
        {"a late damaged answer", Serial(), false, "crc@5,once delay:1000@5,once", "", 0, ""},
        {"a sensor that never answers soundly", Serial(), false, "crc@5", "", 0,
         " at address 5 answered, but gave no valid answer (Reading registers failed: wrong checksum in the answer (E25)); added without a name",
         "5"},
        {"a sensor that never answers soundly", Serial(), true, "crc@5", "", 0,
         " at address 5 gave no valid answer (Reading registers failed: wrong checksum in the answer (E25)); kept with its settings"},
        {"a sensor that only ever answers noise", Serial(), false, "garbage@5", "", 0, " at address 5 answered, but gave no valid answer (Reading registers failed: wrong checksum in the answer (E25)); added without a name", "5"},
        {"a sensor that only ever echoes", Serial(), false, "echo@5", "", 0, " at address 5 answered, but gave no valid answer (Reading registers failed: the request came back unchanged (an echo on the line, no "
         "answer from the device) (E30)); added without a name", "5"},
        {"a sensor that only ever answers for another address", Serial(), false, "wrong-address:9@5", "", 0,
         " at address 5 answered, but gave no valid answer (Reading registers failed: a sound answer came from another device, at "
         "address 9 (E28)); added without a name", "5"},
        {"a stale recognition block", Radio(), true, "stale:30,register=1600,once", "", 0, ""},
        {"a stale recognition block", Bluetooth(), false, "stale:30,register=1600,once", "", 0, ""},
        {"a Modbus address lost once", Radio(), false, "no-answer,once,command=62", "", 0, ""},
        {"the device list lost once", Radio(), false, "no-answer,once,command=40", "", 0, ""},
        {"the device list lost once", Bluetooth(), true, "no-answer,once,command=40", "", 0, ""},
        // A list byte damaged into a device the adapter does not know.
        {"a damaged device list", Radio(), true, "damage:90,command=40", "", 0, ""},
        {"a damaged device list", Radio(), false, "damage:90,command=40,once", "", 0, ""},
        {"a damaged device list", Bluetooth(), false, "damage:90,command=40", "", 0, ""},
        // A device's own byte damaged once: read again, the list is taken
        // once two readings agree, the device among it.
        {"a device's byte of the list damaged", Radio(), false, "damage:90,command=40,byte=2,once", "", 0, ""},
        {"a device the adapter once says it does not know", Radio(), false, "exception:3,command=64,once", "", 0, ""},
        {"a silent sensor", Bluetooth(), false, "no-answer@18", "", 0,
         " at address 18 is in the adapter's device list but gave no valid answer (No answer from the adapter (E13))", "18"},
        {"the dongle's firmware lost once", Radio(), false, "no-answer,once,command=4A", "", 0, ""},
        {"no device list", Bluetooth(), true, "no-answer,command=40", "", 1, "The adapter's device list could not be read: "},
        // None of the listed sensors recognised: no sensor is kept under a
        // failure text, the scan fails naming the first failure.
        {"no Modbus address", Radio(), true, "no-answer,command=62", "", 1, "the bus scan found no sensor: no sensor answers at address 17 on COM"},
        {"silent sensors", Bluetooth(), false, "no-answer,command=01", "", 1, "the bus scan found no sensor: no sensor answers at address 17 on COM"},
        {"the Bluetooth dongle", Radio(), false, "", "TNVMB003 TNVGB", 1,
         "The radio dongle on this port (TNVMB003 TNVGB) is not one for Modbus wireless sensors."},
        {"the radio dongle", Bluetooth(), true, "", "TNVMS002", 1, "The radio dongle on this port (TNVMS002) is not one for Bluetooth sensors."},
    };
    return cases;
}

class ScanRows : public BusCommands, public ::testing::WithParamInterface<Case> {};

// A scan keeps exactly the sensors that are there, each under the name its
// own sensor gave, into a new project as into one that holds them. On a
// serial bus a damaged, echoed, garbled, broken-off, late or stray answer,
// or another device's, is asked again, and a late answer is never taken for
// another address's; behind an adapter a reply that is lost once is asked
// again, a device list that names a device the adapter does not know is
// read again and that device is not kept. A stale copy of one recognition
// block is not taken for the other. A device that answers but never soundly
// is kept without a name and said; a scan that recognised none of the
// sensors fails, and the wrong dongle ends the scan at once, naming it.
// Each row is a test of its own (its scans take seconds each), after the
// sound scan of its link.
TEST_P(ScanRows, AScanKeepsExactlyTheSensorsThatAreThere)
{
    // What a sound scan keeps: a line per sensor, under its own name. It
    // asks each serial address once and each sensor's two blocks once.
    std::map<std::string, std::map<std::string, std::string>> kept;
    std::string port; // of the line the project was scanned on
    for (const Link* link : {&GetParam().link}) {
        SCOPED_TRACE(link->name);
        sim::SimHarness sim(Options(*link), 0);
        port = PortName(sim);
        ASSERT_EQ(RunOn(sim, {"scan", "--link", link->name, "--project", (root.Path() / link->name).string()}), 0) << output;
        EXPECT_TRUE(Says(": " + std::to_string(link->addresses.size()) + " sensors\n")) << output;
        for (const std::string& address : link->addresses) {
            const std::string line = Line("  address " + address + "  ");
            EXPECT_EQ(line.find("No sensor answers"), std::string::npos) << output;
            EXPECT_EQ(line.find("\"\""), std::string::npos) << output;
            kept[link->name][address] = line;
        }
        if (link == &Serial()) {
            EXPECT_EQ(sim.Sim().RequestsSeen(), 32u + link->sensors.size()) << output;
        }
    }
    int run = 0;
    for (const Case& c : {GetParam()}) {
        SCOPED_TRACE(std::string(c.link.name) + ", " + c.what + ", " + c.fault + (c.rescan ? ", rescan" : ""));
        sim::SimHarness sim(Options(c.link, c.fault, c.dongle), 0);
        const AsPort same(port, sim);
        const std::filesystem::path project = root.Path() / ("project" + std::to_string(++run));
        if (c.rescan)
            std::filesystem::copy(root.Path() / c.link.name, project, std::filesystem::copy_options::recursive);
        const std::string before = c.rescan ? zeltest::ReadFile(project / "project.xml") : "";
        const int exit = Run({"scan", "--link", c.link.name, "--project", project.string(), "--port", sim.Sim().Path(), "--read-timeout", kScanReadTimeout});
        EXPECT_EQ(exit, c.exit) << output;
        if (exit != c.exit)
            continue;
        if (*c.said) {
            EXPECT_TRUE(Says(c.said)) << output;
        }
        if (c.exit != 0) {
            // Nothing changed, and the line names what is wrong.
            EXPECT_NE(Failure().find(c.said), std::string::npos) << output;
            if (c.rescan) {
                EXPECT_EQ(zeltest::ReadFile(project / "project.xml"), before);
            }
            continue;
        }
        // Each sensor under its own name, or kept without a name where it
        // never answered soundly; one the project held that did not answer
        // is marked, and not counted. No other.
        const std::string nameless = c.nameless;
        const bool marked = c.rescan && *c.said;
        std::vector<std::string> expected;
        for (const std::string& address : c.link.addresses) {
            const std::string line = Line("  address " + address + "  ");
            if (address == nameless) {
                ASSERT_FALSE(line.empty()) << output;
                EXPECT_EQ(line.substr(line.size() - 2), "\"\"") << output;
                expected.push_back(line);
            } else if (marked && std::string(c.said).find(" at address " + address + " ") != std::string::npos) {
                expected.push_back(kept[c.link.name][address] + kNotFound);
            } else {
                expected.push_back(kept[c.link.name][address]);
            }
        }
        EXPECT_EQ(SensorLines(output), expected) << output;
        EXPECT_TRUE(Says(": " + std::to_string(c.link.addresses.size() - (marked ? 1 : 0)) + " sensors\n")) << output;
    }
}

std::string RowName(const ::testing::TestParamInfo<Case>& info)
{
    std::string name = std::to_string(info.index) + "_" + info.param.link.name;
    for (const char* c = info.param.what; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c)))
            name += *c;
    return name;
}

INSTANTIATE_TEST_SUITE_P(BusCommands, ScanRows, ::testing::ValuesIn(ScanCases()), RowName);

// A sensor that answers, but more slowly than the read time-out allows
// (each answer four times the time-out late): the scan finds it, and a
// page and a read show its own values; each says on standard error that it
// answers too slowly for the read time-out, naming --read-timeout, once,
// and none says that no sensor answers or that an answer broke off.
TEST_F(BusCommands, ASensorSlowerThanTheTimeOutIsReadAndSaidAsSlow)
{
    const struct {
        std::vector<std::string> command;
        const char* shown;
    } commands[] = {
        {{"scan"}, "address 1  \"O2 Tank 1 Inlet\""},
        {{"show", "--address", "1", "--page", "1010"}, " 87.3 "},
        {{"read", "--address", "1", "--register", "1032", "--count", "2"}, "1032      0x5659"},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.command[0]);
        sim::SimulatorOptions options;
        options.sensors = {{"YVK-M", 1}};
        options.lineTiming = true;
        options.faults.push_back(*sim::ParseFault("delay:400"));
        sim::SimHarness sim(options, 0);
        std::vector<std::string> arguments = c.command;
        arguments.insert(arguments.end(), {"--project", (root.Path() / c.command[0]).string(), "--port", sim.Sim().Path(), "--read-timeout", "100"});
        EXPECT_EQ(RunApart(arguments, 240000), 0) << output << errors;
        EXPECT_NE(output.find(c.shown), std::string::npos) << output;
        const std::string said = "warning: The device answers too slowly for the read time-out: its answers came only after it; give it more time "
                                 "with --read-timeout";
        EXPECT_NE(errors.find(said), std::string::npos) << errors;
        EXPECT_EQ(errors.find(said), errors.rfind(said)) << "said once: " << errors;
        for (const char* wrong : {"No sensor answered", "(E13)", "(E29)", "error:"})
            EXPECT_EQ(errors.find(wrong), std::string::npos) << errors;
    }
}

// A project that holds two DTMs at one address (the second added when
// another sensor answered there), rescanned while the first one's sensor
// answers: the result lists and counts that one, and marks the other as
// kept, which the scan says did not answer.
TEST_F(BusCommands, ARescanListsAndCountsOnlyTheSensorsThatAnswered)
{
    const struct Case {
        const Link& link;
        std::vector<sim::SensorSpec> first, second;
        const char* address;
    } cases[] = {
        {Serial(), {{"QJT-M", 18}}, {{"YVK-M", 18}}, "18"},
        {Radio(), {{"QJT-M", 4}}, {{"YVK-M", 4}}, "17"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link.name);
        const std::filesystem::path project = root.Path() / c.link.name;
        Link link = c.link;
        std::vector<std::string> lines;
        std::string port; // the line's, from its first scan on
        for (const auto* sensors : {&c.first, &c.second, &c.first}) {
            link.sensors = *sensors;
            sim::SimHarness sim(Options(link), 0);
            if (port.empty())
                port = PortName(sim);
            const AsPort same(port, sim);
            ASSERT_EQ(RunOn(sim, {"scan", "--link", link.name, "--project", project.string()}), 0) << output;
            lines = SensorLines(output);
        }
        ASSERT_EQ(lines.size(), 2u) << output;
        EXPECT_TRUE(Says(": 1 sensor\n")) << output;
        // The first sensor's DTM found again, the second's kept and marked.
        EXPECT_EQ(lines[0].find(kNotFound), std::string::npos) << output;
        EXPECT_NE(lines[1].find(kNotFound), std::string::npos) << output;
        const std::string second = lines[1].substr(2, lines[1].find(' ', 2) - 2);
        EXPECT_NE(Line(second + " at address " + std::string(c.address) + " is \"").find("answered there, which another DTM of the project holds; kept"),
                  std::string::npos)
            << output;
    }
}

} // namespace
