// A logger that keeps every entry, put in place for one test.
#pragma once

#include "Logger.h"

#include <mutex>
#include <string>
#include <vector>

namespace doctest {

struct LogEntry {
    int level;
    std::wstring location;
    std::wstring message;
    std::wstring details;
};

class RecordingLogger : public CLogger {
public:
    // ReplaceInstance returns the logger it replaces, which the destructor puts back. Nested
    // instances must therefore end in reverse order of creation.
    RecordingLogger() : m_previous(CLogger::ReplaceInstance(this)) {}
    ~RecordingLogger() override { CLogger::ReplaceInstance(m_previous); }

    // Raw text is accepted but not kept, so Entries and Contains do not see it.
    bool WriteRaw(const _bstr_t&) override { return true; }
    bool Write(int, int level, const _bstr_t&, const _bstr_t& location, const _bstr_t& message, const _bstr_t& details) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.push_back({level, location.str(), message.str(), details.str()});
        return true;
    }
    // Takes no lock of its own: Write locks m_mutex, and one thread must not lock a std::mutex
    // twice.
    bool Log(int level, const _bstr_t& name, const _bstr_t& location, const _bstr_t& message, const _bstr_t& details) override
    {
        return Write(0, level, name, location, message, details);
    }
    bool Configure(const _bstr_t&) override { return true; }

    // Returns a copy made under the lock, so a caller can walk it while other threads go on
    // logging.
    std::vector<LogEntry> Entries()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_entries;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.clear();
    }
    // Whether an entry's message, details or location contains the text.
    bool Contains(const std::wstring& text)
    {
        for (const LogEntry& entry : Entries())
            if (entry.message.find(text) != std::wstring::npos || entry.details.find(text) != std::wstring::npos ||
                entry.location.find(text) != std::wstring::npos)
                return true;
        return false;
    }

private:
    // Not owned, only put back.
    CLogger* m_previous;
    std::mutex m_mutex;
    std::vector<LogEntry> m_entries;
};

} // namespace doctest
