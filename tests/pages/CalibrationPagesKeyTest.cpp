// The Return key on the calibration pages: a value edit confirmed with
// Return moves the focus to the apply button once (notification 70), also
// for a tag the page does not have; an edit without Return does not. And
// what a calibration page shows of each read: status texts and units of
// that read, the new standards' coefficients in the order 1 to 4.
#include "PageFixture.h"
#include "PagesCore.h"

#include "ModbusHandler.h"
#include "ViewManager.h"
#include "Views/CalibrationNewPointsView.h"
#include "Views/CalibrationNewSettingsView.h"
#include "Views/CalibrationNewSetsView.h"
#include "Views/CalibrationNewStandardsView.h"
#include "Views/CalibrationPoint1View.h"
#include "Views/CalibrationPoint2View.h"
#include "Views/CalibrationPoint6View.h"
#include "Views/CalibrationSettingsView.h"

#include "platform/ui/winuser.h"
#include "tests/support/temproot.h"

#include <functional>
#include <memory>

using namespace pages;

namespace {

template <class Page>
std::unique_ptr<AbstractView> Make(ViewManager& viewManager)
{
    return std::make_unique<Page>(viewManager);
}

} // namespace

TEST(CalibrationPages, ReturnAfterAValueEditMovesTheFocusToApplyOnce)
{
    zeltest::TempRoot root;
    const struct {
        const char* fixture;
        const wchar_t* level;
        std::function<std::unique_ptr<AbstractView>(ViewManager&)> make;
        const wchar_t* tag;
    } cases[] = {
        {"ZUB-M", L"S", &Make<CalibrationPoint1View>, L"cpKovacal"},
        {"ZUB-M", L"S", &Make<CalibrationPoint2View>, L"cpKovacal"},
        {"ZUB-M", L"H", &Make<CalibrationPoint6View>, L"coeff1"},
        {"ZUB-M", L"S", &Make<CalibrationSettingsView>, L"driftMC"},
        {"YVK-H", L"H", &Make<CalibrationNewPointsView>, L"caliParamCoeff0"},
        {"YVK-H", L"S", &Make<CalibrationNewSettingsView>, L"driftT"},
        {"YVK-H", L"S", &Make<CalibrationNewSetsView>, L"setDescription"},
        {"YVK-H", L"S", &Make<CalibrationNewStandardsView>, L"caliStdDescription"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + " " + _bstr_t(c.tag).utf8());
        PagesCore core(c.fixture);
        const std::wstring levels = L"UASDH";
        const ULONG masks[] = {0x3, 0xC, 0x30, 0xC0, 0x300};
        core.access.store.SetLong(4288, masks[levels.find(c.level)]);
        ViewManager viewManager(&core);
        ModbusHandler(&core).VerifySensor(false);
        auto page = c.make(viewManager);
        page->ReadRecord();
        core.Take();
        GetAsyncKeyState(VK_RETURN); // forget earlier presses
        ASSERT_TRUE(page->OnValueChange(c.tag, L"1"));
        EXPECT_EQ(PagesCore::Last(core.Take(), 70), L"");
        platform::ui::KeyPress(VK_RETURN);
        ASSERT_TRUE(page->OnValueChange(c.tag, L"2"));
        auto notifications = core.Take();
        ASSERT_FALSE(notifications.empty());
        EXPECT_EQ(notifications.back(), (std::pair<LONG, std::wstring>(70, L"false")));
        ASSERT_TRUE(page->OnValueChange(c.tag, L"3"));
        EXPECT_EQ(PagesCore::Last(core.Take(), 70), L"");
        // A tag the page does not have: refused, the key still counts.
        platform::ui::KeyPress(VK_RETURN);
        EXPECT_FALSE(page->OnValueChange(L"noSuchTag", L"1"));
        EXPECT_EQ(PagesCore::Last(core.Take(), 70), L"false");
    }
}

// A status word that no rule describes shows no text: nothing is left
// over from the read before.
TEST(CalibrationPages, StatusTextIsBuiltAfreshOnEveryRead)
{
    zeltest::TempRoot root;
    const struct {
        const char* fixture;
        std::function<std::unique_ptr<AbstractView>(ViewManager&)> make;
        std::uint32_t statusRegister;
        std::uint32_t undescribed;
        const wchar_t* tag;
    } cases[] = {
        {"JKV-M", &Make<CalibrationPoint2View>, 5190, 0x100, L"cpStatus"},
        {"YVK-H", &Make<CalibrationNewPointsView>, 10312, 0x100000, L"caliStatus"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        PagesCore core(c.fixture);
        ViewManager viewManager(&core);
        ModbusHandler(&core).VerifySensor(false);
        auto page = c.make(viewManager);
        auto status = [&] {
            page->ReadRecord();
            core.Take();
            page->UpdateViewData();
            return Entries(PagesCore::Last(core.Take(), 14)).at(c.tag).value;
        };
        core.access.store.SetLong(c.statusRegister, 0);
        EXPECT_NE(status(), L"");
        core.access.store.SetLong(c.statusRegister, c.undescribed);
        EXPECT_EQ(status(), L"");
    }
}

// A classic point of a type outside the unit table shows its calibration
// value in the unit of the limits it has just read.
TEST(CalibrationPages, TheCalibrationValueTakesTheLimitUnitOfThisRead)
{
    zeltest::TempRoot root;
    PagesCore core("VQY-H");
    core.access.store.SetText(1032, 8, "VQYUM-01-FW03.05"); // a classic VQY
    ViewManager viewManager(&core);
    ModbusHandler(&core).VerifySensor(false);
    ASSERT_EQ(viewManager.GetSensorIdentityCopy().generation, _bstr_t(L"M"));
    CalibrationPoint2View page(viewManager);
    auto unit = [&](ULONG limitUnitMask) {
        core.access.store.SetLong(5184, limitUnitMask);
        page.ReadRecord();
        core.Take();
        page.UpdateViewData();
        const auto entries = Entries(PagesCore::Last(core.Take(), 14));
        EXPECT_EQ(entries.at(L"cpKovacal").unit, entries.at(L"cpLimitMin").unit);
        return entries.at(L"cpKovacal").unit;
    };
    EXPECT_EQ(unit(1u << 31), L"nA");
    EXPECT_EQ(unit(1u << 3), L"mg/l ppm");
}

// The layout lists the coefficients of a standard from 1 to 4.
TEST(CalibrationPages, NewStandardsListTheCoefficientsOneToFour)
{
    PageFixture<CalibrationNewStandardsView> f(L"S", "YVK-H");
    f.Show();
    std::vector<std::wstring> coefficients;
    for (const std::wstring& control : f.Controls())
        if (control.find(L" caliStdPolynom") != std::wstring::npos)
            coefficients.push_back(control);
    const std::wstring label = L"##CalibrationNewStandardsViewGetAppLayout16 ";
    EXPECT_EQ(coefficients, (std::vector<std::wstring>{L"4615 caliStdPolynom1 " + label + L"1", L"4616 caliStdPolynom2 " + label + L"2",
                                                       L"4617 caliStdPolynom3 " + label + L"3", L"4618 caliStdPolynom4 " + label + L"4"}));
}

// A parameter goes back with the word and unit the sensor held at the last
// read of its block. When a refresh broke off before that block, the texts
// on show are older than the sensor: the edit is not written over what
// the sensor holds now.
TEST(CalibrationPages, NewPointParameterIsNotWrittenWithWordsOfAnOlderRead)
{
    PageFixture<CalibrationNewPointsView> f(L"H", "YVK-H");
    const std::uint32_t block = 10560; // parameter 7 of point 1
    f.Show();
    // The sensor changes the word; the next read fails at that block.
    f.core.access.store.SetLong(block, 0x12345678u);
    f.core.access.onRead = [](int first, int) {
        if (first == 10560)
            throw devicefakes::CommunicationFailure();
    };
    f.page->ReadRecord();
    f.core.access.onRead = nullptr;
    f.core.Take();
    f.core.access.calls.clear();
    ASSERT_TRUE(f.page->OnValueChange(L"caliParamCoeff7", L"1200,5"));
    EXPECT_FALSE(f.page->WriteRecord());
    EXPECT_TRUE(f.core.Writes().empty());
    EXPECT_EQ(f.core.access.store.Words(block, 2), (std::vector<std::uint16_t>{0x5678, 0x1234}));

    // A read that reaches the block again: the edit goes out with the
    // sensor's word.
    f.Show();
    ASSERT_TRUE(f.page->OnValueChange(L"caliParamCoeff7", L"1200,5"));
    EXPECT_TRUE(f.page->WriteRecord());
    EXPECT_EQ(f.core.access.store.Words(block, 2), (std::vector<std::uint16_t>{0x5678, 0x1234}));
    EXPECT_EQ(f.core.access.store.Words(block + 4, 2), (std::vector<std::uint16_t>{0x1000, 0x4496})); // 1200.5f
}
