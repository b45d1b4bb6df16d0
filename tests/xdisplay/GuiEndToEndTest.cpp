// fdtframe gui against the simulator on the virtual X display, worked from
// outside as a user works it: xdotool clicks and types into the X window,
// the title and the live window's dump (ZEL_GUI_DUMP) tell what it shows
// and where, the X server's own pixels what is on the screen there, the
// simulator's write log what reached the sensor, and the window manager's
// close ends the program.
#include "XDisplay.h"

#include "frame/DialogScript.h"
#include "frame/MessageDialog.h"
#include "tests/cli/BusCommands.h"
#include "tests/support/terminalprogram.h"

#include "platform/base/text.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/render.h"

#include <csignal>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <regex>
#include <sstream>
#include <thread>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using zeltest::BusCommands;

// One window of a dump, placed in the top-level window (the client edges
// of the windows are left out: a click aims at a centre).
struct Placed {
    std::string cls;
    std::string id;
    int x = 0, y = 0, width = 0, height = 0;
    std::string flags;
    std::string text;
    bool Disabled() const { return flags.find("disabled") != std::string::npos; }
    int CentreX() const { return x + width / 2; }
    int CentreY() const { return y + height / 2; }
};

std::vector<Placed> Windows(const std::string& dump)
{
    static const std::regex line(R"re(^( *)(\S+) #(\S+) \((-?\d+),(-?\d+) (\d+)x(\d+)\)(.*?) "(.*)"$)re");
    std::vector<Placed> windows;
    std::vector<std::pair<int, int>> origin; // by depth
    std::istringstream in(dump);
    std::string text;
    std::smatch m;
    while (std::getline(in, text)) {
        if (!std::regex_match(text, m, line))
            continue;
        const std::size_t depth = m[1].length() / 2;
        origin.resize(depth);
        const int x = (depth ? origin.back().first : 0) + std::stoi(m[4]);
        const int y = (depth ? origin.back().second : 0) + std::stoi(m[5]);
        origin.push_back({x, y});
        windows.push_back({m[2], m[3], x, y, std::stoi(m[6]), std::stoi(m[7]), m[8], m[9]});
    }
    return windows;
}

// The first window of the class (part of its name) and, when given, id or text.
std::optional<Placed> Find(const std::string& dump, const std::string& cls, const std::string& idOrText = "")
{
    for (const Placed& w : Windows(dump))
        if (w.cls.find(cls) != std::string::npos && (idOrText.empty() || w.id == idOrText || w.text == idOrText))
            return w;
    return std::nullopt;
}

// The frame's dialog of a DTM's message: a dialog with a title (the panes
// of the control are dialogs without one).
std::optional<Placed> MessageOn(const std::string& dump)
{
    for (const Placed& w : Windows(dump))
        if (w.cls == "#32770" && !w.text.empty())
            return w;
    return std::nullopt;
}

// What the X server shows in a rectangle of a window: 0xRRGGBB a pixel,
// row after row (empty when it cannot be read).
std::vector<std::uint32_t> ScreenPixels(const std::string& window, int x, int y, int width, int height)
{
    std::vector<std::uint32_t> pixels;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return pixels;
    if (XImage* image = XGetImage(display, std::stoul(window), x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes,
                                  ZPixmap)) {
        const auto channel = [](unsigned long pixel, unsigned long mask) {
            int shift = 0;
            while (mask && !((mask >> shift) & 1))
                ++shift;
            const unsigned long top = mask >> shift;
            return top ? static_cast<std::uint32_t>(((pixel & mask) >> shift) * 255 / top) : 0u;
        };
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column) {
                const unsigned long p = XGetPixel(image, column, row);
                pixels.push_back(channel(p, image->red_mask) << 16 | channel(p, image->green_mask) << 8 | channel(p, image->blue_mask));
            }
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return pixels;
}

// The title band of the frame's dialog for a message with that title, as
// the frame draws it: 0xRRGGBB a pixel, row after row, `width` wide.
// A top-level window of the test's own to draw windows in.
HWND TestOwner(int width, int height)
{
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &DefWindowProcW;
        wc.lpszClassName = L"GuiTestOwner";
        return RegisterClassExW(&wc) != 0;
    }();
    (void)registered;
    return CreateWindowExW(0, L"GuiTestOwner", L"", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr, nullptr, nullptr, nullptr);
}

std::vector<std::uint32_t> TitleBand(const std::wstring& title, int& width, int& height)
{
    HWND owner = TestOwner(800, 600);
    frame::DialogScript::Message message;
    message.title = title;
    message.lines = {L"-"};
    message.buttons = {L"buttonOk"};
    std::vector<std::uint32_t> band;
    {
        frame::MessageDialog dialog(owner, nullptr, message);
        RECT r{};
        GetWindowRect(dialog.Window(), &r);
        int w = 0, h = 0;
        const std::vector<std::uint32_t> all = platform::ui::RenderWindowPixels(owner, w, h);
        width = r.right - r.left;
        height = 24; // the band's height
        for (int y = r.top; y < r.top + height; ++y)
            for (int x = r.left; x < r.right; ++x)
                band.push_back(all[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] & 0xFFFFFFu);
    }
    DestroyWindow(owner);
    return band;
}

// A text as a status bar draws it, cut to its ink (`columns` x `rows`):
// where the bar with the text differs from the bar without it. 0xRRGGBB a
// pixel, row after row.
std::vector<std::uint32_t> StatusText(const std::wstring& text, int& columns, int& rows)
{
    HWND owner = TestOwner(900, 100);
    HWND bar = CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE, 0, 0, 900, 24, owner, nullptr, nullptr, nullptr);
    int w = 0, h = 0;
    const std::vector<std::uint32_t> without = platform::ui::RenderWindowPixels(owner, w, h);
    SendMessageW(bar, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(text.c_str()));
    const std::vector<std::uint32_t> with = platform::ui::RenderWindowPixels(owner, w, h);
    DestroyWindow(owner);
    const auto at = [&](int x, int y) { return static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x); };
    int left = w, right = 0, top = h, bottom = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((with[at(x, y)] & 0xFFFFFFu) != (without[at(x, y)] & 0xFFFFFFu)) {
                left = std::min(left, x);
                right = std::max(right, x + 1);
                top = std::min(top, y);
                bottom = std::max(bottom, y + 1);
            }
    std::vector<std::uint32_t> ink;
    columns = std::max(0, right - left);
    rows = std::max(0, bottom - top);
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            ink.push_back(with[at(x, y)] & 0xFFFFFFu);
    return ink;
}

// Whether the pixels (`width` wide) hold the block (`columns` wide)
// anywhere.
bool Holds(const std::vector<std::uint32_t>& pixels, int width, const std::vector<std::uint32_t>& block, int columns)
{
    if (block.empty() || width <= 0)
        return false;
    const int height = static_cast<int>(pixels.size()) / width;
    const int rows = static_cast<int>(block.size()) / columns;
    for (int y = 0; y + rows <= height; ++y)
        for (int x = 0; x + columns <= width; ++x) {
            bool same = true;
            for (int by = 0; by < rows && same; ++by)
                same = std::equal(block.begin() + by * columns, block.begin() + (by + 1) * columns,
                                  pixels.begin() + (y + by) * width + x);
            if (same)
                return true;
        }
    return false;
}

class Gui : public BusCommands {
protected:
    void SetUp() override
    {
        REQUIRE_X_DISPLAY();
        BusCommands::SetUp();
        dumpPath = (root.Path() / "gui-dump.txt").string();
    }
    void TearDown() override
    {
        if (running)
            program.Stop();
    }

    // Starts fdtframe gui and waits for its window.
    void Start(sim::SimHarness& sim, std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), {Bin() + "/fdtframe", "gui"});
        arguments = On(sim, arguments);
        setenv("ZEL_GUI_DUMP", dumpPath.c_str(), 1);
        running = program.Start(arguments, true);
        unsetenv("ZEL_GUI_DUMP");
        ASSERT_TRUE(running);
        std::string found;
        ASSERT_EQ(platform::RunProcess({"xdotool", "search", "--sync", "--classname", "^fdtframe$"}, 120000, &found), 0)
            << "no window of fdtframe gui:\n" << Rest();
        window = found.substr(0, found.find('\n'));
    }
    // What the program said until now (and, once it ended, all of it).
    std::string Rest(int waitMs = 0)
    {
        std::string line, said;
        while (program.ReadLine(line, waitMs))
            said += line + "\n";
        return said;
    }
    std::string Title()
    {
        std::string title;
        platform::RunProcess({"xdotool", "getwindowname", window}, 30000, &title);
        while (!title.empty() && (title.back() == '\n' || title.back() == '\r'))
            title.pop_back();
        return title;
    }
    std::string Dump() const
    {
        std::ifstream file(dumpPath, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    // Waits for the state of the window (or anything else): false when it
    // did not come within the bound, generous for a loaded machine.
    static bool WaitFor(const std::function<bool()>& state, int seconds = 90)
    {
        xdisplay::Deadline deadline(seconds);
        while (!state()) {
            if (deadline.Passed())
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }
    // Waits until the state has held for `holdMs` on end: the page's answer
    // to a value comes a while after the value, and a slow machine shows
    // the answers to earlier steps after later ones.
    static bool WaitForSteady(const std::function<bool()>& state, int holdMs, int seconds = 90)
    {
        xdisplay::Deadline deadline(seconds);
        auto since = std::chrono::steady_clock::now();
        bool held = false;
        while (!deadline.Passed()) {
            const auto now = std::chrono::steady_clock::now();
            if (!state())
                held = false;
            else if (!held)
                held = true, since = now;
            else if (now - since >= std::chrono::milliseconds(holdMs))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    int Xdotool(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), "xdotool");
        std::string said;
        return platform::RunProcess(arguments, 60000, &said);
    }
    // The move and the click reach the server in this order; a move that
    // waits for the pointer to arrive (--sync) would wait many seconds when
    // it is there already, as for a second click on the same button.
    int Click(int x, int y)
    {
        return Xdotool({"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"});
    }
    // The window manager's close button: WM_DELETE_WINDOW to the window.
    void CloseWindow()
    {
        Display* display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        XEvent close{};
        close.xclient.type = ClientMessage;
        close.xclient.window = std::stoul(window);
        close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        close.xclient.format = 32;
        close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        XSendEvent(display, close.xclient.window, False, NoEventMask, &close);
        XCloseDisplay(display);
    }
    // fdtframe gui of the communication DTM, its device table chosen in
    // its tree.
    void StartOnTheDeviceTable(sim::SimHarness& sim, std::vector<std::string> more = {})
    {
        more.insert(more.begin(), "--comm");
        ASSERT_NO_FATAL_FAILURE(Start(sim, more));
        ASSERT_TRUE(WaitFor([&] { return Title().find("Serial link") != std::string::npos && Find(Dump(), "TreeView"); }))
            << Title() << "\n" << Dump() << Rest();
        const auto tree = Find(Dump(), "TreeView");
        ASSERT_EQ(Click(tree->x + 50, tree->y + 16 + 10), 0);
        ASSERT_TRUE(WaitFor([&] { return Title().find("Devices") != std::string::npos; })) << Title() << "\n" << Dump() << Rest();
    }
    // Clicks the button until `state` holds: a page still busy with the
    // action it began when it was shown takes no click, and nothing in the
    // window tells when it is done. A click that was taken shows within
    // the pause, so none is repeated after it.
    bool ClickUntil(const Placed& button, const std::function<bool()>& state)
    {
        for (int click = 0; click < 4; ++click) {
            if (Click(button.CentreX(), button.CentreY()) != 0)
                return false;
            if (WaitFor(state, 25))
                return true;
        }
        return false;
    }
    void ExpectEnd()
    {
        const int code = program.Wait(120000);
        running = code != 0 && program.Running();
        EXPECT_EQ(code, 0) << Rest(2000) << Dump();
    }

    std::string dumpPath;
    platform::ChildProcess program;
    bool running = false;
    std::string window;
};

sim::SimulatorOptions OneSensor()
{
    sim::SimulatorOptions options;
    options.sensors = {{"YVK-M", 1}};
    return options;
}

TEST_F(Gui, AClickOnANavigationEntryChangesThePageAndTheCloseButtonEndsTheProgram)
{
    sim::SimHarness sim(OneSensor(), 0);
    ASSERT_NO_FATAL_FAILURE(Start(sim, {"--address", "1", "--page", "1010"}));
    ASSERT_TRUE(WaitFor([&] { return Title().find("Measured values") != std::string::npos && Find(Dump(), "ZelFdtTextEdit", "1112"); }))
        << Title() << "\n" << Dump() << Rest();
    const std::string before = Title();

    // The fourth row of the tree (rows of 16 pixels): the third entry below
    // the first group, a page without cyclic reads.
    const auto tree = Find(Dump(), "TreeView");
    ASSERT_TRUE(tree) << Dump();
    ASSERT_EQ(Click(tree->x + 50, tree->y + 3 * 16 + 10), 0);
    EXPECT_TRUE(WaitFor([&] { return Title() != before && Find(Dump(), "ZelFdtTextEdit", "1297"); }))
        << Title() << "\n" << Dump() << Rest();
    EXPECT_NE(Title().find("Measurement parameters"), std::string::npos) << Title();
    // The tree keeps the keyboard once the page is shown, so the keys work on.
    EXPECT_TRUE(WaitFor([&] {
        const auto shown = Find(Dump(), "TreeView");
        return shown && shown->flags.find("focus") != std::string::npos;
    })) << Dump();

    // The control's own close button (enabled once the page's action
    // ended) closes it, and the program ends.
    std::optional<Placed> close;
    ASSERT_TRUE(WaitFor([&] { return (close = Find(Dump(), "Button", "Close")) && !close->Disabled(); })) << Dump();
    ASSERT_EQ(Click(close->CentreX(), close->CentreY()), 0);
    ExpectEnd();
}

TEST_F(Gui, AValueTypedWithReturnEnablesApplyApplyWritesTheRegisterAndClosingTheWindowEndsTheProgram)
{
    sim::SimHarness sim(OneSensor(), 0);
    sim.Sim().SetRegisters(1, 4288, {0x0030, 0x0000}); // operator level S: the parameters are editable
    ASSERT_NO_FATAL_FAILURE(Start(sim, {"--address", "1", "--page", "1020"}));
    // The averaging's value (5) in its edit, the apply button not yet enabled.
    auto ready = [&] {
        const std::string dump = Dump();
        const auto edit = Find(dump, "ZelFdtTextEdit", "1297");
        const auto apply = Find(dump, "Button", "Apply");
        return edit && edit->text == "5" && edit->flags.find("readonly") == std::string::npos && apply && apply->Disabled();
    };
    ASSERT_TRUE(WaitFor(ready)) << Title() << "\n" << Dump() << Rest();
    const auto edit = Find(Dump(), "ZelFdtTextEdit", "1297");
    ASSERT_EQ(Click(edit->CentreX(), edit->CentreY()), 0);
    ASSERT_TRUE(WaitFor([&] { return Find(Dump(), "ZelFdtTextEdit", "1297")->flags.find("focus") != std::string::npos; })) << Dump();
    ASSERT_EQ(Xdotool({"key", "--window", window, "--delay", "50", "End", "BackSpace", "BackSpace"}), 0);
    ASSERT_EQ(Xdotool({"type", "--window", window, "--delay", "50", "7"}), 0);
    ASSERT_TRUE(WaitFor([&] { return Find(Dump(), "ZelFdtTextEdit", "1297")->text == "7"; })) << Dump();
    EXPECT_TRUE(sim.Sim().WriteLog().empty());
    ASSERT_EQ(Xdotool({"key", "--window", window, "Return"}), 0);
    ASSERT_TRUE(WaitFor([&] {
        const auto apply = Find(Dump(), "Button", "Apply");
        return apply && !apply->Disabled();
    })) << Dump() << Rest();

    const auto apply = Find(Dump(), "Button", "Apply");
    ASSERT_EQ(Click(apply->CentreX(), apply->CentreY()), 0);
    auto written = [&] {
        for (const auto& entry : sim.Sim().WriteLog())
            if (entry.reg == 3370 && entry.words == std::vector<std::uint16_t>{0x0001, 0x0000, 0x0007, 0x0000})
                return true;
        return false;
    };
    EXPECT_TRUE(WaitFor(written)) << Dump() << Rest();

    // The window manager's close: the control closes, the program ends.
    CloseWindow();
    ExpectEnd();
}

// The communication DTM's control: its pages too are chosen in its tree.
TEST_F(Gui, TheCommunicationDtmsPagesAreChosenInItsTree)
{
    sim::SimHarness sim(OneSensor(), 0);
    ASSERT_NO_FATAL_FAILURE(StartOnTheDeviceTable(sim));
    CloseWindow();
    ExpectEnd();
}

// The communication DTM's control works offline, where its pages run: a
// scan from the device table, reached from the first page, finds the
// simulator's sensor and the table lists it. The window works on a
// project that holds the link, and leaves it alone: the sensor found joins
// no project, and standard error says so, with the scan that adds it.
TEST_F(Gui, AScanFromTheDeviceTableFindsTheSensors)
{
    sim::SimHarness sim(OneSensor(), 0);
    const std::string project = (root.Path() / "my plant").string();
    ASSERT_EQ(Run({"create", "--progid", "ZelCommDTM_Device.DTMCore.1", "--tag", "COM1", "--device-type", "Zel MB Serial Port", "--project",
                   project}),
              0)
        << output;
    ASSERT_NO_FATAL_FAILURE(StartOnTheDeviceTable(sim, {"--project", project}));
    std::optional<Placed> scan;
    ASSERT_TRUE(WaitFor([&] { return (scan = Find(Dump(), "Button", "Scan")) && !scan->Disabled(); })) << Dump();
    EXPECT_FALSE(Find(Dump(), "ZelFdtComboBox")) << Dump();
    EXPECT_TRUE(ClickUntil(*scan, [&] { return Find(Dump(), "ZelFdtCaption", "O2 Tank 1 Inlet") && Find(Dump(), "ZelFdtComboBox", "1"); }))
        << Dump() << Rest();
    EXPECT_FALSE(MessageOn(Dump())) << "a message came up:\n" << Dump();
    CloseWindow();
    ExpectEnd();
    const std::string said = Rest(2000);
    EXPECT_EQ(said.find("dialog \""), std::string::npos) << said;
    EXPECT_NE(said.find(" is new, but gui leaves the project alone, so it is not saved: a scan in the project (fdtframe scan --port "),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("in no project"), std::string::npos) << said;
    // The scan it names, pasted as it is printed, adds the sensor.
    const std::size_t from = said.find("a scan in the project ("), to = said.find(") adds it");
    ASSERT_TRUE(from != std::string::npos && to != std::string::npos) << said;
    const std::string advised = said.substr(from + std::strlen("a scan in the project ("), to - from - std::strlen("a scan in the project ("));
    ASSERT_EQ(platform::RunProcess({"sh", "-c", "PATH=\"$0:$PATH\"; " + advised, Bin()}, zeltest::kHangMs, &output), 0) << advised << "\n" << output;
    ASSERT_EQ(Run({"open", "--project", project}), 0) << output;
    EXPECT_TRUE(Says(": 2 DTMs\n")) << output;
}

// A notice of the communication DTM (the scan found nobody) waits for the
// person as a dialog over the control, which takes no clicks meanwhile;
// Enter answers it, and so does Escape. While the scan runs, the control's
// progress bar shows how far it is.
TEST_F(Gui, ANoticeIsAnsweredWithEnterOrEscapeAndTheScanShowsItsProgress)
{
    // Its one sensor beyond the addresses a scan asks.
    sim::SimulatorOptions options;
    options.sensors = {{"YVK-M", 200}};
    sim::SimHarness sim(options, 0);
    ASSERT_NO_FATAL_FAILURE(StartOnTheDeviceTable(sim));
    std::optional<Placed> scan;
    ASSERT_TRUE(WaitFor([&] { return (scan = Find(Dump(), "Button", "Scan")) && !scan->Disabled(); })) << Dump();
    const Placed scanButton = *scan;
    for (const char* key : {"Return", "Escape"}) {
        SCOPED_TRACE(key);
        // The progress bar comes up in the status bar and fills from the
        // left in the highlight colour, on the screen.
        bool progress = false;
        std::optional<Placed> notice;
        ASSERT_TRUE(ClickUntil(scanButton, [&] {
            const std::string dump = Dump();
            if (const auto bar = Find(dump, "msctls_progress32"); bar && !progress) {
                const auto pixels = ScreenPixels(window, bar->x, bar->y, bar->width, bar->height);
                progress = std::count(pixels.begin(), pixels.end(), 0x0078D7u) > 0;
            }
            return (notice = Find(dump, "#32770", "Bus scan")).has_value();
        })) << Dump() << Rest();
        EXPECT_TRUE(progress) << "no progress on the screen while the scan ran";
        const std::string dump = Dump();
        EXPECT_TRUE(Find(dump, "Static", "No sensor answered on the serial line.")) << dump;
        const auto ok = Find(dump, "Button", "OK");
        ASSERT_TRUE(ok) << dump;
        EXPECT_NE(ok->flags.find("default"), std::string::npos) << dump;
        EXPECT_NE(ok->flags.find("focus"), std::string::npos) << dump;
        // The control under the dialog takes no click.
        EXPECT_TRUE(Find(dump, "Button", "Scan")->Disabled()) << dump;
        ASSERT_EQ(Xdotool({"key", "--window", window, key}), 0);
        ASSERT_TRUE(WaitFor([&] { return !MessageOn(Dump()); })) << Dump();
        ASSERT_TRUE(WaitFor([&] { return !Find(Dump(), "Button", "Scan")->Disabled(); })) << Dump();
    }
    CloseWindow();
    ExpectEnd();
    const std::string said = Rest(2000);
    const std::string answer = "dialog \"Bus scan\": No sensor answered on the serial line. -> buttonOk";
    std::size_t answered = 0;
    for (std::size_t at = said.find(answer); at != std::string::npos; at = said.find(answer, at + 1))
        ++answered;
    EXPECT_EQ(answered, 2u) << said;
}

// A question of a DTM comes up over the control, on the screen: its title is
// drawn where the dialog is. An --answer rule for another title leaves it to
// the person, who answers with the keys. The level is chosen with the arrow
// keys, which keep the focus in the choice.
TEST_F(Gui, AQuestionIsOnTheScreenAndTheKeysAnswerIt)
{
    sim::SimHarness sim(OneSensor(), 0);
    WriteOperatorLevelFile();
    ASSERT_NO_FATAL_FAILURE(Start(sim, {"--address", "1", "--page", "6100", "--answer", "Factory functions=buttonNo"}));
    std::optional<Placed> level;
    ASSERT_TRUE(WaitFor([&] {
        const std::string dump = Dump();
        level = Find(dump, "ZelFdtComboBox");
        return Title().find("Operator login") != std::string::npos && level && !level->Disabled() && level->text == "U" &&
               Find(dump, "Button", "Apply") && Find(dump, "Button", "Apply")->Disabled();
    })) << Title() << "\n" << Dump() << Rest();

    // A click opens the level's list and Escape closes it: the choice has
    // the keys. Steps down from U: A, S, D, H.
    ASSERT_EQ(Click(level->CentreX(), level->CentreY()), 0);
    ASSERT_EQ(Xdotool({"key", "--window", window, "Escape"}), 0);
    ASSERT_TRUE(WaitFor([&] { return Find(Dump(), "ZelFdtComboBox")->flags.find("focus") != std::string::npos; })) << Dump();
    // One step at a time, each once the page has answered the one before:
    // its answers (the choice it holds, an emptied password) come a while
    // after the key, and a late one would take back a later step or the
    // typed password.
    const auto choice = [&] {
        const auto combo = Find(Dump(), "ZelFdtComboBox");
        return combo ? combo->text : std::string();
    };
    for (int step = 0; step < 12; ++step) {
        std::string now = choice();
        ASSERT_TRUE(WaitForSteady([&] { return choice() == now || (now = choice(), false); }, 1000)) << Dump();
        if (now == "H")
            break;
        ASSERT_EQ(Xdotool({"key", "--window", window, "Down"}), 0);
        WaitFor([&] { return choice() != now; }, 10);
    }
    ASSERT_TRUE(WaitForSteady(
        [&] {
            const auto apply = Find(Dump(), "Button", "Apply");
            return apply && !apply->Disabled() && choice() == "H";
        },
        1000))
        << Dump() << Rest();
    EXPECT_NE(Find(Dump(), "ZelFdtComboBox")->flags.find("focus"), std::string::npos) << Dump();

    // The password and the apply button. (Return in the field would move
    // the focus to Apply, whose key-up may then press it before the test
    // does: that is another test's matter.)
    ASSERT_EQ(Xdotool({"key", "--window", window, "Tab"}), 0);
    ASSERT_TRUE(WaitFor([&] {
        const auto password = Find(Dump(), "ZelFdtTextEdit");
        return password && password->flags.find("focus") != std::string::npos;
    })) << Dump();
    ASSERT_EQ(Xdotool({"type", "--window", window, "--delay", "50", "97531864"}), 0);
    ASSERT_TRUE(WaitFor([&] {
        const auto password = Find(Dump(), "ZelFdtTextEdit");
        return password && password->text == "********";
    })) << Dump();
    const auto apply = Find(Dump(), "Button", "Apply");
    ASSERT_EQ(Click(apply->CentreX(), apply->CentreY()), 0);

    // The question, drawn over the page where the dump places it.
    std::optional<Placed> question;
    ASSERT_TRUE(WaitFor([&] { return (question = Find(Dump(), "#32770", "Operator login")).has_value(); })) << Dump() << Rest();
    int width = 0, height = 0;
    const std::vector<std::uint32_t> band = TitleBand(L"Operator login", width, height);
    ASSERT_EQ(width, question->width);
    EXPECT_TRUE(WaitFor([&] { return ScreenPixels(window, question->x, question->y, width, height) == band; }, 30))
        << "the dialog's title is not on the screen";
    const auto no = Find(Dump(), "Button", "No");
    ASSERT_TRUE(no);
    EXPECT_NE(no->flags.find("focus"), std::string::npos) << Dump();
    // Tab moves to Yes, Return presses it.
    ASSERT_EQ(Xdotool({"key", "--window", window, "--delay", "150", "Tab", "Return"}), 0);
    ASSERT_TRUE(WaitFor([&] { return !MessageOn(Dump()); })) << Dump();
    CloseWindow();
    ExpectEnd();
    const std::string said = Rest(2000);
    EXPECT_NE(said.find("dialog \"Operator login\": This level unlocks"), std::string::npos) << said;
    EXPECT_NE(said.find("at this level? -> buttonYes"), std::string::npos) << said;
    // The sensor took the login.
    bool loggedIn = false;
    for (const auto& entry : sim.Sim().WriteLog())
        loggedIn = loggedIn || (entry.reg == 4288 && !entry.words.empty() && entry.words[0] == 0x0300);
    EXPECT_TRUE(loggedIn);
}

// A question that comes before the window is up (the confirmation of a
// login at level H) is asked at the terminal, as show asks it: answered
// "yes" there, the login goes through and the window comes up at level H.
TEST_F(Gui, AQuestionBeforeTheWindowIsUpIsAskedAtTheTerminal)
{
    sim::SimHarness sim(OneSensor(), 0);
    WriteOperatorLevelFile();
    const std::filesystem::path password = root.Path() / "password-h.txt";
    zeltest::WriteFile(password, "97531864\n");
    zeltest::TerminalProgram terminal;
    setenv("ZEL_GUI_DUMP", dumpPath.c_str(), 1);
    const bool started = terminal.Start(
        On(sim, {Bin() + "/fdtframe", "gui", "--address", "1", "--page", "1010", "--login", "H", "--password-file", password.string()}));
    unsetenv("ZEL_GUI_DUMP");
    ASSERT_TRUE(started);
    // Asked, or the program's failure (the question taken as "no").
    const std::string question = "dialog \"Operator login\": This level unlocks ";
    ASSERT_TRUE(WaitFor([&] {
        return terminal.WaitFor(question, 200) || terminal.Output().find("fdtframe: ") != std::string::npos;
    })) << terminal.Output();
    ASSERT_TRUE(terminal.WaitFor("[yes/no, default no]? ", 30000)) << terminal.Output();
    std::string found;
    EXPECT_NE(platform::RunProcess({"xdotool", "search", "--classname", "^fdtframe$"}, 30000, &found), 0) << "the window came first";
    ASSERT_TRUE(terminal.Type("yes\n"));

    ASSERT_EQ(platform::RunProcess({"xdotool", "search", "--sync", "--classname", "^fdtframe$"}, 120000, &found), 0)
        << terminal.Output();
    window = found.substr(0, found.find('\n'));
    EXPECT_TRUE(WaitFor([&] { return Title().find("Measured values") != std::string::npos && Find(Dump(), "Static", "Operator level:  H"); }))
        << Title() << "\n" << Dump() << terminal.Output();
    EXPECT_TRUE(terminal.WaitFor("logged in at level H", 30000)) << terminal.Output();
    bool loggedIn = false;
    for (const auto& entry : sim.Sim().WriteLog())
        loggedIn = loggedIn || (entry.reg == 4288 && !entry.words.empty() && entry.words[0] == 0x0300);
    EXPECT_TRUE(loggedIn);
    CloseWindow();
    EXPECT_EQ(terminal.Wait(120000), 0) << terminal.Output();
}

// A change applied in the window to a DTM that no project holds lives only
// as long as the DTM: the window says so on its status line when it is
// applied, and standard error says it as set says it.
TEST_F(Gui, AChangeThatIsNotSavedIsSaidOnTheStatusLineAndStandardError)
{
    sim::SimHarness sim(OneSensor(), 0);
    ASSERT_NO_FATAL_FAILURE(Start(sim, {"--comm", "--page", "100"}));
    std::optional<Placed> timeout;
    ASSERT_TRUE(WaitFor([&] {
        timeout = Find(Dump(), "ZelFdtTextEdit", "108");
        // the read time-out the test gives
        return Title().find("Serial link") != std::string::npos && timeout && timeout->text == zeltest::kSimReadTimeout && !timeout->Disabled();
    })) << Title() << "\n" << Dump() << Rest();
    ASSERT_EQ(Click(timeout->CentreX(), timeout->CentreY()), 0);
    ASSERT_TRUE(WaitFor([&] { return Find(Dump(), "ZelFdtTextEdit", "108")->flags.find("focus") != std::string::npos; })) << Dump();
    ASSERT_EQ(Xdotool({"key", "--window", window, "--delay", "50", "End", "BackSpace", "BackSpace", "BackSpace"}), 0);
    ASSERT_EQ(Xdotool({"type", "--window", window, "--delay", "50", "500"}), 0);
    ASSERT_TRUE(WaitFor([&] { return Find(Dump(), "ZelFdtTextEdit", "108")->text == "500"; })) << Dump();
    ASSERT_EQ(Xdotool({"key", "--window", window, "Return"}), 0);
    std::optional<Placed> apply;
    ASSERT_TRUE(WaitFor([&] { return (apply = Find(Dump(), "Button", "Apply")) && !apply->Disabled(); })) << Dump() << Rest();
    const std::string before = Rest();
    EXPECT_EQ(before.find("so the change is not saved"), std::string::npos) << before;
    ASSERT_EQ(Click(apply->CentreX(), apply->CentreY()), 0);

    std::string said;
    EXPECT_TRUE(WaitFor([&] {
        return (said += Rest(100)).find("fdtframe: warning: COM1 changed, but it is in no project, so the change is not saved: a scan "
                                        "(fdtframe scan --port ") != std::string::npos;
    })) << said;
    // Said once for the apply, though the DTM asks more than once in it to
    // be saved: the apply has ended (its button is off again), and the
    // window's checks that came after said nothing more.
    ASSERT_TRUE(WaitFor([&] { return (apply = Find(Dump(), "Button", "Apply")) && apply->Disabled(); })) << Dump();
    said += Rest(2000);
    const std::string warning = "so the change is not saved";
    std::size_t times = 0;
    for (std::size_t at = said.find(warning); at != std::string::npos; at = said.find(warning, at + 1))
        ++times;
    EXPECT_EQ(times, 1u) << said;
    // On the screen: the status bar at the window's foot shows it.
    const auto bar = Find(Dump(), "msctls_statusbar32");
    ASSERT_TRUE(bar) << Dump();
    int columns = 0, rows = 0;
    const std::vector<std::uint32_t> text = StatusText(L"COM1: the change is not saved (in no project)", columns, rows);
    ASSERT_GT(rows, 5);
    EXPECT_TRUE(WaitFor([&] { return Holds(ScreenPixels(window, bar->x, bar->y, bar->width, bar->height), bar->width, text, columns); }, 30))
        << "the status line does not show the warning whole";
    CloseWindow();
    ExpectEnd();
}

// Where no sensor answers, the window shows the device DTM's no-sensor page;
// the address chosen there finds the sensor, and the control moves on to
// the sensor's pages.
TEST_F(Gui, WithoutASensorTheWindowShowsTheNoSensorPage)
{
    sim::SimHarness sim(OneSensor(), 0);
    ASSERT_NO_FATAL_FAILURE(Start(sim, {"--address", "2"}));
    std::optional<Placed> address;
    ASSERT_TRUE(WaitFor([&] {
        address = Find(Dump(), "ZelFdtComboBox");
        return Title().find("No sensor") != std::string::npos && address && !address->Disabled();
    })) << Title() << "\n" << Dump() << Rest();
    // "select ...", "search", then the addresses from 1. The click and
    // Escape come while the program is held, as a loaded machine holds it:
    // it takes them in together, and Escape still goes to the choice the
    // click focused and closes its list (left open, the list would take
    // the click on Apply for itself).
    {
        ASSERT_TRUE(program.Signal(SIGSTOP));
        struct Resume {
            platform::ChildProcess& held;
            ~Resume() { held.Signal(SIGCONT); }
        } resume{program};
        ASSERT_EQ(Click(address->CentreX(), address->CentreY()), 0);
        ASSERT_EQ(Xdotool({"key", "--window", window, "Escape"}), 0);
    }
    ASSERT_EQ(Xdotool({"key", "--window", window, "--delay", "150", "Down", "Down"}), 0);
    std::optional<Placed> apply;
    ASSERT_TRUE(WaitFor([&] { return Find(Dump(), "ZelFdtComboBox")->text == "1" && (apply = Find(Dump(), "Button", "Apply")) && !apply->Disabled(); }))
        << Dump() << Rest();
    ASSERT_EQ(Click(apply->CentreX(), apply->CentreY()), 0);
    EXPECT_TRUE(WaitFor([&] {
        return Title().find("No sensor") == std::string::npos && Find(Dump(), "Static", "Sensor:  YVK Oxygen    Serial number:  24061187");
    })) << Title() << "\n" << Dump() << Rest();
    // The page the sensor's control goes to is named in the title and its
    // entry, the tree's first, is marked there (in the colour of a marked
    // entry), the one below not.
    EXPECT_TRUE(WaitFor([&] { return std::regex_search(Title(), std::regex(" - Measurement$")); })) << Title() << "\n" << Dump() << Rest();
    const auto tree = Find(Dump(), "TreeView");
    ASSERT_TRUE(tree) << Dump();
    // A row of 16 pixels below the tree's edge: a marked entry's label
    // stands on a filled band, more than its text's edges would make.
    const auto marked = [&](int row) {
        const auto pixels = ScreenPixels(window, tree->x + 2, tree->y + 2 + 16 * row + 2, tree->width - 4, 12);
        return std::count_if(pixels.begin(), pixels.end(), [](std::uint32_t pixel) { return pixel == 0x0078D7 || pixel == 0xF0F0F0; }) > 100;
    };
    EXPECT_TRUE(WaitFor([&] { return marked(0); })) << Dump();
    EXPECT_FALSE(marked(1)) << Dump();
    CloseWindow();
    ExpectEnd();
}

// A page the navigation does not offer: the window is not opened, and the
// program fails as show does, in no more than show's time and a little.
TEST_F(Gui, APageTheNavigationDoesNotOfferFailsAtOnceAsShowFails)
{
    sim::SimHarness sim(OneSensor(), 0);
    for (const bool comm : {false, true}) {
        SCOPED_TRACE(comm ? "comm" : "sensor");
        std::vector<std::string> where = comm ? std::vector<std::string>{"--comm"} : std::vector<std::string>{"--address", "1"};
        const auto timed = [&](const char* command) {
            std::vector<std::string> arguments{command, "--page", "7777"};
            arguments.insert(arguments.end(), where.begin(), where.end());
            const auto started = std::chrono::steady_clock::now();
            EXPECT_EQ(Run(On(sim, arguments), 120000), 1) << output;
            return std::chrono::steady_clock::now() - started;
        };
        const auto show = timed("show");
        const std::string refused = Failure();
        EXPECT_NE(refused.find("does not offer page 7777"), std::string::npos) << output;
        const auto gui = timed("gui");
        EXPECT_EQ(Failure(), refused) << output;
        EXPECT_LT(gui - show, std::chrono::seconds(5));
    }
}

} // namespace
