// The wireless adapters' command sets: the adapters behind the radio link
// (data entries, configuration table and firmware by their block transfer)
// and the adapters on the port (update command and XModem), against the
// simulator.
#include "FakeCore.h"
#include "HexFile.h"
#include "ProtocolFunction.h"
#include "QuorAdapterBTFunction.h"
#include "QuorAdapterFunction.h"
#include "StopDuring.h"

#include "tests/support/virtualclock.h"
#include "sim/SimHarness.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

constexpr unsigned kPort = 9;
constexpr BYTE kDevice = 0x11;

class Adapters : public testing::Test {
protected:
    // `silent`: adapter commands left unanswered.
    void Start(sim::AdapterKind kind, const std::vector<std::uint8_t>& silent = {})
    {
        onPort.reset();
        adapter.reset();
        link.reset();
        harness.reset();
        sim::SimulatorOptions options{{{"QJT-M", 1}}, kind};
        options.silentAdapterCommands = silent;
        harness = std::make_unique<sim::SimHarness>(options, kPort);
        core.connectionType = 20;
        core.settings = ComSettingsRecord(20);
        core.UsePort(kPort, L"300");
        core.codes[L"SensorUpdateGuard"] = {0x5E, 0x4B, 0x3C, 0x2D};
        core.codes[L"BTAdapterUpdateGuard"] = {0x6B, 0x7A, 0x89, 0x98};
        link = std::make_unique<ProtocolFunction>(core);
        adapter = std::make_unique<QuorAdapterFunction>(core, *link);
        onPort = std::make_unique<QuorAdapterBTFunction>(core, *link);
    }
    sim::Simulator& Sim() { return harness->Sim(); }

    zeltest::TempRoot root;
    FakeCore core;
    std::unique_ptr<sim::SimHarness> harness;
    std::unique_ptr<ProtocolFunction> link;
    std::unique_ptr<QuorAdapterFunction> adapter;
    std::unique_ptr<QuorAdapterBTFunction> onPort;
};

std::string Counting(std::size_t length)
{
    std::string s(length, '\0');
    for (std::size_t i = 0; i < length; ++i)
        s[i] = static_cast<char>(i * 7 + 3);
    return s;
}

CBinaryData ImageOf(const std::string& bytes)
{
    return CBinaryData(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
}

TEST(AdapterFrames, LayoutsOfTheTransferMessages)
{
    CBinaryData image = ImageOf(std::string(256, '\x5A'));
    std::vector<BYTE> announcement = QuorAdapterFunction::Announcement(0x12, image);
    ASSERT_EQ(announcement.size(), 8u);
    EXPECT_EQ(std::vector<BYTE>(announcement.begin(), announcement.begin() + 6), (std::vector<BYTE>{0x6E, 0x12, 0x00, 0x00, 0x01, 0x00}));
    std::vector<BYTE> block = QuorAdapterFunction::Block(0x12, image, 3);
    ASSERT_EQ(block.size(), 67u);
    EXPECT_EQ(std::vector<BYTE>(block.begin(), block.begin() + 4), (std::vector<BYTE>{0x6F, 0x12, 0x03, 0x5A}));

    _bstr_t texts[12];
    for (auto& t : texts)
        t = L"";
    texts[0] = L"Line A";
    CBinaryData table = QuorAdapterFunction::BuildConfigurationTable(texts);
    ASSERT_EQ(table.GetLength(), 512u);
    EXPECT_EQ(table[0], 0xF8);
    EXPECT_EQ(table[1], 0x00);
    EXPECT_EQ(table[2], 0xFF);
    EXPECT_EQ(table[256], 'L');
    EXPECT_EQ(table[271], ' ');

    FakeCore core;
    ProtocolFunction link(core);
    std::vector<BYTE> command = QuorAdapterBTFunction::UpdateCommand(link, 0x6B7A8998);
    EXPECT_EQ(command, (std::vector<BYTE>{0xFF, 0x10, 0x21, 0x1F, 0x00, 0x04, 0x08, 0x89, 0x98, 0x6B, 0x7A, 0x00, 0x00, 0x00, 0x00,
                                          command[15], command[16]}));
}

// Each link has its own adapters: a second-generation radio adapter or a
// Bluetooth one, whose firmware identification names the files it takes.
TEST_F(Adapters, DataEntriesOfAnAdapterBehindTheLink)
{
    struct Case {
        sim::AdapterKind kind;
        BYTE entry;
        const wchar_t* text;
    } cases[] = {{sim::AdapterKind::Zigbee, 0x01, L"Zel RF Adapter"}, {sim::AdapterKind::Zigbee, 0x0D, L"0x2A070005"},
                 {sim::AdapterKind::Zigbee, 0x0E, L"LQI 0198"},       {sim::AdapterKind::Zigbee, 0x0F, L"KD2MS002"},
                 {sim::AdapterKind::Bluetooth, 0x01, L"Zel BT Adapter"}, {sim::AdapterKind::Bluetooth, 0x04, L"adaptive"},
                 {sim::AdapterKind::Bluetooth, 0x0D, L"0x254E1130"},   {sim::AdapterKind::Bluetooth, 0x0E, L"RSSI -61"},
                 {sim::AdapterKind::Bluetooth, 0x0F, L"KD0MB002"}};
    sim::AdapterKind started = sim::AdapterKind::None;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        if (c.kind != started)
            Start(started = c.kind);
        _bstr_t text;
        ASSERT_EQ(adapter->GetQuorAdapterData(c.entry, kDevice, text).code, 0);
        EXPECT_EQ(text.str(), c.text);
    }
    testsupport::ScopedVirtualClock clock;
    _bstr_t text(L"kept");
    CommandResult r = adapter->GetQuorAdapterData(0x0F, 0x19, text); // an empty slot
    EXPECT_EQ(r.code, 36);
    EXPECT_EQ(text.str(), L"kept");
    EXPECT_EQ(link->GetOpenCount(), 0);
}

TEST_F(Adapters, ConfigurationTableByBlockTransfer)
{
    Start(sim::AdapterKind::Zigbee);
    _bstr_t texts[12];
    for (int i = 0; i < 12; ++i)
        texts[i] = L"Entry " + std::to_wstring(i);
    testsupport::ScopedVirtualClock clock;
    ASSERT_EQ(adapter->SetQuorAdapterData(kDevice, texts).code, 0);
    EXPECT_EQ(texts[2].str(), L"Entry 2         ");
    std::vector<std::string> received = Sim().AdapterTexts(kDevice);
    ASSERT_EQ(received.size(), 12u);
    EXPECT_EQ(received[11], "Entry 11        ");
    EXPECT_EQ(Sim().AdapterBlockIndexes(kDevice), (std::vector<std::uint8_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    std::vector<std::wstring> expected{L"true", L"5", L"5", L"16", L"27", L"38", L"50", L"61", L"72", L"83"};
    for (int p = 90; p <= 99; ++p)
        expected.push_back(std::to_wstring(p));
    expected.push_back(L"false");
    EXPECT_EQ(core.TakeProgress(), expected);
    // The adapter's end of the transfer on the last block is a success, not
    // an error to report.
    EXPECT_TRUE(core.Take(core.signalled).empty());
    EXPECT_EQ(link->GetOpenCount(), 0);

    // Its answer to the last block lost: the table may have been taken.
    sim::AdapterTransferFaults lost;
    lost.lostEnds = 1;
    Sim().SetAdapterTransferFaults(lost);
    const CommandResult r = adapter->SetQuorAdapterData(kDevice, texts);
    EXPECT_EQ(r.code, CommandResult::EndNotConfirmed);
    EXPECT_EQ(r.text.str(), L"##CommandSetTableUnconfirmed");
    EXPECT_EQ(Sim().AdapterTexts(kDevice)[11], "Entry 11        ");
}

TEST_F(Adapters, FirmwareOfAnAdapterBehindTheLink)
{
    Start(sim::AdapterKind::Zigbee);
    const std::string firmware = Counting(130);
    std::wstring path = hexfile::WriteFirmwareFile(root, "KD2MS003.bin", firmware);
    testsupport::ScopedVirtualClock clock;
    core.operatorLevel = L"S";
    CommandResult r = adapter->MakeQuorAdapterFwUpdate(kDevice, path);
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.text.str(), L"##CommonMessageOK");
    std::vector<sim::Bytes> images = Sim().AdapterImages(kDevice);
    ASSERT_EQ(images.size(), 1u);
    sim::Bytes expected(firmware.begin(), firmware.end());
    expected.resize(192, 0xFF);
    EXPECT_EQ(images[0], expected);
    std::vector<std::wstring> progress = core.TakeProgress();
    EXPECT_EQ(progress.front(), L"true");
    EXPECT_EQ(progress[progress.size() - 2], L"99");
    EXPECT_TRUE(core.Take(core.signalled).empty());
    EXPECT_EQ(link->GetOpenCount(), 0);

    std::wstring other = hexfile::WriteFirmwareFile(root, "KD0MS-108.bin", firmware);
    r = adapter->MakeQuorAdapterFwUpdate(kDevice, other);
    EXPECT_EQ(r.code, 51);
    EXPECT_EQ(core.Take(core.signalled), std::vector<std::wstring>{L"##QuorAdapterFunctionMakeQuorAdapterFwUpdate01"});
    EXPECT_EQ(Sim().AdapterImages(kDevice).size(), 1u);
}

TEST_F(Adapters, BlockTransferAnswers)
{
    Start(sim::AdapterKind::Zigbee);
    CBinaryData image = ImageOf(Counting(128)); // two blocks
    struct Case {
        const char* what;
        sim::AdapterTransferFaults faults;
        LONG code;
        std::vector<std::wstring> signalled;
        std::vector<std::uint8_t> indexes;
    } cases[] = {
        {"clean", {}, 0, {}, {0, 1}},
        {"two refusals", {false, 2, -1, -1}, 0, {}, {0, 0, 0, 1}},
        {"refused eight times", {false, 8, -1, -1}, 57, {}, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"cancelled", {false, 0, 0, -1}, 57, {L"##QuorAdapterFunctionSendProtocol6404"}, {0}},
        // A cancel in answer to the last block may be its acceptance
        // damaged on the way: the adapter may have taken the image.
        {"cancelled at the last block", {false, 0, 1, -1}, CommandResult::EndNotConfirmed, {L"##CommandSetUpdateUnconfirmed"}, {0, 1}},
        {"ended early", {false, 0, -1, 0}, 57, {L"##QuorAdapterFunctionSendProtocol6402"}, {0}},
        // The adapter took the image, but its answer to the last block is
        // lost, and the block sent again is refused: it may have taken it.
        {"last answer lost",
         {false, 0, -1, -1, 1},
         CommandResult::EndNotConfirmed,
         {L"##ProtocolFunctionResponse7E02", L"##CommandSetUpdateUnconfirmed"},
         {0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Sim().SetAdapterTransferFaults(c.faults);
        ASSERT_EQ(adapter->SendFwUpdateCode(kDevice, image).code, 0);
        CommandResult r = adapter->SendProtocol64(kDevice, image);
        EXPECT_EQ(r.code, c.code);
        if (c.code == 57 && c.signalled.empty()) {
            EXPECT_EQ(r.text.str(), L"##QuorAdapterFunctionSendProtocol6403");
        }
        EXPECT_EQ(core.Take(core.signalled), c.signalled);
        EXPECT_EQ(Sim().AdapterBlockIndexes(kDevice), c.indexes);
        EXPECT_EQ(link->GetOpenCount(), 0);
    }
    sim::AdapterTransferFaults refuse;
    refuse.refuseAnnouncement = true;
    Sim().SetAdapterTransferFaults(refuse);
    CommandResult r = adapter->SendFwUpdateCode(kDevice, image);
    EXPECT_EQ(r.code, 56);
    EXPECT_EQ(core.Take(core.signalled), std::vector<std::wstring>{L"##QuorAdapterFunctionSendFwUpdateCode03"});
    // A length that is not a whole number of blocks is refused unsent.
    std::uint64_t before = Sim().RequestsSeen();
    EXPECT_EQ(adapter->SendFwUpdateCode(kDevice, ImageOf(Counting(130))).code, 3);
    EXPECT_EQ(Sim().RequestsSeen(), before);
}

TEST_F(Adapters, FirmwareOfAnAdapterOnThePort)
{
    Start(sim::AdapterKind::Bluetooth);
    const std::string firmware = Counting(300);
    std::wstring path = hexfile::WriteFirmwareFile(root, "KD0MB210.bin", firmware);
    testsupport::ScopedVirtualClock clock;
    CommandResult r = onPort->FwUpdate(path, L"BT");
    ASSERT_EQ(r.code, 0);
    std::vector<sim::Bytes> images = Sim().ReceivedImages();
    ASSERT_EQ(images.size(), 1u);
    sim::Bytes expected(firmware.begin(), firmware.end());
    expected.resize(384, 0x1A);
    EXPECT_EQ(images[0], expected);
    std::vector<std::wstring> progress = core.TakeProgress();
    EXPECT_EQ(progress[progress.size() - 2], L"100");
    EXPECT_EQ(link->GetOpenCount(), 0);

    // The file of the other adapter type: refused before anything is sent.
    std::wstring other = hexfile::WriteFirmwareFile(root, "KD0MS007.bin", firmware);
    std::uint64_t before = Sim().RequestsSeen();
    r = onPort->FwUpdate(other, L"BT");
    EXPECT_EQ(r.code, 4);
    EXPECT_EQ(Sim().RequestsSeen(), before);
    EXPECT_FALSE(Sim().InUpdateMode());

    // Only the XModem receiver's 'C' is the update mode's answer.
    core.Take(core.signalled);
    Sim().InjectFault({sim::FaultKind::Exception, 4, true});
    r = onPort->EnterUpdateMode(path, L"BT");
    EXPECT_EQ(r.code, 4);
    EXPECT_EQ(core.Take(core.signalled), std::vector<std::wstring>{L"##QuorAdapterBTFunctionFwUpdate04"});
    EXPECT_EQ(link->GetOpenCount(), 0);
}

// A stop in the middle of an adapter's update, behind the link (block
// transfer) or on the port (XModem): it ends within a second and says, once
// and alone, whether the adapter took the whole image, asking nothing (at
// level H a file that does not seem to fit is a question); an adapter on the
// port that waits for blocks is told that none follow.
TEST_F(Adapters, AStopEndsTheUpdateAndSaysWhetherTheImageWasTaken)
{
    const sim::Fault late{sim::FaultKind::Delay, 2500}; // the transfer's answers, not the entries
    const struct {
        const char* what;
        sim::AdapterKind kind; // Zigbee: the adapter behind the link; Bluetooth: the one on the port
        std::function<void(sim::Simulator&)> fault;
        std::function<bool(sim::Simulator&)> ready;
        const wchar_t* text;
        std::size_t images;
        std::vector<std::uint8_t> silent{};
    } cases[] = {
        // Its data entries unanswered: its firmware's name does not come.
        {"reading the name of the adapter behind the link", sim::AdapterKind::Zigbee, [](sim::Simulator&) {},
         [](sim::Simulator& s) { return s.RequestsSeen() >= 2; }, L"##CommandSetUpdateInterrupted", 0, {QuorAdapterFunction::DataRequest}},
        {"between two blocks, behind the link", sim::AdapterKind::Zigbee, [&](sim::Simulator& s) { s.InjectFault(late); },
         [](sim::Simulator& s) { return !s.AdapterBlockIndexes(kDevice).empty(); }, L"##CommandSetUpdateInterrupted", 0},
        {"while the adapter behind the link stores the image", sim::AdapterKind::Zigbee, [](sim::Simulator&) {},
         [](sim::Simulator& s) { return !s.AdapterImages(kDevice).empty(); }, L"##CommandSetUpdateSettleInterrupted", 1},
        // Its 'C' refused: the update command goes unanswered.
        {"waiting for the adapter on the port", sim::AdapterKind::Bluetooth,
         [](sim::Simulator& s) { s.InjectFault({sim::FaultKind::Exception, 4, true}); }, [](sim::Simulator& s) { return s.InUpdateMode(); },
         L"##CommandSetUpdateInterrupted", 0},
        {"between two blocks, on the port", sim::AdapterKind::Bluetooth, [](sim::Simulator& s) { s.SetXModemFaults({0, 8, -1, 0, 0}); },
         [](sim::Simulator& s) { return !s.XModemBlockNumbers().empty(); }, L"##CommandSetUpdateInterrupted", 0},
        {"while the adapter on the port stores the image", sim::AdapterKind::Bluetooth, [](sim::Simulator&) {},
         [](sim::Simulator& s) { return !s.ReceivedImages().empty(); }, L"##CommandSetUpdateSettleInterrupted", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Start(c.kind, c.silent);
        core.operatorLevel = L"H";
        const bool behind = c.kind == sim::AdapterKind::Zigbee;
        const std::wstring path = hexfile::WriteFirmwareFile(root, behind ? "KD2MS003.bin" : "KD0MB210.bin", Counting(300));
        c.fault(Sim());
        CommandResult r;
        const long long ms = linktest::StopDuring([&] { r = behind ? adapter->MakeQuorAdapterFwUpdate(kDevice, path) : onPort->FwUpdate(path, L"BT"); },
                                                  [&] { return c.ready(Sim()); });
        EXPECT_LT(ms, 1000);
        EXPECT_EQ(r.code, 32);
        EXPECT_EQ(r.text.str(), c.text);
        EXPECT_EQ(linktest::SaidOfTheStop(core.Take(core.signalled)), std::vector<std::wstring>{c.text});
        EXPECT_TRUE(core.Take(core.dialogs).empty());
        EXPECT_EQ((behind ? Sim().AdapterImages(kDevice) : Sim().ReceivedImages()).size(), c.images);
        EXPECT_TRUE(linktest::Soon([&] { return !Sim().InUpdateMode(); }));
        EXPECT_EQ(link->GetOpenCount(), 0);
        EXPECT_EQ(core.TakeProgress().back(), L"false");
    }
}

} // namespace
