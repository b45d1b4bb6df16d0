// fdtframe gui against the simulator on the virtual X display, worked from
// outside as a user works it: xdotool clicks and types into the X window,
// the title and the live window's dump (ZEL_GUI_DUMP) tell what it shows,
// the simulator's write log what reached the sensor, and the window
// manager's close ends the program.
#include "XDisplay.h"

#include "tests/cli/BusCommands.h"

#include <filesystem>
#include <iterator>
#include <regex>
#include <sstream>
#include <thread>

#include <X11/Xlib.h>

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
    int Xdotool(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), "xdotool");
        std::string said;
        return platform::RunProcess(arguments, 60000, &said);
    }
    int Click(int x, int y)
    {
        return Xdotool({"mousemove", "--sync", "--window", window, std::to_string(x), std::to_string(y), "click", "1"});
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
    void StartOnTheDeviceTable(sim::SimHarness& sim)
    {
        ASSERT_NO_FATAL_FAILURE(Start(sim, {"--comm"}));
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

// The DTM's messages wait for the person as dialogs in the window; a scan
// from the device table shows what it found there.
TEST_F(Gui, MessagesWaitForThePersonAndTheDeviceTableShowsWhatTheScanFound)
{
    sim::SimHarness sim(OneSensor(), 0);
    // Online, the scan is refused: the reason comes up over the control,
    // which takes no clicks until the person answers.
    ASSERT_NO_FATAL_FAILURE(StartOnTheDeviceTable(sim));
    std::optional<Placed> scan;
    ASSERT_TRUE(WaitFor([&] { return (scan = Find(Dump(), "Button", "Scan")) && !scan->Disabled(); })) << Dump();
    std::optional<Placed> ok;
    ASSERT_TRUE(ClickUntil(*scan, [&] { return (ok = Find(Dump(), "Button", "OK")).has_value(); })) << Dump() << Rest();
    EXPECT_TRUE(Find(Dump(), "Static", "The bus can only be scanned while the DTM is offline.")) << Dump();
    EXPECT_TRUE(Find(Dump(), "#32770", "Bus scan")) << Dump();
    EXPECT_EQ(Rest().find("-> buttonOk"), std::string::npos) << "answered before the person did";
    ASSERT_EQ(Click(ok->CentreX(), ok->CentreY()), 0);
    ASSERT_TRUE(WaitFor([&] { return !Find(Dump(), "Button", "OK"); })) << Dump();
    CloseWindow();
    const int code = program.Wait(120000);
    running = false;
    const std::string said = Rest(2000);
    EXPECT_EQ(code, 0) << said;
    EXPECT_NE(said.find("COM1: dialog \"Bus scan\": The bus can only be scanned while the DTM is offline. -> buttonOk"), std::string::npos) << said;

    // Offline on the device table, the scan runs and the table lists the
    // sensor it found.
    std::filesystem::remove(dumpPath);
    ASSERT_NO_FATAL_FAILURE(Start(sim, {"--comm", "--page", "200"}));
    ASSERT_TRUE(WaitFor([&] { return (scan = Find(Dump(), "Button", "Scan")) && !scan->Disabled() && Title().find("Devices") != std::string::npos; }))
        << Title() << "\n" << Dump() << Rest();
    EXPECT_FALSE(Find(Dump(), "ZelFdtComboBox")) << Dump();
    EXPECT_TRUE(ClickUntil(*scan, [&] { return Find(Dump(), "ZelFdtCaption", "O2 Tank 1 Inlet") && Find(Dump(), "ZelFdtComboBox", "1"); }))
        << Dump() << Rest();
    CloseWindow();
    ExpectEnd();
}

} // namespace
