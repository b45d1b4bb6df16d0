/*
 * Keeps an XML document of function entries and a map of function objects in step, with the
 * function id as the only link between them. The add operations write an entry first and then
 * register its object; GetXML asks the objects for their state, writes it into the entries, lets
 * the hook extend the document and returns its text. Function calls travel the other way: the id
 * is read from the call's XML, checked against the entry and used to find the object that runs or
 * names the control. Initialize has to come first, because functions receive the status and user
 * interface pointers when they are added.
 */
#include "FunctionManagerImpl.h"

#include "BaseException.h"
#include "Conversions.h"
#include "ExceptionLogging.h"
#include "FdtCommonNamespaceManager.h"
#include "FdtEnumTexts.h"
#include "FunctionActiveX.h"
#include "FunctionBase.h"
#include "IDTMBaseCallback.h"
#include "IDTMNotification.h"
#include "IFunctionActiveXInfo.h"
#include "IFunctionCommand.h"
#include "LanguageSupport.h"
#include "Translator.h"
#include "XMLLoader.h"
#include "XMLUtilities.h"
#include "XmlBuilder.h"

#include "platform/com/activation.h"
#include "platform/com/guidtext.h"
#include "platform/com/taskmem.h"

#include <iterator>

namespace {

const WORD kInvalidKey = 523;
const WORD kNotInitialized = 528;
const WORD kFunctionNotFound = 530;
const WORD kInvalidProgId = 535;
const WORD kInvalidArgument = 551;

const wchar_t kFunctionsNamespace[] = L"x-schema:DTMFunctionsSchema.xml";
const wchar_t kApplicationIdNamespace[] = L"x-schema:FDTApplicationIdSchema.xml";

// The text keys of the application ids 0 .. 16.
const wchar_t* const kApplicationIdKeys[] = {
    L"fdtNotSupported",      L"fdtAdjustSetValue",      L"fdtAssetManagement", L"fdtAuditTrail",     L"fdtConfiguration",
    L"fdtDiagnosis",         L"fdtForce",               L"fdtManagement",      L"fdtObserve",        L"fdtOfflineCompare",
    L"fdtOfflineParameterize", L"fdtOnlineCompare",     L"fdtOnlineParameterize", L"fdtIdentify",    L"fdtCalibration",
    L"fdtMainOperation",     L"fdtNetworkManagement",
};
// The position in the table is the application id, so a key inserted or dropped in the middle
// would shift the names of those after it; the assertion guards the count, not the order.
static_assert(std::size(kApplicationIdKeys) == 17);


// CheckFunctionAvailable compares with the text "1", so flags have to be written in this form and
// not as "true".
_bstr_t Flag(bool value) { return value ? _bstr_t(L"1") : _bstr_t(L"0"); }

_bstr_t EntryQuery(LONG functionId) { return _bstr_t(L"//*[@functionId='") + CConversions::from_long(functionId) + L"']"; }

// Function calls name their function with the prefix func.
class CFunctionCallNamespaceManager : public CNamespaceManager {
public:
    CFunctionCallNamespaceManager() { AddNamespace(L"func", kFunctionsNamespace); }
};

// The Status child of a new function: every flag cleared.
void AddClearedStatus(CXmlBuilder& builder)
{
    // Status is a child of the entry being built, so this runs between the entry's start and end.
    // The attributes are created here because UpdateFunctions later fills existing ones only.
    builder.StartElementNS(L"Status", kFunctionsNamespace);
    for (const wchar_t* flag : {L"toggle", L"checked", L"hidden", L"enabled", L"separator"})
        builder.AddAttribute(flag, _variant_t(L"0"));
    builder.EndElement();
}

// A new Function element at the end of the functions; one with a user
// interface can be resized.
void AddFunctionElement(IXMLDOMDocument2* document, IXMLDOMNode* functions, LONG functionId, const _bstr_t& label, bool printable,
                        bool hasGui)
{
    CXmlBuilder builder(document, functions);
    builder.StartElementNS(L"Function", kFunctionsNamespace);
    builder.AddAttribute(L"fdt:name", _variant_t(label));
    builder.AddAttribute(L"help", _variant_t(L""));
    builder.AddAttribute(L"printable", _variant_t(Flag(printable)));
    // Created empty so that UpdateFunctions finds an attribute to write the object's label into.
    builder.AddAttribute(L"label", _variant_t(L""));
    builder.AddAttribute(L"hasGUI", _variant_t(Flag(hasGui)));
    if (hasGui)
        builder.AddAttribute(L"resizable", _variant_t(L"1"));
    builder.AddAttribute(L"functionId", _variant_t(CConversions::from_long(functionId)));
    AddClearedStatus(builder);
    builder.EndElement();
}

} // namespace

const wchar_t* const CFunctionManagerImpl::kFunctionsTemplate =
    L"<?xml version='1.0'?>"
    L"<FDT xmlns='x-schema:DTMFunctionsSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml' "
    L"xmlns:appId='x-schema:FDTApplicationIdSchema.xml'><Functions label='{dtmFunctions}' fdt:name='' help=''/></FDT>";

// The two empty attributes are filled by BuildFunctionCall; the appId prefix is declared for the
// optional ApplicationId child.
const wchar_t* const CFunctionManagerImpl::kFunctionCallTemplate =
    L"<?xml version='1.0'?>"
    L"<FDT xmlns='x-schema:DTMFunctionCallSchema.xml' xmlns:func='x-schema:DTMFunctionsSchema.xml' "
    L"xmlns:appId='x-schema:FDTApplicationIdSchema.xml' xmlns:ops='x-schema:FDTOperationPhaseSchema.xml'>"
    L"<FDTFunctionCall func:functionId='' ops:operationPhase=''/></FDT>";

// The four pointers are borrowed: the destructor releases none of them, so their objects must
// outlive their use by the manager and its functions.
CFunctionManagerImpl::CFunctionManagerImpl() : m_notification(nullptr), m_status(nullptr), m_hook(nullptr), m_uiManager(nullptr) {}

CFunctionManagerImpl::~CFunctionManagerImpl() { ClearFunctions(); }

void CFunctionManagerImpl::Initialize(IDTMStatus* status, IDTMNotification* notification, CUIManager* uiManager, IDTMBaseCallback* hook)
{
    m_status = status;
    m_notification = notification;
    m_uiManager = uiManager;
    m_hook = hook;
    // The template's label holds the placeholder {dtmFunctions}, which is why the fresh document
    // goes through Translate before anyone reads it.
    m_document = CXMLLoader::GetInstance()->LoadFromString(kFunctionsTemplate, false, CNullNamespaceManager::Instance());
    Translate();
}

void CFunctionManagerImpl::Translate()
{
    try {
        CTranslator translator;
        translator.TranslateAttributeValues(m_document);
    } catch (...) {
        throw ConvertCaughtException(ZEL_LOCATION());
    }
}

// Deletes the owned objects, which invalidates each pointer the add operations returned. With the
// document gone too, GetXML raises 528 until a document is loaded again.
void CFunctionManagerImpl::ClearFunctions()
{
    for (auto& entry : m_functions)
        delete entry.second;
    m_functions.clear();
    m_document = nullptr;
}

IFunction* CFunctionManagerImpl::FindFunction(LONG functionId)
{
    auto found = m_functions.find(functionId);
    return found == m_functions.end() ? nullptr : found->second;
}

// Null when no object has the call's id; callers rely on dynamic_cast turning that null into a
// failed cast.
IFunction* CFunctionManagerImpl::FindFunctionByCall(const _bstr_t& functionCall) { return FindFunction(GetFunctionId(functionCall)); }

LONG CFunctionManagerImpl::GetFunctionId(const _bstr_t& functionCall)
{
    try {
        CFunctionCallNamespaceManager manager;
        IXMLDOMDocument2Ptr document = CXMLLoader::GetInstance()->LoadFromString(functionCall, true, manager);
        CXMLLoader::GetInstance()->CheckNamespace(document, L"x-schema:DTMFunctionCallSchema.xml");
        IXMLDOMNodePtr attribute = document->selectSingleNode(L"//@func:functionId");
        // A call without the attribute yields 0, whereas an attribute whose text is no number, an
        // empty one included, fails in the conversion below and raises.
        if (!attribute)
            return 0;
        _variant_t value = attribute->GetnodeValue();
        _variant_t number;
        const HRESULT hr = VariantChangeType(&number, &value, 0, VT_I4);
        if (FAILED(hr))
            _com_issue_error(hr);
        return number.lVal;
    } catch (...) {
        throw ConvertCaughtException(ZEL_LOCATION());
    }
}

LONG CFunctionManagerImpl::GetOperationPhase(const _bstr_t& operationPhase)
{
    try {
        IXMLDOMDocument2Ptr document = CXMLLoader::GetInstance()->LoadFromString(operationPhase, false, CFdtCommonNamespaceManager::Instance());
        CXMLLoader::GetInstance()->CheckNamespace(document, L"x-schema:FDTOperationPhaseSchema.xml");
        int phase = 0;
        StringToOperationPhase(CXMLUtilities::GetNodeValue(document, L"//@operationPhase", false), phase);
        return phase;
    } catch (...) {
        throw ConvertCaughtException(ZEL_LOCATION());
    }
}

// Walks the registered objects, not the entries: an entry without an object keeps the state it was
// loaded with, and an object without an entry is passed over. If a template lists an id more than
// once, each of those entries is updated.
void CFunctionManagerImpl::UpdateFunctions(LONG phase)
{
    for (auto& entry : m_functions) {
        IFunction* function = entry.second;
        IXMLDOMNodeListPtr elements = m_document->selectNodes(EntryQuery(entry.first));
        for (LONG i = 0, n = elements->Getlength(); i < n; ++i) {
            IXMLDOMNodePtr element = elements->Getitem(i);
            // Only attributes the entry has are written; none is created.
            CXMLUtilities::SetNodeValue(element, L"Status/@enabled", Flag(function->IsEnabled(phase)));
            CXMLUtilities::SetNodeValue(element, L"Status/@visible", Flag(function->IsVisible(phase)));
            CXMLUtilities::SetNodeValue(element, L"Status/@checked", Flag(function->IsChecked(phase)));
            // An object without a label or name of its own leaves the text from the template or
            // the add operation in place.
            if (function->HasLabel())
                CXMLUtilities::SetNodeValue(element, L"@label", function->GetLabel());
            if (function->HasName())
                CXMLUtilities::SetNodeValue(element, L"@fdt:name", function->GetName());
        }
    }
}

void CFunctionManagerImpl::RegisterFunction(IFunction* function)
{
    if (!function)
        throw CBaseException(ZEL_LOCATION(), kInvalidArgument, L"");
    const LONG id = function->GetId();
    if (IFunction* registered = FindFunction(id)) {
        // Registering the same object twice must not delete it, since the map still holds it; a
        // different object with a used id is deleted, because ownership passed with the call.
        if (registered != function)
            delete function;
        throw CBaseException(ZEL_LOCATION(), kInvalidKey, L"");
    }
    // Functions take the status pointer at this moment, so one registered before Initialize would
    // receive null. Objects not derived from CFunctionBase get none.
    if (auto* base = dynamic_cast<CFunctionBase*>(function))
        base->SetStatus(m_status);
    m_functions[id] = function;
}

_bstr_t CFunctionManagerImpl::GetXML(const _bstr_t& operationPhase)
{
    if (!m_document)
        throw CBaseException(ZEL_LOCATION(), kNotInitialized, L"");
    // The phase is read before anything is written, so a malformed phase document raises and
    // leaves the entries as they were.
    const LONG phase = GetOperationPhase(operationPhase);
    UpdateFunctions(phase);
    // The hook runs after the update, so its changes win over the state just written. It receives
    // the manager's own document, and what it adds is still there at the next call.
    if (m_hook)
        m_hook->CallbackExtendFunctions(m_document, phase);
    return m_document->Getxml();
}

void CFunctionManagerImpl::LoadTemplate(const _bstr_t& text)
{
    try {
        // If loading throws, the assignment never happens and the former document stays.
        // Registered objects have no effect on the new entries until the next update, so until
        // then availability follows the flags in the template.
        m_document = CXMLLoader::GetInstance()->LoadFromString(text, false, CFdtCommonNamespaceManager::Instance());
        Translate();
    } catch (...) {
        throw ConvertCaughtException(ZEL_LOCATION());
    }
}

void CFunctionManagerImpl::LoadTemplateFromFile(const _bstr_t& path)
{
    try {
        m_document = CXMLLoader::GetInstance()->LoadFromFile(path, false, CFdtCommonNamespaceManager::Instance());
        Translate();
    } catch (...) {
        throw ConvertCaughtException(ZEL_LOCATION());
    }
}

IXMLDOMDocument2Ptr CFunctionManagerImpl::GetDocument() { return m_document; }

void CFunctionManagerImpl::CheckFunctionAvailable(LONG functionId, bool printable)
{
    bool available = false;
    try {
        IXMLDOMNodePtr entry = m_document->selectSingleNode(EntryQuery(functionId));
        if (entry) {
            // The entry kinds name their print flag differently: Function has printable,
            // StandardFunction has printableStandardFunction. Either one set to "1" is enough, and
            // the enabled flag plays no part in this branch.
            if (printable)
                available = CXMLUtilities::GetAttributeValue(entry, L"", L"printable", false) == L"1" ||
                            CXMLUtilities::GetAttributeValue(entry, L"", L"printableStandardFunction", false) == L"1";
            else
                available = CXMLUtilities::GetNodeValue(entry, L"./Status/@enabled", false) == L"1";
        }
    } catch (...) {
        // A failure while reading the entry is logged and counts as not available, so the caller
        // gets the same error 530 as for a missing entry.
        LogCaughtException(L"", ZEL_LOCATION());
        available = false;
    }
    if (!available)
        throw CBaseException(ZEL_LOCATION(), kFunctionNotFound,
                             CConversions::from_long(functionId));
}

void CFunctionManagerImpl::ExecuteFunction(const _bstr_t& invokeId, const _bstr_t& functionCall)
{
    const _bstr_t kOperation = ZEL_LOCATION();
    const LONG id = GetFunctionId(functionCall);
    CheckFunctionAvailable(id, false);
    // May be null, because the check above looked at the document alone: a template entry can be
    // enabled without a registered object. Both casts below then fail and the call reaches the
    // hook.
    IFunction* function = FindFunction(id);
    // Functions with a user interface are opened by the frame, never run.
    if (dynamic_cast<IFunctionActiveXInfo*>(function))
        throw CBaseException(kOperation, kFunctionNotFound, CConversions::from_long(id) + L" (is user interface!)");
    if (auto* command = dynamic_cast<IFunctionCommand*>(function)) {
        // The command receives the sink together with the invoke id, and nothing is signalled here
        // on its behalf.
        command->Execute(invokeId, m_notification);
        return;
    }
    bool result = false;
    bool finishedLater = false;
    // Holds a hook failure until the sink has been told; throwing at once would leave the frame
    // waiting for this invoke id.
    CBaseException kept;
    if (m_hook) {
        try {
            _bstr_t text(L"");
            result = m_hook->CallbackExecuteFunction(id, invokeId, text, finishedLater);
        } catch (...) {
            kept = ConvertCaughtException(kOperation);
            result = false;
            // The hook may have set the flag before it threw. Clearing it makes sure that the
            // failed call is still signalled, with result false.
            finishedLater = false;
        }
    }
    // Without a hook this reports false and the call ends without an error.
    if (!finishedLater && m_notification)
        m_notification->SignalFunctionFinished(invokeId, result);
    if (kept.IsError())
        kept.Throw(kOperation);
}

_bstr_t CFunctionManagerImpl::FindActiveXProgId(const _bstr_t& functionCall)
{
    // A null function and one without a user interface both fail the cast and raise 530 with the
    // whole call text as message.
    if (auto* info = dynamic_cast<IFunctionActiveXInfo*>(FindFunctionByCall(functionCall)))
        return info->GetProgId();
    throw CBaseException(ZEL_LOCATION(), kFunctionNotFound, functionCall);
}

_bstr_t CFunctionManagerImpl::FindActiveXClassId(const _bstr_t& functionCall)
{
    const _bstr_t progId = FindActiveXProgId(functionCall);
    CLSID classId{};
    if (FAILED(CLSIDFromProgID(progId, &classId)))
        throw CBaseException(ZEL_LOCATION(), kInvalidProgId, progId);
    LPOLESTR text = nullptr;
    const HRESULT hr = StringFromCLSID(classId, &text);
    if (FAILED(hr) || !text)
        _com_issue_error(FAILED(hr) ? hr : E_OUTOFMEMORY);
    // StringFromCLSID allocates with the COM task allocator, so the text is copied and then given
    // back with CoTaskMemFree, not delete. A 38 character "{...}" becomes substr(1, 36).
    std::wstring braced(text);
    CoTaskMemFree(text);
    // The registry form carries braces; the frame wants the bare 36.
    return _bstr_t(braced.size() >= 2 ? braced.substr(1, braced.size() - 2).c_str() : L"");
}

_bstr_t CFunctionManagerImpl::GetFunctionCall(LONG functionId, bool check, LONG phase, LONG applicationId)
{
    if (check)
        CheckFunctionAvailable(functionId, false);
    return BuildFunctionCall(functionId, phase, applicationId);
}

_bstr_t CFunctionManagerImpl::GetPrintFunctionCall(LONG functionId, bool check, LONG phase, LONG applicationId)
{
    // Asks for the print flag instead of the enabled flag, so a disabled function can still yield
    // a print call; the text built is the same as in GetFunctionCall.
    if (check)
        CheckFunctionAvailable(functionId, true);
    return BuildFunctionCall(functionId, phase, applicationId);
}

// Fills a fresh copy of the template on each call, so nothing carries over between calls. Id 12
// with application id 0 gives func:functionId='12' and no child; a nonzero application id adds one
// ApplicationId element.
_bstr_t CFunctionManagerImpl::BuildFunctionCall(LONG functionId, LONG phase, LONG applicationId)
{
    IXMLDOMDocument2Ptr document = CXMLLoader::GetInstance()->LoadFromString(kFunctionCallTemplate, false, CNullNamespaceManager::Instance());
    CXMLUtilities::SetAttributeValue(document, L"//FDTFunctionCall", L"func:functionId", CConversions::from_long(functionId));
    CXMLUtilities::SetAttributeValue(document, L"//FDTFunctionCall", L"ops:operationPhase", OperationPhaseToString(phase));
    if (applicationId != 0) {
        // createNode is used because it takes the namespace; an element made without one would not
        // belong to the application id schema.
        IXMLDOMNodePtr element = document->createNode(_variant_t(static_cast<long>(NODE_ELEMENT)), L"appId:ApplicationId", kApplicationIdNamespace);
        CXMLUtilities::SetAttributeValue(element, L"", L"applicationId", ApplicationIdToString(applicationId));
        CXMLUtilities::AppendChildAt(document, L"//FDTFunctionCall", element, false, false);
    }
    return document->Getxml();
}

_bstr_t CFunctionManagerImpl::GetApplicationIdText(LONG applicationId)
{
    // Id 4 gives the text for fdtConfiguration; 17 and -1 fall outside the table and are returned
    // as numbers.
    if (applicationId >= 0 && applicationId < static_cast<LONG>(std::size(kApplicationIdKeys)))
        return TranslateKey(kApplicationIdKeys[applicationId]);
    return CConversions::from_int(applicationId);
}

IXMLDOMNodePtr CFunctionManagerImpl::FunctionsElement(LONG functionId, const _bstr_t& operation)
{
    // An id in use is refused before the document changes.
    if (FindFunction(functionId))
        throw CBaseException(operation, kInvalidKey, L"");
    IXMLDOMNodePtr functions = m_document->selectSingleNode(L"//Functions");
    if (!functions)
        _com_issue_error(E_POINTER);
    return functions;
}

CFunctionBase* CFunctionManagerImpl::AddFunction(LONG functionId, const _bstr_t& label, FunctionAvailability availability, bool printable)
{
    // FunctionsElement is evaluated as an argument, before the builder exists, so a used id raises
    // 523 with the document untouched and RegisterFunction below cannot meet a duplicate.
    AddFunctionElement(m_document, FunctionsElement(functionId, ZEL_LOCATION()), functionId, label, printable,
                       false);
    auto* function = new CFunctionBase(functionId);
    RegisterFunction(function);
    function->SetAvailability(availability);
    function->SetLabel(label);
    return function;
}

CFunctionActiveX* CFunctionManagerImpl::AddActiveXFunction(LONG functionId, const _bstr_t& label, const _bstr_t& progId,
                                                           FunctionAvailability availability, bool printable)
{
    AddFunctionElement(m_document, FunctionsElement(functionId, ZEL_LOCATION()), functionId, label, printable,
                       true);
    // The control's ProgID is stored without a registry lookup; an unknown one first shows in
    // FindActiveXClassId.
    auto* function = new CFunctionActiveX(functionId, progId, m_uiManager);
    RegisterFunction(function);
    function->SetAvailability(availability);
    function->SetLabel(label);
    return function;
}

CFunctionActiveX* CFunctionManagerImpl::AddStandardFunction(LONG functionId, LONG applicationId, const _bstr_t& progId,
                                                            FunctionAvailability availability, bool printable)
{
    IXMLDOMNodePtr functions = FunctionsElement(functionId, ZEL_LOCATION());
    CXmlBuilder builder(m_document, functions);
    builder.StartElementNS(L"StandardFunction", kFunctionsNamespace);
    // The name comes from the application id, not from a caller's label. The entry has no label
    // attribute, and the object gets no label either.
    builder.AddAttribute(L"fdt:name", _variant_t(GetApplicationIdText(applicationId)));
    builder.AddAttribute(L"help", _variant_t(L""));
    builder.AddAttribute(L"printableStandardFunction", _variant_t(Flag(printable)));
    builder.AddAttribute(L"functionId", _variant_t(CConversions::from_long(functionId)));
    AddClearedStatus(builder);
    // Opened after Status is closed, which makes it a sibling of Status inside StandardFunction.
    // The two EndElement calls below close ApplicationId and then StandardFunction.
    builder.StartElement(L"appId:ApplicationId");
    builder.AddAttribute(L"applicationId", _variant_t(ApplicationIdToString(applicationId)));
    builder.EndElement();
    builder.EndElement();

    auto* function = new CFunctionActiveX(functionId, progId, m_uiManager);
    RegisterFunction(function);
    function->SetAvailability(availability);
    return function;
}

// Written to the document root without looking the id up, so it may be set before the function is
// added. Loading a template afterwards replaces the document and with it this value.
void CFunctionManagerImpl::SetDefaultFunctionId(LONG functionId)
{
    CXMLUtilities::SetAttributeValue(m_document, L"//FDT", L"defaultFunctionId", CConversions::from_long(functionId));
}
