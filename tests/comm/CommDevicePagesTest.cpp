// The dongle and wireless adapter pages and the firmware pages of the
// communication DTM over a fake core with a real link to the simulator:
// the device table holds one entry per device byte whatever the pages read,
// a failure at one address does not drop the addresses after it, a dongle
// version that cannot be read counts as too old, the port is released on
// every path, and edits the operator level does not allow are refused.
#include "FakeServices.h"

#include "ComDongleView.h"
#include "ComWirelessAdapterView.h"
#include "FirmwarePage.h"
#include "FileHandler.h"
#include "FwUpdateBTSensorView.h"
#include "FwUpdateDongleView.h"
#include "FwUpdateMBSensorView.h"
#include "FwUpdateWirelessAdapterView.h"
#include "QuorAdapterBTFwUpdateView.h"
#include "LanguageSupport.h"
#include "ViewManager.h"

#include "tests/link/HexFile.h"
#include "tests/support/frameprogram.h"
#include "tests/support/virtualclock.h"
#include "sim/SimHarness.h"
#include "tests/support/temproot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <sys/stat.h>

namespace {

constexpr unsigned kPort = 11;

std::vector<BYTE> DeviceBytes(const std::vector<DeviceTableEntry>& map)
{
    std::vector<BYTE> bytes;
    for (const auto& e : map)
        bytes.push_back(e.deviceByte);
    return bytes;
}

// Two sensors behind the radio link: devices 17 and 18.
sim::SimulatorOptions TwoOnTheRadioLink()
{
    sim::SimulatorOptions options;
    options.adapter = sim::AdapterKind::Zigbee;
    options.sensors = {{"QJT-M", 1}, {"YVK-M", 2}};
    return options;
}

TEST(CommDevicePages, WirelessAdapterReadingsKeepOneDeviceTableEntryPerDevice)
{
    zeltest::TempRoot root;
    sim::SimHarness harness(TwoOnTheRadioLink(), kPort);
    FakeServices core(20);
    core.UsePort(kPort);
    // A stale entry of the first device, as an earlier reading left it.
    DeviceTableEntry stale;
    stale.deviceByte = 0x11;
    stale.modbusAddress = 9;
    stale.systemTag = L"Child7";
    core.busMap = {stale, stale};
    ViewManager views(core);
    ComWirelessAdapterView page(views);
    testsupport::ScopedVirtualClock clock;
    page.Discard();
    page.Discard();
    EXPECT_EQ(DeviceBytes(core.busMap), (std::vector<BYTE>{0x11, 0x12}));
    EXPECT_EQ(core.busMap[0].modbusAddress, 1) << "the address the link gives now routes";
    EXPECT_EQ(core.busMap[0].systemTag.str(), L"Child7");
    EXPECT_EQ(core.busMap[1].modbusAddress, 2);
    EXPECT_FALSE(core.link.IsPortOpen());
    const std::wstring layout = page.GetAppLayout().str();
    std::size_t choices = 0;
    for (std::size_t at = layout.find(L"<Choice "); at != std::wstring::npos; at = layout.find(L"<Choice ", at + 1))
        ++choices;
    EXPECT_EQ(choices, 2u);
}

TEST(CommDevicePages, AFailingDeviceDoesNotDropTheDevicesAfterIt)
{
    zeltest::TempRoot root;
    sim::SimulatorOptions options;
    options.adapter = sim::AdapterKind::Bluetooth;
    options.sensors = {{"QJT-M", 1}, {"YVK-M", 2}};
    options.dongleFirmware = "TNVMB005";
    options.silentAdapterCommands = {0x6A};
    sim::SimHarness harness(options, kPort);
    // The first device answers neither as a sensor nor as an adapter.
    harness.Sim().InjectFault(sim::ParseFault("no-answer@1").value());
    FakeServices core(30);
    core.UsePort(kPort);
    // The scan found the second device's sensor at Modbus address 2; the
    // Bluetooth link does not tell it, so the entry keeps it.
    DeviceTableEntry scanned;
    scanned.deviceByte = 0x12;
    scanned.modbusAddress = 2;
    core.busMap = {scanned};
    ViewManager views(core);
    ComWirelessAdapterView page(views);
    testsupport::ScopedVirtualClock clock;
    page.Discard();
    EXPECT_EQ(DeviceBytes(core.busMap), (std::vector<BYTE>{0x12, 0x11}));
    EXPECT_EQ(core.busMap[0].modbusAddress, 2);
    const std::wstring layout = page.GetAppLayout().str();
    EXPECT_NE(layout.find(L"tag=\"18\""), std::wstring::npos) << "the second device is listed" << platform::ToUtf8(layout);
    EXPECT_FALSE(core.link.IsPortOpen());
}

// The pages that offer the devices they recognise (the wireless adapter
// page, the adapter and the Bluetooth sensor firmware pages) offer each
// under the name its sensor gives: a stale copy of the answer to the first
// recognition block, taken for the second's, names none.
TEST(CommDevicePages, ADeviceIsOfferedUnderItsOwnNameOnly)
{
    zeltest::TempRoot root;
    const struct Case {
        const char* what;
        LONG connectionType;
        sim::SimulatorOptions options;
        std::function<std::unique_ptr<AbstractView>(ViewManager&)> page;
    } cases[] = {
        {"the wireless adapter page", 20, {{{"QJT-M", 1}, {"YVK-M", 2}}, sim::AdapterKind::Zigbee},
         [](ViewManager& v) { return std::make_unique<ComWirelessAdapterView>(v); }},
        {"the adapter firmware page", 20, {{{"QJT-M", 1}, {"YVK-M", 2}}, sim::AdapterKind::Zigbee},
         [](ViewManager& v) { return std::make_unique<FwUpdateWirelessAdapterView>(v); }},
        {"the Bluetooth sensor firmware page", 30, {{{"VQY-H", 1}, {"YVK-H", 2}}, sim::AdapterKind::Bluetooth},
         [](ViewManager& v) { return std::make_unique<FwUpdateBTSensorView>(v); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::wstring sound;
        for (const char* fault : {"", "stale:30,register=1600,once"}) {
            sim::SimulatorOptions options = c.options;
            if (*fault)
                options.faults = {*sim::ParseFault(fault)};
            sim::SimHarness harness(options, kPort);
            FakeServices core(c.connectionType);
            core.UsePort(kPort, L"150");
            core.operatorLevel = L"H";
            ViewManager views(core);
            const std::unique_ptr<AbstractView> page = c.page(views);
            page->Discard();
            const std::wstring layout = page->GetAppLayout().str();
            if (!*fault) {
                _bstr_t name;
                ASSERT_TRUE(core.link.OpenAndConfigCommPort().Succeeded());
                ASSERT_TRUE(core.link.GetSensorRecognition(0x11, name).Succeeded());
                core.link.ClosePort();
                EXPECT_NE(layout.find(name.str()), std::wstring::npos) << platform::ToUtf8(layout);
                sound = layout;
            } else {
                EXPECT_EQ(layout, sound);
            }
        }
    }
}

TEST(CommDevicePages, DongleVersionThatCannotBeReadCountsAsTooOld)
{
    const struct {
        const wchar_t* text;
        bool old;
    } cases[] = {{L"TNVMB002", true},  {L"TNVMB003", false}, {L"TNVMB", true},     {L"TNVMB-x9", true},
                 {L"TNVMB0 2", true},  {L"ZDNGB-2.04", false}, {L"", false},     {L"xTNVMB01", true}};
    for (const auto& c : cases)
        EXPECT_EQ(ComWirelessAdapterView::DongleTooOld(c.text), c.old) << platform::ToUtf8(c.text);

    zeltest::TempRoot root;
    sim::SimulatorOptions options;
    options.adapter = sim::AdapterKind::Bluetooth;
    options.dongleFirmware = "TNVMB";
    sim::SimHarness harness(options, kPort);
    FakeServices core(30);
    core.UsePort(kPort);
    ViewManager views(core);
    ComWirelessAdapterView page(views);
    testsupport::ScopedVirtualClock clock;
    page.Discard();
    ASSERT_FALSE(core.dialogs.empty());
    EXPECT_EQ(core.dialogs.back(), CLanguageSupport::GetInstance()->GetText(L"ComWirelessAdapterViewDiscard05").str());
    EXPECT_TRUE(core.busMap.empty());
    EXPECT_FALSE(core.link.IsPortOpen());
    EXPECT_EQ(core.Last(60), L"false");
}

TEST(CommDevicePages, EntriesAreTakenAndWrittenOnlyAtLevelH)
{
    zeltest::TempRoot root;
    sim::SimulatorOptions options;
    options.adapter = sim::AdapterKind::Zigbee;
    sim::SimHarness harness(options, kPort);
    FakeServices core(20);
    core.UsePort(kPort);
    ViewManager views(core);
    ComDongleView page(views);
    testsupport::ScopedVirtualClock clock;
    page.Discard();
    const std::uint64_t requests = harness.Sim().RequestsSeen();
    for (const wchar_t* level : {L"S", L"h", L"U"}) {
        core.operatorLevel = level;
        EXPECT_FALSE(page.OnValueChange(L"DataField0", L"Mine")) << platform::ToUtf8(level);
    }
    core.operatorLevel = L"H";
    EXPECT_TRUE(page.OnValueChange(L"DataField0", L"Mine"));
    EXPECT_FALSE(page.OnValueChange(L"DataField12", L"0x00"));
    // The level fell before the apply: nothing reaches the dongle.
    core.operatorLevel = L"S";
    page.Commit();
    EXPECT_EQ(harness.Sim().RequestsSeen(), requests);
    EXPECT_FALSE(core.link.IsPortOpen());
}

// Whether the view data the page sent last has the field enabled.
bool Enabled(FakeServices& core, const std::wstring& tag)
{
    const std::wstring data = core.Last(14);
    const std::size_t at = data.find(L"tag=\"" + tag + L"\"");
    const std::size_t enabled = at == std::wstring::npos ? at : data.find(L"enabled=\"", at);
    return enabled != std::wstring::npos && data.compare(enabled, 11, L"enabled=\"1\"") == 0;
}

// Page 400 as the window works it: another device chosen closes the
// entries until the choice is applied (which reads that device's entries),
// and an edited entry closes the choice until it is written (the window
// shows both closed, and the page takes neither), so that no adapter gets
// another's entries. Every answer comes at once: the read time-out is one
// a loaded machine meets, so that no device goes unlisted for want of time.
TEST(CommDevicePages, AnAdapterChoiceAndAnEntryEditAreNeverAppliedTogether)
{
    zeltest::TempRoot root;
    sim::SimHarness harness(TwoOnTheRadioLink(), kPort);
    FakeServices core(20);
    core.UsePort(kPort, platform::FromUtf8(zeltest::kSimReadTimeout).c_str());
    core.operatorLevel = L"H";
    ViewManager views(core);
    ComWirelessAdapterView page(views);
    testsupport::ScopedVirtualClock clock;
    // As the view manager runs them.
    const auto read = [&] {
        page.Discard();
        page.UpdateViewData();
    };
    const auto apply = [&] {
        page.Commit();
        read();
    };
    read();
    ASSERT_TRUE(Enabled(core, L"DataField3"));
    EXPECT_TRUE(page.OnValueChange(L"selectedDevice", L"18"));
    EXPECT_FALSE(Enabled(core, L"DataField3"));
    EXPECT_FALSE(page.OnValueChange(L"DataField3", L"12"));
    apply();
    EXPECT_TRUE(harness.Sim().AdapterTexts(0x11).empty());
    EXPECT_TRUE(harness.Sim().AdapterTexts(0x12).empty());

    // The entries shown are the chosen adapter's now; one edited keeps the
    // choice where it is.
    ASSERT_TRUE(Enabled(core, L"selectedDevice"));
    EXPECT_TRUE(page.OnValueChange(L"DataField3", L"12"));
    EXPECT_FALSE(Enabled(core, L"selectedDevice"));
    EXPECT_FALSE(page.OnValueChange(L"selectedDevice", L"17"));
    apply();
    EXPECT_TRUE(harness.Sim().AdapterTexts(0x11).empty());
    const std::vector<std::string> texts = harness.Sim().AdapterTexts(0x12);
    ASSERT_EQ(texts.size(), 12u);
    EXPECT_EQ(texts[1], "RA24070312      ");
    EXPECT_EQ(texts[3], "12              ");
    EXPECT_EQ(texts[4], "Field unit 2    ");
    EXPECT_FALSE(core.link.IsPortOpen());
}

// Page 400 keeps the device chosen at its address while a device is listed
// there: a device whose entries do not come (a Bluetooth sensor, which has
// none) stays chosen, and so does one whose reading fails (said), while
// another with its description turns up at an address not listed before
// or not; only an address no longer listed (the adapter answers, as often
// as it is asked, that no device is behind it) gives the choice up, to the
// first one listed, which the page says, also where a device with the
// description of the one chosen turns up at another address: that is
// another device.
TEST(CommDevicePages, TheDeviceChosenStaysChosenWhileItIsListed)
{
    zeltest::TempRoot root;
    const struct Case {
        const char* what;
        LONG connectionType;
        sim::SimulatorOptions options;
        const char* fault;          // from the first reading on ("" for none)
        const char* then;           // in its place from the second reading on (nullptr: the same)
        const wchar_t* choose;
        std::pair<std::uint8_t, std::uint8_t> alike; // the second sensor answers its recognition as the first
        const wchar_t* chosen;      // after two readings
        const wchar_t* said = L"";  // the message of the second reading ("" for none)
    } cases[] = {
        {"a Bluetooth sensor chosen", 30, {{{"QJT-M", 1}, {"VQY-H", 2}}, sim::AdapterKind::Bluetooth}, "", nullptr, L"18", {}, L"18",
         L"ComWirelessAdapterViewDiscard06"},
        {"a device alike turns up", 20, TwoOnTheRadioLink(), "cut@2,command=62", "", nullptr, {1, 2}, L"17"},
        {"the device chosen gone", 20, TwoOnTheRadioLink(), "", "cut@2,command=62", L"18", {}, L"17", L"ComWirelessAdapterViewDiscard07"},
        {"the device chosen gone while one alike turns up", 20, {{{"QJT-M", 1}, {"YVK-M", 2}, {"YVK-M", 3}}, sim::AdapterKind::Zigbee},
         "cut@3,command=62", "cut@2,command=62", L"18", {2, 3}, L"17", L"ComWirelessAdapterViewDiscard07"},
        {"the reading of the device chosen fails", 20, TwoOnTheRadioLink(), "", "exception:3@2,command=62", L"18", {}, L"18",
         L"ComWirelessAdapterViewDiscard04"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::SimulatorOptions options = c.options;
        if (*c.fault)
            options.faults = {*sim::ParseFault(c.fault)};
        if (c.connectionType == 30)
            options.dongleFirmware = "TNVMB005";
        sim::SimHarness harness(options, kPort);
        if (c.alike.first)
            for (const std::uint32_t block : {2080u, 1600u})
                harness.Sim().SetRegisters(c.alike.second, block, harness.Sim().Registers(c.alike.first, block, 8));
        FakeServices core(c.connectionType);
        core.UsePort(kPort, platform::FromUtf8(zeltest::kSimReadTimeout).c_str());
        ViewManager views(core);
        ComWirelessAdapterView page(views);
        testsupport::ScopedVirtualClock clock;
        page.Discard();
        if (c.choose) {
            ASSERT_TRUE(page.OnValueChange(L"selectedDevice", c.choose));
            page.Commit();
        }
        if (c.then) {
            harness.Sim().ClearFaults();
            if (*c.then)
                harness.Sim().InjectFault(*sim::ParseFault(c.then));
        }
        core.dialogs.clear();
        page.Discard();
        page.UpdateViewData();
        EXPECT_NE(core.Last(14).find(std::wstring(L"tag=\"selectedDevice\" value=\"") + c.chosen + L"\""), std::wstring::npos)
            << platform::ToUtf8(core.Last(14));
        if (*c.said) {
            EXPECT_EQ(core.dialogs.size(), 1u);
            const std::wstring said = core.dialogs.empty() ? L"" : core.dialogs.front();
            EXPECT_EQ(said.rfind(CLanguageSupport::GetInstance()->GetText(c.said).str(), 0), 0u) << platform::ToUtf8(said);
        } else {
            EXPECT_TRUE(core.dialogs.empty());
        }
    }
}

TEST(CommDevicePages, ModbusSensorUpdateAtBusAddressZeroOnlyAsTheRescue)
{
    zeltest::TempRoot root;
    sim::SimHarness harness({}, kPort);
    harness.Sim().InjectFault(sim::ParseFault("no-answer").value());
    FakeServices core(10);
    core.UsePort(kPort);
    core.operatorLevel = L"H";
    ViewManager views(core);
    FwUpdateMBSensorView page(views);
    testsupport::ScopedVirtualClock clock;
    page.Discard(); // no sensor answers: the choice holds "0"
    harness.Sim().ClearFaults();
    core.answer = 6; // buttonYes to every question
    EXPECT_FALSE(page.OnValueChange(L"fwUpdate", L"7")) << "only offered choices";
    ASSERT_TRUE(page.OnValueChange(L"enterPass", L"0"));
    const std::uint64_t requests = harness.Sim().RequestsSeen();
    page.Commit();
    EXPECT_EQ(harness.Sim().RequestsSeen(), requests) << "no update at address 0 without the rescue";
    EXPECT_FALSE(core.link.IsPortOpen());
}

// The settings document with the shipped template, and a path of a key.
class FirmwareSettings : public zeltest::TempRootTest {
protected:
    void SetUp() override { ASSERT_TRUE(FileHandler().UpdateSettingsFile(L"")); }
    static std::wstring PathOf(const wchar_t* key)
    {
        FileHandler settings;
        settings.LoadTemplateFromFile(FileHandler::SettingsPath());
        _bstr_t path;
        settings.CommDTMGetFwFile(key, path);
        return path.str();
    }
    static void Store(const wchar_t* key, const wchar_t* path)
    {
        FileHandler settings;
        settings.LoadTemplateFromFile(FileHandler::SettingsPath());
        ASSERT_TRUE(FileHandler::SaveToFile(FileHandler::SettingsPath(), settings.CommDTMSetFwFile(key, path)));
    }
};

// Applying without a chosen sensor on a fresh page has no path to store: a
// remembered one stays. The path, level and password wait for a sensor to
// be chosen (the page shows them read-only): none takes a value before.
TEST_F(FirmwareSettings, BluetoothSensorApplyWithoutASensorKeepsTheRememberedPath)
{
    Store(L"fwBTSensor", L"C:\\Talvoren\\Firmware\\Kept.hex");
    FakeServices core(30);
    core.operatorLevel = L"S";
    ViewManager views(core);
    FwUpdateBTSensorView page(views);
    for (const auto& [tag, value] : {std::pair{L"fwFile", L"C:\\Talvoren\\Firmware\\Other.hex"}, std::pair{L"setOperator", L"D"},
                                     std::pair{L"enterPass", L"0"}}) {
        EXPECT_FALSE(page.OnValueChange(tag, value)) << _bstr_t(tag).utf8();
        EXPECT_TRUE(core.dialogs.empty());
    }
    page.Commit();
    EXPECT_EQ(PathOf(L"fwBTSensor"), L"C:\\Talvoren\\Firmware\\Kept.hex");
    EXPECT_TRUE(core.dialogs.empty());
}

// A settings file that keeps no path (none there, no file to read, or one
// without the page's entry) is said, with the file and the reason: the
// apply fails instead of counting the path as kept.
TEST_F(FirmwareSettings, APathTheSettingsFileDoesNotKeepIsSaid)
{
    const std::filesystem::path file = root.Path() / "drive_c" / "Talvoren" / "Settings" / "TalvorenSettings.xml";
    const struct {
        const char* what;
        std::function<void()> plant;
        const wchar_t* reason;
    } cases[] = {
        {"no file", [&] { std::filesystem::remove(file); }, L"The system cannot find the file specified."},
        {"a FIFO", [&] { std::filesystem::remove(file); ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, L""},
        {"no entry of the page", [&] { zeltest::WriteFile(file, "<?xml version=\"1.0\"?><Settings><CommDTM/></Settings>"); },
         L"##FileHandlerSaveChange02 fwDongleKVR"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(file);
        ASSERT_TRUE(FileHandler().UpdateSettingsFile(L""));
        c.plant();
        FakeServices core(20);
        ViewManager views(core);
        FwUpdateDongleView dongle(views);
        dongle.OnValueChange(L"fwFile", L"C:\\Firmware\\New.bin");
        dongle.Commit();
        ASSERT_EQ(core.dialogs.size(), 1u);
        const std::wstring& said = core.dialogs[0];
        EXPECT_NE(said.find(L": C:\\Talvoren\\Settings\\TalvorenSettings.xml (" + std::wstring(c.reason)), std::wstring::npos) << said;
        EXPECT_EQ(said.find(L"()"), std::wstring::npos) << said;
    }
    std::filesystem::remove(file);
}

// An update that went through, then a read of the page that failed: the
// failure says that the update was done, and what failed after it.
TEST_F(FirmwareSettings, AReadBackThatFailsAfterAnUpdateSaysTheUpdateWasDone)
{
    const struct Case {
        const char* what;
        LONG connectionType;
        sim::SimulatorOptions options;
        std::function<std::unique_ptr<AbstractView>(ViewManager&)> page;
        std::vector<std::pair<const wchar_t*, std::wstring>> values;
        const wchar_t* done;  // the key of the text that says so
        const char* silence;  // what the read after it gets
    } cases[] = {
        {"a wireless adapter", 20, {{{"QJT-M", 1}, {"YVK-M", 2}}, sim::AdapterKind::Zigbee},
         [](ViewManager& v) { return std::make_unique<FwUpdateWirelessAdapterView>(v); },
         {{L"fwUpdate", L"18"}, {L"fwFile", hexfile::WriteFirmwareFile(root, "KD2MS002.bin", std::string(128, 'k'))}},
         L"FwUpdateWirelessAdapterViewCommit04", "no-answer,command=40"},
        {"a Bluetooth sensor", 30, {{{"VQY-H", 1}}, sim::AdapterKind::Bluetooth},
         [](ViewManager& v) { return std::make_unique<FwUpdateBTSensorView>(v); },
         {{L"fwUpdate", L"17"},
          {L"fwFile", hexfile::WriteFirmwareFile(root, "VQYUH-01-FW04.hex",
                                                 hexfile::BluetoothFile(hexfile::Bytes(144, 0x5A), {"Zel", "VQYUH-01", "VQYUH-01", "VQYUH-03"}))},
          {L"setOperator", L"S"}, {L"enterPass", L"0"}},
         L"FwUpdateBTViewCommit05", "no-answer,command=40"},
        {"a Modbus sensor", 10, {{{"QJT-M", 1}}},
         [](ViewManager& v) { return std::make_unique<FwUpdateMBSensorView>(v); },
         {{L"fwFile", hexfile::WriteFirmwareFile(root, "QJTAM-02-FW03.hex",
                                                 hexfile::SensorFile(hexfile::Bytes(300, 0x3C), {"Zel", "QJTAM-02", "QJTAM-01", "QJTAM-04", "0", "0"}))},
          {L"setOperator", L"S"}, {L"enterPass", L"0"}},
         L"FwUpdateMBViewCommit05", "no-answer"},
    };
    auto text = [](const wchar_t* key) { return CLanguageSupport::GetInstance()->GetText(key).str(); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::SimHarness harness(c.options, kPort);
        FakeServices core(c.connectionType);
        core.UsePort(kPort);
        core.operatorLevel = L"H";
        core.answer = 6; // buttonYes to every question
        ASSERT_TRUE(core.deviceCodes.LoadFromString(L"<CommDTMSettings><Setting name='SensorUpdateGuard' value='5E4B3C2D'/>"
                                                    L"<Setting name='ServiceAccessCode' value='63950218'/></CommDTMSettings>"));
        ViewManager views(core);
        const std::unique_ptr<AbstractView> page = c.page(views);
        testsupport::ScopedVirtualClock clock;
        page->Discard();
        for (const auto& [tag, value] : c.values)
            ASSERT_TRUE(page->OnValueChange(tag, value.c_str())) << platform::ToUtf8(tag);
        page->Commit();
        ASSERT_NE(std::find(core.dialogs.begin(), core.dialogs.end(), text(c.done)), core.dialogs.end())
            << platform::ToUtf8(core.dialogs.empty() ? L"" : core.dialogs.back());
        harness.Sim().InjectFault(sim::ParseFault(c.silence).value());
        page->Discard();
        const std::wstring notice = core.Last(AbstractView::kFailureNotice);
        EXPECT_EQ(notice.rfind(text(c.done) + L" " + text(L"AbstractViewReportReadFailure01") + L" ", 0), 0u) << platform::ToUtf8(notice);
        EXPECT_NE(notice.find(L"(E13)"), std::wstring::npos) << platform::ToUtf8(notice);
    }
}

// Pages that remember their paths at the same time lose none of them: each
// write starts from the file as it is and replaces it whole.
TEST_F(FirmwareSettings, PathsRememberedAtOnceAreAllKept)
{
    FakeServices core(20);
    ViewManager views(core);
    FwUpdateDongleView dongle(views);
    QuorAdapterBTFwUpdateView adapter(views);
    auto apply = [](AbstractView& page, int round) {
        page.OnValueChange(L"fwFile", (L"C:\\Firmware\\" + std::to_wstring(round) + L".bin").c_str());
        page.Commit();
    };
    std::thread other([&] {
        for (int round = 1; round <= 40; ++round)
            apply(adapter, round);
    });
    for (int round = 1; round <= 40; ++round)
        apply(dongle, round);
    other.join();
    EXPECT_EQ(PathOf(L"fwDongleKVR"), L"C:\\Firmware\\40.bin");
    EXPECT_EQ(PathOf(L"fwQuorAdapterBT"), L"C:\\Firmware\\40.bin");
    // A path that a file cannot have is refused before anything is stored.
    dongle.OnValueChange(L"fwFile", L"C:\\Firmware\\a>b.bin");
    dongle.Commit();
    EXPECT_EQ(PathOf(L"fwDongleKVR"), L"C:\\Firmware\\40.bin");
}

} // namespace
