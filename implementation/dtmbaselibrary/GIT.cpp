/*
 * Passes interface pointers between threads through COM's global interface table, with a cookie
 * standing for each registered pointer. The table is created at module load and, if that failed,
 * again on the next use. Registering and fetching insist on a table and raise without one, while
 * revoking does without.
 */
#include "GIT.h"

#include "BaseException.h"

#include "platform/com/activation.h"

namespace {

constexpr WORD kCannotRegisterInGit = 548;

CComPtr<IGlobalInterfaceTable> CreateTable()
{
    CComPtr<IUnknown> unknown;
    if (FAILED(CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_ALL, uuidof<IUnknown>(), reinterpret_cast<void**>(&unknown))))
        return nullptr;
    CComPtr<IGlobalInterfaceTable> table;
    // OleRun brings the object into the running state before it is asked for the table interface.
    if (FAILED(OleRun(unknown)) || FAILED(unknown.QueryInterface(&table)))
        return nullptr;
    return table;
}

} // namespace

// Made when the module loads and, like the module's other process-wide
// objects, never destroyed: threads that outlive the module's users may still
// reach it while the process exits.
CGIT& CGIT::GetInstance()
{
    static CGIT* instance = new CGIT;
    return *instance;
}

namespace {
// Initialising this reference is what creates the instance at load instead of at the first call.
[[maybe_unused]] CGIT& g_loaded = CGIT::GetInstance();
} // namespace

CGIT::CGIT() : m_table(CreateTable()) {}

CGIT::~CGIT() = default;

CComPtr<IGlobalInterfaceTable> CGIT::Table()
{
    // Guards only the check and the creation; callers get their own reference and use the table
    // outside the lock.
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_table)
        m_table = CreateTable();
    return m_table;
}

CComPtr<IGlobalInterfaceTable> CGIT::RequireTable()
{
    CComPtr<IGlobalInterfaceTable> table = Table();
    if (!table)
        _com_issue_error(E_POINTER);
    return table;
}

DWORD CGIT::RegisterInterface(IUnknown* itf, REFIID iid)
{
    CComPtr<IGlobalInterfaceTable> table = RequireTable();
    DWORD cookie = 0;
    if (FAILED(table->RegisterInterfaceInGlobal(itf, iid, &cookie)))
        throw CBaseException(ZEL_LOCATION(), kCannotRegisterInGit, _bstr_t());
    return cookie;
}

void* CGIT::GetInterface(DWORD cookie, REFIID iid)
{
    if (cookie == 0)
        return nullptr;
    CComPtr<IGlobalInterfaceTable> table = RequireTable();
    void* itf = nullptr;
    if (FAILED(table->GetInterfaceFromGlobal(cookie, iid, &itf)))
        return nullptr;
    return itf;
}

void CGIT::RevokeInterface(DWORD cookie)
{
    if (cookie == 0)
        return;
    // Uses Table, not RequireTable, so that cleanup code does not raise when no table exists.
    if (CComPtr<IGlobalInterfaceTable> table = Table())
        table->RevokeInterfaceFromGlobal(cookie);
}
