// What a fake DTM and its channel share: its system tag, its journal and
// its test switches.
#pragma once

#include "platform/com/com.h"

#include <mutex>
#include <string>
#include <vector>

struct FakeDtmState {
    std::mutex lock;
    std::wstring systemTag;
    std::vector<std::wstring> journal;
    bool acceptChildren = true;

    void Log(const std::wstring& line)
    {
        std::lock_guard<std::mutex> guard(lock);
        journal.push_back(line);
    }
    std::wstring Tag()
    {
        std::lock_guard<std::mutex> guard(lock);
        return systemTag;
    }
};

inline std::wstring Text(BSTR s) { return s ? std::wstring(s, SysStringLen(s)) : std::wstring(); }
