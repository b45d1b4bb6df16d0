// fdtframe scan of the network behind a radio or Bluetooth adapter end to
// end, against the simulator with one reply of the adapter line gone wrong.
#include "tests/cli/BusCommands.h"

#include "sim/Fault.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using zeltest::BusCommands;

struct Link {
    const char* name; // of --link
    sim::AdapterKind kind;
    std::vector<sim::SensorSpec> sensors; // at device bytes 17 and 18
};

// A scan keeps exactly the sensors that are there, each under the name its
// own sensor gave, into a new project as into one that holds them: a reply
// that is lost once is asked again, a stale copy of one recognition block
// is not taken for the other, a device the damaged list names and a
// sensor that does not answer are kept without a name and said, a scan that recognised none of the listed
// sensors fails, and the wrong dongle ends the scan at once, naming it.
TEST_F(BusCommands, AScanOfAnAdapterKeepsExactlyTheSensorsThatAreThere)
{
    const Link radio{"wireless", sim::AdapterKind::Zigbee, {{"YVK-M", 3}, {"QJT-M", 4}}};
    const Link bluetooth{"bluetooth", sim::AdapterKind::Bluetooth, {{"VQY-H", 17}, {"YVK-H", 18}}};
    const struct Case {
        const char* what;
        const Link& link;
        bool rescan;        // into the project of a sound scan, else a new one
        const char* fault;  // "" for none
        const char* dongle; // its firmware, "" for the link's own
        int exit;
        const char* said;          // "" for nothing beyond the sensors
        const char* nameless = ""; // the address of a device kept without a name
    } cases[] = {
        {"a stale recognition block", radio, true, "stale:30,register=1600,once", "", 0, ""},
        {"a stale recognition block", bluetooth, false, "stale:30,register=1600,once", "", 0, ""},
        {"a Modbus address lost once", radio, false, "no-answer,once,command=62", "", 0, ""},
        {"the device list lost once", radio, false, "no-answer,once,command=40", "", 0, ""},
        {"the device list lost once", bluetooth, true, "no-answer,once,command=40", "", 0, ""},
        {"a damaged device list", radio, true, "damage:90,command=40", "", 0,
         " at address 90 is in the adapter's device list but gave no valid answer (", "90"},
        {"a damaged device list", bluetooth, false, "damage:90,command=40", "", 0,
         " at address 90 is in the adapter's device list but gave no valid answer (", "90"},
        {"a silent sensor", bluetooth, false, "no-answer@18", "", 0,
         " at address 18 is in the adapter's device list but gave no valid answer (No answer from the adapter (E13))", "18"},
        {"the dongle's firmware lost once", radio, false, "no-answer,once,command=4A", "", 0, ""},
        {"no device list", bluetooth, true, "no-answer,command=40", "", 1, "The adapter's device list could not be read: "},
        // None of the listed sensors recognised: no sensor is kept under a
        // failure text, the scan fails naming the first failure.
        {"no Modbus address", radio, true, "no-answer,command=62", "", 1, "the bus scan found no sensor: no sensor answers at address 17 on COM"},
        {"silent sensors", bluetooth, false, "no-answer,command=01", "", 1, "the bus scan found no sensor: no sensor answers at address 17 on COM"},
        {"the Bluetooth dongle", radio, false, "", "TNVMB003 TNVGB", 1,
         "The radio dongle on this port (TNVMB003 TNVGB) is not one for Modbus wireless sensors."},
        {"the radio dongle", bluetooth, true, "", "TNVMS002", 1, "The radio dongle on this port (TNVMS002) is not one for Bluetooth sensors."},
    };
    // What a sound scan keeps: a line per sensor, under its own name.
    std::map<std::string, std::vector<std::string>> kept;
    for (const Link* link : {&radio, &bluetooth}) {
        SCOPED_TRACE(link->name);
        sim::SimulatorOptions options;
        options.adapter = link->kind;
        options.sensors = link->sensors;
        sim::SimHarness sim(options, 0);
        ASSERT_EQ(RunOn(sim, {"scan", "--link", link->name, "--project", (root.Path() / link->name).string()}), 0) << output;
        EXPECT_TRUE(Says(": 2 sensors\n")) << output;
        for (const char* address : {"  address 17  ", "  address 18  "}) {
            const std::string line = Line(address);
            EXPECT_EQ(line.find("No sensor answers"), std::string::npos) << output;
            EXPECT_EQ(line.find("\"\""), std::string::npos) << output;
            kept[link->name].push_back(line);
        }
    }
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.link.name) + ", " + c.what);
        sim::SimulatorOptions options;
        options.adapter = c.link.kind;
        options.sensors = c.link.sensors;
        options.dongleFirmware = c.dongle;
        if (*c.fault)
            options.faults.push_back(*sim::ParseFault(c.fault));
        sim::SimHarness sim(options, 0);
        const std::filesystem::path project = root.Path() / ("project" + std::to_string(++run));
        if (c.rescan)
            std::filesystem::copy(root.Path() / c.link.name, project, std::filesystem::copy_options::recursive);
        const std::string before = c.rescan ? zeltest::ReadFile(project / "project.xml") : "";
        const int exit = RunOn(sim, {"scan", "--link", c.link.name, "--project", project.string()});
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
        const std::string nameless = c.nameless;
        EXPECT_TRUE(Says(nameless == "90" ? ": 3 sensors\n" : ": 2 sensors\n")) << output;
        const char* const sensors[] = {"17", "18"};
        for (int i = 0; i < 2; ++i) {
            if (sensors[i] != nameless) {
                EXPECT_EQ(Line(std::string("  address ") + sensors[i] + "  "), kept[c.link.name][i]) << output;
            }
        }
        if (!nameless.empty()) {
            // Without a name, never under a failure text.
            const std::string line = Line("  address " + nameless + "  ");
            ASSERT_FALSE(line.empty()) << output;
            EXPECT_EQ(line.substr(line.size() - 2), "\"\"") << output;
        }
    }
}

} // namespace
