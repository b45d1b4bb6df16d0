// A stop at every step of the pages that write a device's table or
// firmware, on both adapters and on the serial line, end to end: fdtframe
// with the real DTMs against the simulator, stopped by SIGINT or SIGTERM
// once the step is reached (seen on the simulator or in the frame trace).
// The program ends within its bound (a watchdog kills one that hangs, so
// the row fails instead of the suite), with 128 + the signal, and its last
// line says what the device holds: "before" only where a block the device
// needs never went out, "may have taken" once the last one went out and no
// sound answer came. And a transfer whose last answer came damaged into a
// refusal may have been taken as well.
#include "tests/cli/CommPages.h"
#include "tests/link/HexFile.h"
#include "tests/link/StopDuring.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using zeltest::CommPages;

// The simulator's devices behind the radio adapter: 17 and 18.
constexpr std::uint8_t kShown = 0x11;

const std::string kTableBefore = "Writing the table was interrupted before the device took all of it: apply the entries again.";
const std::string kTableSettling = "Writing the table was interrupted after the device took all of it, while it stores the table and restarts, "
                                   "which it finishes by itself.";
const std::string kTableMayHave = "The device took every block of the table but did not confirm the end of the transfer: it may have taken the "
                                  "table. Look at its entries once it answers again.";
const std::string kImageBefore = "The firmware update was interrupted before the device took the whole image; the device needs the update again.";
const std::string kImageSettling = "The firmware update was interrupted after the device took the whole image, while it stores the image and "
                                   "restarts, which it finishes by itself: look at its firmware version once it answers again.";
const std::string kImageMayHave = "The device took every block of the firmware but did not confirm the end of the transfer: it may have taken "
                                  "the image. Look at its firmware version once it answers again.";

// Where the sensor's page 1020 writes its value 9 (a record of four words,
// the value the third).
constexpr std::uint32_t kParam9 = 3370;

// A sensor's value written behind the work of the device DTM: the stop is
// all the last line says.
const std::string kValueStopped;

// What a page writes, and how the simulator shows that the device holds it.
enum class Page { AdapterTable400, AdapterFirmware450, DongleTable300, DongleFirmware350, SensorFirmware500, SensorValueSerial, SensorValueRadio };

struct StopRow {
    const char* name;
    Page page;
    const char* fault;  // on the simulator's answers, "" for none
    sim::XModemFaults xmodem;
    const char* cue;    // a line of the frame trace that marks the step, "" for none
    std::function<bool(sim::Simulator&)> reached; // then the step is reached
    int afterMs;        // and so long after: the device's answer reaches the DTM
    const std::string& says;
    bool holds;         // the device holds what was sent
};

void PrintTo(const StopRow& row, std::ostream* os) { *os << row.name; }

class Stops : public CommPages {
protected:
    void SetUp() override
    {
        CommPages::SetUp();
        if (IsSkipped())
            return;
        // Ten blocks of the radio adapter (0 to 9), forty of the dongle.
        hexfile::WriteFirmwareFile(root, "KD2MS002.bin", std::string(640, 'k'));
        hexfile::WriteFirmwareFile(root, "TNVMS002.bin", std::string(5000, 't'));
        hexfile::Bytes image;
        for (int i = 0; i < 144; ++i)
            image.push_back(static_cast<std::uint8_t>(i * 5 + 0x7D));
        hexfile::WriteFirmwareFile(root, "VQYUH-01-FW04.hex", hexfile::BluetoothFile(image, {"Zel", "VQYUH-01", "VQYUH-01", "VQYUH-03"}));
    }

    static sim::SimulatorOptions Devices(Page page)
    {
        sim::SimulatorOptions options;
        if (page == Page::SensorValueSerial) {
            options.sensors = {{"YVK-M", 1}};
        } else if (page == Page::SensorValueRadio) {
            options.adapter = sim::AdapterKind::Zigbee;
            options.sensors = {{"YVK-M", 1}};
        } else if (page == Page::SensorFirmware500) {
            options.adapter = sim::AdapterKind::Bluetooth;
            options.sensors = {{"VQY-H", 1}};
        } else {
            options.adapter = sim::AdapterKind::Zigbee;
            options.sensors = {{"QJT-M", 1}, {"ZUB-M", 2}};
        }
        return options;
    }

    // The set of the page at level H, every frame traced.
    std::vector<std::string> Command(sim::SimHarness& sim, Page page)
    {
        std::vector<std::string> arguments;
        std::string link = "wireless";
        switch (page) {
        case Page::AdapterTable400:
            arguments = {"set", "--page", "400", "--tag", "DataField4", "--value", "X9"};
            break;
        case Page::AdapterFirmware450:
            arguments = {"set", "--page", "450", "--tag", "fwFile", "--value", "C:\\Talvoren\\Firmware\\KD2MS002.bin", "--tag", "fwUpdate", "--value", "17"};
            break;
        case Page::DongleTable300:
            arguments = {"set", "--page", "300", "--tag", "DataField4", "--value", "X9"};
            break;
        case Page::DongleFirmware350:
            arguments = {"set", "--page", "350", "--tag", "fwFile", "--value", "C:\\Talvoren\\Firmware\\TNVMS002.bin", "--tag", "fwUpdate", "--value", "send"};
            break;
        case Page::SensorFirmware500:
            link = "bluetooth";
            arguments = {"set", "--page", "500", "--tag", "fwUpdate", "--value", "17", "--tag", "fwFile", "--value",
                         "C:\\Talvoren\\Firmware\\VQYUH-01-FW04.hex", "--tag", "setOperator", "--value", "S", "--tag", "enterPass",
                         "--value-file", zeroFile, "--answer", "buttonYes"};
            break;
        case Page::SensorValueSerial:
        case Page::SensorValueRadio:
            // A value of the sensor's own page, at its level S.
            return On(sim, {"set", "--address", page == Page::SensorValueSerial ? "1" : "17", "--login", "S", "--password-file", zeroFile, "--page", "1020", "--tag", "param9Value",
                            "--value", "5", "--link", page == Page::SensorValueSerial ? "serial" : "wireless", "--trace-frames"});
        }
        arguments.push_back("--trace-frames");
        return Comm(sim, link, arguments);
    }

    static bool Holds(sim::Simulator& s, Page page)
    {
        switch (page) {
        case Page::AdapterTable400: {
            const std::vector<std::string> texts = s.AdapterTexts(kShown);
            return texts.size() == 12 && texts[4] == "X9              ";
        }
        case Page::AdapterFirmware450:
            return s.AdapterImages(kShown).size() == 1;
        case Page::DongleTable300: {
            const std::vector<std::string> texts = s.DongleTexts();
            return texts.size() == 12 && texts[4] == "X9              ";
        }
        case Page::DongleFirmware350:
        case Page::SensorFirmware500:
            return s.ReceivedImages().size() == 1;
        case Page::SensorValueSerial:
        case Page::SensorValueRadio:
            return s.Registers(1, kParam9, 4).at(2) == 5;
        }
        return false;
    }

    // Starts fdtframe, sends it the signal once a line with `cue` came
    // (none when empty) and then `reached` holds, and gives it `boundMs` to
    // end from there: one still running then is killed and the row fails.
    // Its exit code; what it wrote after the signal in `output`.
    int StopAt(int signal, std::vector<std::string> arguments, const std::string& cue, const std::function<bool()>& reached, int boundMs)
    {
        arguments.insert(arguments.begin(), Bin() + "/fdtframe");
        platform::ChildProcess program;
        EXPECT_TRUE(program.Start(arguments, true));
        std::string line;
        std::string before;
        bool cued = cue.empty();
        while (!cued && program.ReadLine(line, zeltest::kHangMs)) {
            before += line + "\n";
            cued = line.find(cue) != std::string::npos;
        }
        EXPECT_TRUE(cued) << cue << "\n" << before;
        for (int i = 0; cued && reached && !reached() && i < 6000; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(!reached || reached()) << before;
        EXPECT_TRUE(program.Signal(signal));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
        const auto left = [&] {
            return static_cast<int>(
                std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count()));
        };
        output.clear();
        while (program.ReadLine(line, left()))
            output += line + "\n";
        int exit = program.Wait(left());
        if (exit == platform::kProcessTimedOut) {
            ADD_FAILURE() << "fdtframe still ran " << boundMs << " ms after the signal";
            program.Signal(SIGKILL);
            exit = program.Wait(zeltest::kHangMs);
        }
        return exit;
    }
};

// Well above what ending takes a sanitized program on a loaded machine, and
// below what the work the stop cut short would have taken (the adapters
// settle for 20 s after the transfer).
constexpr int kEndBoundMs = 15000;

class StopTable : public Stops, public ::testing::WithParamInterface<std::tuple<StopRow, int>> {};

TEST_P(StopTable, EndsAtOnceSayingWhatTheDeviceHolds)
{
    const StopRow& row = std::get<0>(GetParam());
    const int signal = std::get<1>(GetParam());
    sim::SimulatorOptions options = Devices(row.page);
    if (*row.fault)
        options.faults = {*sim::ParseFault(row.fault)};
    // Only the answer to the write, not the reads of the same registers.
    if (row.page == Page::SensorValueSerial || row.page == Page::SensorValueRadio)
        options.faults.at(0).function = 16;
    sim::SimHarness sim(options, 0);
    sim.Sim().SetXModemFaults(row.xmodem);
    std::optional<std::chrono::steady_clock::time_point> seen;
    const auto reached = [&] {
        if (!seen && (!row.reached || row.reached(sim.Sim())))
            seen = std::chrono::steady_clock::now();
        return seen && std::chrono::steady_clock::now() - *seen >= std::chrono::milliseconds(row.afterMs);
    };
    const int exit = StopAt(signal, Command(sim, row.page), row.cue, reached, kEndBoundMs);
    EXPECT_EQ(exit, 128 + signal) << output;
    const std::string stopped = signal == SIGINT ? "fdtframe: stopped by SIGINT" : "fdtframe: stopped by SIGTERM";
    EXPECT_EQ(Failure(), stopped + (row.says.empty() ? "" : "; " + PortName(sim) + ": " + row.says) + "\n") << output;
    if (row.holds)
        EXPECT_TRUE(linktest::Soon([&] { return Holds(sim.Sim(), row.page); }));
    else
        EXPECT_FALSE(Holds(sim.Sim(), row.page));
}

bool Has(const std::vector<std::uint8_t>& indexes, std::uint8_t index) { return std::find(indexes.begin(), indexes.end(), index) != indexes.end(); }

// The receiver took the end of the transfer; its acknowledgement is lost.
sim::XModemFaults EndAckLost()
{
    sim::XModemFaults lost;
    lost.lostEotAcks = 1;
    return lost;
}

// The adapters' end answer, as the frame trace shows it.
constexpr const char* kAdapterEnd = "adapter < 7E EF 11 04";

INSTANTIATE_TEST_SUITE_P(
    Pages, StopTable,
    ::testing::Combine(
        ::testing::Values(
            // The radio adapter's table: its answers to block 3 are lost.
            StopRow{"p400_in_the_blocks", Page::AdapterTable400, "no-answer,command=6F,entry=3", {}, "",
                    [](sim::Simulator& s) { return Has(s.AdapterBlockIndexes(kShown), 3); }, 0, kTableBefore, false},
            // Its answer to the last block comes late.
            StopRow{"p400_last_block_out", Page::AdapterTable400, "delay:6000,command=6F,entry=7,once", {}, "",
                    [](sim::Simulator& s) { return Has(s.AdapterBlockIndexes(kShown), 7); }, 0, kTableMayHave, true},
            // Its end answer read, while it stores the table.
            StopRow{"p400_settling", Page::AdapterTable400, "", {}, kAdapterEnd, nullptr, 1000, kTableSettling, true},
            // Its answer to the last block damaged into a refusal, and to the
            // block sent again the adapter's word that the transfer ended:
            // stopped while it may be storing the table.
            StopRow{"p400_settling_unconfirmed", Page::AdapterTable400, "damage:21,command=6F,entry=7,once", {}, "adapter < 7E EF 11 18",
                    nullptr, 1000, kTableMayHave, true},
            StopRow{"p450_in_the_blocks", Page::AdapterFirmware450, "no-answer,command=6F,entry=3", {}, "",
                    [](sim::Simulator& s) { return Has(s.AdapterBlockIndexes(kShown), 3); }, 0, kImageBefore, false},
            StopRow{"p450_last_block_out", Page::AdapterFirmware450, "delay:6000,command=6F,entry=9,once", {}, "",
                    [](sim::Simulator& s) { return Has(s.AdapterBlockIndexes(kShown), 9); }, 0, kImageMayHave, true},
            StopRow{"p450_settling", Page::AdapterFirmware450, "", {}, kAdapterEnd, nullptr, 1000, kImageSettling, true},
            // The dongle's table: it leaves the blocks unanswered.
            StopRow{"p300_in_the_blocks", Page::DongleTable300, "", {0, 8, -1, 0, 0}, "",
                    [](sim::Simulator& s) { return !s.XModemBlockNumbers().empty(); }, 0, kTableBefore, false},
            // It took the end of the transfer; its acknowledgement is lost.
            StopRow{"p300_end_unanswered", Page::DongleTable300, "", EndAckLost(), "", [](sim::Simulator& s) { return !s.DongleTexts().empty(); }, 0, kTableMayHave, true},
            StopRow{"p300_settling", Page::DongleTable300, "", {}, "", [](sim::Simulator& s) { return !s.DongleTexts().empty(); }, 300,
                    kTableSettling, true},
            StopRow{"p350_end_unanswered", Page::DongleFirmware350, "", EndAckLost(), "", [](sim::Simulator& s) { return !s.ReceivedImages().empty(); }, 0, kImageMayHave, true},
            StopRow{"p350_settling", Page::DongleFirmware350, "", {}, "", [](sim::Simulator& s) { return !s.ReceivedImages().empty(); }, 300,
                    kImageSettling, true},
            // A sensor's value: its answer to the write comes late.
            StopRow{"sensor_value_serial", Page::SensorValueSerial, "delay:4000,register=3370,once", {}, "01 10 0D 29", nullptr, 0, kValueStopped,
                    true},
            StopRow{"sensor_value_radio", Page::SensorValueRadio, "delay:4000,register=3370,once", {}, "01 10 0D 29", nullptr, 0, kValueStopped,
                    true},
            // The Bluetooth sensor's answer to the closing block comes late.
            StopRow{"p500_closing_block_out", Page::SensorFirmware500, "delay:6000,command=71,after=2,once", {}, "",
                    [](sim::Simulator& s) { return !s.ReceivedImages().empty(); }, 0, kImageMayHave, true}),
        ::testing::Values(SIGINT, SIGTERM)),
    [](const ::testing::TestParamInfo<std::tuple<StopRow, int>>& info) {
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) == SIGINT ? "_SIGINT" : "_SIGTERM");
    });

// The radio adapter's answer to the last block damaged into a refusal (NAK
// or CAN) on its way, once: the adapter took it all the same, and the set
// says that it may have, never that the transfer failed.
struct RefusalRow {
    const char* name;
    Page page;
    const char* fault;
    const std::string& says;
};

void PrintTo(const RefusalRow& row, std::ostream* os) { *os << row.name; }

class LastAnswerARefusal : public Stops, public ::testing::WithParamInterface<RefusalRow> {};

TEST_P(LastAnswerARefusal, MayHaveBeenTaken)
{
    const RefusalRow& row = GetParam();
    sim::SimulatorOptions options = Devices(row.page);
    options.faults = {*sim::ParseFault(row.fault)};
    sim::SimHarness sim(options, 0);
    EXPECT_EQ(Run(Command(sim, row.page)), 1) << output;
    EXPECT_NE(Failure().find(row.says), std::string::npos) << output;
    for (const char* failed : {"could not be written", "transfer failed", "did not take a block", "stopped the transfer"}) {
        EXPECT_FALSE(Says(failed)) << output;
    }
    EXPECT_TRUE(Holds(sim.Sim(), row.page));
}

INSTANTIATE_TEST_SUITE_P(Pages, LastAnswerARefusal,
                         ::testing::Values(RefusalRow{"p400_nak", Page::AdapterTable400, "damage:21,command=6F,entry=7,once", kTableMayHave},
                                           RefusalRow{"p400_can", Page::AdapterTable400, "damage:24,command=6F,entry=7,once", kTableMayHave},
                                           RefusalRow{"p450_nak", Page::AdapterFirmware450, "damage:21,command=6F,entry=9,once", kImageMayHave},
                                           RefusalRow{"p450_can", Page::AdapterFirmware450, "damage:24,command=6F,entry=9,once", kImageMayHave}),
                         [](const ::testing::TestParamInfo<RefusalRow>& info) { return std::string(info.param.name); });

} // namespace
