// A byte port without a line, for the link's exchanges.
#pragma once

#include "ILinkPort.h"

#include <algorithm>
#include <deque>
#include <vector>

// Each request written empties the input and loads the next scripted answer
// into it (an empty answer is silence); a read returns what is there, at
// most `bytesPerRead` at a time, and a read that finds nothing "waits" its
// time-out, which is only counted. The next of `lateAnswers` arrives only
// after such a wait: an answer that comes after the reader's time-out; one
// still on its way when the next request is written is not emptied with
// the input, and comes in front of the next answer.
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
        input = std::move(late);
        late.clear();
        if (!answers.empty()) {
            input.insert(input.end(), answers.front().begin(), answers.front().end());
            answers.pop_front();
        }
        if (!lateAnswers.empty()) {
            late = lateAnswers.front();
            lateAnswers.pop_front();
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
        if (read == 0 && wait > 0) {
            waited += wait;
            input.insert(input.end(), late.begin(), late.end());
            late.clear();
        }
        return true;
    }

    bool open = true;
    DWORD timeout = 0;
    DWORD bytesPerRead = 0xFFFF;
    int failingReads = 0; // of the current request, still to fail
    int failingReadsPerRequest = 0;
    std::deque<std::vector<BYTE>> answers;
    std::deque<std::vector<BYTE>> lateAnswers;
    std::vector<BYTE> late; // of the current request, still to come
    std::vector<std::vector<BYTE>> written;
    std::vector<BYTE> input;
    DWORD waited = 0;
};
