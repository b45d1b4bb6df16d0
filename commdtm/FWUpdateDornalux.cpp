/*
 * Drives a sensor's boot loader through a whole firmware update. SendFirmware checks the area,
 * takes the link lock, opens the port and runs the steps in a fixed order, where a failed step
 * skips those after it. Apart from the plain identify request, what goes out is framed by Packet
 * and sent by Exchange, which judges the one-byte reply. The steps share the link's read time-out,
 * so a step sets the one it needs before it sends.
 */
#include "FWUpdateDornalux.h"

#include "BaseException.h"

#include "ICommCore.h"
#include "Logger.h"
#include "ProtocolFunction.h"
#include "SensorRegisters.h"
#include "platform/kernel/clock.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr DWORD kChunk = 128;
constexpr DWORD kStepPause = 300;
constexpr DWORD kRefusalPause = 500;
constexpr DWORD kIdentifyPause = 1500;
constexpr DWORD kEraseTimeout = 7000;
constexpr DWORD kPacketTimeout = 1000;
constexpr int kTries = 3;
const char kChip[] = "ADuC7020";
} // namespace

const CommandSet::LineSettings FWUpdateDornalux::Line = {L"115200", L"0", L"8", L"0", L"1000"};

std::vector<BYTE> FWUpdateDornalux::Packet(BYTE command, DWORD address, const std::vector<BYTE>& data)
{
    // The length byte counts five bytes of command and address plus the data, so the data must not
    // exceed 250 bytes. A chunk of 128 gives n = 133 and a packet of 137 bytes.
    const BYTE head[] = {0x07, 0x0E, static_cast<BYTE>(5 + data.size()), command, static_cast<BYTE>(address >> 24),
                         static_cast<BYTE>(address >> 16), static_cast<BYTE>(address >> 8), static_cast<BYTE>(address)};
    // Made at its full size, the checksum's byte last: gcc 12 takes the
    // growth of a vector of the head's size for a copy past its end.
    std::vector<BYTE> packet(sizeof head + data.size() + 1);
    std::copy(std::begin(head), std::end(head), packet.begin());
    std::copy(data.begin(), data.end(), packet.begin() + sizeof head);
    // Checksum reads no further than the n bytes behind the length, so the last byte, still zero,
    // stays out of the sum. Run's packet has n = 5, command 0x52 and address 1: the sum is 0x58,
    // the checksum 0xA8.
    packet.back() = Checksum(packet);
    return packet;
}

BYTE FWUpdateDornalux::Checksum(const std::vector<BYTE>& packet)
{
    BYTE n = packet.size() > 2 ? packet[2] : 0;
    BYTE sum = n;
    for (DWORD i = 3; i < 3u + n && i < packet.size(); ++i)
        sum = static_cast<BYTE>(sum + packet[i]);
    return static_cast<BYTE>(0 - sum);
}

CommandResult FWUpdateDornalux::CheckArea(const CBinaryData& image, WORD pageCount, WORD pageSize)
{
    if (!Addressable(pageCount, pageSize))
        return Fail(70, L"FWUpdateDornalux07");
    // The cast makes the product of the two 16-bit numbers unsigned 32-bit, where it cannot
    // overflow.
    if (image.GetLength() > DWORD(pageCount) * pageSize)
        return Fail(70, L"FWUpdateDornalux08");
    return CommandResult::Ok();
}

CommandResult FWUpdateDornalux::Connect(bool& opened) { return OpenWith(Line, opened); }

CommandResult FWUpdateDornalux::Exchange(const std::vector<BYTE>& packet, LONG code, const wchar_t* key)
{
    for (int attempt = 1; attempt <= kTries; ++attempt) {
        BYTE reply = 0;
        DWORD read = 0;
        if (m_link.PurgeAndWrite(packet.data(), static_cast<DWORD>(packet.size())) && m_link.ReadRaw(&reply, 1, read)) {
            // An answer with another right behind it may answer the packet
            // before: the packet goes again.
            if (read == 1 && reply == Accepted && !m_link.Behind())
                return CommandResult::Ok();
            // The pause follows a read that brought no clear acceptance. When the write or read
            // call itself fails, the next try starts at once.
            Sleep(kRefusalPause);
        }
    }
    // A packet the chip never answered is not known to be written.
    return Fail(code, key);
}

CommandResult FWUpdateDornalux::Identify()
{
    CommandResult paused = Pause(kIdentifyPause);
    if (!paused.Succeeded())
        return paused;
    m_link.SetReadTimeout(kPacketTimeout);
    const BYTE request = 0x08;
    BYTE reply[24] = {};
    DWORD read = 0;
    const bool answered = m_link.PurgeAndWrite(&request, 1) && m_link.ReadRaw(reply, sizeof reply, read);
    // The first eight characters decide, without kChip's terminator; the rest of the reply is
    // ignored. The request is sent once, with no second try.
    if (answered && read >= 8 && std::memcmp(reply, kChip, 8) == 0)
        return CommandResult::Ok();
    paused = Pause(kRefusalPause);
    // A pause that fails returns its own result in place of code 71.
    return paused.Succeeded() ? Fail(71, L"FWUpdateDornalux01") : paused;
}

CommandResult FWUpdateDornalux::Erase(WORD pageCount)
{
    Progress(7);
    // The erase reply gets a longer time-out; Transfer sets the packet time-out again before it
    // sends.
    m_link.SetReadTimeout(kEraseTimeout);
    return Exchange(Packet(0x45, 0x00080000, {static_cast<BYTE>(pageCount)}), 72, L"FWUpdateDornalux02");
}

CommandResult FWUpdateDornalux::Transfer(const CBinaryData& image, DWORD area, BYTE command, ULONG progressBase, LONG code,
                                         const wchar_t* key)
{
    CommandResult paused = Pause(kStepPause);
    if (!paused.Succeeded())
        return paused;
    m_link.SetReadTimeout(kPacketTimeout);
    for (DWORD offset = 0; offset < area; offset += kChunk) {
        // Each pass covers 40 points: writing starts at 10, verifying at 50. Halfway through a 64
        // KiB area, 40 * 32768 / 65536 adds 20. An area of 0 never enters the loop, so nothing
        // divides by it.
        Progress(progressBase + static_cast<ULONG>(40ull * offset / area));
        // The packets cover the whole area, not just the image: bytes past the image's end go out
        // as 0xFF.
        std::vector<BYTE> data(kChunk, 0xFF);
        for (DWORD i = 0; i < kChunk && offset + i < image.GetLength(); ++i)
            data[i] = image[offset + i];
        // Verify data must be rotated after the padding, so both passes describe the same bytes:
        // 0x81 becomes 0x0C, while 0xFF stays 0xFF.
        if (command == 0x56)
            for (BYTE& b : data)
                b = VerifyByte(b);
        // After CheckArea the highest offset is 0xFF80, so the mask drops nothing. A larger area
        // would wrap to offset 0.
        CommandResult result = Exchange(Packet(command, offset & 0xFFFF, data), code, key);
        if (!result.Succeeded())
            return result;
    }
    return CommandResult::Ok();
}

CommandResult FWUpdateDornalux::Write(const CBinaryData& image, WORD pageCount, WORD pageSize)
{
    return Transfer(image, DWORD(pageCount) * pageSize, 0x57, 10, 73, L"FWUpdateDornalux03");
}

CommandResult FWUpdateDornalux::Verify(const CBinaryData& image, WORD pageCount, WORD pageSize)
{
    return Transfer(image, DWORD(pageCount) * pageSize, 0x56, 50, 74, L"FWUpdateDornalux04");
}

CommandResult FWUpdateDornalux::Protect()
{
    DWORD key = 0;
    // The key is looked up before the first protect packet, so without it none is sent.
    if (!SensorRegisters::DeviceCode(m_core, L"BootLoaderProtectKey", key)) {
        CLogger::GetInstance()->Log(1, L"FWUpdateDornalux", ZEL_LOCATION(), L"The settings hold no protect key", L"");
        return Fail(75, L"FWUpdateDornalux05");
    }
    CommandResult paused = Pause(kStepPause);
    if (!paused.Succeeded())
        return paused;
    m_link.SetReadTimeout(kPacketTimeout);
    for (DWORD i = 0; i <= 28; ++i) {
        Progress(90);
        // Packet 0 carries address 0 and data 0x00. Packets 1 to 26 step by 0x800 from 0 to
        // 0xC800, packet 27 names 0xF800, and packet 28 carries the key as its address with data
        // 0x01.
        DWORD address = i == 0 ? 0 : i <= 26 ? (8 * (i - 1)) << 8 : i == 27 ? 0xF800 : key;
        BYTE data = i == 0 ? 0x00 : i == 28 ? 0x01 : 0x0F;
        CommandResult result = Exchange(Packet(0x50, address, {data}), 75, L"FWUpdateDornalux05");
        if (!result.Succeeded())
            return result;
    }
    return CommandResult::Ok();
}

CommandResult FWUpdateDornalux::Run()
{
    CommandResult paused = Pause(kStepPause);
    if (!paused.Succeeded())
        return paused;
    Progress(90);
    m_link.SetReadTimeout(kPacketTimeout);
    return Exchange(Packet(0x52, 0x00000001, {}), 76, L"FWUpdateDornalux06");
}

CommandResult FWUpdateDornalux::SendFirmware(const CBinaryData& image, WORD pageCount, WORD pageSize)
{
    CommandResult area = CheckArea(image, pageCount, pageSize);
    if (!area.Succeeded())
        return area;
    LinkLock::Guard guard(m_link.GetLinkLock());
    bool opened = false;
    CommandResult result = Connect(opened);
    if (result.Succeeded())
        result = Identify();
    if (result.Succeeded())
        result = Erase(pageCount);
    if (result.Succeeded())
        result = Write(image, pageCount, pageSize);
    if (result.Succeeded())
        result = Verify(image, pageCount, pageSize);
    if (result.Succeeded())
        result = Protect();
    if (result.Succeeded())
        result = Run();
    // Reached after a failed step too; `opened` tells Release whether this call opened the port.
    Release(opened);
    return result;
}
