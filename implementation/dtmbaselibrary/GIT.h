// The process's access to the global interface table: an interface pointer
// that another thread will use is registered once and fetched again, by its
// cookie, on the thread that uses it.
#pragma once

#include "platform/com/comptr.h"
#include "platform/kernel/git.h"

#include <mutex>

class CGIT {
public:
    // The one instance of the module, made when the module is loaded.
    static CGIT& GetInstance();

    virtual ~CGIT();
    CGIT(const CGIT&) = delete;
    CGIT& operator=(const CGIT&) = delete;

    // The table keeps its own reference. No table: _com_error E_POINTER; the
    // table refuses: CBaseException 548.
    DWORD RegisterInterface(IUnknown* itf, REFIID iid);
    // The pointer for the calling thread with one reference for the caller;
    // null for cookie 0 or a cookie the table refuses. No table: _com_error
    // E_POINTER.
    void* GetInterface(DWORD cookie, REFIID iid);
    template <class T>
    CComPtr<T> GetInterface(DWORD cookie)
    {
        CComPtr<T> itf;
        itf.Attach(static_cast<T*>(GetInterface(cookie, uuidof<T>())));
        return itf;
    }
    // Cookie 0, a missing table and a refusal are ignored.
    void RevokeInterface(DWORD cookie);

private:
    CGIT();
    // The table, created on first need when it could not be made at load.
    CComPtr<IGlobalInterfaceTable> Table();
    CComPtr<IGlobalInterfaceTable> RequireTable();

    std::mutex m_lock;
    CComPtr<IGlobalInterfaceTable> m_table;
};
