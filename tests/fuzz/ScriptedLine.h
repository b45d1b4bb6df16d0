// A serial port whose peer is the fuzz input: the targets of the
// communication DTM's protocols run their real readers over it, with the
// real time-out handling, but without a pseudo-terminal or real waiting.
//
// The input after a target's own header bytes is the peer's script: a
// length byte and that many bytes, again and again. Every write on the port
// makes the next piece arrive (as a device answers a request); a purge drops
// what has not been read. A read returns what has arrived, up to the count;
// when that is less than the count it waits out the port's read time-out
// first, on the layer's clock, which the targets make virtual.
#pragma once

#include "FuzzSupport.h"

#include "platform/base/handles.h"
#include "tests/support/virtualclock.h"
#include "platform/serial/commdevice.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace fuzz {

class ScriptedDevice : public platform::serial::CommDevice {
public:
    explicit ScriptedDevice(std::string_view script)
    {
        while (!script.empty()) {
            const std::size_t length = std::min<std::size_t>(static_cast<unsigned char>(script[0]), script.size() - 1);
            m_pieces.emplace_back(script.begin() + 1, script.begin() + 1 + static_cast<std::ptrdiff_t>(length));
            script.remove_prefix(1 + length);
        }
    }

    bool Read(void* buffer, DWORD toRead, DWORD& read) override
    {
        read = 0;
        const COMMTIMEOUTS t = m_timeouts;
        const bool immediate = t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == 0 &&
                               t.ReadTotalTimeoutConstant == 0;
        const bool anyByte = t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == MAXDWORD;
        const bool bounded = immediate || t.ReadTotalTimeoutMultiplier != 0 || t.ReadTotalTimeoutConstant != 0;
        const DWORD available = static_cast<DWORD>(std::min<std::size_t>(toRead, m_arrived.size()));
        if (available < toRead && !(anyByte && available > 0)) {
            // Nothing more comes before the next write: a read without a
            // total time-out would wait for ever on this line.
            if (!bounded) {
                std::fprintf(stderr, "a read of %u bytes without a time-out waits for ever on a silent line\n", toRead);
                std::abort();
            }
            if (!immediate)
                Sleep(anyByte ? t.ReadTotalTimeoutConstant
                              : static_cast<DWORD>(std::min<ULONGLONG>(
                                    ULONGLONG(t.ReadTotalTimeoutMultiplier) * toRead + t.ReadTotalTimeoutConstant, MAXDWORD - 1)));
        }
        std::copy_n(m_arrived.begin(), available, static_cast<BYTE*>(buffer));
        m_arrived.erase(m_arrived.begin(), m_arrived.begin() + available);
        read = available;
        return true;
    }

    bool Write(const void*, DWORD toWrite, DWORD& written) override
    {
        written = toWrite;
        ++m_writes;
        if (!m_pieces.empty()) {
            m_arrived.insert(m_arrived.end(), m_pieces.front().begin(), m_pieces.front().end());
            m_pieces.pop_front();
        }
        return true;
    }

    bool GetState(DCB& dcb) override
    {
        dcb = m_dcb;
        return true;
    }
    bool SetState(const DCB& dcb) override
    {
        m_dcb = dcb;
        return true;
    }
    bool GetTimeouts(COMMTIMEOUTS& timeouts) override
    {
        timeouts = m_timeouts;
        return true;
    }
    bool SetTimeouts(const COMMTIMEOUTS& timeouts) override
    {
        m_timeouts = timeouts;
        return true;
    }
    bool Purge(DWORD flags) override
    {
        if (flags & PURGE_RXCLEAR)
            m_arrived.clear();
        return true;
    }

    std::size_t Writes() const { return m_writes; }

private:
    std::deque<std::vector<BYTE>> m_pieces;
    std::deque<BYTE> m_arrived;
    std::size_t m_writes = 0;
    DCB m_dcb{sizeof(DCB), 9600, 1, 0, 0, 0, 8, 0, 0};
    COMMTIMEOUTS m_timeouts{};
};

// Port "COM250" of the process opens the scripted port of the current
// input; every other port is left to the system's serial ports. The layer's
// clock is virtual for the whole run, so pauses and time-outs cost nothing.
class ScriptedLine {
public:
    static constexpr unsigned Number = 250;

    static ScriptedLine& Instance()
    {
        static ScriptedLine* line = new ScriptedLine;
        return *line;
    }

    // The port the next open of COM250 gets.
    void Load(std::string_view script)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_port = std::make_shared<ScriptedDevice>(script);
    }

private:
    ScriptedLine()
    {
        Scratch();
        platform::SetClock(std::make_shared<testsupport::VirtualClock>(0));
        platform::RegisterDeviceOpener(L"\\\\.\\COM" + std::to_wstring(Number), [this](const std::wstring&, DWORD, DWORD, DWORD, DWORD) {
            std::lock_guard<std::mutex> guard(m_lock);
            return m_port ? platform::RegisterHandle(m_port) : INVALID_HANDLE_VALUE;
        });
    }

    std::mutex m_lock;
    std::shared_ptr<ScriptedDevice> m_port;
};

} // namespace fuzz
