/*
 * Copies between streams through a buffer of the full size and turns a null stream, a failed call
 * or a short transfer into one exception type.
 */
#include "CopyStream.h"

#include "BaseException.h"
#include "Conversions.h"
#include "array_ptr.h"

namespace {

const WORD kStreamError = 522;

[[noreturn]] void ThrowStreamError(int line, HRESULT hr)
{
    throw CBaseException(FormatLocation(L"CopyStream", L"CopyStream", line), kStreamError, CConversions::from_long(hr));
}

} // namespace

DWORD CopyStream(IStream* source, IStream* target, DWORD byteCount)
{
    if (!source || !target)
        ThrowStreamError(__LINE__, E_POINTER);
    if (byteCount == 0)
        return 0;
    array_ptr<unsigned char> buffer(new unsigned char[byteCount]);
    ULONG read = 0;
    HRESULT hr = source->Read(buffer.get(), byteCount, &read);
    // S_FALSE counts as a failure too. A short read that reports S_OK has no error code of its
    // own, so it gets STG_E_READFAULT.
    if (hr != S_OK || read != byteCount)
        ThrowStreamError(__LINE__, hr != S_OK ? hr : STG_E_READFAULT);
    ULONG written = 0;
    hr = target->Write(buffer.get(), read, &written);
    if (hr != S_OK || written != read)
        ThrowStreamError(__LINE__, hr != S_OK ? hr : STG_E_WRITEFAULT);
    return written;
}
