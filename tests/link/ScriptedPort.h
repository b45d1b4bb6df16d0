// A byte port without a line, for the link's exchanges.
#pragma once

#include "ILinkPort.h"

#include <algorithm>
#include <deque>
#include <vector>

// Each request written loads the next scripted answer into the input (an
// empty answer is silence); a read returns what is there, at most
// `bytesPerRead` at a time, and a read that finds nothing "waits" its
// time-out, which is only counted.
class ScriptedPort : public ILinkPort {
public:
    bool IsOpen() override { return open; }
    DWORD ReadTimeout() override { return timeout; }
    bool SetReadTimeout(DWORD milliseconds) override
    {
        timeout = milliseconds;
        return true;
    }
    bool PurgeAndWrite(const BYTE* bytes, DWORD count) override
    {
        written.emplace_back(bytes, bytes + count);
        failingReads = failingReadsPerRequest;
        input.clear();
        if (!answers.empty()) {
            input = answers.front();
            answers.pop_front();
        }
        return true;
    }
    bool ReadAvailable(BYTE* bytes, DWORD count, DWORD& read, DWORD wait) override
    {
        if (failingReads > 0) {
            --failingReads;
            read = 0;
            return false;
        }
        read = std::min<DWORD>({count, static_cast<DWORD>(input.size()), bytesPerRead});
        std::copy(input.begin(), input.begin() + read, bytes);
        input.erase(input.begin(), input.begin() + read);
        if (read == 0)
            waited += wait;
        return true;
    }

    bool open = true;
    DWORD timeout = 0;
    DWORD bytesPerRead = 0xFFFF;
    int failingReads = 0; // of the current request, still to fail
    int failingReadsPerRequest = 0;
    std::deque<std::vector<BYTE>> answers;
    std::vector<std::vector<BYTE>> written;
    std::vector<BYTE> input;
    DWORD waited = 0;
};
