// Objects in streams: class id, then the object's own data.
#include "platform/com/stream.h"

#include "platform/com/activation.h"
#include "platform/com/comptr.h"

// Places the fields byte by byte, lowest first, so the result does not depend on the machine's
// byte order: a Data1 of 0x00020424 is written as 24 04 02 00. A write that succeeds but takes
// fewer than 16 bytes becomes STG_E_MEDIUMFULL.
HRESULT WriteClassStm(IStream* stream, REFCLSID clsid)
{
    if (!stream)
        return E_INVALIDARG;
    BYTE b[16];
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<BYTE>(clsid.Data1 >> (8 * i));
    for (int i = 0; i < 2; ++i) {
        b[4 + i] = static_cast<BYTE>(clsid.Data2 >> (8 * i));
        b[6 + i] = static_cast<BYTE>(clsid.Data3 >> (8 * i));
    }
    for (int i = 0; i < 8; ++i)
        b[8 + i] = clsid.Data4[i];
    ULONG written = 0;
    HRESULT hr = stream->Write(b, 16, &written);
    return FAILED(hr) ? hr : written == 16 ? S_OK : STG_E_MEDIUMFULL;
}

HRESULT ReadClassStm(IStream* stream, CLSID* clsid)
{
    if (!stream || !clsid)
        return E_INVALIDARG;
    BYTE b[16];
    ULONG read = 0;
    HRESULT hr = stream->Read(b, 16, &read);
    if (FAILED(hr))
        return hr;
    // Read may succeed with fewer bytes than asked for, so the count decides. `clsid` is not
    // touched until all 16 have arrived.
    if (read != 16)
        return STG_E_READFAULT;
    clsid->Data1 = std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16) | (std::uint32_t(b[3]) << 24);
    clsid->Data2 = static_cast<std::uint16_t>(b[4] | (b[5] << 8));
    clsid->Data3 = static_cast<std::uint16_t>(b[6] | (b[7] << 8));
    for (int i = 0; i < 8; ++i)
        clsid->Data4[i] = b[8 + i];
    return S_OK;
}

// The class id must come first, since OleLoadFromStream needs it to create the object. If Save
// fails, the id already written stays in the stream.
HRESULT OleSaveToStream(IPersistStream* object, IStream* stream)
{
    if (!stream)
        return E_INVALIDARG;
    if (!object)
        return WriteClassStm(stream, CLSID_NULL);
    CLSID clsid{};
    HRESULT hr = object->GetClassID(&clsid);
    if (SUCCEEDED(hr))
        hr = WriteClassStm(stream, clsid);
    if (SUCCEEDED(hr))
        hr = object->Save(stream, TRUE);
    return hr;
}

HRESULT OleLoadFromStream(IStream* stream, REFIID iid, void** ppv)
{
    if (!ppv)
        return E_INVALIDARG;
    *ppv = nullptr;
    CLSID clsid{};
    HRESULT hr = ReadClassStm(stream, &clsid);
    if (FAILED(hr))
        return hr;
    // This is what OleSaveToStream leaves for a null object, so there is nothing to create.
    if (clsid == CLSID_NULL)
        return REGDB_E_CLASSNOTREG;
    // Held as IUnknown because two other interfaces are asked of it: IPersistStream for loading,
    // then the caller's `iid`. The smart pointer releases the object on the early returns.
    CComPtr<IUnknown> object;
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER, uuidof<IUnknown>(),
                          reinterpret_cast<void**>(&object));
    if (FAILED(hr))
        return hr;
    CComQIPtr<IPersistStream> persist(object.p);
    if (!persist)
        return E_NOINTERFACE;
    hr = persist->Load(stream);
    if (FAILED(hr))
        return hr;
    return object->QueryInterface(iid, ppv);
}
