/*
 * Does two jobs that share m_failure: editing an XML settings document held in m_document, and
 * writing text lines to an output file through either m_file or m_whole. The settings side runs
 * load, get or set, then save; the static read and write helpers run that chain on an object of
 * their own. The output side runs OpenFile, WriteLine as often as needed, then CloseFile or
 * DiscardFile, which both end in Close. A failed line sets m_writeFailed, which makes later lines
 * do nothing and Close answer false until the next OpenFile clears it.
 */
#include "FileHandler.h"

#include "BaseException.h"
#include "FileUtilities.h"
#include "KeyedEntries.h"
#include "LanguageSupport.h"
#include "Logger.h"
#include "NamespaceManager.h"
#include "TextEncoding.h"
#include "Translator.h"
#include "XMLLoader.h"

#include "platform/base/fileaccess.h"
#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "platform/base/sysinfo.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <string>

const wchar_t* const FileHandler::kSettingsFolder = L"C:\\Talvoren\\Settings\\";
const wchar_t* const FileHandler::kSettingsFile = L"TalvorenSettings.xml";
const wchar_t* const FileHandler::kTraceInterval = L"traceInterval";
const wchar_t* const FileHandler::kTimebase = L"timebase";
const wchar_t* const FileHandler::kTraceSensor = L"traceSensor";
const wchar_t* const FileHandler::kDocuSensor = L"docuSensor";
const wchar_t* const FileHandler::kDefaultTraceInterval = L"10";
const wchar_t* const FileHandler::kDefaultTimebase = L"date";
const wchar_t* const FileHandler::kDefaultTraceFolder = L"C:\\Talvoren\\TraceSensor";
const wchar_t* const FileHandler::kDefaultDocuFolder = L"C:\\Talvoren\\DocuSensor";

namespace {

const wchar_t* const kLogName = L"FileHandler";

void LogFailure(const _bstr_t& location, const std::wstring& message, const _bstr_t& details)
{
    CLogger::GetInstance()->Log(2, kLogName, location, _bstr_t(message), details);
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The text without an XML declaration of its own at the start.
std::wstring WithoutDeclaration(std::wstring xml)
{
    std::size_t start = 0;
    // A byte order mark or blanks may stand before the declaration; they are skipped so that the
    // comparison below finds it, and they are dropped from the result in any case.
    while (start < xml.size() && (xml[start] == L'\xFEFF' || std::iswspace(xml[start])))
        ++start;
    if (xml.compare(start, 5, L"<?xml") == 0) {
        const std::size_t end = xml.find(L"?>", start);
        // Without a closing "?>" nothing more is cut, so the text is kept from its "<?xml" on.
        if (end != std::wstring::npos) {
            start = end + 2;
            while (start < xml.size() && (xml[start] == L'\r' || xml[start] == L'\n'))
                ++start;
        }
    }
    return xml.substr(start);
}

} // namespace

FileHandler::FileHandler() : m_error(ERROR_SUCCESS), m_file(INVALID_HANDLE_VALUE), m_wholeLines(0), m_writeFailed(false) {}

FileHandler::~FileHandler()
{
    // The argument is true for a file written in place, which is kept, and false for one written
    // whole, which is abandoned because only CloseFile may put it in place.
    Close(!m_whole);
    m_document = nullptr;
}

// --- settings document ---

bool FileHandler::LoadTemplateFromFile(const _bstr_t& path)
{
    // The old document goes before any check, so a failed load never leaves earlier settings
    // behind for a getter or setter to work on.
    m_document = nullptr;
    m_failure = L"";
    if (!FileExists(path)) {
        m_failure = MissingFileReason(path).c_str();
        return false;
    }
    // What stands there, said as the system says it (a FIFO, a link, a file
    // too large to be a settings file), not as a document that failed.
    std::wstring reason;
    if (WholeFileRefusal(path, reason) != ERROR_SUCCESS) {
        LogFailure(ZEL_LOCATION(), L"The document cannot be read: " + path.str(), _bstr_t(reason.c_str()));
        m_failure = reason.c_str();
        return false;
    }
    try {
        m_document = CXMLLoader::GetInstance()->LoadFromFile(path, false, CNullNamespaceManager::Instance());
    } catch (...) {
        CBaseException error = ConvertCaughtException(ZEL_LOCATION());
        LogFailure(ZEL_LOCATION(), L"The document cannot be read: " + path.str(),
                   error.GetDescription() + L" " + error.GetMessage());
        m_failure = error.GetDescription();
        m_document = nullptr;
        return false;
    }
    Translate();
    return m_document != nullptr;
}

// A translation that throws does not fail the load: the exception ends here and
// LoadTemplateFromFile still answers true.
void FileHandler::Translate()
{
    if (!m_document)
        return;
    try {
        CTranslator().TranslateAttributeValues(m_document);
    } catch (...) {
        // Untranslated values are still values.
    }
}

bool FileHandler::GetSettings(const _bstr_t& name, _bstr_t& value)
{
    return CKeyedEntries::GetValue(m_document, L"//SensorDTM//SettingType", L"settingType", L"./SettingItem", L"settingItem", name, value);
}

_bstr_t FileHandler::SetSettings(const _bstr_t& name, const _bstr_t& value)
{
    return CKeyedEntries::SetValue(m_document, L"//SensorDTM//SettingType", L"settingType", L"./SettingItem", L"settingItem", name, value);
}

bool FileHandler::GetFilePath(const _bstr_t& fileType, _bstr_t& path)
{
    return CKeyedEntries::GetValue(m_document, L"//SensorDTM//FileType", L"fileType", L"./FilePath", L"filePath", fileType, path);
}

_bstr_t FileHandler::SetFilePath(const _bstr_t& fileType, const _bstr_t& path)
{
    return CKeyedEntries::SetValue(m_document, L"//SensorDTM//FileType", L"fileType", L"./FilePath", L"filePath", fileType, path);
}

bool FileHandler::SaveToFile(const _bstr_t& path, const _bstr_t& text)
{
    const std::wstring target = path.str();
    // SaveToFile puts its own declaration in front because the bytes are UTF-8. One already in the
    // text has to go first: a second declaration would make the XML malformed, and another
    // encoding named there would not match the bytes.
    const std::string bytes = platform::ToUtf8(L"<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n" + WithoutDeclaration(text.str()));
    DWORD error = 0;
    m_failure = L"";
    if (!ReplaceFileContents(target, bytes, error)) {
        m_failure = CBaseException(L"", L"", error).GetDescription();
        LogFailure(ZEL_LOCATION(), L"The settings cannot be saved: " + target, m_failure);
        return false;
    }
    return true;
}

bool FileHandler::SaveChange(const _bstr_t& path, const _bstr_t& text, const _bstr_t& entry)
{
    m_notSaved = L"";
    // An empty text stops before SaveToFile, which would otherwise replace the settings with a
    // bare declaration.
    if (text.length() && SaveToFile(path, text))
        return true;
    // A document that was read but lacks the entry, or none that could be
    // read, or one that could not be written.
    const _bstr_t reason = text.length() || !m_document ? m_failure : TranslateText(L"FileHandlerSaveChange02") + L" " + entry;
    m_notSaved = TranslateText(L"FileHandlerSaveChange01") + L": " + path + (reason.length() ? L" (" + reason + L")" : _bstr_t(L""));
    return false;
}

_bstr_t FileHandler::SettingsPath() { return _bstr_t(kSettingsFolder) + _bstr_t(kSettingsFile); }

_bstr_t FileHandler::OrDefault(const _bstr_t& value, const _bstr_t& defaultValue) { return value.length() > 0 ? value : defaultValue; }

_bstr_t FileHandler::TypedFolder(const _bstr_t& typed, const _bstr_t& defaultFolder)
{
    return OrDefault(_bstr_t(platform::TypedFolder(typed.str())), defaultFolder);
}

_bstr_t FileHandler::ReadSetting(const _bstr_t& name, const _bstr_t& defaultValue)
{
    FileHandler settings;
    _bstr_t value;
    // Neither failure is told apart: a failed load or a missing entry leaves the value empty, and
    // OrDefault turns that into the default.
    if (settings.LoadTemplateFromFile(SettingsPath()))
        settings.GetSettings(name, value);
    return OrDefault(value, defaultValue);
}

_bstr_t FileHandler::ReadFilePath(const _bstr_t& fileType, const _bstr_t& defaultPath)
{
    FileHandler settings;
    _bstr_t path;
    if (settings.LoadTemplateFromFile(SettingsPath()))
        settings.GetFilePath(fileType, path);
    return TypedFolder(path, defaultPath);
}

bool FileHandler::WriteSetting(const _bstr_t& name, const _bstr_t& value)
{
    FileHandler settings;
    // The result of the load needs no check: after a failure there is no document, the setter
    // gives an empty text, and the test below ends the call without touching the file.
    settings.LoadTemplateFromFile(SettingsPath());
    const _bstr_t text = settings.SetSettings(name, value);
    if (text.length() == 0) {
        LogFailure(ZEL_LOCATION(), L"Not saved: the settings document has no setting " + name.str(), L"");
        return false;
    }
    return settings.SaveToFile(SettingsPath(), text);
}

bool FileHandler::WriteFilePath(const _bstr_t& fileType, const _bstr_t& path)
{
    FileHandler settings;
    // As in WriteSetting, a failed load shows up as the empty text tested below.
    settings.LoadTemplateFromFile(SettingsPath());
    const _bstr_t text = settings.SetFilePath(fileType, path);
    if (text.length() == 0) {
        LogFailure(ZEL_LOCATION(), L"Not saved: the settings document has no file type " + fileType.str(), L"");
        return false;
    }
    return settings.SaveToFile(SettingsPath(), text);
}

// --- output file ---

bool FileHandler::CreateFolders(const std::wstring& folder)
{
    std::wstring failed;
    DWORD error = 0;
    // The leading :: is needed: inside the class the plain name finds this method, which takes one
    // argument, and hides the free function. The free function also names the folder level that
    // failed, which goes into m_failure.
    if (::CreateFolders(folder, failed, error))
        return true;
    m_error = error;
    m_failure = _bstr_t(failed.c_str()) + L": " + CBaseException(L"", L"", error).GetDescription();
    LogFailure(ZEL_LOCATION(), L"The folder cannot be created: " + failed, CBaseException(L"", L"", error).GetDescription());
    return false;
}

bool FileHandler::OpenFile(const _bstr_t& folder, const _bstr_t& fileName, Writing writing)
{
    // The previous file is ended before m_filePath and the failure state are overwritten, since
    // Close still uses them. The resets below then wipe its outcome, so a caller who wants that
    // outcome calls CloseFile first.
    Close(!m_whole);
    m_failure = L"";
    m_error = ERROR_SUCCESS;
    m_writeFailed = false;
    m_wholeLines = 0;
    std::wstring path = TypedFolder(folder, L"").str();
    // An empty folder becomes a single "\", the root of the drive, and a folder without a
    // separator at its end gets one.
    if (path.empty() || !IsSeparator(path.back()))
        path += L'\\';
    if (!CreateFolders(path))
        return false;
    m_filePath = CombinePath(_bstr_t(path), fileName);
    DWORD error = ERROR_SUCCESS;
    if (writing == Writing::Whole) {
        // The earlier file of the name is replaced only by a whole one. A
        // link or a file with another name there is refused, not replaced:
        // the folder is one a person names, where such a link may be meant.
        m_whole = std::make_unique<platform::FileReplacement>(m_filePath.str(), platform::FileReplacement::Links::Refused);
        if (!m_whole->Begin()) {
            error = m_whole->Error();
            // The error is read before the object is released. Were m_whole kept, IsOpen would
            // answer true for a file that never began.
            m_whole.reset();
        }
    } else {
        // Created new: whatever stands at the name (a file the system did
        // not just make, a link) is neither replaced nor written through.
        m_file = CreateFileW(m_filePath, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                             nullptr);
        if (m_file == INVALID_HANDLE_VALUE)
            error = GetLastError();
    }
    if (error != ERROR_SUCCESS) {
        m_error = error;
        m_failure = CBaseException(L"", L"", error).GetDescription();
        LogFailure(ZEL_LOCATION(), L"The file cannot be created: " + m_filePath.str(), m_failure);
        return false;
    }
    return true;
}

// A failed write does not change this answer: the file stays open, and still has to be closed or
// discarded.
bool FileHandler::IsOpen() const { return m_file != INVALID_HANDLE_VALUE || m_whole; }

void FileHandler::WriteFailure(const wchar_t* what, DWORD error)
{
    // Only the first failure is kept and logged, because it is the cause; a later one would
    // overwrite the reason the caller is to tell.
    if (m_writeFailed)
        return;
    m_writeFailed = true;
    m_failure = CBaseException(L"", L"", error).GetDescription();
    // The path is appended directly, so the text passed in has to end with a space.
    LogFailure(ZEL_LOCATION(), what + m_filePath.str(), m_failure);
}

bool FileHandler::Close(bool keep)
{
    if (m_whole) {
        // Ownership moves to a local first, so IsOpen is false on every way out and the
        // replacement object is freed at the end of the block.
        const std::unique_ptr<platform::FileReplacement> whole = std::move(m_whole);
        // A file with a failed line is abandoned even when the caller asks to keep it. A plain
        // discard without a failure answers true.
        if (!keep || m_writeFailed) {
            whole->Abandon();
            return !m_writeFailed;
        }
        if (!whole->Commit())
            WriteFailure(L"The file cannot be completed: ", whole->Error());
        return !m_writeFailed;
    }
    // With nothing open, the outcome of the last file is repeated, so a second CloseFile after a
    // failed one still answers false.
    if (m_file == INVALID_HANDLE_VALUE)
        return !m_writeFailed;
    HANDLE file = m_file;
    m_file = INVALID_HANDLE_VALUE;
    // Flushing can reveal a write error that the single writes did not, so its failure counts like
    // a failed line. It is skipped for a file about to be deleted and after an earlier failure.
    if (keep && !m_writeFailed && !FlushFileBuffers(file))
        WriteFailure(L"The file cannot be completed: ", GetLastError());
    CloseHandle(file);
    // Deleting has to wait until the handle is closed: the file was opened without sharing for
    // deletion, so the call would fail while the handle is open.
    if (!keep)
        DeleteFileW(m_filePath);
    return !m_writeFailed;
}

bool FileHandler::CloseFile() { return Close(true); }

void FileHandler::DiscardFile() { Close(false); }

void FileHandler::WriteLine(const _bstr_t& text, bool timeStamped)
{
    if (!IsOpen() || m_writeFailed)
        return;
    std::wstring line;
    if (timeStamped) {
        SYSTEMTIME now{};
        GetLocalTime(&now);
        // The stamp takes 20 characters: 10 for the date, 8 for the time and two tabs. With the
        // terminator that is 21 of the 32.
        wchar_t stamp[32];
        std::swprintf(stamp, 32, L"%04d-%02d-%02d\t%02d:%02d:%02d\t", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
                      now.wSecond);
        line = stamp;
    }
    line += text.str();
    line += L"\r\n";
    const std::string bytes = TextEncoding::ToAnsi(line);
    // A file written whole needs no taking back of a broken line, since Close abandons it once a
    // write has failed.
    if (m_whole) {
        if (!m_whole->Write(bytes.data(), bytes.size()))
            WriteFailure(L"Lines cannot be written to ", m_whole->Error());
        return;
    }
    if (WriteAllBytes(m_file, bytes)) {
        // Counts bytes after the conversion, line end included, and only once the line is
        // completely written, so it is the offset at which the last whole line ends.
        m_wholeLines += bytes.size();
        return;
    }
    // Reported before the file is cut back, because the calls below would replace the error code
    // of the failed write.
    WriteFailure(L"Lines cannot be written to ", GetLastError());
    // What went in of the line is taken back: the file ends with whole lines.
    LONG high = static_cast<LONG>(m_wholeLines >> 32);
    if (SetFilePointer(m_file, static_cast<LONG>(m_wholeLines & 0xFFFFFFFFu), &high, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
        !SetEndOfFile(m_file))
        LogFailure(ZEL_LOCATION(), L"A broken line cannot be taken back from " + m_filePath.str(),
                   CBaseException(L"", L"", GetLastError()).GetDescription());
}

_bstr_t FileHandler::CleanFileNamePart(const _bstr_t& text)
{
    std::wstring clean;
    for (wchar_t c : text.str()) {
        // Removes the control characters below 0x20, 0x7F and the range 0x80 to 0x9F, besides the
        // characters Windows forbids in file names.
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || std::wcschr(L"\\/:*?\"<>|", c))
            continue;
        clean += c;
    }
    // Runs after the single characters are gone, since removing them can bring dots together:
    // ".:." becomes ".." and then nothing. Each search starts from the beginning for the same
    // reason, so no ".." is left; "a...b" ends as "a.b". The result can be empty.
    for (std::size_t at = clean.find(L".."); at != std::wstring::npos; at = clean.find(L".."))
        clean.erase(at, 2);
    return _bstr_t(clean);
}
