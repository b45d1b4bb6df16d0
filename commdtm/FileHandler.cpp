#include "FileHandler.h"

#include "Logger.h"
#include "StringUtilities.h"
#include "platform/base/files.h"

#include <algorithm>
#include <string>

namespace {

const wchar_t* const kName = L"FileHandler";

void LogRefusal(const wchar_t* location, const wchar_t* reason)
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

RecordError ParseRecord(const std::vector<BYTE>& file, std::size_t start, HexRecord& record)
{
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
    record.end = start + needed;
    return RecordError::None;
}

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

std::size_t FindColon(const std::vector<BYTE>& file, std::size_t from)
{
    auto it = std::find(file.begin() + static_cast<std::ptrdiff_t>(std::min(from, file.size())), file.end(), ':');
    return static_cast<std::size_t>(it - file.begin());
}

void AppendFill(std::vector<BYTE>& image, std::size_t count) { image.insert(image.end(), count, 0xFF); }

_bstr_t AppendInformation(const _bstr_t& text, const std::vector<BYTE>& data)
{
    _bstr_t out = text.length() ? text : _bstr_t(L"");
    for (BYTE b : data)
        out += FileHandler::CharacterToText(b);
    return CStringUtilities::Trim(out);
}

void AppendImage(CBinaryData& image, const std::vector<BYTE>& bytes)
{
    if (!bytes.empty())
        image.AppendBytes(bytes.data(), static_cast<DWORD>(bytes.size()));
}

} // namespace

FileHandler::FileHandler() : m_file(nullptr)
{
    for (int i = 0; i < 4; ++i)
        m_texts[i] = L"";
}

FileHandler::~FileHandler() = default;

bool FileHandler::OpenForReading(const _bstr_t& path)
{
    const wchar_t* name = path;
    m_file = CreateFileW(name ? name : L"", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return m_file != INVALID_HANDLE_VALUE;
}

bool FileHandler::CloseFile()
{
    if (m_file == INVALID_HANDLE_VALUE)
        return false;
    HANDLE file = m_file;
    m_file = INVALID_HANDLE_VALUE;
    return CloseHandle(file) != FALSE;
}

_bstr_t FileHandler::GetText(int number) const
{
    if (number < 1 || number > 6)
        return _bstr_t(L"");
    return m_texts[number - 1];
}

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
    if (size == INVALID_FILE_SIZE && GetLastError() != NO_ERROR)
        return false;
    if (high != 0 || size > MaxFirmwareFileSize) {
        LogRefusal(L"FileHandler::ReadWholeFile", L"Firmware file too large");
        return false;
    }
    file.assign(size, 0);
    DWORD read = 0;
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
    if (blockSize == 64 && image.GetLength() % 64 != 0) {
        std::vector<BYTE> fill(64 - image.GetLength() % 64, 0xFF);
        AppendImage(image, fill);
    }
    return true;
}

bool FileHandler::ParseHex(const std::vector<BYTE>& file, CBinaryData& image)
{
    const wchar_t* location = L"FileHandler::ReadHexFile";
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
            bytes.insert(bytes.end(), record.data.begin(), record.data.end());
            if (record.length < 16)
                AppendFill(bytes, 16u - record.length);
            if (bytes.size() > MaxHexImageSize) {
                LogRefusal(location, L"Image larger than a firmware image can be");
                return false;
            }
            // A record at 0xFFF0 ends a segment; the next continues without gap.
            previous = address == 0xFFF0 ? 0 : address;
        } else if (record.type == 0x01 && record.length == 0) {
            ended = true;
            break;
        }
        // Address and start records change nothing.
        pos = FindColon(file, pos);
    }
    if (!ended) {
        LogRefusal(location, L"No end record");
        return false;
    }

    // Behind the end record: the information texts.
    static const struct {
        WORD address;
        int text;
    } kTexts[] = {{0x0100, 0}, {0x0110, 1}, {0x0120, 2}, {0x0130, 3}, {0x01A0, 4}, {0x01B0, 5}};
    _bstr_t texts[6];
    for (auto& t : texts)
        t = L"";
    for (pos = FindColon(file, pos); pos < file.size(); pos = FindColon(file, pos)) {
        if (!ParseOrRefuse(file, pos, record, location))
            return false;
        pos = record.end;
        if (record.type != 0x01)
            continue;
        for (const auto& entry : kTexts)
            if (entry.address == record.address)
                texts[entry.text] = AppendInformation(texts[entry.text], record.data);
    }

    AppendImage(image, bytes);
    for (int i = 0; i < 6; ++i)
        m_texts[i] = CStringUtilities::Trim(m_texts[i] + texts[i]);
    return true;
}

bool FileHandler::ParseHexSection(const std::vector<BYTE>& file, int section, CBinaryData& image)
{
    const wchar_t* location = L"FileHandler::ReadHexFileSection";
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
            if (collecting)
                bytes.insert(bytes.end(), record.data.begin(), record.data.end());
        } else if (record.length == 0x00 && collecting && record.type == 0x01) {
            // Up to four information records follow right behind the end
            // record, each on the next line.
            for (int text = 0; text < 4; ++text) {
                while (pos < file.size() && (file[pos] == '\r' || file[pos] == '\n'))
                    ++pos;
                if (pos >= file.size() || file[pos] != ':')
                    break;
                if (!ParseOrRefuse(file, pos, record, location))
                    return false;
                if (record.length != 0x10)
                    break;
                pos = record.end;
                texts[text] = AppendInformation(texts[text], record.data);
            }
            break;
        }
        pos = FindColon(file, pos);
    }
    AppendImage(image, bytes);
    if (image.GetLength() % 72 != 0) {
        std::vector<BYTE> fill(72 - image.GetLength() % 72, 0xFF);
        AppendImage(image, fill);
    }
    for (int i = 0; i < 4; ++i)
        m_texts[i] = CStringUtilities::Trim(m_texts[i] + texts[i]);
    return true;
}
