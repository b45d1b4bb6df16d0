// The firmware, sensor and user-space text pages over the simulator's
// fixtures: which entries each operator level may change, what an apply
// writes, refused edits that write nothing, a failed read, and the user
// space's measuring point in the sensor identity.
#include "PagesCore.h"

#include "ModbusHandler.h"
#include "ViewManager.h"
#include "Views/InfoFirmwareView.h"
#include "Views/InfoSensorView.h"
#include "Views/InfoUserspaceView.h"

#include "platform/ui/winuser.h"

#include <gtest/gtest.h>

using namespace pages;

namespace {

const wchar_t* const kLevels = L"UASDH";

// A core whose sensor was identified at an operator level, and a page on it.
template <class Page>
struct Fixture {
    explicit Fixture(const wchar_t* level, const char* fixture = "YVK-M") : core(fixture), viewManager(&core)
    {
        const ULONG masks[] = {0x3, 0xC, 0x30, 0xC0, 0x300};
        core.access.store.SetLong(4288, masks[std::wstring(kLevels).find(level)]);
        ModbusHandler(&core).VerifySensor(false);
        page = std::make_unique<Page>(viewManager);
        core.Take();
    }
    std::map<std::wstring, Entry> Show()
    {
        EXPECT_TRUE(page->ReadRecord());
        page->UpdateViewData();
        return Entries(PagesCore::Last(core.Take(), 14));
    }
    // The enabled entries as a bit mask over their indexes.
    ULONG EnabledMask(const wchar_t* prefix, int entries)
    {
        const auto shown = Show();
        ULONG mask = 0;
        for (int i = 0; i < entries; ++i)
            if (shown.at(prefix + std::to_wstring(i)).enabled == L"1")
                mask |= 1ul << i;
        return mask;
    }
    void Apply()
    {
        page->WriteRecord();
        page->ReadRecord();
    }

    PagesCore core;
    ViewManager viewManager;
    std::unique_ptr<Page> page;
};

} // namespace

TEST(InfoPages, EachLevelEnablesItsEntries)
{
    const struct {
        const wchar_t* level;
        ULONG firmware, sensor, userspace;
    } cases[] = {
        {L"U", 0, 0, 0x0000000F},       {L"A", 0, 0, 0x000000FF},          {L"S", 0, 0, 0x00000FFF},
        {L"D", 0, 0, 0x0000FFFF},       {L"H", 0xF0F0, 0xFFFF, 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(_bstr_t(c.level).utf8());
        EXPECT_EQ(Fixture<InfoFirmwareView>(c.level).EnabledMask(L"firmwareInfo", 16), c.firmware);
        EXPECT_EQ(Fixture<InfoSensorView>(c.level).EnabledMask(L"sensorInfo", 16), c.sensor);
        EXPECT_EQ(Fixture<InfoUserspaceView>(c.level).EnabledMask(L"userspaceInfo", 32), c.userspace);
    }
}

TEST(InfoPages, ValuesComeFromTheRegistersAndTheLayoutFollowsTheLevel)
{
    Fixture<InfoFirmwareView> firmware(L"U");
    const auto shown = firmware.Show();
    EXPECT_EQ(shown.at(L"firmwareInfo1").value, L"YVKUM-03-FW01.42");
    EXPECT_EQ(shown.at(L"firmwareInfo1").tooltip, L"##InfoFirmwareViewGetAppLayout1XTooltip");
    const std::wstring layout = firmware.page->GetAppLayout().str();
    EXPECT_NE(layout.find(L"controlId=\"5099\""), std::wstring::npos);
    EXPECT_NE(layout.find(L"controlId=\"5116\""), std::wstring::npos);

    Fixture<InfoSensorView> sensor(L"U");
    EXPECT_EQ(sensor.Show().at(L"sensorInfo10").value, L"YVK-4410-02");
    EXPECT_NE(sensor.page->GetAppLayout().str().find(L"controlId=\"5232\""), std::wstring::npos);

    // The user space reads 28 texts below level D, 32 from it on; its
    // layout shows the last four only then, its view data always.
    for (const wchar_t* level : {L"U", L"D"}) {
        SCOPED_TRACE(_bstr_t(level).utf8());
        Fixture<InfoUserspaceView> user(level);
        user.core.access.store.SetText(1784, 8, "last");
        const auto entries = user.Show();
        const bool all = std::wstring(level) == L"D";
        EXPECT_EQ(entries.at(L"userspaceInfo8").value, L"Tank 1 Inlet");
        EXPECT_EQ(entries.at(L"userspaceInfo31").value, all ? L"last" : L"");
        EXPECT_EQ(user.core.access.Reads(1784), all);
        EXPECT_EQ(user.page->GetAppLayout().str().find(L"controlId=\"5342\"") != std::wstring::npos, all);
    }
}

TEST(InfoPages, AnApplyWritesOnlyTheChangedEntryPadded)
{
    Fixture<InfoSensorView> page(L"H");
    page.Show();
    page.core.access.calls.clear();
    ASSERT_TRUE(page.page->OnValueChange(L"sensorInfo3", L"abc"));
    ASSERT_TRUE(page.page->OnValueChange(L"sensorInfo4", L"sixteen characte"));
    // More than the entry's sixteen characters would be cut: refused,
    // naming the limit, as the window's field would not take it.
    EXPECT_FALSE(page.page->OnValueChange(L"sensorInfo4", L"twenty characters!!!"));
    EXPECT_EQ(PagesCore::Last(page.core.Take(), 60).rfind(L"##EditRuleRefusalText04 16 ##EditRuleRefusalText06: ", 0), 0u);
    page.Apply();
    // Two characters per register, the first in the low byte.
    EXPECT_EQ(page.core.Writes(), (std::vector<std::wstring>{L"Write 1304 62612063202020202020202020202020",
                                                             L"Write 1312 697374786565206E6863726163616574"}));
    EXPECT_EQ(page.core.access.store.GetText(1304, 8), "abc");
    page.page->UpdateViewData();
    const auto shown = Entries(PagesCore::Last(page.core.Take(), 14));
    EXPECT_EQ(shown.at(L"sensorInfo4").value, L"sixteen characte");
    EXPECT_EQ(shown.at(L"sensorInfo4").modified, L"0");
}

TEST(InfoPages, AnEditThePageDoesNotOfferIsRefusedAndWritesNothing)
{
    // An entry shown disabled: refused at once with a status text.
    Fixture<InfoFirmwareView> firmware(L"H");
    firmware.Show();
    firmware.core.access.calls.clear();
    EXPECT_FALSE(firmware.page->OnValueChange(L"firmwareInfo1", L"NEWID"));
    EXPECT_EQ(PagesCore::Last(firmware.core.Take(), 60), L"##EditRuleRefusalText01: ##InfoFirmwareViewGetAppLayout03 \"NEWID\"");
    EXPECT_FALSE(firmware.page->OnValueChange(L"firmwareinfo4", L"x")); // tags match exactly
    EXPECT_TRUE(firmware.core.Take().empty());

    // Taken at level S, but the level is U when the record is written.
    Fixture<InfoUserspaceView> user(L"S");
    user.Show();
    ASSERT_TRUE(user.page->OnValueChange(L"userspaceInfo9", L"late"));
    user.core.identity.operatorLevel = L"U";
    user.core.access.calls.clear();
    user.core.Take();
    EXPECT_FALSE(user.page->WriteRecord());
    EXPECT_TRUE(user.core.Writes().empty());
    user.page->ReadRecord();
    // The refusal stays the last status text of the apply.
    EXPECT_EQ(PagesCore::Last(user.core.Take(), 60), L"##EditRuleRefusalText01: ##InfoUserspaceViewGetAppLayout01 10 \"late\"");
}

TEST(InfoPages, AFailedReadKeepsTheOldTextsFromTheFailingEntryOn)
{
    Fixture<InfoFirmwareView> page(L"U");
    page.Show();
    page.core.access.store.SetText(1024, 8, "new 0");
    page.core.access.store.SetText(1048, 8, "new 3");
    page.core.access.onRead = [](int first, int) {
        if (first == 1048)
            throw devicefakes::CommunicationFailure(L"Timeout", L"5");
    };
    EXPECT_FALSE(page.page->ReadRecord());
    const auto notes = page.core.Take(true);
    std::wstring progress;
    for (const auto& n : notes)
        if (n.first == 50)
            progress += n.second + L" ";
    EXPECT_EQ(progress, L"true 0 6 12 18 false ");
    EXPECT_EQ(PagesCore::Last(notes, 60), L"Timeout (E5)");
    page.page->UpdateViewData();
    const auto shown = Entries(PagesCore::Last(page.core.Take(), 14));
    EXPECT_EQ(shown.at(L"firmwareInfo0").value, L"new 0");
    EXPECT_EQ(shown.at(L"firmwareInfo3").value, L"Boot 1.02");
}

TEST(InfoPages, TheMeasuringPointInTheIdentityIsWhatTheSensorHolds)
{
    Fixture<InfoUserspaceView> page(L"S");
    page.Show();
    ASSERT_TRUE(page.page->OnValueChange(L"userspaceInfo0", L"first"));
    ASSERT_TRUE(page.page->OnValueChange(L"userspaceInfo2", L"second"));
    ASSERT_TRUE(page.page->OnValueChange(L"userspaceInfo8", L"Tank 9"));
    // Entry 2 does not reach the sensor: the loop ends there.
    page.core.access.onWrite = [](int first, const std::vector<std::uint16_t>&) {
        if (first == 1552)
            throw devicefakes::CommunicationFailure(L"Timeout", L"5");
        return false;
    };
    page.core.access.calls.clear();
    EXPECT_FALSE(page.page->WriteRecord());
    EXPECT_EQ(page.core.Writes().size(), 2u); // entry 0, and the refused try of entry 2
    EXPECT_EQ(page.core.access.store.GetText(1536, 8), "first");
    EXPECT_EQ(page.core.identity.userSpace8, _bstr_t(L"Tank 1 Inlet"));
    EXPECT_EQ(PagesCore::Last(page.core.Take(), 60), L"Timeout (E5)");

    page.core.access.onWrite = nullptr;
    page.page->ReadRecord();
    ASSERT_TRUE(page.page->OnValueChange(L"userspaceInfo8", L"Tank 9"));
    EXPECT_TRUE(page.page->WriteRecord());
    EXPECT_EQ(page.core.identity.userSpace8, _bstr_t(L"Tank 9"));
}

// Return pressed before an edit reaches the page: the control moves to its
// apply button (70), also for an edit the page refuses; without Return no 70.
TEST(InfoPages, ReturnMovesTheFocusToApply)
{
    Fixture<InfoUserspaceView> page(L"U");
    page.Show();
    GetAsyncKeyState(VK_RETURN); // forget earlier presses
    ASSERT_TRUE(page.page->OnValueChange(L"userspaceInfo1", L"a"));
    EXPECT_EQ(PagesCore::Last(page.core.Take(), 70), L"");
    for (const auto& [tag, taken] : {std::pair{L"userspaceInfo1", true}, std::pair{L"userspaceInfo30", false}}) {
        platform::ui::KeyPress(VK_RETURN);
        EXPECT_EQ(page.page->OnValueChange(tag, L"b"), taken);
        const auto notes = page.core.Take();
        ASSERT_FALSE(notes.empty());
        EXPECT_EQ(notes.back(), (std::pair<LONG, std::wstring>(70, L"false")));
    }
}
