// Another DTM of the frame's project, reached by its system tag through the
// calling DTM's container services: its parameter document read and
// written, bus information written with a read-back check. Short-lived: the
// other DTM is obtained on first use and given back when the proxy goes.
#pragma once

#include "platform/com/bstr.h"
#include "platform/com/comptr.h"

class CBusInformation;
class CDTMParameterDocumentImpl;
class IContainerServices;
struct IDtmParameter;

class CDTMProxy {
public:
    CDTMProxy(IContainerServices* containerServices, const _bstr_t& systemTag);
    // Gives the other DTM back when it was obtained.
    virtual ~CDTMProxy();
    CDTMProxy(const CDTMProxy&) = delete;
    CDTMProxy& operator=(const CDTMProxy&) = delete;

    // The other DTM, obtained on first use; CBaseException 539 when the
    // frame has none of that tag.
    CComPtr<IUnknown> LoadDTM();
    // The other DTM's whole parameter document into the given one;
    // CBaseException 540 ("IDtmParameter") when the DTM has no parameters.
    void GetBusInformation(CDTMParameterDocumentImpl& document);
    // The other DTM's parameters, as far as the bus information goes, into
    // the given object.
    void GetBusInformation(CBusInformation* busInformation);
    // CBaseException 541 when the DTM does not accept the document.
    void SetParameterDocument(CDTMParameterDocumentImpl& document);
    // Writes the bus information into the DTM's parameter document and reads
    // it back; 541 when what comes back differs.
    void SetBusInformation(CBusInformation* busInformation);
    void Release();

    // The other DTM's system tag, for hooks that keep track of children.
    _bstr_t GetSystemTag() const { return m_systemTag; }

private:
    CComPtr<IDtmParameter> Parameters();

    _bstr_t m_systemTag;
    IContainerServices* m_containerServices;
    CComPtr<IUnknown> m_dtm;
};
