// The logger: configured once from a small XML document, it filters entries
// by level per channel and writes them as CSV lines, plain XML elements or
// log4net XML events to a ring of numbered files rotated by size (or to the
// debug output when no file is named).
//
// Configuration (root element "Configuration", attributes):
//   outFile               full path of ring file 0 (file i: base_i.ext)
//   truncate              "1" empties the start file
//   maxSizeInBytes        rotation limit (0 or absent: no rotation)
//   numberOfMaxLogFiles   files in the ring (default 1)
//   logLevel, logLevelCommunication   LOG_LEVEL_ERROR .. LOG_LEVEL_LIBRARY_TRACE or 1..5
//   logFormat             LOG_FORMAT_CSV (default) or LOG_FORMAT_XML
//   logFormatDetails      CSV: the separator (default ";"); XML: "LOG4NET"
//                         for log4net events
//
// Files are UTF-8 with CR LF line ends. CSV fields in quotes have their
// quotes doubled, so every line reads back as the fields written. The
// log4net time stamp carries the local time's real offset from UTC.
#pragma once

#include "CriticalSection.h"
#include "Logger.h"

#include "platform/base/files.h"
#include "platform/msxml/msxml.h"

#include <atomic>

class CRingLogger : public CLogger {
public:
    CRingLogger();
    ~CRingLogger() override;
    CRingLogger(const CRingLogger&) = delete;
    CRingLogger& operator=(const CRingLogger&) = delete;

    bool WriteRaw(const _bstr_t& text) override;
    bool Write(int channel, int level, const _bstr_t& name, const _bstr_t& location, const _bstr_t& message,
               const _bstr_t& details) override;
    bool Log(int level, const _bstr_t& name, const _bstr_t& location, const _bstr_t& message, const _bstr_t& details) override;
    bool Configure(const _bstr_t& configuration) override;
    bool Wants(int channel, int level) override;

private:
    _bstr_t BuildFileName(DWORD index) const;
    _bstr_t ChooseStartFile(bool truncate);
    bool GetFileSize(const _bstr_t& name, ULONGLONG& size) const;
    bool OpenFile(const _bstr_t& name, bool truncate);
    void CloseFile();
    bool OpenNextFile();
    bool WriteLine(const std::wstring& entry);
    std::wstring FormatCsvLine(int level, const _bstr_t& name, const _bstr_t& channel, const _bstr_t& location, const _bstr_t& message,
                               const _bstr_t& details);
    std::wstring FormatXmlEntry(int level, const _bstr_t& name, const _bstr_t& channel, const _bstr_t& location, const _bstr_t& message,
                                const _bstr_t& details);
    void ConfigureFormat(IXMLDOMDocument2* document);
    int ReadLevel(IXMLDOMDocument2* document, const wchar_t* attribute, int defaultLevel);
    void SplitLogPath(const std::wstring& path);
    void WriteOsHeader();
    void WriteFrameHeader();

    DWORD m_currentFileIndex = 0;
    HANDLE m_file = INVALID_HANDLE_VALUE;
    std::atomic<bool> m_configured{false};
    bool m_trace = false;
    DWORD m_maxSizeInBytes = 0;
    std::atomic<int> m_logLevel{2};
    std::atomic<int> m_logLevelCommunication{2};
    int m_logFormat = 1;
    std::wstring m_separator = L";";
    bool m_log4net = false;
    Threading::CCriticalSection m_lock;
    DWORD m_numberOfMaxLogFiles = 1;
    std::wstring m_baseName;
    std::wstring m_folder;
    wchar_t m_folderSeparator = L'\0'; // none: the name has no folder
    std::wstring m_extension;
    IXMLDOMDocument2Ptr m_entryTemplate;
    IXMLDOMDocument2Ptr m_stylesheet;
    _variant_t m_output;
    IXMLDOMDocument2Ptr m_outputDocument;
    IXMLDOMNodePtr m_entry;
    IXMLDOMNodePtr m_timestampNode;
    IXMLDOMNodePtr m_threadNode;
    IXMLDOMNodePtr m_levelNode;
    IXMLDOMNodePtr m_loggerNode;
    IXMLDOMNodePtr m_classNode;
    IXMLDOMNodePtr m_messageNode;
    IXMLDOMNodePtr m_detailsNode;
};
