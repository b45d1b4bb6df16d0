// A DTM's message in the live window: a dialog over the control with the
// message's title, text and button set, drawn into the window's picture; the
// control takes no input meanwhile, and a click on a button is the answer.
#include "frame/DialogScript.h"
#include "frame/MessageDialog.h"

#include "platform/base/text.h"
#include "platform/kernel/window.h"
#include "platform/ui/dialogloop.h"
#include "platform/ui/render.h"
#include "platform/ui/wingdi.h"
#include "platform/ui/winuser.h"
#include "tests/ui/uitest.h"

#include <gtest/gtest.h>

namespace {

// Makes a visible window at (0,0) with no caption or menu. The host is a popup without a frame, so
// screen coordinates inside it are also coordinates in its picture, which the pixel checks count
// on. A WS_CHILD style needs a parent.
HWND Window(HWND parent, DWORD style, int width, int height)
{
    // A static initializer runs once per process, so the class is registered on the first call
    // only; registering the same name again would fail.
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &DefWindowProcW;
        wc.lpszClassName = L"MessageDialogTestWindow";
        // Painted whole, as a control's page is.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_WINDOW + 1));
        return RegisterClassExW(&wc) != 0;
    }();
    (void)registered;
    return CreateWindowExW(0, L"MessageDialogTestWindow", L"", style | WS_VISIBLE, 0, 0, width, height, parent, nullptr, nullptr, nullptr);
}

TEST(MessageDialog, ShowsTheMessageOverTheControlAndAClickOnAButtonAnswers)
{
    // The control fills the whole host, so a dialog drawn beneath it would not show in the picture
    // at all.
    HWND host = Window(nullptr, WS_POPUP, 600, 400);
    HWND control = Window(host, WS_CHILD, 600, 400);
    ASSERT_TRUE(host && control);
    const frame::DialogScript::Message message = frame::DialogScript::Read(
        L"<FDT xmlns='x-schema:FDTUserMessageSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><FDTUserMessage "
        L"messageType='messageQuestion' messageButtons='buttonsYesNoCancel' messageDefault='buttonNo' title='Bus scan'>"
        L"<TextLine fdt:string='Replace the sensors found before?'/><TextLine fdt:string='Their settings stay in them.'/>"
        L"</FDTUserMessage></FDT>");
    {
        // The inner block bounds the dialog's life: the control is disabled while it exists, and
        // the checks after the block need it destroyed.
        frame::MessageDialog dialog(host, control, message);
        EXPECT_FALSE(IsWindowEnabled(control));
        EXPECT_TRUE(dialog.Pressed().empty());
        const std::wstring dump = platform::ui::DumpWindowTree(host);
        // The two text lines share one window, and their break shows in the dump as U+FFFD. The
        // button named by messageDefault is the one marked as default.
        for (const wchar_t* text : {L"\"Bus scan\"", L"\"Replace the sensors found before?\uFFFDTheir settings stay in them.\"", L"\"Yes\"",
                                    L"default \"No\"", L"\"Cancel\""})
            EXPECT_NE(dump.find(text), std::wstring::npos) << text << "\n" << platform::ToUtf8(dump);

        // It lies over the control in the window's picture, which the
        // control, made before it, paints whole: its title band and the
        // title in it, its buttons.
        RECT band{};
        GetWindowRect(dialog.Window(), &band);
        int width = 0, height = 0;
        const std::vector<std::uint32_t> pixels = platform::ui::RenderWindowPixels(host, width, height);
        ASSERT_EQ(width, 600);
        // A COLORREF holds red in its lowest byte, a pixel holds blue there under a full alpha:
        // RGB(1,2,3) is 0x00030201 and becomes 0xFF010203.
        const auto rgb = [](COLORREF c) { return 0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); };
        // Pixels lie row by row, 600 to a row, so (5,2) is element 1205. The width has to be
        // asserted first for this to hold.
        const auto at = [&](LONG x, LONG y) { return pixels[static_cast<std::size_t>(y) * 600 + static_cast<std::size_t>(x)]; };
        // The sampled patch is 66 by 20, or 1320 pixels, and each adds to exactly one of the two
        // counts.
        int caption = 0, title = 0;
        for (LONG x = band.left + 14; x < band.left + 80; ++x)
            for (LONG y = band.top + 2; y < band.top + 22; ++y) {
                caption += at(x, y) == rgb(GetSysColor(COLOR_ACTIVECAPTION));
                title += at(x, y) != rgb(GetSysColor(COLOR_ACTIVECAPTION));
            }
        // More than 660 pixels must have the caption colour, while the title needs at least 21 of
        // another, so neither a bare band nor an unpainted one passes.
        EXPECT_GT(caption, 66 * 20 / 2) << "no title band";
        EXPECT_GT(title, 20) << "no title drawn in the band";
        RECT cancel{};
        // With Yes, No and Cancel offered, 101 is the second button and 102 the third.
        GetWindowRect(GetDlgItem(dialog.Window(), 102), &cancel);
        EXPECT_EQ(at(cancel.left + 4, cancel.top + 4), rgb(GetSysColor(COLOR_BTNFACE)));

        HWND no = GetDlgItem(dialog.Window(), 101);
        RECT size{};
        GetClientRect(no, &size);
        // A client rectangle starts at (0,0), so half its right and bottom is the button's middle.
        uitest::Click(no, size.right / 2, size.bottom / 2);
        // The answer is the button's name from the message, not its caption, and was empty until
        // the click.
        EXPECT_EQ(dialog.Pressed(), L"buttonNo");
    }
    EXPECT_TRUE(IsWindowEnabled(control));
    EXPECT_EQ(platform::ui::DumpWindowTree(host).find(L"Bus scan"), std::wstring::npos);
    // Destroying the host takes its child control with it.
    DestroyWindow(host);
}

TEST(MessageDialog, ButtonsOfEachSet)
{
    // An empty set name counts as a lone OK button. The order matters too, since the vectors are
    // compared element by element.
    const struct {
        const wchar_t* set;
        std::vector<std::wstring> buttons;
    } cases[] = {
        {L"buttonsOk", {L"buttonOk"}},
        {L"", {L"buttonOk"}},
        {L"buttonsOkCancel", {L"buttonOk", L"buttonCancel"}},
        {L"buttonsYesNo", {L"buttonYes", L"buttonNo"}},
        {L"buttonsAbortRetryIgnore", {L"buttonAbort", L"buttonRetry", L"buttonIgnore"}},
        {L"buttonsRetryCancel", {L"buttonRetry", L"buttonCancel"}},
    };
    for (const auto& c : cases) {
        const auto message = frame::DialogScript::Read(
            std::wstring(L"<FDT xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><FDTUserMessage messageButtons='") + c.set +
            L"' title='t'><TextLine fdt:string='x'/></FDTUserMessage></FDT>");
        EXPECT_EQ(message.buttons, c.buttons) << c.set;
    }
    EXPECT_EQ(frame::MessageDialog::Caption(L"buttonIgnore"), L"Ignore");
}

// The keys as a message box takes them, through the loop that passes the
// dialog's messages to IsDialogMessageW: Enter presses the focused button
// (the default one first), Tab and Shift+Tab move between the buttons,
// Escape presses the one that backs out, and none where the set has none.
TEST(MessageDialog, KeysWorkItsButtons)
{
    HWND host = Window(nullptr, WS_POPUP, 600, 400);
    HWND control = Window(host, WS_CHILD, 600, 400);
    ASSERT_TRUE(host && control);
    struct Key {
        BYTE vk;
        bool shift;
    };
    const Key enter{VK_RETURN, false}, escape{VK_ESCAPE, false}, tab{VK_TAB, false}, backTab{VK_TAB, true};
    // With No as the default among Yes, No and Cancel, one Tab reaches Cancel and a second wraps
    // to Yes. An empty expected answer means the key pressed nothing.
    const struct {
        const char* name;
        const wchar_t* set;
        const wchar_t* defaultButton;
        std::vector<Key> keys;
        const wchar_t* pressed;
    } cases[] = {
        {"Enter presses the default", L"buttonsYesNoCancel", L"buttonNo", {enter}, L"buttonNo"},
        {"Tab moves on", L"buttonsYesNoCancel", L"buttonNo", {tab, enter}, L"buttonCancel"},
        {"Tab wraps round", L"buttonsYesNoCancel", L"buttonNo", {tab, tab, enter}, L"buttonYes"},
        {"Shift+Tab moves back", L"buttonsYesNoCancel", L"buttonNo", {backTab, enter}, L"buttonYes"},
        {"Escape cancels", L"buttonsYesNoCancel", L"buttonYes", {escape}, L"buttonCancel"},
        {"Escape says no", L"buttonsYesNo", L"buttonYes", {escape}, L"buttonNo"},
        {"Escape closes a message that only tells", L"buttonsOk", L"", {escape}, L"buttonOk"},
        {"Escape leaves the choice of abort, retry or ignore", L"buttonsAbortRetryIgnore", L"buttonRetry", {escape}, L""},
        {"the first button is the default when none is named", L"buttonsRetryCancel", L"", {enter}, L"buttonRetry"},
        {"and when the named one is not offered", L"buttonsOk", L"buttonAbort", {enter}, L"buttonOk"},
    };
    // Each case gets a new dialog over the same control, destroyed at the end of the pass, so
    // neither focus nor answer carries over.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A case without a default still writes the attribute, with an empty value.
        const auto message = frame::DialogScript::Read(
            std::wstring(L"<FDT xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><FDTUserMessage messageButtons='") + c.set + L"' messageDefault='" +
            c.defaultButton + L"' title='t'><TextLine fdt:string='x'/></FDTUserMessage></FDT>");
        frame::MessageDialog dialog(host, control, message);
        for (const Key& key : c.keys) {
            // Shift goes down before the key and comes up after it, so the Tab falls between the
            // two.
            if (key.shift)
                platform::ui::KeyInput(VK_SHIFT, true);
            platform::ui::KeyInput(key.vk, true);
            platform::ui::KeyInput(key.vk, false);
            if (key.shift)
                platform::ui::KeyInput(VK_SHIFT, false);
            // Messages are worked off after every key, so a Tab has moved the focus before the
            // Enter that follows is sent.
            platform::ui::PumpDialogMessages(dialog.Window());
        }
        EXPECT_EQ(dialog.Pressed(), c.pressed);
    }
    DestroyWindow(host);
}

} // namespace
