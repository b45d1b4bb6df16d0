// The frame's work was stopped by a signal (see Interruption).
#pragma once

#include "frame/FrameError.h"

namespace frame {

class Interrupted : public FrameError {
public:
    // `account`: what the DTMs said of the work the stop cut short, after
    // the stop itself in the text.
    explicit Interrupted(int signal, const std::wstring& account = L"");
    int Signal() const { return m_signal; }

private:
    int m_signal;
};

} // namespace frame
