#include "OwedFile.h"

#include "LateAnswers.h"

#include "platform/base/filereplacement.h"
#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "platform/base/regularfile.h"
#include "platform/base/text.h"
#include "platform/serial/portmap.h"

#include <algorithm>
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
    // Which one: a device made anew at the same path (a pseudo-terminal of
    // the same number, a converter plugged in again) is another one, and
    // carries nothing of what the last one owed.
    WIN32_FIND_DATAW found{};
    const HANDLE device = m_device.empty() ? INVALID_HANDLE_VALUE : FindFirstFileW(platform::FromUtf8(m_device).c_str(), &found);
    if (device != INVALID_HANDLE_VALUE) {
        FindClose(device);
        m_instance = std::to_string((static_cast<ULONGLONG>(found.ftCreationTime.dwHighDateTime) << 32) | found.ftCreationTime.dwLowDateTime);
    }
}

std::wstring OwedFile::Where() const { return platform::FromUtf8(m_path); }

namespace {

// A decimal count, all digits, that fits `value`.
template <class Number> bool ParseCount(const std::string& text, Number& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

// Bytes in hexadecimal; "-" for none.
bool ParseHex(const std::string& text, std::vector<BYTE>& bytes)
{
    if (text == "-")
        return true;
    if (text.empty() || text.size() % 2 != 0)
        return false;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        unsigned value = 0;
        const auto [end, error] = std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
        if (error != std::errc() || end != text.data() + i + 2)
            return false;
        bytes.push_back(static_cast<BYTE>(value));
    }
    return true;
}

std::string Hex(const std::vector<BYTE>& bytes)
{
    if (bytes.empty())
        return "-";
    std::string text;
    char two[3];
    for (BYTE b : bytes) {
        std::snprintf(two, sizeof two, "%02x", b);
        text += two;
    }
    return text;
}

bool ParseFlag(const std::string& text, bool& flag)
{
    if (text != "0" && text != "1")
        return false;
    flag = text == "1";
    return true;
}

// The peer named by a line's kind and head fields ("r", "01").
bool ParsePeer(const std::string& kind, const std::string& head, OwedStore::Peer& peer)
{
    peer.framed = kind == "f";
    return (kind == "r" || kind == "f") && ParseHex(head, peer.head);
}

OwedStore::Peer& PeerIn(std::vector<OwedStore::Peer>& peers, const OwedStore::Peer& named)
{
    for (OwedStore::Peer& peer : peers)
        if (peer.framed == named.framed && peer.head == named.head)
            return peer;
    peers.push_back(named);
    return peers.back();
}

std::string PeerFields(const OwedStore::Peer& peer) { return std::string(peer.framed ? "f " : "r ") + Hex(peer.head); }

} // namespace

OwedStore::Kept OwedFile::Load()
{
    Kept kept;
    if (m_path.empty())
        return kept;
    const std::wstring name = platform::FromUtf8(m_path);
    HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        kept.whole = GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND;
        return kept;
    }
    std::string text;
    const DWORD size = GetFileSize(file, nullptr);
    bool read = size != INVALID_FILE_SIZE && size <= platform::ReadBoundOf(platform::FileKind::OwedAnswers);
    if (read) {
        text.resize(size);
        DWORD got = 0;
        read = ReadFile(file, text.data(), size, &got, nullptr) && got == size;
        text.resize(read ? got : 0);
    }
    CloseHandle(file);
    if (!read) {
        kept.whole = false;
        return kept;
    }
    // Only whole lines: a line without its end was cut off.
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    kept.whole = at == text.size();
    if (lines.empty() || lines.front().rfind("device ", 0) != 0) {
        kept.whole = kept.whole && text.empty();
        return kept;
    }
    // Another device's file is none of this port's (one of an earlier
    // version names no instance).
    if (lines.front() != "device " + m_device || (lines.size() > 1 && lines[1].rfind("instance ", 0) == 0 && lines[1] != "instance " + m_instance))
        return kept;
    std::vector<Peer> earlier;
    std::vector<Peer> peers;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (i == 1 && lines[i].rfind("instance ", 0) == 0)
            continue;
        std::istringstream line(lines[i]);
        std::vector<std::string> fields;
        for (std::string field; line >> field;)
            fields.push_back(field);
        Peer named;
        bool sound = false;
        if (fields.size() == 9 && fields[0] == "a" && ParsePeer(fields[1], fields[2], named)) {
            Answer answer;
            sound = ParseCount(fields[3], answer.sent) && ParseCount(fields[4], answer.length) && ParseCount(fields[5], answer.window) &&
                    ParseCount(fields[6], answer.until) && ParseFlag(fields[7], answer.givenUp) && ParseHex(fields[8], answer.request);
            if (sound)
                PeerIn(peers, named).owed.push_back(std::move(answer));
        } else if (fields.size() == 10 && fields[0] == "p" && ParsePeer(fields[1], fields[2], named)) {
            Peer known = named;
            sound = ParseFlag(fields[3], known.heard) && ParseFlag(fields[4], known.late) && ParseCount(fields[5], known.slowest) &&
                    ParseCount(fields[6], known.paid) && ParseCount(fields[7], known.base) && ParseCount(fields[8], known.refused) &&
                    ParseCount(fields[9], known.arrived);
            if (sound) {
                Peer& peer = PeerIn(peers, named);
                known.owed = std::move(peer.owed);
                peer = std::move(known);
            }
        } else if ((fields.size() == 4 || fields.size() == 5) && (fields[0] == "r" || fields[0] == "f")) {
            // Four fields: a peer without head bytes, as the earliest
            // versions wrote it.
            if (fields.size() == 4)
                fields.insert(fields.begin() + 1, "-");
            DWORD count = 0, length = 0;
            ULONGLONG until = 0;
            sound = ParsePeer(fields[0], fields[1], named) && ParseCount(fields[2], count) && ParseCount(fields[3], length) &&
                    ParseCount(fields[4], until);
            // Each answer is owed until its tick, as it was: its request
            // the bound before it.
            if (sound && count > 0 && until >= LateAnswers::kMostOwed) {
                Peer& peer = PeerIn(earlier, named);
                const ULONGLONG sent = until - LateAnswers::kMostOwed;
                for (DWORD n = 0; n < count && n < 256; ++n)
                    peer.owed.push_back(Answer{sent, length, sent, until, true, {}});
            }
        }
        kept.whole = kept.whole && sound;
    }
    kept.peers = peers.empty() ? std::move(earlier) : std::move(peers);
    return kept;
}

bool OwedFile::Save(const std::vector<Peer>& peers)
{
    if (m_path.empty())
        return false;
    const std::wstring name = platform::FromUtf8(m_path);
    if (peers.empty())
        return DeleteFileW(name.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND;
    std::string text = "device " + m_device + '\n' + "instance " + m_instance + '\n';
    for (const Peer& peer : peers) {
        if (peer.owed.empty())
            continue;
        // As earlier versions read it: the count, their length where all
        // have one, and the bound of the last.
        DWORD length = peer.owed.front().length;
        for (const Answer& answer : peer.owed)
            if (answer.length != length)
                length = 0;
        const Answer& last = peer.owed.back();
        text += PeerFields(peer) + ' ' + std::to_string(peer.owed.size()) + ' ' + std::to_string(length) + ' ' +
                std::to_string(std::max<ULONGLONG>(last.sent + LateAnswers::kMostOwed, last.window)) + '\n';
    }
    for (const Peer& peer : peers) {
        for (const Answer& answer : peer.owed)
            text += "a " + PeerFields(peer) + ' ' + std::to_string(answer.sent) + ' ' + std::to_string(answer.length) + ' ' +
                    std::to_string(answer.window) + ' ' + std::to_string(answer.until) + ' ' + (answer.givenUp ? "1 " : "0 ") + Hex(answer.request) +
                    '\n';
        text += "p " + PeerFields(peer) + ' ' + (peer.heard ? "1 " : "0 ") + (peer.late ? "1 " : "0 ") + std::to_string(peer.slowest) + ' ' +
                std::to_string(peer.paid) + ' ' + std::to_string(peer.base) + ' ' + std::to_string(peer.refused) + ' ' +
                std::to_string(peer.arrived) + '\n';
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
