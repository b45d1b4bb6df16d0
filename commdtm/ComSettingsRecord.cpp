#include "ComSettingsRecord.h"

#include "BinaryData.h"

#include <stdexcept>

ComSettingsRecord::ComSettingsRecord(LONG connectionType) : Changed(0)
{
    if (connectionType != 10 && connectionType != 20 && connectionType != 30) {
        Port = BaudRate = Parity = DataBits = StopBits = Converter = ReadTimeout = WriteTimeout = L"";
        return;
    }
    bool serial = connectionType == 10;
    Port = L"COM0"; // names no port until the user chooses one
    BaudRate = serial ? L"19200" : L"38400";
    Parity = L"0";
    DataBits = L"8";
    StopBits = serial ? L"2" : L"0";
    Converter = L"none";
    ReadTimeout = serial ? L"300" : L"1200";
    WriteTimeout = L"1200";
}

ComSettingsRecord::ComSettingsRecord(const ComSettingsRecord& other) = default;
ComSettingsRecord& ComSettingsRecord::operator=(const ComSettingsRecord& other) = default;
ComSettingsRecord::~ComSettingsRecord() = default;

bool ComSettingsRecord::IsPortName(const _bstr_t& port)
{
    std::wstring text = port.str();
    if (text.size() < 4 || text.size() > 6 || text.compare(0, 3, L"COM") != 0 || text[3] == L'0')
        return false;
    int number = 0;
    for (std::size_t i = 3; i < text.size(); ++i) {
        if (text[i] < L'0' || text[i] > L'9')
            return false;
        number = number * 10 + (text[i] - L'0');
    }
    return number >= 1 && number <= 256;
}

const char* ComSettingsRecord::FieldError(int field, const _bstr_t& text)
{
    // The numbers drive the line and every wait on it: neither a data set
    // nor the settings page may set a baud rate the line cannot take or a
    // time-out that holds a scan of the bus for hours.
    struct Range {
        int field;
        unsigned long low, high;
        const char* error;
    };
    static const Range kRanges[] = {
        {1, 1, kMaxBaudRate, "Invalid baud rate in the serial settings"},
        {2, 0, 4, "Invalid parity in the serial settings"},
        {3, 5, 8, "Invalid data bits in the serial settings"},
        {4, 0, 2, "Invalid stop bits in the serial settings"},
        {6, 1, kMaxTimeout, "Invalid read time-out in the serial settings"},
        {7, 1, kMaxTimeout, "Invalid write time-out in the serial settings"},
    };
    for (const Range& range : kRanges)
        if (range.field == field && !IsNumberIn(text, range.low, range.high))
            return range.error;
    return nullptr;
}

bool ComSettingsRecord::IsNumberIn(const _bstr_t& text, unsigned long low, unsigned long high)
{
    const std::wstring digits = text.str();
    if (digits.empty() || digits.size() > 10)
        return false;
    unsigned long long value = 0;
    for (wchar_t c : digits) {
        if (c < L'0' || c > L'9')
            return false;
        value = value * 10 + static_cast<unsigned long long>(c - L'0');
    }
    return value >= low && value <= high;
}

_bstr_t ComSettingsRecord::WriteToXML()
{
    CBinaryData bytes;
    DWORD written = 0;
    for (const _bstr_t* field : {&Port, &BaudRate, &Parity, &DataBits, &StopBits, &Converter, &ReadTimeout, &WriteTimeout})
        bytes.WriteText(*field, bytes.GetLength(), written);
    return bytes.ToHexString();
}

void ComSettingsRecord::ReadFromXML(const _bstr_t& text)
{
    CBinaryData bytes;
    bytes.FromHexString(text, false);
    // Every count must lie inside the data (the reader throws otherwise);
    // the fields change only when all eight texts were read.
    _bstr_t fields[8];
    DWORD offset = 0;
    for (auto& field : fields) {
        DWORD consumed = 0;
        field = bytes.ReadText(offset, consumed);
        offset += consumed;
    }
    // A data set must not be able to point the link at another device path;
    // "COM0" is the stored form of "no port chosen yet".
    if (fields[0].length() != 0 && fields[0] != L"COM0" && !IsPortName(fields[0]))
        throw std::invalid_argument("Invalid port name in the serial settings");
    for (int field = 1; field < 8; ++field)
        if (fields[field].length() != 0)
            if (const char* error = FieldError(field, fields[field]))
                throw std::invalid_argument(error);
    Port = fields[0];
    BaudRate = fields[1];
    Parity = fields[2];
    DataBits = fields[3];
    StopBits = fields[4];
    Converter = fields[5];
    ReadTimeout = fields[6];
    WriteTimeout = fields[7];
    ResetDirty();
}
