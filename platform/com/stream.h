// Streams and stream persistence: ISequentialStream, IStream, the memory
// stream of CreateStreamOnHGlobal, IPersist, IPersistStream,
// IPersistStreamInit, and an object's class id in a stream.
#pragma once

#include "platform/base/export.h"

#include "platform/com/unknown.h"

#define STREAM_SEEK_SET 0u
#define STREAM_SEEK_CUR 1u
#define STREAM_SEEK_END 2u

#define STGTY_STORAGE 1u
#define STGTY_STREAM 2u
#define STATFLAG_DEFAULT 0u
#define STATFLAG_NONAME 1u
#define STGC_DEFAULT 0u

struct STATSTG {
    LPOLESTR pwcsName;
    DWORD type;
    ULARGE_INTEGER cbSize;
    FILETIME mtime;
    FILETIME ctime;
    FILETIME atime;
    DWORD grfMode;
    DWORD grfLocksSupported;
    CLSID clsid;
    DWORD grfStateBits;
    DWORD reserved;
};

struct ISequentialStream : IUnknown {
    // S_OK also when fewer bytes than asked for are left (then *pcbRead says
    // how many came).
    virtual HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) = 0;
    virtual HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* pcbWritten) = 0;
};
DEFINE_INTERFACE_ID(ISequentialStream, "0C733A30-2A1C-11CE-ADE5-00AA0044773D");

struct IStream : ISequentialStream {
    virtual HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER libNewSize) = 0;
    virtual HRESULT STDMETHODCALLTYPE CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten) = 0;
    virtual HRESULT STDMETHODCALLTYPE Commit(DWORD grfCommitFlags) = 0;
    virtual HRESULT STDMETHODCALLTYPE Revert() = 0;
    virtual HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) = 0;
    virtual HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) = 0;
    virtual HRESULT STDMETHODCALLTYPE Stat(STATSTG* pstatstg, DWORD grfStatFlag) = 0;
    virtual HRESULT STDMETHODCALLTYPE Clone(IStream** ppstm) = 0;
};
using LPSTREAM = IStream*;
DEFINE_INTERFACE_ID(IStream, "0000000C-0000-0000-C000-000000000046");

struct IPersist : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetClassID(CLSID* pClassID) = 0;
};
DEFINE_INTERFACE_ID(IPersist, "0000010C-0000-0000-C000-000000000046");

struct IPersistStream : IPersist {
    virtual HRESULT STDMETHODCALLTYPE IsDirty() = 0;
    virtual HRESULT STDMETHODCALLTYPE Load(IStream* pStm) = 0;
    virtual HRESULT STDMETHODCALLTYPE Save(IStream* pStm, BOOL fClearDirty) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER* pcbSize) = 0;
};
DEFINE_INTERFACE_ID(IPersistStream, "00000109-0000-0000-C000-000000000046");

struct IPersistStreamInit : IPersist {
    virtual HRESULT STDMETHODCALLTYPE IsDirty() = 0;
    virtual HRESULT STDMETHODCALLTYPE Load(IStream* pStm) = 0;
    virtual HRESULT STDMETHODCALLTYPE Save(IStream* pStm, BOOL fClearDirty) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER* pcbSize) = 0;
    virtual HRESULT STDMETHODCALLTYPE InitNew() = 0;
};
DEFINE_INTERFACE_ID(IPersistStreamInit, "7FD52380-4E07-101B-AE2D-08002B2EC713");

// A growable stream in process memory, positioned at 0. Only a null hGlobal
// is served (the stream then owns its memory and frees it with its last
// release); anything else gives E_INVALIDARG. Clone is not served.
ZEL_PLATFORM_API HRESULT CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, LPSTREAM* ppstm);

// An object in a stream: its 16-byte class id (little-endian fields), then
// what its IPersistStream::Save writes. A null object is the null class id
// alone (S_OK).
HRESULT WriteClassStm(IStream* pStm, REFCLSID rclsid);
// STG_E_READFAULT when fewer than 16 bytes are left.
HRESULT ReadClassStm(IStream* pStm, CLSID* pclsid);
HRESULT OleSaveToStream(IPersistStream* pPStm, IStream* pStm);
// Creates the object of the stored class and loads it; a stored null class
// id gives REGDB_E_CLASSNOTREG with a null object.
HRESULT OleLoadFromStream(IStream* pStm, REFIID iidInterface, void** ppvObj);
