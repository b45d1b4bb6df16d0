// A failure of the frame's work on its DTMs or its project: one line that
// names what failed and why, as fdtframe prints it; what a person may want
// to see beside it (the page the DTM showed instead) comes in lines of its
// own before it.
#pragma once

#include "platform/com/hresult.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace frame {

class FrameError : public std::runtime_error {
public:
    explicit FrameError(const std::wstring& text, std::vector<std::wstring> details = {});

    // The text again, as the frame keeps its texts.
    std::wstring Text() const;
    // The lines printed before the failure's line (chatter: -q keeps them
    // back).
    const std::vector<std::wstring>& Details() const { return m_details; }

    // "Unspecified error (0x80004005)": the system's words and the code.
    static std::wstring ResultText(HRESULT hr);
    // The description of the thread's error information, which a DTM
    // leaves to say why it refused a call ("" when it left none); taken.
    static std::wstring ErrorInfoText();

private:
    std::vector<std::wstring> m_details;
};

} // namespace frame
