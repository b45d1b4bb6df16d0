/*
 * Plays a sensor's boot loader from Begin until a download is complete or the application takes
 * over again. Add hands the line's bytes to the XModem receiver or to the packet parser, by
 * family, and Idle decides what the bytes left over mean once the line is silent. Both pass what
 * they send through Answer, which counts it for the faults. Finish keeps the image for TakeImage
 * and makes the boot loader inactive; after that Add answers nothing until the next Begin.
 */
#include "sim/SensorBootLoader.h"

#include "sim/RtuFrame.h"

#include <algorithm>

namespace sim {

const std::string SensorBootLoader::kIdentity = "ADuC7020   62I          \r";

// Resets the state of a download; the faults and an image not yet taken stay as they are.
void SensorBootLoader::Begin(Family family, std::uint8_t address, std::uint32_t protectKey)
{
    m_active = true;
    m_family = family;
    m_address = address;
    m_protectKey = protectKey;
    m_started = false;
    m_input.clear();
    // Erased flash reads 0xFF. The 64 KB match the 16 address bits that AnswerPacket uses.
    m_flash.assign(0x10000, 0xFF);
    m_erased = false;
    m_end = 0;
    m_commands.clear();
    m_answers = 0;
    m_packets = 0;
    m_repeated.clear();
    if (family == Family::XModem)
        m_xmodem.Begin();
}

// Empty answers are not counted. With silentAfter = 2 the first two answers go out; later ones
// come back empty and the count stays at 2.
Bytes SensorBootLoader::Answer(Bytes bytes)
{
    if (bytes.empty())
        return bytes;
    if (m_faults.silentAfter >= 0 && m_answers >= m_faults.silentAfter)
        return {};
    ++m_answers;
    return bytes;
}

Bytes SensorBootLoader::Add(const std::uint8_t* data, std::size_t size)
{
    if (!m_active)
        return {};
    if (m_family == Family::XModem)
        return AddXModem(data, size);
    m_input.insert(m_input.end(), data, data + size);
    return AddStep();
}

Bytes SensorBootLoader::AddXModem(const std::uint8_t* data, std::size_t size)
{
    // The receiver gets its bytes from `data`; this copy is there for Idle, which looks in it for
    // a Modbus request.
    m_input.insert(m_input.end(), data, data + size);
    Bytes answer;
    if (!m_started) {
        // The first start request gets the 'C'; from then on the bytes are
        // the download's (further requests are noise to the receiver).
        const std::uint8_t* start = std::find(data, data + size, StartRequest);
        if (start == data + size)
            return {};
        m_started = true;
        if (!m_xmodem.Active())
            m_xmodem.Begin(); // a download again after one the sender gave up
        answer.push_back(Ready);
        // The size must shrink before `data` moves, as the difference needs the old start: with
        // 'd' at index 2 of 8 bytes, 5 bytes are left for the receiver.
        size -= static_cast<std::size_t>(start + 1 - data);
        data = start + 1;
    }
    Bytes blocks = m_xmodem.Add(data, size);
    answer.insert(answer.end(), blocks.begin(), blocks.end());
    // A download the sender gave up: the boot loader waits for the next
    // start request.
    if (m_xmodem.Cancelled())
        m_started = false;
    answer = Answer(answer);
    if (!answer.empty())
        m_input.clear();
    Bytes image;
    // The answer is complete by now, so ending the boot loader here does not lose the download's
    // last reply.
    if (m_xmodem.TakeFinished(image))
        Finish(std::move(image));
    return answer;
}

// Takes whole packets and identify bytes off the front of m_input until the rest is incomplete or
// unknown. Answers to several packets in one call are joined and count as one in Answer.
Bytes SensorBootLoader::AddStep()
{
    Bytes answer;
    while (!m_input.empty()) {
        if (m_input[0] == Identify) {
            m_input.erase(m_input.begin());
            std::string identity = kIdentity;
            if (m_faults.wrongChip)
                identity.replace(0, 8, "ADuC7024");
            answer.insert(answer.end(), identity.begin(), identity.end());
            continue;
        }
        // A lone 0x07 passes this test, since its 0x0E may still be on the way.
        if (m_input[0] != 0x07 || (m_input.size() > 1 && m_input[1] != 0x0E))
            break; // not a packet: the line's silence decides what it is
        // Two lead bytes, the length n, n bytes and the checksum make 4 + n: an erase packet
        // without data has n = 5 and 9 bytes.
        if (m_input.size() < 3 || m_input.size() < 4u + m_input[2])
            break;
        const std::size_t length = 4u + m_input[2];
        Bytes packet(m_input.begin(), m_input.begin() + static_cast<std::ptrdiff_t>(length));
        m_input.erase(m_input.begin(), m_input.begin() + static_cast<std::ptrdiff_t>(length));
        // Each whole packet gets a new index, so a refused packet that is sent again is judged on
        // its content.
        const int index = m_packets++;
        std::uint8_t answered = Refused;
        if (index == m_faults.refusedPacket)
            m_commands += static_cast<char>(packet[3]); // refused unread
        else
            answered = AnswerPacket(packet);
        // With repeatedAnswer = 0 and two accepted packets, the first is answered 06 and the
        // second 06 06.
        answer.insert(answer.end(), m_repeated.begin(), m_repeated.end());
        m_repeated.clear();
        answer.push_back(answered);
        if (index == m_faults.repeatedAnswer)
            m_repeated = {answer.back()};
        if (!m_active)
            break;
    }
    return Answer(answer);
}

std::uint8_t SensorBootLoader::AnswerPacket(const Bytes& packet)
{
    const std::uint8_t n = packet[2];
    std::uint8_t sum = 0;
    // The length byte, the n bytes and the checksum must add up to 0 modulo 256: 05 45 00 00 00 00
    // sums to 4A, so its checksum is B6.
    for (std::size_t i = 2; i < packet.size(); ++i)
        sum = static_cast<std::uint8_t>(sum + packet[i]);
    // n counts the command and four address bytes; a smaller n would make the data count below
    // wrap around.
    if (sum != 0 || n < 5)
        return Refused;
    const char command = static_cast<char>(packet[3]);
    m_commands += command;
    if (command == m_faults.refuseCommand)
        return Refused;
    const std::uint32_t address = std::uint32_t(packet[4]) << 24 | std::uint32_t(packet[5]) << 16 | std::uint32_t(packet[6]) << 8 | packet[7];
    const std::uint8_t* data = packet.data() + 8;
    const std::size_t count = n - 5u;
    // The upper half of the address is ignored: 0x00080200 lands at 0x0200.
    const std::size_t offset = address & 0xFFFF;
    switch (command) {
    case 'E':
        std::fill(m_flash.begin(), m_flash.end(), 0xFF);
        m_erased = true;
        m_end = 0;
        return Accepted;
    case 'W':
        if (!m_erased || offset + count > m_flash.size())
            return Refused;
        std::copy(data, data + count, m_flash.begin() + static_cast<std::ptrdiff_t>(offset));
        // The end of the highest write so far; gaps below it stay 0xFF and become part of the
        // image.
        m_end = std::max(m_end, offset + count);
        return Accepted;
    case 'V':
        if (offset + count > m_flash.size())
            return Refused;
        // Verify data comes rotated left by three bits and is turned back before comparing: flash
        // byte 0x81 is sent as 0x0C.
        for (std::size_t i = 0; i < count; ++i)
            if (static_cast<std::uint8_t>(data[i] >> 3 | data[i] << 5) != m_flash[offset + i])
                return Refused;
        return Accepted;
    case 'P':
        // The address field carries the key here. One data byte 0x01 with another key is refused;
        // other protect packets are accepted.
        return count == 1 && data[0] == 0x01 && address != m_protectKey ? Refused : Accepted;
    case 'R':
        Finish(Bytes(m_flash.begin(), m_flash.begin() + static_cast<std::ptrdiff_t>(m_end)));
        return Accepted;
    default:
        return Refused;
    }
}

std::optional<Bytes> SensorBootLoader::Idle(Bytes& answer)
{
    answer.clear();
    if (!m_active)
        return std::nullopt;
    Bytes input = std::move(m_input);
    m_input.clear();
    // Eight bytes is the length of a read request, the shortest one recognised here. It is
    // returned so that the caller can have the application answer it.
    if (input.size() >= 8 && input[0] == m_address && rtu::CrcValid(input.data(), input.size())) {
        m_active = false;
        return input;
    }
    if (m_family == Family::XModem)
        answer = Answer(m_xmodem.Timeout());
    return std::nullopt;
}

void SensorBootLoader::Finish(Bytes image)
{
    m_image = std::move(image);
    m_active = false;
}

bool SensorBootLoader::TakeImage(Bytes& image)
{
    if (!m_image)
        return false;
    // The reset after the move makes a second call return false until another download finishes.
    image = std::move(*m_image);
    m_image.reset();
    return true;
}

} // namespace sim
