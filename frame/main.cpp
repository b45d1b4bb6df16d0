// fdtframe: our FDT frame.
//   fdtframe register   registers every server library beside the program
//   fdtframe list       lists the registered classes
//   fdtframe create     creates a DTM in the project and saves it
//   fdtframe open       loads the project and shows its tree
//   fdtframe remove     removes a DTM (and its children) from the project
//   fdtframe scan       scans a serial port's bus into the project
//   fdtframe read       reads holding registers of a sensor
//   fdtframe write      writes holding registers of a sensor
//   fdtframe show       shows a page of a sensor's device DTM (or of the
//                       communication DTM)
//   fdtframe set        changes values of such a page and applies them
//   fdtframe demo       all of it, against the simulator
// (see CommandLine.h for the options). Errors are one line on stderr and a
// non-zero exit.
#include "frame/BusCommands.h"
#include "frame/ClassList.h"
#include "frame/CommandLine.h"
#include "frame/Demo.h"
#include "frame/Frame.h"
#include "frame/FrameCommands.h"
#include "frame/FrameError.h"
#include "frame/PortChoice.h"
#include "frame/ServerRegistration.h"

#include "platform/base/console.h"
#include "platform/base/errors.h"
#include "platform/base/text.h"
#include "platform/com/comerror.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {

std::string U(const std::wstring& text) { return platform::ToUtf8(text); }

// The login password: the first line of the file, or typed at the terminal
// without echo; never from the command line.
std::wstring Password(const frame::CommandLine& line)
{
    std::string password;
    if (!line.passwordFile.empty()) {
        std::ifstream file(line.passwordFile);
        if (!file || !std::getline(file, password))
            throw frame::FrameError(L"cannot read the password file " + platform::FromUtf8(line.passwordFile));
        if (!password.empty() && password.back() == '\r')
            password.pop_back();
    } else if (!platform::ReadHiddenLine("password for level " + U(line.loginLevel) + ": ", password)) {
        throw frame::FrameError(L"no password given for the login at level " + line.loginLevel);
    }
    return platform::FromUtf8(password);
}

int Fail(const std::string& line)
{
    std::fprintf(stderr, "fdtframe: %s\n", line.c_str());
    return 1;
}

int Register()
{
    std::wstring folder = frame::ServerRegistration::ProgramFolder();
    auto outcomes = frame::ServerRegistration::RegisterAll(folder);
    if (outcomes.empty()) {
        std::printf("register: no server libraries found in %s\n", U(folder).c_str());
        return 0;
    }
    int failures = 0;
    for (const auto& o : outcomes) {
        std::string file = U(o.file.substr(o.file.find_last_of(L"/\\") + 1));
        if (SUCCEEDED(o.result)) {
            std::printf("registered %s\n", file.c_str());
        } else {
            ++failures;
            Fail("registering " + file + " failed: " + U(frame::FrameError::ResultText(o.result)));
        }
    }
    return failures ? 1 : 0;
}

int List()
{
    std::vector<frame::ClassList::Entry> entries;
    LONG error = 0;
    if (!frame::ClassList::Read(entries, error))
        return Fail("cannot read the registry: " + U(platform::Win32MessageText(static_cast<DWORD>(error))));
    if (entries.empty()) {
        std::printf("no classes registered\n");
        return 0;
    }
    std::printf("%-40s %-38s %s\n", "ProgID", "CLSID", "Server");
    for (const auto& e : entries)
        std::printf("%-40s %-38s %s\n", e.progId.empty() ? "-" : U(e.progId).c_str(), U(e.clsid).c_str(), U(e.server).c_str());
    return 0;
}

// The commands that work on DTMs run on a frame whose lines go to stdout
// and whose warnings go to stderr; a DTM that cannot be released is a
// failure too.
int RunOnFrame(frame::CommandLine line)
{
    line.options.print = [](const std::wstring& text) {
        std::printf("%s\n", U(text).c_str());
        std::fflush(stdout);
    };
    line.options.warn = [](const std::wstring& text) { std::fprintf(stderr, "fdtframe: warning: %s\n", U(text).c_str()); };
    if (line.command == "demo") {
        frame::Demo(line.options, line.readTimeoutMs).Run();
        return 0;
    }
    const bool onProject = line.command == "create" || line.command == "open" || line.command == "remove" || line.command == "scan";
    line.options.saveOnRequest = onProject;
    frame::Frame frame(line.options);
    {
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
            if (line.command == "scan")
                bus.Scan(port, line.readTimeoutMs);
            else if (line.command == "read")
                bus.Read(port, line.readTimeoutMs, line.address, line.registerNumber, line.count);
            else if (line.command == "write")
                bus.Write(port, line.readTimeoutMs, line.address, line.registerNumber, line.values);
            else {
                frame::PageRequest request;
                request.page = line.page;
                request.comm = line.comm;
                request.link = line.link;
                request.values = line.fields;
                request.loginLevel = line.loginLevel;
                if (!line.loginLevel.empty())
                    request.password = Password(line);
                if (line.command == "show")
                    bus.ShowPage(port, line.readTimeoutMs, line.address, request);
                else
                    bus.SetPage(port, line.readTimeoutMs, line.address, request);
            }
        }
    }
    frame.ReleaseAll();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        frame::CommandLine line = frame::CommandLine::Parse(std::vector<std::string>(argv + 1, argv + argc));
        if (line.command == "register")
            return Register();
        if (line.command == "list")
            return List();
        return RunOnFrame(std::move(line));
    } catch (const frame::FrameError& e) {
        return Fail(e.what());
    } catch (const _com_error& e) {
        return Fail(U(L"unexpected failure: " + frame::FrameError::ResultText(e.Error())));
    } catch (const std::exception& e) {
        return Fail(std::string("unexpected failure: ") + e.what());
    }
}
