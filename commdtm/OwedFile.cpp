#include "OwedFile.h"

#include "platform/base/filereplacement.h"
#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "platform/base/regularfile.h"
#include "platform/base/text.h"
#include "platform/serial/portmap.h"

#include <charconv>
#include <cstdio>
#include <sstream>

OwedFile::OwedFile(const std::wstring& port)
{
    // "\\.\COM5" and "COM5" are one port; its name is the file's.
    std::wstring name = port.substr(port.rfind(L'\\') == std::wstring::npos ? 0 : port.rfind(L'\\') + 1);
    for (wchar_t c : name)
        if (!((c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9')))
            return;
    if (name.empty())
        return;
    m_path = platform::RootFolder() + "/ports/" + platform::ToUtf8(name) + ".owed";
    m_device = platform::ResolveComPort(platform::ParseComPortName(name)).value_or("");
}

namespace {

// A decimal count, all digits, that fits `value`.
template <class Number> bool ParseCount(const std::string& text, Number& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

// The head bytes in hexadecimal; "-" for none.
bool ParseHead(const std::string& text, std::vector<BYTE>& head)
{
    if (text == "-")
        return true;
    if (text.size() % 2 != 0)
        return false;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        unsigned value = 0;
        const auto [end, error] = std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
        if (error != std::errc() || end != text.data() + i + 2)
            return false;
        head.push_back(static_cast<BYTE>(value));
    }
    return true;
}

} // namespace

std::vector<OwedStore::Owed> OwedFile::Load()
{
    std::vector<Owed> owed;
    if (m_path.empty())
        return owed;
    const std::wstring name = platform::FromUtf8(m_path);
    HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return owed;
    std::string text;
    const DWORD size = GetFileSize(file, nullptr);
    if (size != INVALID_FILE_SIZE && size <= platform::ReadBoundOf(platform::FileKind::OwedAnswers)) {
        text.resize(size);
        DWORD read = 0;
        if (!ReadFile(file, text.data(), size, &read, nullptr))
            read = 0;
        text.resize(read);
    }
    CloseHandle(file);
    // Only whole lines: a line without its end was cut off.
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    if (lines.empty() || lines.front() != "device " + m_device)
        return owed;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::istringstream line(lines[i]);
        std::vector<std::string> fields;
        for (std::string field; line >> field;)
            fields.push_back(field);
        // Four fields: a peer without head bytes, as earlier versions wrote it.
        if (fields.size() == 4)
            fields.insert(fields.begin() + 1, "-");
        Owed entry;
        if (fields.size() != 5 || (fields[0] != "r" && fields[0] != "f") || !ParseHead(fields[1], entry.head) ||
            !ParseCount(fields[2], entry.count) || !ParseCount(fields[3], entry.length) || !ParseCount(fields[4], entry.until))
            continue;
        entry.framed = fields[0] == "f";
        if (entry.count > 0)
            owed.push_back(std::move(entry));
    }
    return owed;
}

bool OwedFile::Save(const std::vector<Owed>& owed)
{
    if (m_path.empty())
        return false;
    const std::wstring name = platform::FromUtf8(m_path);
    if (owed.empty())
        return DeleteFileW(name.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND;
    std::string text = "device " + m_device + '\n';
    for (const Owed& entry : owed) {
        char head[3];
        text += entry.framed ? "f " : "r ";
        for (BYTE b : entry.head) {
            std::snprintf(head, sizeof head, "%02x", b);
            text += head;
        }
        text += (entry.head.empty() ? "- " : " ") + std::to_string(entry.count) + ' ' + std::to_string(entry.length) + ' ' +
                std::to_string(entry.until) + '\n';
    }
    for (const std::wstring& folder : {platform::FromUtf8(platform::RootFolder()), name.substr(0, name.rfind(L'/'))})
        if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
    // Written whole beside it and renamed over it: a kill or a full disk on
    // the way leaves what was kept before, never a part of it that reads as
    // less owed. Its ticks mean nothing after a restart: no flush.
    platform::FileReplacement file(m_path);
    return file.Begin() && file.Write(text.data(), text.size()) && file.Commit(platform::FileReplacement::Crash::Forgotten);
}
