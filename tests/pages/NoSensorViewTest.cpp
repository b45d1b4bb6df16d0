// The no-sensor page: its layout by device type, the address choice, the
// address search (found, nothing found, an address no sensor can have) and
// the notifications of its actions.
#include "PagesCore.h"

#include "ModbusHandler.h"
#include "ViewManager.h"
#include "Views/NoSensorView.h"

#include "platform/ui/winuser.h"

#include <gtest/gtest.h>

using namespace pages;

namespace {

using Notifications = std::vector<std::pair<LONG, std::wstring>>;

// The codes are joined in the order sent, each followed by a space, so an expected string such as
// "14 30 70 " ends with a space and a missing, repeated or reordered notification makes the
// comparison fail.
std::wstring Kinds(const Notifications& notifications)
{
    std::wstring kinds;
    for (const auto& n : notifications)
        kinds += std::to_wstring(n.first) + L" ";
    return kinds;
}

// The page on a serial line where the DTM looks at address 3 and the
// sensor, if any, answers at sensorAddress.
struct Page {
    // The sensor first answers at address 3, where the DTM looks, so that VerifySensor can
    // identify it; only then does it move to the address under test, or to -1 where nothing
    // answers. The notifications and register calls of this preparation are dropped at the end, so
    // a test sees just what its own steps cause.
    explicit Page(int sensorAddress) : core("YVK-M"), viewManager(&core)
    {
        core.slaveAddress = 3;
        core.sensorAddress = 3;
        ModbusHandler(&core).VerifySensor(false);
        core.sensorAddress = sensorAddress;
        page = std::make_unique<NoSensorView>(viewManager);
        core.Take();
        core.access.calls.clear();
    }
    // The order of these members matters: the view manager is built on the core and the page on
    // the view manager, and they are destroyed in reverse.
    PagesCore core;
    ViewManager viewManager;
    std::unique_ptr<NoSensorView> page;
};

} // namespace

TEST(NoSensorPage, LayoutByDeviceType)
{
    const struct {
        LONG deviceType;
        const wchar_t* controls;
    } cases[] = {
        {0, L"FdtCaptionControl 9001 ##NoSensorViewGetAppLayout01|FdtComboBoxControl 9002 ##NoSensorViewGetAppLayout02|"
            L"FdtStaticTextControl 9003 |FdtStaticTextControl 9004 ##NoSensorViewGetAppLayout03|"},
        {1, L"FdtCaptionControl 9001 ##NoSensorViewGetAppLayout04|FdtStaticTextControl 9002 ##NoSensorViewGetAppLayout05|"},
        {2, L"FdtCaptionControl 9001 ##NoSensorViewGetAppLayout04|FdtStaticTextControl 9002 ##NoSensorViewGetAppLayout05|"},
        {3, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.deviceType);
        // The device type is set after the page was made, so the layout has to follow the type the
        // core reports when GetAppLayout is called.
        Page p(3);
        p.core.deviceType = c.deviceType;
        auto document = Load(p.page->GetAppLayout().str());
        // The view element with its id is required for device type 3 too, whose layout has no
        // controls.
        IXMLDOMElementPtr view = document->selectSingleNode(L"//GenericView");
        ASSERT_TRUE(view);
        EXPECT_EQ(Attribute(view, L"viewId"), L"9000");
        std::wstring controls;
        // This takes the direct children of the view in document order, so the joined text checks
        // the order of the controls as well as their ids and labels.
        IXMLDOMNodeListPtr nodes = view->selectNodes(L"*");
        for (LONG i = 0; i < nodes->Getlength(); ++i) {
            IXMLDOMElementPtr e = nodes->Getitem(i);
            controls += e->GetnodeName().str() + L" " + Attribute(e, L"controlId") + L" " + Attribute(e, L"label") + L"|";
        }
        EXPECT_EQ(controls, c.controls);
        // Without controls there is no attention note whose size could be checked.
        if (c.deviceType == 3)
            continue;
        IXMLDOMElementPtr note = document->selectSingleNode(L"//*[@tag='attention']/OverwriteSize");
        ASSERT_TRUE(note);
        EXPECT_EQ(Attribute(note, L"controlWidth"), L"360");
        EXPECT_EQ(Attribute(note, L"controlHeight"), L"40");
    }

    Page p(3);
    auto document = Load(p.page->GetAppLayout().str());
    IXMLDOMNodeListPtr choices = document->selectNodes(L"//FdtComboBoxControl[@tag='divAddr']/ChoiceCollection/Choice");
    // Two special choices, tags -1 and 0, come before the addresses 1 to 32, which makes 34. An
    // address therefore stands at its tag plus one: index 2 has tag 1 and index 33 has tag 32.
    ASSERT_EQ(choices->Getlength(), 34);
    const struct {
        LONG index;
        const wchar_t* caption;
        const wchar_t* tag;
    } some[] = {{0, L"select ...", L"-1"}, {1, L"search", L"0"}, {2, L"1", L"1"}, {33, L"32", L"32"}};
    for (const auto& c : some) {
        IXMLDOMElementPtr choice = choices->Getitem(c.index);
        EXPECT_EQ(Attribute(choice, L"caption"), c.caption);
        EXPECT_EQ(Attribute(choice, L"tag"), c.tag);
    }
}

TEST(NoSensorPage, AcceptsOnlyAddressesASensorCanHave)
{
    // The accepted range is wider than the list of choices: 247 is taken although the combo box
    // ends at 32, while 248 is refused. The text has to be a number as a whole, so "5x" and an
    // empty text are refused too.
    const struct {
        const wchar_t* tag;
        const wchar_t* value;
        bool accepted;
        const wchar_t* modified; // notification 30 after an accepted edit
    } cases[] = {
        {L"divAddr", L"5", true, L"true"},
        {L"divAddr", L"0", true, L"true"},
        {L"divAddr", L"247", true, L"true"},
        {L"divAddr", L"-1", true, L"false"}, // the choice already shown
        {L"divAddr", L"248", false, nullptr},
        {L"divAddr", L"300", false, nullptr},
        {L"divAddr", L"-2", false, nullptr},
        {L"divAddr", L"5x", false, nullptr},
        {L"divAddr", L"", false, nullptr},
        {L"other", L"5", false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(_bstr_t(c.tag).utf8() + "=" + _bstr_t(c.value).utf8());
        // A fresh page for each case starts with -1 chosen, which is why editing it to -1 reports
        // false in notification 30 and any other accepted address reports true.
        Page p(3);
        GetAsyncKeyState(VK_RETURN); // forget earlier presses
        EXPECT_EQ(p.page->OnValueChange(c.tag, c.value), c.accepted);
        const auto notifications = p.core.Take();
        if (!c.accepted) {
            // A refused address is said in the status line; another tag is
            // not the page's and passes silently.
            if (std::wstring(c.tag) == L"divAddr")
                EXPECT_EQ(notifications, (Notifications{{60, L"##EditRuleRefusalText01: ##NoSensorViewGetAppLayout02 \"" + std::wstring(c.value) + L"\""}}));
            else
                EXPECT_TRUE(notifications.empty());
            // Return confirmed the edit: the focus moves on all the same.
            platform::ui::KeyPress(VK_RETURN);
            EXPECT_FALSE(p.page->OnValueChange(c.tag, c.value));
            const auto confirmed = p.core.Take();
            ASSERT_FALSE(confirmed.empty());
            // Just the last notification is compared, because for divAddr the refusal text may
            // come before the one that moves the focus.
            EXPECT_EQ(confirmed.back(), (std::pair<LONG, std::wstring>(70, L"false")));
            continue;
        }
        EXPECT_EQ(Kinds(notifications), L"14 30 70 ");
        const auto entries = Entries(notifications[0].second);
        // The edit sends back the one entry it changed, still enabled and with its tooltip, rather
        // than leaving the shown value to the caller.
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries.at(L"divAddr").value, c.value);
        EXPECT_EQ(entries.at(L"divAddr").enabled, L"1");
        EXPECT_EQ(entries.at(L"divAddr").tooltip, L"##NoSensorViewGetAppLayout02Tooltip");
        EXPECT_EQ(notifications[1].second, c.modified);
        EXPECT_EQ(notifications[2].second, L"false");
    }
}

TEST(NoSensorPage, ApplyingAnAddress)
{
    // The chosen address is taken over and published before it is known whether a sensor answers
    // there: with 5 chosen and no sensor, the bus address still ends at 5. The outcome shows in
    // the kinds: 20 with page 1000 when the sensor answers, otherwise 12 and 14, which send this
    // page's layout and values again.
    const struct {
        const char* what;
        int sensorAddress;
        const wchar_t* choice;
        BYTE address;                 // bus address afterwards
        std::vector<BYTE> published;
        const wchar_t* kinds;
        const wchar_t* shown;         // notification 20, or none
    } cases[] = {
        {"the sensor answers at the chosen address", 5, L"5", 5, {5}, L"24 60 40 20 10 22 ", L"1000"},
        {"no sensor at the chosen address", -1, L"5", 5, {5}, L"24 60 40 60 12 14 30 22 ", nullptr},
        {"nothing chosen: the address stays", 3, L"-1", 3, {}, L"24 40 20 10 22 ", L"1000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Page p(c.sensorAddress);
        // A new page already has -1 chosen, so this case applies the page without any edit.
        if (std::wstring(c.choice) != L"-1") {
            ASSERT_TRUE(p.page->OnValueChange(L"divAddr", c.choice));
        }
        // The edit's own 14, 30 and 70 are dropped here, otherwise they would stand in front of
        // the kinds expected of the apply.
        p.core.Take();

        p.page->OnAction(AbstractView::kActionApply, true);

        EXPECT_EQ(p.core.slaveAddress, c.address);
        EXPECT_EQ(p.core.published, c.published);
        const auto notifications = p.core.Take();
        EXPECT_EQ(Kinds(notifications), c.kinds);
        // Last gives an empty text when no notification of that kind was sent, which is how the
        // case without a page change is recognised.
        EXPECT_EQ(PagesCore::Last(notifications, 20), c.shown ? c.shown : L"");
        if (!c.shown) {
            // The page again, with nothing chosen.
            EXPECT_EQ(Entries(PagesCore::Last(notifications, 14)).at(L"divAddr").value, L"-1");
            EXPECT_EQ(PagesCore::Last(notifications, 30), L"false");
        }
        // Both outcomes have to leave the connection closed and the layout flag cleared.
        EXPECT_FALSE(p.core.access.connected);
        EXPECT_FALSE(p.viewManager.GetLayoutFlag());
    }
}

TEST(NoSensorPage, SearchingTheAddress)
{
    // The register holds the address the sensor reports, and it is checked before use. With 17
    // reported, 17 becomes the bus address and is published; with 300 or 0 reported, address 3
    // stays and nothing is published, so the verification that follows looks at 3 while the sensor
    // answers at 17, and fails.
    const struct {
        const char* what;
        int sensorAddress;
        ULONG reported; // register 4096
        BYTE address;   // bus address afterwards
        std::vector<BYTE> published;
        const wchar_t* status; // the search's status text (60), or none
        bool found;
    } cases[] = {
        {"found", 17, 17, 17, {17}, nullptr, true},
        {"nothing answers: the address in use stays", -1, 0, 3, {}, L"##NoSensorViewWriteRecord04 (Timeout (E5))", false},
        {"an address no sensor can have", 17, 300, 3, {}, L"##NoSensorViewWriteRecord05 300", false},
        {"address 0", 17, 0, 3, {}, L"##NoSensorViewWriteRecord05 0", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Page p(c.sensorAddress);
        p.core.access.store.SetLong(NoSensorView::kAddressRegister, c.reported);
        // Tag 0 is the "search" choice; the edit starts nothing yet, the search runs with the
        // apply below.
        ASSERT_TRUE(p.page->OnValueChange(L"divAddr", L"0"));
        p.core.Take();

        p.page->OnAction(AbstractView::kActionApply, true);

        EXPECT_EQ(p.core.slaveAddress, c.address);
        EXPECT_EQ(p.core.published, c.published);
        const auto notifications = p.core.Take();
        if (c.found) {
            // A single dialog means that the search announced the address it found and the
            // verification after it had nothing to add.
            ASSERT_EQ(p.core.dialogs.size(), 1u);
            EXPECT_EQ(p.core.dialogs[0],
                      L"1|##NoSensorViewWriteRecord01|##NoSensorViewWriteRecord02 17.\n##NoSensorViewWriteRecord03");
            EXPECT_EQ(PagesCore::Last(notifications, 20), L"1000");
        } else {
            // Only the verification that follows tells that no sensor answers.
            ASSERT_EQ(p.core.dialogs.size(), 1u);
            EXPECT_EQ(p.core.dialogs[0], L"1|##ModbusHandlerVerifySensor01|##ModbusHandlerVerifySensor06");
            EXPECT_EQ(PagesCore::Last(notifications, 20), L"");
            // The failed verification can send a status text of its own after the search's, so all
            // notifications of kind 60 are looked through instead of taking the last one.
            bool reported = false;
            for (const auto& n : notifications)
                reported = reported || (n.first == 60 && n.second == c.status);
            EXPECT_TRUE(reported) << "status text";
        }
        // The search asked address 0 for register 4096.
        EXPECT_TRUE(p.core.access.Reads(NoSensorView::kAddressRegister));
        EXPECT_FALSE(p.core.access.connected);
    }
}

// Refreshing verifies the sensor at the address in use: the kinds are those of an apply, but
// without the 60 that comes before 40 when an address was chosen, and nothing is published.
// Closing verifies nothing and sends 90 between the 24 and 22 that frame each of these actions.
TEST(NoSensorPage, RefreshAndClose)
{
    {
        Page p(3);
        p.page->OnAction(AbstractView::kActionRefresh, false);
        const auto notifications = p.core.Take();
        EXPECT_EQ(Kinds(notifications), L"24 40 20 10 22 ");
        EXPECT_EQ(PagesCore::Last(notifications, 20), L"1000");
        EXPECT_TRUE(p.core.dialogs.empty());
        EXPECT_TRUE(p.core.published.empty());
    }
    {
        // With no sensor the page stays and is sent again, so 12, 14 and 30 take the place of 20
        // and 10.
        Page p(-1);
        p.page->OnAction(AbstractView::kActionRefresh, false);
        EXPECT_EQ(Kinds(p.core.Take()), L"24 40 60 12 14 30 22 ");
    }
    {
        Page p(3);
        p.page->OnAction(AbstractView::kActionClose, true);
        EXPECT_EQ(p.core.Take(), (Notifications{{24, L""}, {90, L""}, {22, L""}}));
    }
}

TEST(NoSensorPage, TheViewManagerShowsItWithoutDialogs)
{
    PagesCore core("YVK-M");
    // The sensor is gone before the first showing, so here no identification has succeeded
    // beforehand, unlike in the Page fixture.
    core.sensorAddress = -1;
    ViewManager viewManager(&core);
    // The first page since the core was made is shown interactively first;
    // the page as every later showing has it comes after that.
    viewManager.ShowView(NoSensorView::kViewId);
    // Notifications and dialogs of the first showing are both dropped, so the checks below concern
    // the second one alone.
    core.Take();
    core.dialogs.clear();
    viewManager.ShowView(NoSensorView::kViewId);
    ASSERT_TRUE(std::dynamic_pointer_cast<NoSensorView>(viewManager.GetCurrentPage()));
    EXPECT_TRUE(core.dialogs.empty());
    // These are the same kinds as a refresh without a sensor gives, so showing the page runs the
    // verification again.
    EXPECT_EQ(Kinds(core.Take()), L"24 40 60 12 14 30 22 ");
}
