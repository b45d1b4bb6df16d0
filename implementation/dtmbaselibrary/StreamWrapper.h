// Typed reads and writes of the data-set format on an IStream, and the
// bookkeeping of the position where a data set starts.
//
// Every read is bounded by what the stream holds: a count that reaches past
// the end, an odd byte count of a text, or a short read fails with 522 and
// leaves the stream where the item started.
#pragma once

#include "platform/com/bstr.h"
#include "platform/com/comptr.h"
#include "platform/com/stream.h"
#include "platform/com/variant.h"

class CStreamWrapper {
public:
    explicit CStreamWrapper(IStream* stream);
    virtual ~CStreamWrapper();
    CStreamWrapper(const CStreamWrapper&) = delete;
    CStreamWrapper& operator=(const CStreamWrapper&) = delete;

    // Saves the current position and returns its low 32 bits.
    DWORD StoreSeekPointer();
    void RestoreSeekPointer();
    void ResetSeekPointer();

    DWORD ReadDWORD();
    void WriteDWORD(DWORD value);
    // A counted text: DWORD byte count, then UTF-16LE without terminator.
    _bstr_t ReadString();
    void WriteString(const _bstr_t& text);
    // A 16-bit type, then the payload of that type. Object values are
    // refused both ways: a data set names no class to create.
    _variant_t ReadVariant();
    void WriteVariant(const VARIANT& value);

    // A growable stream in process memory, positioned at 0.
    static CComPtr<IStream> CreateMemoryStream();
    // Low 32 bits of the current position.
    static DWORD GetDataSizeInBytes(IStream* stream);
    DWORD GetDataSizeInBytes();

    // Starts at 0 unless the stream was handed over positioned inside its
    // data (then there); a stream positioned at its end is read from 0.
    void FindInitialReadPosition();

    IStream* GetStream() const { return m_stream; }

private:
    ULONGLONG CurrentPosition(const _bstr_t& location);
    ULONGLONG Remaining(const _bstr_t& location);
    void SeekTo(ULONGLONG position, const _bstr_t& location);
    // Back to where a failed read began; a failing seek here changes nothing
    // about the failure already being reported.
    void Rewind(ULONGLONG position);
    void ReadExactly(void* data, ULONG count, ULONGLONG start, const _bstr_t& location);
    void WriteExactly(const void* data, ULONG count, const _bstr_t& location);
    _bstr_t ReadTerminatedText(ULONGLONG start);
    void WriteTerminatedText(BSTR text);

    CComPtr<IStream> m_stream;
    ULONGLONG m_savedPosition;
};
