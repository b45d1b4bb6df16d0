// The Bluetooth sensors' command set: block layouts, reply classes and the
// firmware update through the Bluetooth adapter against the simulator.
#include "BTFunction.h"
#include "FakeCore.h"
#include "HexFile.h"
#include "ProtocolFunction.h"
#include "StopDuring.h"

#include "tests/support/virtualclock.h"
#include "sim/SimHarness.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

constexpr unsigned kPort = 10;
constexpr BYTE kDevice = 0x11;

// An empty list gives a default CBinaryData, so the pointer of an empty vector, which may be null,
// is never handed on.
CBinaryData Data(std::initializer_list<BYTE> bytes)
{
    std::vector<BYTE> v(bytes);
    return v.empty() ? CBinaryData() : CBinaryData(v.data(), static_cast<DWORD>(v.size()));
}

TEST(BluetoothBlocks, LayoutsAndReplies)
{
    // Each byte holds its own position, so a block's content shows where it was cut from. Block 1
    // must begin with the bytes 72 and 73: a block is 74 bytes, two of command and index and 72 of
    // image.
    CBinaryData image;
    for (int i = 0; i < 144; ++i)
        image.AppendByte(static_cast<BYTE>(i));
    std::vector<BYTE> block = BTFunction::DataBlock(image, 1);
    ASSERT_EQ(block.size(), 74u);
    EXPECT_EQ(std::vector<BYTE>(block.begin(), block.begin() + 4), (std::vector<BYTE>{0x71, 0x01, 72, 73}));

    // The closing block has the length and the leading 0x71 of a data block; 0xC0, 0xDE stand
    // where the image bytes would begin. Even with no data blocks its index is 1, not 0.
    std::vector<BYTE> closing = BTFunction::ClosingBlock(CBinaryData(), BTFunction::ClosingIndex(0));
    ASSERT_EQ(closing.size(), 74u);
    EXPECT_EQ(std::vector<BYTE>(closing.begin(), closing.begin() + 4), (std::vector<BYTE>{0x71, 0x01, 0xC0, 0xDE}));
    EXPECT_EQ(std::vector<BYTE>(closing.begin() + 70, closing.end()), (std::vector<BYTE>{0xFF, 0xFF, 0xFF, 0xFF}));
    // The closing index is the low byte of the block count, with 0 replaced by 1: 256 has the low
    // byte 0 and gives 1, 257 has the low byte 1 and gives 1 as well.
    for (auto [blocks, index] : {std::pair<DWORD, BYTE>{2, 2}, {255, 255}, {256, 1}, {257, 1}})
        EXPECT_EQ(BTFunction::ClosingIndex(blocks), index) << blocks;

    using R = BTFunction::Reply;
    // A block's answer is 0xF1, the index and a status. Without the status, or with another first
    // byte, it is Unknown; a complete one with a status outside the known ones is Unreadable.
    // After 0xFF the second byte is the error, and 0x07 there means the same as the status 0x15:
    // send again.
    struct Case {
        CBinaryData data;
        R reply;
    } cases[] = {
        {Data({0xF1, 0x00, 0x06}), R::Accepted}, {Data({0xF1, 0x00, 0x15}), R::Again},     {Data({0xF1, 0x00, 0x18}), R::Cancelled},
        {Data({0xFF, 0x01}), R::Error1},         {Data({0xFF, 0x02}), R::Error2},          {Data({0xFF, 0x07}), R::Again},
        {Data({0xF1, 0x00}), R::Unknown},        {Data({}), R::Unknown},                   {Data({0x81, 0x00, 0x06}), R::Unknown},
        {Data({0xF1, 0x00, 0x5A}), R::Unreadable},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BTFunction::Classify(c.data), c.reply) << c.data.ToHexString().utf8();
}

// Sets up one simulated sensor behind a Bluetooth adapter and a firmware file that suits it.
// Members are destroyed in reverse order, so commands goes before the link it uses, and both go
// before the harness and the core; keep that order when adding members.
class BluetoothSensor : public testing::Test {
protected:
    BluetoothSensor()
    {
        harness = std::make_unique<sim::SimHarness>(sim::SimulatorOptions{{{"VQY-H", 1}}, sim::AdapterKind::Bluetooth}, kPort);
        core.connectionType = 30;
        core.settings = ComSettingsRecord(30);
        core.UsePort(kPort, L"300");
        // The map entry ties the device byte to Modbus address 1, the address the simulator gives
        // the sensor. Without an entry the link would first ask the adapter for the address, which
        // adds requests.
        DeviceTableEntry entry;
        entry.systemTag = L"child";
        entry.radioAddress = L"0x0080254E1130";
        entry.deviceByte = kDevice;
        entry.modbusAddress = 1;
        core.busMap.push_back(entry);
        core.codes[L"SensorUpdateGuard"] = {0x5E, 0x4B, 0x3C, 0x2D};
        link = std::make_unique<ProtocolFunction>(core);
        commands = std::make_unique<BTFunction>(core, *link);
        // 144 bytes fill two blocks of 72 exactly, so an update sends the indexes 0 and 1 and then
        // closes with 2. The step of 5 repeats no value within 256 bytes, so swapped or doubled
        // blocks would change the image.
        for (int i = 0; i < 144; ++i)
            image.push_back(static_cast<std::uint8_t>(i * 5 + 0x7D)); // escapes on the way
        path = hexfile::WriteFirmwareFile(root, "VQYUH-01-FW04.hex", hexfile::BluetoothFile(image, {"Zel", "VQYUH-01", "VQYUH-01", "VQYUH-03"}));
    }
    sim::Simulator& Sim() { return harness->Sim(); }

    zeltest::TempRoot root;
    FakeCore core;
    std::unique_ptr<sim::SimHarness> harness;
    std::unique_ptr<ProtocolFunction> link;
    std::unique_ptr<BTFunction> commands;
    hexfile::Bytes image;
    std::wstring path;
};

TEST_F(BluetoothSensor, UpdateSendsTheImageInBlocks)
{
    testsupport::ScopedVirtualClock clock;
    CommandResult r = commands->MakeFwUpdate(kDevice, path, L"S", L"42");
    ASSERT_EQ(r.code, 0) << r.text.utf8();
    std::vector<sim::Bytes> images = Sim().ReceivedImages();
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0], image);
    EXPECT_EQ(Sim().BluetoothBlockIndexes(), (std::vector<std::uint8_t>{0, 1, 2}));
    // With two data blocks the progress passes 47, the whole-number midpoint of 5 and 90, before
    // the steps from 90 to 99. The opening "true" and the final "false" frame the run.
    std::vector<std::wstring> expected{L"true", L"5", L"5", L"47"};
    for (int p = 90; p <= 99; ++p)
        expected.push_back(std::to_wstring(p));
    expected.push_back(L"false");
    EXPECT_EQ(core.TakeProgress(), expected);
    EXPECT_TRUE(core.Take(core.signalled).empty());
    EXPECT_EQ(link->GetOpenCount(), 0);
    EXPECT_EQ(link->GetCurrentBLEDevice(), 0); // the link to the sensor is closed again
    // The first write carries the last argument of MakeFwUpdate, 42, as its third word. The second
    // carries the four bytes of SensorUpdateGuard with the last two in front: 5E 4B 3C 2D becomes
    // 0x3C2D, 0x5E4B.
    std::vector<sim::WriteLogEntry> log = Sim().WriteLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].words, (std::vector<std::uint16_t>{0x30, 0, 42, 0}));
    EXPECT_EQ(log[1].words, (std::vector<std::uint16_t>{0x3C2D, 0x5E4B, 0, 0}));
}

TEST_F(BluetoothSensor, SensorRepliesThatEndTheTransfer)
{
    // In the fault lists the first number counts refusals, the second is the index of the block
    // that gets an error (-1 for none) and the third is that error. Index 2 is therefore the
    // closing block of this two-block image. Error 1 and eight refusals share code 57, and the
    // signalled texts tell them apart.
    struct Case {
        const char* what;
        sim::BluetoothUpdateFaults faults;
        LONG code;
        std::vector<std::wstring> signalled;
    } cases[] = {
        {"error 1 on a data block", {0, 0, 1, -1}, 57, {L"##BTFunctionSendProtocol7204", L"##BTFunctionSendProtocol7203"}},
        {"error 2 on the closing block", {0, 2, 2, -1}, 59, {L"##BTFunctionSendProtocol7205"}},
        {"refused eight times", {8, -1, 1, -1}, 57, {L"##BTFunctionSendProtocol7203"}},
    };
    testsupport::ScopedVirtualClock clock;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Sim().SetBluetoothUpdateFaults(c.faults);
        CommandResult r = commands->MakeFwUpdate(kDevice, path, L"S", L"");
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(core.Take(core.signalled), c.signalled);
        // The cases share one link, so a port or Bluetooth link left open by a failed transfer
        // would carry over into the next case.
        EXPECT_EQ(link->GetOpenCount(), 0);
        EXPECT_EQ(link->GetCurrentBLEDevice(), 0);
    }
    EXPECT_TRUE(Sim().ReceivedImages().empty());
}

// A block's answer is taken only from a whole frame: one still open at the
// time-out is a failed attempt, and the block goes again.
TEST_F(BluetoothSensor, AnAnswerWithoutItsClosingFlagIsNoAnswer)
{
    testsupport::ScopedVirtualClock clock;
    Sim().InjectFault(*sim::ParseFault("unclosed,once,command=71"));
    CommandResult r = commands->MakeFwUpdate(kDevice, path, L"S", L"42");
    ASSERT_EQ(r.code, 0) << r.text.utf8();
    // The fault spoils the answer, not the block, so the sensor receives block 0 twice. The image
    // compared below must still hold it once.
    EXPECT_EQ(Sim().BluetoothBlockIndexes(), (std::vector<std::uint8_t>{0, 0, 1, 2}));
    std::vector<sim::Bytes> images = Sim().ReceivedImages();
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0], image);
}

// Each block is paired with its own answer: an answer that carries another
// block's index (one held back and sent late) is passed over, and the block
// goes again when its own answer does not come.
TEST_F(BluetoothSensor, AnAnswerToAnotherBlockIsNotTaken)
{
    // The last number of the faults is the index whose answer is held back. With 1, block 1 gets
    // no answer of its own in time and is sent again, giving 0, 1, 1, 2; with 2 the closing block
    // is the one repeated.
    const struct {
        const char* what;
        sim::BluetoothUpdateFaults faults;
        std::vector<std::uint8_t> indexes;
    } cases[] = {
        {"for a data block", {0, -1, 1, -1, -1, 1}, {0, 1, 1, 2}},
        {"for the closing block", {0, -1, 1, -1, -1, 2}, {0, 1, 2, 2}},
    };
    testsupport::ScopedVirtualClock clock;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Sim().SetBluetoothUpdateFaults(c.faults);
        // The simulator keeps the images of earlier cases, so each case counts from here. The
        // block indexes are compared whole, as those of the current update alone.
        const std::size_t before = Sim().ReceivedImages().size();
        CommandResult r = commands->MakeFwUpdate(kDevice, path, L"S", L"42");
        EXPECT_EQ(r.code, 0) << r.text.utf8();
        EXPECT_EQ(Sim().BluetoothBlockIndexes(), c.indexes);
        std::vector<sim::Bytes> images = Sim().ReceivedImages();
        EXPECT_EQ(images.size(), before + 1);
        // The size is tested again because EXPECT_EQ does not stop the test, and back() on an
        // empty vector is undefined.
        EXPECT_TRUE(images.size() == before + 1 && images.back() == image);
    }
}

// The sensor took the closing block, but its confirmation is lost: the
// update is not said to have failed to take the image, but to be
// unconfirmed, so the user looks at the sensor's firmware.
TEST_F(BluetoothSensor, AnUnconfirmedEndSaysTheImageMayHaveBeenTaken)
{
    testsupport::ScopedVirtualClock clock;
    // The fifth number names the block whose confirmation is lost, here 2, the closing block. By
    // then the sensor has all the data, which is why the image arrives although the update returns
    // a failure.
    Sim().SetBluetoothUpdateFaults({0, -1, 1, -1, 2, -1});
    CommandResult r = commands->MakeFwUpdate(kDevice, path, L"S", L"42");
    EXPECT_EQ(r.code, CommandResult::EndNotConfirmed);
    EXPECT_EQ(r.text.str(), L"##CommandSetUpdateUnconfirmed");
    // Other messages may come before it; the rule is that the unconfirmed end is the last thing
    // said.
    const std::vector<std::wstring> signalled = core.Take(core.signalled);
    ASSERT_FALSE(signalled.empty());
    EXPECT_EQ(signalled.back(), L"##CommandSetUpdateUnconfirmed");
    std::vector<sim::Bytes> images = Sim().ReceivedImages();
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0], image);
    EXPECT_EQ(link->GetOpenCount(), 0);
    EXPECT_EQ(link->GetCurrentBLEDevice(), 0);
}

// A stop in the middle of the block exchange or of the sensor's storing:
// the update ends within a second and says, once and alone, whether the
// sensor took the whole image.
TEST_F(BluetoothSensor, AStopEndsTheUpdateAndSaysWhetherTheImageWasTaken)
{
    // The order of the cases matters: the second one waits for any received image, and images are
    // kept from case to case. It works because the first case leaves none; a case that delivers an
    // image placed before it would make the condition true at once.
    const struct {
        const char* what;
        sim::BluetoothUpdateFaults faults;
        std::function<bool(sim::Simulator&)> ready;
        const wchar_t* text;
        std::size_t images;
    } cases[] = {
        {"between two blocks", {0, -1, 1, 1}, [](sim::Simulator& s) { return s.BluetoothBlockIndexes().size() >= 2; },
         L"##CommandSetUpdateInterrupted", 0},
        {"while the sensor stores the image", {}, [](sim::Simulator& s) { return !s.ReceivedImages().empty(); },
         L"##CommandSetUpdateSettleInterrupted", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Sim().SetBluetoothUpdateFaults(c.faults);
        const std::size_t before = Sim().ReceivedImages().size();
        CommandResult r;
        // The result is stored through the captured reference. A fresh CommandResult has code -1,
        // so an update that never returned could not pass for the expected 32.
        const long long ms = linktest::StopDuring([&] { r = commands->MakeFwUpdate(kDevice, path, L"S", L""); }, [&] { return c.ready(Sim()); });
        EXPECT_LT(ms, 1000);
        // Both stops give code 32, so the text alone says whether the sensor has the whole image.
        EXPECT_EQ(r.code, 32);
        EXPECT_EQ(r.text.str(), c.text);
        EXPECT_EQ(linktest::SaidOfTheStop(core.Take(core.signalled)), std::vector<std::wstring>{c.text});
        EXPECT_EQ(Sim().ReceivedImages().size(), before + c.images);
        EXPECT_EQ(link->GetOpenCount(), 0);
        // Taking the progress and the messages also empties them for the next case.
        EXPECT_EQ(core.TakeProgress().back(), L"false");
    }
}

TEST_F(BluetoothSensor, RefusedBeforeTheSensorIsTouched)
{
    // A sensor in its boot loader names its firmware last.
    Sim().WithStore(1, [](sim::RegisterStore& s) { s.SetText(1600, 8, "BOOTLOADER VQYUH"); });
    // This file differs from the fixture's in its name and in the third of the four texts,
    // VQYUH-02 instead of VQYUH-01; the image is the same.
    std::wstring older = hexfile::WriteFirmwareFile(root, "VQYUH-01-FW01.hex", hexfile::BluetoothFile(image, {"Zel", "VQYUH-01", "VQYUH-02", "VQYUH-03"}));
    // Level S is stopped by the boot loader check with 80. Level H passes that check, so the file
    // check is reached and gives 51.
    struct Case {
        const char* what;
        const wchar_t* level;
        std::wstring path;
        LONG code;
    } cases[] = {
        {"boot loader below level H", L"S", path, 80},
        {"file not for the sensor", L"H", older, 51},
    };
    core.dialogAnswer = 5;
    testsupport::ScopedVirtualClock clock;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Sim().ClearWriteLog();
        CommandResult r = commands->MakeFwUpdate(kDevice, c.path.c_str(), c.level, L"");
        EXPECT_EQ(r.code, c.code);
        EXPECT_FALSE(Sim().InBluetoothUpdate());
        EXPECT_EQ(link->GetOpenCount(), 0);
        // An empty write log is required for the refusal by level; for the unsuitable file the
        // test holds that no block transfer has begun.
        if (c.code == 80) {
            EXPECT_TRUE(Sim().WriteLog().empty());
        }
    }
}

} // namespace
