// The DTM's functions document ("x-schema:DTMFunctionsSchema.xml") and the
// function objects registered under their ids, which the manager owns. It
// answers the frame's function requests that the DTM base passes on
// (GetFunctions, InvokeFunctionRequest, GetActiveXGuid/ProgId, print) and
// builds function-call documents ("x-schema:DTMFunctionCallSchema.xml").
//
// Every entry starts disabled; each GetXML recomputes enabled, visible,
// checked, label and name for the phase asked for, and ExecuteFunction and
// the checked function calls judge availability by what was written last.
//
// Failures are CBaseException: 528 GetXML before Initialize, 523 an id
// already registered (refused before anything is written), 530 a function
// that is missing, not available or has a user interface where none may
// be, 535 a ProgID the registry does not know, 526 a document that does
// not load or lacks its namespace. The manager takes no lock; its callers
// run on the thread of the DTM's FDT calls.
#pragma once

#include "FunctionManager.h"

#include <map>

class CFunctionManagerImpl : public CFunctionManager {
public:
    CFunctionManagerImpl();
    ~CFunctionManagerImpl() override;
    CFunctionManagerImpl(const CFunctionManagerImpl&) = delete;
    CFunctionManagerImpl& operator=(const CFunctionManagerImpl&) = delete;

    // Once, from the DTM base: the empty, translated document.
    void Initialize(IDTMStatus* status, IDTMNotification* notification, CUIManager* uiManager, IDTMBaseCallback* hook) override;
    // The class id of the function's control, 36 characters without braces.
    _bstr_t FindActiveXClassId(const _bstr_t& functionCall) override;
    // Whatever the function's availability.
    _bstr_t FindActiveXProgId(const _bstr_t& functionCall) override;
    // Runs an enabled function without user interface: its own command, or
    // else the DTM's CallbackExecuteFunction. The sink hears
    // SignalFunctionFinished(invokeId, result) before this returns, unless
    // the hook set its finished-later flag: a hook that does so reports the
    // end itself, with the same invoke id, once the work has really
    // finished (for instance when a bus scan it started has ended). A
    // failure of the hook is reported as false and then raised.
    void ExecuteFunction(const _bstr_t& invokeId, const _bstr_t& functionCall) override;
    // 1 engineering .. 4 service; 0 for any other word.
    LONG GetOperationPhase(const _bstr_t& operationPhase) override;
    void UpdateFunctions(LONG phase) override;
    // Takes ownership, also when it raises 523 for a used id (the object is
    // then deleted).
    void RegisterFunction(IFunction* function) override;
    _bstr_t GetXML(const _bstr_t& operationPhase) override;
    // Replace the document (without validation, the common FDT prefixes);
    // registered objects stay.
    void LoadTemplate(const _bstr_t& text) override;
    void LoadTemplateFromFile(const _bstr_t& path) override;
    IXMLDOMDocument2Ptr GetDocument() override;
    // printable: whether the entry is printable, else whether it is
    // enabled; CBaseException 530 (message: the id) when not.
    void CheckFunctionAvailable(LONG functionId, bool printable) override;
    _bstr_t GetFunctionCall(LONG functionId, bool check, LONG phase, LONG applicationId) override;
    _bstr_t GetPrintFunctionCall(LONG functionId, bool check, LONG phase, LONG applicationId) override;
    // The add operations append an entry (Function or StandardFunction,
    // status all "0") and register its object; the manager keeps it.
    CFunctionBase* AddFunction(LONG functionId, const _bstr_t& label, FunctionAvailability availability, bool printable) override;
    CFunctionActiveX* AddActiveXFunction(LONG functionId, const _bstr_t& label, const _bstr_t& progId, FunctionAvailability availability,
                                         bool printable) override;
    CFunctionActiveX* AddStandardFunction(LONG functionId, LONG applicationId, const _bstr_t& progId, FunctionAvailability availability,
                                          bool printable) override;
    void SetDefaultFunctionId(LONG functionId) override;

    // The func:functionId of a function call (validated, with the
    // function-call namespace); 0 when it has none.
    static LONG GetFunctionId(const _bstr_t& functionCall);
    void Translate();
    void ClearFunctions();
    IFunction* FindFunction(LONG functionId);
    IFunction* FindFunctionByCall(const _bstr_t& functionCall);
    _bstr_t BuildFunctionCall(LONG functionId, LONG phase, LONG applicationId);
    // The language's text of the application id's key for 0 .. 16, else
    // the id in decimal.
    _bstr_t GetApplicationIdText(LONG applicationId);

    static const wchar_t* const kFunctionsTemplate;
    static const wchar_t* const kFunctionCallTemplate;

private:
    IXMLDOMNodePtr FunctionsElement(LONG functionId, const _bstr_t& operation);

    std::map<LONG, IFunction*> m_functions;
    IXMLDOMDocument2Ptr m_document;
    IDTMNotification* m_notification;
    IDTMStatus* m_status;
    IDTMBaseCallback* m_hook;
    CUIManager* m_uiManager;
};
