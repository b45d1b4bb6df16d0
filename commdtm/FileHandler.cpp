/*
 * Reads firmware files into images and maintains the XML settings file. For firmware,
 * OpenForReading sets the file handle, a Read method loads the file whole, and the matching Parse
 * method checks it, appends to the caller's image and, for Intel HEX, collects the information
 * texts that GetText returns. For settings, the getters and setters work on one loaded document.
 * UpdateSettingsFile takes the old values out of that document, replaces it with a filled-in
 * template and saves the result, leaving a message for the user when a damaged file was set aside
 * or the update failed.
 */
#include "FileHandler.h"

#include "BaseException.h"
#include "FileUtilities.h"
#include "KeyedEntries.h"
#include "LanguageSupport.h"
#include "Logger.h"
#include "NamespaceManager.h"
#include "StringUtilities.h"
#include "Translator.h"
#include "XMLLoader.h"

#include "platform/base/files.h"
#include "platform/base/sysinfo.h"
#include "platform/base/text.h"

#include <algorithm>
#include <cwchar>
#include <string>

namespace {

const wchar_t* const kName = L"FileHandler";

void LogRefusal(const _bstr_t& location, const wchar_t* reason)
{
    CLogger::GetInstance()->Log(2, kName, location, reason, L"");
}

int HexDigit(BYTE c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// One Intel HEX record ":LLAAAATT<data>CC" starting at a ':'.
struct HexRecord {
    BYTE length = 0;
    WORD address = 0;
    BYTE type = 0;
    std::vector<BYTE> data;
    std::size_t end = 0; // index behind the checksum
};

enum class RecordError { None, Truncated, NotHex, Checksum };

// Parses one record and checks it against its checksum. `start` must lie inside the file, or the
// size differences below would wrap around. For ":0300300002337A1E" the length is 3, the address
// 0x0030 and the type 0, the data are 02 33 7A, and the bytes sum to 0xE2, which the checksum 0x1E
// brings to 0 modulo 256.
RecordError ParseRecord(const std::vector<BYTE>& file, std::size_t start, HexRecord& record)
{
    // Reads two characters without a bounds check; the two length checks below must come before
    // the reads they cover.
    auto byteAt = [&](std::size_t index, BYTE& value) {
        int high = HexDigit(file[index]);
        int low = HexDigit(file[index + 1]);
        if (high < 0 || low < 0)
            return false;
        value = static_cast<BYTE>(high << 4 | low);
        return true;
    };
    // ':' + length, address (2), type, checksum: 11 characters at least.
    if (file.size() - start < 11)
        return RecordError::Truncated;
    BYTE head[4];
    for (int i = 0; i < 4; ++i)
        if (!byteAt(start + 1 + 2 * i, head[i]))
            return RecordError::NotHex;
    record.length = head[0];
    record.address = static_cast<WORD>(head[1] << 8 | head[2]);
    record.type = head[3];
    // The record's real size is known only once its length byte is read, hence the second check. A
    // record of 16 data bytes takes 11 + 32 = 43 characters.
    std::size_t needed = 11 + 2 * static_cast<std::size_t>(record.length);
    if (file.size() - start < needed)
        return RecordError::Truncated;
    record.data.assign(record.length, 0);
    BYTE sum = static_cast<BYTE>(head[0] + head[1] + head[2] + head[3]);
    for (std::size_t i = 0; i < record.length; ++i) {
        if (!byteAt(start + 9 + 2 * i, record.data[i]))
            return RecordError::NotHex;
        sum = static_cast<BYTE>(sum + record.data[i]);
    }
    BYTE checksum = 0;
    if (!byteAt(start + 9 + 2 * static_cast<std::size_t>(record.length), checksum))
        return RecordError::NotHex;
    if (static_cast<BYTE>(sum + checksum) != 0)
        return RecordError::Checksum;
    // Set only for a valid record; the callers continue their search from here.
    record.end = start + needed;
    return RecordError::None;
}

// Turns a parse error into a log entry under the caller's location, so that the entry names the
// parser that refused the file.
bool ParseOrRefuse(const std::vector<BYTE>& file, std::size_t start, HexRecord& record, const wchar_t* location)
{
    switch (ParseRecord(file, start, record)) {
    case RecordError::None:
        return true;
    case RecordError::Truncated:
        LogRefusal(location, L"Truncated record");
        return false;
    case RecordError::NotHex:
        LogRefusal(location, L"Record with a character that is not a hexadecimal digit");
        return false;
    case RecordError::Checksum:
        LogRefusal(location, L"Record with a wrong checksum");
        return false;
    }
    return false;
}

// Returns the file's size when no colon follows, which ends the callers' loops. Whatever stands
// between two records, such as line ends, is skipped.
std::size_t FindColon(const std::vector<BYTE>& file, std::size_t from)
{
    auto it = std::find(file.begin() + static_cast<std::ptrdiff_t>(std::min(from, file.size())), file.end(), ':');
    return static_cast<std::size_t>(it - file.begin());
}

void AppendFill(std::vector<BYTE>& image, std::size_t count) { image.insert(image.end(), count, 0xFF); }

// The text is trimmed after each record, so blanks that pad the end of one record do not remain
// when the next is joined to it.
_bstr_t AppendInformation(const _bstr_t& text, const std::vector<BYTE>& data)
{
    _bstr_t out = text.length() ? text : _bstr_t(L"");
    for (BYTE b : data)
        out += FileHandler::CharacterToText(b);
    return CStringUtilities::Trim(out);
}

void AppendImage(CBinaryData& image, const std::vector<BYTE>& bytes)
{
    // An empty vector may have a null data pointer, so it is not passed on.
    if (!bytes.empty())
        image.AppendBytes(bytes.data(), static_cast<DWORD>(bytes.size()));
}

} // namespace

// A null handle means that no file was opened yet; INVALID_HANDLE_VALUE means that opening failed
// or the file was closed. ReadWholeFile refuses both.
FileHandler::FileHandler() : m_file(nullptr)
{
    for (int i = 0; i < 4; ++i)
        m_texts[i] = L"";
}

FileHandler::~FileHandler() { m_document = nullptr; }

bool FileHandler::OpenForReading(const _bstr_t& path)
{
    const wchar_t* name = path;
    // The handle is overwritten, so a file opened earlier must be closed with CloseFile first.
    // Others may read the file meanwhile, but not open it for writing.
    m_file = CreateFileW(name ? name : L"", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return m_file != INVALID_HANDLE_VALUE;
}

bool FileHandler::CloseFile()
{
    if (m_file == INVALID_HANDLE_VALUE)
        return false;
    HANDLE file = m_file;
    // Forgotten before it is closed, so a second call returns false and does not close the handle
    // twice.
    m_file = INVALID_HANDLE_VALUE;
    return CloseHandle(file) != FALSE;
}

// Numbers run from 1 to 6, the array from 0 to 5. ParseHex can fill all six texts, ParseHexSection
// the first four.
_bstr_t FileHandler::GetText(int number) const
{
    if (number < 1 || number > 6)
        return _bstr_t(L"");
    return m_texts[number - 1];
}

// Maps a byte of an information record to text: printable ASCII stays as it is, except that a
// double quote becomes the digits 34. Byte 127 disappears and other bytes become a question mark.
_bstr_t FileHandler::CharacterToText(BYTE value)
{
    if (value == 34)
        return _bstr_t(L"34");
    if (value == 127)
        return _bstr_t(L"");
    if (value >= 32 && value <= 126) {
        wchar_t c[2] = {static_cast<wchar_t>(value), 0};
        return _bstr_t(c);
    }
    return _bstr_t(L"?");
}

bool FileHandler::ReadWholeFile(std::vector<BYTE>& file)
{
    if (m_file == nullptr || m_file == INVALID_HANDLE_VALUE)
        return false;
    DWORD high = 0;
    DWORD size = GetFileSize(m_file, &high);
    // INVALID_FILE_SIZE can also be the low half of a real size, so the last error decides.
    if (size == INVALID_FILE_SIZE && GetLastError() != NO_ERROR)
        return false;
    if (high != 0 || size > MaxFirmwareFileSize) {
        LogRefusal(ZEL_LOCATION(), L"Firmware file too large");
        return false;
    }
    file.assign(size, 0);
    DWORD read = 0;
    // An empty file and a short read both count as failure. Reading moves the file position to the
    // end, so a second read needs the file to be opened again.
    if (size == 0 || !ReadFile(m_file, file.data(), size, &read, nullptr) || read == 0 || read < size)
        return false;
    return true;
}

bool FileHandler::ReadBinaryFile(DWORD blockSize, CBinaryData& image)
{
    std::vector<BYTE> file;
    return ReadWholeFile(file) && ParseBinary(file, blockSize, image);
}

bool FileHandler::ReadHexFile(CBinaryData& image)
{
    std::vector<BYTE> file;
    return ReadWholeFile(file) && ParseHex(file, image);
}

bool FileHandler::ReadHexFileSection(int section, CBinaryData& image)
{
    std::vector<BYTE> file;
    return ReadWholeFile(file) && ParseHexSection(file, section, image);
}

bool FileHandler::ParseBinary(const std::vector<BYTE>& file, DWORD blockSize, CBinaryData& image)
{
    if (file.empty())
        return false;
    AppendImage(image, file);
    // Padding applies to a block size of 64 alone and counts what the image held before. With 100
    // bytes in the image, 100 % 64 = 36, so 28 bytes of 0xFF bring it to 128.
    if (blockSize == 64 && image.GetLength() % 64 != 0) {
        std::vector<BYTE> fill(64 - image.GetLength() % 64, 0xFF);
        AppendImage(image, fill);
    }
    return true;
}

// Turns the data records up to the end record into one gapless image, then reads the information
// texts behind it. Bytes and texts are gathered in local variables and handed over at the very
// end, so a refused file changes neither the image nor the texts.
bool FileHandler::ParseHex(const std::vector<BYTE>& file, CBinaryData& image)
{
    const _bstr_t location = ZEL_LOCATION();
    std::vector<BYTE> bytes;
    DWORD previous = 0;
    std::size_t pos = FindColon(file, 0);
    bool ended = false;
    HexRecord record;
    while (pos < file.size()) {
        if (!ParseOrRefuse(file, pos, record, location))
            return false;
        pos = record.end;
        if (record.type == 0x00) {
            DWORD address = record.address;
            // Gaps can be filled but written bytes are not revisited, so addresses may not go
            // backwards within a segment. A repeated address passes and its data are appended.
            if (address < previous) {
                LogRefusal(location, L"Data record below the previous one");
                return false;
            }
            if (address + record.length > 0x10000u) {
                LogRefusal(location, L"Data record beyond its 64 KiB segment");
                return false;
            }
            // The previous record is taken to have filled 16 bytes.
            if (address - previous > 16)
                AppendFill(bytes, address - previous - 16);
            // A short record is filled up to 16 bytes, which keeps the gap calculation above true:
            // 4 data bytes get 12 of fill. After a record at 0x0000, one at 0x0030 is preceded by
            // 0x30 - 16 = 32 bytes of fill.
            bytes.insert(bytes.end(), record.data.begin(), record.data.end());
            if (record.length < 16)
                AppendFill(bytes, 16u - record.length);
            // Checked after each record, so a file with many gaps cannot make the image grow
            // without limit.
            if (bytes.size() > MaxHexImageSize) {
                LogRefusal(location, L"Image larger than a firmware image can be");
                return false;
            }
            // A record at 0xFFF0 ends a segment; the next continues without gap.
            previous = address == 0xFFF0 ? 0 : address;
        } else if (record.type == 0x01 && record.length == 0) {
            // Only an empty record of type 1 ends the image. One that carries data before this
            // point is passed over, since such records count as information texts only behind the
            // end.
            ended = true;
            break;
        }
        // Address and start records change nothing.
        pos = FindColon(file, pos);
    }
    // A file cut off between two records has nothing but valid records; the absent end record
    // gives it away.
    if (!ended) {
        LogRefusal(location, L"No end record");
        return false;
    }

    // Behind the end record: the information texts.
    static const struct {
        // The record's address selects the text. The index starts at 0, so address 0x01A0 leads to
        // what GetText(5) returns.
        WORD address;
        int text;
    } kTexts[] = {{0x0100, 0}, {0x0110, 1}, {0x0120, 2}, {0x0130, 3}, {0x01A0, 4}, {0x01B0, 5}};
    _bstr_t texts[6];
    for (auto& t : texts)
        t = L"";
    for (pos = FindColon(file, pos); pos < file.size(); pos = FindColon(file, pos)) {
        // The records behind the end record must be valid too: a damaged one refuses the file even
        // though the image is complete.
        if (!ParseOrRefuse(file, pos, record, location))
            return false;
        pos = record.end;
        if (record.type != 0x01)
            continue;
        // Several records with the same address are joined in file order; an address outside the
        // table is ignored.
        for (const auto& entry : kTexts)
            if (entry.address == record.address)
                texts[entry.text] = AppendInformation(texts[entry.text], record.data);
    }

    AppendImage(image, bytes);
    // New text is added to what the object already holds, so reading a second file with the same
    // object extends the texts.
    for (int i = 0; i < 6; ++i)
        m_texts[i] = CStringUtilities::Trim(m_texts[i] + texts[i]);
    return true;
}

// Extracts one of two sections from a HEX file. Records are told apart mainly by their length: 2
// counts as an address record, 16 as data, and 0 with type 1 as the end; other lengths are
// skipped. Collecting starts at the first or second address record and stops at the next end
// record. A section that is not found adds no data, yet the result is still true.
bool FileHandler::ParseHexSection(const std::vector<BYTE>& file, int section, CBinaryData& image)
{
    const _bstr_t location = ZEL_LOCATION();
    std::vector<BYTE> bytes;
    _bstr_t texts[4];
    for (auto& t : texts)
        t = L"";
    bool collecting = false;
    int addressRecords = 0;
    HexRecord record;
    std::size_t pos = FindColon(file, 0);
    while (pos < file.size()) {
        if (!ParseOrRefuse(file, pos, record, location))
            return false;
        pos = record.end;
        if (record.length == 0x02) {
            ++addressRecords;
            if ((section == 1 && addressRecords == 1) || (section == 2 && addressRecords == 2))
                collecting = true;
        } else if (record.length == 0x10) {
            // Data ahead of the wanted section are checked like the rest but not kept. An end
            // record there does not stop the search either.
            if (collecting)
                bytes.insert(bytes.end(), record.data.begin(), record.data.end());
        } else if (record.length == 0x00 && collecting && record.type == 0x01) {
            // Up to four information records follow right behind the end
            // record, each on the next line.
            for (int text = 0; text < 4; ++text) {
                // Only line ends may separate the information records; anything else means that no
                // further text follows.
                while (pos < file.size() && (file[pos] == '\r' || file[pos] == '\n'))
                    ++pos;
                if (pos >= file.size() || file[pos] != ':')
                    break;
                if (!ParseOrRefuse(file, pos, record, location))
                    return false;
                // A record of another length belongs to something else. The texts gathered so far
                // stay.
                if (record.length != 0x10)
                    break;
                pos = record.end;
                // Here the order of the records selects the text, not their address as in
                // ParseHex.
                texts[text] = AppendInformation(texts[text], record.data);
            }
            // Leaves the loop over the file, so records behind the section's texts are neither
            // read nor checked.
            break;
        }
        pos = FindColon(file, pos);
    }
    AppendImage(image, bytes);
    // The image, including what it held before, is filled to a multiple of 72. For 100 bytes, 100
    // % 72 = 28, so 44 bytes of 0xFF bring it to 144.
    if (image.GetLength() % 72 != 0) {
        std::vector<BYTE> fill(72 - image.GetLength() % 72, 0xFF);
        AppendImage(image, fill);
    }
    for (int i = 0; i < 4; ++i)
        m_texts[i] = CStringUtilities::Trim(m_texts[i] + texts[i]);
    return true;
}

// --- settings document ---------------------------------------------------------------------

const wchar_t* const FileHandler::kSettingsFolder = L"C:\\Talvoren\\Settings\\";
const wchar_t* const FileHandler::kSettingsFile = L"TalvorenSettings.xml";

namespace {

const wchar_t* const kFirmwareFolder = L"C:\\Talvoren\\Firmware\\";
const wchar_t* const kLevelS = L"S";

// A settings key with its default value. UpdateSettingsFile pairs these tables with its value
// lists by index, so both must keep the same order.
struct SettingDefault {
    const wchar_t* key;
    const wchar_t* value;
};
const SettingDefault kFolders[] = {{L"docuSensor", L"C:\\Talvoren\\DocuSensor"}, {L"traceSensor", L"C:\\Talvoren\\TraceSensor"}};
const SettingDefault kSettings[] = {{L"traceInterval", L"10"}, {L"timebase", L"date"}};

// The text of one of the settings rebuild's keys.
std::wstring T(const wchar_t* number) { return TranslateText(_bstr_t(L"FileHandlerUpdateSettingsFile") + _bstr_t(number)).str(); }

void LogSettingsFailure(const _bstr_t& location, const std::wstring& message, const _bstr_t& details)
{
    CLogger::GetInstance()->Log(1, kName, location, _bstr_t(message.c_str()), details);
}

// The template: every entry in its fixed order, values empty.
std::wstring SettingsTemplate()
{
    // The setters later look for these element and attribute names, so a change here must be made
    // in their paths too. Keys are inserted as they are and must not contain an apostrophe, an
    // ampersand or a less-than sign.
    std::wstring t = L"<?xml version='1.0'?>\n<SettingsList>\n\t<CommDTM>\n\t\t<OperatorLevel operatorLevel='S'>\n"
                     L"\t\t\t<Password password=''/>\n\t\t</OperatorLevel>\n";
    for (const auto& [key, path] : FileHandler::FirmwareDefaults())
        t += L"\t\t<FirmwareFile firmwareFile='" + key + L"'>\n\t\t\t<FilePath filePath=''/>\n\t\t</FirmwareFile>\n";
    t += L"\t</CommDTM>\n\t<SensorDTM>\n";
    for (const auto& folder : kFolders)
        t += std::wstring(L"\t\t<FileType fileType='") + folder.key + L"'>\n\t\t\t<FilePath filePath=''/>\n\t\t</FileType>\n";
    for (const auto& setting : kSettings)
        t += std::wstring(L"\t\t<SettingType settingType='") + setting.key + L"'>\n\t\t\t<SettingItem settingItem=''/>\n\t\t</SettingType>\n";
    t += L"\t</SensorDTM>\n</SettingsList>\n";
    return t;
}

// The text without its own XML declaration, so that the saved one names the
// encoding the bytes have.
std::wstring WithoutDeclaration(std::wstring xml)
{
    // A byte order mark and blanks ahead of the declaration are dropped as well, because
    // SaveToFile puts its own declaration in front.
    std::size_t start = 0;
    while (start < xml.size() && (xml[start] == L'\xFEFF' || xml[start] == L' ' || xml[start] == L'\t' || xml[start] == L'\r' ||
                                  xml[start] == L'\n'))
        ++start;
    if (xml.compare(start, 5, L"<?xml") == 0) {
        const std::size_t end = xml.find(L"?>", start);
        // A declaration without its closing mark is left in the text.
        if (end != std::wstring::npos) {
            start = end + 2;
            while (start < xml.size() && (xml[start] == L'\r' || xml[start] == L'\n'))
                ++start;
        }
    }
    return xml.substr(start);
}

} // namespace

_bstr_t FileHandler::SettingsPath() { return _bstr_t(kSettingsFolder) + _bstr_t(kSettingsFile); }

const std::vector<std::pair<std::wstring, std::wstring>>& FileHandler::FirmwareDefaults()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The list also decides which firmware entries a rebuilt settings file has, and in
    // which order.
    static const std::vector<std::pair<std::wstring, std::wstring>> defaults = [] {
        const std::pair<const wchar_t*, const wchar_t*> files[] = {
            {L"fwDongleKVR", L"TNVMS002.bin"}, {L"fwQuorAdapterKVR2G", L"KD2MS002.bin"}, {L"fwQuorAdapterKVR1G", L"KD0MS007.bin"},
            {L"fwDongleBT", L"TNVMB003.bin"},  {L"fwQuorAdapterBT", L"KD0MB002.bin"},    {L"fwYVKUH", L"YVKUH004.hex"},
            {L"fwVQYUH", L"VQYUH001.hex"},     {L"fwBTSensor", L"UNKNOWN.hex"},          {L"fwYVKUM", L"YVKUM042.hex"},
            {L"fwQJTUM", L"QJTUM014.hex"},     {L"fwZUBUM", L"ZUBUM015.hex"},            {L"fwWFQUM", L"WFQUM014.hex"},
            {L"fwJKVUM", L"JKVUM014.hex"},     {L"fwXUJUM", L"XUJUM014.hex"},            {L"fwMBSensor", L"UNKNOWN.hex"}};
        std::vector<std::pair<std::wstring, std::wstring>> list;
        for (const auto& [key, file] : files)
            list.emplace_back(key, std::wstring(kFirmwareFolder) + file);
        return list;
    }();
    return defaults;
}

bool FileHandler::LoadTemplateFromFile(const _bstr_t& path)
{
    // Cleared first, so that after a failed load the getters do not find values of an earlier
    // document.
    m_document = nullptr;
    m_loadFailure.clear();
    if (!FileExists(path)) {
        m_loadFailure = CBaseException(L"", L"", ERROR_FILE_NOT_FOUND).GetDescription().str();
        return false;
    }
    // A file larger than a settings file can be is not read at all.
    if (WholeFileRefusal(path, m_loadFailure) != ERROR_SUCCESS)
        return false;
    try {
        m_document = CXMLLoader::GetInstance()->LoadFromFile(path, false, CNullNamespaceManager::Instance());
    } catch (...) {
        // The reason is kept in a member because UpdateSettingsFile passes it on to
        // KeepUnreadable.
        m_loadFailure = ConvertCaughtException(ZEL_LOCATION()).GetDescription().str();
        m_document = nullptr;
        return false;
    }
    Translate();
    return m_document != nullptr;
}

bool FileHandler::LoadTemplateFromString(const _bstr_t& text)
{
    m_document = nullptr;
    try {
        m_document = CXMLLoader::GetInstance()->LoadFromString(text, false, CNullNamespaceManager::Instance());
    } catch (...) {
        m_document = nullptr;
        return false;
    }
    Translate();
    return m_document != nullptr;
}

// Translates the attribute values of the loaded document in place. A failure here does not make
// the load fail.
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

bool FileHandler::SaveToFile(const _bstr_t& path, const _bstr_t& text, std::wstring* reason)
{
    const std::wstring target = path.str();
    // The text is converted to UTF-8, so a declaration naming another encoding would make the file
    // unreadable; it is replaced by one that fits.
    const std::string bytes = platform::ToUtf8(L"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" + WithoutDeclaration(text.str()));
    DWORD error = 0;
    if (!ReplaceFileContents(target, bytes, error)) {
        const _bstr_t why = CBaseException(L"", L"", error).GetDescription();
        LogSettingsFailure(ZEL_LOCATION(), L"The settings cannot be saved: " + target, why);
        // The caller may pass null when it does not need the reason; the failure is logged either
        // way.
        if (reason)
            *reason = why.str();
        return false;
    }
    return true;
}

bool FileHandler::CreateFolders(const _bstr_t& folder)
{
    std::wstring failed;
    DWORD error = 0;
    // The leading colons select the free function; without them the name would find this method.
    if (::CreateFolders(folder.str(), failed, error))
        return true;
    LogSettingsFailure(ZEL_LOCATION(), L"The folder cannot be created: " + failed, CBaseException(L"", L"", error).GetDescription());
    return false;
}

// This getter and the five accessors below differ only in where they look: the path of the
// entries, the attribute holding the key, the child element and its value attribute. They need a
// document loaded beforehand.
bool FileHandler::CommDTMGetPassword(const _bstr_t& level, _bstr_t& password)
{
    return CKeyedEntries::GetValue(m_document, L"//CommDTM//OperatorLevel", L"operatorLevel", L"./Password", L"password", level, password);
}
// The setters return the changed document as text. UpdateSettingsFile saves what the last one
// returned and takes an empty text as failure.
_bstr_t FileHandler::CommDTMSetPassword(const _bstr_t& level, const _bstr_t& password)
{
    return CKeyedEntries::SetValue(m_document, L"//CommDTM//OperatorLevel", L"operatorLevel", L"./Password", L"password", level, password);
}
bool FileHandler::CommDTMGetFwFile(const _bstr_t& key, _bstr_t& path)
{
    return CKeyedEntries::GetValue(m_document, L"//CommDTM//FirmwareFile", L"firmwareFile", L"./FilePath", L"filePath", key, path);
}
_bstr_t FileHandler::CommDTMSetFwFile(const _bstr_t& key, const _bstr_t& path)
{
    return CKeyedEntries::SetValue(m_document, L"//CommDTM//FirmwareFile", L"firmwareFile", L"./FilePath", L"filePath", key, path);
}
bool FileHandler::SensorDTMGetSettings(const _bstr_t& settingType, _bstr_t& value)
{
    return CKeyedEntries::GetValue(m_document, L"//SensorDTM//SettingType", L"settingType", L"./SettingItem", L"settingItem", settingType, value);
}
_bstr_t FileHandler::SensorDTMSetSettings(const _bstr_t& settingType, const _bstr_t& value)
{
    return CKeyedEntries::SetValue(m_document, L"//SensorDTM//SettingType", L"settingType", L"./SettingItem", L"settingItem", settingType, value);
}
bool FileHandler::SensorDTMGetFilePath(const _bstr_t& fileType, _bstr_t& path)
{
    return CKeyedEntries::GetValue(m_document, L"//SensorDTM//FileType", L"fileType", L"./FilePath", L"filePath", fileType, path);
}
_bstr_t FileHandler::SensorDTMSetFilePath(const _bstr_t& fileType, const _bstr_t& path)
{
    return CKeyedEntries::SetValue(m_document, L"//SensorDTM//FileType", L"fileType", L"./FilePath", L"filePath", fileType, path);
}

// Moves a settings file that cannot be read out of the way, so that a rebuilt one can take its
// place without destroying it. On success m_notice holds just the path and the reason, which
// SaveRebuilt builds into a full sentence; on failure it is already complete.
bool FileHandler::KeepUnreadable(const std::wstring& path, const std::wstring& reason, std::wstring& kept)
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    wchar_t stamp[32];
    std::swprintf(stamp, 32, L".damaged-%04d%02d%02d-%02d%02d%02d", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
    // A name no earlier kept file has: the rename never replaces one.
    DWORD error = ERROR_ALREADY_EXISTS;
    // The first name has no number, later ones end in -2 to -999. An error other than an existing
    // name ends the loop at once, and if all names are taken, that error remains and counts as
    // failure.
    for (int copy = 1; copy < 1000 && error == ERROR_ALREADY_EXISTS; ++copy) {
        kept = path + stamp + (copy > 1 ? L"-" + std::to_wstring(copy) : std::wstring());
        // Without a replace flag the move fails when the target exists, which is what the loop
        // relies on.
        error = MoveFileExW(path.c_str(), kept.c_str(), 0) ? ERROR_SUCCESS : GetLastError();
    }
    const std::wstring why = reason.empty() ? std::wstring() : L" (" + reason + L")";
    if (error != ERROR_SUCCESS) {
        m_notice = T(L"04") + L": " + path + why + L": " + CBaseException(L"", L"", error).GetDescription().str();
        LogSettingsFailure(ZEL_LOCATION(), m_notice, L"");
        return false;
    }
    // Worded once the rebuild is saved (or not).
    m_notice = path + why;
    return true;
}

// Saves the rebuilt document and words the outcome. An empty `kept` means that no file was moved
// aside, and then a successful save leaves no notice. If saving fails after a move, the old file
// is moved back; if that fails too, the notice says where it lies.
bool FileHandler::SaveRebuilt(const std::wstring& path, const _bstr_t& text, const std::wstring& kept)
{
    std::wstring reason;
    if (SaveToFile(path.c_str(), text, &reason)) {
        if (!kept.empty()) {
            m_notice = T(L"01") + L": " + m_notice + L", " + T(L"02") + L" " + kept;
            CLogger::GetInstance()->Log(2, kName, ZEL_LOCATION(), _bstr_t(m_notice.c_str()), L"");
        }
        return true;
    }
    if (kept.empty()) {
        m_notice = T(L"06") + L": " + path + L" (" + reason + L")";
    } else if (MoveFileExW(kept.c_str(), path.c_str(), 0)) {
        // Nothing is lost and nothing changed: the next run tries again.
        m_notice = T(L"05") + L": " + m_notice + L": " + reason;
    } else {
        m_notice = T(L"05") + L": " + m_notice + L": " + reason + L", " + T(L"02") + L" " + kept;
    }
    LogSettingsFailure(ZEL_LOCATION(), m_notice, L"");
    return false;
}

// Rebuilds the settings file with the full set of entries, keeping the values the old file had.
// They are copied into local variables first, because loading the template replaces the document
// they come from. Entries of the old file whose keys are not in the default lists are not carried
// over.
bool FileHandler::UpdateSettingsFile(const _bstr_t& defaultPassword)
{
    const _bstr_t path = SettingsPath();
    // The values: the old file's where it has one, else the defaults.
    _bstr_t password = defaultPassword;
    // A copy, since the loop below overwrites the paths while the shared defaults must stay
    // unchanged.
    std::vector<std::pair<std::wstring, std::wstring>> firmware = FirmwareDefaults();
    std::vector<std::wstring> folders, settings;
    for (const auto& folder : kFolders)
        folders.push_back(folder.value);
    for (const auto& setting : kSettings)
        settings.push_back(setting.value);
    // An entry that is missing or empty leaves the default in place.
    const auto keep = [](bool found, const _bstr_t& value, auto& target) {
        if (found && value.length() > 0)
            target = value.str();
    };
    m_notice.clear();
    std::wstring kept;
    if (FileExists(path)) {
        // Only what opens is ours to read and replace; one too large to be
        // a settings file is damaged, and kept aside as such.
        std::wstring reason;
        const DWORD refused = WholeFileRefusal(path, reason);
        // A file that is too large passes here, fails to load below and is then moved aside. Other
        // refusals end the update with the file untouched.
        if (refused != ERROR_SUCCESS && refused != ERROR_FILE_TOO_LARGE) {
            m_notice = T(L"03") + L": " + path.str() + L" (" + reason + L")";
            LogSettingsFailure(ZEL_LOCATION(), m_notice, L"");
            return false;
        }
        // The file is moved aside only if loading failed. If the move fails as well, the update
        // stops, as saving would overwrite the unreadable file.
        if (!LoadTemplateFromFile(path) && !KeepUnreadable(path.str(), m_loadFailure, kept))
            return false;
        // After a failed load there is no document, and the defaults apply throughout.
        if (m_document) {
            _bstr_t value;
            if (CommDTMGetPassword(kLevelS, value) && value.length() > 0)
                password = value;
            for (auto& [key, file] : firmware)
                keep(CommDTMGetFwFile(key.c_str(), value), value, file);
            for (std::size_t i = 0; i < folders.size(); ++i)
                keep(SensorDTMGetFilePath(kFolders[i].key, value), value, folders[i]);
            for (std::size_t i = 0; i < settings.size(); ++i)
                keep(SensorDTMGetSettings(kSettings[i].key, value), value, settings[i]);
        }
    } else if (!CreateFolders(kSettingsFolder)) {
        return false;
    }

    if (!LoadTemplateFromString(SettingsTemplate().c_str())) {
        LogSettingsFailure(ZEL_LOCATION(), L"The settings template cannot be read", L"");
        return false;
    }
    // Each setter returns the whole text, so overwriting the variable loses nothing: the last
    // result contains the earlier changes.
    _bstr_t text = CommDTMSetPassword(kLevelS, password);
    for (const auto& [key, file] : firmware)
        text = CommDTMSetFwFile(key.c_str(), file.c_str());
    for (std::size_t i = 0; i < folders.size(); ++i)
        text = SensorDTMSetFilePath(kFolders[i].key, folders[i].c_str());
    for (std::size_t i = 0; i < settings.size(); ++i)
        text = SensorDTMSetSettings(kSettings[i].key, settings[i].c_str());
    if (text.length() == 0) {
        LogSettingsFailure(ZEL_LOCATION(), L"The settings document cannot be built", L"");
        return false;
    }
    return SaveRebuilt(path.str(), text, kept);
}
