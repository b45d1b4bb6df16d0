/*
 * Carries a parsed scan request through to the frame's answer. Execute puts the job in
 * g_currentScan and calls DoExecute; SetResponse takes it out again, keeps the answer and passes
 * the job to JobFinished; SendResponse later hands the kept answer to the owner. CancelCurrentScan
 * reaches a job only through g_currentScan, and ScanLock guards both that pointer and the
 * cancelled flag.
 */
#include "JobScanBase.h"

#include "AutoLock.h"
#include "CriticalSection.h"
#include "FdtCommonNamespaceManager.h"
#include "XMLLoader.h"
#include "XMLUtilities.h"

namespace {

// The process's current scan and the lock that also guards every read of a
// scan's cancelled flag, shared by all DTM instances of the module.
Threading::CCriticalSection& ScanLock()
{
    // Created on first use and not deleted, so a job destroyed while the module's statics go away
    // can still take the lock.
    static Threading::CCriticalSection* lock = new Threading::CCriticalSection();
    return *lock;
}
// Holds no reference to the job; the destructor clears it under the lock, so it does not outlive
// the job.
CJobScanBase* g_currentScan = nullptr;

const WORD kScanFailedCode = 576;

} // namespace

CJobScanBase::CJobScanBase(IJobEnvironment* environment, IDTMNotification* owner)
    : CCommonJobBase(environment), m_cancellable(false), m_cancelled(false), m_invokeId(L""), m_response(L""), m_owner(owner),
      m_scanMode(kScanModeNone), m_busCategory(L""), m_initialized(false)
{
}

CJobScanBase::~CJobScanBase() { ClearCurrentScan(); }

void CJobScanBase::InitializeBase(const _bstr_t& invokeId, const _bstr_t& request, bool cancellable)
{
    if (invokeId.length() == 0)
        throw CBaseException(ZEL_LOCATION(), 551, L"");
    m_invokeId = invokeId;
    m_cancellable = cancellable;
    ParseScanRequest(request);
    // Set last, so a new job whose request does not load stays uninitialized.
    m_initialized = true;
}

void CJobScanBase::ParseScanRequest(const _bstr_t& request)
{
    m_ranges.clear();
    if (request.length() == 0) {
        m_scanMode = kScanModeNone;
        m_busCategory = L"";
        return;
    }
    IXMLDOMDocument2Ptr document = CXMLLoader::GetInstance()->LoadFromString(request, true, CFdtCommonNamespaceManager::Instance());
    m_busCategory = CXMLUtilities::GetNodeValue(document, L"//@fdt:busCategory", false);
    std::wstring mode = CXMLUtilities::GetNodeValue(document, L"//@scanMode", false).str();
    // The comparison is exact: "AllAddresses" gives kScanModeNone like any unknown text.
    m_scanMode = mode == L"allAddresses" ? kScanModeAllAddresses : mode == L"openGUI" ? kScanModeOpenGui : kScanModeNone;
    IXMLDOMNodeListPtr ranges = document->selectNodes(L"//BusAddressRange");
    for (LONG i = 0, n = ranges->Getlength(); i < n; ++i) {
        IXMLDOMNodePtr range = ranges->Getitem(i);
        m_ranges.push_back(std::make_unique<AddressRange>(CXMLUtilities::GetNodeValue(range, L"./@busAddressBegin", false),
                                                          CXMLUtilities::GetNodeValue(range, L"./@busAddressEnd", false)));
    }
}

bool CJobScanBase::IsCancellable() { return m_cancellable; }

bool CJobScanBase::IsCancelled()
{
    CAutoLock lock(ScanLock());
    return m_cancelled;
}

// Called with the scan lock held.
void CJobScanBase::Cancel() { m_cancelled = true; }

bool CJobScanBase::CancelCurrentScan(const _bstr_t& invokeId)
{
    // Held until the flag is set: the job's destructor needs the same lock, so the job cannot go
    // away between the test and Cancel.
    CAutoLock lock(ScanLock());
    if (!g_currentScan || !g_currentScan->IsCancellable() || g_currentScan->m_invokeId.str() != invokeId.str())
        return false;
    g_currentScan->Cancel();
    return true;
}

void CJobScanBase::ClearCurrentScan()
{
    CAutoLock lock(ScanLock());
    if (g_currentScan == this)
        g_currentScan = nullptr;
}

void CJobScanBase::SetResponse(const _bstr_t& document)
{
    // The order matters: once the record is cleared, CancelCurrentScan no longer finds this job.
    // The other way round, a cancel between the two steps would return true for a job that is
    // queued all the same.
    ClearCurrentScan();
    if (IsCancelled())
        return;
    m_response = document;
    GetEnvironment()->JobFinished(this);
}

void CJobScanBase::Execute()
{
    {
        CAutoLock lock(ScanLock());
        g_currentScan = this;
    }
    if (!m_owner) {
        ClearCurrentScan();
        LogError(CBaseException(ZEL_LOCATION(), 528, L""));
        return;
    }
    bool failed = false;
    try {
        DoExecute();
    } catch (...) {
        // The caught exception's own text is not passed on: the frame hears
        // that the scan failed.
        failed = true;
    }
    // A scan that was cancelled and then threw stays silent: no error message, no answer.
    if (failed && !IsCancelled()) {
        CBaseException error(ZEL_LOCATION(), kScanFailedCode, L"");
        m_owner->SignalError(error.GetDescription());
        LogError(error);
        SetResponse(m_scanMode == kScanModeNone ? _bstr_t(kEmptyTopologyScan) : _bstr_t(L""));
    }
    // Needed when DoExecute returned without SetResponse or a cancelled scan threw; after
    // SetResponse it changes nothing.
    ClearCurrentScan();
}

void CJobScanBase::SendResponse()
{
    try {
        if (!IsCancelled())
            m_owner->SignalScanResponse(m_invokeId, m_response);
    } catch (...) {
        LogError(ConvertCaughtException(ZEL_LOCATION()));
    }
}

// Leaves answer as the caller set it.
void CJobScanBase::IsOfConnection(const _bstr_t&, bool&) {}
