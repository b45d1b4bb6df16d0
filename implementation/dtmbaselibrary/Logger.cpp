#include "Logger.h"

#include "AutoLock.h"
#include "CriticalSection.h"
#include "FileUtilities.h"
#include "XmlBuilder.h"

#include "platform/base/text.h"

#include <algorithm>
#include <atomic>
#include <cwctype>
#include <set>
#include <string>
#include <vector>

CLogger::~CLogger() = default;

bool CLogger::Wants(int, int) { return true; }

namespace {

const wchar_t kMask[] = L"***";

struct SensitiveTexts {
    Threading::CCriticalSection lock;
    std::set<std::wstring> values;
    std::vector<std::wstring> markers{L"password"}; // lower case
};

SensitiveTexts& Sensitive()
{
    static SensitiveTexts* texts = new SensitiveTexts; // used by loggers of every lifetime, so never destroyed
    return *texts;
}

bool IsValueEnd(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == L';' || c == L',' || c == L'<' || c == L'>' || c == L'&' ||
           c == L'"' || c == L'\'';
}

bool IsNameChar(wchar_t c) { return std::iswalnum(c) || c == L'_' || c == L'-' || c == L'.'; }

// Masks the value after every occurrence of the marker (lower case).
void MaskAfterMarker(std::wstring& text, const std::wstring& marker)
{
    const std::wstring lower = platform::ToLower(text);
    std::vector<std::pair<std::size_t, std::size_t>> spans; // value start, length
    for (std::size_t at = lower.find(marker); at != std::wstring::npos; at = lower.find(marker, at + 1)) {
        std::size_t i = at + marker.size();
        if (i < text.size() && IsNameChar(text[i]))
            continue; // a longer name that merely begins with the marker
        std::size_t start;
        if (at > 0 && text[at - 1] == L'<' && i < text.size() && text[i] == L'>') {
            start = i + 1; // <marker>value</marker>
            std::size_t end = text.find(L'<', start);
            spans.emplace_back(start, (end == std::wstring::npos ? text.size() : end) - start);
            continue;
        }
        while (i < text.size() && (text[i] == L' ' || text[i] == L'\t'))
            ++i;
        if (i >= text.size() || (text[i] != L'=' && text[i] != L':'))
            continue;
        ++i;
        while (i < text.size() && (text[i] == L' ' || text[i] == L'\t'))
            ++i;
        if (i < text.size() && (text[i] == L'"' || text[i] == L'\'')) {
            wchar_t quote = text[i];
            start = i + 1;
            std::size_t end = text.find(quote, start);
            spans.emplace_back(start, (end == std::wstring::npos ? text.size() : end) - start);
        } else {
            start = i;
            std::size_t end = start;
            while (end < text.size() && !IsValueEnd(text[end]))
                ++end;
            spans.emplace_back(start, end - start);
        }
    }
    for (auto it = spans.rbegin(); it != spans.rend(); ++it)
        if (it->second > 0)
            text.replace(it->first, it->second, kMask);
}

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
    CLogger* previous = g_replacement.exchange(logger);
    return previous ? previous : ModuleLogger();
}

_bstr_t CLogger::DefaultLogFile(HMODULE module) { return CombinePath(GetModuleFolder(module), GetModuleBaseName(module) + L".log"); }

_bstr_t CLogger::BuildSharedConfiguration(const _bstr_t& logFile) { return BuildConfiguration(logFile, false); }

_bstr_t CLogger::BuildDefaultConfiguration(const _bstr_t& logFile) { return BuildConfiguration(logFile, true); }

_bstr_t CLogger::BuildConfiguration(const _bstr_t& logFile, bool ring)
{
    CXmlBuilder builder;
    builder.StartElement(L"Configuration");
    builder.AddAttribute(L"outFile", _variant_t(logFile));
    builder.AddAttribute(L"logLevel", _variant_t(L"LOG_LEVEL_LIBRARY_TRACE"));
    if (ring) {
        builder.AddAttribute(L"maxSizeInBytes", _variant_t(std::to_wstring(kDefaultLogFileBytes).c_str()));
        builder.AddAttribute(L"numberOfMaxLogFiles", _variant_t(std::to_wstring(kDefaultLogFiles).c_str()));
    }
    builder.EndElement();
    return builder.GetXml();
}

void CLogger::AddSensitiveValue(const _bstr_t& value)
{
    if (value.length() == 0)
        return;
    SensitiveTexts& s = Sensitive();
    CAutoLock lock(s.lock);
    s.values.insert(value.str());
}

void CLogger::AddSensitiveMarker(const _bstr_t& name)
{
    if (name.length() == 0)
        return;
    SensitiveTexts& s = Sensitive();
    CAutoLock lock(s.lock);
    std::wstring lower = platform::ToLower(name.str());
    for (const auto& m : s.markers)
        if (m == lower)
            return;
    s.markers.push_back(lower);
}

_bstr_t CLogger::Redact(const _bstr_t& text)
{
    if (text.length() == 0)
        return text;
    std::wstring result = text.str();
    SensitiveTexts& s = Sensitive();
    CAutoLock lock(s.lock);
    for (const auto& marker : s.markers)
        MaskAfterMarker(result, marker);
    // Longer values first, so a value that contains a shorter one is masked whole.
    std::vector<const std::wstring*> values;
    for (const auto& v : s.values)
        values.push_back(&v);
    std::sort(values.begin(), values.end(), [](const std::wstring* a, const std::wstring* b) { return a->size() > b->size(); });
    for (const std::wstring* value : values)
        for (std::size_t at = result.find(*value); at != std::wstring::npos; at = result.find(*value, at + 3))
            result.replace(at, value->size(), kMask);
    return _bstr_t(result);
}
