#include "LinkReader.h"

#include "ReadClock.h"

#include "platform/kernel/clock.h"

#include <algorithm>

namespace {
// A failing port fails at once; the reader does not spin on it.
constexpr DWORD kFailurePause = 10;
// What a listening read takes at most.
constexpr DWORD kDrainChunk = 256;
// A flush reads at most this many chunks: a line that never stops sending
// does not hold it.
constexpr int kFlushChunks = 16;
} // namespace

bool LinkReader::Read(ILinkPort& port, std::vector<BYTE>& raw, DWORD timeout, const Need& need, bool stopOnFailure, DWORD longest)
{
    bool ok = true;
    ReadClock clock;
    std::vector<BYTE> chunk;
    const ULONGLONG sending = longest ? port.SendingMicros() : 0;
    DWORD received = 0;
    // The time-out with the line's time on top, in milliseconds.
    auto limit = [&]() -> DWORD {
        if (!longest)
            return timeout;
        const ULONGLONG onWire = (sending + port.WireMicros(std::min(received, longest) + 1) + 999) / 1000;
        return static_cast<DWORD>(std::min<ULONGLONG>(timeout + onWire, 0xFFFFFFFEu));
    };
    // Once the deadline passed, what already stands in the input is still
    // read, without waiting: a reply whose last bytes came right at the
    // deadline is whole, not broken off.
    int lastReads = 0;
    while (port.IsOpen()) {
        const DWORD more = need(raw);
        if (more == 0 || lastReads == kFlushChunks)
            break;
        const DWORD elapsed = clock.Elapsed();
        const DWORD until = limit();
        DWORD wait = 0;
        if (lastReads > 0 || elapsed >= until)
            ++lastReads;
        else
            wait = port.ReadTimeout() == 0 ? until - elapsed : std::min(port.ReadTimeout(), until - elapsed);
        chunk.resize(more);
        DWORD read = 0;
        if (!port.ReadAvailable(chunk.data(), more, read, wait)) {
            ok = false;
            if (stopOnFailure || port.Interrupted())
                break;
            Sleep(kFailurePause);
            clock.AddWait(kFailurePause);
            continue;
        }
        // Under a virtual clock a blocking read does not move the clock; the
        // waits that ran out still count.
        if (read == 0 && lastReads > 0)
            break;
        if (read == 0)
            clock.AddWait(wait);
        received += read;
        raw.insert(raw.end(), chunk.begin(), chunk.begin() + read);
    }
    return ok;
}

DWORD LinkReader::Drain(ILinkPort& port, DWORD window, std::vector<BYTE>* dropped, DWORD enough)
{
    DWORD count = 0;
    std::vector<BYTE> raw;
    auto drop = [&](std::vector<BYTE>& arrived) {
        count += static_cast<DWORD>(arrived.size());
        if (dropped)
            dropped->insert(dropped->end(), arrived.begin(), arrived.end());
        arrived.clear();
    };
    Read(port, raw, window,
         [&](std::vector<BYTE>& arrived) -> DWORD {
             drop(arrived);
             return enough && count >= enough ? 0 : kDrainChunk;
         },
         true);
    drop(raw);
    return count;
}

DWORD LinkReader::Flush(ILinkPort& port, std::vector<BYTE>* dropped)
{
    DWORD count = 0;
    BYTE chunk[kDrainChunk];
    DWORD read = 0;
    for (int i = 0; i < kFlushChunks && port.ReadAvailable(chunk, kDrainChunk, read, 0) && read > 0; ++i) {
        count += read;
        if (dropped)
            dropped->insert(dropped->end(), chunk, chunk + read);
    }
    return count;
}

DWORD LinkReader::FlushFrames(ILinkPort& port, std::vector<BYTE>* dropped)
{
    DWORD count = Flush(port, dropped);
    for (int i = 0; count > 0 && i < kFlushChunks && port.FrameFollows(); ++i)
        count += Flush(port, dropped);
    return count;
}

bool LinkReader::Behind(ILinkPort& port)
{
    BYTE byte = 0;
    DWORD read = 0;
    return port.FrameFollows() && port.ReadAvailable(&byte, 1, read, 0) && read > 0;
}
