// fdtframe: our FDT frame. `fdtframe --help` lists the commands,
// `fdtframe COMMAND --help` their options (CommandLine.cpp has them all).
//
// Results go to standard output; progress, chatter, warnings and failures
// to standard error (Console). Exit codes: 0 done, 1 the work failed, 2 the
// command line is wrong, 128 + the signal when one stopped it (Interruption).
// Results that cannot be written (a full disk, a closed standard output)
// fail the work.
#include "frame/BusCommands.h"
#include "frame/ClassList.h"
#include "frame/CommandLine.h"
#include "frame/Console.h"
#include "frame/Demo.h"
#include "frame/Frame.h"
#include "frame/FrameCommands.h"
#include "frame/FrameError.h"
#include "frame/Interrupted.h"
#include "frame/Interruption.h"
#include "frame/MessageDialog.h"
#include "frame/OutputFile.h"
#include "frame/PortChoice.h"
#include "frame/ServerRegistration.h"
#include "frame/ServerVersion.h"
#include "frame/UsageError.h"
#include "frame/XPresenter.h"

#include "platform/base/console.h"
#include "platform/base/errors.h"
#include "platform/base/modules.h"
#include "platform/base/process.h"
#include "platform/base/text.h"
#include "platform/com/comerror.h"
#include "platform/com/registry.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr int kFailed = 1;
constexpr int kUsage = 2;

std::string U(const std::wstring& text) { return platform::ToUtf8(text); }

// A value file, and a value on standard input, is read up to this size: a
// password or a value is a line of a few characters, and a longer one is
// none (refused before it is read whole).
constexpr std::size_t kValueFileLimit = 4096;

// A wait for a person or a file that a signal ended ends the work.
[[noreturn]] void Stopped() { throw frame::Interrupted(frame::Interruption::Signal()); }

// The first line of a file of one value, without its line end. `given` names
// the file in a failure before it is known to be one: a slip may have put a
// secret where its name belongs.
std::string FirstLine(const std::string& path, const std::string& what, const std::string& given)
{
    std::string bytes, reason;
    switch (platform::ReadSmallFile(path, kValueFileLimit, bytes, reason)) {
    case platform::InputEnd::Stopped:
        Stopped();
    case platform::InputEnd::Failed:
        throw frame::FrameError(platform::FromUtf8("the " + what + " " + given + " cannot be read: " + reason));
    case platform::InputEnd::TooLong:
        throw frame::FrameError(platform::FromUtf8("the " + what + " " + path + " is longer than " + std::to_string(kValueFileLimit) +
                                                   " bytes: it holds no value"));
    default:
        break;
    }
    if (bytes.empty())
        throw frame::FrameError(platform::FromUtf8("the " + what + " " + path + " is empty"));
    std::string line = bytes.substr(0, bytes.find('\n'));
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

// A line typed at the terminal without echo, or read from standard input:
// the `what` (password, value) `of` something; `fileOption` reads it from a
// file instead.
std::string HiddenLine(const std::string& prompt, const std::wstring& what, const std::wstring& of, const std::wstring& fileOption)
{
    std::string line;
    switch (platform::ReadInputLine(prompt, true, kValueFileLimit, line)) {
    case platform::InputEnd::Read:
        return line;
    case platform::InputEnd::Stopped:
        Stopped();
    case platform::InputEnd::TooLong:
        throw frame::FrameError(L"the " + what + L" " + of + L" on standard input is longer than " + std::to_wstring(kValueFileLimit) +
                                L" bytes: it holds no value");
    default:
        throw frame::FrameError(L"no " + what + L" given " + of + L" (" + fileOption + L" FILE reads it from a file)");
    }
}

// The login password: the first line of the file, or typed at the terminal
// without echo; never from the command line.
std::wstring Password(const frame::CommandLine& line)
{
    if (!line.passwordFile.empty())
        return platform::FromUtf8(FirstLine(line.passwordFile, "password file", "given"));
    return platform::FromUtf8(HiddenLine("password for level " + U(line.loginLevel) + ": ", L"password", L"for the login at level " + line.loginLevel,
                                       L"--password-file"));
}

// The values of set: from the command line, from a file (--value-file) or,
// for "-", typed at the terminal without echo.
std::vector<frame::PageValue> Values(const frame::CommandLine& line)
{
    std::vector<frame::PageValue> values;
    for (std::size_t i = 0; i < line.fields.size(); ++i) {
        frame::PageValue v{line.fields[i].first, line.fields[i].second, true};
        const std::string file = i < line.fieldFiles.size() ? line.fieldFiles[i] : std::string();
        if (!file.empty()) {
            v.value = platform::FromUtf8(FirstLine(file, "value file", "given for \"" + U(v.tag) + "\""));
            v.typed = false;
        } else if (v.value == L"-") {
            v.value = platform::FromUtf8(HiddenLine("value for \"" + U(v.tag) + "\": ", L"value", L"for \"" + v.tag + L"\"", L"--value-file"));
            v.typed = false;
        }
        values.push_back(std::move(v));
    }
    return values;
}

int Register(frame::Console& console)
{
    std::wstring folder = frame::ServerRegistration::ProgramFolder();
    auto outcomes = frame::ServerRegistration::RegisterAll(folder);
    if (outcomes.empty()) {
        console.Chatter(L"register: no server libraries found in " + folder);
        return 0;
    }
    // What failed comes last, each with its reason.
    int failures = 0;
    for (const auto& o : outcomes)
        if (SUCCEEDED(o.result)) {
            const std::wstring version = frame::ServerVersion::Of(o.file);
            console.Chatter(L"registered " + o.file.substr(o.file.find_last_of(L"/\\") + 1) +
                            (version.empty() ? L"" : L" (version " + version + L")"));
        }
    for (const auto& o : outcomes)
        if (FAILED(o.result)) {
            ++failures;
            console.Failure("registering " + U(o.file.substr(o.file.find_last_of(L"/\\") + 1)) + " failed: " +
                            U(o.why.empty() ? frame::FrameError::ResultText(o.result) : o.why));
        }
    // A registry file that cannot be used fails them: the last line says why.
    if (failures) {
        const std::wstring trouble = platform::RegistryTrouble();
        if (!trouble.empty())
            console.Failure(U(trouble));
    }
    return failures ? kFailed : 0;
}

int List(frame::Console& console)
{
    std::vector<frame::ClassList::Entry> entries;
    LONG error = 0;
    if (!frame::ClassList::Read(entries, error))
        throw frame::FrameError(frame::ClassList::ReadFailure(error));
    if (entries.empty()) {
        console.Chatter(L"no classes registered");
        return 0;
    }
    char line[512];
    std::snprintf(line, sizeof line, "%-40s %-38s %-9s %s", "ProgID", "CLSID", "Version", "Server");
    console.Data(platform::FromUtf8(line));
    for (const auto& e : entries) {
        const std::wstring version = frame::ServerVersion::Of(e.server);
        std::snprintf(line, sizeof line, "%-40s %-38s %-9s %s", e.progId.empty() ? "-" : U(e.progId).c_str(), U(e.clsid).c_str(),
                      version.empty() ? "-" : U(version).c_str(), U(e.server).c_str());
        console.Data(platform::FromUtf8(line));
    }
    return 0;
}

// A DTM's message in the live window: a dialog over the control until the
// person presses a button ("nobutton" when the window closes first). The
// window asks nobody (empty) before it is shown, after it closed, or once a
// signal came.
std::wstring AskPerson(frame::XPresenter& presenter, frame::ControlHost* live, const frame::DialogScript::Message& message)
{
    if (!live || !live->IsOpen() || presenter.Closed() || frame::Interruption::Signal())
        return {};
    std::wstring pressed;
    {
        frame::MessageDialog dialog(live->Window(), live->ControlWindow(), message);
        presenter.SetDialog(dialog.Window());
        presenter.Refresh();
        // Inside the DTM's call on the frame: a signal ends the dialog, and
        // the outer loop the program.
        presenter.Run(
            [&] { return !dialog.Pressed().empty() || !live->IsOpen() || presenter.Closed() || frame::Interruption::Signal() != 0; });
        pressed = dialog.Pressed();
        presenter.SetDialog(nullptr);
    }
    presenter.Refresh();
    return pressed.empty() ? L"nobutton" : pressed;
}

// The live window of a DTM's control on the X display: it runs until the
// control closes (its window closed, or the DTM asked, as its close button
// does); the title follows the page on show.
void Gui(frame::XPresenter& presenter, frame::BusCommands& bus, const frame::PortChoice& port, const frame::CommandLine& line,
         const frame::PageRequest& request, frame::ControlHost*& live)
{
    frame::BusCommands::Hosted hosted = bus.OpenControl(port, line.readTimeoutMs, line.address, request);
    frame::ControlHost& host = *hosted.host;
    std::wstring title = host.RefreshTitle();
    presenter.Show(host.Window(), title);
    live = &host;
    struct Gone {
        frame::ControlHost*& live;
        ~Gone() { live = nullptr; }
    } gone{live};
    presenter.SetCloseHandler([&host] { host.Close(); });
    // A change the window's DTMs would keep only while they live is said
    // where the person looks: on the status line, and on standard error.
    std::size_t events = bus.EventMark();
    // A signal only sets a flag, which wakes nobody: it is looked for this
    // often (an idle window wakes for nothing else).
    constexpr DWORD kSignalCheckMs = 250;
    presenter.Run(
        [&] {
            if (frame::Interruption::Armed())
                if (int signal = frame::Interruption::Take())
                    throw frame::Interrupted(signal);
            if (!host.IsOpen())
                return true;
            for (const auto& unsaved : bus.WarnUnsaved(events, port))
                host.ShowMessage(unsaved.status, unsaved.warning);
            if (std::wstring now = host.RefreshTitle(); now != title)
                presenter.SetTitle(title = now);
            return false;
        },
        kSignalCheckMs);
}

// The commands that work on DTMs. A signal stops the work at the frame's
// next wait; the frame then takes its DTMs offline and releases them, and
// what the command had not saved yet stays unsaved.
int RunOnFrame(frame::CommandLine line, frame::Console& console)
{
    console.Wire(line.options);
    // What snapshot writes at its end is checked first: a slip in a path
    // costs no port and no wait.
    if (line.command == "snapshot" && !line.everyPage) {
        frame::OutputFile::Check(line.out, L"the picture");
        if (!line.dump.empty())
            frame::OutputFile::Check(line.dump, L"the window dump");
    }
    // The communication DTM traces every frame on standard error when this
    // is set in its process.
    if (line.traceFrames || line.options.verbosity >= 2)
        ::setenv("ZELDTM_TRACE_FRAMES", "1", 1);
    frame::Interruption::Install();
    // The live window needs a display before any DTM is made for it.
    std::unique_ptr<frame::XPresenter> presenter;
    frame::ControlHost* live = nullptr; // the control in the window
    if (line.command == "gui") {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display)
            throw frame::FrameError(L"gui needs an X display, and DISPLAY is not set");
        std::string reason;
        if (!(presenter = frame::XPresenter::Connect(reason)))
            throw frame::FrameError(platform::FromUtf8(reason));
        // The DTMs' messages wait for the person in the window, unless an
        // --answer rule answers them.
        line.options.askPerson = [&presenter, &live](const frame::DialogScript::Message& message) {
            return AskPerson(*presenter, live, message);
        };
        // Before the window is up (a login's confirmation) the terminal asks,
        // as for show; from then on only the window does.
        line.options.ask = [terminal = line.options.ask, &presenter](const frame::DialogScript::Reply& question) {
            return terminal && !presenter->Shown() ? terminal(question) : std::wstring();
        };
    }
    if (line.command == "demo") {
        // The demo runs through by itself: its messages take their defaults.
        line.options.ask = nullptr;
        frame::Interruption::Scope interruptible;
        frame::Demo(line.options, line.readTimeoutMs).Run();
        return 0;
    }
    // Another build's servers would load beside this build's platform.
    const std::wstring elsewhere = frame::ServerRegistration::RegisteredElsewhere(frame::ServerRegistration::ProgramFolder());
    if (!elsewhere.empty())
        throw frame::FrameError(L"the servers registered are another build's (" + elsewhere +
                                L"): fdtframe register registers the ones beside this fdtframe");
    // Secrets and values first: a file that holds none is refused before
    // any DTM is made.
    frame::PageRequest request;
    request.page = line.page;
    request.comm = line.comm;
    request.link = line.link;
    request.tags = line.tags;
    request.loginLevel = line.loginLevel;
    if (!line.loginLevel.empty())
        request.password = Password(line);
    request.values = Values(line);
    // Only what saves the project as a whole writes it: a scan's changes
    // reach the folder at its end, all at once.
    line.options.saveOnRequest = line.command == "create" || line.command == "remove" || line.command == "open";
    frame::Frame frame(line.options);
    try {
        // A project folder that is a file is said before any port is used.
        frame.Project().RefuseWhatIsNoFolder();
        frame::Interruption::Scope interruptible;
        frame::FrameCommands commands(frame);
        frame::BusCommands bus(frame);
        if (line.command == "create")
            commands.Create(line.progId, line.systemTag, line.deviceType);
        else if (line.command == "open")
            commands.Open();
        else if (line.command == "remove")
            commands.Remove(line.systemTag);
        else {
            frame::PortChoice port = frame::PortChoice::Resolve(line.port);
            if (!port.Warning().empty())
                frame.Events().Print(L"warning: " + port.Warning());
            if (line.command == "scan")
                bus.Scan(port, line.readTimeoutMs, line.link);
            else if (line.command == "read")
                bus.Read(port, line.readTimeoutMs, line.address, line.registerNumber, line.count);
            else if (line.command == "write")
                bus.Write(port, line.readTimeoutMs, line.address, line.registerNumber, line.values);
            else {
                if (line.command == "show" && !line.page)
                    bus.ListPages(port, line.readTimeoutMs, line.address, request);
                else if (line.command == "show")
                    bus.ShowPage(port, line.readTimeoutMs, line.address, request);
                else if (line.command == "snapshot")
                    bus.Snapshot(port, line.readTimeoutMs, line.address, request, line.out, line.dump, line.everyPage);
                else if (line.command == "gui")
                    Gui(*presenter, bus, port, line, request, live);
                else
                    bus.SetPage(port, line.readTimeoutMs, line.address, request);
            }
        }
    } catch (const frame::Interrupted& stop) {
        // The DTMs end the work the stop cut short as they go; what they
        // said of it ends the stop's line (a transfer, whether the device
        // took all of it).
        try {
            frame.ReleaseAll();
        } catch (const frame::FrameError& e) {
            frame.Events().Print(L"warning: " + e.Text());
        }
        throw frame::Interrupted(stop.Signal(), frame.Events().StopAccount());
    }
    frame.ReleaseAll();
    return 0;
}

// Results that could not be written fail the work: one line that says
// why. False when they were all written.
bool ResultsLost(frame::Console& console)
{
    const int failure = console.ResultsFailure();
    if (failure)
        console.Failure(std::string("cannot write the results to standard output: ") + std::strerror(failure));
    return failure != 0;
}

int Run(const frame::CommandLine& line, bool outputClosed)
{
    frame::Console& console = frame::Console::Standard(line.quiet);
    if (outputClosed)
        console.ResultsGoNowhere();
    try {
        // The registry names the libraries that run in this process: one
        // that another user could change is not read, and code loads only
        // from this program's own folder, where the build put it.
        if (const std::wstring refusal = frame::ServerRegistration::OpenToOthers(); !refusal.empty())
            throw frame::FrameError(refusal);
        platform::LoadCodeOnlyFrom(U(frame::ServerRegistration::ProgramFolder()));
        int code = 0;
        if (line.command == "register")
            code = Register(console);
        else if (line.command == "list")
            code = List(console);
        else
            code = RunOnFrame(line, console);
        console.Finish();
        // A signal after the work's last wait is its end too: a reader that
        // went away as the results were printed gets no "done" from us.
        if (const int signal = frame::Interruption::Signal())
            throw frame::Interrupted(signal);
        return ResultsLost(console) ? kFailed : code;
    } catch (const frame::Interrupted& e) {
        console.Failure(e.what());
        return 128 + e.Signal();
    } catch (const frame::UsageError& e) {
        // A command line whose fault shows only once the page is known.
        for (const auto& problem : e.Lines())
            console.Failure(problem);
        return kUsage;
    } catch (const frame::FrameError& e) {
        // What the failure carries beside its reason comes before it: the
        // reason is the last line.
        for (const auto& detail : e.Details())
            console.Chatter(detail);
        ResultsLost(console);
        console.Failure(e.what());
    } catch (const _com_error& e) {
        ResultsLost(console);
        console.Failure(U(L"unexpected failure: " + frame::FrameError::ResultText(e.Error())));
    } catch (const std::exception& e) {
        ResultsLost(console);
        console.Failure(std::string("unexpected failure: ") + e.what());
    }
    // A failure that a signal brought about is the signal's.
    return frame::Interruption::Signal() ? frame::Interruption::ExitCode() : kFailed;
}

// Text for standard output outside the work (help, version): a write that
// fails, other than to a reader that went away, fails the program.
int Print(const std::string& text, bool outputClosed)
{
    errno = 0;
    const bool written = !outputClosed && std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0;
    if (written || errno == EPIPE)
        return 0;
    std::fprintf(stderr, "fdtframe: cannot write the results to standard output: %s\n", std::strerror(outputClosed ? EBADF : errno ? errno : EIO));
    return kFailed;
}

} // namespace

int main(int argc, char** argv)
{
    // Before anything is opened: a closed standard output's number must
    // not go to a file, which would then receive the results.
    const bool outputClosed = (platform::GuardStandardStreams() & platform::kOutputWasClosed) != 0;
    frame::CommandLine line;
    try {
        line = frame::CommandLine::Parse(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const frame::UsageError& e) {
        for (const auto& problem : e.Lines())
            std::fprintf(stderr, "fdtframe: %s\n", problem.c_str());
        std::fprintf(stderr, "Try 'fdtframe --help' or 'fdtframe COMMAND --help' for more information.\n");
        return kUsage;
    }
    if (line.help)
        return Print(frame::CommandLine::Help(line.command), outputClosed);
    if (line.version)
        return Print(frame::CommandLine::Version(), outputClosed);
    return Run(line, outputClosed);
}
