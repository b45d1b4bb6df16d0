// A DTM's functions: the FDT functions document and the function objects
// behind its entries. Implemented by CFunctionManagerImpl.
#pragma once

#include "FunctionAvailability.h"

#include "platform/com/bstr.h"
#include "platform/msxml/msxml.h"

class CFunctionActiveX;
class CFunctionBase;
class CUIManager;
class IDTMBaseCallback;
class IDTMNotification;
class IDTMStatus;
class IFunction;

// Joins two views of a function by functionId alone: the document entry that the frame reads and
// the object that supplies its state and behaviour. Initialize comes before the other calls, since
// it provides the document and the pointers handed to new functions. A newly added entry is
// disabled until UpdateFunctions, directly or through GetXML, writes its state.
class CFunctionManager {
public:
    virtual ~CFunctionManager() = default;
    virtual void Initialize(IDTMStatus* status, IDTMNotification* notification, CUIManager* uiManager, IDTMBaseCallback* hook) = 0;
    virtual _bstr_t FindActiveXClassId(const _bstr_t& functionCall) = 0;
    virtual _bstr_t FindActiveXProgId(const _bstr_t& functionCall) = 0;
    virtual void ExecuteFunction(const _bstr_t& invokeId, const _bstr_t& functionCall) = 0;
    virtual LONG GetOperationPhase(const _bstr_t& operationPhase) = 0;
    // The state stays in the document until the next update, so a later availability check answers
    // for the phase updated last.
    virtual void UpdateFunctions(LONG phase) = 0;
    virtual void RegisterFunction(IFunction* function) = 0;
    virtual _bstr_t GetXML(const _bstr_t& operationPhase) = 0;
    virtual void LoadTemplate(const _bstr_t& text) = 0;
    virtual void LoadTemplateFromFile(const _bstr_t& path) = 0;
    // The live document, not a copy: a change made through it appears in the next GetXML.
    virtual IXMLDOMDocument2Ptr GetDocument() = 0;
    virtual void CheckFunctionAvailable(LONG functionId, bool printable) = 0;
    virtual _bstr_t GetFunctionCall(LONG functionId, bool check, LONG phase, LONG applicationId) = 0;
    virtual _bstr_t GetPrintFunctionCall(LONG functionId, bool check, LONG phase, LONG applicationId) = 0;
    // The pointer returned by the add operations is borrowed; the manager deletes the object.
    virtual CFunctionBase* AddFunction(LONG functionId, const _bstr_t& label, FunctionAvailability availability, bool printable) = 0;
    virtual CFunctionActiveX* AddActiveXFunction(LONG functionId, const _bstr_t& label, const _bstr_t& progId,
                                                 FunctionAvailability availability, bool printable) = 0;
    virtual CFunctionActiveX* AddStandardFunction(LONG functionId, LONG applicationId, const _bstr_t& progId,
                                                  FunctionAvailability availability, bool printable) = 0;
    virtual void SetDefaultFunctionId(LONG functionId) = 0;
};
