// The command line of fdtframe: the command, its arguments and the frame's
// options.
//
//   fdtframe register | list | demo
//   fdtframe create --progid P [--tag T] [--device-type NAME] [options]
//   fdtframe open [options]
//   fdtframe remove --tag T [options]
//   options: --project DIR, --no-schemas, --user-level LEVEL,
//            --answer [TITLE=]BUTTON (repeatable), -v, -vv
#pragma once

#include "frame/FrameOptions.h"

#include <string>
#include <vector>

namespace frame {

class CommandLine {
public:
    // FrameError with the reason for a line that is not understood.
    static CommandLine Parse(const std::vector<std::string>& arguments);
    static const char* Usage();

    std::string command;
    std::wstring progId;
    std::wstring systemTag;
    std::wstring deviceType;
    FrameOptions options;
};

} // namespace frame
