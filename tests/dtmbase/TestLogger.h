// The test DTM module's logger: keeps every entry in memory so the tests can
// read what the DTM base logged inside the module.
#pragma once

#include "Logger.h"

#include <mutex>
#include <string>
#include <vector>

class CTestLogger : public CLogger {
public:
    // The module's one instance, put in place of the module's logger on
    // first use.
    static CTestLogger& Instance();

    bool WriteRaw(const _bstr_t&) override { return true; }
    bool Write(int channel, int level, const _bstr_t& name, const _bstr_t& location, const _bstr_t& message, const _bstr_t& details) override;
    bool Log(int level, const _bstr_t& name, const _bstr_t& location, const _bstr_t& message, const _bstr_t& details) override;
    bool Configure(const _bstr_t&) override { return true; }

    // "name|message|details" per entry of the level, one per line.
    std::wstring EntriesAt(int level);
    void Clear();

private:
    struct Entry {
        int level;
        std::wstring name;
        std::wstring message;
        std::wstring details;
    };
    std::mutex m_lock;
    std::vector<Entry> m_entries;
};
