// The forwarding every DTM's COM object shares: each method of IDtm,
// IDtmActiveXInformation, IDtmInformation, IDtmParameter, IFdtEvents,
// IPersistStreamInit and IDTMBaseServices is passed on, arguments unchanged,
// to the facade's entry of the same name with a leading underscore. The
// object names its facade through its member `m_core` (it befriends this
// template) and lists its interfaces as `Bases`, in its own order, so its
// layout and interface table stay its own.
#pragma once

#include "platform/com/com.h"
#include "platform/fdt/fdt.h"

// Turns COM calls on a DTM's object into calls on the facade that object contains. The base is
// told its own derived class, so Facade() finds the facade with a static cast, and the template
// holds no state of its own. HRESULTs come back as the facade returned them, and output pointers
// go through without a check or a default value, so both are the facade entry's concern. Because
// the methods are marked override, Bases must declare each of them with exactly this signature or
// the class does not compile. QueryInterface, AddRef and Release are not implemented here and
// remain the derived object's job.
template <class Derived, class... Bases>
class CDTMCoreForwarding : public Bases... {
public:
    // IDtm
    HRESULT STDMETHODCALLTYPE Environment(BSTR systemTag, IFdtContainer* container, VARIANT_BOOL* result) override
    {
        return Facade()._Environment(systemTag, container, result);
    }
    // Shares its name with IPersistStreamInit's InitNew() further down. The argument lists keep
    // them apart: two arguments reach _InitNew(deviceType, result), none reach _InitNew(), so the
    // facade needs both overloads.
    HRESULT STDMETHODCALLTYPE InitNew(BSTR deviceType, VARIANT_BOOL* result) override { return Facade()._InitNew(deviceType, result); }
    HRESULT STDMETHODCALLTYPE Config(BSTR userInformation, VARIANT_BOOL* result) override { return Facade()._Config(userInformation, result); }
    HRESULT STDMETHODCALLTYPE SetCommunication(IFdtCommunication* communication, VARIANT_BOOL* result) override
    {
        return Facade()._SetCommunication(communication, result);
    }
    HRESULT STDMETHODCALLTYPE PrepareToRelease(VARIANT_BOOL* result) override { return Facade()._PrepareToRelease(result); }
    HRESULT STDMETHODCALLTYPE PrepareToReleaseCommunication(VARIANT_BOOL* result) override { return Facade()._PrepareToReleaseCommunication(result); }
    HRESULT STDMETHODCALLTYPE ReleaseCommunication(VARIANT_BOOL* result) override { return Facade()._ReleaseCommunication(result); }
    HRESULT STDMETHODCALLTYPE PrepareToDelete(VARIANT_BOOL* result) override { return Facade()._PrepareToDelete(result); }
    // The language arrives as a number, whereas CDTMBaseImpl keeps it as text; nothing is
    // converted at this level.
    HRESULT STDMETHODCALLTYPE SetLanguage(LONG languageId, VARIANT_BOOL* result) override { return Facade()._SetLanguage(languageId, result); }
    HRESULT STDMETHODCALLTYPE GetFunctions(BSTR operationPhase, BSTR* functions) override { return Facade()._GetFunctions(operationPhase, functions); }
    // The id must get through unaltered, since SignalFunctionFinished reports the end of a
    // function by its invoke id.
    HRESULT STDMETHODCALLTYPE InvokeFunctionRequest(BSTR invokeId, BSTR functionCall, VARIANT_BOOL* result) override
    {
        return Facade()._InvokeFunctionRequest(invokeId, functionCall, result);
    }
    // VARIANT_TRUE is -1, not 1, and is passed on raw; code that turns it into a bool should
    // compare with VARIANT_FALSE.
    HRESULT STDMETHODCALLTYPE PrivateDialogEnabled(VARIANT_BOOL enabled, VARIANT_BOOL* result) override
    {
        return Facade()._PrivateDialogEnabled(enabled, result);
    }

    // IDtmActiveXInformation
    HRESULT STDMETHODCALLTYPE GetActiveXGuid(BSTR functionCall, BSTR* classId) override { return Facade()._GetActiveXGuid(functionCall, classId); }
    HRESULT STDMETHODCALLTYPE GetActiveXProgId(BSTR functionCall, BSTR* progId) override { return Facade()._GetActiveXProgId(functionCall, progId); }

    // IDtmInformation
    HRESULT STDMETHODCALLTYPE GetInformation(BSTR path, BSTR* document) override { return Facade()._GetInformation(path, document); }

    // IDtmParameter
    HRESULT STDMETHODCALLTYPE GetParameters(BSTR path, BSTR* document) override { return Facade()._GetParameters(path, document); }
    // The HRESULT and accepted are separate answers: a call can return S_OK and still set accepted
    // to VARIANT_FALSE.
    HRESULT STDMETHODCALLTYPE SetParameters(BSTR path, BSTR document, VARIANT_BOOL* accepted) override
    {
        return Facade()._SetParameters(path, document, accepted);
    }

    // IFdtEvents
    HRESULT STDMETHODCALLTYPE OnChildParameterChanged(BSTR text) override { return Facade()._OnChildParameterChanged(text); }
    HRESULT STDMETHODCALLTYPE OnParameterChanged(BSTR text1, BSTR text2) override { return Facade()._OnParameterChanged(text1, text2); }
    HRESULT STDMETHODCALLTYPE OnLockDataSet(BSTR text1, BSTR text2) override { return Facade()._OnLockDataSet(text1, text2); }
    HRESULT STDMETHODCALLTYPE OnUnlockDataSet(BSTR text1, BSTR text2, VARIANT_BOOL* result) override
    {
        return Facade()._OnUnlockDataSet(text1, text2, result);
    }

    // IPersist, IPersistStreamInit
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* classId) override { return Facade()._GetClassID(classId); }
    // S_OK means changed and S_FALSE unchanged. Both count as success, so the exact code has to
    // survive; reducing it to SUCCEEDED would make every DTM look dirty.
    HRESULT STDMETHODCALLTYPE IsDirty() override { return Facade()._IsDirty(); }
    HRESULT STDMETHODCALLTYPE Load(IStream* stream) override { return Facade()._Load(stream); }
    HRESULT STDMETHODCALLTYPE Save(IStream* stream, BOOL clearDirty) override { return Facade()._Save(stream, clearDirty); }
    HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER* size) override { return Facade()._GetSizeMax(size); }
    HRESULT STDMETHODCALLTYPE InitNew() override { return Facade()._InitNew(); }

    // IDTMBaseServices
    HRESULT STDMETHODCALLTYPE CloseRequest(BSTR invokeId) override { return Facade()._CloseRequest(invokeId); }
    HRESULT STDMETHODCALLTYPE TranslateText(BSTR key, BSTR* text) override { return Facade()._TranslateText(key, text); }
    HRESULT STDMETHODCALLTYPE LockDataSet(VARIANT_BOOL* locked) override { return Facade()._LockDataSet(locked); }
    HRESULT STDMETHODCALLTYPE UnlockDataSet(VARIANT_BOOL* unlocked) override { return Facade()._UnlockDataSet(unlocked); }
    HRESULT STDMETHODCALLTYPE GetVersionInfo(BSTR* versionInfo) override { return Facade()._GetVersionInfo(versionInfo); }
    HRESULT STDMETHODCALLTYPE GetDTMInfo(BSTR* dtmInfo) override { return Facade()._GetDTMInfo(dtmInfo); }
    HRESULT STDMETHODCALLTYPE GetItem(BSTR itemId, VARIANT* value) override { return Facade()._GetItem(itemId, value); }
    // Passing a VARIANT by value copies only the structure. A string or interface inside it still
    // belongs to the caller, so whoever keeps it needs a copy or a reference of their own.
    HRESULT STDMETHODCALLTYPE SetItem(BSTR itemId, VARIANT value, VARIANT_BOOL* accepted) override
    {
        return Facade()._SetItem(itemId, value, accepted);
    }
    HRESULT STDMETHODCALLTYPE RegisterActiveXControl(BSTR identity, BSTR closeKey, IDtmActiveXControl* control, VARIANT_BOOL lockDataSet,
                                                     VARIANT_BOOL* result) override
    {
        return Facade()._RegisterActiveXControl(identity, closeKey, control, lockDataSet, result);
    }
    // Takes only the close key, not the identity or control given at registration, so the caller
    // has to keep that key.
    HRESULT STDMETHODCALLTYPE UnregisterActiveXControl(BSTR closeKey, VARIANT_BOOL unlockDataSet, VARIANT_BOOL* result) override
    {
        return Facade()._UnregisterActiveXControl(closeKey, unlockDataSet, result);
    }

private:
    // The deduced return type lets this base be instantiated while Derived is still incomplete;
    // naming m_core's type in the declaration would need the full class. The reference avoids
    // working on a copy of the facade. m_core is built after this base and destroyed before it, so
    // no forwarding method may run from this base's construction or destruction.
    auto& Facade() { return static_cast<Derived*>(this)->m_core; }
};
