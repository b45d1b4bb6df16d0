// Comparison, case, trimming, searching, cutting and splitting of texts.
// A null text counts as empty everywhere; results are new texts.
#pragma once

#include "platform/com/bstr.h"
#include "platform/com/stream.h"

#include <list>

class CStringUtilities {
public:
    static bool Equals(const _bstr_t& a, const _bstr_t& b, bool ignoreCase);
    static _bstr_t ToLower(const _bstr_t& text);

    // White space is space, tab, line feed and carriage return.
    static _bstr_t TrimLeft(const _bstr_t& text);
    static _bstr_t TrimRight(const _bstr_t& text);
    static _bstr_t Trim(const _bstr_t& text);

    // Replaces the first occurrence only (message templates name each
    // placeholder once); an empty search text puts the replacement in front.
    static _bstr_t Replace(const _bstr_t& text, const _bstr_t& search, const _bstr_t& replacement);
    static bool Contains(const _bstr_t& text, const _bstr_t& search);
    static bool StartsWith(const _bstr_t& text, const _bstr_t& search);
    static bool EndsWith(const _bstr_t& text, const _bstr_t& search);

    // Cut at the last / first character that belongs to the separator set.
    static _bstr_t AfterLast(const _bstr_t& text, const _bstr_t& separators);
    static _bstr_t BeforeFirst(const _bstr_t& text, const _bstr_t& separators);
    // The empty text when the text is shorter than start + count.
    static _bstr_t Mid(const _bstr_t& text, UINT start, UINT count);
    // Appends the pieces between separator characters; empty pieces count.
    static void Split(const _bstr_t& text, std::list<_bstr_t>& pieces, const _bstr_t& separators);
    // first + second with exactly one separator between them (a path-style
    // join); an empty separator simply joins the two.
    static _bstr_t JoinWithSeparator(const _bstr_t& first, const _bstr_t& second, const _bstr_t& separator);

    // The byte side of the stream form of a text, shaped like a sequential
    // stream: Read and Write answer S_OK and the count moved.
    class IByteWriter {
    public:
        virtual HRESULT Write(const void* data, ULONG count, ULONG* written) = 0;

    protected:
        ~IByteWriter() = default;
    };
    class IByteReader {
    public:
        virtual HRESULT Read(void* data, ULONG count, ULONG* read) = 0;
        // Bytes left between the read position and the end of the stream.
        virtual HRESULT GetRemaining(ULONGLONG* bytes) = 0;

    protected:
        ~IByteReader() = default;
    };

    // A 32-bit little-endian byte count followed by the UTF-16LE code units,
    // without terminator; the empty text is the count 0 alone.
    static void WriteToStream(const _bstr_t& text, IStream* stream);
    static void WriteToStream(const _bstr_t& text, IByteWriter* stream);
    // The stored count must be even and within what the stream still holds,
    // and every byte must arrive; anything else fails with nothing returned.
    static _bstr_t ReadFromStream(IStream* stream);
    static _bstr_t ReadFromStream(IByteReader* stream);
};
