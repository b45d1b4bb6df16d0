// Memory streams from byte vectors and back, for byte-exact tests.
#pragma once

#include "StreamWrapper.h"

#include <cstdint>
#include <string>
#include <vector>

namespace doctest {

using Bytes = std::vector<std::uint8_t>;

inline CComPtr<IStream> StreamOf(const Bytes& bytes)
{
    CComPtr<IStream> stream = CStreamWrapper::CreateMemoryStream();
    ULONG written = 0;
    if (!bytes.empty())
        stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
    // Writing leaves the position behind the last byte, so go back for the reader to start at 0.
    LARGE_INTEGER zero{};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    return stream;
}

inline ULONGLONG PositionOf(IStream* stream)
{
    LARGE_INTEGER zero{};
    ULARGE_INTEGER position{};
    // Moving by 0 from the current place changes nothing but reports the position.
    stream->Seek(zero, STREAM_SEEK_CUR, &position);
    return position.QuadPart;
}

inline void SeekTo(IStream* stream, ULONGLONG position)
{
    LARGE_INTEGER target{};
    target.QuadPart = static_cast<LONGLONG>(position);
    stream->Seek(target, STREAM_SEEK_SET, nullptr);
}

// The whole content; the position is left as it was.
inline Bytes AllBytes(IStream* stream)
{
    const ULONGLONG position = PositionOf(stream);
    LARGE_INTEGER zero{};
    ULARGE_INTEGER end{};
    // The end position is the size of the content.
    stream->Seek(zero, STREAM_SEEK_END, &end);
    SeekTo(stream, 0);
    Bytes bytes(static_cast<size_t>(end.QuadPart));
    ULONG read = 0;
    if (!bytes.empty())
        stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read);
    SeekTo(stream, position);
    return bytes;
}

inline Bytes Dword(std::uint32_t value)
{
    // Low byte first: 0x100002 gives 02 00 10 00.
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value >> 16),
            static_cast<std::uint8_t>(value >> 24)};
}

// A counted text: byte count, then UTF-16LE (ASCII texts only).
inline Bytes CountedText(const std::string& text)
{
    // The count is in bytes, two per character and without a terminator: "ab" gives 04 00 00 00 61
    // 00 62 00.
    Bytes bytes = Dword(static_cast<std::uint32_t>(text.size() * 2));
    for (char c : text) {
        bytes.push_back(static_cast<std::uint8_t>(c));
        bytes.push_back(0);
    }
    return bytes;
}

// Found through using namespace doctest, since Bytes itself is a std type. The left side is taken
// as a copy, so a named operand stays unchanged.
inline Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Makes 84 bytes: count 4, signature 36 * 2, version 4, item count 4.
inline Bytes Header(std::uint32_t version, std::uint32_t count)
{
    return CountedText("786733B6-1A38-4008-8279-35199C31106C") + Dword(version) + Dword(count);
}

} // namespace doctest
