/*
 * Collects log entries in a vector that one mutex guards, so that threads may log while a test
 * reads or clears.
 */
#include "TestLogger.h"

CTestLogger& CTestLogger::Instance()
{
    // The lambda runs once even when threads race to the first call, so the logger is replaced a
    // single time.
    static CTestLogger* logger = [] {
        auto* made = new CTestLogger;
        CLogger::ReplaceInstance(made);
        return made;
    }();
    return *logger;
}

bool CTestLogger::Write(int, int level, const _bstr_t& name, const _bstr_t&, const _bstr_t& message, const _bstr_t& details)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Channel and location are dropped; EntriesAt has no column for them.
    m_entries.push_back({level, name.str(), message.str(), details.str()});
    return true;
}

bool CTestLogger::Log(int level, const _bstr_t& name, const _bstr_t& location, const _bstr_t& message, const _bstr_t& details)
{
    return Write(0, level, name, location, message, details);
}

std::wstring CTestLogger::EntriesAt(int level)
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::wstring text;
    for (const Entry& e : m_entries)
        if (e.level == level)
            text += e.name + L"|" + e.message + L"|" + e.details + L"\n";
    return text;
}

void CTestLogger::Clear()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_entries.clear();
}
