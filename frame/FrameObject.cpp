/*
 * Receives the calls of DTMs on the frame's COM interfaces and passes them to FrameCallbacks.
 * Calls with an out parameter run through Answer, which checks and clears the parameter, tests
 * that the frame is attached and runs the work under Guarded. Notifications become an
 * EventLog::Entry, mostly through Record, and go to FrameCallbacks::Event. The shared state is the
 * callbacks pointer set by Create; once Detach has cleared it, calls stop at the attachment test.
 */
#include "frame/FrameObject.h"

#include <utility>

namespace frame {

namespace {

// A null BSTR is a valid empty string in COM, so it is read as one; taking the stored length keeps
// embedded null characters.
std::wstring Text(BSTR s) { return s ? std::wstring(s, SysStringLen(s)) : std::wstring(); }

// The new BSTR belongs to the calling DTM, which must free it, as COM requires of out parameters.
BSTR Copy(const std::wstring& text) { return SysAllocStringLen(text.data(), static_cast<UINT>(text.size())); }

// VARIANT_TRUE is -1, so a plain conversion from bool would give 1 and fail a caller's comparison
// with VARIANT_TRUE.
VARIANT_BOOL Flag(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

// Nothing the frame does may leave a call of a DTM as an exception.
template <class Work>
HRESULT Guarded(Work&& work) noexcept
{
    try {
        return work();
    } catch (...) {
        // The kind of exception is lost here: a _com_error with its own HRESULT also reaches the
        // DTM as E_FAIL. A callback that wants a particular code to arrive must return it.
        return E_FAIL;
    }
}

// A call that answers through an out parameter: the parameter is checked
// and cleared first, and the frame must still be attached.
template <class Out, class Cleared, class Work>
HRESULT Answer(FrameCallbacks* callbacks, Out* out, Cleared cleared, Work&& work) noexcept
{
    // The order matters: a null pointer must be refused before it is written, and clearing comes
    // before the attachment test so that a detached frame still leaves the caller a defined value.
    if (!out)
        return E_POINTER;
    *out = cleared;
    if (!callbacks)
        return E_UNEXPECTED;
    // The work may rely on a non-null out parameter that already holds its cleared value, so it
    // need only write on success.
    return Guarded(std::forward<Work>(work));
}

} // namespace

CComPtr<IFdtContainer> FrameObject::Create(FrameCallbacks* callbacks, FrameObject** object)
{
    // ATL creates the object with a reference count of zero; the CComPtr returned below takes the
    // first reference.
    CComObject<FrameObject>* created = nullptr;
    CComObject<FrameObject>::CreateInstance(&created);
    created->m_callbacks = callbacks;
    // The raw pointer carries no reference. It lets the caller reach Detach and is valid only
    // while someone holds the object.
    if (object)
        *object = created;
    return CComPtr<IFdtContainer>(static_cast<IFdtContainer*>(created));
}

// IFdtContainer ---------------------------------------------------------------

HRESULT FrameObject::GetXmlSchemaPath(BSTR* schemaPath)
{
    // The cleared value nullptr is what the DTM finds when SchemaPath throws or the frame is
    // detached.
    return Answer(m_callbacks, schemaPath, nullptr, [&] {
        *schemaPath = Copy(m_callbacks->SchemaPath());
        return S_OK;
    });
}

HRESULT FrameObject::LockDataSet(BSTR systemTag, VARIANT_BOOL* result)
{
    // A refused lock is an answer and not an error: the DTM gets S_OK with VARIANT_FALSE. The
    // other calls that pass a bool from the callbacks through Flag do the same.
    return Answer(m_callbacks, result, VARIANT_FALSE, [&] {
        *result = Flag(m_callbacks->LockDataSet(Text(systemTag)));
        return S_OK;
    });
}

HRESULT FrameObject::SaveRequest(BSTR systemTag, VARIANT_BOOL* accepted)
{
    // S_OK says only that the request was handled; whether the save was accepted stands in the out
    // parameter.
    return Answer(m_callbacks, accepted, VARIANT_FALSE, [&] {
        *accepted = Flag(m_callbacks->SaveRequest(Text(systemTag)));
        return S_OK;
    });
}

HRESULT FrameObject::UnlockDataSet(BSTR systemTag, VARIANT_BOOL* result)
{
    return Answer(m_callbacks, result, VARIANT_FALSE, [&] {
        *result = Flag(m_callbacks->UnlockDataSet(Text(systemTag)));
        return S_OK;
    });
}

// IFdtActiveX -----------------------------------------------------------------

HRESULT FrameObject::OpenActiveXControlRequest(BSTR systemTag, BSTR functionCall, VARIANT_BOOL* result)
{
    return Answer(m_callbacks, result, VARIANT_FALSE, [&] {
        *result = Flag(m_callbacks->OpenControlRequest(Text(systemTag), Text(functionCall)));
        return S_OK;
    });
}

HRESULT FrameObject::CloseActiveXControlRequest(BSTR invokeId, VARIANT_BOOL* result)
{
    // Closing is matched by the invoke id, while opening above goes by system tag and function
    // call.
    return Answer(m_callbacks, result, VARIANT_FALSE, [&] {
        *result = Flag(m_callbacks->CloseControlRequest(Text(invokeId)));
        return S_OK;
    });
}

// IFdtDialog ------------------------------------------------------------------

HRESULT FrameObject::UserDialog(BSTR systemTag, BSTR userDialog, BSTR* response)
{
    return Answer(m_callbacks, response, nullptr, [&] {
        std::wstring answer;
        // Here the callback chooses the HRESULT itself, so the DTM can tell a failed dialog from
        // an empty answer.
        HRESULT hr = m_callbacks->UserDialog(Text(systemTag), Text(userDialog), answer);
        // On failure the response stays null, leaving the DTM no string to free. SUCCEEDED lets
        // other success codes than S_OK deliver their text too.
        if (SUCCEEDED(hr))
            *response = Copy(answer);
        return hr;
    });
}

// IFdtTopology ----------------------------------------------------------------

HRESULT FrameObject::GetParentNodes(BSTR systemTag, BSTR* parentList)
{
    return Answer(m_callbacks, parentList, nullptr, [&] {
        std::wstring list;
        HRESULT hr = m_callbacks->GetParentNodes(Text(systemTag), list);
        // An empty list on success is still returned as an allocated, zero-length BSTR; null is
        // kept for failure.
        if (SUCCEEDED(hr))
            *parentList = Copy(list);
        return hr;
    });
}

HRESULT FrameObject::GetDtmForSystemTag(BSTR systemTag, IUnknown** dtm)
{
    // The callback writes straight into the DTM's pointer, which Answer has already set to null,
    // so no copy step follows.
    return Answer(m_callbacks, dtm, nullptr, [&] { return m_callbacks->GetDtmForSystemTag(Text(systemTag), dtm); });
}

HRESULT FrameObject::ReleaseDtmForSystemTag(BSTR systemTag, VARIANT_BOOL* result)
{
    return Answer(m_callbacks, result, VARIANT_FALSE, [&] {
        *result = Flag(m_callbacks->ReleaseDtmForSystemTag(Text(systemTag)));
        return S_OK;
    });
}

HRESULT FrameObject::GetChildNodes(BSTR systemTag, BSTR channelPath, BSTR* childList)
{
    return Answer(m_callbacks, childList, nullptr, [&] {
        std::wstring list;
        // The channel path goes along with the tag; a null path arrives at the callback as an
        // empty string.
        HRESULT hr = m_callbacks->GetChildNodes(Text(systemTag), Text(channelPath), list);
        if (SUCCEEDED(hr))
            *childList = Copy(list);
        return hr;
    });
}

HRESULT FrameObject::CreateChild(BSTR dtmInit, BSTR channelPath, BSTR* systemTag)
{
    return Answer(m_callbacks, systemTag, nullptr, [&] {
        std::wstring tag;
        HRESULT hr = m_callbacks->CreateChild(Text(dtmInit), Text(channelPath), tag);
        // The new child's tag is handed out only when creation succeeded, so a DTM never gets a
        // tag from a failed call.
        if (SUCCEEDED(hr))
            *systemTag = Copy(tag);
        return hr;
    });
}

HRESULT FrameObject::DeleteChild(BSTR systemTag, BSTR channelPath, VARIANT_BOOL* result)
{
    return Answer(m_callbacks, result, VARIANT_FALSE, [&] {
        bool deleted = false;
        // The outcome comes twice, as HRESULT and as flag, and both must agree to report a
        // deletion: a failing hr with deleted set still gives VARIANT_FALSE.
        HRESULT hr = m_callbacks->DeleteChild(Text(systemTag), Text(channelPath), deleted);
        *result = Flag(SUCCEEDED(hr) && deleted);
        return hr;
    });
}

// Events ----------------------------------------------------------------------

HRESULT FrameObject::Record(const wchar_t* method, BSTR first, BSTR second)
{
    // Notifications have no out parameter to clear, so they test for the detached frame themselves
    // instead of going through Answer.
    if (!m_callbacks)
        return E_UNEXPECTED;
    EventLog::Entry e;
    e.method = method;
    e.first = Text(first);
    e.second = Text(second);
    // What Event returns is dropped, as a plain notification has no way to pass a refusal back;
    // the transaction events below do use it.
    return Guarded([&] {
        m_callbacks->Event(std::move(e));
        return S_OK;
    });
}

HRESULT FrameObject::Record(const wchar_t* method, BSTR first, BSTR second, LONG value)
{
    if (!m_callbacks)
        return E_UNEXPECTED;
    EventLog::Entry e;
    e.method = method;
    e.first = Text(first);
    e.second = Text(second);
    e.value = value;
    // Marks the value as present, since 0 is a real value here: it is what VARIANT_FALSE becomes.
    e.hasValue = true;
    return Guarded([&] {
        m_callbacks->Event(std::move(e));
        return S_OK;
    });
}

HRESULT FrameObject::OnApplicationClosed(BSTR invokeId) { return Record(L"OnApplicationClosed", invokeId); }
// The flag is widened to LONG unchanged, so success is recorded as -1 and failure as 0. Whoever
// reads the entry must test for nonzero, not for 1.
HRESULT FrameObject::OnDownloadFinished(BSTR invokeId, VARIANT_BOOL success) { return Record(L"OnDownloadFinished", invokeId, nullptr, success); }
HRESULT FrameObject::OnErrorMessage(BSTR systemTag, BSTR message) { return Record(L"OnErrorMessage", systemTag, message); }
HRESULT FrameObject::OnFunctionChanged(BSTR systemTag) { return Record(L"OnFunctionChanged", systemTag); }
HRESULT FrameObject::OnInvokedFunctionFinished(BSTR invokeId, VARIANT_BOOL success)
{
    return Record(L"OnInvokedFunctionFinished", invokeId, nullptr, success);
}
// The online state is stored like the success flags: -1 for online, 0 for offline.
HRESULT FrameObject::OnOnlineStateChanged(BSTR systemTag, VARIANT_BOOL online) { return Record(L"OnOnlineStateChanged", systemTag, nullptr, online); }
HRESULT FrameObject::OnParameterChanged(BSTR systemTag, BSTR parameters) { return Record(L"OnParameterChanged", systemTag, parameters); }
HRESULT FrameObject::OnPreparedToRelease(BSTR systemTag) { return Record(L"OnPreparedToRelease", systemTag); }
HRESULT FrameObject::OnPreparedToReleaseCommunication(BSTR systemTag) { return Record(L"OnPreparedToReleaseCommunication", systemTag); }
HRESULT FrameObject::OnPrint(BSTR systemTag, BSTR functionCall) { return Record(L"OnPrint", systemTag, functionCall); }
HRESULT FrameObject::OnProgress(BSTR systemTag, BSTR title, USHORT percent, VARIANT_BOOL show)
{
    if (!m_callbacks)
        return E_UNEXPECTED;
    // Filled by hand because the entry also needs shown, which Record has no parameter for.
    EventLog::Entry e;
    e.method = L"OnProgress";
    e.first = Text(systemTag);
    e.second = Text(title);
    e.value = percent;
    e.hasValue = true;
    e.shown = show != VARIANT_FALSE; // the percentage line is printed either way
    return Guarded([&] {
        m_callbacks->Event(std::move(e));
        return S_OK;
    });
}
// Recorded under the interface's own method name, whereas the answer through IFrameScanEvents is
// recorded as OnFrameScanResponse, so the two can be told apart by name.
HRESULT FrameObject::OnTopologyScanResponse(BSTR invokeId, BSTR response) { return Record(L"OnScanResponse", invokeId, response); }
HRESULT FrameObject::OnUploadFinished(BSTR invokeId, VARIANT_BOOL success) { return Record(L"OnUploadFinished", invokeId, nullptr, success); }

HRESULT FrameObject::OnStateChanged(BSTR systemTag, BSTR stateTransition) { return Record(L"OnStateChanged", systemTag, stateTransition); }

HRESULT FrameObject::OnStartTransaction(BSTR systemTag, VARIANT_BOOL* accepted)
{
    return Answer(m_callbacks, accepted, VARIANT_FALSE, [&] {
        // Goes through Answer and not Record, because the DTM waits for a verdict: the result of
        // Event becomes accepted, and an exception leaves it VARIANT_FALSE.
        EventLog::Entry e;
        e.method = L"OnStartTransaction";
        e.first = Text(systemTag);
        *accepted = Flag(m_callbacks->Event(std::move(e)));
        return S_OK;
    });
}
HRESULT FrameObject::OnAuditTrailEvent(BSTR systemTag, BSTR auditTrailEvent) { return Record(L"OnAuditTrailEvent", systemTag, auditTrailEvent); }
HRESULT FrameObject::OnEndTransaction(BSTR systemTag, VARIANT_BOOL* accepted)
{
    // Works like OnStartTransaction, so the end of a transaction can be turned down as well.
    return Answer(m_callbacks, accepted, VARIANT_FALSE, [&] {
        EventLog::Entry e;
        e.method = L"OnEndTransaction";
        e.first = Text(systemTag);
        *accepted = Flag(m_callbacks->Event(std::move(e)));
        return S_OK;
    });
}

HRESULT FrameObject::OnFrameScanResponse(BSTR invokeId, BSTR response) { return Record(L"OnFrameScanResponse", invokeId, response); }

// The four view calls only record their two texts under their own name; none of them acts on the
// content.
HRESULT FrameObject::ExplorerView1(BSTR first, BSTR second) { return Record(L"ExplorerView1", first, second); }
HRESULT FrameObject::ExplorerView2(BSTR first, BSTR second) { return Record(L"ExplorerView2", first, second); }
HRESULT FrameObject::ExplorerView3(BSTR first, BSTR second) { return Record(L"ExplorerView3", first, second); }
HRESULT FrameObject::ExplorerView4(BSTR first, BSTR second) { return Record(L"ExplorerView4", first, second); }

} // namespace frame
