/*
 * Writes and reads the signature, version and item count at the front of a data set. Reading must
 * keep the order of writing.
 */
#include "StorageHeader.h"

#include "StreamWrapper.h"
#include "StringUtilities.h"

const wchar_t* const CStorageHeader::kSignature = L"786733B6-1A38-4008-8279-35199C31106C";

CStorageHeader::CStorageHeader() : m_signature(kSignature), m_version(kCurrentVersion), m_itemCount(0) {}

CStorageHeader::~CStorageHeader() = default;

void CStorageHeader::WriteToStream(IStream* stream)
{
    // An earlier ReadFromStream may have left an older version here.
    m_version = kCurrentVersion;
    CStreamWrapper wrapper(stream);
    wrapper.WriteString(m_signature);
    wrapper.WriteDWORD(m_version);
    wrapper.WriteDWORD(m_itemCount);
}

void CStorageHeader::ReadFromStream(IStream* stream)
{
    CStreamWrapper wrapper(stream);
    wrapper.StoreSeekPointer();
    _bstr_t text(L"");
    try {
        text = wrapper.ReadString();
    } catch (...) {
        // Whatever the first item is, it is not the signature.
    }
    // The comparison is case-sensitive.
    if (CStringUtilities::Equals(text, m_signature, false)) {
        m_version = wrapper.ReadDWORD();
        m_itemCount = wrapper.ReadDWORD();
        return;
    }
    // The item count keeps its former value on this path.
    m_version = 0;
    wrapper.RestoreSeekPointer();
}
