// The hooks through which the framework asks the concrete DTM for what only
// the DTM knows. The facade gives every hook a default; a DTM overrides the
// ones it needs. The order is fixed: it is the order the frameworks of both
// DTM modules were built with.
#pragma once

#include "platform/com/bstr.h"
#include "platform/com/variant.h"
#include "platform/msxml/msxml.h"

class CDeviceType;
class CDTMInformationDocumentImpl;
class CDTMParameterDocumentImpl;

class IDTMBaseCallback {
public:
    virtual ~IDTMBaseCallback() = default;

    // language: a locale code such as "1033".
    virtual void CallbackSetLanguage(const _bstr_t& language) = 0;
    virtual bool CallbackAcceptDeviceType(CDeviceType& deviceType) = 0;
    virtual _bstr_t CallbackGetVersionInfo() = 0;
    // Fills the information document when CallbackGetInformationXml gave
    // nothing.
    virtual void CallbackGetInformation(CDTMInformationDocumentImpl& document) = 0;
    // A non-empty text is the complete DTM information.
    virtual _bstr_t CallbackGetInformationXml() = 0;
    virtual GUID CallbackGetClassID() = 0;
    virtual void CallbackConfigureLogger() = 0;
    virtual void CallbackInitialize(CDeviceType& deviceType) = 0;
    // The DTM's tag, the name of every log entry of the framework.
    virtual _bstr_t CallbackGetTag() = 0;
    // False makes the facade drop the communication again.
    virtual bool CallbackPrepareComm() = 0;
    // completesLater (false on entry): set it when the DTM signals later by
    // itself that its communication may be released.
    virtual bool CallbackShutdown(bool& completesLater) = 0;
    virtual bool CallbackReleaseCommunication() = 0;
    virtual bool CallbackPrepareToRelease() = 0;
    virtual bool CallbackPrepareToDelete() = 0;
    // True when the DTM ran the function itself.
    virtual bool CallbackExecuteFunction(LONG functionId, const _bstr_t& invokeId, _bstr_t& text, bool& flag) = 0;
    virtual void CallbackWriteParameters(CDTMParameterDocumentImpl& document) = 0;
    // True when the DTM accepted the document.
    virtual bool CallbackReadParameters(CDTMParameterDocumentImpl& document) = 0;
    virtual void CallbackReserved1(LONG value1, LONG value2, LONG value3) = 0;
    // kind: 1 after a state change, 6 after a new system GUI label.
    virtual void CallbackStatusChanged(LONG kind) = 0;
    // The hook owns the reference to the functions document it is given.
    virtual void CallbackExtendFunctions(IXMLDOMDocument2Ptr functions, LONG operationPhase) = 0;
    virtual void CallbackGetItem(const _bstr_t& itemId, _variant_t& value) = 0;
    // True when the value was accepted.
    virtual bool CallbackSetItem(const _bstr_t& itemId, const _variant_t& value) = 0;
    virtual void CallbackOnChildParameterChanged(const _bstr_t& text) = 0;
    virtual bool CallbackReserved2(LONG value) = 0;
    virtual bool CallbackReserved3(LONG value) = 0;
    virtual _bstr_t CallbackReserved4(LONG value1, LONG value2) = 0;
};
