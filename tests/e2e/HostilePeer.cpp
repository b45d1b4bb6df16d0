/*
 * Plays a faulty device on a pseudo-terminal. A background loop calls Step over and over; each
 * call reads what came in and, by the peer's kind, writes noise, passes framed requests to Answer
 * for the simulated sensor's reply, or closes the line. The constructor readies sensor and line
 * before the loop starts, and the loop must go before the line does.
 */
#include "HostilePeer.h"

#include "sim/SensorFixture.h"

#include <stdexcept>
#include <vector>

namespace zeltest {

namespace {

const sim::SensorProfile& Profile()
{
    const sim::SensorProfile* profile = sim::FindSensorProfile("YVK-M");
    if (!profile)
        throw std::runtime_error("no sensor fixture YVK-M");
    return *profile;
}

} // namespace

HostilePeer::HostilePeer(Kind kind, const std::function<void(sim::RegisterStore&)>& prepare) : m_kind(kind), m_sensor(Profile(), 1)
{
    if (prepare)
        prepare(m_sensor.Store());
    if (!m_line.Open())
        throw std::runtime_error("cannot open a pseudo-terminal");
    m_loop = std::make_unique<platform::BackgroundLoop>([this] { return Step(); });
}

HostilePeer::~HostilePeer()
{
    // Step uses the line, so the loop goes first.
    m_loop.reset();
    m_line.Close();
}

const char* HostilePeer::Name(Kind kind)
{
    switch (kind) {
    case Kind::RandomBytes: return "random bytes";
    case Kind::EndlessStream: return "an endless stream";
    case Kind::TrailingBytes: return "a valid reply with trailing bytes";
    case Kind::HangsUp: return "a line that dies at the measured values";
    }
    return "?";
}

// The generator's seed is fixed, so the byte sequence repeats from run to run.
sim::rtu::Bytes HostilePeer::Noise(std::size_t size)
{
    sim::rtu::Bytes bytes(size);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(m_random());
    return bytes;
}

bool HostilePeer::Step()
{
    std::uint8_t buffer[256];
    // The stream does not wait for requests: a burst every few milliseconds.
    const int got = m_line.Read(buffer, sizeof buffer, m_kind == Kind::EndlessStream ? 2 : 20);
    if (got < 0)
        return false;
    switch (m_kind) {
    case Kind::EndlessStream: {
        const auto burst = Noise(64);
        m_line.Write(burst.data(), burst.size());
        break;
    }
    case Kind::RandomBytes:
        if (got > 0) {
            // One to 40 bytes: a draw of 85 gives 85 % 40 + 1 = 6. A request that arrives over two
            // reads gets two such replies.
            const auto reply = Noise(1 + m_random() % 40);
            m_line.Write(reply.data(), reply.size());
        }
        break;
    case Kind::TrailingBytes:
    case Kind::HangsUp: {
        std::vector<sim::rtu::Bytes> requests;
        m_framer.Add(buffer, static_cast<std::size_t>(got));
        while (auto request = m_framer.Next())
            requests.push_back(*request);
        // A read that times out empty counts as the silence that ends a frame, so whatever the
        // framer still holds is taken now.
        if (got == 0)
            for (const auto& request : m_framer.EndOfFrame())
                requests.push_back(request);
        for (const auto& request : requests) {
            // The measured values start at register 2048 (2047 on the line).
            if (m_kind == Kind::HangsUp && request.size() >= 4 && ((request[2] << 8) | request[3]) == 2047) {
                m_line.Close();
                return false;
            }
            Answer(request);
        }
        break;
    }
    }
    return true;
}

void HostilePeer::Answer(const sim::rtu::Bytes& request)
{
    if (!m_sensor.Accepts(request[0]))
        return;
    std::optional<sim::WriteLogEntry> written;
    auto reply = m_sensor.Answer(request, written);
    if (m_kind == Kind::TrailingBytes) {
        // One to 8 bytes, sent in the same write as the reply so that no pause sets them apart.
        const auto tail = Noise(1 + m_random() % 8);
        reply.insert(reply.end(), tail.begin(), tail.end());
    }
    m_line.Write(reply.data(), reply.size());
}

} // namespace zeltest
