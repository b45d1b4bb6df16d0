/*
 * Reaches another DTM through the container services and edits its parameter XML over COM. LoadDTM
 * fetches the interface pointer on demand and caches it in m_dtm for the read and write paths
 * until Release hands it back. Bus information travels through a temporary parameter document in
 * both directions, and a write is followed by a second read whose result must equal what was sent.
 */
#include "DTMProxy.h"

#include "BaseException.h"
#include "BusInformation.h"
#include "DTMParameterDocumentImpl.h"
#include "IContainerServices.h"

#include "platform/fdt/fdtdtm.h"

#include <memory>

namespace {

constexpr WORD kDTMNotInTopology = 539;
constexpr WORD kInterfaceNotSupported = 540;
constexpr WORD kParameterDocumentNotAccepted = 541;


} // namespace

CDTMProxy::CDTMProxy(IContainerServices* containerServices, const _bstr_t& systemTag)
    : m_systemTag(systemTag), m_containerServices(containerServices)
{
}

CDTMProxy::~CDTMProxy() { Release(); }

void CDTMProxy::Release()
{
    // Without a cached pointer nothing was obtained, so a second Release, or the destructor after
    // one, does not call the services again.
    if (!m_dtm)
        return;
    m_containerServices->ReleaseDTMForSystemTag(m_systemTag);
    m_dtm = nullptr;
}

CComPtr<IUnknown> CDTMProxy::LoadDTM()
{
    if (!m_dtm)
        m_dtm = m_containerServices->GetDTMForSystemTag(m_systemTag);
    if (!m_dtm)
        throw CBaseException(ZEL_LOCATION(), kDTMNotInTopology, L"");
    return m_dtm;
}

CComPtr<IDtmParameter> CDTMProxy::Parameters()
{
    LoadDTM();
    CComPtr<IDtmParameter> parameters;
    HRESULT hr = m_dtm->QueryInterface(uuidof<IDtmParameter>(), reinterpret_cast<void**>(&parameters));
    // E_NOINTERFACE falls through to the null check and becomes error 540; other failures keep
    // their own COM code.
    if (FAILED(hr) && hr != E_NOINTERFACE)
        _com_issue_error(hr);
    if (!parameters)
        throw CBaseException(ZEL_LOCATION(), kInterfaceNotSupported, L"IDtmParameter");
    return parameters;
}

void CDTMProxy::GetBusInformation(CDTMParameterDocumentImpl& document)
{
    CComPtr<IDtmParameter> parameters = Parameters();
    BSTR text = nullptr;
    parameters->GetParameters(_bstr_t(L"FDT"), &text);
    // Passing false attaches the BSTR without copying, so the _bstr_t owns and frees it.
    document.LoadTemplate(_bstr_t(text, false));
}

void CDTMProxy::GetBusInformation(CBusInformation* busInformation)
{
    try {
        LoadDTM();
        CDTMParameterDocumentImpl document;
        document.Initialize(nullptr, L"");
        GetBusInformation(document);
        document.PublishTo(*busInformation);
    } catch (...) {
        throw ConvertCaughtException(ZEL_LOCATION());
    }
}

void CDTMProxy::SetParameterDocument(CDTMParameterDocumentImpl& document)
{
    CComPtr<IDtmParameter> parameters = Parameters();
    VARIANT_BOOL accepted = VARIANT_FALSE;
    HRESULT hr = parameters->SetParameters(_bstr_t(L"FDT"), document.GetXML(), &accepted);
    if (FAILED(hr) || accepted != VARIANT_TRUE)
        throw CBaseException(ZEL_LOCATION(), kParameterDocumentNotAccepted, L"");
}

void CDTMProxy::SetBusInformation(CBusInformation* busInformation)
{
    try {
        CDTMParameterDocumentImpl document;
        document.Initialize(nullptr, L"");
        // The present document is read first, so the bus information is set into the DTM's own
        // data instead of an empty document.
        GetBusInformation(document);
        document.SetBusInformation(*busInformation);
        SetParameterDocument(document);
        GetBusInformation(document);
        // The clone takes the read-back values, which leaves the caller's object unchanged for the
        // comparison.
        std::unique_ptr<CBusInformation> readBack(busInformation->Clone());
        document.PublishTo(*readBack);
        if (!readBack->IsEqual(*busInformation))
            throw CBaseException(ZEL_LOCATION(), kParameterDocumentNotAccepted, L"");
    } catch (...) {
        throw ConvertCaughtException(ZEL_LOCATION());
    }
}
