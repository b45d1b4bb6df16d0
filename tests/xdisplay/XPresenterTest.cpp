// The live X window of a platform window: its picture, a click on a button,
// typed text, the title, and the window manager's close.
#include "XDisplay.h"

#include "frame/XPresenter.h"

#include "platform/base/text.h"
#include "platform/ui/render.h"

#include <chrono>
#include <filesystem>
#include <iterator>

#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using xdisplay::Child;
using xdisplay::Deadline;

// Passed to Run as the wait between looks at the predicate, so that a change that brings no
// message or X event, such as a child process ending, is noticed within about 10 ms.
constexpr DWORD kRecheckMs = 10;
// Given to CreateWindowExW in the menu parameter, which is the control id for a WS_CHILD window.
// The button's id comes back in the low word of WM_COMMAND's wParam; the edit's shows in the dump
// as #101.
constexpr int kButtonId = 100;
constexpr int kEditId = 101;
// Global because a window procedure is a plain function without access to the fixture; SetUp
// empties it, so clicks of one test don't count in the next.
std::vector<int> g_commands;

LRESULT CALLBACK TestWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The high word is the notification code. Edit notifications such as EN_CHANGE arrive as
    // WM_COMMAND too but with another code, so typing adds nothing here.
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED)
        g_commands.push_back(LOWORD(wParam));
    return DefWindowProcW(window, message, wParam, lParam);
}

class XPresenterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Returns from SetUp on a skip or failure; the handles and the presenter then stay null,
        // and TearDown still runs.
        REQUIRE_X_DISPLAY();
        platform::ui::ResetInputState();
        g_commands.clear();
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &TestWindowProc;
        wc.lpszClassName = L"XPresenterTestWindow";
        // The result is not looked at, since each test registers the class again; whether the
        // class is usable shows in the assertion on the window below.
        RegisterClassExW(&wc);
        // WS_POPUP without a border has no frame, so the window is exactly as large as its
        // picture, 320x160, and a child's position is also its place in the picture.
        window = CreateWindowExW(0, L"XPresenterTestWindow", L"Test", WS_POPUP | WS_VISIBLE, 50, 40, 320, 160, nullptr, nullptr,
                                 nullptr, nullptr);
        button = CreateWindowExW(0, L"Button", L"Apply", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 20, 20, 100, 28, window,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(kButtonId)), nullptr, nullptr);
        edit = CreateWindowExW(WS_EX_CLIENTEDGE, L"Edit", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 20, 80, 200, 24,
                               window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kEditId)), nullptr, nullptr);
        ASSERT_TRUE(window && button && edit);
        // The process id keeps test processes running at the same time from sharing one dump file.
        dumpPath = (std::filesystem::temp_directory_path() / ("xpresenter-dump-" + std::to_string(getpid()) + ".txt")).string();
        // Has to be set before Connect and is taken away right after it: the presenter goes on
        // writing the dump with the variable unset.
        setenv("ZEL_GUI_DUMP", dumpPath.c_str(), 1);
        std::string why;
        presenter = frame::XPresenter::Connect(why);
        unsetenv("ZEL_GUI_DUMP");
        ASSERT_TRUE(presenter) << why;
    }
    void TearDown() override
    {
        // The presenter goes first, while the window it was given by Show still exists, and before
        // its dump file is removed.
        presenter.reset();
        std::filesystem::remove(dumpPath);
        if (window)
            DestroyWindow(window);
    }

    // The centre of a child in X window coordinates.
    POINT CentreOf(HWND child) const
    {
        // Both rectangles are in screen coordinates. The button covers 70,60 to 170,88 and the
        // window starts at 50,40, so the centre 120,74 becomes 70,34.
        RECT top{}, r{};
        GetWindowRect(window, &top);
        GetWindowRect(child, &r);
        return POINT{(r.left + r.right) / 2 - top.left, (r.top + r.bottom) / 2 - top.top};
    }
    std::string Id() const { return std::to_string(presenter->XWindowId()); }
    // Runs the presenter until the state is reached; false when it was not
    // reached in time. The state may change without a message or an X event
    // (a program ending), so it is looked at every few milliseconds too.
    bool RunUntil(const std::function<bool()>& state)
    {
        Deadline deadline;
        presenter->Run([&] { return state() || deadline.Passed(); }, kRecheckMs);
        // Run ends on the state or on the deadline; asking once more tells the two apart. The
        // state is therefore evaluated repeatedly and must bear that.
        return state();
    }
    bool Click(HWND child)
    {
        // xdotool runs in the background because the presenter has to keep handling X events
        // meanwhile. --sync waits for the pointer to arrive before the click. True means only that
        // xdotool succeeded; callers wait for the click's effect themselves.
        const POINT p = CentreOf(child);
        Child xdotool({"xdotool", "mousemove", "--sync", "--window", Id(), std::to_string(p.x), std::to_string(p.y), "click", "1"});
        return xdotool.Started() && RunUntil([&] { return xdotool.Ended(); }) && xdotool.ExitCode() == 0;
    }
    std::wstring EditText() const
    {
        wchar_t text[64] = {};
        GetWindowTextW(edit, text, 64);
        return text;
    }

    std::string Dump() const
    {
        // Read anew on each call, as the presenter rewrites it; a file not there yet gives an
        // empty string.
        std::ifstream file(dumpPath, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    std::string dumpPath;
    HWND window = nullptr, button = nullptr, edit = nullptr;
    std::unique_ptr<frame::XPresenter> presenter;
};

TEST_F(XPresenterTest, AClickPressesTheButtonTypedTextReachesTheEditAndClosingEndsTheLoop)
{
    bool closes = false;
    presenter->SetCloseHandler([&] { closes = true; });
    presenter->Show(window, L"Sensor - Page");
    ASSERT_TRUE(RunUntil([&] { return !presenter->Picture().empty(); }));
    int width = 0, height = 0;
    EXPECT_EQ(presenter->Picture(), platform::ui::RenderWindowPixels(window, width, height));
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 160);

    ASSERT_TRUE(Click(button));
    // xdotool may end before the presenter has handled the click, so the command is waited for
    // separately.
    EXPECT_TRUE(RunUntil([] { return !g_commands.empty(); }));
    EXPECT_EQ(g_commands, std::vector<int>{kButtonId});

    const std::vector<std::uint32_t> before = presenter->Picture();
    ASSERT_TRUE(Click(edit));
    // Two focuses are needed: the click gave it to the edit inside the window, and windowfocus
    // gives the X window the keyboard, which type sends its keys to.
    Child typing({"xdotool", "windowfocus", Id(), "type", "--delay", "40", "12.5"});
    ASSERT_TRUE(typing.Started());
    // Both parts matter: the last keys may still be on their way when xdotool ends, and ExitCode
    // stays -1 until Ended has collected the process.
    EXPECT_TRUE(RunUntil([&] { return typing.Ended() && EditText() == L"12.5"; })) << "the edit holds: " << EditText().size();
    EXPECT_EQ(typing.ExitCode(), 0);
    EXPECT_TRUE(RunUntil([&] { return presenter->Picture() != before; })) << "the typed text is shown";
    EXPECT_TRUE(RunUntil([&] { return Dump().find("Edit #101 (20,80 200x24) focus \"12.5\"") != std::string::npos; })) << Dump();

    // The window manager's close: WM_DELETE_WINDOW to the window.
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = presenter->XWindowId();
    close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    // With an empty event mask the event goes to the client that created the window, whatever
    // events it selected.
    XSendEvent(display, presenter->XWindowId(), False, NoEventMask, &close);
    // Xlib buffers requests; without the flush the event could stay in this connection while the
    // loop below runs only the presenter.
    XFlush(display);
    Deadline deadline;
    presenter->Run([&] { return presenter->Closed() || deadline.Passed(); }, kRecheckMs);
    XCloseDisplay(display);
    EXPECT_TRUE(presenter->Closed());
    EXPECT_TRUE(closes);
}

TEST_F(XPresenterTest, TheTreeIsDrawnAgainOnlyWhenAWindowWasInvalidated)
{
    // Static, since a lambda used as a window procedure can't capture. The test compares with an
    // earlier count and not with zero.
    static int paints = 0;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = [](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message != WM_PAINT)
            return DefWindowProcW(hwnd, message, wParam, lParam);
        ++paints;
        PAINTSTRUCT ps;
        // BeginPaint and EndPaint mark the window as valid; otherwise WM_PAINT would keep coming
        // and the count would grow while idle.
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    };
    wc.lpszClassName = L"XPresenterTestCounter";
    RegisterClassExW(&wc);
    HWND counter = CreateWindowExW(0, L"XPresenterTestCounter", L"", WS_CHILD | WS_VISIBLE, 240, 20, 40, 20, window, nullptr, nullptr, nullptr);
    ASSERT_TRUE(counter);
    presenter->Show(window, L"Sensor - Page");
    ASSERT_TRUE(RunUntil([&] { return !presenter->Picture().empty(); }));
    // Settles what the first drawing left pending, so the count below starts from an idle state.
    platform::ui::PumpMessages();
    presenter->Turn();

    // Idle for longer than any refresh by time would wait: nothing is drawn.
    const int drawn = paints;
    const auto idleUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(700);
    presenter->Run([&] { return std::chrono::steady_clock::now() >= idleUntil; }, 100);
    EXPECT_FALSE(presenter->Turn());
    EXPECT_EQ(paints, drawn);

    // A window invalidated: drawn again at the next turn.
    InvalidateRect(counter, nullptr, TRUE);
    // The result is not checked: the counter paints nothing visible, so only its count tells of
    // the redraw.
    presenter->Turn();
    EXPECT_GT(paints, drawn);
    // A change of what shows comes to the screen the same way.
    SetWindowTextW(edit, L"42");
    EXPECT_TRUE(presenter->Turn());
    int width = 0, height = 0;
    EXPECT_EQ(presenter->Picture(), platform::ui::RenderWindowPixels(window, width, height));
}

TEST_F(XPresenterTest, TheTitleIsSetOnTheXWindow)
{
    presenter->Show(window, L"Sensor 1 - Measurement");
    ASSERT_TRUE(RunUntil([&] { return !presenter->Picture().empty(); }));
    auto titleLine = [&] {
        const std::string dump = Dump();
        return dump.substr(0, dump.find('\n'));
    };
    // The title is the one given to Show, not the window's own text "Test"; #0 is the id of a
    // window created without a menu.
    EXPECT_EQ(titleLine(), "XPresenterTestWindow #0 (50,40 320x160) \"Sensor 1 - Measurement\"");
    presenter->SetTitle(L"Sensor 1 - Calibration \u00b5");
    // The dump tells the new title at once, though the picture is the same.
    EXPECT_EQ(titleLine(), "XPresenterTestWindow #0 (50,40 320x160) \"Sensor 1 - Calibration \xc2\xb5\"");
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    char* name = nullptr;
    ASSERT_TRUE(XFetchName(display, presenter->XWindowId(), &name));
    // WM_NAME holds Latin-1, where U+00B5 is the single byte b5; _NET_WM_NAME below holds UTF-8,
    // where it is c2 b5.
    EXPECT_STREQ(name, "Sensor 1 - Calibration \xb5");
    XFree(name);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* utf8 = nullptr;
    XGetWindowProperty(display, presenter->XWindowId(), XInternAtom(display, "_NET_WM_NAME", False), 0, 256, False,
                       XInternAtom(display, "UTF8_STRING", False), &type, &format, &count, &after, &utf8);
    ASSERT_NE(utf8, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(utf8), count), "Sensor 1 - Calibration \xc2\xb5");
    XFree(utf8);
    XCloseDisplay(display);

    // A test finds a program's window by the program's process id.
    Child search({"xdotool", "search", "--pid", std::to_string(getpid())});
    // xdotool compares --pid with the window's _NET_WM_PID property, so the presenter has to set
    // it to this process's id.
    ASSERT_TRUE(search.Started());
    EXPECT_TRUE(RunUntil([&] { return search.Ended(); }));
    EXPECT_EQ(search.ExitCode(), 0);
}

// The dump lists a dialog once: one made in the window's tree with the
// tree, one of its own after the tree.
TEST_F(XPresenterTest, TheDumpListsADialogOnceWhereverItIs)
{
    presenter->Show(window, L"Sensor - Page");
    ASSERT_TRUE(RunUntil([&] { return !presenter->Picture().empty(); }));
    auto times = [&](const std::string& text) {
        const std::string dump = Dump();
        int count = 0;
        for (std::size_t at = dump.find(text); at != std::string::npos; at = dump.find(text, at + 1))
            ++count;
        return count;
    };
    const struct {
        const wchar_t* text;
        DWORD style;
        HWND parent;
    } dialogs[] = {{L"A question in the tree", WS_CHILD | WS_VISIBLE, window}, {L"A question of its own", WS_POPUP | WS_VISIBLE, nullptr}};
    for (const auto& d : dialogs) {
        const std::string text = platform::ToUtf8(d.text);
        SCOPED_TRACE(text);
        HWND dialog = CreateWindowExW(0, L"Static", d.text, d.style, 60, 60, 200, 40, d.parent, nullptr, nullptr, nullptr);
        ASSERT_TRUE(dialog);
        presenter->SetDialog(dialog);
        // Waits for any listing and then checks the count, so a dialog listed twice fails at once
        // and not after the whole deadline.
        EXPECT_TRUE(RunUntil([&] { return times(text) > 0; })) << Dump();
        EXPECT_EQ(times(text), 1) << Dump();
        // The presenter lets go of the dialog before its handle is destroyed.
        presenter->SetDialog(nullptr);
        DestroyWindow(dialog);
    }
}

TEST_F(XPresenterTest, AWindowDestroyedFromOutsideCountsAsClosed)
{
    int closes = 0;
    presenter->SetCloseHandler([&] { ++closes; });
    presenter->Show(window, L"Sensor - Page");
    ASSERT_TRUE(RunUntil([&] { return !presenter->Picture().empty(); }));
    // windowclose destroys the X window directly, without the WM_DELETE_WINDOW request that the
    // first test sends.
    Child destroy({"xdotool", "windowclose", Id()});
    ASSERT_TRUE(destroy.Started());
    EXPECT_TRUE(RunUntil([&] { return destroy.Ended() && presenter->Closed(); }));
    // Counted, not just flagged, so that a close reported twice is noticed.
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(presenter->Turn()); // nothing left to draw into, and no X error ends the program
}

// Without the fixture, whose SetUp needs a display.
TEST(XPresenterWithoutDisplay, SaysSoInOneLine)
{
    const char* previous = std::getenv("DISPLAY");
    // Copied, because changing the environment may invalidate the pointer from getenv; previous is
    // later only tested for null, which keeps unset apart from empty.
    const std::string saved = previous ? previous : "";
    unsetenv("DISPLAY");
    std::string why;
    EXPECT_EQ(frame::XPresenter::Connect(why), nullptr);
    EXPECT_NE(why.find("No X display"), std::string::npos) << why;
    EXPECT_EQ(why.find('\n'), std::string::npos);
    setenv("DISPLAY", ":99999", 1);
    EXPECT_EQ(frame::XPresenter::Connect(why), nullptr);
    EXPECT_NE(why.find(":99999"), std::string::npos) << why;
    // Later tests in the same process may rely on DISPLAY.
    if (previous)
        setenv("DISPLAY", saved.c_str(), 1);
    else
        unsetenv("DISPLAY");
}

} // namespace
