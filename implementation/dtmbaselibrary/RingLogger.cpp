/*
 * Filters log entries by channel and level, formats them as CSV or XML and appends them to a
 * size-limited ring of files. Configure must succeed first: it picks the start file, the levels
 * and the format, and for XML builds a template whose nodes are reused. Write then checks the
 * level, takes the lock, formats the entry and passes it to WriteLine, which rotates the file when
 * needed. Without an open file, entries go to the debug output. The lock also protects the shared
 * template nodes, which are overwritten for each XML entry.
 */
#include "RingLogger.h"

#include "AutoLock.h"
#include "Conversions.h"
#include "FdtEnumTexts.h"
#include "FileVersionReader.h"
#include "WinOSInfo.h"
#include "XMLLoader.h"
#include "XMLUtilities.h"

#include "platform/base/errors.h"
#include "platform/base/fileaccess.h"
#include "platform/base/modules.h"
#include "platform/base/sysinfo.h"
#include "platform/base/text.h"
#include "platform/kernel/thread.h"

#include <cwchar>
#include <memory>
#include <optional>

namespace {

// The element names must agree with the paths that ConfigureFormat selects.
const wchar_t kPlainTemplate[] =
    L"<LogEntry>\n"
    L"  <TimeStamp/>\n  <Thread/>\n  <Level/>\n  <Logger/>\n  <Class/>\n  <Message/>\n  <Details/>\n"
    L"</LogEntry>";

// Loaded with "_" in place of ":" (the prefix is declared nowhere); the
// entry text gets its colons back after serialisation.
const wchar_t kLog4NetTemplate[] =
    L"<log4net:event logger=\"\" timestamp=\"\" level=\"1\" thread=\"\">\n"
    L"  <log4net:message></log4net:message>\n"
    L"  <log4net:properties>\n"
    L"    <log4net:data name=\"Details\" value=\"\"/>\n"
    L"  </log4net:properties>\n"
    L"  <log4net:locationInfo class=\"\" method=\"\" file=\"\" line=\"\"/>\n"
    L"</log4net:event>";

// Copies the entry unchanged; its use lies in indent="yes", which lays out the serialised text.
const wchar_t kIdentityStylesheet[] =
    L"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    L"<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\n"
    L"  <xsl:output method=\"xml\" indent=\"yes\"/>\n"
    L"  <xsl:template match=\"@* | node()\">\n"
    L"    <xsl:copy><xsl:apply-templates select=\"@* | node()\"/></xsl:copy>\n"
    L"  </xsl:template>\n"
    L"</xsl:stylesheet>";

// Lets other loggers write the same file at the same time. Delete sharing is left out, so the file
// cannot be deleted or renamed while it is open.
const DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE;

// Header labels are padded to one width, so the values line up.
_bstr_t Label(const wchar_t* label, const _bstr_t& value)
{
    // "OS Name:" has 8 characters and gets 18 blanks. A label longer than 26 would be cut by the
    // resize; "FrameApplication Version:" with 25 just fits.
    std::wstring text = label;
    text.resize(26, L' ');
    return _bstr_t(text + value.str());
}

IXMLDOMDocument2Ptr LoadText(const wchar_t* text)
{
    return CXMLLoader::GetInstance()->LoadFromString(text, false, CNullNamespaceManager::Instance());
}

IXMLDOMNodePtr Attribute(IXMLDOMNode* element, const wchar_t* name)
{
    IXMLDOMElementPtr e(element);
    return IXMLDOMNodePtr(e->getAttributeNode(name));
}

// CSV quoting: the value in quotes, each quote in it doubled.
std::wstring Quoted(const _bstr_t& value)
{
    // The value a"b becomes "a""b", and an empty value becomes "".
    std::wstring out = L"\"";
    for (wchar_t c : value.str()) {
        out += c;
        if (c == L'"')
            out += L'"';
    }
    out += L'"';
    return out;
}

void SetNodeText(IXMLDOMNode* node, const _bstr_t& text)
{
    // The log4net template keeps most fields in attributes and the plain one in elements, so the
    // formatter can treat both alike through this function.
    if (node->GetnodeType() == NODE_ATTRIBUTE)
        node->PutnodeValue(_variant_t(text));
    else
        node->Puttext(text);
}

} // namespace

CRingLogger::CRingLogger() = default;

CRingLogger::~CRingLogger() { CloseFile(); }

bool CRingLogger::WriteRaw(const _bstr_t& text)
{
    if (!m_configured)
        return false;
    // Channel 1 has the fixed threshold 5, so level 3 passes whatever levels are configured.
    return Write(1, 3, L"", L"", text, L"");
}

bool CRingLogger::Log(int level, const _bstr_t& name, const _bstr_t& location, const _bstr_t& message, const _bstr_t& details)
{
    return Write(0, level, name, location, message, details);
}

bool CRingLogger::Wants(int channel, int level)
{
    // Higher numbers are more detailed: with the default threshold 2, levels 1 and 2 are written
    // and 3 is dropped.
    const int threshold = channel == 2 ? m_logLevelCommunication.load() : channel == 1 ? 5 : m_logLevel.load();
    return m_configured && threshold >= level;
}

bool CRingLogger::Write(int channel, int level, const _bstr_t& name, const _bstr_t& location, const _bstr_t& message,
                        const _bstr_t& details)
{
    // Checked before the lock is taken, so a filtered entry costs no waiting; the values read here
    // are atomic for that reason.
    if (!Wants(channel, level))
        return false;
    CAutoLock lock(m_lock);
    try {
        _bstr_t channelText;
        CallModeToString(channelText, channel);
        std::wstring entry = m_logFormat == 2 ? FormatXmlEntry(level, name, channelText, location, message, details)
                                              : FormatCsvLine(level, name, channelText, location, message, details);
        return WriteLine(entry);
    } catch (...) {
        return false;
    }
}

bool CRingLogger::Configure(const _bstr_t& configuration)
{
    // The header lines below reach Write, which takes m_lock again on the same thread, so the lock
    // has to be re-entrant. A second call after success returns at once and ignores its
    // configuration.
    CAutoLock lock(m_lock);
    if (m_configured)
        return true;
    bool outcome = false;
    try {
        IXMLDOMDocument2Ptr document = LoadText(configuration);
        IXMLDOMNodePtr outFile = document->selectSingleNode(L"//Configuration/@outFile");
        if (!outFile) {
            outcome = true; // entries go to the debug output
        } else {
            SplitLogPath(outFile->Gettext().str());
            const _bstr_t truncate = CXMLUtilities::GetNodeValue(document, L"//@truncate", false);
            const _bstr_t maxSize = CXMLUtilities::GetNodeValue(document, L"//@maxSizeInBytes", false);
            const _bstr_t trace = CXMLUtilities::GetNodeValue(document, L"//@trace", false);
            const _bstr_t fileCount = CXMLUtilities::GetNodeValue(document, L"//@numberOfMaxLogFiles", false);
            // A size that cannot be converted keeps the value from before, initially 0, which
            // means no rotation.
            if (maxSize.length()) {
                try {
                    m_maxSizeInBytes = CConversions::to_ulong(maxSize);
                } catch (...) {
                }
            }
            if (trace.length())
                m_trace = trace == L"1";
            if (fileCount.length()) {
                try {
                    m_numberOfMaxLogFiles = CConversions::to_ulong(fileCount);
                } catch (...) {
                    m_numberOfMaxLogFiles = 1;
                }
            }
            const bool truncating = truncate == L"1";
            // The path, size limit and file count must be in place by now, because the choice of
            // the start file uses all three.
            outcome = OpenFile(ChooseStartFile(truncating), truncating);
        }
        m_logLevel = ReadLevel(document, L"logLevel", m_logLevel);
        m_logLevelCommunication = ReadLevel(document, L"logLevelCommunication", m_logLevelCommunication);
        ConfigureFormat(document);
    } catch (...) {
    }
    // Must be set before the header lines, since WriteRaw refuses until then. After a failed
    // configuration these calls write nothing.
    m_configured = outcome;
    WriteOsHeader();
    WriteFrameHeader();
    WriteRaw(configuration);
    return m_configured;
}

int CRingLogger::ReadLevel(IXMLDOMDocument2* document, const wchar_t* attribute, int defaultLevel)
{
    IXMLDOMNodePtr node = document->selectSingleNode(_bstr_t(L"//Configuration/@") + attribute);
    if (!node)
        return defaultLevel;
    const _bstr_t text = node->Gettext();
    // The default applies only when the attribute is absent. For a present one the search starts
    // at level 1, and a number from 1 to 5 overrides the name lookup: "4" gives 4, while "9" is
    // out of range and changes nothing.
    int level = 1;
    StringToLogLevel(text, level);
    try {
        BYTE number = CConversions::to_byte(text);
        if (number >= 1 && number <= 5)
            level = number;
    } catch (...) {
    }
    return level;
}

void CRingLogger::ConfigureFormat(IXMLDOMDocument2* document)
{
    if (IXMLDOMNodePtr format = document->selectSingleNode(L"//Configuration/@logFormat")) {
        const _bstr_t text = format->Gettext();
        // Names are tried first, then the numbers 1 (CSV) and 2 (XML); any other number leaves the
        // format alone.
        StringToLogFormat(text, m_logFormat);
        try {
            BYTE number = CConversions::to_byte(text);
            if (number == 1 || number == 2)
                m_logFormat = number;
        } catch (...) {
        }
    }
    // Read after logFormat because its meaning depends on it: for CSV the whole text becomes the
    // separator, which may be longer than one character; for XML it switches log4net on or off.
    if (IXMLDOMNodePtr details = document->selectSingleNode(L"//Configuration/@logFormatDetails")) {
        const _bstr_t text = details->Gettext();
        if (m_logFormat == 1) {
            m_separator = text.str();
        } else if (m_logFormat == 2) {
            IsLog4NetFormat(text, m_log4net);
            try {
                BYTE number = CConversions::to_byte(text);
                if (number == 0 || number == 1)
                    m_log4net = number == 1;
            } catch (...) {
            }
        }
    }
    if (m_logFormat != 2)
        return;
    if (m_log4net) {
        std::wstring text = kLog4NetTemplate;
        for (wchar_t& c : text)
            if (c == L':')
                c = L'_';
        m_entryTemplate = LoadText(text.c_str());
        // The first child is the entry element only because the templates carry no XML
        // declaration. The nodes looked up here are kept, so an entry needs just new texts and no
        // new search.
        m_entry = m_entryTemplate->GetfirstChild();
        m_timestampNode = Attribute(m_entry, L"timestamp");
        m_threadNode = Attribute(m_entry, L"thread");
        m_levelNode = Attribute(m_entry, L"level");
        m_loggerNode = Attribute(m_entry, L"logger");
        m_messageNode = m_entry->selectSingleNode(L"log4net_message");
        m_detailsNode = m_entry->selectSingleNode(L"log4net_properties/log4net_data/@value");
        m_classNode = m_entry->selectSingleNode(L"log4net_locationInfo/@class");
    } else {
        m_entryTemplate = LoadText(kPlainTemplate);
        m_entry = m_entryTemplate->GetfirstChild();
        m_timestampNode = m_entry->selectSingleNode(L"TimeStamp");
        m_threadNode = m_entry->selectSingleNode(L"Thread");
        m_levelNode = m_entry->selectSingleNode(L"Level");
        m_loggerNode = m_entry->selectSingleNode(L"Logger");
        m_classNode = m_entry->selectSingleNode(L"Class");
        m_messageNode = m_entry->selectSingleNode(L"Message");
        m_detailsNode = m_entry->selectSingleNode(L"Details");
    }
    m_stylesheet = LoadText(kIdentityStylesheet);
    IUnknown* unknown = nullptr;
    // This document receives the transformed entry. The smart pointer takes a reference of its
    // own, so the one from CoCreateInstance is released afterwards.
    if (SUCCEEDED(CoCreateInstance(CLSID_DOMDocument30, nullptr, CLSCTX_ALL, __uuidof(IUnknown), reinterpret_cast<void**>(&unknown))) &&
        unknown) {
        OleRun(unknown);
        m_outputDocument = IXMLDOMDocument2Ptr(unknown);
        unknown->Release();
    }
    // transformNodeToObject takes its target as a VARIANT, so the document is wrapped once here
    // and reused.
    if (m_outputDocument)
        m_output = _variant_t(static_cast<IDispatch*>(m_outputDocument.GetInterfacePtr()));
}

void CRingLogger::SplitLogPath(const std::wstring& path)
{
    if (path.empty())
        return;
    // The extension is taken from the file name only: a dot in a folder name
    // (".local", "x.y") must not send the ring's other files elsewhere.
    const std::size_t separator = path.find_last_of(L"\\/");
    const std::size_t nameStart = separator == std::wstring::npos ? 0 : separator + 1;
    std::wstring name = path.substr(nameStart);
    // The last dot counts: "C:\logs\a.b.log" gives folder "C:\logs", base name "a.b" and extension
    // "log".
    const std::size_t dot = name.rfind(L'.');
    if (dot == std::wstring::npos) {
        m_extension.clear();
    } else {
        m_extension = name.substr(dot + 1);
        name.resize(dot);
    }
    m_folder = separator == std::wstring::npos ? std::wstring() : path.substr(0, separator);
    // Kept as written, slash or backslash. It also tells a file in the root, with an empty folder
    // but a separator, from a name without any folder.
    m_folderSeparator = separator == std::wstring::npos ? L'\0' : path[separator];
    m_baseName = name;
}

_bstr_t CRingLogger::BuildFileName(DWORD index) const
{
    // With base name "dtm" and extension "log", index 0 gives "dtm.log" and index 2 gives
    // "dtm_2.log", each behind the folder.
    std::wstring name = m_folderSeparator ? m_folder + m_folderSeparator : std::wstring();
    name += m_baseName;
    if (index != 0)
        name += L"_" + std::to_wstring(index);
    if (!m_extension.empty())
        name += L"." + m_extension;
    return _bstr_t(name);
}

_bstr_t CRingLogger::ChooseStartFile(bool truncate)
{
    if (truncate || m_maxSizeInBytes == 0) {
        m_currentFileIndex = 0;
        return BuildFileName(0);
    }
    // The first file with room, else the first one that opens: a file that
    // does not (a link planted in its place) is passed over.
    std::optional<DWORD> firstOpened;
    // GetFileSize creates a missing file, which then has size 0 and room. With a limit of 1000 and
    // files of 1000 and 400 bytes, index 1 is chosen.
    for (DWORD i = 0; i < m_numberOfMaxLogFiles; ++i) {
        ULONGLONG size = 0;
        if (!GetFileSize(BuildFileName(i), size))
            continue;
        if (size < m_maxSizeInBytes) {
            m_currentFileIndex = i;
            return BuildFileName(i);
        }
        if (!firstOpened)
            firstOpened = i;
    }
    // When all files are full, the lowest one that opened is continued; WriteLine rotates once its
    // end lies beyond the limit.
    m_currentFileIndex = firstOpened.value_or(0);
    return BuildFileName(m_currentFileIndex);
}

bool CRingLogger::GetFileSize(const _bstr_t& name, ULONGLONG& size) const
{
    // Opening for writing also tests that the file can be written at all, and OPEN_ALWAYS creates
    // it if it is missing.
    HANDLE file = CreateFileW(name.str().c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD high = 0;
    const DWORD low = ::GetFileSize(file, &high);
    CloseHandle(file);
    // Both halves are needed for files from 4 GB on: high 1 and low 5 give 4294967301, not 5.
    size = (static_cast<ULONGLONG>(high) << 32) | low;
    return true;
}

bool CRingLogger::OpenFile(const _bstr_t& name, bool truncate)
{
    // Closing first means that a failed open leaves m_file invalid, not pointing at the previous
    // file.
    CloseFile();
    // Appends only: the DTM modules of a process (and other processes) write
    // one log file through loggers of their own, and an entry written in one
    // step at the end cannot land on another's.
    m_file = CreateFileW(name.str().c_str(), FILE_APPEND_DATA, kShareAll, nullptr, truncate ? CREATE_ALWAYS : OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    if (m_file != INVALID_HANDLE_VALUE)
        return true;
    // Said once per attempt, not once per entry (a link in the file's place
    // is refused by the file layer, never written through).
    const std::wstring reason = platform::Win32MessageText(GetLastError());
    OutputDebugStringW((L"cannot write the log " + name.str() + L": " + reason + L"\n").c_str());
    return false;
}

void CRingLogger::CloseFile()
{
    if (m_file != INVALID_HANDLE_VALUE)
        CloseHandle(m_file);
    // The invalid value marks the file as closed, so repeated calls, as from OpenNextFile and then
    // OpenFile, close the handle once.
    m_file = INVALID_HANDLE_VALUE;
}

bool CRingLogger::OpenNextFile()
{
    if (m_numberOfMaxLogFiles == 0)
        return false;
    CloseFile();
    // A ring file that does not open is passed over for the one after it.
    for (DWORD tried = 0; tried < m_numberOfMaxLogFiles; ++tried) {
        // With 3 files the index runs 0, 1, 2, 0. With one file it stays 0, and that file is
        // emptied and started again.
        m_currentFileIndex = m_currentFileIndex + 1 >= m_numberOfMaxLogFiles ? 0 : m_currentFileIndex + 1;
        if (OpenFile(BuildFileName(m_currentFileIndex), true))
            return true;
    }
    // No file is open now, so WriteLine sends the later entries to the debug output without trying
    // the ring again.
    return false;
}

bool CRingLogger::WriteLine(const std::wstring& entry)
{
    if (m_file == INVALID_HANDLE_VALUE) {
        OutputDebugStringW(entry.c_str());
        return true;
    }
    LONG high = 0;
    // The end is asked for anew each time because other loggers may have appended since. The cast
    // of high to DWORD keeps its sign from spreading into the upper bits.
    DWORD low = SetFilePointer(m_file, 0, &high, FILE_END);
    const ULONGLONG position = (static_cast<ULONGLONG>(static_cast<DWORD>(high)) << 32) | low;
    // Tested before writing, so a file may exceed the limit by its last entry: with limit 1000, a
    // 200-byte entry at 990 still goes in and ends at 1190, and the next one rotates.
    if (m_maxSizeInBytes != 0 && position > m_maxSizeInBytes) {
        if (!OpenNextFile() || m_file == INVALID_HANDLE_VALUE) {
            OutputDebugStringW(entry.c_str());
            return true;
        }
    }
    std::string bytes;
    bytes.reserve(entry.size() + 16);
    // Working on bytes is sound here: in UTF-8 a line feed byte does not occur inside a longer
    // character.
    for (char c : platform::ToUtf8(entry)) {
        if (c == '\n')
            bytes += '\r';
        bytes += c;
    }
    DWORD written = 0;
    // One write per entry hands it to the system at once, so a process that
    // dies loses nothing written; forcing every line to disk would cost a
    // disk flush per entry on the communication path.
    if (!WriteFile(m_file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) || written != bytes.size())
        return false;
    return true;
}

std::wstring CRingLogger::FormatCsvLine(int level, const _bstr_t& name, const _bstr_t& channel, const _bstr_t& location,
                                        const _bstr_t& message, const _bstr_t& details)
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    wchar_t time[64];
    std::swprintf(time, 64, L"%04d-%02d-%02d %02d:%02d:%02d,%03d", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond,
                  now.wMilliseconds);
    // The channel text is appended to the logger name after a dot; without a name it stands alone.
    const _bstr_t logger = name.length() ? name + L"." + channel : channel;
    std::wstring line = time;
    // Time, thread and level are written bare. The four free texts are quoted, so a separator or
    // line break inside them does not split the record.
    line += m_separator + L"[TID=" + std::to_wstring(GetCurrentThreadId()) + L"]";
    line += m_separator + std::to_wstring(level);
    line += m_separator + Quoted(logger);
    line += m_separator + Quoted(location);
    line += m_separator + Quoted(message);
    line += m_separator + Quoted(details);
    line += L"\n";
    return line;
}

std::wstring CRingLogger::FormatXmlEntry(int level, const _bstr_t& name, const _bstr_t& channel, const _bstr_t& location,
                                         const _bstr_t& message, const _bstr_t& details)
{
    SYSTEMTIME now;
    LONG offset = 0;
    platform::GetLocalTimeWithOffset(now, offset);
    wchar_t time[80];
    if (m_log4net) {
        // The sign is printed separately, so hours and minutes are taken from the magnitude: an
        // offset of -210 gives 3 and 30, written as -03:30.
        const LONG magnitude = offset < 0 ? -offset : offset;
        std::swprintf(time, 80, L"%04d-%02d-%02dT%02d:%02d:%02d.%03d%lc%02d:%02d", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
                      now.wSecond, now.wMilliseconds, offset < 0 ? L'-' : L'+', static_cast<int>(magnitude / 60),
                      static_cast<int>(magnitude % 60));
    } else {
        std::swprintf(time, 80, L"%04d-%02d-%02d %02d:%02d:%02d.%03d", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond,
                      now.wMilliseconds);
    }
    // All seven nodes are set each time, since they still hold the texts of the previous entry.
    SetNodeText(m_timestampNode, time);
    SetNodeText(m_threadNode, std::to_wstring(GetCurrentThreadId()).c_str());
    SetNodeText(m_levelNode, std::to_wstring(level).c_str());
    SetNodeText(m_loggerNode, name.length() ? name + L"." + channel : channel);
    SetNodeText(m_classNode, location);
    SetNodeText(m_messageNode, message);
    SetNodeText(m_detailsNode, details);

    m_entry->transformNodeToObject(m_stylesheet, m_output);
    // Removes the XML declaration that the stylesheet output starts with, so that many entries can
    // follow one another in one file.
    m_outputDocument->removeChild(m_outputDocument->GetfirstChild());
    std::wstring text = m_outputDocument->Getxml().str();
    // In "<log4net_event" the underscore is at index 8, with "log4net" from 1 and "<" at 0, so it
    // becomes a colon; after a blank the same word is left alone. A carriage return behind ">"
    // becomes a blank because WriteLine puts its own before each line feed.
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (text[i] == L'_' && i >= 8 && text.compare(i - 7, 7, L"log4net") == 0 && (text[i - 8] == L'<' || text[i - 8] == L'/'))
            text[i] = L':';
        else if (text[i] == L'\r' && text[i - 1] == L'>')
            text[i] = L' ';
    }
    return text;
}

void CRingLogger::WriteOsHeader()
{
    CWinOSInfo info;
    WriteRaw(Label(L"OS Name:", info.GetOSName()));
    WriteRaw(Label(L"OS Version:", info.GetOSVersion()));
}

void CRingLogger::WriteFrameHeader()
{
    wchar_t path[MAX_PATH];
    // A null module means the executable of the process, so the lines name the host application
    // and not this library.
    if (GetModuleFileNameW(nullptr, path, MAX_PATH) == 0)
        return;
    std::unique_ptr<CFileVersionReader> reader(CFileVersionReader::Create());
    if (!reader)
        return;
    // Without a reader or readable version data the two lines are left out; configuration goes on
    // regardless.
    if (reader->OpenFile(path)) {
        WriteRaw(Label(L"FrameApplication:", reader->GetProductName()));
        WriteRaw(Label(L"FrameApplication Version:", reader->GetProductVersion()));
    }
}
