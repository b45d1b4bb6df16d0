#include "OwedFile.h"

#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "platform/base/regularfile.h"
#include "platform/base/text.h"
#include "platform/serial/portmap.h"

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
    std::istringstream lines(text);
    std::string line;
    if (!std::getline(lines, line) || line != "device " + m_device)
        return owed;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string kind, head;
        Owed entry;
        if (!(fields >> kind >> head >> entry.count >> entry.length >> entry.until) || (kind != "r" && kind != "f") || head.size() % 2 != 0)
            continue;
        entry.framed = kind == "f";
        bool hex = true;
        for (std::size_t i = 0; i < head.size() && hex; i += 2) {
            unsigned value = 0;
            hex = std::sscanf(head.substr(i, 2).c_str(), "%2x", &value) == 1;
            entry.head.push_back(static_cast<BYTE>(value));
        }
        if (hex && entry.count > 0)
            owed.push_back(std::move(entry));
    }
    return owed;
}

void OwedFile::Save(const std::vector<Owed>& owed)
{
    if (m_path.empty())
        return;
    std::string text = "device " + m_device + '\n';
    for (const Owed& entry : owed) {
        char head[3];
        text += entry.framed ? "f " : "r ";
        for (BYTE b : entry.head) {
            std::snprintf(head, sizeof head, "%02x", b);
            text += head;
        }
        text += (entry.head.empty() ? "" : " ") + std::to_string(entry.count) + ' ' + std::to_string(entry.length) + ' ' +
                std::to_string(entry.until) + '\n';
    }
    const std::wstring name = platform::FromUtf8(m_path);
    if (owed.empty()) {
        DeleteFileW(name.c_str());
        return;
    }
    const std::wstring folder = name.substr(0, name.rfind(L'/'));
    CreateDirectoryW(platform::FromUtf8(platform::RootFolder()).c_str(), nullptr);
    CreateDirectoryW(folder.c_str(), nullptr);
    // Written in place, without a flush: it is read only by the next
    // command on this machine, and a line cut off by a kill is skipped.
    HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    if (!WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr))
        written = 0;
    CloseHandle(file);
}
