// A peer on a pseudo-terminal that does not speak the protocol properly:
// it answers every request with random bytes, sends an endless stream
// whatever it is asked, answers as a real sensor and then sends more bytes
// behind the reply, or answers as a real sensor until it is asked for the
// measured values and then hangs up the line (a line that dies while a page
// is read). It runs on a thread of its own until it goes.
#pragma once

#include "sim/ModbusSensor.h"
#include "sim/RtuFramer.h"

#include "platform/serial/backgroundloop.h"
#include "platform/serial/pseudoterminal.h"

#include <functional>
#include <memory>
#include <random>
#include <string>

namespace zeltest {

class HostilePeer {
public:
    enum class Kind { RandomBytes, EndlessStream, TrailingBytes, HangsUp };

    // `prepare` fills in the registers of the sensor that answers for
    // TrailingBytes, before the peer starts. Throws std::runtime_error when
    // no pseudo-terminal can be opened.
    explicit HostilePeer(Kind kind, const std::function<void(sim::RegisterStore&)>& prepare = {});
    ~HostilePeer();
    HostilePeer(const HostilePeer&) = delete;
    HostilePeer& operator=(const HostilePeer&) = delete;

    // The device path the program under test opens.
    const std::string& Path() const { return m_line.Path(); }
    static const char* Name(Kind kind);

private:
    bool Step();
    sim::rtu::Bytes Noise(std::size_t size);
    void Answer(const sim::rtu::Bytes& request);

    Kind m_kind;
    platform::PseudoTerminal m_line;
    std::mt19937 m_random{20261213};
    sim::RtuFramer m_framer;
    sim::ModbusSensor m_sensor;
    std::unique_ptr<platform::BackgroundLoop> m_loop;
};

} // namespace zeltest
