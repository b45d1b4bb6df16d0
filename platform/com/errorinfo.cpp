// The per-thread error object: CreateErrorInfo, SetErrorInfo, GetErrorInfo.
#include "platform/com/bstr.h"
#include "platform/com/comptr.h"

#include <atomic>

namespace {

// One object with two faces: the creator fills it in through ICreateErrorInfo, and readers query
// it through IErrorInfo. It deletes itself when the last reference goes.
class ErrorObject final : public IErrorInfo, public ICreateErrorInfo {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        // Both bases contain an IUnknown, so the IErrorInfo one is always returned to keep the
        // object's identity pointer the same.
        if (riid == uuidof<IUnknown>() || riid == uuidof<IErrorInfo>())
            *ppv = static_cast<IErrorInfo*>(this);
        else if (riid == uuidof<ICreateErrorInfo>())
            *ppv = static_cast<ICreateErrorInfo*>(this);
        else {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        // The count is kept in a local because m_refs no longer exists after the delete.
        ULONG n = --m_refs;
        if (n == 0)
            delete this;
        return n;
    }

    HRESULT GetGUID(GUID* p) override { return p ? (*p = m_guid, S_OK) : E_POINTER; }
    HRESULT GetSource(BSTR* p) override { return Copy(m_source, p); }
    HRESULT GetDescription(BSTR* p) override { return Copy(m_description, p); }
    HRESULT GetHelpFile(BSTR* p) override { return Copy(m_helpFile, p); }
    HRESULT GetHelpContext(DWORD* p) override { return p ? (*p = m_helpContext, S_OK) : E_POINTER; }

    HRESULT SetGUID(REFGUID g) override { m_guid = g; return S_OK; }
    HRESULT SetSource(LPOLESTR s) override { m_source = s; return S_OK; }
    HRESULT SetDescription(LPOLESTR s) override { m_description = s; return S_OK; }
    HRESULT SetHelpFile(LPOLESTR s) override { m_helpFile = s; return S_OK; }
    HRESULT SetHelpContext(DWORD c) override { m_helpContext = c; return S_OK; }

private:
    // Private, so outside code cannot delete the object directly and has to go through Release.
    virtual ~ErrorObject() = default;
    // Gives the caller its own BSTR to free, independent of this object's lifetime.
    static HRESULT Copy(const _bstr_t& s, BSTR* out)
    {
        if (!out)
            return E_POINTER;
        *out = s.copy();
        return S_OK;
    }
    std::atomic<ULONG> m_refs{1};
    GUID m_guid{};
    _bstr_t m_source, m_description, m_helpFile;
    DWORD m_helpContext = 0;
};

// The slot holds one reference; it is released when the thread ends.
struct ErrorSlot {
    IErrorInfo* info = nullptr;
    ~ErrorSlot()
    {
        if (info)
            info->Release();
    }
};
// One slot per thread, so an error set on one thread is not seen on another and no lock is needed.
thread_local ErrorSlot t_slot;

} // namespace

HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo)
{
    if (!pperrinfo)
        return E_INVALIDARG;
    *pperrinfo = new ErrorObject; // starts with the caller's reference
    return S_OK;
}

HRESULT SetErrorInfo(ULONG, IErrorInfo* perrinfo)
{
    // Taken before the old reference is dropped, so setting the object that is already in the slot
    // does not destroy it. A null perrinfo just clears the slot.
    if (perrinfo)
        perrinfo->AddRef();
    IErrorInfo* old = t_slot.info;
    t_slot.info = perrinfo;
    if (old)
        old->Release();
    return S_OK;
}

HRESULT GetErrorInfo(ULONG, IErrorInfo** pperrinfo)
{
    if (!pperrinfo)
        return E_INVALIDARG;
    // Reading the error object clears the slot, as the system does.
    *pperrinfo = t_slot.info;
    // The slot's reference moves to the caller, so there is no AddRef. A second read without a new
    // SetErrorInfo gives null and S_FALSE.
    t_slot.info = nullptr;
    return *pperrinfo ? S_OK : S_FALSE;
}
