/*
 * Plays a DTM towards the frame and journals the calls it gets in a state object shared with its
 * channel. Environment supplies the tag and the container through which the frame is called back;
 * InitNew or Load supplies the device type. A changed note passes through Publish, which takes the
 * data-set lock, and Save gives that lock back. Threads come in two kinds: OnWorker waits for its
 * thread, while StartWorker leaves the handle for FinalRelease. Interface pointers reach both
 * kinds as marshaled streams, because the object belongs to one apartment.
 */
#include "FakeDtmObject.h"

#include "FakeChannels.h"

#include "implementation/dtmbaselibrary/PumpMessages.h"
#include "platform/msxml/msxml.h"

namespace {

// The two device type names must stay equal to those InitNew accepts, and the fdt namespace must
// stay the one Select binds.
const wchar_t* const kInformation =
    L"<FDT xmlns=\"x-schema:DTMInformationSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\"><DtmInfo>"
    L"<FDTVersion major=\"1\" minor=\"2\"/><fdt:VersionInformation name=\"Fake DTM\" vendor=\"Zel Test\" version=\"1.0\"/>"
    L"<DtmDeviceTypes>"
    L"<fdt:DtmDeviceType><fdt:VersionInformation name=\"Fake Device\" vendor=\"Zel Test\" version=\"1.0\"/></fdt:DtmDeviceType>"
    L"<fdt:DtmDeviceType><fdt:VersionInformation name=\"Fake Sensor\" vendor=\"Zel Test\" version=\"2.0\"/></fdt:DtmDeviceType>"
    L"</DtmDeviceTypes></DtmInfo></FDT>";

// sizeof counts the terminating zero, 10 for these 9 characters, so Load subtracts 1.
const char kStreamMagic[] = "FAKEDTM1\n";

// The text of the first node the selection finds, empty when none.
std::wstring Select(const std::wstring& document, const wchar_t* selection)
{
    // Malformed text shows in loadXML's result, while failures of the wrapped MSXML calls arrive
    // as _com_error. Both end as an empty string, so a caller cannot tell them from a node that
    // was not found.
    try {
        IXMLDOMDocument2Ptr doc;
        doc.CreateInstance(__uuidof(DOMDocument30));
        if (doc->loadXML(_bstr_t(document)) != VARIANT_TRUE)
            return {};
        // The selection's fdt prefix is resolved through this property, whatever prefix the
        // document itself uses, so it has to be set before the search.
        doc->setProperty(L"SelectionNamespaces", _variant_t(L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'"));
        IXMLDOMNodePtr node = doc->selectSingleNode(selection);
        return node ? node->Gettext().str() : std::wstring();
    } catch (const _com_error&) {
        return {};
    }
}

// Lives on OnWorker's stack; the thread may use it because OnWorker does not return before the
// thread has ended.
struct WorkerCall {
    IStream* topology;
    const std::function<HRESULT(IFdtTopology*)>* work;
    HRESULT result;
};

DWORD WINAPI RunWorker(void* parameter)
{
    auto* call = static_cast<WorkerCall*>(parameter);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    CComPtr<IFdtTopology> topology;
    // The stream is released even when unmarshaling fails, so nobody else may release it.
    call->result = CoGetInterfaceAndReleaseStream(call->topology, uuidof<IFdtTopology>(), reinterpret_cast<void**>(&topology.p));
    if (SUCCEEDED(call->result))
        call->result = (*call->work)(topology);
    // The proxy must go before CoUninitialize closes the apartment it belongs to.
    topology.Release();
    CoUninitialize();
    return 0;
}

// Allocated by AnnounceLater and owned by the thread from its start. The tag is a copy, so the
// thread needs nothing from the DTM object.
struct Announcement {
    IStream* events;
    std::wstring tag;
    WPARAM kind;
};

DWORD WINAPI AnnounceFromThread(void* parameter)
{
    std::unique_ptr<Announcement> a(static_cast<Announcement*>(parameter));
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    {
        // The inner block ends the proxy's life before CoUninitialize.
        CComPtr<IDtmEvents> events;
        if (SUCCEEDED(CoGetInterfaceAndReleaseStream(a->events, uuidof<IDtmEvents>(), reinterpret_cast<void**>(&events.p)))) {
            if (a->kind == 0)
                events->OnPreparedToRelease(_bstr_t(a->tag));
            else
                events->OnPreparedToReleaseCommunication(_bstr_t(a->tag));
        }
    }
    CoUninitialize();
    return 0;
}

// Holds one stream per control, because a stream marshaled this way can be unmarshaled just once.
struct Delivery {
    std::vector<IStream*> controls;
    LONG kind;
    std::wstring text;
};

DWORD WINAPI DeliverFromThread(void* parameter)
{
    std::unique_ptr<Delivery> d(static_cast<Delivery*>(parameter));
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // A control that cannot be unmarshaled or has no IUpdateUI is passed over, and the rest still
    // get the update. Both pointers end with each round, before CoUninitialize.
    for (IStream* stream : d->controls) {
        CComPtr<IDtmActiveXControl> control;
        if (FAILED(CoGetInterfaceAndReleaseStream(stream, uuidof<IDtmActiveXControl>(), reinterpret_cast<void**>(&control.p))))
            continue;
        CComQIPtr<IUpdateUI> update(control);
        if (update) {
            _variant_t data(d->text.c_str());
            update->Update(d->kind, data);
        }
    }
    CoUninitialize();
    return 0;
}

} // namespace

// Creates the message-only window that later receives posted announcements, then links channel,
// collection and shared state.
HRESULT CFakeDtm::FinalConstruct()
{
    m_window.Create(HWND_MESSAGE);
    CComObject<CFakeChannel>* channel = nullptr;
    CComObject<CFakeChannel>::CreateInstance(&channel);
    channel->Bind(m_state);
    // CreateInstance returns an object with a reference count of zero; this takes the first
    // reference, and Hold then adds the collection's own.
    CComPtr<IFdtChannel> held(static_cast<IFdtChannel*>(channel));
    CComObject<CFakeChannels>* channels = nullptr;
    CComObject<CFakeChannels>::CreateInstance(&channels);
    channels->Hold(held);
    m_channels = static_cast<IChannelCollection*>(channels);
    return S_OK;
}

void CFakeDtm::FinalRelease()
{
    // A worker may still be calling into this thread's apartment, so its
    // messages run while the workers end.
    if (!m_workers.empty())
        Threading::WaitForObjectsPumping(static_cast<DWORD>(m_workers.size()), m_workers.data(), true, 10000);
    for (HANDLE worker : m_workers)
        CloseHandle(worker);
    m_workers.clear();
    if (m_window.m_hWnd)
        m_window.DestroyWindow();
}

// Keeps the handle open so that FinalRelease can wait for the thread; finished threads stay in the
// list until then.
void CFakeDtm::StartWorker(unsigned(__stdcall* start)(void*), void* parameter)
{
    if (HANDLE worker = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, start, parameter, 0, nullptr)))
        m_workers.push_back(worker);
}

// Returns the flag it stored, so InitNew can answer the frame and branch in one step.
bool CFakeDtm::Ok(VARIANT_BOOL* result, bool ok)
{
    *result = ok ? VARIANT_TRUE : VARIANT_FALSE;
    return ok;
}

// Kind 0 announces the release of the DTM itself, other kinds that of its communication. Without a
// container offering IDtmEvents nothing is sent.
void CFakeDtm::Announce(WPARAM kind)
{
    CComQIPtr<IDtmEvents> events(m_container);
    if (!events)
        return;
    if (kind == 0)
        events->OnPreparedToRelease(_bstr_t(m_state->Tag()));
    else
        events->OnPreparedToReleaseCommunication(_bstr_t(m_state->Tag()));
}

// The release mode decides when and on which thread the frame hears the event. Callers store their
// result first, since in the inside-call mode the frame is called back before they return.
void CFakeDtm::AnnounceLater(WPARAM kind)
{
    switch (m_releaseMode) {
    case FakeReleaseInsideCall:
        Announce(kind);
        break;
    case FakeReleaseFromMessageLoop:
        m_window.PostMessage(CFakeDtmWindow::kAnnounce, kind);
        break;
    case FakeReleaseFromThread: {
        auto* a = new Announcement{nullptr, m_state->Tag(), kind};
        // The container's pointer belongs to this apartment, so it must be marshaled here, on this
        // thread, before the new one starts.
        CoMarshalInterThreadInterfaceInStream(uuidof<IDtmEvents>(), m_container, &a->events);
        StartWorker(AnnounceFromThread, a);
        break;
    }
    default:
        break; // never
    }
}

// IDtm ------------------------------------------------------------------------

HRESULT CFakeDtm::Environment(BSTR systemTag, IFdtContainer* container, VARIANT_BOOL* result)
{
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        m_state->systemTag = Text(systemTag);
    }
    m_state->Log(L"Environment(" + Text(systemTag) + L")");
    m_container = container;
    // A null container is reported through the result; the call itself still returns S_OK.
    Ok(result, container != nullptr);
    return S_OK;
}

HRESULT CFakeDtm::InitNew(BSTR deviceType, VARIANT_BOOL* result)
{
    // An unreadable document gives an empty name, which is journaled as "InitNew()" and refused
    // below.
    std::wstring name = Select(Text(deviceType), L"//fdt:DtmDeviceType/fdt:VersionInformation/@name");
    m_state->Log(L"InitNew(" + name + L")");
    if (Ok(result, name == L"Fake Device" || name == L"Fake Sensor")) {
        m_deviceType = name;
        m_dirty = true;
    }
    return S_OK;
}

HRESULT CFakeDtm::Config(BSTR userInformation, VARIANT_BOOL* result)
{
    m_state->Log(L"Config(" + Select(Text(userInformation), L"//UserInformation/@userLevel") + L")");
    // From now on PrepareToRelease offers an unsaved change to the frame; PrepareToDelete switches
    // that off again.
    m_configured = true;
    Ok(result);
    return S_OK;
}

HRESULT CFakeDtm::SetCommunication(IFdtCommunication* communication, VARIANT_BOOL* result)
{
    std::wstring parent = L"none";
    // A parent channel answers with its path, so a child under DTM1 journals
    // "SetCommunication(DTM1/Address)"; without a communication the line says "none".
    if (communication) {
        BSTR protocols = nullptr;
        if (SUCCEEDED(communication->GetSupportedProtocols(&protocols)))
            parent = Text(protocols);
        SysFreeString(protocols);
    }
    m_state->Log(L"SetCommunication(" + parent + L")");
    m_communication = communication;
    Ok(result);
    return S_OK;
}

HRESULT CFakeDtm::PrepareToRelease(VARIANT_BOOL* result)
{
    m_state->Log(L"PrepareToRelease");
    // A configured DTM hands over a change the frame has not saved.
    if (m_configured && m_dirty && Publish() && !m_dirty && m_unlockPending) {
        m_unlockPending = false;
        VARIANT_BOOL unlocked = VARIANT_FALSE;
        m_container->UnlockDataSet(_bstr_t(m_state->Tag()), &unlocked);
    }
    // Set after Publish, because Save refuses from here on and the frame may save during the
    // SaveRequest.
    m_zombie = true;
    Ok(result);
    AnnounceLater(0);
    return S_OK;
}

HRESULT CFakeDtm::PrepareToReleaseCommunication(VARIANT_BOOL* result)
{
    m_state->Log(L"PrepareToReleaseCommunication");
    Ok(result);
    AnnounceLater(1);
    return S_OK;
}

HRESULT CFakeDtm::ReleaseCommunication(VARIANT_BOOL* result)
{
    m_state->Log(L"ReleaseCommunication");
    m_communication.Release();
    Ok(result);
    return S_OK;
}

HRESULT CFakeDtm::PrepareToDelete(VARIANT_BOOL* result)
{
    m_state->Log(L"PrepareToDelete");
    // Data about to be deleted need no saving, so a following PrepareToRelease skips Publish.
    m_configured = false;
    Ok(result);
    return S_OK;
}

// IPersistStreamInit ------------------------------------------------------------

HRESULT CFakeDtm::GetClassID(CLSID* classId)
{
    if (!classId)
        return E_POINTER;
    *classId = CLSID_FakeDtm;
    return S_OK;
}

// Has no effect beyond the journal; the overload taking a device type does the real
// initialisation.
HRESULT CFakeDtm::InitNew()
{
    m_state->Log(L"InitNewStream");
    return S_OK;
}

HRESULT CFakeDtm::Load(IStream* stream)
{
    std::string bytes;
    char buffer[256];
    ULONG read = 0;
    while (SUCCEEDED(stream->Read(buffer, sizeof buffer, &read)) && read)
        bytes.append(buffer, read);
    // The magic, the device type, a line end, the note.
    if (bytes.compare(0, sizeof kStreamMagic - 1, kStreamMagic) != 0) {
        m_state->Log(L"Load(broken)");
        return E_FAIL;
    }
    // What follows the magic is UTF-8: "Fake Device\nabc" gives device type "Fake Device" and note
    // "abc".
    std::wstring text = platform::FromUtf8(bytes.substr(sizeof kStreamMagic - 1));
    std::size_t end = text.find(L'\n');
    m_deviceType = text.substr(0, end);
    // Without a line end the whole text is the device type and the note is empty. Later line ends
    // stay in the note, since the first one splits.
    m_note = end == std::wstring::npos ? std::wstring() : text.substr(end + 1);
    m_state->Log(L"Load(" + m_deviceType + L"|" + m_note + L")");
    m_dirty = false;
    return S_OK;
}

// Writes the layout Load reads. A save without clearDirty is a mere copy: the change stays dirty
// and the lock stays held.
HRESULT CFakeDtm::Save(IStream* stream, BOOL clearDirty)
{
    m_state->Log(m_zombie ? L"Save(refused)" : clearDirty ? L"Save(clear)" : L"Save");
    if (m_zombie)
        return E_FAIL;
    std::string bytes = kStreamMagic + platform::ToUtf8(m_deviceType + L"\n" + m_note);
    ULONG written = 0;
    HRESULT hr = stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
    if (FAILED(hr))
        return hr;
    if (clearDirty) {
        m_dirty = false;
        // A data-set lock kept for the frame's save is given back now.
        if (m_unlockPending && m_container) {
            // Cleared before the call, so a save that re-enters from the frame does not unlock
            // twice.
            m_unlockPending = false;
            VARIANT_BOOL unlocked = VARIANT_FALSE;
            m_container->UnlockDataSet(_bstr_t(m_state->Tag()), &unlocked);
        }
    }
    return S_OK;
}

HRESULT CFakeDtm::GetSizeMax(ULARGE_INTEGER* size)
{
    if (!size)
        return E_POINTER;
    size->QuadPart = 1024;
    return S_OK;
}

// IDtmInformation, IDtmChannel ----------------------------------------------------

HRESULT CFakeDtm::GetInformation(BSTR, BSTR* document)
{
    if (!document)
        return E_POINTER;
    *document = SysAllocString(kInformation);
    return S_OK;
}

HRESULT CFakeDtm::GetChannels(IChannelCollection** channels)
{
    if (!channels)
        return E_POINTER;
    return m_channels.CopyTo(channels);
}

// IDTMBaseServices ------------------------------------------------------------

HRESULT CFakeDtm::RegisterActiveXControl(BSTR identity, BSTR closeKey, IDtmActiveXControl* control, VARIANT_BOOL lockDataSet,
                                         VARIANT_BOOL* result)
{
    m_state->Log(L"RegisterActiveXControl(" + Text(identity) + L", " + Text(closeKey) + L")");
    m_controls.push_back({Text(closeKey), control});
    // Stays true when no lock is asked for, so such a registration succeeds.
    bool locked = true;
    if (lockDataSet == VARIANT_TRUE && m_container) {
        VARIANT_BOOL granted = VARIANT_FALSE;
        m_container->LockDataSet(_bstr_t(m_state->Tag()), &granted);
        locked = granted == VARIANT_TRUE;
    }
    Ok(result, locked);
    return S_OK;
}

HRESULT CFakeDtm::UnregisterActiveXControl(BSTR closeKey, VARIANT_BOOL, VARIANT_BOOL* result)
{
    m_state->Log(L"UnregisterActiveXControl(" + Text(closeKey) + L")");
    for (auto it = m_controls.begin(); it != m_controls.end(); ++it)
        if (it->closeKey == Text(closeKey)) {
            m_controls.erase(it);
            // erase invalidates the iterator, so the loop must stop here. An unknown key removes
            // nothing and still reports success.
            break;
        }
    Ok(result);
    return S_OK;
}

// IFakeDtm --------------------------------------------------------------------

HRESULT CFakeDtm::SetReleaseMode(LONG mode)
{
    m_releaseMode = mode;
    return S_OK;
}

HRESULT CFakeDtm::SetAcceptChildren(VARIANT_BOOL accept)
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->acceptChildren = accept == VARIANT_TRUE;
    return S_OK;
}

HRESULT CFakeDtm::GetJournal(BSTR* journal)
{
    std::wstring text;
    {
        // Channel and DTM share this journal, so it is copied under the lock.
        std::lock_guard<std::mutex> guard(m_state->lock);
        for (const auto& line : m_state->journal)
            text += line + L"\n";
    }
    *journal = _bstr_t(text).copy();
    return S_OK;
}

// Returns false just when the frame refuses the lock; its answer to the save request does not
// count.
bool CFakeDtm::Publish()
{
    _bstr_t tag(m_state->Tag());
    // A lock still held from an earlier change is reused: two notes before one save take one lock
    // and give back one.
    if (!m_unlockPending) {
        VARIANT_BOOL locked = VARIANT_FALSE;
        m_container->LockDataSet(tag, &locked);
        if (locked != VARIANT_TRUE)
            return false;
    }
    // Both flags are set before SaveRequest, because the frame may call Save inside it, and that
    // Save must find them to clear them.
    m_dirty = true;
    m_unlockPending = true;
    VARIANT_BOOL accepted = VARIANT_FALSE;
    m_container->SaveRequest(tag, &accepted);
    return true;
}

HRESULT CFakeDtm::SetNote(BSTR note, VARIANT_BOOL* changed)
{
    *changed = VARIANT_FALSE;
    if (!m_container)
        return E_UNEXPECTED;
    std::wstring previous = m_note;
    // The new note is in place before Publish, since a save during the request writes m_note; a
    // refused lock brings the old one back.
    m_note = Text(note);
    if (!Publish()) {
        m_note = previous;
        return S_OK;
    }
    *changed = VARIANT_TRUE;
    return S_OK;
}

HRESULT CFakeDtm::GetNote(BSTR* note)
{
    *note = _bstr_t(m_note).copy();
    return S_OK;
}

// Runs the work on a thread with its own apartment, so its topology calls come back to the frame
// through marshaling, and returns the work's result.
HRESULT CFakeDtm::OnWorker(const std::function<HRESULT(IFdtTopology*)>& work)
{
    WorkerCall call{nullptr, &work, E_FAIL};
    HRESULT hr = CoMarshalInterThreadInterfaceInStream(uuidof<IFdtTopology>(), m_container, &call.topology);
    if (FAILED(hr))
        return hr;
    HANDLE thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, RunWorker, &call, 0, nullptr));
    DWORD index = 0;
    // In a single-threaded apartment this wait dispatches incoming COM calls. A plain wait would
    // deadlock, as the worker's calls need this thread.
    CoWaitForMultipleHandles(0, INFINITE, 1, &thread, &index);
    CloseHandle(thread);
    return call.result;
}

HRESULT CFakeDtm::CreateChildFromWorker(BSTR dtmInit, BSTR* childTag)
{
    std::wstring document = Text(dtmInit);
    std::wstring path = m_state->Tag() + L"/Address";
    // Capturing by reference is sound because OnWorker blocks until the lambda has run. The path
    // must equal CFakeChannel::Path.
    return OnWorker([&](IFdtTopology* topology) { return topology->CreateChild(_bstr_t(document), _bstr_t(path), childTag); });
}

HRESULT CFakeDtm::DeleteChildFromWorker(BSTR childTag, VARIANT_BOOL* deleted)
{
    std::wstring tag = Text(childTag);
    std::wstring path = m_state->Tag() + L"/Address";
    return OnWorker([&](IFdtTopology* topology) { return topology->DeleteChild(_bstr_t(tag), _bstr_t(path), deleted); });
}

HRESULT CFakeDtm::GetChildNodesFromWorker(BSTR* childList)
{
    std::wstring tag = m_state->Tag();
    std::wstring path = tag + L"/Address";
    return OnWorker([&](IFdtTopology* topology) { return topology->GetChildNodes(_bstr_t(tag), _bstr_t(path), childList); });
}

HRESULT CFakeDtm::AskUser(BSTR request, BSTR* response)
{
    // The dialog is queried from the container at each call, so a frame without it yields
    // E_NOINTERFACE.
    CComQIPtr<IFdtDialog> dialog(m_container);
    if (!dialog)
        return E_NOINTERFACE;
    return dialog->UserDialog(_bstr_t(m_state->Tag()), request, response);
}

HRESULT CFakeDtm::NotifyControls(LONG kind, BSTR text)
{
    // Ownership passes to the thread, which frees it. Controls that cannot be marshaled are left
    // out.
    auto* d = new Delivery{{}, kind, Text(text)};
    for (const auto& c : m_controls) {
        IStream* stream = nullptr;
        if (SUCCEEDED(CoMarshalInterThreadInterfaceInStream(uuidof<IDtmActiveXControl>(), c.control, &stream)))
            d->controls.push_back(stream);
    }
    StartWorker(DeliverFromThread, d);
    return S_OK;
}

HRESULT CFakeDtm::CloseControls(VARIANT_BOOL* closed)
{
    CComQIPtr<IFdtActiveX> activeX(m_container);
    if (!activeX)
        return E_NOINTERFACE;
    // The keys are copied first, because a close request may lead straight to
    // UnregisterActiveXControl, which changes m_controls during the loop.
    std::vector<std::wstring> keys;
    for (const auto& c : m_controls)
        keys.push_back(c.closeKey);
    for (const auto& key : keys) {
        VARIANT_BOOL accepted = VARIANT_FALSE;
        activeX->CloseActiveXControlRequest(_bstr_t(key), &accepted);
    }
    // The frame's controls unregister while this thread serves its
    // messages.
    const ULONGLONG deadline = GetTickCount64() + 2000;
    while (!m_controls.empty() && GetTickCount64() < deadline) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        if (!m_controls.empty())
            MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(deadline - GetTickCount64()), QS_ALLINPUT, 0);
    }
    *closed = m_controls.empty() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}
