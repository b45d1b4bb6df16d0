// The Modbus sensors' command set and their firmware update over the serial
// line, against the simulator's sensors and boot loaders.
#include "FWUpdateDornalux.h"
#include "FWUpdateZelSensor.h"
#include "FakeCore.h"
#include "HexFile.h"
#include "MBFunction.h"
#include "ProtocolFunction.h"
#include "StopDuring.h"

#include "tests/support/virtualclock.h"
#include "sim/SimHarness.h"

#include <gtest/gtest.h>

#include "platform/serial/serial.h"

#include <chrono>
#include <memory>
#include <thread>

namespace {

constexpr unsigned kPort = 8;
constexpr std::uint32_t kProtectKey = 0xC3E1D2F0;

using Words = std::vector<std::uint16_t>;

class SensorUpdate : public testing::Test {
protected:
    void Start(const char* fixture)
    {
        harness = std::make_unique<sim::SimHarness>(sim::SimulatorOptions{{{fixture, 1}}}, kPort);
        core.UsePort(kPort, L"300");
        core.codes[L"SensorUpdateGuard"] = {0x5E, 0x4B, 0x3C, 0x2D};
        core.codes[L"BootLoaderProtectKey"] = {0xC3, 0xE1, 0xD2, 0xF0};
        core.codeTexts[L"ServiceAccessCode"] = L"63950218";
        link = std::make_unique<ProtocolFunction>(core);
        commands = std::make_unique<MBFunction>(core, *link);
    }
    sim::Simulator& Sim() { return harness->Sim(); }
    // Registers 4102, 8464 and 8466: baud-rate index and the two interfaces.
    std::vector<Words> LineRegisters()
    {
        return {Sim().Registers(1, 4102, 2), Sim().Registers(1, 8464, 2), Sim().Registers(1, 8466, 2)};
    }

    zeltest::TempRoot root;
    FakeCore core;
    std::unique_ptr<sim::SimHarness> harness;
    std::unique_ptr<ProtocolFunction> link;
    std::unique_ptr<MBFunction> commands;
};

hexfile::Bytes Counting(std::size_t length)
{
    hexfile::Bytes image(length);
    for (std::size_t i = 0; i < length; ++i)
        image[i] = static_cast<std::uint8_t>(i * 13 + 1);
    return image;
}

TEST_F(SensorUpdate, RegisterCommandsWriteTheirLayouts)
{
    Start("QJT-M");
    ASSERT_EQ(link->OpenAndConfigCommPort().code, 0);
    struct Case {
        const char* what;
        std::function<CommandResult()> command;
        LONG code;
        std::uint32_t reg;
        Words words; // empty: nothing written
    } cases[] = {
        {"baud 38400", [&] { return commands->SetBaudRate(1, L"38400"); }, 0, 4102, {0x0005, 0x0000}},
        {"baud not in the table", [&] { return commands->SetBaudRate(1, L"14400"); }, 0, 4102, {0, 0}},
        {"level S, no password", [&] { return commands->SendOperatorLevel(1, L"S", L""); }, 0, 4288, {0x0030, 0, 0, 0}},
        {"level h (lower case)", [&] { return commands->SendOperatorLevel(1, L"h", L"7"); }, 0, 4288, {0x0003, 0, 7, 0}},
        {"level H, service code", [&] { return commands->SendOperatorLevel(1, L"H", L"63950218"); }, 0, 4288,
         {0x0300, 0, 0xCD8A, 0x03CF}},
        {"password not a number", [&] { return commands->SendOperatorLevel(1, L"D", L"12a"); }, 52, 0, {}},
        {"interface 1 RS232", [&] { return commands->SetInterfaceType1(1, L"RS232"); }, 0, 8464, {0, 0}},
        {"interface 2 RS485", [&] { return commands->SetInterfaceType2(1, L"RS485"); }, 0, 8466, {1, 0}},
        {"interface of no kind", [&] { return commands->SetInterfaceType2(1, L"RS422"); }, 55, 0, {}},
        {"update mode", [&] { return commands->EnterUpdateMode(1); }, 0, 8480, {0x3C2D, 0x5E4B, 7, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Sim().ClearWriteLog();
        CommandResult r = c.command();
        EXPECT_EQ(r.code, c.code);
        std::vector<sim::WriteLogEntry> log = Sim().WriteLog();
        if (c.words.empty()) {
            EXPECT_TRUE(log.empty());
            continue;
        }
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].reg, c.reg);
        EXPECT_EQ(log[0].words, c.words);
    }
    EXPECT_TRUE(Sim().InBootLoader()); // the guard was the sensor's
    EXPECT_TRUE(core.Take(core.signalled).empty());
}

TEST(SensorUpdatePackets, StepBootLoaderPacketLayouts)
{
    using P = FWUpdateDornalux;
    struct Case {
        const char* what;
        std::vector<BYTE> packet;
        std::vector<BYTE> expected;
    } cases[] = {
        {"erase 124 pages", P::Packet(0x45, 0x00080000, {124}), {0x07, 0x0E, 0x06, 0x45, 0x00, 0x08, 0x00, 0x00, 0x7C, 0x31}},
        {"run", P::Packet(0x52, 0x00000001, {}), {0x07, 0x0E, 0x05, 0x52, 0x00, 0x00, 0x00, 0x01, 0xA8}},
        {"protect key", P::Packet(0x50, kProtectKey, {0x01}), {0x07, 0x0E, 0x06, 0x50, 0xC3, 0xE1, 0xD2, 0xF0, 0x01, 0x43}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.packet, c.expected);
    }
    std::vector<BYTE> write = P::Packet(0x57, 0x0000FF80, std::vector<BYTE>(128, 0xAB));
    ASSERT_EQ(write.size(), 137u);
    EXPECT_EQ(write[2], 0x85);
    EXPECT_EQ(std::vector<BYTE>(write.begin() + 4, write.begin() + 8), (std::vector<BYTE>{0x00, 0x00, 0xFF, 0x80}));
    BYTE sum = 0;
    for (std::size_t i = 2; i < write.size(); ++i)
        sum = static_cast<BYTE>(sum + write[i]);
    EXPECT_EQ(sum, 0);
    EXPECT_EQ(P::VerifyByte(0x81), 0x0C);
    EXPECT_EQ(P::VerifyByte(0xFF), 0xFF);
}

TEST_F(SensorUpdate, XModemBootLoaderReceivesTheFile)
{
    Start("QJT-M");
    const hexfile::Bytes image = Counting(300);
    std::wstring path = hexfile::WriteFirmwareFile(root, "QJTAM-02-FW03.hex", hexfile::SensorFile(image, {"Zel", "QJTAM-02", "QJTAM-01", "QJTAM-04", "0", "0"}));
    testsupport::ScopedVirtualClock clock;
    CommandResult r = commands->MakeFwUpdate(1, path, L"S", L"1234");
    ASSERT_EQ(r.code, 0) << r.text.utf8();
    EXPECT_EQ(r.text.str(), L"##CommonMessageOK");

    // The whole HEX image, in three blocks padded with 0x1A.
    std::vector<sim::Bytes> images = Sim().ReceivedImages();
    ASSERT_EQ(images.size(), 1u);
    hexfile::Bytes expected = image;
    expected.resize(304, 0xFF); // the last record fills 16 bytes
    expected.resize(384, 0x1A);
    EXPECT_EQ(images[0], expected);

    std::vector<std::wstring> progress = core.TakeProgress();
    std::vector<std::wstring> climb{L"true", L"5", L"33", L"61", L"90"};
    for (int p = 91; p <= 100; ++p)
        climb.push_back(std::to_wstring(p));
    climb.push_back(L"false");
    EXPECT_EQ(progress, climb);
    EXPECT_EQ(link->GetOpenCount(), 0);
    EXPECT_EQ(core.settings.BaudRate.str(), L"19200");
    EXPECT_EQ(core.settings.ReadTimeout.str(), L"300");
    EXPECT_TRUE(core.Take(core.signalled).empty());
    // The login went out before the update command, at the user's level.
    std::vector<sim::WriteLogEntry> log = Sim().WriteLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].words, (Words{0x30, 0, 1234, 0}));
}

TEST_F(SensorUpdate, XModemBootLoaderFaultsEndWithTheirCodes)
{
    Start("QJT-M");
    std::wstring path = hexfile::WriteFirmwareFile(root, "QJTAM-02-FW03.hex",
                                                   hexfile::SensorFile(Counting(300), {"Zel", "QJTAM-02", "QJTAM-01", "QJTAM-04", "0", "0"}));
    sim::BootLoaderFaults silent;
    silent.silentAfter = 2; // the 'C' and the first block
    struct Case {
        const char* what;
        sim::XModemFaults xmodem;
        sim::BootLoaderFaults bootLoader;
        std::vector<std::uint8_t> blocks;
    } cases[] = {
        {"every block refused (bad CRC)", {8, 0, -1, 0, 0}, {}, std::vector<std::uint8_t>(8, 1)},
        {"silent from the second block", {}, silent, {1, 2, 2, 2, 2, 2, 2, 2, 2}},
        {"end of transmission refused", {0, 0, -1, 8, 0}, {}, {1, 2, 3}},
    };
    const ComSettingsRecord before = core.settings;
    testsupport::ScopedVirtualClock clock;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Sim().SetXModemFaults(c.xmodem);
        Sim().SetBootLoaderFaults(c.bootLoader);
        CommandResult r = commands->MakeFwUpdate(1, path, L"S", L"");
        EXPECT_EQ(r.code, 43);
        EXPECT_EQ(r.text.str(), L"##FWUpdateZelSensorSendXModem01");
        EXPECT_EQ(Sim().BootLoaderBlockNumbers(), c.blocks);
        EXPECT_EQ(link->GetOpenCount(), 0);
        EXPECT_EQ(core.settings.BaudRate.str(), before.BaudRate.str());
        EXPECT_EQ(core.settings.StopBits.str(), before.StopBits.str());
        EXPECT_EQ(core.TakeProgress().back(), L"false");
    }
    EXPECT_TRUE(Sim().ReceivedImages().empty());
}

// An answer with another right behind it may answer the block before: the
// block goes again. The boot loader's ACK to the first block comes again in
// front of its NAK to the second: the second is sent again, and the image
// arrives whole.
TEST_F(SensorUpdate, AnAnswerWithAnotherRightBehindItIsNotTakenForTheBlock)
{
    Start("QJT-M");
    std::wstring path = hexfile::WriteFirmwareFile(root, "QJTAM-02-FW03.hex",
                                                   hexfile::SensorFile(Counting(300), {"Zel", "QJTAM-02", "QJTAM-01", "QJTAM-04", "0", "0"}));
    sim::XModemFaults faults;
    faults.refusedBlock = 2;
    faults.repeatedAnswer = 1;
    Sim().SetXModemFaults(faults);
    testsupport::ScopedVirtualClock clock;
    CommandResult r = commands->MakeFwUpdate(1, path, L"S", L"");
    EXPECT_EQ(r.code, 0) << r.text.utf8();
    EXPECT_EQ(Sim().BootLoaderBlockNumbers(), (std::vector<std::uint8_t>{1, 2, 2, 3}));
    ASSERT_EQ(Sim().ReceivedImages().size(), 1u);
    EXPECT_EQ(Sim().ReceivedImages()[0].size(), 384u);
}

// Only the boot loader's ACK to the end of transmission ends the update: an
// end it never answers is no success, and says that the outcome is unknown;
// one it answers after a refusal or a while of silence is.
TEST_F(SensorUpdate, TheEndOfTheTransferCountsOnlyWhenTheBootLoaderConfirmsIt)
{
    Start("QJT-M");
    std::wstring path = hexfile::WriteFirmwareFile(root, "QJTAM-02-FW03.hex",
                                                   hexfile::SensorFile(Counting(300), {"Zel", "QJTAM-02", "QJTAM-01", "QJTAM-04", "0", "0"}));
    const struct {
        const char* what;
        sim::XModemFaults xmodem;
        LONG code;
        const wchar_t* text;
        std::size_t images;
    } cases[] = {
        {"never answered", {0, 0, -1, 0, 8}, 44, L"##FWUpdateZelSensorSendXModem03", 0},
        {"answered after three silent ends", {0, 0, -1, 0, 3}, 0, L"##CommonMessageOK", 1},
        {"answered after a refusal and silence", {0, 0, -1, 1, 2}, 0, L"##CommonMessageOK", 1},
    };
    std::size_t images = 0;
    testsupport::ScopedVirtualClock clock;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Sim().SetXModemFaults(c.xmodem);
        CommandResult r = commands->MakeFwUpdate(1, path, L"S", L"");
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.text.str(), c.text);
        EXPECT_EQ(Sim().ReceivedImages().size(), images += c.images);
        EXPECT_EQ(core.Take(core.signalled), c.code ? std::vector<std::wstring>{c.text} : std::vector<std::wstring>{});
        EXPECT_EQ(link->GetOpenCount(), 0);
        EXPECT_EQ(core.TakeProgress().back(), L"false");
    }
}

// A program that stops gives up the line's waits (its signal handler
// does): wherever the update is, it ends within a second, sends no block
// again and says, once and alone, whether the sensor took the whole image.
// A boot loader that waited for blocks is told that none follow: the
// sensor's rescue runs the download again.
TEST_F(SensorUpdate, AStopEndsTheUpdateAtEveryPointAndSaysWhetherTheImageWasTaken)
{
    sim::BootLoaderFaults noReady;
    noReady.silentAfter = 0; // no 'C' to the start requests
    sim::BootLoaderFaults silent;
    silent.silentAfter = 2; // the 'C' and the first block: the second waits for its answer
    sim::BootLoaderFaults stepSilent;
    stepSilent.silentAfter = 4; // identity, erase, two writes
    using Ready = std::function<bool(sim::Simulator&)>;
    const Ready inBootLoader = [](sim::Simulator& s) { return s.InBootLoader(); };
    const struct {
        const char* what;
        const char* fixture;
        sim::BootLoaderFaults faults;
        Ready ready;
        int laterMs; // the stop comes this much after `ready` held
        const wchar_t* text;
        std::size_t images;
        bool again = false;               // the rescue sends the image afterwards
        std::vector<sim::Fault> late = {}; // replies of the sensor that come late
        sim::XModemFaults xmodem = {};
    } cases[] = {
        // Its identification's reply comes later than the read time-out.
        {"reading the sensor's identification", "QJT-M", {}, [](sim::Simulator& s) { return s.RequestsSeen() >= 1; }, 0,
         L"##CommandSetUpdateInterrupted", 0, false, {{sim::FaultKind::Delay, 3000, false, 1, 1032}}},
        // The update command taken, the start requests go unanswered: the
        // sensor waits in its boot loader, which the rescue reaches.
        {"waiting for the boot loader's answer", "QJT-M", noReady, inBootLoader, 500, L"##CommandSetBootLoaderInterrupted", 0, true},
        {"between two blocks", "QJT-M", silent, [](sim::Simulator& s) { return s.BootLoaderBlockNumbers().size() >= 2; }, 0,
         L"##CommandSetBootLoaderInterrupted", 0, true},
        // Every block taken, the end of the transfer unanswered.
        {"waiting for the end's answer", "QJT-M", {}, [](sim::Simulator& s) { return s.BootLoaderBlockNumbers().size() >= 3; }, 300,
         L"##CommandSetBootLoaderInterrupted", 0, true, {}, {0, 0, -1, 0, 8}},
        {"while the sensor stores the image", "QJT-M", {}, [](sim::Simulator& s) { return !s.ReceivedImages().empty(); }, 0,
         L"##CommandSetUpdateSettleInterrupted", 1},
        // The pause before the chip's identification is a second and a half.
        {"before the chip is identified", "YVK-M", {}, inBootLoader, 300, L"##CommandSetUpdateInterrupted", 0},
        {"between two write packets", "YVK-M", stepSilent, [](sim::Simulator& s) { return s.BootLoaderCommands().size() >= 3; }, 0,
         L"##CommandSetUpdateInterrupted", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        harness.reset();
        Start(c.fixture);
        const bool step = c.fixture == std::string("YVK-M");
        core.settings.Converter = L"Zel USB Power Cable";
        std::wstring path = step ? hexfile::WriteFirmwareFile(root, "YVKUM-03-FW02.hex",
                                                              hexfile::SensorFile(Counting(1000), {"Zel", "YVKUM-03", "YVKUM-02", "YVKUM-05", "200", "2"}))
                                 : hexfile::WriteFirmwareFile(root, "QJTAM-02-FW03.hex",
                                                              hexfile::SensorFile(Counting(300), {"Zel", "QJTAM-02", "QJTAM-01", "QJTAM-04", "0", "0"}));
        Sim().SetBootLoaderFaults(c.faults);
        Sim().SetXModemFaults(c.xmodem);
        for (const sim::Fault& fault : c.late)
            Sim().InjectFault(fault);
        CommandResult r;
        const long long ms = linktest::StopDuring([&] { r = commands->MakeFwUpdate(1, path, L"S", L""); }, [&] {
            if (!c.ready(Sim()))
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(c.laterMs));
            return true;
        });
        EXPECT_LT(ms, 1000);
        EXPECT_EQ(r.code, 32);
        EXPECT_EQ(r.text.str(), c.text);
        EXPECT_EQ(linktest::SaidOfTheStop(core.Take(core.signalled)), std::vector<std::wstring>{c.text});
        EXPECT_EQ(Sim().ReceivedImages().size(), c.images);
        if (c.faults.silentAfter == 2) {
            EXPECT_EQ(Sim().BootLoaderBlockNumbers(), (std::vector<std::uint8_t>{1, 2}));
        }
        EXPECT_EQ(link->GetOpenCount(), 0);
        EXPECT_EQ(core.TakeProgress().back(), L"false");
        if (!c.again)
            continue;
        Sim().SetBootLoaderFaults({});
        Sim().SetXModemFaults({});
        testsupport::ScopedVirtualClock clock;
        r = commands->MakeFwUpdate(0, path, L"H", L"", true);
        EXPECT_EQ(r.code, 0) << r.text.utf8();
        EXPECT_EQ(Sim().ReceivedImages().size(), 1u);
    }
}

struct StepCase {
    const char* what;
    sim::BootLoaderFaults faults;
    LONG code;
    const wchar_t* text;
    std::string commands; // what the boot loader received
};

TEST_F(SensorUpdate, StepBootLoaderUpdateRestoresTheLineOnEveryPath)
{
    Start("YVK-M");
    core.settings.Converter = L"Zel USB Power Cable (FT232R)";
    core.settings.BaudRate = L"9600";
    const hexfile::Bytes image = Counting(1000);
    // Two pages of 0x200 bytes: eight write and eight verify packets.
    std::wstring path = hexfile::WriteFirmwareFile(root, "YVKUM-03-FW02.hex", hexfile::SensorFile(image, {"Zel", "YVKUM-03", "YVKUM-02", "YVKUM-05", "200", "2"}));
    // 'E' is a character: gcc 12 at -O3 reports a false -Wrestrict for a
    // one-letter literal joined in front of a string (GCC bug 105329).
    const std::string all = 'E' + std::string(8, 'W') + std::string(8, 'V') + std::string(29, 'P') + "R";
    sim::BootLoaderFaults refuseErase;
    refuseErase.refuseCommand = 'E';
    sim::BootLoaderFaults silent;
    silent.silentAfter = 4; // identity, erase, two writes
    sim::BootLoaderFaults hangUp;
    hangUp.hangUpAfter = 3; // identity, erase, one write: then the line is dead
    sim::BootLoaderFaults otherChip;
    otherChip.wrongChip = true;
    // The acceptance of the first write packet comes again in front of the
    // refusal of the second: that one goes again.
    sim::BootLoaderFaults repeated;
    repeated.repeatedAnswer = 1;
    repeated.refusedPacket = 2;
    const StepCase cases[] = {
        {"clean", {}, 0, L"##CommonMessageOK", all},
        {"an answer again in front of a refusal", repeated, 0, L"##CommonMessageOK", 'E' + std::string(9, 'W') + all.substr(9)},
        {"erase refused", refuseErase, 72, L"##FWUpdateDornalux02", "EEE"},
        {"silent in the writes", silent, 73, L"##FWUpdateDornalux03", "EWWWWW"},
        {"other chip", otherChip, 71, L"##FWUpdateDornalux01", ""},
        // A packet whose answer cannot be read is not taken as written.
        {"line dead in the writes", hangUp, 73, L"##FWUpdateDornalux03", "EW"},
    };
    std::size_t taken = 0;
    testsupport::ScopedVirtualClock clock;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Sim().SetBootLoaderFaults(c.faults);
        Sim().ClearWriteLog();
        CommandResult r = commands->MakeFwUpdate(1, path, L"D", L"55");
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.text.str(), c.text);
        EXPECT_EQ(link->GetOpenCount(), 0);
        EXPECT_EQ(core.settings.BaudRate.str(), L"9600");
        std::vector<std::wstring> progress = core.TakeProgress();
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.back(), L"false");
        if (c.faults.hangUpAfter >= 0)
            break; // the simulator is gone
        EXPECT_EQ(Sim().BootLoaderCommands(), c.commands);
        EXPECT_FALSE(Sim().InBootLoader());
        // The sensor is back at 9600 baud (index 3) on RS485, logged in as
        // the user.
        EXPECT_EQ(LineRegisters(), (std::vector<Words>{{3, 0}, {1, 0}, {1, 0}}));
        std::vector<sim::WriteLogEntry> log = Sim().WriteLog();
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log.back().reg, 4102u);
        EXPECT_EQ(log[log.size() - 2].reg, 4288u);
        EXPECT_EQ(log[log.size() - 2].words, (Words{0xC0, 0, 55, 0}));
        if (c.code == 0) {
            EXPECT_EQ(progress[progress.size() - 2], L"100");
            std::vector<sim::Bytes> images = Sim().ReceivedImages();
            ASSERT_EQ(images.size(), ++taken);
            hexfile::Bytes expected = image;
            expected.resize(1024, 0xFF);
            EXPECT_EQ(images.back(), expected);
        }
    }
}

TEST_F(SensorUpdate, RefusedBeforeAnythingIsSent)
{
    Start("YVK-M");
    core.settings.Converter = L"Zel USB Power Cable";
    const hexfile::Bytes image = Counting(64);
    std::wstring good = hexfile::WriteFirmwareFile(root, "YVKUM-03-FW02.hex", hexfile::SensorFile(image, {"Zel", "YVKUM-03", "YVKUM-02", "YVKUM-05", "200", "2"}));
    // 0x81 pages of 0x200 bytes: beyond what 16-bit offsets reach.
    std::wstring large = hexfile::WriteFirmwareFile(root, "YVKUM-03-FW09.hex", hexfile::SensorFile(image, {"Zel", "YVKUM-03", "YVKUM-02", "YVKUM-05", "200", "81"}));
    std::wstring other = hexfile::WriteFirmwareFile(root, "QJTAM-02-FW03.hex", hexfile::SensorFile(image, {"Zel", "QJTAM-02", "QJTAM-01", "QJTAM-04", "0", "0"}));
    // One page of 0x20 bytes for an image of 64.
    std::wstring small = hexfile::WriteFirmwareFile(root, "YVKUM-03-FW08.hex",
                                                    hexfile::SensorFile(image, {"Zel", "YVKUM-03", "YVKUM-02", "YVKUM-05", "20", "1"}));
    std::wstring newer = hexfile::WriteFirmwareFile(root, "YVKUM-03-FW04.hex", hexfile::SensorFile(image, {"Zel", "YVKUM-03", "YVKUM-04", "YVKUM-05", "200", "2"}));
    struct Case {
        const char* what;
        BYTE address;
        std::wstring path;
        const wchar_t* level;
        bool rescue;
        const char* converter;
        LONG code;
        std::wstring text;
        bool asked;
    } cases[] = {
        {"address 0 without rescue", 0, good, L"H", false, nullptr, 53, L"##MBFunctionMakeFwUpdate12", false},
        {"address 0 rescue below H", 0, good, L"D", true, nullptr, 53, L"##MBFunctionMakeFwUpdate12", false},
        {"not through the power cable", 1, good, L"S", false, "RS485 converter", 77, L"##MBFunctionMakeFwUpdate11", false},
        {"no such file", 1, L"C:\\Talvoren\\Firmware\\none.hex", L"S", false, nullptr, 1,
         L"##MBFunctionMakeFwUpdate01: C:\\Talvoren\\Firmware\\none.hex: The system cannot find the file specified.", false},
        {"file of another kind", 1, other, L"S", false, nullptr, 51,
         L"##MBFunctionMakeFwUpdate03 QJTAM-02##MBFunctionMakeFwUpdate07 YVKUM-03-FW01.42.", false},
        {"sensor older than the file accepts, H cancels", 1, newer, L"H", false, nullptr, 51,
         L"##MBFunctionMakeFwUpdate08 YVKUM-03-FW01.42 ##MBFunctionMakeFwUpdate09 YVKUM-04.", true},
        {"area beyond 64 KiB", 1, large, L"S", false, nullptr, 70, L"##FWUpdateDornalux07", false},
        {"image larger than the area", 1, small, L"S", false, nullptr, 70, L"##FWUpdateDornalux08", false},
    };
    core.dialogAnswer = 5; // Cancel
    testsupport::ScopedVirtualClock clock;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        core.settings.Converter = c.converter ? _bstr_t(c.converter) : _bstr_t(L"Zel USB Power Cable");
        Sim().ClearWriteLog();
        CommandResult r = commands->MakeFwUpdate(c.address, c.path.c_str(), c.level, L"", c.rescue);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.text.str(), c.text);
        EXPECT_EQ(core.Take(core.dialogs).size(), c.asked ? 1u : 0u);
        EXPECT_EQ(core.Take(core.signalled), std::vector<std::wstring>{c.text});
        EXPECT_EQ(Sim().BootLoaderCommands(), "");
        EXPECT_EQ(link->GetOpenCount(), 0);
        EXPECT_EQ(core.settings.BaudRate.str(), L"19200");
        EXPECT_TRUE(Sim().WriteLog().empty());
    }
}

TEST_F(SensorUpdate, TransfersNeedAClosedPortAndLeaveOpensAlone)
{
    Start("QJT-M");
    ASSERT_EQ(link->OpenAndConfigCommPort().code, 0);
    FWUpdateZelSensor xmodem(core, *link);
    FWUpdateDornalux step(core, *link);
    CBinaryData image;
    image.AppendByte(1);
    for (CommandResult r : {xmodem.SendFirmware(image), step.SendFirmware(image, 1, 128)}) {
        EXPECT_EQ(r.code, 5);
        EXPECT_EQ(r.text.str(), L"##ProtocolFunctionOpenAndConfigCommPort01");
        EXPECT_EQ(link->GetOpenCount(), 1); // the open held by the caller stays
    }
    EXPECT_EQ(Sim().RequestsSeen(), 0u);
}

TEST_F(SensorUpdate, SilentBootLoaderEndsTheConnectionAfterFiveSeconds)
{
    Start("QJT-M");
    ComSettingsRecord before = core.settings;
    FWUpdateZelSensor xmodem(core, *link);
    DWORD start = GetTickCount();
    CommandResult r = xmodem.SendFirmware(CBinaryData());
    EXPECT_EQ(r.code, 41);
    EXPECT_EQ(r.text.str(), L"##FWUpdateZelSensorConnectXModem01");
    EXPECT_GE(GetTickCount() - start, 5000u);
    EXPECT_EQ(link->GetOpenCount(), 0);
    EXPECT_EQ(core.settings.WriteToXML().str(), before.WriteToXML().str());
}

} // namespace
