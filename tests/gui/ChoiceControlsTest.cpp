// Combo-box, option and bit-enumerated fields.
#include "ControlFixture.h"

#include "FdtBitEnumeratedControl.h"
#include "FdtComboBoxControl.h"
#include "FdtOptionControl.h"

#include "platform/ui/commctrl.h"

using namespace guitest;
using uitest::Click;

namespace {

// The tests build a control from a layout string with Make, feed it ControlData elements with
// Data, and drive it with window messages, key presses and clicks. The outcome is read from the
// control's windows and status, from the tooltips the fake view holds, and from the events the
// recording controller collected. Data pumps messages before it returns, so a check right after it
// sees the settled state. The event list grows over a whole test, so event counts and indexes
// depend on the order of the steps unless a test clears the list.
const wchar_t* const kCombo = L"<FdtComboBoxControl controlId='40' tag='mode' label='Mode'><ChoiceCollection>"
                              L"<Choice caption='Off' tag='m0'/><Choice caption='Slow' tag='m1'/><Choice caption='Fast' tag='m2'/>"
                              L"</ChoiceCollection></FdtComboBoxControl>";

class ChoiceControls : public ControlFixture {};

TEST_F(ChoiceControls, ComboRefillsOnlyWhenItsChoicesDiffer)
{
    auto* combo = Make<CFdtComboBoxControl>(kCombo);
    ASSERT_NE(nullptr, combo);
    EXPECT_EQ(3, SendMessageW(combo->m_hWnd, CB_GETCOUNT, 0, 0));
    // Taken after the layout has filled the list, so the cases count refills from here whatever
    // the first fill cost.
    int fills = combo->GetFillCount();
    struct Case {
        const wchar_t* choices;
        bool refill;
    };
    // The cases depend on their order, since each is compared with the choices the one before it
    // left. The first repeats the layout; then a caption changes, then a tag, then an entry goes,
    // and the last repeats the shorter list.
    for (const Case& c : std::vector<Case>{
             {L"<Choice caption='Off' tag='m0'/><Choice caption='Slow' tag='m1'/><Choice caption='Fast' tag='m2'/>", false},
             {L"<Choice caption='Off' tag='m0'/><Choice caption='Slow' tag='m1'/><Choice caption='Faster' tag='m2'/>", true},
             {L"<Choice caption='Off' tag='m0'/><Choice caption='Slow' tag='m1'/><Choice caption='Faster' tag='m3'/>", true},
             {L"<Choice caption='Off' tag='m0'/><Choice caption='Slow' tag='m1'/>", true},
             {L"<Choice caption='Off' tag='m0'/><Choice caption='Slow' tag='m1'/>", false}}) {
        Data(combo, std::wstring(L"<ControlData tag='mode' value='m1'><ChoiceCollection>") + c.choices + L"</ChoiceCollection></ControlData>");
        EXPECT_EQ(fills + (c.refill ? 1 : 0), combo->GetFillCount()) << c.choices;
        fills = combo->GetFillCount();
    }
    EXPECT_EQ(2, SendMessageW(combo->m_hWnd, CB_GETCOUNT, 0, 0));
    // The value 'm1' came with every case, so the second entry is still selected after the
    // refills.
    EXPECT_EQ(1, SendMessageW(combo->m_hWnd, CB_GETCURSEL, 0, 0));
    EXPECT_TRUE(m_controller.events.empty()) << "applying data raises no event";
}

// The field keeps the layout's width: its open list is as wide as the
// longest choice, and a choice the field cuts short is its tooltip.
TEST_F(ChoiceControls, ComboShowsALongChoiceWholeInItsListAndAsItsTooltip)
{
    const std::wstring longest = L"Characteristic over two points of the sensor";
    auto* combo = Make<CFdtComboBoxControl>(L"<FdtComboBoxControl controlId='41' tag='mode'><ChoiceCollection>"
                                            L"<Choice caption='Off' tag='m0'/><Choice caption='" + longest + L"' tag='m1'/>"
                                            L"</ChoiceCollection></FdtComboBoxControl>");
    ASSERT_NE(nullptr, combo);
    HDC dc = GetDC(combo->m_hWnd);
    // Text is measured with the font selected into the device context, so the combo's own font has
    // to go in first or the extent would belong to another font.
    SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(combo->m_hWnd, WM_GETFONT, 0, 0)));
    SIZE extent{};
    GetTextExtentPoint32W(dc, longest.c_str(), static_cast<int>(longest.size()), &extent);
    ReleaseDC(combo->m_hWnd, dc);
    RECT field{};
    GetWindowRect(combo->m_hWnd, &field);
    EXPECT_EQ(150, field.right - field.left) << "the field keeps its width";
    // The bound adds a scroll bar's width to the text, so the longest caption stays whole even
    // beside a scroll bar.
    EXPECT_GT(SendMessageW(combo->m_hWnd, CB_GETDROPPEDWIDTH, 0, 0), extent.cx + GetSystemMetrics(SM_CXVSCROLL));
    Data(combo, L"<ControlData tag='mode' value='m1'/>");
    EXPECT_EQ(longest, m_view->tooltips[combo->m_hWnd]);
    Data(combo, L"<ControlData tag='mode' value='m0'/>");
    // Asked with count, because operator[] would itself add an entry for the window.
    EXPECT_EQ(0u, m_view->tooltips.count(combo->m_hWnd)) << "a choice that fits needs none";
    // The user's pick as well.
    SetFocus(combo->m_hWnd);
    // 'Off' at index 0 is selected, so one step down lands on the long caption.
    uitest::Press(VK_DOWN);
    EXPECT_EQ(longest, m_view->tooltips[combo->m_hWnd]);
}

TEST_F(ChoiceControls, ComboSelectsByTagAndRaisesThePick)
{
    auto* combo = Make<CFdtComboBoxControl>(kCombo);
    Data(combo, L"<ControlData tag='mode' value='m2' available='0'/>");
    EXPECT_EQ(2, SendMessageW(combo->m_hWnd, CB_GETCURSEL, 0, 0)) << "the value applies while not available";
    EXPECT_EQ(ControlStatusNotAvailable, combo->GetStatus());
    // A tag that no choice has clears the selection in both the window and the choice collection,
    // rather than keeping 'm2', and it raises no event.
    Data(combo, L"<ControlData tag='mode' value='nothing'/>");
    EXPECT_EQ(-1, SendMessageW(combo->m_hWnd, CB_GETCURSEL, 0, 0));
    EXPECT_EQ(-1, combo->GetChoices().GetSelectedIndex());
    EXPECT_TRUE(m_controller.events.empty());

    SetFocus(combo->m_hWnd);
    // With nothing selected, the first step down lands on index 0, which is why the event carries
    // 'm0'.
    uitest::Press(VK_DOWN);
    ASSERT_EQ(1u, m_controller.events.size());
    EXPECT_EQ(7, m_controller.events[0].kind);
    EXPECT_EQ(L"mode", m_controller.events[0].tag);
    EXPECT_EQ(L"m0", m_controller.events[0].value);
    EXPECT_EQ(0, m_controller.events[0].index);

    // With the refusal set, the step from 'm0' to 'm1' puts the field into the invalid status.
    m_controller.refuseWith = L"Not now";
    uitest::Press(VK_DOWN);
    EXPECT_EQ(ControlStatusInvalid, combo->GetStatus());
}

// An entry stepped to with the keys or the wheel is told from one picked in
// the open list: the person is still choosing, and the focus stays.
TEST_F(ChoiceControls, ComboTellsAnEntrySteppedToFromOnePicked)
{
    auto* combo = Make<CFdtComboBoxControl>(kCombo);
    Data(combo, L"<ControlData tag='mode' value='m0'/>");
    SetFocus(combo->m_hWnd);
    // The key order makes each press move the selection: from index 0 the steps go to 1, 0, 2 and
    // 0. Starting with VK_UP at index 0 would have nowhere to go, and the count of five below
    // would not hold.
    for (BYTE key : {VK_DOWN, VK_UP, VK_END, VK_HOME})
        uitest::Press(key);
    // The wheel distance sits in the high word; a negative one turns towards the user and steps
    // down, here from index 0 to 1. That is the fifth event.
    SendMessageW(combo->m_hWnd, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 0);
    ASSERT_EQ(5u, m_controller.events.size());
    for (const Recorded& e : m_controller.events)
        EXPECT_TRUE(e.stepped) << platform::ToUtf8(e.value);

    // A click opens the list, a click on its last row picks it.
    m_controller.events.clear();
    RECT field{};
    GetClientRect(combo->m_hWnd, &field);
    Click(combo->m_hWnd, field.right - 5, field.bottom / 2);
    ASSERT_TRUE(SendMessageW(combo->m_hWnd, CB_GETDROPPEDSTATE, 0, 0));
    const int row = static_cast<int>(SendMessageW(combo->m_hWnd, CB_GETITEMHEIGHT, 0, 0));
    // The list's rows continue below the field in the combo's client coordinates. Two full rows
    // and a half reach the middle of index 2; with rows 16 high that is 40 below the field. The
    // wheel left index 1 selected, so this pick is a change.
    Click(combo->m_hWnd, field.right / 2, field.bottom + 2 * row + row / 2);
    ASSERT_EQ(1u, m_controller.events.size());
    EXPECT_EQ(L"m2", m_controller.events[0].value);
    EXPECT_FALSE(m_controller.events[0].stepped);
}

TEST_F(ChoiceControls, ComboOpensSevenFieldHeightsTall)
{
    std::wstring choices;
    // Twenty entries are more than seven field heights can show, so the height below is the limit
    // and not the list's natural size.
    for (int i = 0; i < 20; ++i)
        choices += L"<Choice caption='Entry " + std::to_wstring(i) + L"' tag='e" + std::to_wstring(i) + L"'/>";
    auto* combo = Make<CFdtComboBoxControl>(L"<FdtComboBoxControl controlId='41' tag='c'><ChoiceCollection>" + choices +
                                            L"</ChoiceCollection></FdtComboBoxControl>");
    RECT r{};
    GetWindowRect(combo->m_hWnd, &r);
    int field = r.bottom - r.top;
    Click(combo->m_hWnd, 20, 5);
    RECT dropped{};
    SendMessageW(combo->m_hWnd, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
    // The dropped rectangle includes the field itself: a field 20 high gives 140 in total, 120 of
    // it for the list.
    EXPECT_EQ(7 * field, dropped.bottom - dropped.top);
}

// A box is ticked only when all bits of its mask are in the value. With 6, mask 1 gives 0 and
// stays clear, while masks 2 and 6 are found whole.
TEST_F(ChoiceControls, BitMasksAgainstTheValue)
{
    auto* bits = Make<CFdtBitEnumeratedControl>(
        L"<FdtBitEnumeratedControl controlId='50' tag='flags' label='Flags'><BitEnumerator value='1' label='One'/>"
        L"<BitEnumerator value='2' label='Two'/><BitEnumerator value='6' label='Two and four' tooltip='Both'/></FdtBitEnumeratedControl>");
    ASSERT_NE(nullptr, bits);
    auto box = [&](std::size_t i) { return bits->GetEnumerators().GetAt(i).GetCheckBox(); };
    Data(bits, L"<ControlData tag='flags' value='6'/>");
    EXPECT_FALSE(box(0)->IsChecked());
    EXPECT_TRUE(box(1)->IsChecked());
    EXPECT_TRUE(box(2)->IsChecked());
    EXPECT_EQ(L"Both", m_view->tooltips[box(2)->m_hWnd]);
    EXPECT_TRUE(m_controller.events.empty());

    // Clearing box 2 gives 4; box 6 keeps its tick until the next data.
    Click(box(1)->m_hWnd, 5, 5);
    ASSERT_EQ(1u, m_controller.events.size());
    EXPECT_EQ(9, m_controller.events[0].kind);
    // The click takes the box's bits out of the value: 6 without 2 leaves 4.
    EXPECT_EQ(4u, m_controller.events[0].bits);
    EXPECT_EQ(4u, bits->GetValue());
    EXPECT_TRUE(box(2)->IsChecked());
    // The boxes are worked out again from the value: 4 holds only part of mask 6, so that box
    // loses its tick.
    bits->UpdateChecks();
    EXPECT_FALSE(box(2)->IsChecked());

    // Unreadable values leave value and boxes alone; not available clears.
    for (const wchar_t* bad : {L"-6", L"", L"6x"}) {
        // The value is still 4 from the click, so taking just the leading digit of '6x' would show
        // up as 6.
        Data(bits, std::wstring(L"<ControlData tag='flags' value='") + bad + L"'/>");
        EXPECT_EQ(4u, bits->GetValue()) << bad;
    }
    // Unlike the combo box, this control does not take the value while not available: 3 would have
    // ticked mask 2, yet value and box end up cleared.
    Data(bits, L"<ControlData tag='flags' value='3' available='0'/>");
    EXPECT_EQ(0u, bits->GetValue());
    EXPECT_FALSE(box(1)->IsChecked());

    // The flag's text becomes the tooltip of the status icon. The next data without the flag
    // brings the status back to normal, so the mark does not outlive the data that set it.
    Data(bits, L"<ControlData tag='flags' value='1' inconsistentFlag='Bits disagree'/>");
    EXPECT_EQ(ControlStatusInvalid, bits->GetStatus());
    EXPECT_EQ(L"Bits disagree", m_view->tooltips[bits->GetStatusIconWindow()]);
    Data(bits, L"<ControlData tag='flags' value='1'/>");
    EXPECT_EQ(ControlStatusNormal, bits->GetStatus());

    // Disabled: empty, disabled boxes beside their labels as plain text.
    Data(bits, L"<ControlData tag='flags' value='1' enabled='0'/>");
    EXPECT_FALSE(IsWindowEnabled(box(0)->m_hWnd));
    EXPECT_EQ(L"", uitest::Text(box(0)->m_hWnd));
    EXPECT_TRUE(IsWindowVisible(box(0)->GetCaptionWindow()));
    EXPECT_EQ(L"One", uitest::Text(box(0)->GetCaptionWindow()));
}

TEST_F(ChoiceControls, OptionGroupSelectsItsFirstChoiceAndRaisesOnlyChanges)
{
    auto* options = Make<CFdtOptionControl>(
        L"<FdtOptionControl controlId='60' tag='o' horizontal='1' itemsEachLine='3'><Choice caption='A' tag='a'/>"
        L"<Choice caption='B' tag='b'/><Choice caption='C' tag='c'/><Choice caption='D' tag='d'/></FdtOptionControl>");
    ASSERT_NE(nullptr, options);
    RECT first{}, third{}, fourth{};
    GetWindowRect(options->GetButton(0)->m_hWnd, &first);
    GetWindowRect(options->GetButton(2)->m_hWnd, &third);
    GetWindowRect(options->GetButton(3)->m_hWnd, &fourth);
    EXPECT_EQ(first.top, third.top);
    EXPECT_EQ(first.left, fourth.left) << "the fourth choice starts the second line";
    // The second line of buttons starts 26 below the first.
    EXPECT_EQ(first.top + 26, fourth.top);

    // Data without a value selects the first choice. The empty event list checked after the next
    // click also shows that this selection raised nothing.
    Data(options, L"<ControlData tag='o'/>");
    EXPECT_TRUE(options->GetButton(0)->IsChecked());
    Click(options->GetButton(0)->m_hWnd, 5, 5);
    EXPECT_TRUE(m_controller.events.empty()) << "the selected choice again";
    Click(options->GetButton(2)->m_hWnd, 5, 5);
    ASSERT_EQ(1u, m_controller.events.size());
    EXPECT_EQ(13, m_controller.events[0].kind);
    EXPECT_EQ(L"c", m_controller.events[0].value);
}

// The validator allows at most 7. Ticking mask 8 on top of 1 gives 9, which is still raised to the
// controller but marked as not valid, and the field turns invalid.
TEST_F(ChoiceControls, BitValidatorJudgesEachChangeWithoutStoppingIt)
{
    auto* bits = Make<CFdtBitEnumeratedControl>(L"<FdtBitEnumeratedControl controlId='51' tag='f'><BitEnumerator value='1' label='A'/>"
                                                L"<BitEnumerator value='8' label='B'/></FdtBitEnumeratedControl>");
    Data(bits, L"<ControlData tag='f' value='1'><Validator type='numericRange' max='7'/></ControlData>");
    EXPECT_EQ(ControlStatusNormal, bits->GetStatus());
    uitest::Click(bits->GetEnumerators().GetAt(1).GetCheckBox()->m_hWnd, 5, 5);
    ASSERT_EQ(1u, m_controller.events.size());
    EXPECT_EQ(9u, m_controller.events[0].bits);
    EXPECT_FALSE(m_controller.events[0].valid);
    EXPECT_EQ(ControlStatusInvalid, bits->GetStatus());
    // The validator names no minimum, so the message shows the lowest signed 64-bit number as the
    // lower bound.
    EXPECT_EQ(L"Numeric value must be within -9223372036854775808 and 7", m_view->tooltips[bits->GetStatusIconWindow()]);
}

} // namespace
