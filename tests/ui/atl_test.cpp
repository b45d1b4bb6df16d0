/*
 * Tests the platform's ATL window classes, its common controls library and its shell calls. In the
 * window test, messages pass through the maps of a host and a superclassed button, and the
 * handlers add lines to one shared list whose order is then checked. The dialog test builds its
 * template in memory and follows a number from DoModal to EndDialog. The shell test reads back the
 * request that ShellExecuteW left behind.
 */
#include "platform/ui/atlui.h"
#include "platform/ui/shell.h"

#include "platform/com/hresult.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The list outlives a test, so a test clears it before the steps whose events it compares.
std::vector<std::string>& Events()
{
    static std::vector<std::string> e;
    return e;
}

// A push button of our own class, built on "Button": it sees its own
// clicks again when the parent reflects them.
class ReflectingButton : public CWindowImpl<ReflectingButton> {
public:
    DECLARE_WND_SUPERCLASS(L"ZelTestReflectingButton", L"Button")
    BEGIN_MSG_MAP(ReflectingButton)
        REFLECTED_COMMAND_CODE_HANDLER(BN_CLICKED, OnReflectedClick)
        DEFAULT_REFLECTION_HANDLER()
    END_MSG_MAP()
    LRESULT OnReflectedClick(WORD, WORD id, HWND, BOOL&)
    {
        Events().push_back("reflected click " + std::to_string(id));
        return 0;
    }
};

class Host : public CWindowImpl<Host, CWindow, CNullTraits> {
public:
    // The 1 sends the edit's messages to the ALT_MSG_MAP(1) part of the host's map, apart from the
    // host's own messages.
    Host() : m_edit(L"Edit", this, 1) {}
    BEGIN_MSG_MAP(Host)
        COMMAND_HANDLER(7, BN_CLICKED, OnClick)
        REFLECT_NOTIFICATIONS()
    ALT_MSG_MAP(1)
        MESSAGE_HANDLER(WM_CHAR, OnEditChar)
    END_MSG_MAP()
    LRESULT OnClick(WORD, WORD, HWND, BOOL& handled)
    {
        Events().push_back("parent click");
        handled = FALSE; // on to the reflection
        return 0;
    }
    LRESULT OnEditChar(UINT, WPARAM wParam, LPARAM, BOOL& handled)
    {
        Events().push_back(std::string("edit char ") + static_cast<char>(wParam));
        handled = wParam == 'x'; // 'x' is eaten, the rest reaches the edit
        return 0;
    }
    CContainedWindow m_edit;
};

TEST(Atl, SuperclassReflectionAndContainedWindows)
{
    Events().clear();
    Host host;
    ASSERT_TRUE(host.Create(nullptr, RECT{0, 0, 200, 100}, L"host", WS_POPUP));
    ReflectingButton button;
    ASSERT_TRUE(button.Create(host, RECT{0, 0, 50, 20}, L"Go", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 7));
    EXPECT_EQ(button.SendMessage(WM_GETDLGCODE), DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON); // the original class answers
    // The click reaches the host first as a WM_COMMAND with the button's id 7. Its handler leaves
    // it unhandled, so REFLECT_NOTIFICATIONS sends it back to the button, which gives the order
    // checked below.
    button.SendMessage(BM_CLICK);
    EXPECT_EQ(Events(), (std::vector<std::string>{"parent click", "reflected click 7"}));

    Events().clear();
    ASSERT_TRUE(host.m_edit.Create(host, RECT{0, 30, 100, 50}, L"", WS_CHILD | WS_VISIBLE, 0, 8));
    host.m_edit.SendMessage(WM_CHAR, 'x');
    host.m_edit.SendMessage(WM_CHAR, 'y');
    wchar_t text[8];
    // Both characters pass the host's handler, but the edit itself receives only the 'y'.
    host.m_edit.GetWindowText(text, 8);
    EXPECT_STREQ(text, L"y");
    EXPECT_EQ(Events(), (std::vector<std::string>{"edit char x", "edit char y"}));
    // The windows go while the C++ objects behind their message maps still live.
    host.DestroyWindow();
}

class OkDialog : public CDialogImpl<OkDialog> {
public:
    // CDialogImpl finds its template by this number, so it must match the 300 under which the test
    // adds one.
    enum { IDD = 300 };
    BEGIN_MSG_MAP(OkDialog)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInit)
        COMMAND_ID_HANDLER(IDOK, OnOk)
    END_MSG_MAP()
    LRESULT OnInit(UINT, WPARAM, LPARAM init, BOOL&)
    {
        m_init = static_cast<int>(init);
        // Posted, not sent, so the dialog ends from its modal loop after OnInit has returned.
        PostMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED));
        return TRUE;
    }
    LRESULT OnOk(WORD, WORD, HWND, BOOL&)
    {
        EndDialog(m_init + 1);
        return 0;
    }
    int m_init = 0;
};

TEST(Atl, DialogFromTheModulesTemplateRunsModally)
{
    DLGTEMPLATEW t;
    t.style = WS_POPUP | WS_CAPTION;
    t.cx = 100, t.cy = 40;
    DLGITEMTEMPLATEW ok;
    ok.className = L"Button";
    ok.text = L"OK";
    ok.id = IDOK;
    ok.style = WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON;
    ok.x = 10, ok.y = 10, ok.cx = 40, ok.cy = 14;
    t.items.push_back(ok);
    platform::ModuleResources(platform::ThisModuleInstance())->AddDialog(platform::ResourceKey::From(MAKEINTRESOURCEW(300)), t);
    OkDialog dialog;
    // The 41 arrives as the init parameter, is kept in m_init, and OnOk ends the dialog with 41 +
    // 1.
    EXPECT_EQ(dialog.DoModal(nullptr, 41), 42);
    EXPECT_FALSE(dialog.IsWindow());
}

TEST(Shell, CommonControlsAnswerVersionSixAndLinksAreRecorded)
{
    HMODULE comctl = LoadLibraryW(L"comctl32.dll");
    ASSERT_NE(comctl, nullptr);
    // The module must be found whatever the case of its name and without its ".dll".
    EXPECT_EQ(GetModuleHandleW(L"COMCTL32"), comctl);
    auto version = reinterpret_cast<DLLGETVERSIONPROC>(GetProcAddress(comctl, "DllGetVersion"));
    ASSERT_NE(version, nullptr);
    // The first member holds the structure's size, which a caller of DllGetVersion must fill in
    // beforehand.
    DLLVERSIONINFO info{sizeof(info), 0, 0, 0, 0};
    EXPECT_EQ(version(&info), S_OK);
    EXPECT_EQ(info.dwMajorVersion, 6u);
    EXPECT_EQ(info.dwMinorVersion, 0u);
    EXPECT_EQ(GetProcAddress(comctl, "InitCommonControlsEx"), nullptr);

    // Requests recorded earlier would upset the count of one below.
    platform::ui::ClearShellRequests();
    // ShellExecuteW reports success by a value above 32, not by a real handle.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(ShellExecuteW(nullptr, L"open", L"https://example.invalid/", nullptr, nullptr, SW_SHOWNORMAL)), 33u);
    ASSERT_EQ(platform::ui::ShellRequests().size(), 1u);
    EXPECT_EQ(platform::ui::ShellRequests()[0].file, L"https://example.invalid/");
}

} // namespace
