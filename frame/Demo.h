// fdtframe demo: the whole system once, end to end. It registers the
// servers, starts the simulator (zelsim, beside fdtframe) on a
// pseudo-terminal with two sensors, maps a COM port to it, lets a
// communication DTM scan the bus, takes every sensor DTM it found online
// and shows its measured values, changes one value of the first sensor
// (logged in at operator level S first, as units need) and shows it read
// back, saves the project and says where everything went. What it found,
// showed and changed, and where everything went, are its results (the
// frame's data printer); the steps on the way are chatter.
#pragma once

#include "frame/FrameOptions.h"

#include <string>

namespace frame {

class Demo {
public:
    // The sensors of the simulator: fixture and bus address.
    static constexpr const char* kSensors[][2] = {{"YVK-M", "1"}, {"QJT-M", "2"}};
    // The page shown of every sensor.
    static constexpr long kPage = 1010;
    // The read time-out of the link, in ms: the simulator answers at once,
    // and the scan waits it out at every address without a sensor.
    static constexpr unsigned kReadTimeoutMs = 80;

    // Without a project folder in the options: <root>/projects/demo, which
    // each run starts afresh. A folder given must hold no project yet.
    explicit Demo(FrameOptions options, unsigned readTimeoutMs = 0);

    // FrameError when a step fails; the simulator is stopped either way.
    void Run();

private:
    void Print(const std::wstring& line) const;
    void Data(const std::wstring& line) const;

    FrameOptions m_options;
    unsigned m_readTimeoutMs;
};

} // namespace frame
