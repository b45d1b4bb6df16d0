// A logger that keeps what is logged, for tests that check log entries.
#pragma once

#include "Logger.h"

#include <mutex>
#include <string>
#include <vector>

namespace foundationtest {

struct LogEntry {
    int channel;
    int level;
    std::wstring name, location, message, details;
};

// Installs itself as the CLogger instance for its own lifetime. Only one should exist at a time,
// because the destructor of any of them sets the instance to null.
class RecordingLogger : public CLogger {
public:
    RecordingLogger() { CLogger::ReplaceInstance(this); }
    ~RecordingLogger() override { CLogger::ReplaceInstance(nullptr); }

    // Raw text is kept as channel 1, level 3, with the other fields empty.
    bool WriteRaw(const _bstr_t& text) override { return Write(1, 3, L"", L"", text, L""); }
    bool Write(int channel, int level, const _bstr_t& name, const _bstr_t& location, const _bstr_t& message,
               const _bstr_t& details) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_entries.push_back({channel, level, name.str(), location.str(), message.str(), details.str()});
        return true;
    }
    bool Log(int level, const _bstr_t& name, const _bstr_t& location, const _bstr_t& message, const _bstr_t& details) override
    {
        // Entries without a channel are kept under channel 0.
        return Write(0, level, name, location, message, details);
    }
    bool Configure(const _bstr_t&) override { return true; }

    std::vector<LogEntry> Entries()
    {
        // Returns a copy made under the lock, so the caller can read it while other threads go on
        // logging.
        std::lock_guard<std::mutex> guard(m_lock);
        return m_entries;
    }

private:
    std::mutex m_lock;
    std::vector<LogEntry> m_entries;
};

} // namespace foundationtest
