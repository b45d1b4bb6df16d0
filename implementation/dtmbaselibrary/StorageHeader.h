// The signature, version and object count that open every data set this
// system writes. A data set without it (an old one) reads as version 0.
#pragma once

#include "platform/com/bstr.h"
#include "platform/com/stream.h"

class CStorageHeader {
public:
    // The signature text, without braces and without terminator.
    static const wchar_t* const kSignature;
    // The version every data set is written with.
    static constexpr DWORD kCurrentVersion = 4;

    CStorageHeader();
    virtual ~CStorageHeader();

    // Sets the version to the current one, then writes signature, version
    // and object count.
    void WriteToStream(IStream* stream);
    // Reads the header when the stream starts with the signature; otherwise
    // leaves the stream where it was and takes version 0.
    void ReadFromStream(IStream* stream);

    DWORD GetVersion() const { return m_version; }
    DWORD GetItemCount() const { return m_itemCount; }
    void SetItemCount(DWORD count) { m_itemCount = count; }

private:
    _bstr_t m_signature;
    DWORD m_version;
    DWORD m_itemCount;
};
