// The frame areas on their own: the action bar's groups and widths, the
// status bar's panes and its blink on the layer's clock, the toolbar's
// buttons and tooltips, the identification band's pictures and links.
#include "ActionArea.h"
#include "EditModelBase.h"
#include "ActionEventImpl.h"
#include "IconLibrary.h"
#include "IdentificationArea.h"
#include "StatusArea.h"
#include "StatusAreaEventImpl.h"
#include "ToolbarArea.h"
#include "UIController.h"
#include "UIHelpers.h"

#include "tests/ui/uitest.h"

#include "tests/support/virtualclock.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/render.h"
#include "platform/ui/shell.h"

#include "platform/base/text.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Gives a window's rectangle in its parent's client coordinates, the same ones MoveWindow takes,
// so the tests can compare positions inside a bar directly with its width. The RECT is mapped as
// two points, its top left and its bottom right corner.
RECT Placed(HWND window)
{
    RECT r{};
    GetWindowRect(window, &r);
    MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Writes each event down as text in order of arrival, for example "action 20 2" for action 20 with
// value 2. The tests compare the whole list, so an extra, missing or reordered event fails them
// too.
struct LoggingModel : CEditModelBase {
    std::vector<std::wstring> events;
    void OnHelpRequest(ULONG a, ULONG b) override { events.push_back(L"help " + std::to_wstring(a) + L" " + std::to_wstring(b)); }
    bool OnAction(CActionEvent& e) override
    {
        events.push_back(L"action " + std::to_wstring(e.GetActionId()) + L" " + std::to_wstring(e.GetValue()));
        return true;
    }
    bool OnStatusAreaEvent(CStatusAreaEvent& e) override
    {
        events.push_back(L"status " + std::to_wstring(e.GetPaneNumber()) + L" " + std::to_wstring(e.GetValue()));
        return true;
    }
};

// Answers with the key itself or with "text" and the number, so an expectation such as "text 41"
// checks which text was asked for, independent of any language file.
struct DefaultTexts : ITextResource {
    _bstr_t GetText(const _bstr_t& key) override { return key; }
    _bstr_t GetTextById(LONG id) override { return _bstr_t((L"text " + std::to_wstring(id)).c_str()); }
};

class AreasTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        controltemplates::Ensure();
        AcquireIcons();
        // The parent has to be visible: IsWindowVisible is false for a child while any of its
        // ancestors is hidden, and the action bar test relies on it.
        parent = uitest::Make(nullptr, 0, 0, 800, 400, WS_VISIBLE, WS_EX_CONTROLPARENT);
        controller.SetEditModel(&model);
    }
    void TearDown() override
    {
        // The areas are locals of the test bodies, so they are already gone when this runs. The
        // icons are released last, after the windows that may show them.
        DestroyWindow(parent);
        ReleaseIcons();
    }

    HWND parent = nullptr;
    CUIController controller;
    LoggingModel model;
    DefaultTexts texts;
};

TEST_F(AreasTest, ActionBarRightGroupStandsInListOrderAtTheRightEdge)
{
    CActionArea bar;
    ASSERT_TRUE(bar.Create(parent));
    bar.SetController(&controller);
    bar.MoveWindow(0, 0, 600, bar.GetHeight());
    EXPECT_TRUE(bar.AddAction(40, L"Scan", IActionArea::kLeft, false));
    for (LONG id : {10, 20, 30})
        EXPECT_TRUE(bar.AddAction(id, L"Button", IActionArea::kRight, false));
    // Had this second button been added, it would have taken the place at the right edge, and
    // button 30 below would no longer end at 590.
    EXPECT_FALSE(bar.AddAction(10, L"Again", IActionArea::kRight, false)) << "one button per action";
    const RECT b10 = Placed(bar.GetActionWindow(10)), b20 = Placed(bar.GetActionWindow(20)), b30 = Placed(bar.GetActionWindow(30));
    // With buttons 100 wide and gaps of 10, button 30 spans 490 to 590, button 20 spans 380 to 480
    // and button 10 spans 270 to 370. The group therefore starts 330 left of the bar's right edge.
    EXPECT_EQ(b30.right, 600 - 10);
    EXPECT_EQ(b20.right, b30.left - 10);
    EXPECT_EQ(b10.right, b20.left - 10);
    EXPECT_EQ(b10.right - b10.left, 100);
    EXPECT_EQ(Placed(bar.GetActionWindow(40)).left, 10);

    // Narrowed until the left group would come within 20 pixels: hidden.
    // The left button ends at 110; the right group starts at width - 330.
    bar.MoveWindow(0, 0, 110 + 20 + 330, bar.GetHeight());
    // At width 460 the right group starts at 130, exactly 20 after the left button's end at 110,
    // and that already hides it. One pixel more leaves a gap of 21 and brings it back.
    EXPECT_FALSE(IsWindowVisible(bar.GetActionWindow(40)));
    bar.MoveWindow(0, 0, 110 + 20 + 330 + 1, bar.GetHeight());
    EXPECT_TRUE(IsWindowVisible(bar.GetActionWindow(40)));
    bar.MoveWindow(0, 0, 600, bar.GetHeight());

    // The help icon moves the right group left by its width plus 10.
    bar.ShowHelpButton(true);
    const RECT icon = Placed(bar.HelpIconWindow());
    EXPECT_EQ(Placed(bar.GetActionWindow(30)).right, 600 - 10 - (icon.right - icon.left) - 10);

    // The command's identifier is 0, so it is the window handle in lParam that tells which button
    // was clicked.
    SendMessageW(bar, WM_COMMAND, MAKEWPARAM(0, BN_CLICKED), reinterpret_cast<LPARAM>(bar.GetActionWindow(20)));
    EXPECT_EQ(model.events, (std::vector<std::wstring>{L"action 20 2"}));
}

TEST_F(AreasTest, ActionBarAutoWidthFitsTheCaption)
{
    CActionArea bar;
    ASSERT_TRUE(bar.Create(parent));
    const wchar_t* shortCaption = L"Go";
    const wchar_t* longCaption = L"Read every value of this page from the sensor again";
    const HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    const int longWidth = GetTextWidth(bar, longCaption, font);
    // The long caption has to need more than the standard 100 pixels; otherwise buttons 2 and 3
    // would come out equally wide and the test could not tell automatic width from fixed width.
    ASSERT_GT(longWidth + 10, 100);
    bar.AddAction(1, shortCaption, IActionArea::kRight, true);
    bar.AddAction(2, longCaption, IActionArea::kRight, true);
    bar.AddAction(3, longCaption, IActionArea::kRight, false);
    auto width = [&](LONG id) {
        const RECT r = Placed(bar.GetActionWindow(id));
        return r.right - r.left;
    };
    // Automatic width never goes below 100, so the short caption gets the standard width. Button 3
    // has the long caption but no automatic width, and stays at 100 as well.
    EXPECT_EQ(width(1), 100);
    EXPECT_EQ(width(2), longWidth + 10);
    EXPECT_EQ(width(3), 100);
}

TEST_F(AreasTest, StatusBarShowsStatesAndBlinksOnTheClock)
{
    testsupport::ScopedVirtualClock clock;
    CStatusArea status;
    status.SetTextResource(&texts);
    status.SetEventSink(&controller);
    ASSERT_TRUE(status.Create(parent));
    // Without this check a missing icon library would let the comparisons below pass with null on
    // both sides.
    ASSERT_NE(GetIconById(16), nullptr);
    status.OnUpdateUI(1, L"<DTMInfo state='GoingOnline' isCommunicating='1'/>");
    EXPECT_EQ(status.PaneText(CStatusArea::kConnection), L"text 41");
    EXPECT_EQ(status.PaneIcon(CStatusArea::kActivity), GetIconById(16));
    EXPECT_EQ(status.PaneTip(CStatusArea::kActivity), L"text 7");
    status.OnUpdateUI(1, L"<DTMInfo isCommunicating='1'/>");
    EXPECT_EQ(status.PaneIcon(CStatusArea::kActivity), GetIconById(44)) << "each report of activity toggles the icon";
    status.OnUpdateUI(1, L"<DTMInfo isCommunicating='0'/>");
    // The end of activity clears the tooltip at once, but the icon stays until 100 ms have passed
    // on the clock. The steps of 99 and 1 ms check both sides of that limit.
    EXPECT_EQ(status.PaneTip(CStatusArea::kActivity), L"");
    clock->Advance(99);
    // Advancing the clock is not enough by itself: the messages have to be pumped before the pane
    // can react to the time that has passed.
    platform::ui::PumpMessages();
    EXPECT_EQ(status.PaneIcon(CStatusArea::kActivity), GetIconById(44)) << "still up within 100 ms";
    clock->Advance(1);
    platform::ui::PumpMessages();
    EXPECT_EQ(status.PaneIcon(CStatusArea::kActivity), nullptr);

    status.OnUpdateUI(1, L"<DTMInfo state='Configured' dataSetState='validModified'/>");
    EXPECT_EQ(status.PaneText(CStatusArea::kConnection), L"text 1");
    EXPECT_EQ(status.PaneTip(CStatusArea::kDataSet), L"text 40");
    // Hiding has to last: the same data set state is reported again and must not bring the tooltip
    // back.
    status.HideDataSetState();
    status.OnUpdateUI(1, L"<DTMInfo dataSetState='validModified'/>");
    EXPECT_EQ(status.PaneTip(CStatusArea::kDataSet), L"");
}

// The kind of colour an icon shows at a point (away from a badge's
// symbol, by default): what a user reads from it at a glance.
std::wstring ColourOf(HICON icon, int x = 4, int y = 12)
{
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // Made from the screen's context, because a new memory context holds a monochrome bitmap, and
    // one compatible with it would lose the colours.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 16, 16);
    HGDIOBJ previous = SelectObject(dc, bitmap);
    RECT all{0, 0, 16, 16};
    // The transparent parts of the icon leave this white showing, which is read below as "none".
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    DrawIconEx(dc, 0, 0, icon, 16, 16, 0, nullptr, DI_NORMAL);
    const COLORREF c = GetPixel(dc, x, y);
    // A bitmap cannot be deleted while it is selected into a context, so the previous one goes
    // back first.
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    const int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
    // Nearly equal channels mean no hue, so this comes before the comparisons that look for the
    // strongest channel.
    if (std::abs(r - g) < 24 && std::abs(g - b) < 24)
        return r > 230 ? L"none" : L"grey";
    if (b > r && b > g)
        return L"blue";
    if (g > r)
        return L"green";
    // From here red is at least as strong as green, and the amount of green separates the warm
    // colours: (255, 128, 0) is neither below 80 nor above 150 and so counts as orange.
    if (g < 80)
        return L"red";
    return g > 150 ? L"yellow" : L"orange";
}

// The connection pane's icon tells the state as its text does: a line kept
// ready ("Stand by") is no failure.
TEST_F(AreasTest, TheConnectionPaneShowsEachStateWithAPictureOfItsKind)
{
    CStatusArea status;
    status.SetTextResource(&texts);
    ASSERT_TRUE(status.Create(parent));
    const struct {
        const wchar_t* state;
        const wchar_t* text;
        const wchar_t* colour;
    } cases[] = {
        {L"Online", L"text 0", L"green"},       {L"Configured", L"text 1", L"grey"},     {L"GoingOnline", L"text 41", L"yellow"},
        {L"GoingOffline", L"text 42", L"orange"}, {L"CommunicationSet", L"text 43", L"blue"}, {L"Aborted", L"text 44", L"red"},
    };
    // One status bar goes through all the states, so each report must also replace the text and
    // icon of the one before.
    for (const auto& c : cases) {
        status.OnUpdateUI(1, (std::wstring(L"<DTMInfo state='") + c.state + L"'/>").c_str());
        EXPECT_EQ(status.PaneText(CStatusArea::kConnection), c.text) << platform::ToUtf8(c.state);
        EXPECT_EQ(ColourOf(status.PaneIcon(CStatusArea::kConnection)), c.colour) << platform::ToUtf8(c.state);
    }
    // The data source the controls show, the device, is no locked data set
    // (the mark in the picture's corner).
    status.SetDataSource(2);
    EXPECT_EQ(status.PaneText(CStatusArea::kDataSource), L"text 10");
    EXPECT_EQ(ColourOf(status.PaneIcon(CStatusArea::kDataSource), 12, 12), L"green");
}

// A failure's reason longer than the message pane can still be read whole:
// the pane's tooltip shows it; a short one needs none.
TEST_F(AreasTest, TheMessagePaneShowsALongReasonWholeAsItsTooltip)
{
    CStatusArea status;
    status.SetTextResource(&texts);
    ASSERT_TRUE(status.Create(parent));
    // The bar needs a definite width here, since whether the reason is cut depends on the room its
    // pane gets.
    status.Move(0, 376, 800, 24, TRUE);
    const std::wstring reason = L"Reading registers failed: no answer from the device at address 247 on the serial port (E13)";
    status.SetMessageText(reason.c_str());
    const auto cuts = platform::ui::FindCutTexts(status.GetWindow());
    // Exactly one entry also means that no other text in the bar is cut, and it makes the access
    // to cuts[0] below valid.
    ASSERT_EQ(cuts.size(), 1u);
    EXPECT_EQ(cuts[0].text, reason);
    EXPECT_EQ(cuts[0].tip, reason);
    status.SetMessageText(L"Communication OK");
    EXPECT_TRUE(platform::ui::FindCutTexts(status.GetWindow()).empty());
    EXPECT_EQ(status.PaneTip(CStatusArea::kMessage), L"") << "the pane has no tip of its own";
}

TEST_F(AreasTest, StatusBarUserLevelAndDiagnosisClick)
{
    CStatusArea status;
    status.SetTextResource(&texts);
    status.SetEventSink(&controller);
    EXPECT_EQ(status.SetProgressPos(10), 0) << "no window yet";
    ASSERT_TRUE(status.Create(parent));
    status.SetUserLevelText(L"planningEngineer");
    EXPECT_EQ(status.PaneText(CStatusArea::kUserLevel), L"text 48");
    // Level names are case-sensitive. An unknown one empties the pane instead of leaving the
    // previous level standing.
    status.SetUserLevelText(L"PlanningEngineer");
    EXPECT_EQ(status.PaneText(CStatusArea::kUserLevel), L"");

    NMMOUSE click{};
    click.hdr.hwndFrom = status.GetWindow();
    click.hdr.code = NM_CLICK;
    click.dwItemSpec = CStatusArea::kDiagnosis;
    // A status bar sends its clicks to its parent as WM_NOTIFY. The test sends the reflected form
    // straight to the control, so the parent window need not pass anything back.
    auto clickDiagnosis = [&] { SendMessageW(status.GetWindow(), OCM_NOTIFY, 0, reinterpret_cast<LPARAM>(&click)); };
    status.SetDiagnosisState(7);
    clickDiagnosis();
    EXPECT_TRUE(model.events.empty()) << "no diagnosis shown: nothing to click";
    status.SetDiagnosisState(1);
    EXPECT_EQ(status.PaneTip(CStatusArea::kDiagnosis), L"text 13");
    clickDiagnosis();
    EXPECT_EQ(model.events, (std::vector<std::wstring>{L"status 6 1"}));
}

TEST_F(AreasTest, ToolbarButtonsRaiseActionsAndExplainThemselves)
{
    CToolbarArea toolbar;
    toolbar.SetController(&controller);
    ASSERT_TRUE(toolbar.Create(parent, &texts));
    HICON icon = GetIconById(16);
    ASSERT_NE(icon, nullptr);
    toolbar.AddIconButton(7, icon, 0, L"Trace");
    toolbar.AddIconButton(8, icon, 2, std::wstring(300, L'x').c_str());
    toolbar.AddIconButton(9, icon, 3, L"Off");
    EXPECT_TRUE(SendMessageW(toolbar, TB_ISBUTTONCHECKED, 7, 0)) << "type 0 starts pressed";
    // The value is the opposite of the button's checked state: the first round unchecks it and
    // gives "action 7 1", the second checks it and gives "action 7 0". TB_CHECKBUTTON raises no
    // command itself, so each round sends one.
    for (int i = 0; i < 2; ++i) {
        SendMessageW(toolbar, TB_CHECKBUTTON, 7, MAKELONG(i == 1, 0));
        SendMessageW(toolbar, OCM_COMMAND, MAKEWPARAM(7, 0), reinterpret_cast<LPARAM>(toolbar.m_hWnd));
    }
    SendMessageW(toolbar, OCM_COMMAND, MAKEWPARAM(8, 0), reinterpret_cast<LPARAM>(toolbar.m_hWnd));
    EXPECT_EQ(model.events, (std::vector<std::wstring>{L"action 7 1", L"action 7 0", L"action 8 2"}));

    NMTTDISPINFOW request{};
    EXPECT_EQ(toolbar.GetTooltipText(8, &request), 1);
    // Of the 300 characters, 255 are kept and three dots follow, 258 in all.
    EXPECT_EQ(std::wstring(request.lpszText), std::wstring(255, L'x') + L"...");
    EXPECT_EQ(toolbar.GetTooltipText(9, &request), 1);
    // Button 9 was added with the caption "Off", yet its tooltip comes from the text resource.
    EXPECT_EQ(std::wstring(request.lpszText), L"text 27");
}

TEST_F(AreasTest, IdentificationPicturesKeepToTheBandAndLinksNeedPrivateDialogs)
{
    CIdentificationArea band;
    ASSERT_TRUE(band.Create(parent));
    band.SetController(&controller);
    band.MoveWindow(0, 0, 700, band.GetHeight());
    // A logo much taller than the band shrinks to the height limit.
    HDC screen = GetDC(nullptr);
    HBITMAP tall = CreateCompatibleBitmap(screen, 300, 120);
    ReleaseDC(nullptr, screen);
    band.SetLogo(tall);
    // The test gives up its bitmap right after handing it over, so everything checked about the
    // logo below has to hold without it.
    DeleteObject(tall);
    const int limit = band.GetHeight() - 20;
    EXPECT_EQ(band.LogoSize().cy, limit);
    // The width shrinks by the same factor as the height and is cut to a whole number: a limit of
    // 40 would give a factor of 3 and a width of 100. Reordering the division could round
    // differently and be one pixel off.
    EXPECT_EQ(band.LogoSize().cx, static_cast<int>(300 / (120.0 / limit)));
    const RECT logo = Placed(band.LogoWindow());
    EXPECT_EQ(logo.right, 700 - 10);
    EXPECT_EQ(logo.top, 10);

    band.SetLogoLink(L"https://talvoren.example/");
    // The requests are kept outside the test's own objects, so earlier ones are dropped before
    // counting.
    platform::ui::ClearShellRequests();
    SendMessageW(band, WM_COMMAND, MAKEWPARAM(0, STN_CLICKED), reinterpret_cast<LPARAM>(band.LogoWindow()));
    EXPECT_TRUE(platform::ui::ShellRequests().empty()) << "private dialogs not allowed";
    controller.SetPrivateDialogEnabled(true);
    SendMessageW(band, WM_COMMAND, MAKEWPARAM(0, STN_CLICKED), reinterpret_cast<LPARAM>(band.LogoWindow()));
    EXPECT_EQ(platform::ui::ShellRequests().size(), 1u);

    band.SetLine2Text(L"Serial port");
    band.SetLine2Text(L"");
    EXPECT_EQ(band.LineText(1), L"");
}

} // namespace
