// A failure of the frame's work on its DTMs or its project: one line that
// names what failed and why, as fdtframe prints it.
#pragma once

#include "platform/com/hresult.h"

#include <stdexcept>
#include <string>

namespace frame {

class FrameError : public std::runtime_error {
public:
    explicit FrameError(const std::wstring& text);

    // The text again, as the frame keeps its texts.
    std::wstring Text() const;

    // "Unspecified error (0x80004005)": the system's words and the code.
    static std::wstring ResultText(HRESULT hr);
};

} // namespace frame
