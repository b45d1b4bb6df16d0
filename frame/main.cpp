// fdtframe: our FDT frame.
//   fdtframe register   registers every server library beside the program
//   fdtframe list       lists the registered classes
//   fdtframe demo       register, then list
// Errors are one line on stderr and a non-zero exit.
#include "frame/ClassList.h"
#include "frame/ServerRegistration.h"

#include "platform/base/errors.h"
#include "platform/base/text.h"
#include "platform/com/comerror.h"

#include <cstdio>
#include <string>

namespace {

std::string U(const std::wstring& text) { return platform::ToUtf8(text); }

std::string ResultText(HRESULT hr)
{
    char code[16];
    std::snprintf(code, sizeof(code), "0x%08X", static_cast<unsigned>(hr));
    std::wstring text = platform::Win32MessageText(static_cast<DWORD>(hr));
    if (text.empty())
        text = platform::SystemMessageText(hr);
    return U(text) + " (" + code + ")";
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
            Fail("registering " + file + " failed: " + ResultText(o.result));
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

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return Fail("usage: fdtframe register | list | demo");
    std::string command = argv[1];
    if (command == "register")
        return Register();
    if (command == "list")
        return List();
    if (command == "demo") {
        int r = Register();
        return r ? r : List();
    }
    return Fail("unknown command \"" + command + "\" (register, list or demo)");
}
