/*
 * Builds the inner DTM when the COM object is constructed, then lets the tests steer it and read
 * back what it and the module's logger recorded. The script methods act directly on the one
 * m_core, while log entries come from the logger that the whole module shares. The release
 * strategy is static as well, so a value set through one object decides how later objects are
 * built.
 */
#include "TestDTMCore.h"

#include "TestLogger.h"

LONG CTestDTMCore::s_nextReleaseStrategy = CDTMBase::RELEASE_DECOUPLED;

HRESULT CTestDTMCore::FinalConstruct()
{
    // Called for its side effect: the first call installs the test logger, so it has to come
    // before Initialize for the entries logged there to be kept.
    CTestLogger::Instance();
    HMODULE module = platform::ThisModuleInstance();
    bool initialized;
    // Values other than the two tested here take the last branch, which hands over this object's
    // own interface.
    if (s_nextReleaseStrategy == CDTMBase::RELEASE_AT_ONCE)
        initialized = m_core.Initialize(module, nullptr);
    else if (s_nextReleaseStrategy == CDTMBase::RELEASE_WORKER_THREAD)
        initialized = m_core.Initialize(module);
    else
        initialized = m_core.Initialize(module, GetUnknown());
    return initialized ? S_OK : E_FAIL;
}

// The frame let go of the DTM: whatever state it is in, it ends here.
void CTestDTMCore::FinalRelease() { m_core.Terminate(); }

HRESULT CTestDTMCore::GetTypeInfoCount(UINT* count)
{
    if (!count)
        return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT CTestDTMCore::GetTypeInfo(UINT, LCID, ITypeInfo** info)
{
    if (info)
        *info = nullptr;
    return E_NOTIMPL;
}

HRESULT CTestDTMCore::SetAnswer(BSTR hook, LONG answer)
{
    const std::wstring name = _bstr_t(hook, true).str();
    // This name alone bypasses the inner DTM, which was initialised earlier and is not affected.
    // Other names are stored unchecked as hook answers.
    if (name == L"NextReleaseStrategy")
        s_nextReleaseStrategy = answer;
    else
        m_core.SetAnswer(name, answer);
    return S_OK;
}

HRESULT CTestDTMCore::GetHookCalls(BSTR* calls)
{
    if (!calls)
        return E_POINTER;
    *calls = SysAllocString(m_core.HookCalls().c_str());
    return S_OK;
}

HRESULT CTestDTMCore::GetLog(LONG level, BSTR* entries)
{
    if (!entries)
        return E_POINTER;
    *entries = SysAllocString(CTestLogger::Instance().EntriesAt(level).c_str());
    return S_OK;
}

HRESULT CTestDTMCore::ClearRecords()
{
    m_core.ClearHookCalls();
    CTestLogger::Instance().Clear();
    return S_OK;
}

HRESULT CTestDTMCore::GetDtmState(LONG* state)
{
    if (!state)
        return E_POINTER;
    // An exception must not cross the COM boundary, so a throw from GetState is reported as state
    // -1 with S_OK.
    try {
        *state = m_core.GetState();
    } catch (...) {
        *state = -1;
    }
    return S_OK;
}

HRESULT CTestDTMCore::SetTag(BSTR tag)
{
    m_core.SetTagValue(_bstr_t(tag, true));
    return S_OK;
}

HRESULT CTestDTMCore::SetCommunicating(VARIANT_BOOL communicating)
{
    // VARIANT_TRUE is -1, so a caller that passes 1 clears the flag.
    m_core.SetIsCommunicating(communicating == VARIANT_TRUE);
    return S_OK;
}

HRESULT CTestDTMCore::SetBusy(VARIANT_BOOL busy)
{
    m_core.SetBusy(busy == VARIANT_TRUE);
    return S_OK;
}
