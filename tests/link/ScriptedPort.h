// A byte port without a line, for the link's exchanges.
#pragma once

#include "ILinkPort.h"

#include "platform/kernel/clock.h"
#include "tests/support/virtualclock.h"

#include <algorithm>
#include <deque>
#include <vector>

// Each request written empties the input and loads the next scripted answer
// into it (an empty answer is silence); a read returns what is there, at
// most `bytesPerRead` at a time, and a read that finds nothing "waits" its
// time-out, which is only counted. The next of `behindAnswers` arrives within
// the first wait, however short, once the answer is read: bytes that come
// within the time between frames behind it. The next of `lateAnswers`
// arrives only once more than the port's read time-out has passed since the
// request, in waits of its reads or on the clock: an answer that comes after
// the reader's time-out and its last look at the input then; one still on its way when the next request is written
// is not emptied with the input, and comes in front of the next answer. The
// next of `deadlineAnswers` arrives right as the read time-out ends: within
// the reader's last wait, once it found nothing.
class ScriptedPort : public ILinkPort {
public:
    bool IsOpen() override { return open; }
    // The program stops: its waits are given up.
    bool Interrupted() override { return stopped; }
    DWORD ReadTimeout() override { return timeout; }
    bool SetReadTimeout(DWORD milliseconds) override
    {
        timeout = milliseconds;
        return true;
    }
    // The next of `behindAnswers` comes within the wait; a wait that finds
    // nothing counts `gap`.
    bool FrameFollows() override
    {
        if (input.empty()) {
            input = std::move(behind);
            behind.clear();
        }
        if (input.empty())
            Wait(gap);
        OnTheWayArrives(0);
        return !input.empty();
    }
    bool PurgeAndWrite(const BYTE* bytes, DWORD count) override
    {
        written.emplace_back(bytes, bytes + count);
        failingReads = failingReadsPerRequest;
        input = std::move(late);
        late.clear();
        behind.clear();
        waitedForRequest = 0;
        writtenAt = GetTickCount64();
        if (!answers.empty()) {
            input.insert(input.end(), answers.front().begin(), answers.front().end());
            answers.pop_front();
        }
        if (!behindAnswers.empty()) {
            behind = behindAnswers.front();
            behindAnswers.pop_front();
        }
        if (!lateAnswers.empty()) {
            late = lateAnswers.front();
            lateAnswers.pop_front();
        }
        if (!slowAnswers.empty()) {
            // One answer at a time, as a sensor answers: it begins its
            // answer to a request once it answered the one before.
            lastOnTheWay = std::max(PortTime(), lastOnTheWay) + slowAnswers.front().first;
            if (!slowAnswers.front().second.empty())
                onTheWay.emplace_back(lastOnTheWay, slowAnswers.front().second);
            slowAnswers.pop_front();
        }
        atDeadline.clear();
        if (!deadlineAnswers.empty()) {
            atDeadline = deadlineAnswers.front();
            deadlineAnswers.pop_front();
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
        if (input.empty() && wait > 0) {
            input = std::move(behind);
            behind.clear();
        }
        LateArrives();
        const bool arrived = input.empty() && wait > 0 && OnTheWayArrives(wait);
        read = std::min<DWORD>({count, static_cast<DWORD>(input.size()), bytesPerRead});
        std::copy(input.begin(), input.begin() + read, bytes);
        input.erase(input.begin(), input.begin() + read);
        if (read == 0 && wait > 0 && !arrived)
            Wait(wait);
        if (waitedForRequest + (GetTickCount64() - writtenAt) >= timeout) {
            input.insert(input.end(), atDeadline.begin(), atDeadline.end());
            atDeadline.clear();
        }
        LateArrives();
        return true;
    }
    // The late answer arrives once more than the time-out passed: after a
    // reader's last look at the input, right at its deadline.
    void LateArrives()
    {
        if (waitedForRequest + (GetTickCount64() - writtenAt) > std::max(timeout, lateAfter)) {
            input.insert(input.end(), late.begin(), late.end());
            late.clear();
        }
    }

    // A wait of the port, counted; with `clock`, one that moves it.
    void Wait(DWORD ms)
    {
        // A stop at `stopAt` cuts the wait short there.
        if (stopAt != 0 && PortTime() + ms >= stopAt) {
            ms = static_cast<DWORD>(stopAt - std::min(stopAt, PortTime()));
            stopped = true;
        }
        waited += ms;
        waitedForRequest += ms;
        if (clock)
            clock->Advance(ms);
        else
            waitedAll += ms;
    }
    // The port's time: the clock, and the waits its reads counted.
    ULONGLONG PortTime() const { return GetTickCount64() + waitedAll; }
    // What of the answers on their way arrived by the port's time and
    // `wait` milliseconds more (the time up to the first of them counted as
    // waited); whether one did.
    bool OnTheWayArrives(DWORD wait)
    {
        if (onTheWay.empty() || onTheWay.front().first > PortTime() + wait)
            return false;
        if (onTheWay.front().first > PortTime())
            Wait(static_cast<DWORD>(onTheWay.front().first - PortTime()));
        while (!onTheWay.empty() && onTheWay.front().first <= PortTime()) {
            input.insert(input.end(), onTheWay.front().second.begin(), onTheWay.front().second.end());
            onTheWay.pop_front();
        }
        return true;
    }

    bool open = true;
    bool stopped = false;
    ULONGLONG stopAt = 0; // the port's time at which the command is told to stop
    DWORD timeout = 0;
    DWORD gap = 4;
    DWORD bytesPerRead = 0xFFFF;
    int failingReads = 0; // of the current request, still to fail
    int failingReadsPerRequest = 0;
    // The late answer arrives no sooner than this long after its request.
    DWORD lateAfter = 0;
    std::deque<std::vector<BYTE>> answers;
    std::deque<std::vector<BYTE>> behindAnswers;
    std::deque<std::vector<BYTE>> lateAnswers;
    std::deque<std::vector<BYTE>> deadlineAnswers;
    std::vector<BYTE> behind; // of the current request, still to come
    std::vector<BYTE> late;   // of the current request, still to come
    std::vector<BYTE> atDeadline; // likewise
    std::vector<std::vector<BYTE>> written;
    std::vector<BYTE> input;
    DWORD waited = 0;
    ULONGLONG waitedAll = 0;
    // The virtual clock the port's waits move (none: they are only counted).
    testsupport::VirtualClock* clock = nullptr;
    // For each request written, in turn: how long after the sensor is free
    // its answer comes (an empty answer: none), and the answers on their way
    // by the port's time they arrive at, which a write does not empty.
    std::deque<std::pair<DWORD, std::vector<BYTE>>> slowAnswers;
    std::deque<std::pair<ULONGLONG, std::vector<BYTE>>> onTheWay;
    ULONGLONG lastOnTheWay = 0;
    DWORD waitedForRequest = 0;
    ULONGLONG writtenAt = 0;
};
