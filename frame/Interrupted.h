// The frame's work was stopped by a signal (see Interruption).
#pragma once

#include "frame/FrameError.h"

namespace frame {

class Interrupted : public FrameError {
public:
    explicit Interrupted(int signal);
    int Signal() const { return m_signal; }

private:
    int m_signal;
};

} // namespace frame
