// The command line of fdtframe: the command, its arguments and the frame's
// options.
//
//   fdtframe COMMAND [options]        (fdtframe --help lists the commands,
//   fdtframe COMMAND --help            fdtframe COMMAND --help their options)
//   fdtframe help [COMMAND] | --version
//
// Each command's options are one table in CommandLine.cpp (AddOptions): an
// option more is a line more there.
#pragma once

#include "frame/FrameOptions.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace frame {

class CommandLine {
public:
    // UsageError with every problem of a line that is not understood.
    static CommandLine Parse(const std::vector<std::string>& arguments);
    // The help of a command, or of fdtframe with an empty name.
    static std::string Help(const std::string& command = {});
    static std::string Version();

    std::string command;
    bool help = false;    // print Help(command) and do nothing else
    bool version = false; // print Version()
    bool quiet = false;   // -q: data and failures only
    bool traceFrames = false;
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
    std::size_t fieldValues = 0; // how many of them got their --value
    // Per field: the file its value is read from (--value-file), empty
    // when it came with --value ("-": typed at the terminal).
    std::vector<std::string> fieldFiles;
    bool comm = false;             // a page of the communication DTM
    std::wstring link = L"serial"; // serial, wireless or bluetooth
    std::wstring loginLevel;       // empty: no login
    std::string passwordFile;      // empty: the password from the terminal
    unsigned readTimeoutMs = 0; // 0: the DTM's own setting
    std::string out;            // snapshot: the PNG file
    std::string dump;           // snapshot: the window dump (empty: none)
    bool everyPage = false;     // snapshot: each offered page; out and dump are folders
    bool tags = false;          // show: each field with its tag
    FrameOptions options;
};

} // namespace frame
