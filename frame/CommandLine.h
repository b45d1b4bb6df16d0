// The command line of fdtframe: the command, its arguments and the frame's
// options.
//
//   fdtframe register | list
//   fdtframe create --progid P [--tag T] [--device-type NAME]
//   fdtframe open
//   fdtframe remove --tag T
//   fdtframe scan --port PORT
//   fdtframe read --port PORT --address A --register R --count N
//   fdtframe write --port PORT --address A --register R --values V...
//   fdtframe show --port PORT (--address A | --comm) --page ID
//   fdtframe set --port PORT (--address A | --comm) --page ID
//                --tag T --value V [--tag T --value V ...]
//   show and set also: --link serial|wireless|bluetooth,
//            --login LEVEL [--password-file FILE] (else the terminal)
//   fdtframe demo
//   options: --project DIR, --no-schemas, --user-level LEVEL,
//            --answer [TITLE=]BUTTON (repeatable), -v, -vv; and with
//            --port: --read-timeout MS
//   PORT: COMn, or a device path (mapped to a free COMn)
#pragma once

#include "frame/FrameOptions.h"

#include <cstdint>
#include <string>
#include <utility>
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
    std::wstring port;
    unsigned address = 0;
    unsigned registerNumber = 0;
    unsigned count = 0;
    std::vector<std::uint16_t> values;
    long page = 0;
    std::wstring field; // --tag of set: the page's field (the first)
    std::wstring value;
    // Every --tag/--value pair of set, in order.
    std::vector<std::pair<std::wstring, std::wstring>> fields;
    bool comm = false;             // a page of the communication DTM
    std::wstring link = L"serial"; // serial, wireless or bluetooth
    std::wstring loginLevel;       // empty: no login
    std::string passwordFile;      // empty: the password from the terminal
    unsigned readTimeoutMs = 0; // 0: the DTM's own setting
    FrameOptions options;
};

} // namespace frame
