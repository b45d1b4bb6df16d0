/*
 * Turns a stream of line bytes into answers and a stored image. Begin clears the last transfer,
 * Add gathers bytes in m_in until a whole frame is there and passes it to AnswerBlock or
 * AnswerEot, and TakeFinished hands the image over after the EOT. Both answer methods try the
 * configured faults before the normal reply, and Answered puts a held repeat in front of it.
 */
#include "sim/XModemReceiver.h"

namespace sim {
namespace {

// Works bit by bit from the high bit with polynomial 0x1021 and start value 0; the text 123456789
// gives 0x31C3.
std::uint16_t Crc16XModem(const std::uint8_t* data, std::size_t size)
{
    std::uint16_t crc = 0;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= static_cast<std::uint16_t>(data[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021) : static_cast<std::uint16_t>(crc << 1);
    }
    return crc;
}

} // namespace

void XModemReceiver::Begin()
{
    m_active = true;
    m_finished = false;
    m_cancelled = false;
    m_expected = 1;
    m_in.clear();
    m_image.clear();
    m_numbers.clear();
    m_repeated.clear();
    m_eots = 0;
}

Bytes XModemReceiver::Add(const std::uint8_t* data, std::size_t size)
{
    Bytes answers;
    m_in.insert(m_in.end(), data, data + size);
    while (m_active && !m_in.empty()) {
        if (m_in[0] == EOT) {
            m_in.erase(m_in.begin());
            Bytes a = Answered(AnswerEot());
            answers.insert(answers.end(), a.begin(), a.end());
        } else if (m_in[0] == CAN) {
            // The next byte decides between a cancel and noise, so a lone CAN waits for the next
            // call.
            if (m_in.size() < 2)
                break;
            if (m_in[1] == CAN) {
                m_active = false;
                m_cancelled = true;
                m_in.clear();
                m_image.clear();
                break;
            }
            m_in.erase(m_in.begin()); // one CAN alone is noise
        } else if (m_in[0] == SOH) {
            // A frame is 133 bytes and is consumed whole, so control values inside its data are
            // not taken for EOT or CAN.
            if (m_in.size() < kBlock + 5)
                break;
            const std::uint8_t number = m_in[1];
            Bytes a = Answered(AnswerBlock());
            if (number == m_faults.repeatedAnswer) {
                m_faults.repeatedAnswer = -1;
                m_repeated = a;
            }
            m_in.erase(m_in.begin(), m_in.begin() + kBlock + 5);
            answers.insert(answers.end(), a.begin(), a.end());
        } else {
            m_in.erase(m_in.begin()); // noise between blocks
        }
    }
    return answers;
}

Bytes XModemReceiver::Timeout()
{
    if (!m_active || m_in.empty())
        return {};
    m_in.clear();
    return {NAK};
}

Bytes XModemReceiver::Answered(Bytes answer)
{
    // A silent answer leaves the repeat waiting for the next one that is sent.
    if (!answer.empty() && !m_repeated.empty()) {
        answer.insert(answer.begin(), m_repeated.begin(), m_repeated.end());
        m_repeated.clear();
    }
    return answer;
}

Bytes XModemReceiver::AnswerBlock()
{
    const std::uint8_t number = m_in[1];
    m_numbers.push_back(number);
    // Faults come before validation and store nothing, so a block they hit is still expected when
    // the sender repeats it.
    if (number == m_faults.refusedBlock) {
        m_faults.refusedBlock = -1;
        return {NAK};
    }
    if (m_faults.silentBlocks > 0) {
        --m_faults.silentBlocks;
        return {};
    }
    if (m_faults.nakBlocks > 0) {
        --m_faults.nakBlocks;
        return {NAK};
    }
    if (m_faults.strangeAnswer >= 0) {
        std::uint8_t answer = static_cast<std::uint8_t>(m_faults.strangeAnswer);
        m_faults.strangeAnswer = -1;
        return {answer};
    }
    const std::uint8_t* payload = m_in.data() + 3;
    std::uint16_t crc = Crc16XModem(payload, kBlock);
    // The cast matters because ~ works on int: for number 1 it gives -2, which only as a byte
    // equals 0xFE.
    bool valid = static_cast<std::uint8_t>(~number) == m_in[2] && m_in[3 + kBlock] == (crc >> 8) && m_in[4 + kBlock] == (crc & 0xFF);
    if (!valid)
        return {NAK};
    if (number == m_expected) {
        m_image.insert(m_image.end(), payload, payload + kBlock);
        // Wraps from 255 to 0, so block 256 is expected as number 0.
        ++m_expected;
        return {ACK};
    }
    // A block sent again because our ACK was lost is acknowledged again.
    if (number == static_cast<std::uint8_t>(m_expected - 1))
        return {ACK};
    return {NAK};
}

Bytes XModemReceiver::AnswerEot()
{
    ++m_eots;
    if (m_faults.silentEots > 0) {
        --m_faults.silentEots;
        return {};
    }
    if (m_faults.nakEots > 0) {
        --m_faults.nakEots;
        return {NAK};
    }
    // Closed before the ACK faults, so the image counts as received even if the sender hears
    // nothing; later EOTs are then ignored.
    m_active = false;
    m_finished = true;
    if (m_faults.lostEotAcks > 0) {
        --m_faults.lostEotAcks;
        return {};
    }
    if (m_faults.doubledEotAcks > 0) {
        --m_faults.doubledEotAcks;
        return {ACK, ACK};
    }
    return {ACK};
}

bool XModemReceiver::TakeFinished(Bytes& image)
{
    if (!m_finished)
        return false;
    m_finished = false;
    image = std::move(m_image);
    m_image.clear();
    return true;
}

} // namespace sim
