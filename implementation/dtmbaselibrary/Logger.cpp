#include "Logger.h"

#include <atomic>
#include <cstdio>
#include <string>

CLogger::~CLogger() = default;

namespace {

class CDebugOutputLogger final : public CLogger {
public:
    bool WriteRaw(const _bstr_t& text) override { return Write(1, 3, L"", L"", text, L""); }
    bool Write(int channel, int level, const _bstr_t& name, const _bstr_t& location, const _bstr_t& message,
               const _bstr_t& details) override
    {
        std::string line = std::to_string(level) + ";\"" + name.utf8() + "\";\"" + location.utf8() + "\";\"" + message.utf8() + "\";\"" +
                           details.utf8() + "\"\n";
        std::fputs(line.c_str(), stderr);
        return true;
    }
    bool Log(int level, const _bstr_t& name, const _bstr_t& location, const _bstr_t& message, const _bstr_t& details) override
    {
        return Write(0, level, name, location, message, details);
    }
    bool Configure(const _bstr_t&) override { return true; }
};

CDebugOutputLogger g_debugOutputLogger;
std::atomic<CLogger*> g_logger{&g_debugOutputLogger};

} // namespace

CLogger* CLogger::GetInstance() { return g_logger.load(); }

CLogger* CLogger::ReplaceInstance(CLogger* logger) { return g_logger.exchange(logger ? logger : &g_debugOutputLogger); }
