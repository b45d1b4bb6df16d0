#include "frame/CommandLine.h"

#include "frame/FrameDocuments.h"
#include "frame/FrameError.h"

#include "platform/base/text.h"

#include <filesystem>

namespace frame {

namespace {

std::wstring W(const std::string& text) { return platform::FromUtf8(text); }

} // namespace

const char* CommandLine::Usage()
{
    return "usage: fdtframe register | list | demo | create --progid P [--tag T] [--device-type NAME] | open | remove --tag T"
           " [--project DIR] [--no-schemas] [--user-level LEVEL] [--answer [TITLE=]BUTTON] [-v|-vv]";
}

CommandLine CommandLine::Parse(const std::vector<std::string>& arguments)
{
    if (arguments.empty())
        throw FrameError(W(Usage()));
    CommandLine line;
    line.command = arguments[0];
    const bool takesOptions = line.command == "create" || line.command == "open" || line.command == "remove";
    if (!takesOptions && line.command != "register" && line.command != "list" && line.command != "demo")
        throw FrameError(L"unknown command \"" + W(line.command) + L"\" (register, list, demo, create, open or remove)");
    if (!takesOptions && arguments.size() > 1)
        throw FrameError(L"\"" + W(line.command) + L"\" takes no arguments");
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        auto value = [&]() -> std::wstring {
            if (i + 1 >= arguments.size())
                throw FrameError(L"option " + W(option) + L" needs a value");
            return W(arguments[++i]);
        };
        if (option == "--progid" && line.command == "create")
            line.progId = value();
        else if (option == "--tag" && line.command != "open")
            line.systemTag = value();
        else if (option == "--device-type" && line.command == "create")
            line.deviceType = value();
        else if (option == "--project") {
            // Relative to where fdtframe was started.
            std::wstring folder = value();
            line.options.projectFolder = W(std::filesystem::absolute(platform::ToUtf8(folder)).lexically_normal().string());
        } else if (option == "--no-schemas")
            line.options.schemas.SwitchOff();
        else if (option == "--user-level") {
            line.options.userLevel = value();
            if (!FrameDocuments::IsUserLevel(line.options.userLevel))
                throw FrameError(L"unknown user level \"" + line.options.userLevel +
                                 L"\" (observer, operator, maintenance or planningEngineer)");
        } else if (option == "--answer") {
            std::wstring rule = value();
            if (!line.options.dialogs.Add(rule))
                throw FrameError(L"--answer \"" + rule + L"\" names no button (nobutton, buttonOk, buttonYes, buttonNo, ...)");
        } else if (option == "-v")
            line.options.verbosity = 1;
        else if (option == "-vv")
            line.options.verbosity = 2;
        else
            throw FrameError(L"unknown option \"" + W(option) + L"\" for " + W(line.command));
    }
    if (line.command == "create" && line.progId.empty())
        throw FrameError(L"create needs --progid");
    if (line.command == "remove" && line.systemTag.empty())
        throw FrameError(L"remove needs --tag");
    return line;
}

} // namespace frame
