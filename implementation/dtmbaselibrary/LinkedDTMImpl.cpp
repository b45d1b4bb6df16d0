/*
 * Reads one linked DTM through a short-lived proxy and keeps what it found. Initialize stores the
 * tag and the services that each later proxy is built from, then runs Update, which
 * SetBusInformation runs again after a write. Initialize must therefore come before
 * SetBusInformation.
 */
#include "LinkedDTMImpl.h"

#include "BaseException.h"
#include "BusInformation.h"
#include "DTMParameterDocumentImpl.h"
#include "DTMProxy.h"
#include "ExceptionLogging.h"
#include "XMLUtilities.h"

CLinkedDTMImpl::CLinkedDTMImpl() : m_containerServices(nullptr) {}

CLinkedDTMImpl::~CLinkedDTMImpl() = default;

bool CLinkedDTMImpl::Initialize(const _bstr_t& systemTag, CBusInformation* busInformation, IContainerServices* containerServices)
{
    // Ownership is taken before anything else, so the object is freed with this entry even when
    // the read fails.
    m_busInformation.reset(busInformation);
    m_systemTag = systemTag;
    m_containerServices = containerServices;
    return Update();
}

bool CLinkedDTMImpl::Update()
{
    try {
        CDTMProxy proxy(m_containerServices, m_systemTag);
        CDTMParameterDocumentImpl document;
        proxy.GetBusInformation(document);
        IXMLDOMDocument2Ptr parameters = document.GetDocument();
        m_tag = CXMLUtilities::GetNodeValue(parameters, L"//DtmDevice/@fdt:tag", false);
        m_deviceTypeName = CXMLUtilities::GetNodeValue(parameters, L"//fdt:DtmDeviceType/fdt:VersionInformation/@name", false);
        // Fills the existing object in place; it comes last, so a failed name lookup leaves the
        // bus information untouched.
        document.PublishTo(*m_busInformation);
        return true;
    } catch (...) {
        LogCaughtException(L"", ZEL_LOCATION());
    }
    return false;
}

void CLinkedDTMImpl::SetBusInformation(const _bstr_t& busInformation)
{
    CDTMProxy proxy(m_containerServices, m_systemTag);
    // The text is parsed into a clone, so neither a bad text nor a failed write alters the stored
    // object. The stored one changes only when Update reads the DTM back.
    std::unique_ptr<CBusInformation> changed(m_busInformation->Clone());
    changed->Parse(busInformation);
    proxy.SetBusInformation(changed.get());
    Update();
}

_bstr_t CLinkedDTMImpl::GetBusInformation() { return m_busInformation ? m_busInformation->WriteToXML() : _bstr_t(L""); }
