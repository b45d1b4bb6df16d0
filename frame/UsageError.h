// A command line that is not understood: every problem of it, one line
// each, the first one the command needs first. fdtframe prints them and
// exits with 2.
#pragma once

#include "frame/FrameError.h"

#include <string>
#include <vector>

namespace frame {

class UsageError : public FrameError {
public:
    explicit UsageError(std::vector<std::string> lines);

    const std::vector<std::string>& Lines() const { return m_lines; }

private:
    std::vector<std::string> m_lines;
};

} // namespace frame
