// Pages whose reads fail, end to end: fdtframe with the real DTMs against
// the simulator, a fault striking only the replies to the reads of one
// register (or one adapter command the adapter leaves unanswered) on the
// serial, radio and Bluetooth links. show, snapshot and set's read-back then
// exit with 1 and name the fault on their last line, after the page as it
// was read; no page says "Communication OK" after a read of its own failed.
// A text the sensor sends with characters XML does not allow is shown
// replaced, with the page's other values.
#include "tests/cli/BusCommands.h"

#include "sim/Fault.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

namespace {

using zeltest::BusCommands;

using zeltest::LastLine;

// What the simulator does wrong: a fault (as zelsim's --fault takes it) on
// the replies to the reads that start at a register, or an adapter command
// (its first payload byte) it leaves unanswered.
struct Strike {
    const char* fault = "";
    std::uint32_t reg = 0;
    std::uint8_t silentCommand = 0;
};

class FailedReads : public BusCommands {
protected:
    // One sensor at address 1 (behind an adapter as device 17) on the link,
    // with the strike.
    static sim::SimulatorOptions Line(const std::string& link, const Strike& strike)
    {
        sim::SimulatorOptions options;
        options.sensors = {{"YVK-M", 1}};
        options.adapter = link == "wireless" ? sim::AdapterKind::Zigbee : link == "bluetooth" ? sim::AdapterKind::Bluetooth : sim::AdapterKind::None;
        if (*strike.fault) {
            auto fault = sim::ParseFault(strike.fault);
            if (!fault)
                throw std::invalid_argument(strike.fault);
            fault->reg = strike.reg;
            // Only the reads: a write the page makes goes through.
            fault->function = 3;
            options.faults = {*fault};
        }
        if (strike.silentCommand)
            options.silentAdapterCommands = {strike.silentCommand};
        return options;
    }
    // The command on the link: a sensor's page at its address there, or the
    // communication DTM's (--comm) at level H.
    std::vector<std::string> Command(sim::SimHarness& sim, const std::string& link, std::vector<std::string> arguments) const
    {
        const bool comm = std::find(arguments.begin(), arguments.end(), "--comm") != arguments.end();
        arguments.insert(arguments.end(), {"--link", link});
        if (comm) {
            // Level H is offered with the operator-level file.
            WriteOperatorLevelFile();
            const std::string password = (root.Path() / "password.txt").string();
            zeltest::WriteFile(password, "91746035\n");
            arguments.insert(arguments.end(), {"--login", "H", "--password-file", password, "--answer", "Operator level H=buttonYes"});
        } else {
            arguments.insert(arguments.end(), {"--address", link == "serial" ? "1" : "17"});
        }
        // A read time-out that the adapters' answers meet on a loaded machine.
        arguments.insert(arguments.end(), {"--port", sim.Sim().Path(), "--read-timeout", link == "serial" ? "100" : "1000"});
        return arguments;
    }
};

// The table of pages whose reads fail runs in groups, each a test of its
// own (every row starts fdtframe, and an adapter's silence costs its
// time-outs): every kGroups-th row from the group's number.
constexpr int kGroups = 13;

class FailedReadRows : public FailedReads, public ::testing::WithParamInterface<int> {};

// Each fault class once, each page family's way of reporting its reads, the
// table reads of the unit names, the data logger's page, the adapter links
// and their commands, the three commands and -q.
TEST_P(FailedReadRows, APageWhoseReadsFailedExitsWithOneAndNamesTheFault)
{
    const std::string pictures = (root.Path() / "pictures").string();
    std::filesystem::create_directories(pictures);
    const struct Case {
        const char* what;
        const char* link;
        std::vector<std::string> command;
        Strike strike;
        const char* code;  // on the last line
        const char* shown; // what the output still shows of the page
        // Fields whose read failed: their labels alone, no value, no unit.
        std::vector<std::string> blank = {};
    } cases[] = {
        {"measured values, checksum", "serial", {"show", "--page", "1010"}, {"crc", 2088}, "(E25)", "Channel: O2"},
        {"parameters, exception", "serial", {"show", "--page", "1020"}, {"exception:2", 3072}, "(E22)", "status: Modbus exception"},
        {"trace page, its channel mask", "serial", {"show", "--page", "1030"}, {"no-answer", 2048}, "(E13)", "Trace folder"},
        {"trace page, a unit name", "serial", {"show", "--page", "1030"}, {"crc", 1936}, "(E25)", "AMPL"},
        {"digital interface, wrong address", "serial", {"show", "--page", "2100"}, {"wrong-address:9", 4102}, "(E28)", "Bus address"},
        {"digital interface, checksum of the address", "serial", {"show", "--page", "2100"}, {"crc", 4096}, "(E25)", "Bus address",
         {"Bus address", "Baud rate", "Parity", "Data bits", "Stop bits"}},
        {"analog output, short", "serial", {"show", "--page", "2200"}, {"short", 4360}, "the answer broke off", "status: "},
        {"warnings and errors, echo", "serial", {"show", "--page", "3010"}, {"echo", 4736}, "(E30)", "status: "},
        {"history, garbage", "serial", {"show", "--page", "3020"}, {"garbage", 4756}, "(E25)", "status: "},
        {"counters, device failure", "serial", {"show", "--page", "3700"}, {"exception:4", 4676}, "(E24)", "status: "},
        {"SIP and CIP, no answer", "serial", {"show", "--page", "3800"}, {"no-answer", 4688}, "(E13)", "status: "},
        {"firmware texts", "serial", {"show", "--page", "5100"}, {"crc", 1024}, "(E25)", "status: "},
        {"sensor texts", "serial", {"show", "--page", "5200"}, {"crc", 1304}, "(E25)", "status: "},
        {"user texts", "serial", {"show", "--page", "5300"}, {"crc", 1536}, "(E25)", "status: "},
        {"sensor clock", "serial", {"show", "--page", "6300"}, {"crc", 8232}, "(E25)", "status: "},
        {"radio link", "wireless", {"show", "--page", "1010"}, {"crc", 2088}, "(E25)", "Channel: O2"},
        {"Bluetooth link", "bluetooth", {"show", "--page", "2100"}, {"exception:2", 4102}, "(E22)", "Bus address"},
        {"snapshot", "serial", {"snapshot", "--page", "1010", "--out", pictures + "/1010.png"}, {"crc", 2088}, "(E25)",
         "wrote the picture of page 1010"},
        {"set's read-back of the trace page", "serial", {"set", "--page", "1030", "--tag", "traceInterval", "--value", "60"}, {"crc", 2048},
         "(E25)", "applied; read back:"},
        {"dongle entries", "wireless", {"show", "--comm", "--page", "300"}, {"", 0, 0x4A}, "(E36)", "page 300 of COM1"},
        {"dongle entries, -q", "bluetooth", {"show", "--comm", "--page", "300", "-q"}, {"", 0, 0x4A}, "(E36)", "Name"},
        {"adapter entries", "wireless", {"show", "--comm", "--page", "400"}, {"", 0, 0x6A}, "(E36)", "page 400 of COM1"},
        {"adapter firmware choices", "wireless", {"show", "--comm", "--page", "450"}, {"", 0, 0x6A}, "(E36)", "page 450 of COM1"},
        {"sensor firmware page", "serial", {"show", "--comm", "--page", "250"}, {"crc", 4096}, "(E25)", "page 250 of COM1", {"Sensor"}},
        {"Bluetooth sensor firmware page", "bluetooth", {"show", "--comm", "--page", "500"}, {"", 0, 0x40}, "(E13)", "page 500 of COM1"},
        {"snapshot of the dongle entries", "wireless", {"snapshot", "--comm", "--page", "300", "--out", pictures + "/300.png"}, {"", 0, 0x4A},
         "(E36)", "wrote the picture of page 300"},
    };
    for (std::size_t i = GetParam(); i < std::size(cases); i += kGroups) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::string(c.what) + " on " + c.link);
        sim::SimHarness sim(Line(c.link, c.strike), 0);
        EXPECT_EQ(RunApart(Command(sim, c.link, c.command), 120000), 1) << output << errors;
        const std::string last = LastLine(errors);
        EXPECT_EQ(last.rfind("fdtframe: ", 0), 0u) << errors;
        EXPECT_NE(last.find(" failed: "), std::string::npos) << errors;
        EXPECT_NE(last.find(c.code), std::string::npos) << errors;
        EXPECT_NE((output + errors).find(SaidOf(sim, c.shown)), std::string::npos) << output << errors;
        EXPECT_EQ(output.find("status: Communication OK"), std::string::npos) << output;
        for (const std::string& label : c.blank)
            EXPECT_NE(output.find("    " + label + "\n"), std::string::npos) << label << " shows a value: " << output;
    }
}

INSTANTIATE_TEST_SUITE_P(FailedReads, FailedReadRows, ::testing::Range(0, kGroups));

// A set on a page whose read failed when it was shown fails as show does,
// naming the fault, even where the read after the apply comes whole: where
// the apply went through (page 1030), after saying that the values were
// written, and where the DTM refused it for want of the values (page 3800),
// which the last line says beside the fault.
TEST_F(FailedReads, ASetOnAPageWhoseReadFailedFails)
{
    const std::string password = (root.Path() / "password.txt").string();
    zeltest::WriteFile(password, "0\n");
    const struct {
        std::uint32_t reg;
        std::vector<std::string> set;
        const char* last;
        const char* then; // further on in the last line, "" for nothing
    } cases[] = {
        {2048, {"set", "--page", "1030", "--tag", "traceInterval", "--value", "60"}, "fdtframe: the values were written to page 1030 of ",
         "; reading page 1030 of "},
        {4988,
         {"set", "--page", "3800", "--tag", "defCIPtime", "--value", "35", "--login", "S", "--password-file", password},
         "fdtframe: applying page 3800 of ", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set[2]);
        sim::SimHarness sim(Line("serial", {"exception:2,once", c.reg}), 0);
        EXPECT_EQ(RunApart(Command(sim, "serial", c.set)), 1) << output << errors;
        const std::string last = LastLine(errors);
        EXPECT_EQ(last.rfind(c.last, 0), 0u) << errors;
        EXPECT_NE(last.find(c.then), std::string::npos) << errors;
        EXPECT_NE(last.find("(E22)"), std::string::npos) << errors;
        EXPECT_NE((output + errors).find("applied; read back:"), std::string::npos) << output << errors;
    }
}

// A snapshot fails for the page it shows, not for another page whose reads
// failed: one it does not show, or one before it in a walk of every page.
TEST_F(FailedReads, ASnapshotFailsForItsOwnPageOnly)
{
    sim::SimHarness sim(Line("serial", {"crc", 2088}), 0);
    const std::string pictures = (root.Path() / "pictures").string();
    std::filesystem::create_directories(pictures);
    EXPECT_EQ(RunApart(Command(sim, "serial", {"snapshot", "--page", "2100", "--out", pictures + "/2100.png"}), 120000), 0) << output << errors;
    EXPECT_EQ(RunApart(Command(sim, "serial", {"snapshot", "--every-page", "--out", pictures}), 600000), 1) << output << errors;
    EXPECT_NE(LastLine(errors).find("fdtframe: reading page 1010 of "), std::string::npos) << errors;
    EXPECT_EQ(errors.find("reading page"), errors.rfind("reading page")) << "only page 1010 failed: " << errors;
}

// The lines of a text.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos; at = end + 1, end = text.find('\n', at))
        lines.push_back(text.substr(at, end - at));
    if (at < text.size())
        lines.push_back(text.substr(at));
    return lines;
}

// The communication DTM's pages of the radio and Bluetooth links with one
// adapter command left unanswered, or on a sound line: each page shows what
// the devices gave, or fails naming the fault on its last line. A device
// whose reads failed is offered under no caption (never a failure text, nor
// an adapter's entries in place of its sensor's), none is selected that is
// not offered, and a sensor is never taken for an adapter. A Bluetooth
// adapter leaves the sensor's identification request unanswered by design,
// and a Bluetooth sensor has no adapter entries: neither is an error.
// Every row starts its own simulator and fdtframe and waits out the
// attempts of its silent command: each group is an entry of its own, every
// kPageGroups-th row from the group's number.
constexpr int kPageGroups = 13;

class CommunicationPageRows : public FailedReads, public ::testing::WithParamInterface<int> {};

TEST_P(CommunicationPageRows, TheCommunicationPagesShowWhatTheDevicesGaveOrFail)
{
    const struct Case {
        const char* what;
        const char* link;
        sim::SensorSpec sensor;
        const char* page;
        std::uint8_t silentCommand; // 0: none
        const char* code;           // on the last line; empty: the page is whole
        std::vector<std::string> shown;
        std::vector<std::string> notShown;
        bool listsNone = false; // page 400 offers no device
        const char* fault = "";  // a fault of the simulator, as zelsim takes it
        bool quiet = true;       // no error line (where the page is whole)
    } cases[] = {
        {"the device's Modbus address", "wireless", {"YVK-M", 1}, "400", 0x62, "(E13)", {}, {"O2 Tank 1 Inlet"}, true},
        {"the sensor's identification", "wireless", {"YVK-M", 1}, "400", 0x01, "(E13)", {}, {"Zel RF Adapter-Field unit"}, true},
        {"the identification behind an adapter to update", "wireless", {"YVK-M", 1}, "450", 0x01, "(E13)", {}, {"RA2407031"}},
        {"the Modbus address behind an adapter to update", "wireless", {"YVK-M", 1}, "450", 0x62, "(E13)", {}, {}},
        {"the identification of a sensor to update", "bluetooth", {"YVK-M", 1}, "500", 0x01, "(E13)", {}, {"No sensor answers"}},
        {"a Bluetooth sensor's identification", "bluetooth", {"VQY-H", 1}, "400", 0x01, "(E36)", {}, {"Zel BT Adapter"}, true},
        {"the Bluetooth connection", "bluetooth", {"YVK-M", 1}, "400", 0x70, "(E34)", {"Device           O2 Tank 1 Inlet"}, {}},
        {"the Bluetooth adapter's entries", "bluetooth", {"YVK-M", 1}, "400", 0x6A, "(E36)", {"Device           O2 Tank 1 Inlet"}, {}},
        {"a damaged identification on the Bluetooth link", "bluetooth", {"YVK-M", 1}, "400", 0, "(E25)", {}, {}, true, "crc,register=2080"},
        {"a Bluetooth sensor", "bluetooth", {"VQY-H", 1}, "400", 0, "",
         {"Device           O2 Fermenter 2", "The selected device is a Bluetooth sensor, not an adapter."}, {"Zel BT Adapter"}},
        {"an adapter that leaves the identification request unanswered", "bluetooth", {"YVK-M", 2}, "400", 0, "",
         {"Device           BA24091211: Zel BT Adapter-Field unit 1", "Name             Zel BT Adapter"}, {}, false, "no-answer@2"},
        {"a device that answers it has no sensor", "wireless", {"YVK-M", 1}, "400", 0, "",
         {"Device           RA24070311: Zel RF Adapter-Field unit 1", "Name             Zel RF Adapter"}, {}, false, "exception:3,command=01",
         false},
        {"a device that answers it has no sensor, to update", "bluetooth", {"YVK-M", 1}, "500", 0, "", {}, {}, false,
         "exception:3,command=01", false},
    };
    for (std::size_t i = GetParam(); i < std::size(cases); i += kPageGroups) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::string(c.what) + " on " + c.link + ", page " + c.page);
        sim::SimulatorOptions options = Line(c.link, {"", 0, c.silentCommand});
        options.sensors = {c.sensor};
        if (*c.fault)
            options.faults = {sim::ParseFault(c.fault).value()};
        sim::SimHarness sim(options, 0);
        // The firmware pages with their choices: the devices they offer.
        std::vector<std::string> command = Command(sim, c.link, {"show", "--comm", "--page", c.page});
        if (std::string(c.page) != "400")
            command.push_back("--tags");
        *(std::find(command.begin(), command.end(), "--read-timeout") + 1) = "600";
        // Well within the bounds the read time-out sets (a Bluetooth
        // adapter that leaves its link unanswered costs the two attempts of
        // its connect and of the disconnect that leaves it as found, about
        // two minutes): a wait of its own that the settings do not bound
        // runs out.
        const int code = RunApart(command, 210000);
        const std::string shown = output + errors;
        for (const std::string& text : c.shown)
            EXPECT_NE(shown.find(text), std::string::npos) << text << ": " << shown;
        for (const std::string& text : c.notShown)
            EXPECT_EQ(shown.find(text), std::string::npos) << text << ": " << shown;
        // With no device offered, none is selected.
        for (const std::string& line : Lines(output)) {
            if (c.listsNone && line.rfind("    Device", 0) == 0) {
                EXPECT_EQ(line.find_first_not_of(' ', 10), std::string::npos) << line;
            }
        }
        if (*c.code) {
            EXPECT_EQ(code, 1) << shown;
            EXPECT_NE(LastLine(errors).find(c.code), std::string::npos) << errors;
            // Said as it happened too, as every failure of the link is.
            EXPECT_NE(errors.find(PortName(sim) + ": error: "), std::string::npos) << errors;
        } else {
            EXPECT_EQ(code, 0) << shown;
            if (c.quiet) {
                EXPECT_EQ(errors.find("error:"), std::string::npos) << errors;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(FailedReads, CommunicationPageRows, ::testing::Range(0, kPageGroups));

// A set after a read of the entries that failed writes nothing, says so and
// names the fault: the dongle and the adapter keep their tables.
TEST_F(FailedReads, ASetAfterAFailedReadOfTheEntriesWritesNothing)
{
    const struct Case {
        const char* link;
        const char* page;
        std::uint8_t silentCommand;
        const char* tag;
    } cases[] = {
        {"wireless", "300", 0x4A, "DataField0"},
        {"bluetooth", "300", 0x4A, "DataField0"},
        {"wireless", "400", 0x6A, "DataField2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("page ") + c.page + " on " + c.link);
        sim::SimHarness sim(Line(c.link, {"", 0, c.silentCommand}), 0);
        std::vector<std::string> command = Command(sim, c.link, {"set", "--comm", "--page", c.page, "--tag", c.tag, "--value", "Plant 7"});
        *(std::find(command.begin(), command.end(), "--read-timeout") + 1) = "600";
        EXPECT_EQ(RunApart(command, 120000), 1) << output << errors;
        const std::string last = LastLine(errors);
        EXPECT_NE(last.find("Nothing written: the page's values were not all read"), std::string::npos) << errors;
        EXPECT_NE(last.find("(E36)"), std::string::npos) << errors;
        EXPECT_TRUE(sim.Sim().DongleTexts().empty());
        EXPECT_TRUE(sim.Sim().AdapterTexts(sim::Adapter::DeviceByte(0)).empty());
    }
}

// A control character in a text a device sends (with a sound checksum): the
// page shows it replaced, and everything else as it is.
TEST_F(FailedReads, AControlCharacterInADeviceTextIsShownReplaced)
{
    const struct Case {
        const char* what;
        const char* link;
        std::vector<std::string> command;
        std::uint32_t reg; // where the text goes (8 registers), or
        const char* text;
        const char* fault; // the simulator's fault that puts one in
        const char* shown;  // with U+FFFD in place of the control character
        const char* beside; // another value of the page
    } cases[] = {
        {"the measuring point", "serial", {"show", "--page", "5300"}, 1600, "Tank\x01 7", "", "Tank\xEF\xBF\xBD 7", "status: Communication OK"},
        // Those that pass XML as they are: its row stays one line.
        {"a tab, a line feed, a carriage return and DEL", "serial", {"show", "--page", "5300"}, 1600, "Ta\tnk\n7\r;\x7F!", "",
         " Ta\xEF\xBF\xBDnk\xEF\xBF\xBD""7\xEF\xBF\xBD;\xEF\xBF\xBD!\n", "status: Communication OK"},
        {"a channel name", "serial", {"show", "--page", "1010"}, 2080, "O2\x1F", "", "Channel: O2\xEF\xBF\xBD", "TEMP Value        25.3  \xC2\xB0""C"},
        {"a sensor text on the radio link", "wireless", {"show", "--page", "5200"}, 1304, "\x07Probe", "", "\xEF\xBF\xBDProbe",
         "status: Communication OK"},
        {"the dongle's entries", "wireless", {"show", "--comm", "--page", "300"}, 0, "", "control-char:2,command=4A", "\xEF\xBF\xBD""el RF Dongle",
         "\xEF\xBF\xBDG24061101"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " on " + c.link);
        sim::SimulatorOptions options = Line(c.link, {});
        if (*c.fault)
            options.faults = {*sim::ParseFault(c.fault)};
        sim::SimHarness sim(options, 0);
        if (c.reg)
            sim.Sim().WithStore(1, [&c](sim::RegisterStore& store) { store.SetText(c.reg, 8, c.text); });
        EXPECT_EQ(RunApart(Command(sim, c.link, c.command)), 0) << output << errors;
        EXPECT_NE(output.find(c.shown), std::string::npos) << output;
        EXPECT_NE(output.find(c.beside), std::string::npos) << output;
    }
}

} // namespace
