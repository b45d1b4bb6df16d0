// TAB and Shift+TAB across the parts of a control: navigation tree (slot
// 0), page (1), action bar (2), identification band (4).
#include "DialogMessageHook.h"

#include "tests/ui/uitest.h"

#include <gtest/gtest.h>

namespace {

// FALSE leaves messages to the dialog manager. For WM_INITDIALOG it also means that creating a
// part does not move the focus to its first field.
INT_PTR CALLBACK PartProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// A part as the control makes them: a child dialog with tab-stop fields.
HWND Part(HWND parent, int y, const wchar_t* cls, std::initializer_list<WORD> ids)
{
    DLGTEMPLATEW t;
    t.style = WS_CHILD | WS_VISIBLE;
    // Lets the dialog manager step into the part's children when it looks for the next tab stop.
    t.exStyle = WS_EX_CONTROLPARENT;
    t.y = static_cast<short>(y), t.cx = 300, t.cy = 40;
    short x = 0;
    for (WORD id : ids) {
        DLGITEMTEMPLATEW item;
        item.className = cls;
        item.id = id;
        item.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
        item.x = x, item.y = 5, item.cx = 40, item.cy = 14;
        // Fields are 40 wide and set 50 apart, so two ids land at x 0 and 50. Their order in the
        // template is also their tab order.
        x = static_cast<short>(x + 50);
        t.items.push_back(item);
    }
    return CreateDialogIndirectParamW(nullptr, &t, parent, &PartProc, 0);
}

// Members are initialised in the order written here: the control must exist before the parts made
// in it, and a part before its fields are looked up.
struct Ring : CDialogMessageHook {
    HWND control = uitest::Make(nullptr, 0, 0, 600, 400, WS_VISIBLE, WS_EX_CONTROLPARENT);
    HWND tree = uitest::Make(control, 0, 0, 100, 300, WS_VISIBLE | WS_TABSTOP);
    HWND page = Part(control, 0, L"Edit", {1, 2});
    HWND edit1 = GetDlgItem(page, 1);
    HWND edit2 = GetDlgItem(page, 2);
    HWND actions = Part(control, 50, L"Button", {10, 30});
    HWND apply = GetDlgItem(actions, 10);
    HWND close = GetDlgItem(actions, 30);
    HWND band = Part(control, 100, L"Button", {5});
    HWND logo = GetDlgItem(band, 5);

    // The object itself is the key that ties the four parts together. Slot 3 stays empty so that
    // the ring has a gap to jump over.
    Ring()
    {
        EXPECT_TRUE(Register(this, 0, tree));
        EXPECT_TRUE(Register(this, 1, page));
        EXPECT_TRUE(Register(this, 2, actions));
        EXPECT_TRUE(Register(this, 4, band));
    }
    ~Ring() override
    {
        // Slots are given up before their windows go. A test may have unregistered some already,
        // so this has to tolerate a second call for the same slot.
        for (unsigned slot : {0u, 1u, 2u, 4u})
            Unregister(this, slot);
        DestroyWindow(control);
    }
};

class DialogMessageHookTest : public ::testing::Test {
protected:
    void SetUp() override { platform::ui::ResetInputState(); }
    void TearDown() override { platform::ui::ResetInputState(); }

    // Returns the window that has the focus after one TAB pressed in the given window, with the
    // modifiers held down around it.
    static HWND Tab(HWND from, bool shift = false, bool control = false)
    {
        SetFocus(from);
        if (shift)
            platform::ui::KeyInput(VK_SHIFT, true);
        if (control)
            platform::ui::KeyInput(VK_CONTROL, true);
        platform::ui::KeyInput(VK_TAB, true);
        // Pumped before the modifiers are released, so that Shift or Ctrl still counts as held
        // while the TAB is handled.
        platform::ui::PumpMessages();
        platform::ui::KeyInput(VK_TAB, false);
        if (control)
            platform::ui::KeyInput(VK_CONTROL, false);
        if (shift)
            platform::ui::KeyInput(VK_SHIFT, false);
        platform::ui::PumpMessages();
        return GetFocus();
    }
};

TEST_F(DialogMessageHookTest, TabWalksTheRingForwardsAndBackwards)
{
    Ring r;
    struct Case {
        const char* name;
        HWND from;
        bool shift;
        HWND to;
    };
    // Slots are walked as 0, 1, 2, 4 and round again. Forwards a part is entered at its first
    // field, backwards at its last: Shift+TAB from apply in slot 2 lands on edit2, not edit1.
    const Case cases[] = {
        {"navigation tree to the page's first field", r.tree, false, r.edit1},
        {"inside the page", r.edit1, false, r.edit2},
        {"page's last field to the action bar", r.edit2, false, r.apply},
        {"action bar's last button skips the empty slot 3", r.close, false, r.logo},
        {"identification band wraps to the tree", r.logo, false, r.tree},
        {"page's first field back to the tree", r.edit1, true, r.tree},
        {"tree back to the identification band's last item", r.tree, true, r.logo},
        {"action bar's first button back to the page's last field", r.apply, true, r.edit2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Tab(c.from, c.shift), c.to);
    }
}

TEST_F(DialogMessageHookTest, APageWithoutUsableFieldIsSkipped)
{
    Ring r;
    // With both fields disabled the page offers no place for the focus, so slot 0 leads straight
    // to slot 2, and slot 2 straight back to slot 0.
    EnableWindow(r.edit1, FALSE);
    EnableWindow(r.edit2, FALSE);
    EXPECT_EQ(Tab(r.tree), r.apply);
    EXPECT_EQ(Tab(r.apply, true), r.tree);
}

TEST_F(DialogMessageHookTest, FocusMoveIsAnnouncedToTheNewFocusParent)
{
    Ring r;
    // Drops what building the ring has logged, so the count below covers this one key press.
    uitest::Log().clear();
    EXPECT_EQ(Tab(r.edit1, true), r.tree);
    const auto moved = uitest::Only(CDialogMessageHook::kFocusMovedMessage);
    ASSERT_EQ(moved.size(), 1u);
    // The receiver is the parent of the window that got the focus: the tree sits directly in the
    // control. The message carries the tree's handle in wParam.
    EXPECT_EQ(moved[0].hwnd, r.control);
    EXPECT_EQ(reinterpret_cast<HWND>(moved[0].wParam), r.tree);
}

TEST_F(DialogMessageHookTest, CtrlTabStaysWithTheFocusedPart)
{
    Ring r;
    // The page's dialog manager moves inside the page, wrapping.
    EXPECT_EQ(Tab(r.edit2, false, true), r.edit1);
}

TEST_F(DialogMessageHookTest, OtherKeysPassUnchanged)
{
    Ring r;
    SetFocus(r.edit1);
    uitest::Log().clear();
    platform::ui::KeyPress('A');
    platform::ui::KeyPress(VK_TAB, false, false); // TAB still works after
    platform::ui::PumpMessages();
    EXPECT_EQ(GetFocus(), r.edit2);
}

TEST_F(DialogMessageHookTest, RegistryAndHookLiveAsLongAsAPartExists)
{
    {
        Ring r;
        EXPECT_TRUE(CDialogMessageHook::IsInstalled());
        // Slot 6 is refused by the return value and leaves no entry behind: the count reaches 0
        // below without unregistering it.
        EXPECT_FALSE(CDialogMessageHook::Register(&r, 6, r.tree));
        for (unsigned slot : {0u, 2u, 4u})
            CDialogMessageHook::Unregister(&r, slot);
        // The count is of controls, not of parts, so it stays 1 until the last of the four slots
        // is given up.
        EXPECT_EQ(CDialogMessageHook::KeyCount(), 1u) << "slot 1 still holds the page";
        CDialogMessageHook::Unregister(&r, 1);
        EXPECT_EQ(CDialogMessageHook::KeyCount(), 0u);
        EXPECT_FALSE(CDialogMessageHook::IsInstalled());
    }
    {
        // Two controls share one hook; it goes with the last one.
        Ring a;
        {
            Ring b;
            // Eight parts are registered at this point, but they belong to two keys.
            EXPECT_EQ(CDialogMessageHook::KeyCount(), 2u);
        }
        // The destructor of b has removed its own key; the hook has to survive that because a
        // still has parts.
        EXPECT_TRUE(CDialogMessageHook::IsInstalled());
    }
    EXPECT_FALSE(CDialogMessageHook::IsInstalled());
}

} // namespace
