/*
 * Picks the logger that callers get and builds the start configuration for a module. GetInstance
 * prefers a replacement held in an atomic pointer and otherwise falls back to the module's own
 * logger. ConfigureModule makes the folder, composes the XML and passes it to whichever logger is
 * current at that moment.
 */
#include "Logger.h"

#include "FileUtilities.h"
#include "XmlBuilder.h"

#include <atomic>
#include <string>

CLogger::~CLogger() = default;

// The base answer is yes, so a logger that does not override this loses no entries.
bool CLogger::Wants(int, int) { return true; }

namespace {

std::atomic<CLogger*> g_replacement{nullptr};

} // namespace

CLogger* ModuleLogger(); // ModuleObjects.cpp

CLogger* CLogger::GetInstance()
{
    CLogger* replacement = g_replacement.load();
    return replacement ? replacement : ModuleLogger();
}

CLogger* CLogger::ReplaceInstance(CLogger* logger)
{
    // The exchange swaps and fetches in one step, so two threads replacing at once cannot both
    // receive the same previous replacement. The null state is reported as the module's logger, so
    // callers can pass the result back to restore it.
    CLogger* previous = g_replacement.exchange(logger);
    return previous ? previous : ModuleLogger();
}

const wchar_t* const CLogger::kLogFolder = L"C:\\Talvoren\\Logs";

_bstr_t CLogger::DefaultLogFile(HMODULE module) { return CombinePath(kLogFolder, GetModuleBaseName(module) + L".log"); }

_bstr_t CLogger::BuildDefaultConfiguration(const _bstr_t& logFile, unsigned long maxBytes, unsigned long files)
{
    CXmlBuilder builder;
    builder.StartElement(L"Configuration");
    builder.AddAttribute(L"outFile", _variant_t(logFile));
    builder.AddAttribute(L"logLevel", _variant_t(L"LOG_LEVEL_LIBRARY_TRACE"));
    // Numbers travel as decimal text: the default 1024 * 1024 is written as "1048576".
    builder.AddAttribute(L"maxSizeInBytes", _variant_t(std::to_wstring(maxBytes).c_str()));
    builder.AddAttribute(L"numberOfMaxLogFiles", _variant_t(std::to_wstring(files).c_str()));
    builder.EndElement();
    return builder.GetXml();
}

bool CLogger::ConfigureModule(HMODULE module)
{
    std::wstring failed;
    DWORD error = 0;
    // A folder that cannot be made leaves the logger unconfigured (and
    // silent), as a file that cannot be opened does.
    CreateFolders(kLogFolder, failed, error);
    return GetInstance()->Configure(BuildDefaultConfiguration(DefaultLogFile(module)));
}
