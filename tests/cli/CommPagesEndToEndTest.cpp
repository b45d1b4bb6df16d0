// The communication DTM's firmware-update, dongle and wireless adapter
// pages end to end: fdtframe with the real DTMs, logged in at level H,
// against the simulator's sensors, boot loaders, dongle and adapters.
#include "tests/cli/CommPages.h"
#include "tests/link/HexFile.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

using zeltest::BusCommands;

using zeltest::CommPages;
using zeltest::Counting;

TEST_F(CommPages, ModbusSensorUpdateRefusesABadPathUntouchedAndSendsAGoodImageWhole)
{
    sim::SimulatorOptions options;
    options.sensors = {{"QJT-M", 1}};
    sim::SimHarness sim(options, 0);
    const hexfile::Bytes image = QjtFirmware();

    // Showing the page finds the sensor and proposes the default file.
    ASSERT_EQ(Run(Comm(sim, "serial", {"show", "--page", "250"})), 0) << output;
    EXPECT_TRUE(Says("Firmware file   C:\\Talvoren\\Firmware\\UNKNOWN.hex")) << output;

    // Only remembering a path (no password: no update) costs what the page's
    // reads cost; a path a file cannot have costs the same: the port is not
    // touched for it, nothing is written and nothing remembered.
    sim.Sim().ClearWriteLog();
    std::uint64_t before = sim.Sim().RequestsSeen();
    ASSERT_EQ(Run(Comm(sim, "serial", {"set", "--page", "250", "--tag", "fwFile", "--value", "C:\\Talvoren\\Firmware\\Old.hex"})), 0)
        << output;
    const std::uint64_t reads = sim.Sim().RequestsSeen() - before;
    EXPECT_NE(Settings().find("C:\\Talvoren\\Firmware\\Old.hex"), std::string::npos);
    sim.Sim().ClearWriteLog();
    before = sim.Sim().RequestsSeen();
    EXPECT_EQ(Run(Comm(sim, "serial", {"set", "--page", "250", "--tag", "fwFile", "--value", "C:\\Talvoren\\Firmware\\QJT|1.hex", "--tag",
                                       "setOperator", "--value", "S", "--tag", "enterPass", "--value-file", zeroFile, "--answer", "buttonYes"})),
              1)
        << output;
    EXPECT_TRUE(SaysDialog("The file path holds a character that a path cannot hold (/ * ? \" < > |). Nothing was changed.")) << output;
    EXPECT_EQ(sim.Sim().RequestsSeen() - before, reads);
    EXPECT_TRUE(sim.Sim().WriteLog().empty());
    EXPECT_TRUE(sim.Sim().ReceivedImages().empty());
    EXPECT_EQ(Settings().find("QJT|1"), std::string::npos);
    EXPECT_NE(Settings().find("C:\\Talvoren\\Firmware\\Old.hex"), std::string::npos);

    // A good file: asked, sent whole, progress to 100, the final text, and
    // the path remembered for the next time.
    ASSERT_EQ(Run(Comm(sim, "serial", {"set", "--page", "250", "--tag", "fwFile", "--value", "C:\\Talvoren\\Firmware\\QJTAM-02-FW03.hex",
                                       "--tag", "setOperator", "--value", "S", "--tag", "enterPass", "--value-file", zeroFile, "--answer", "buttonYes"})),
              0)
        << output;
    EXPECT_TRUE(SaysDialog("Load the firmware file into the sensor now?")) << output;
    EXPECT_TRUE(SaysDialog("The firmware update is finished.")) << output;
    EXPECT_NE(Line("progress:").find(" 95% 96% 97% 98% 99% 100% ended"), std::string::npos) << output;
    const std::vector<sim::Bytes> images = sim.Sim().ReceivedImages();
    ASSERT_EQ(images.size(), 1u);
    hexfile::Bytes expected = image;
    expected.resize(304, 0xFF); // the last record fills 16 bytes
    expected.resize(384, 0x1A); // XModem's last block
    EXPECT_EQ(images[0], expected);
    EXPECT_NE(Settings().find("C:\\Talvoren\\Firmware\\QJTAM-02-FW03.hex"), std::string::npos);
    EXPECT_EQ(output.find("91746035"), std::string::npos) << "no password printed";
}

// A path a person typed with characters that are no text (a tab, a line
// feed) is kept as typed; every line set prints about it shows them
// replaced and stays one line.
TEST_F(CommPages, ATypedPathShowsWhatIsNoTextReplacedOnEveryLine)
{
    sim::SimulatorOptions options;
    options.sensors = {{"QJT-M", 1}};
    sim::SimHarness sim(options, 0);
    ASSERT_EQ(Run(Comm(sim, "serial", {"set", "--page", "250", "--tag", "fwFile", "--value", "C:\\Talvoren\\Firmware\\Old\t1\n.hex"})), 0)
        << output;
    const std::string shown = "C:\\Talvoren\\Firmware\\Old\xEF\xBF\xBD""1\xEF\xBF\xBD.hex";
    EXPECT_TRUE(Says(" to \"" + shown + "\" (it showed \"")) << output;
    EXPECT_TRUE(Says("\"fwFile\" is now \"" + shown + "\"\n")) << output;
    EXPECT_EQ(output.find_first_of("\t\r"), std::string::npos) << output;
    EXPECT_EQ(output.find("\n.hex"), std::string::npos) << output;
}

// The values of an update go in in the order of the page's fields, as a
// person enters them: the sensor chosen (which fills in the password anew)
// before the password, whatever order the command gives them in.
TEST_F(CommPages, ModbusSensorUpdateRunsWhateverTheOrderOfItsValues)
{
    sim::SimulatorOptions options;
    options.sensors = {{"QJT-M", 1}};
    sim::SimHarness sim(options, 0);
    hexfile::WriteFirmwareFile(root, "QJTAM-02-FW03.hex",
                               hexfile::SensorFile(Counting(300), {"Zel", "QJTAM-02", "QJTAM-01", "QJTAM-04", "0", "0"}));
    const std::vector<std::string> choice{"--tag", "fwUpdate", "--value", "1"};
    const std::vector<std::string> rest{"--tag", "fwFile", "--value", "C:\\Talvoren\\Firmware\\QJTAM-02-FW03.hex", "--tag", "setOperator",
                                        "--value", "S", "--tag", "enterPass", "--value-file", zeroFile};
    std::size_t images = 0;
    for (const bool choiceFirst : {true, false}) {
        SCOPED_TRACE(choiceFirst ? "the device chosen first" : "the device chosen last");
        std::vector<std::string> arguments{"set", "--page", "250"};
        for (const auto* part : choiceFirst ? std::vector{&choice, &rest} : std::vector{&rest, &choice})
            arguments.insert(arguments.end(), part->begin(), part->end());
        arguments.insert(arguments.end(), {"--answer", "buttonYes"});
        ASSERT_EQ(Run(Comm(sim, "serial", arguments)), 0) << output;
        EXPECT_TRUE(SaysDialog("Load the firmware file into the sensor now?")) << output;
        EXPECT_TRUE(SaysDialog("The firmware update is finished.")) << output;
        EXPECT_EQ(sim.Sim().ReceivedImages().size(), ++images);
    }
}

// A settings file that cannot be read (a FIFO, a link where the file
// belongs) keeps no firmware path: the apply fails with the file and the
// reason, on the sensor firmware page as on the device DTM's pages that
// keep a value there; what stands in the file's place stays as it was.
TEST_F(CommPages, APathTheSettingsFileCannotKeepFailsTheApply)
{
    sim::SimulatorOptions options;
    options.sensors = {{"QJT-M", 1}};
    sim::SimHarness sim(options, 0);
    ASSERT_EQ(Run(Comm(sim, "serial", {"show", "--page", "250"})), 0) << output; // the settings file is made
    const auto file = root.Path() / "drive_c" / "Talvoren" / "Settings" / "TalvorenSettings.xml";
    const auto target = root.Path() / "elsewhere.xml";
    std::filesystem::rename(file, target);
    const std::string kept = zeltest::ReadFile(target);
    const struct {
        const char* what;
        std::function<void()> plant;
    } places[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
        {"a link", [&] { std::filesystem::create_symlink(target, file); }},
    };
    const struct {
        const char* what;
        std::vector<std::string> arguments;
        std::string reason; // the failure's words begin so
    } pages[] = {
        {"the sensor firmware page", Comm(sim, "serial", {"set", "--page", "250", "--tag", "fwFile", "--value", "C:\\Talvoren\\Firmware\\X.hex"}),
         "\"Sensor firmware update: The settings cannot be saved: C:\\Talvoren\\Settings\\TalvorenSettings.xml ("},
        {"the device DTM's report folder", On(sim, {"set", "--address", "1", "--page", "6500", "--tag", "documentPath", "--value", "C:\\Talvoren\\Reports"}),
         "\"The settings cannot be saved: C:\\Talvoren\\Settings\\TalvorenSettings.xml ("},
    };
    for (const auto& place : places) {
        place.plant();
        for (const auto& page : pages) {
            SCOPED_TRACE(std::string(place.what) + ", " + page.what);
            EXPECT_EQ(RunApart(page.arguments), 1) << output << errors;
            const std::string failure = zeltest::FailureIn(errors);
            EXPECT_NE(failure.find(" failed: " + page.reason), std::string::npos) << errors;
            EXPECT_EQ(failure.find("()"), std::string::npos) << errors; // a reason is given
        }
        EXPECT_EQ(zeltest::ReadFile(target), kept);
        std::filesystem::remove(file);
    }
}

// A question of the update turned down is an update not done: exit 1, and
// the last line names the question and how it was turned down (by
// --answer, or by its default with nobody to answer); no image reaches the
// sensor and no path is remembered.
TEST_F(CommPages, ATurnedDownQuestionIsAnUpdateNotDone)
{
    sim::SimulatorOptions options;
    options.sensors = {{"QJT-M", 1}};
    sim::SimHarness sim(options, 0);
    const std::string info = hexfile::SensorFile(Counting(300), {"Zel", "QJTAM-02", "QJTAM-01", "QJTAM-04", "0", "0"});
    hexfile::WriteFirmwareFile(root, "QJTAM-02-FW07.hex", info);
    hexfile::WriteFirmwareFile(root, "OTHER-02-FW07.hex", info); // its name does not fit the sensor
    const struct {
        const char* what;
        const char* file;
        std::vector<std::string> more;
        std::string said; // the last line, after "was not done: "
    } cases[] = {
        {"turned down by --answer", "QJTAM-02-FW07.hex", {"--tag", "setOperator", "--value", "S", "--answer", "buttonNo"},
         "the DTM asked \"Sensor firmware update\" (Load the firmware file into the sensor now?) and --answer gave buttonNo\n"},
        // At level H a file that does not fit is asked about, OK or Cancel
        // (Cancel the default): a yes to every question answers none of it.
        {"turned down by its default", "OTHER-02-FW07.hex", {"--tag", "setOperator", "--value", "H", "--answer", "buttonYes"},
         "and, with nobody to answer (no terminal to ask at, no --answer), took buttonCancel; --answer buttonOk (or --answer \""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> arguments{"set", "--page", "250", "--tag", "fwFile", "--value", std::string("C:\\Talvoren\\Firmware\\") + c.file,
                                           "--tag", "enterPass", "--value-file", zeroFile};
        arguments.insert(arguments.end(), c.more.begin(), c.more.end());
        EXPECT_EQ(RunApart(Comm(sim, "serial", arguments)), 1) << output << errors;
        const std::string failure = zeltest::FailureIn(errors);
        EXPECT_EQ(failure.rfind("fdtframe: applying page 250 of COM1 was not done: ", 0), 0u) << errors;
        EXPECT_NE(failure.find(c.said), std::string::npos) << errors;
        EXPECT_TRUE(sim.Sim().ReceivedImages().empty());
        EXPECT_EQ(Settings().find(c.file), std::string::npos);
    }
}

// A stop in the middle of a sensor's transfer leaves the sensor in its boot
// loader, where the page's search finds no sensor: the stop's line says
// that it may wait there, how to tell and what to do either way, the next
// update's failure names the sensor rescue at level H, which updates it.
// A rescue that then finds the sensor in its application says so, and
// sends nothing.
TEST_F(CommPages, ASensorLeftInItsBootLoaderIsUpdatedByTheRescue)
{
    sim::SimulatorOptions options;
    options.sensors = {{"QJT-M", 1}};
    sim::SimHarness sim(options, 0);
    const hexfile::Bytes image = QjtFirmware();
    const auto update = [&](const std::string& level, std::vector<std::string> more) {
        std::vector<std::string> arguments{"set", "--page", "250", "--tag", "fwFile", "--value", "C:\\Talvoren\\Firmware\\QJTAM-02-FW03.hex",
                                           "--tag", "setOperator", "--value", level, "--tag", "enterPass", "--value-file", zeroFile,
                                           "--answer", "buttonYes"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return Comm(sim, "serial", arguments);
    };
    const std::string rescue =
        "the sensor may wait in its boot loader, where no search finds it. A read of the sensor (its pages) tells: a sensor that answers went "
        "back to its application and takes the update again as usual; where none answers, the sensor rescue updates it (the sensor choice "
        "\"rescue sensor\"";
    // The boot loader takes the first block and then stays silent: the
    // stop comes while the second waits for its answer.
    sim::BootLoaderFaults silent;
    silent.silentAfter = 2;
    sim.Sim().SetBootLoaderFaults(silent);
    StopWith(SIGINT, update("S", {}), "", [&] { return sim.Sim().BootLoaderBlockNumbers().size() >= 2; });
    EXPECT_EQ(Failure().rfind("fdtframe: stopped by SIGINT; COM1: The firmware update was interrupted before the sensor took the whole image; ", 0),
              0u)
        << output;
    EXPECT_NE(Failure().find(rescue), std::string::npos) << output;
    EXPECT_NE(Failure().find("at operator level H).\n"), std::string::npos) << output;
    sim.Sim().SetBootLoaderFaults({});

    EXPECT_EQ(RunApart(update("S", {})), 1) << output << errors;
    EXPECT_NE(zeltest::FailureIn(errors).find("No sensor answers at the serial port, so nothing was updated. A sensor whose update was cut short waits "
                                              "in its boot loader, where no search finds it: the sensor rescue updates it"),
              std::string::npos)
        << errors;
    EXPECT_TRUE(sim.Sim().ReceivedImages().empty());

    ASSERT_EQ(RunApart(update("H", {"--tag", "fwUpdate", "--value", "rescue sensor"})), 0) << output << errors;
    EXPECT_NE(errors.find("\": The firmware update is finished. ->"), std::string::npos) << errors;
    const std::vector<sim::Bytes> images = sim.Sim().ReceivedImages();
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].size(), 384u);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), images[0].begin()));

    // The sensor runs its application again: no boot loader waits.
    EXPECT_EQ(RunApart(update("H", {"--tag", "fwUpdate", "--value", "rescue sensor"})), 1) << output << errors;
    EXPECT_NE(zeltest::FailureIn(errors).find("The sensor rescue found no boot loader waiting: the sensor answers in its application, so "
                                              "nothing was sent. Its update goes as usual: choose the sensor this page finds in place of "
                                              "\"rescue sensor\"."),
              std::string::npos)
        << errors;
    EXPECT_EQ(sim.Sim().ReceivedImages().size(), 1u);
}

// An image of more than 256 XModem blocks (block 256 goes as number 0)
// reaches the sensor whole. A transfer that fails leaves the sensor in its
// boot loader: the line of the failed update says so and names the rescue.
TEST_F(CommPages, ALongImageGoesWholeAndAFailedTransferNamesTheBootLoader)
{
    sim::SimulatorOptions options;
    options.sensors = {{"QJT-M", 1}};
    sim::SimHarness sim(options, 0);
    const hexfile::Bytes image = Counting(40000);
    hexfile::WriteFirmwareFile(root, "QJTAM-02-FW03.hex", hexfile::SensorFile(image, {"Zel", "QJTAM-02", "QJTAM-01", "QJTAM-04", "0", "0"}));
    const std::vector<std::string> update =
        Comm(sim, "serial", {"set", "--page", "250", "--tag", "fwFile", "--value", "C:\\Talvoren\\Firmware\\QJTAM-02-FW03.hex", "--tag",
                             "setOperator", "--value", "S", "--tag", "enterPass", "--value-file", zeroFile, "--answer", "buttonYes"});
    ASSERT_EQ(RunApart(update, 120000), 0) << output << errors;
    std::vector<sim::Bytes> images = sim.Sim().ReceivedImages();
    ASSERT_EQ(images.size(), 1u);
    hexfile::Bytes expected = image;
    expected.resize(313 * 128, 0x1A);
    EXPECT_EQ(images[0], expected);

    // The boot loader refuses the first block at every attempt.
    sim::XModemFaults refusing;
    refusing.nakBlocks = 8;
    sim.Sim().SetXModemFaults(refusing);
    EXPECT_EQ(RunApart(update, 120000), 1) << output << errors;
    EXPECT_NE(zeltest::FailureIn(errors).find("\"Sensor firmware update: The firmware update failed before the sensor took the whole image; the "
                                              "sensor may wait in its boot loader, where no search finds it: the sensor rescue updates it"),
              std::string::npos)
        << errors;
    EXPECT_EQ(sim.Sim().ReceivedImages().size(), 1u);
}

// The line settings of a wireless link are the adapter's: the page shows
// them read-only, set takes none of them (nor with the reset choice), and
// the project keeps what it held.
TEST_F(CommPages, TheWirelessLinksLineSettingsAreReadOnlyForSet)
{
    sim::SimulatorOptions options;
    options.adapter = sim::AdapterKind::Zigbee;
    options.sensors = {{"YVK-M", 1}};
    sim::SimHarness sim(options, 0);
    const std::string project = (root.Path() / "wireless").string();
    ASSERT_EQ(
        Run({"create", "--progid", "ZelCommDTM_Device.DTMCore.1", "--tag", "COM1", "--device-type", "Zel MB Wireless Port", "--project", project}),
        0)
        << output;
    const auto show = On(sim, {"show", "--comm", "--link", "wireless", "--page", "100", "--tags", "--project", project});
    ASSERT_EQ(Run(show), 0) << output;
    const std::string before = Line("ComBaud");
    EXPECT_NE(before.find("38400 bit/s  (read-only)"), std::string::npos) << output;
    const auto files = [&] { return ProjectFiles(project); };
    const auto saved = files();
    ASSERT_FALSE(saved.empty());
    const std::vector<std::vector<std::string>> refused{{"--tag", "ComBaud", "--value", "9600"},
                                                        {"--tag", "ComReset", "--value", "r", "--tag", "ComBaud", "--value", "9600"}};
    for (const auto& edits : refused) {
        SCOPED_TRACE(edits.size());
        std::vector<std::string> arguments{"set", "--comm", "--link", "wireless", "--page", "100", "--project", project};
        arguments.insert(arguments.end(), edits.begin(), edits.end());
        EXPECT_EQ(RunApart(On(sim, arguments)), 1) << output << errors;
        EXPECT_EQ(zeltest::FailureIn(errors),
                  "fdtframe: \"ComBaud\" (Baud rate) of page 100 of COM1 is read-only on this page now (at operator level U)\n")
            << errors;
        EXPECT_EQ(files(), saved);
        ASSERT_EQ(Run(show), 0) << output;
        EXPECT_EQ(Line("ComBaud"), before) << output;
    }
}

// An update that ends with an error code exits with 1 and says why in one
// line; traced, the update command's guard (0x5E4B3C2D, in register order
// 3C 2D 5E 4B) never shows, the command beside it does.
TEST_F(CommPages, AFailedUpdateExitsWithOneAndTheTraceHidesTheGuard)
{
    sim::SimulatorOptions options;
    options.sensors = {{"QJT-M", 1}};
    sim::SimHarness sim(options, 0);
    hexfile::WriteFirmwareFile(root, "QJTAM-02-FW03.hex", hexfile::SensorFile(Counting(300), {"Zel", "QJTAM-02", "QJTAM-01", "QJTAM-04", "0", "0"}));
    const auto update = [&](const std::string& file) {
        std::vector<std::string> arguments = Comm(sim, "serial", {"set", "--page", "250", "--tag", "fwFile", "--value", "C:\\Talvoren\\Firmware\\" + file,
                                                                  "--tag", "setOperator", "--value", "S", "--tag", "enterPass", "--value-file",
                                                                  zeroFile, "--answer", "buttonYes", "--trace-frames"});
        return RunApart(arguments);
    };
    ASSERT_EQ(update("QJTAM-02-FW03.hex"), 0) << output << errors;
    EXPECT_NE(errors.find(" modbus > 01 10 21 1F 00 04 08 ** ** ** ** 00 "), std::string::npos) << errors;
    for (const char* guard : {"3C 2D 5E 4B", "5E 4B 3C 2D"})
        EXPECT_EQ(errors.find(guard), std::string::npos) << guard;
    EXPECT_EQ(sim.Sim().ReceivedImages().size(), 1u);

    const struct {
        const char* what;
        const char* file;
        const char* reason;
    } failures[] = {
        {"a file that cannot be opened", "QJTAM-02-FW09.hex",
         "Sensor firmware update: The firmware file cannot be opened: C:\\Talvoren\\Firmware\\QJTAM-02-FW09.hex: The system cannot find the file "
         "specified."},
        {"a sensor that does not take the update command", "QJTAM-02-FW03.hex", "Sensor firmware update: The firmware update failed."},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.what);
        if (f.file == std::string("QJTAM-02-FW03.hex")) {
            sim::Fault silent;
            silent.kind = sim::FaultKind::NoAnswer;
            silent.reg = 8480; // the update command
            sim.Sim().InjectFault(silent);
        }
        EXPECT_EQ(update(f.file), 1) << output << errors;
        EXPECT_NE(zeltest::FailureIn(errors).find(f.reason), std::string::npos) << errors;
        EXPECT_NE(output.find("Firmware file"), std::string::npos) << output; // the page read back still shows
    }
    EXPECT_EQ(sim.Sim().ReceivedImages().size(), 1u);

    // Nor do the logs hold the level H password, the guard, the service code
    // (63950218, 0x03CFCD8A) or the settings' password hashes.
    std::string logs;
    for (const auto& file : std::filesystem::directory_iterator(root.Path() / "drive_c" / "Talvoren" / "Logs"))
        logs += zeltest::ReadFile(file.path());
    ASSERT_FALSE(logs.empty());
    for (const char* secret : {"91746035", "5E4B3C2D", "3C2D5E4B", "63950218", "CD8A03CF", "cd8a03cf", "$y$"})
        EXPECT_EQ(logs.find(secret), std::string::npos) << secret;
}

// An update whose end the sensor's boot loader confirms only after the
// transfer stopped waiting for it is not reported as finished: the work
// fails and says that whether the sensor took the firmware is not known.
TEST_F(CommPages, AnUpdateWhoseEndIsNotConfirmedIsNoFinishedUpdate)
{
    sim::SimulatorOptions options;
    options.sensors = {{"QJT-M", 1}};
    sim::SimHarness sim(options, 0);
    hexfile::WriteFirmwareFile(root, "QJTAM-02-FW03.hex", hexfile::SensorFile(Counting(300), {"Zel", "QJTAM-02", "QJTAM-01", "QJTAM-04", "0", "0"}));
    sim::BootLoaderFaults late;
    late.lateEndMs = 10000;
    sim.Sim().SetBootLoaderFaults(late);
    EXPECT_EQ(RunApart(Comm(sim, "serial", {"set", "--page", "250", "--tag", "fwFile", "--value", "C:\\Talvoren\\Firmware\\QJTAM-02-FW03.hex",
                                            "--tag", "setOperator", "--value", "S", "--tag", "enterPass", "--value-file", zeroFile, "--answer",
                                            "buttonYes"})),
              1)
        << output << errors;
    EXPECT_NE(zeltest::FailureIn(errors).find("\"Sensor firmware update: The sensor took every block of the firmware but did not confirm the end "
                                              "of the transfer: whether it runs the new firmware is not known."),
              std::string::npos)
        << errors;
    EXPECT_EQ(errors.find("The firmware update is finished."), std::string::npos) << errors;
}

sim::Bytes Bytes(const std::string& text) { return sim::Bytes(text.begin(), text.end()); }

std::string CountingText(std::size_t length)
{
    const hexfile::Bytes bytes = Counting(length);
    return std::string(bytes.begin(), bytes.end());
}

// A signal stops a firmware update wherever it is, on a line as slow as a
// real one: the program ends at once, and its last line says
// whether the device took the whole image (it did when the device was
// storing it); nothing claims that a device does not answer.
TEST_F(CommPages, ASignalStopsAnUpdateAtAnyPointAndSaysWhetherTheImageWasTaken)
{
    const std::string before = "The firmware update was interrupted before the device took the whole image; the device needs the update again.";
    const std::string inBootLoader = "The firmware update was interrupted before the sensor took the whole image; the sensor may wait in its "
                                     "boot loader, where no search finds it. A read of the sensor (its pages) tells: a sensor that answers went "
                                     "back to its application and takes the update again as usual; where none answers, the sensor rescue "
                                     "updates it (the sensor choice \"rescue sensor\" of the sensor firmware update, at operator level H).";
    const std::string settling = "The firmware update was interrupted after the device took the whole image, while it stores the image and "
                                 "restarts, which it finishes by itself: look at its firmware version once it answers again.";
    const hexfile::Bytes image = Counting(20000);
    hexfile::WriteFirmwareFile(root, "QJTAM-02-FW03.hex", hexfile::SensorFile(image, {"Zel", "QJTAM-02", "QJTAM-01", "QJTAM-04", "0", "0"}));
    hexfile::WriteFirmwareFile(root, "TNVMS002.bin", std::string(image.begin(), image.end()));
    hexfile::WriteFirmwareFile(root, "KD2MS002.bin", std::string(image.begin(), image.end()));
    hexfile::WriteFirmwareFile(root, "VQYUH-01-FW04.hex", hexfile::BluetoothFile(image, {"Zel", "VQYUH-01", "VQYUH-01", "VQYUH-03"}));
    enum class Device { Sensor, Dongle, Adapter, BluetoothSensor };
    const struct {
        const char* what;
        Device device;
        std::function<bool(sim::Simulator&)> ready;
        const std::string& text;
        std::size_t images;
    } cases[] = {
        {"sensor, in the blocks", Device::Sensor, [](sim::Simulator& s) { return s.BootLoaderBlockNumbers().size() >= 3; }, inBootLoader, 0},
        {"sensor, storing", Device::Sensor, [](sim::Simulator& s) { return !s.ReceivedImages().empty(); }, settling, 1},
        {"dongle, in the blocks", Device::Dongle, [](sim::Simulator& s) { return s.XModemBlockNumbers().size() >= 3; }, before, 0},
        {"dongle, storing", Device::Dongle, [](sim::Simulator& s) { return !s.ReceivedImages().empty(); }, settling, 1},
        {"adapter, in the blocks", Device::Adapter, [](sim::Simulator& s) { return s.AdapterBlockIndexes(0x12).size() >= 3; }, before, 0},
        {"adapter, storing", Device::Adapter, [](sim::Simulator& s) { return !s.AdapterImages(0x12).empty(); }, settling, 1},
        {"Bluetooth sensor, in the blocks", Device::BluetoothSensor, [](sim::Simulator& s) { return s.BluetoothBlockIndexes().size() >= 3; },
         before, 0},
        {"Bluetooth sensor, storing", Device::BluetoothSensor, [](sim::Simulator& s) { return !s.ReceivedImages().empty(); }, settling, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sim::SimulatorOptions options;
        options.lineTiming = true;
        if (c.device == Device::Sensor) {
            options.sensors = {{"QJT-M", 1}};
        } else if (c.device == Device::BluetoothSensor) {
            options.adapter = sim::AdapterKind::Bluetooth;
            options.sensors = {{"VQY-H", 1}};
        } else {
            options.adapter = sim::AdapterKind::Zigbee;
            options.sensors = {{"QJT-M", 1}, {"YVK-M", 2}};
        }
        sim::SimHarness sim(options, 0);
        const std::vector<std::string> login{"--tag", "setOperator", "--value", "S", "--tag", "enterPass", "--value-file", zeroFile, "--answer", "buttonYes"};
        std::vector<std::string> arguments;
        if (c.device == Device::Sensor)
            arguments = {"set", "--page", "250", "--tag", "fwFile", "--value", "C:\\Talvoren\\Firmware\\QJTAM-02-FW03.hex"};
        else if (c.device == Device::BluetoothSensor)
            arguments = {"set", "--page", "500", "--tag", "fwUpdate", "--value", "17", "--tag", "fwFile", "--value", "C:\\Talvoren\\Firmware\\VQYUH-01-FW04.hex"};
        else if (c.device == Device::Dongle)
            arguments = {"set", "--page", "350", "--tag", "fwFile", "--value", "C:\\Talvoren\\Firmware\\TNVMS002.bin", "--tag", "fwUpdate", "--value", "send"};
        else
            arguments = {"set", "--page", "450", "--tag", "fwFile", "--value", "C:\\Talvoren\\Firmware\\KD2MS002.bin", "--tag", "fwUpdate", "--value", "18"};
        if (c.device == Device::Sensor || c.device == Device::BluetoothSensor)
            arguments.insert(arguments.end(), login.begin(), login.end());
        arguments = Comm(sim, c.device == Device::Sensor ? "serial" : c.device == Device::BluetoothSensor ? "bluetooth" : "wireless", arguments);
        // Answers at the pace of the line keep their time on a loaded machine.
        *(std::find(arguments.begin(), arguments.end(), "--read-timeout") + 1) = "300";
        // Once the device holds the whole image, the answer that says so
        // has a moment to reach the DTM (the device then settles for
        // seconds): a stop before that answer is truly "before".
        std::optional<std::chrono::steady_clock::time_point> taken;
        const long long ms = StopWith(SIGINT, arguments, "", [&] {
            if (c.images == 0 || !taken) {
                if (!c.ready(sim.Sim()))
                    return false;
                taken = std::chrono::steady_clock::now();
            }
            return c.images == 0 || std::chrono::steady_clock::now() - *taken >= std::chrono::milliseconds(300);
        });
        // Well inside the shortest wait a stop could wait out here, the
        // sensor's settling of 5 s (the others settle for 20 s, and the rest
        // of an image takes seconds on the line), and room for the end of a
        // sanitized program on a loaded machine (over a second).
        EXPECT_LT(ms, 2500);
        RecordProperty(std::string("exit_ms_after_signal, ") + c.what, std::to_string(ms));
        EXPECT_EQ(Failure(), "fdtframe: stopped by SIGINT; " + PortName(sim) + ": " + c.text + "\n") << output;
        EXPECT_TRUE(SaysDialog(c.text)) << output;
        EXPECT_FALSE(Says("No sensor answers")) << output;
        EXPECT_FALSE(Says("No answer from")) << output;
        EXPECT_FALSE(Says("does not list its sensors")) << output;
        EXPECT_EQ(c.device == Device::Adapter ? sim.Sim().AdapterImages(0x12).size() : sim.Sim().ReceivedImages().size(), c.images);
    }
}

// A dongle update stopped in the middle: the dongle is told that no more
// comes and answers as before, so the update runs again, whole.
TEST_F(CommPages, AnInterruptedDongleUpdateRunsAgain)
{
    sim::SimulatorOptions options;
    options.adapter = sim::AdapterKind::Zigbee;
    options.lineTiming = true;
    sim::SimHarness sim(options, 0);
    const std::string firmware = CountingText(5000);
    hexfile::WriteFirmwareFile(root, "TNVMS002.bin", firmware);
    std::vector<std::string> update = Comm(sim, "wireless", {"set", "--page", "350", "--tag", "fwFile", "--value",
                                                             "C:\\Talvoren\\Firmware\\TNVMS002.bin", "--tag", "fwUpdate", "--value", "send"});
    *(std::find(update.begin(), update.end(), "--read-timeout") + 1) = "300";
    StopWith(SIGINT, update, "", [&] { return sim.Sim().XModemBlockNumbers().size() >= 3; });
    EXPECT_TRUE(sim.Sim().ReceivedImages().empty());
    ASSERT_EQ(Run(update), 0) << output;
    EXPECT_TRUE(SaysDialog("The firmware update is finished.")) << output;
    const std::vector<sim::Bytes> images = sim.Sim().ReceivedImages();
    ASSERT_EQ(images.size(), 1u);
    sim::Bytes expected = Bytes(firmware);
    expected.resize(5120, 0x1A);
    EXPECT_EQ(images[0], expected);
}

// The dongle on the radio link: a path a file cannot have is refused
// without a word to the dongle; the file the page proposes, the one of the
// dongle's kind, fits it without a question and arrives whole, on the
// simulator as it starts.
TEST_F(CommPages, DongleUpdateRefusesABadPathUntouchedAndSendsAGoodImageWhole)
{
    sim::SimulatorOptions options;
    options.adapter = sim::AdapterKind::Zigbee; // its dongle takes the shipped update code
    sim::SimHarness sim(options, 0);
    const std::string firmware = CountingText(300);
    hexfile::WriteFirmwareFile(root, "TNVMS002.bin", firmware);

    // What showing the page costs on the line, and what the refused apply
    // costs: the same.
    std::uint64_t before = sim.Sim().RequestsSeen();
    ASSERT_EQ(Run(Comm(sim, "wireless", {"show", "--page", "350"})), 0) << output;
    EXPECT_TRUE(Says("C:\\Talvoren\\Firmware\\TNVMS002.bin")) << output;
    const std::uint64_t showing = sim.Sim().RequestsSeen() - before;
    before = sim.Sim().RequestsSeen();
    EXPECT_EQ(Run(Comm(sim, "wireless", {"set", "--page", "350", "--tag", "fwFile", "--value", "C:\\Firmware\\<TNVMS002>.bin", "--tag",
                                         "fwUpdate", "--value", "send"})),
              1)
        << output;
    EXPECT_TRUE(SaysDialog("The file path holds a character that a path cannot hold (/ * ? \" < > |). Nothing was changed.")) << output;
    EXPECT_EQ(sim.Sim().RequestsSeen() - before, showing);
    EXPECT_TRUE(sim.Sim().ReceivedImages().empty());

    // Traced, the update code shows none of its bytes (5A 4C 55 50 44).
    ASSERT_EQ(RunApart(Comm(sim, "wireless", {"set", "--page", "350", "--tag", "fwUpdate", "--value", "send", "--trace-frames"})), 0)
        << output << errors;
    EXPECT_NE(errors.find(" adapter > 7E ** ** ** ** ** 7E"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("5A 4C 55 50 44"), std::string::npos) << errors;
    output += errors;
    EXPECT_FALSE(Says("does not seem to fit")) << output;
    EXPECT_TRUE(SaysDialog("The firmware update is finished.")) << output;
    EXPECT_NE(Line("progress:").find(" 97% 98% 99% ended"), std::string::npos) << output;
    const std::vector<sim::Bytes> images = sim.Sim().ReceivedImages();
    ASSERT_EQ(images.size(), 1u);
    sim::Bytes expected = Bytes(firmware);
    expected.resize(384, 0x1A);
    EXPECT_EQ(images[0], expected);
    EXPECT_NE(Settings().find("C:\\Talvoren\\Firmware\\TNVMS002.bin"), std::string::npos);
    EXPECT_TRUE(Says("\"fwUpdate\" is now \"select ...\"")) << output;
}

// The second-generation adapters on the radio link: the page lists those
// whose identification marks them, and updates the one chosen with the file
// it proposes, which fits them without a question.
TEST_F(CommPages, WirelessAdapterUpdateSendsTheChosenAdapterItsImage)
{
    sim::SimulatorOptions options;
    options.adapter = sim::AdapterKind::Zigbee;
    options.sensors = {{"QJT-M", 1}, {"YVK-M", 2}};
    sim::SimHarness sim(options, 0);
    const std::string firmware = CountingText(130);
    hexfile::WriteFirmwareFile(root, "KD2MS002.bin", firmware);

    EXPECT_EQ(Run(Comm(sim, "wireless", {"set", "--page", "450", "--tag", "fwFile", "--value", "C:\\Talvoren\\Firmware\\K|D2MS.bin",
                                         "--tag", "fwUpdate", "--value", "18"})),
              1)
        << output;
    EXPECT_TRUE(SaysDialog("The file path holds a character that a path cannot hold (/ * ? \" < > |). Nothing was changed.")) << output;
    EXPECT_TRUE(sim.Sim().AdapterImages(0x12).empty());

    ASSERT_EQ(Run(Comm(sim, "wireless", {"set", "--page", "450", "--tag", "fwUpdate", "--value", "18"})), 0) << output;
    EXPECT_FALSE(Says("does not seem to fit")) << output;
    EXPECT_TRUE(SaysDialog("The firmware update is finished.")) << output;
    EXPECT_NE(output.find(" 97% 98% 99% ended"), std::string::npos) << output;
    EXPECT_TRUE(sim.Sim().AdapterImages(0x11).empty());
    const std::vector<sim::Bytes> images = sim.Sim().AdapterImages(0x12);
    ASSERT_EQ(images.size(), 1u);
    sim::Bytes expected = Bytes(firmware);
    expected.resize(192, 0xFF);
    EXPECT_EQ(images[0], expected);
    EXPECT_NE(Settings().find("C:\\Talvoren\\Firmware\\KD2MS002.bin"), std::string::npos);

    // A choice the page does not offer is refused.
    EXPECT_NE(Run(Comm(sim, "wireless", {"set", "--page", "450", "--tag", "fwUpdate", "--value", "99"})), 0);
    EXPECT_NE(Failure().find("did not take \"99\" for \"fwUpdate\""), std::string::npos) << output;

    // The adapter takes the whole image, but its answer to the last block
    // is lost: the line says the image may have been taken and how to know.
    sim::AdapterTransferFaults lost;
    lost.lostEnds = 1;
    sim.Sim().SetAdapterTransferFaults(lost);
    EXPECT_EQ(Run(Comm(sim, "wireless", {"set", "--page", "450", "--tag", "fwUpdate", "--value", "18"})), 1) << output;
    EXPECT_NE(Failure().find("The device took every block of the firmware but did not confirm the end of the transfer: it may have taken the "
                             "image. Look at its firmware version once it answers again."),
              std::string::npos)
        << output;
    EXPECT_EQ(sim.Sim().AdapterImages(0x12).size(), 2u);
}

// An adapter image of 64 KiB and more: the announcement's CRC covers the
// whole image whose length it gives, as the adapter checks it.
TEST_F(CommPages, AWirelessAdapterTakesAnImageOf64KiBAndMore)
{
    sim::SimulatorOptions options;
    options.adapter = sim::AdapterKind::Zigbee;
    options.sensors = {{"QJT-M", 1}, {"YVK-M", 2}};
    sim::SimHarness sim(options, 0);
    const std::string firmware = CountingText(65536 + 100);
    hexfile::WriteFirmwareFile(root, "KD2MS002.bin", firmware);
    // 1026 blocks, then the adapter's 20 s of storing: time enough on a
    // loaded machine.
    ASSERT_EQ(Run(Comm(sim, "wireless", {"set", "--page", "450", "--tag", "fwUpdate", "--value", "18"}), 180000), 0) << output;
    EXPECT_TRUE(SaysDialog("The firmware update is finished.")) << output;
    const std::vector<sim::Bytes> images = sim.Sim().AdapterImages(0x12);
    ASSERT_EQ(images.size(), 1u);
    sim::Bytes expected = Bytes(firmware);
    expected.resize(65664, 0xFF); // 1026 blocks of 64 bytes
    EXPECT_EQ(images[0], expected);
}

// The adapters on the port: the file name must begin with the prefix of
// the page's adapter kind, checked before anything reaches the port.
TEST_F(CommPages, AdapterOnThePortUpdateChecksTheFileNameFirst)
{
    sim::SimulatorOptions options;
    options.adapter = sim::AdapterKind::Bluetooth;
    sim::SimHarness sim(options, 0);
    const std::string firmware = CountingText(300);
    hexfile::WriteFirmwareFile(root, "KD0MB210.bin", firmware);

    // The radio adapter's page refuses the Bluetooth adapter's file.
    std::uint64_t before = sim.Sim().RequestsSeen();
    EXPECT_EQ(Run(Comm(sim, "serial", {"set", "--page", "290", "--tag", "fwFile", "--value", "C:\\Talvoren\\Firmware\\KD0MB210.bin",
                                       "--tag", "fwUpdate", "--value", "update", "--answer", "buttonYes"})),
              1)
        << output;
    EXPECT_TRUE(SaysDialog("The firmware file does not fit this adapter, or the adapter did not answer.")) << output;
    EXPECT_EQ(sim.Sim().RequestsSeen(), before);
    EXPECT_EQ(Settings().find("KD0MB210"), std::string::npos);

    ASSERT_EQ(Run(Comm(sim, "serial", {"set", "--page", "280", "--tag", "fwFile", "--value", "C:\\Talvoren\\Firmware\\KD0MB210.bin",
                                       "--tag", "fwUpdate", "--value", "update", "--answer", "buttonYes"})),
              0)
        << output;
    EXPECT_TRUE(SaysDialog("Load the firmware file into the adapter on the port now?")) << output;
    EXPECT_TRUE(SaysDialog("The firmware update is finished.")) << output;
    EXPECT_NE(Line("progress:").find(" 99% 100% ended"), std::string::npos) << output;
    const std::vector<sim::Bytes> images = sim.Sim().ReceivedImages();
    ASSERT_EQ(images.size(), 1u);
    sim::Bytes expected = Bytes(firmware);
    expected.resize(384, 0x1A);
    EXPECT_EQ(images[0], expected);
    EXPECT_NE(Settings().find("C:\\Talvoren\\Firmware\\KD0MB210.bin"), std::string::npos);
}

// The dongle page at level H sends its entries as the dongle's
// configuration table; below level H the entries are not taken.
TEST_F(CommPages, DonglePageAtLevelHSendsItsTable)
{
    sim::SimulatorOptions options;
    options.adapter = sim::AdapterKind::Zigbee;
    options.dongleUpdateCode = {0x5A, 0x4C, 0x55, 0x50, 0x44};
    sim::SimHarness sim(options, 0);

    ASSERT_EQ(Run(On(sim, {"set", "--comm", "--link", "wireless", "--page", "300", "--tag", "DataField0", "--value", "Mine"})), 1);
    EXPECT_NE(Failure().find("page 300 of COM1 did not take \"Mine\" for \"DataField0\": the field needs operator level H (--login H logs in "
                             "first"),
              std::string::npos)
        << output;
    EXPECT_TRUE(sim.Sim().DongleTexts().empty());

    ASSERT_EQ(Run(Comm(sim, "wireless", {"set", "--page", "300", "--tag", "DataField0", "--value", "Plant 7 dongle", "--tag", "DataField4",
                                         "--value", "K-19"})),
              0)
        << output;
    const std::vector<std::string> texts = sim.Sim().DongleTexts();
    ASSERT_EQ(texts.size(), 12u);
    EXPECT_EQ(texts[0], "Plant 7 dongle  ");
    EXPECT_EQ(texts[1], "DG24061101      "); // the entries not edited go as read
    EXPECT_EQ(texts[4], "K-19            ");
    // The dongle keeps its table: the page reads it back.
    EXPECT_TRUE(Says("\"DataField0\" is now \"Plant 7 dongle\"")) << output;
    EXPECT_TRUE(Says("\"DataField4\" is now \"K-19\"")) << output;
    EXPECT_NE(output.find("progress: 0% 12% 25% 37% 50% 50% 51%"), std::string::npos) << output;
    EXPECT_TRUE(Says("0x12AB34CD")) << output; // entry 13 in hexadecimal
}

// The wireless adapter page lists the devices on the radio link, reads the
// selected adapter's entries and writes its table at level H.
TEST_F(CommPages, WirelessAdapterPageReadsTheSelectedAdapterAndWritesItsTable)
{
    sim::SimulatorOptions options;
    options.adapter = sim::AdapterKind::Zigbee;
    options.sensors = {{"QJT-M", 1}, {"YVK-M", 2}};
    sim::SimHarness sim(options, 0);

    // Below level H (U, and S with the password the link's settings keep,
    // 58203174) the entries say which login opens them; the ones the page
    // only shows do not.
    const std::filesystem::path settings = root.Path() / "drive_c" / "Talvoren" / "Settings" / "TalvorenSettings.xml";
    std::filesystem::create_directories(settings.parent_path());
    zeltest::WriteFile(settings, "<?xml version='1.0'?>\n<SettingsList><CommDTM><OperatorLevel operatorLevel='S'><Password "
                                 "password='$y$j9T$abcdefghijklmnop$NQjicB7dFMV.LVD5cAamc.LL1PywmuzMdKCfngm1iED'/></OperatorLevel></CommDTM>"
                                 "</SettingsList>\n");
    const std::string passwordS = (root.Path() / "passwordS.txt").string();
    zeltest::WriteFile(passwordS, "58203174\n");
    const std::pair<std::vector<std::string>, const char*> levels[] = {{{}, "U"}, {{"--login", "S", "--password-file", passwordS}, "S"}};
    for (const auto& [login, level] : levels) {
        SCOPED_TRACE(level);
        std::vector<std::string> show = {"show", "--comm", "--link", "wireless", "--page", "400", "--tags"};
        show.insert(show.end(), login.begin(), login.end());
        ASSERT_EQ(Run(On(sim, show)), 0) << output;
        EXPECT_NE(Line("DataField4").find("Field unit 1  (read-only; --login H opens it)"), std::string::npos) << output;
        EXPECT_NE(Line("DataField12").find("0x2A070005  (read-only)"), std::string::npos) << output;
        EXPECT_EQ(Line("DataField12").find("--login"), std::string::npos) << output;
    }
    std::filesystem::remove(settings);

    ASSERT_EQ(Run(Comm(sim, "wireless", {"show", "--page", "400"})), 0) << output;
    EXPECT_TRUE(Says("Zel RF Adapter")) << output;
    EXPECT_TRUE(Says("0x2A070005")) << output;
    EXPECT_NE(Line("progress:").find("0% 0% 10% 20% 30%"), std::string::npos) << output;

    ASSERT_EQ(Run(Comm(sim, "wireless", {"set", "--page", "400", "--tag", "DataField2", "--value", "Tank B"})), 0) << output;
    EXPECT_TRUE(sim.Sim().AdapterTexts(0x12).empty());
    const std::vector<std::string> texts = sim.Sim().AdapterTexts(0x11);
    ASSERT_EQ(texts.size(), 12u);
    EXPECT_EQ(texts[2], "Tank B          ");
    EXPECT_EQ(texts[0], "Zel RF Adapter  "); // as read
    EXPECT_TRUE(Says("\"DataField2\" is now \"Tank B\"")) << output; // the adapter keeps its table
}

// The adapter pads each entry with blanks to 16 characters: a blank before
// an entry is the entry's own, shown and kept; blanks after it are the
// padding's, no part of what was asked. Either set is kept and passes.
TEST_F(CommPages, AnEntryWithABlankAtEitherEndIsKeptAsTheAdapterHoldsIt)
{
    sim::SimulatorOptions options;
    options.adapter = sim::AdapterKind::Zigbee;
    options.sensors = {{"QJT-M", 1}, {"YVK-M", 2}};
    sim::SimHarness sim(options, 0);
    const struct {
        const char* value;
        const char* table; // the entry as the adapter holds it
        const char* said;
    } rows[] = {
        {" Tank 3", " Tank 3         ", "\"DataField4\" is now \" Tank 3\""},
        {"Tank 2 ", "Tank 2          ", "\"DataField4\" is now \"Tank 2\""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value);
        EXPECT_EQ(Run(Comm(sim, "wireless", {"set", "--page", "400", "--tag", "DataField4", "--value", row.value})), 0) << output;
        const std::vector<std::string> texts = sim.Sim().AdapterTexts(0x11);
        ASSERT_EQ(texts.size(), 12u);
        EXPECT_EQ(texts[4], row.table);
        EXPECT_TRUE(Says(row.said)) << output;
    }
}

// Another adapter chosen and one of its entries edited in one set: the
// choice is applied first, in a step of its own, which reads the chosen
// adapter's entries; the edit goes in with those. The adapter keeps its own
// entries beside the edit, and the others get nothing, also where an
// adapter with no sensor behind it is listed (no device to choose). Where
// the adapter chosen is gone from the list once the choice is applied (the
// adapter answers, from its second query on, that no device is behind
// it), the page shows another, and the set fails naming both, before the
// edit: no adapter gets it; the same where the choice is all the set asks.
TEST_F(CommPages, AnotherAdapterChosenIsAppliedBeforeItsEntryIsEdited)
{
    const struct {
        const char* what;
        std::size_t emptyAdapters;
        const char* fault; // "" for none
        const char* failure = ""; // the set's last line, "" when it goes through
        bool entry = true;        // an entry edited after the choice
    } cases[] = {
        {"two sensors", 0, ""},
        {"an adapter with no sensor behind it", 1, ""},
        {"the adapter chosen gone", 0, "cut@2,command=62,after=1",
         "fdtframe: applying page 400 of COM1 failed: \"selectedDevice\" did not keep the choice: asked for 18 ("},
        {"the adapter chosen gone, the choice alone", 0, "cut@2,command=62,after=1",
         "fdtframe: applying page 400 of COM1 failed: \"selectedDevice\" did not keep the choice: asked for 18 (", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sim::SimulatorOptions options;
        options.adapter = sim::AdapterKind::Zigbee;
        options.sensors = {{"QJT-M", 1}, {"YVK-M", 2}};
        options.emptyAdapters = c.emptyAdapters;
        if (*c.fault)
            options.faults = {*sim::ParseFault(c.fault)};
        sim::SimHarness sim(options, 0);

        std::vector<std::string> arguments = {"set", "--page", "400", "--tag", "selectedDevice", "--value", "18"};
        if (c.entry)
            arguments.insert(arguments.end(), {"--tag", "DataField3", "--value", "12"});
        const int exit = Run(Comm(sim, "wireless", arguments));
        EXPECT_TRUE(sim.Sim().AdapterTexts(0x11).empty());
        EXPECT_TRUE(sim.Sim().AdapterTexts(0x13).empty());
        if (*c.failure) {
            EXPECT_EQ(exit, 1) << output;
            EXPECT_EQ(Failure().rfind(SaidOf(sim, c.failure), 0), 0u) << output;
            EXPECT_NE(Failure().find("), the page shows 17 ("), std::string::npos) << output;
            EXPECT_EQ(Failure().find("; \"DataField3\" and the values after it were not applied") != std::string::npos, c.entry) << output;
            EXPECT_TRUE(Says("The device chosen is no longer listed; the page shows the first device in the list instead of ")) << output;
            EXPECT_TRUE(sim.Sim().AdapterTexts(0x12).empty());
            continue;
        }
        EXPECT_EQ(exit, 0) << output;
        EXPECT_TRUE(Says("applied the change of \"selectedDevice\", which closed \"DataField3\" until it was applied")) << output;
        const std::vector<std::string> texts = sim.Sim().AdapterTexts(0x12);
        EXPECT_EQ(texts.size(), 12u);
        if (texts.size() != 12u)
            continue;
        EXPECT_EQ(texts[0], "Zel RF Adapter  ");
        EXPECT_EQ(texts[1], "RA24070312      ");
        EXPECT_EQ(texts[3], "12              ");
        EXPECT_EQ(texts[4], "Field unit 2    ");
        EXPECT_TRUE(Says("\"DataField3\" is now \"12\"")) << output;
    }
}

// Page 400 set without a device chosen, in a new process, while the
// adapter's answer to one device's address query fails: an error, a reply
// cut short (which reads as the adapter's word that no device is behind),
// or silence; once, asked again as the scan asks, or at every asking. The
// values go only into the device the page shows first and names in the
// line that sets them (the first the adapter lists, where it was read),
// and which the page still shows after the apply; a device whose reading
// failed moves the page to no other: the set fails and no adapter changes.
struct UnreadDeviceRow {
    const char* name;
    const char* fault;
    bool threeEntries;
    std::uint8_t written; // the device byte that takes the values, 0 for none
    const char* failure;  // in the set's last line, "" where it goes through
};

void PrintTo(const UnreadDeviceRow& row, std::ostream* os) { *os << row.name; }

class UnreadDevice : public CommPages, public ::testing::WithParamInterface<UnreadDeviceRow> {};

TEST_P(UnreadDevice, TheValuesGoIntoTheDeviceThePageShowedAndNamed)
{
    const UnreadDeviceRow& row = GetParam();
    sim::SimulatorOptions options;
    options.adapter = sim::AdapterKind::Zigbee;
    options.sensors = {{"QJT-M", 1}, {"ZUB-M", 2}};
    options.faults = {*sim::ParseFault(row.fault)};
    sim::SimHarness sim(options, 0);
    std::vector<std::string> arguments = {"set", "--page", "400", "--tag", "DataField3", "--value", "12"};
    if (row.threeEntries)
        arguments.insert(arguments.end(), {"--tag", "DataField0", "--value", "Tank B", "--tag", "DataField4", "--value", "Next to pump 3"});
    const int exit = Run(Comm(sim, "wireless", arguments));
    // An entry as the adapter keeps it.
    const auto entry = [](std::string text) { return text.append(16 - text.size(), ' '); };
    for (const std::uint8_t device : {0x11, 0x12}) {
        const std::string unit = std::to_string(device - 0x10);
        const std::vector<std::string> texts = sim.Sim().AdapterTexts(device);
        if (device != row.written) {
            EXPECT_TRUE(texts.empty()) << "device " << int(device) << "\n" << output;
            continue;
        }
        ASSERT_EQ(texts.size(), 12u) << output;
        EXPECT_EQ(texts[3], entry("12"));
        EXPECT_EQ(texts[0], entry(row.threeEntries ? "Tank B" : "Zel RF Adapter"));
        EXPECT_EQ(texts[4], entry(row.threeEntries ? "Next to pump 3" : "Field unit " + unit));
        EXPECT_EQ(texts[1], entry("RA2407031" + unit)); // as read
        // Named with the values, as the page shows it.
        EXPECT_NE(Line("set \"DataField3\"").find(" of page 400 of COM1 for device " + std::to_string(device) + " ("), std::string::npos)
            << output;
    }
    if (*row.failure) {
        EXPECT_EQ(exit, 1) << output;
        EXPECT_NE(Failure().find(row.failure), std::string::npos) << output;
    } else {
        EXPECT_EQ(exit, 0) << output;
    }
}

INSTANTIATE_TEST_SUITE_P(
    CommPages, UnreadDevice,
    ::testing::Values(UnreadDeviceRow{"error_once_at_17", "exception:3@1,command=62,once", false, 0x11, ""},
                      UnreadDeviceRow{"cut_once_at_17", "cut@1,command=62,once", true, 0x11, ""},
                      UnreadDeviceRow{"silent_once_at_17", "no-answer@1,command=62,once", false, 0x11, ""},
                      UnreadDeviceRow{"error_once_at_18", "exception:3@2,command=62,once", true, 0x11, ""},
                      UnreadDeviceRow{"cut_once_at_18", "cut@2,command=62,once", false, 0x11, ""},
                      UnreadDeviceRow{"silent_once_at_18", "no-answer@2,command=62,once", false, 0x11, ""},
                      // The adapter's own word at every asking: no device behind 17.
                      UnreadDeviceRow{"nothing_behind_17", "cut@1,command=62", true, 0x12, ""},
                      UnreadDeviceRow{"error_at_17", "exception:3@1,command=62", true, 0, "Nothing written: the page's values were not all read"},
                      UnreadDeviceRow{"silent_at_17", "no-answer@1,command=62", false, 0, "Nothing written: the page's values were not all read"},
                      UnreadDeviceRow{"error_at_18", "exception:3@2,command=62", false, 0, "Nothing written: the page's values were not all read"},
                      // 17 takes the values, then the adapter says no device is behind it.
                      UnreadDeviceRow{"gone_after_the_write", "cut@1,command=62,after=1", false, 0x11,
                                      "failed: the values were set for device 17 ("},
                      // 17, an adapter to the page (its sensor answers with errors),
                      // is named by its entries: named anew, it is the same device.
                      UnreadDeviceRow{"renamed_by_its_entries", "exception:3@1,command=01", true, 0x11, ""},
                      // 17 takes the values, then the device list is lost: written,
                      // and not read back.
                      UnreadDeviceRow{"list_lost_after_the_write", "no-answer,command=40,after=1", false, 0x11,
                                      "the values were written to page 400 of COM1 for device 17 (O2 Basin 3) and could not be read back: "}),
    [](const ::testing::TestParamInfo<UnreadDeviceRow>& info) { return std::string(info.param.name); });

// An entry holds sixteen characters of the device's text: a longer text,
// or one with a character no entry carries, is refused naming the field
// and its limit, and no table is written (it would go cut, or changed).
TEST_F(CommPages, AnEntryTheDeviceCannotHoldIsRefusedBeforeAnythingIsWritten)
{
    const struct {
        const char* page;
        const char* value;
        const char* said;
    } cases[] = {{"300", "seventeen letters", "holds at most 16 characters: "}, {"400", "lot\t7", "no tab or other control character"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        sim::SimulatorOptions options;
        options.adapter = sim::AdapterKind::Zigbee;
        options.sensors = {{"QJT-M", 1}};
        sim::SimHarness sim(options, 0);
        EXPECT_EQ(Run(Comm(sim, "wireless", {"set", "--page", c.page, "--tag", "DataField0", "--value", c.value})), 1) << output;
        EXPECT_NE(Failure().find(c.said), std::string::npos) << output;
        EXPECT_TRUE(sim.Sim().DongleTexts().empty());
        EXPECT_TRUE(sim.Sim().AdapterTexts(0x11).empty());
    }
}

// Nothing chosen yet and the first device the adapter lists not read: the
// page shows no device, not the next one listed in its place.
TEST_F(CommPages, WithNothingChosenTheFirstDeviceListedIsShownOnlyWhereItWasRead)
{
    sim::SimulatorOptions options;
    options.adapter = sim::AdapterKind::Zigbee;
    options.sensors = {{"QJT-M", 1}, {"ZUB-M", 2}};
    options.faults = {*sim::ParseFault("exception:3@1,command=62")};
    sim::SimHarness sim(options, 0);
    EXPECT_EQ(Run(Comm(sim, "wireless", {"show", "--page", "400", "--tags"})), 1) << output;
    const std::string device = Line("selectedDevice");
    EXPECT_EQ(device.substr(device.find_last_not_of(' ')), "0") << output;
}

// The dongle's and an adapter's entries go back whole, and an adapter frame
// carries no checksum: one entry's answer damaged, cut short by a byte in a
// sound frame, or doubled (a relay's copy of entry 1's answer in place of
// entry 2's), once, differs from the reading right before the write; or
// that reading fails, at the entry edited, which it reads last (so all it
// read agrees). Nothing is written, the last line names the entry or the
// reading, and the device keeps its table.
TEST_F(CommPages, AnEntryThatReadsDifferentlyAgainWritesNoTable)
{
    const struct {
        const char* page;
        const char* fault;
        const char* said; // what the last line says after "Nothing written: "
        const char* tag = "DataField0";
    } cases[] = {
        {"300", "damage,command=4A,entry=10,once", "the entry \"Retries\" read differently the second time"},
        {"300", "cut,command=4A,entry=10,once", "the entry \"Retries\" read differently the second time"},
        {"300", "stale:300,command=4A,entry=2,once", "the entry \"Serial number\" read differently the second time"},
        {"300", "no-answer,command=4A,entry=12,after=1", "the entries could not be read again", "DataField11"},
        {"400", "damage,command=6A,entry=10,once", "the entry \"Retries\" read differently the second time"},
        {"400", "cut,command=6A,entry=10,once", "the entry \"Retries\" read differently the second time"},
        {"400", "stale:300,command=6A,entry=2,once", "the entry \"Serial number\" read differently the second time"},
        {"400", "no-answer,command=6A,entry=12,after=1", "the entries could not be read again", "DataField11"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("page ") + c.page + ", " + c.fault);
        sim::SimulatorOptions options;
        options.adapter = sim::AdapterKind::Zigbee;
        options.sensors = {{"QJT-M", 1}};
        options.dongleUpdateCode = {0x5A, 0x4C, 0x55, 0x50, 0x44};
        options.faults = {*sim::ParseFault(c.fault)};
        sim::SimHarness sim(options, 0);
        EXPECT_EQ(RunApart(Comm(sim, "wireless", {"set", "--page", c.page, "--tag", c.tag, "--value", "Plant 7"})), 1) << output << errors;
        const std::string failure = zeltest::FailureIn(errors);
        EXPECT_EQ(failure.rfind(std::string("fdtframe: applying page ") + c.page + " of " + PortName(sim) + " failed: ", 0), 0u) << errors;
        EXPECT_NE(failure.find(std::string(": Nothing written: ") + c.said), std::string::npos) << errors;
        EXPECT_TRUE(sim.Sim().DongleTexts().empty());
        EXPECT_TRUE(sim.Sim().AdapterTexts(0x11).empty());
    }
}

// A Bluetooth sensor behind the adapter: chosen from the adapter's list,
// its image goes whole; a path a file cannot have sends nothing.
TEST_F(CommPages, BluetoothSensorUpdateSendsTheChosenSensorItsImage)
{
    sim::SimulatorOptions options;
    options.adapter = sim::AdapterKind::Bluetooth;
    options.sensors = {{"VQY-H", 1}};
    sim::SimHarness sim(options, 0);
    hexfile::Bytes image;
    for (int i = 0; i < 144; ++i)
        image.push_back(static_cast<std::uint8_t>(i * 5 + 0x7D));
    hexfile::WriteFirmwareFile(root, "VQYUH-01-FW04.hex", hexfile::BluetoothFile(image, {"Zel", "VQYUH-01", "VQYUH-01", "VQYUH-03"}));

    EXPECT_EQ(Run(Comm(sim, "bluetooth", {"set", "--page", "500", "--tag", "fwUpdate", "--value", "17", "--tag", "fwFile", "--value",
                                          "C:\\Talvoren\\Firmware\\VQYUH?.hex", "--tag", "setOperator", "--value", "S", "--tag",
                                          "enterPass", "--value-file", zeroFile, "--answer", "buttonYes"})),
              1)
        << output;
    EXPECT_TRUE(SaysDialog("The file path holds a character that a path cannot hold (/ * ? \" < > |). Nothing was changed.")) << output;
    EXPECT_TRUE(sim.Sim().ReceivedImages().empty());
    EXPECT_TRUE(sim.Sim().WriteLog().empty());

    ASSERT_EQ(Run(Comm(sim, "bluetooth", {"set", "--page", "500", "--tag", "fwUpdate", "--value", "17", "--tag", "fwFile", "--value",
                                          "C:\\Talvoren\\Firmware\\VQYUH-01-FW04.hex", "--tag", "setOperator", "--value", "S", "--tag",
                                          "enterPass", "--value-file", zeroFile, "--answer", "buttonYes"})),
              0)
        << output;
    EXPECT_TRUE(SaysDialog("The firmware update is finished.")) << output;
    EXPECT_NE(output.find(" 98% 99% ended"), std::string::npos) << output;
    const std::vector<sim::Bytes> images = sim.Sim().ReceivedImages();
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0], image);
    EXPECT_NE(Settings().find("C:\\Talvoren\\Firmware\\VQYUH-01-FW04.hex"), std::string::npos);

    // The sensor takes the closing block, but its confirmation is lost: the
    // line says the image may have been taken and how to know.
    sim.Sim().SetBluetoothUpdateFaults({0, -1, 1, -1, 2, -1});
    EXPECT_EQ(Run(Comm(sim, "bluetooth", {"set", "--page", "500", "--tag", "fwUpdate", "--value", "17", "--tag", "fwFile", "--value",
                                          "C:\\Talvoren\\Firmware\\VQYUH-01-FW04.hex", "--tag", "setOperator", "--value", "S", "--tag",
                                          "enterPass", "--value-file", zeroFile, "--answer", "buttonYes"})),
              1)
        << output;
    EXPECT_TRUE(SaysDialog("The device took every block of the firmware but did not confirm the end of the transfer: it may have taken "
                           "the image. Look at its firmware version once it answers again."))
        << output;
    EXPECT_EQ(sim.Sim().ReceivedImages().size(), 2u);
}

// The device takes the whole transfer, but its answer to the last step is
// lost, comes twice or comes damaged on the way (the dongle's and the
// adapter's on the port acknowledgement of the end, the wireless adapter's
// answer to the last block, the Bluetooth sensor's to the closing block):
// the line says that it may have taken it and how to see whether it did,
// never that the transfer failed; the pages of tables read back what the
// device keeps once it stored it. Each row (a transfer and its read-back,
// up to half a minute) is an entry of its own.
constexpr int kLastAnswerRows = 7;

class LastAnswerRows : public CommPages, public ::testing::WithParamInterface<int> {};

TEST_P(LastAnswerRows, ATransferWhoseLastAnswerIsLostOrUnreadableMayHaveBeenTaken)
{
    const std::string table = "The device took every block of the table but did not confirm the end of the transfer: it may have taken the "
                              "table. Look at its entries once it answers again.";
    const std::string firmware = "The device took every block of the firmware but did not confirm the end of the transfer: it may have taken "
                                 "the image. Look at its firmware version once it answers again.";
    hexfile::WriteFirmwareFile(root, "KD2MS002.bin", CountingText(130));
    hexfile::WriteFirmwareFile(root, "KD0MB210.bin", CountingText(300));
    hexfile::Bytes image;
    for (int i = 0; i < 144; ++i)
        image.push_back(static_cast<std::uint8_t>(i * 5 + 0x7D));
    hexfile::WriteFirmwareFile(root, "VQYUH-01-FW04.hex", hexfile::BluetoothFile(image, {"Zel", "VQYUH-01", "VQYUH-01", "VQYUH-03"}));
    sim::XModemFaults endLost;
    endLost.lostEotAcks = 1;
    sim::XModemFaults endDoubled;
    endDoubled.doubledEotAcks = 1;
    const struct {
        const char* what;
        sim::AdapterKind adapter;
        const char* link;
        std::vector<std::string> command;
        sim::XModemFaults xmodem;
        const char* fault; // on the adapter's answer to the last step, "" for none
        const std::string& says;
        const char* readBack; // "" where the page reads nothing back
    } cases[] = {
        {"page 300, the acknowledgement of the end lost", sim::AdapterKind::Zigbee, "wireless",
         {"set", "--page", "300", "--tag", "DataField0", "--value", "Plant 8"}, endLost, "", table,
         "\"DataField0\" is now \"Plant 8\""},
        {"page 300, the acknowledgement of the end doubled", sim::AdapterKind::Zigbee, "wireless",
         {"set", "--page", "300", "--tag", "DataField0", "--value", "Plant 8"}, endDoubled, "", table,
         "\"DataField0\" is now \"Plant 8\""},
        {"page 280, the acknowledgement of the end lost", sim::AdapterKind::Bluetooth, "serial",
         {"set", "--page", "280", "--tag", "fwFile", "--value", "C:\\Talvoren\\Firmware\\KD0MB210.bin", "--tag", "fwUpdate", "--value",
          "update", "--answer", "buttonYes"},
         endLost, "", firmware, ""},
        {"page 400, the answer to the last block damaged", sim::AdapterKind::Zigbee, "wireless",
         {"set", "--page", "400", "--tag", "DataField2", "--value", "Tank C"}, {}, "damage,command=6F,entry=7,once", table,
         "\"DataField2\" is now \"Tank C\""},
        {"page 400, the answer to the last block cut", sim::AdapterKind::Zigbee, "wireless",
         {"set", "--page", "400", "--tag", "DataField2", "--value", "Tank C"}, {}, "cut,command=6F,entry=7,once", table,
         "\"DataField2\" is now \"Tank C\""},
        {"page 450, the answer to the last block damaged", sim::AdapterKind::Zigbee, "wireless",
         {"set", "--page", "450", "--tag", "fwUpdate", "--value", "17"}, {}, "damage,command=6F,entry=2,once", firmware, ""},
        {"page 500, the answer to the closing block damaged", sim::AdapterKind::Bluetooth, "bluetooth",
         {"set", "--page", "500", "--tag", "fwUpdate", "--value", "17", "--tag", "fwFile", "--value", "C:\\Talvoren\\Firmware\\VQYUH-01-FW04.hex",
          "--tag", "setOperator", "--value", "S", "--tag", "enterPass", "--value-file", zeroFile, "--answer", "buttonYes"},
         {}, "damage,command=71,after=2,once", firmware, ""},
    };
    for (std::size_t i = GetParam(); i < std::size(cases); i += kLastAnswerRows) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.what);
        sim::SimulatorOptions options;
        options.adapter = c.adapter;
        options.sensors = {{c.adapter == sim::AdapterKind::Bluetooth ? "VQY-H" : "QJT-M", 1}};
        if (*c.fault)
            options.faults = {*sim::ParseFault(c.fault)};
        sim::SimHarness sim(options, 0);
        sim.Sim().SetXModemFaults(c.xmodem);
        EXPECT_EQ(Run(Comm(sim, c.link, c.command)), 1) << output;
        EXPECT_NE(Failure().find(c.says), std::string::npos) << output;
        EXPECT_TRUE(SaysDialog(c.says)) << output;
        for (const char* failed : {"did not acknowledge", "could not be written", "transfer failed", "stopped the transfer"}) {
            EXPECT_FALSE(Says(failed)) << output;
        }
        // The entries read back once the device stored what it took and
        // restarted, as after a transfer it confirmed.
        if (*c.readBack) {
            EXPECT_TRUE(Says(c.readBack)) << output;
            EXPECT_TRUE(Says(" 98% 99%")) << output;
        }
        // It took it.
        if (c.adapter == sim::AdapterKind::Bluetooth) {
            EXPECT_EQ(sim.Sim().ReceivedImages().size(), 1u);
        } else if (c.command[2] == "300") {
            EXPECT_EQ(sim.Sim().DongleTexts().at(0), "Plant 8         ");
        } else if (c.command[2] == "400") {
            EXPECT_EQ(sim.Sim().AdapterTexts(0x11).at(2), "Tank C          ");
        } else {
            EXPECT_EQ(sim.Sim().AdapterImages(0x11).size(), 1u);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(CommPages, LastAnswerRows, ::testing::Range(0, kLastAnswerRows));

} // namespace
