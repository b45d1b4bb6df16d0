#include "frame/CommandLine.h"

#include "frame/BusLink.h"
#include "frame/FrameDocuments.h"
#include "frame/FrameError.h"

#include "platform/base/text.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

namespace frame {

namespace {

std::wstring W(const std::string& text) { return platform::FromUtf8(text); }

// A whole number in [low, high], decimal or with 0x hexadecimal.
unsigned long Number(const std::string& option, const std::string& text, unsigned long low, unsigned long high)
{
    std::string digits = text;
    int base = 10;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits = digits.substr(2);
        base = 16;
    }
    bool ok = !digits.empty() && digits.size() <= 10 && std::all_of(digits.begin(), digits.end(), [base](char c) {
        return base == 16 ? std::isxdigit(static_cast<unsigned char>(c)) != 0 : (c >= '0' && c <= '9');
    });
    unsigned long value = ok ? std::stoul(digits, nullptr, base) : 0;
    if (!ok || value < low || value > high)
        throw FrameError(L"option " + W(option) + L": \"" + W(text) + L"\" is no number from " + std::to_wstring(low) + L" to " +
                         std::to_wstring(high));
    return value;
}

// What each command requires and allows besides the frame's options.
struct Command {
    std::set<std::string> required;
    std::set<std::string> allowed;
    bool frameOptions = true;
};

const std::map<std::string, Command>& Commands()
{
    static const std::map<std::string, Command> commands = {
        {"register", {{}, {}, false}},
        {"list", {{}, {}, false}},
        {"create", {{"--progid"}, {"--tag", "--device-type"}}},
        {"open", {{}, {}}},
        {"remove", {{"--tag"}, {}}},
        {"scan", {{"--port"}, {"--read-timeout"}}},
        {"read", {{"--port", "--address", "--register", "--count"}, {"--read-timeout"}}},
        {"write", {{"--port", "--address", "--register", "--values"}, {"--read-timeout"}}},
        {"show", {{"--port", "--page"}, {"--address", "--read-timeout", "--comm", "--link", "--login", "--password-file"}}},
        {"set", {{"--port", "--page", "--tag", "--value"}, {"--address", "--read-timeout", "--comm", "--link", "--login", "--password-file"}}},
        {"demo", {{}, {}}},
    };
    return commands;
}

} // namespace

const char* CommandLine::Usage()
{
    return "usage: fdtframe register | list | create --progid P [--tag T] [--device-type NAME] | open | remove --tag T"
           " | scan --port PORT | read --port PORT --address A --register R --count N"
           " | write --port PORT --address A --register R --values V..."
           " | show --port PORT (--address A | --comm) --page ID [--link serial|wireless|bluetooth] [--login LEVEL [--password-file F]]"
           " | set ... as show ... --tag T --value V [--tag T --value V ...] | demo"
           " [--project DIR] [--no-schemas] [--user-level LEVEL] [--answer [TITLE=]BUTTON] [--read-timeout MS] [-v|-vv]";
}

CommandLine CommandLine::Parse(const std::vector<std::string>& arguments)
{
    if (arguments.empty())
        throw FrameError(W(Usage()));
    CommandLine line;
    line.command = arguments[0];
    auto found = Commands().find(line.command);
    if (found == Commands().end())
        throw FrameError(L"unknown command \"" + W(line.command) +
                         L"\" (register, list, create, open, remove, scan, read, write, show, set or demo)");
    const Command& command = found->second;
    if (!command.frameOptions && arguments.size() > 1)
        throw FrameError(L"\"" + W(line.command) + L"\" takes no arguments");
    std::set<std::string> given;
    // set: the last --tag got its --value.
    bool pendingValue = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= arguments.size() || (arguments[i + 1].rfind("--", 0) == 0 && option != "--value"))
                throw FrameError(L"option " + W(option) + L" needs a value");
            return arguments[++i];
        };
        const bool own = command.required.count(option) || command.allowed.count(option);
        // set takes several --tag/--value pairs.
        const bool pair = line.command == "set" && (option == "--tag" || option == "--value");
        if (own && !given.insert(option).second && !pair)
            throw FrameError(L"option " + W(option) + L" is given twice");
        if (own && option == "--progid")
            line.progId = W(value());
        else if (own && pair && option == "--tag") {
            if (!line.fields.empty() && !pendingValue)
                throw FrameError(L"option --tag \"" + line.fields.back().first + L"\" has no --value");
            line.fields.emplace_back(W(value()), L"");
            pendingValue = false;
        } else if (own && pair) {
            if (line.fields.empty() || pendingValue)
                throw FrameError(L"option --value comes without its --tag");
            line.fields.back().second = W(value());
            pendingValue = true;
        } else if (own && option == "--comm")
            line.comm = true;
        else if (own && option == "--link") {
            line.link = W(value());
            if (!BusLink::IsLinkKind(line.link))
                throw FrameError(L"unknown link \"" + line.link + L"\" (serial, wireless or bluetooth)");
        } else if (own && option == "--login") {
            line.loginLevel = W(value());
            if (line.loginLevel.size() != 1 || std::wstring(L"UASDH").find(line.loginLevel) == std::wstring::npos)
                throw FrameError(L"unknown operator level \"" + line.loginLevel + L"\" (U, A, S, D or H)");
        } else if (own && option == "--password-file")
            line.passwordFile = value();
        else if (own && option == "--tag")
            line.systemTag = W(value());
        else if (own && option == "--device-type")
            line.deviceType = W(value());
        else if (own && option == "--port")
            line.port = W(value());
        else if (own && option == "--address")
            line.address = static_cast<unsigned>(Number(option, value(), 1, 247));
        else if (own && option == "--register")
            line.registerNumber = static_cast<unsigned>(Number(option, value(), 1, 65536));
        else if (own && option == "--count")
            line.count = static_cast<unsigned>(Number(option, value(), 1, 125));
        else if (own && option == "--page")
            line.page = static_cast<long>(Number(option, value(), 1, 0x7FFFFFFF));
        else if (own && option == "--value")
            line.value = W(value());
        else if (own && option == "--read-timeout")
            line.readTimeoutMs = static_cast<unsigned>(Number(option, value(), 1, 60000));
        else if (own && option == "--values") {
            // Every argument up to the next option.
            while (i + 1 < arguments.size() && arguments[i + 1].rfind("--", 0) != 0 && arguments[i + 1] != "-v" && arguments[i + 1] != "-vv")
                line.values.push_back(static_cast<std::uint16_t>(Number(option, arguments[++i], 0, 0xFFFF)));
            if (line.values.empty())
                throw FrameError(L"option --values needs at least one value");
            if (line.values.size() > 123)
                throw FrameError(L"option --values: at most 123 registers are written at once");
        } else if (option == "--project") {
            // Relative to where fdtframe was started.
            std::wstring folder = W(value());
            line.options.projectFolder = W(std::filesystem::absolute(platform::ToUtf8(folder)).lexically_normal().string());
        } else if (option == "--no-schemas")
            line.options.schemas.SwitchOff();
        else if (option == "--user-level") {
            line.options.userLevel = W(value());
            if (!FrameDocuments::IsUserLevel(line.options.userLevel))
                throw FrameError(L"unknown user level \"" + line.options.userLevel +
                                 L"\" (observer, operator, maintenance or planningEngineer)");
        } else if (option == "--answer") {
            std::wstring rule = W(value());
            if (!line.options.dialogs.Add(rule))
                throw FrameError(L"--answer \"" + rule + L"\" names no button (nobutton, buttonOk, buttonYes, buttonNo, ...)");
        } else if (option == "-v")
            line.options.verbosity = 1;
        else if (option == "-vv")
            line.options.verbosity = 2;
        else
            throw FrameError(L"unknown option \"" + W(option) + L"\" for " + W(line.command));
    }
    for (const auto& option : command.required)
        if (!given.count(option))
            throw FrameError(W(line.command) + L" needs " + W(option));
    if (line.command == "show" || line.command == "set") {
        if (line.comm == (given.count("--address") > 0))
            throw FrameError(W(line.command) + L" needs either --address (a sensor's page) or --comm (the link's page)");
        if (!line.fields.empty() && !pendingValue)
            throw FrameError(L"option --tag \"" + line.fields.back().first + L"\" has no --value");
        if (!line.passwordFile.empty() && line.loginLevel.empty())
            throw FrameError(L"option --password-file goes with --login");
        if (!line.fields.empty()) {
            line.field = line.fields.front().first;
            line.value = line.fields.front().second;
        }
    }
    if (line.registerNumber && line.count && line.registerNumber + line.count - 1 > 65536)
        throw FrameError(L"registers " + std::to_wstring(line.registerNumber) + L" to " +
                         std::to_wstring(line.registerNumber + line.count - 1) + L" go beyond register 65536");
    if (line.registerNumber && !line.values.empty() && line.registerNumber + line.values.size() - 1 > 65536)
        throw FrameError(L"the values from register " + std::to_wstring(line.registerNumber) + L" go beyond register 65536");
    return line;
}

} // namespace frame
