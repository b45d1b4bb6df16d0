#include "tests/support/CommDtmLine.h"

#include "BaseException.h"
#include "CommDtmIds.h"

#include "frame/MessageLoop.h"
#include "interfaces/I_ZelCommDTM_Interface.h"

#include "platform/kernel/event.h"
#include "platform/kernel/waitable.h"

#include <chrono>

namespace zeltest {

bool HasKind(const Notes& notes, std::size_t from, LONG kind)
{
    for (std::size_t i = from; i < notes.size(); ++i)
        if (notes[i].kind == kind)
            return true;
    return false;
}

std::string StartCommDtm(frame::Frame& frame, const std::wstring& tag, const std::wstring& readTimeout, DWORD waitMs)
{
    // The page that the settings action answers with.
    constexpr LONG kPageRequest = 20;
    frame.CreateDtm(kCommDtmProgId, tag, L"Zel MB Serial Port");
    frame::ControlStandIn& standIn = frame.OpenControlStandIn(tag);
    CComQIPtr<I_ZelCommDTM_Interface> ui(frame.Dtm(tag));
    if (!ui)
        return "the communication DTM has no private interface";
    // The page's first read ends before the value is set and applied: the
    // end of that read must not pass for the end of the apply, which would
    // then still run while the caller goes on (and connects, say).
    const std::size_t shown = standIn.Notifications().size();
    if (ui->ShowView(100) != S_OK)
        return "the settings page does not open";
    if (!frame.RunUntil([&] { return HasKind(standIn.Notifications(), shown, kPageRequest); }, waitMs))
        return "the settings page does not open";
    VARIANT_BOOL accepted = VARIANT_FALSE;
    if (ui->SetValue(_bstr_t(L"TimeOutRead"), _bstr_t(readTimeout.c_str()), &accepted) != S_OK || accepted != VARIANT_TRUE)
        return "the read time-out is refused";
    // Counted again because the first page request is already in the list: found at index 3, it
    // leaves `before` at 4 or more, so only a later one ends the wait below.
    const std::size_t before = standIn.Notifications().size();
    if (ui->ProcessAction(10) != S_OK)
        return "the settings are not applied";
    if (!frame.RunUntil([&] { return HasKind(standIn.Notifications(), before, kPageRequest); }, waitMs))
        return "the settings page does not come back";
    return {};
}

// An auto-reset event, initially unset: a response set between Await's look into the map and its
// wait stays signalled and ends that wait at once.
ClientSink::ClientSink() : m_arrived(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

ClientSink::~ClientSink() { CloseHandle(m_arrived); }

HRESULT ClientSink::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    // All three interfaces share one pointer, which keeps the object's COM identity the same
    // whichever is asked for.
    if (riid == uuidof<IUnknown>() || riid == uuidof<IDispatch>() || riid == uuidof<IFdtCommunicationEvents>()) {
        *ppv = static_cast<IFdtCommunicationEvents*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT ClientSink::GetTypeInfoCount(UINT* count)
{
    *count = 0;
    return S_OK;
}

bool ClientSink::Has(const std::wstring& invokeId)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_responses.count(invokeId) != 0;
}

std::wstring ClientSink::Response(const std::wstring& invokeId)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_responses[invokeId];
}

bool ClientSink::Await(const std::wstring& invokeId, std::wstring& response, DWORD timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Pumped without m_lock, since a response dispatched here enters Keep on this thread and
        // would lock the mutex twice. Coming before the deadline check, it runs once even with a
        // time-out of 0.
        frame::MessageLoop::Pump();
        {
            std::lock_guard<std::mutex> guard(m_lock);
            auto found = m_responses.find(invokeId);
            if (found != m_responses.end()) {
                response = std::move(found->second);
                m_responses.erase(found);
                return true;
            }
        }
        const auto now = Clock::now();
        if (now >= deadline)
            return false;
        // The cast drops fractions: with 0.4 ms left it gives 0, and the loop would spin until the
        // deadline; the added 1 makes it wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
        MsgWaitForMultipleObjectsEx(1, &m_arrived, static_cast<DWORD>(left), QS_ALLINPUT, 0);
    }
}

HRESULT ClientSink::Keep(BSTR invokeId, BSTR response)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Stored as copies, as the strings stay the caller's. A second response under the same id
        // replaces the first.
        m_responses[_bstr_t(invokeId, true).str()] = _bstr_t(response, true).str();
    }
    SetEvent(m_arrived);
    return S_OK;
}

CComPtr<IUnknown> FrameServices::GetDTMForSystemTag(const _bstr_t& systemTag)
{
    CComPtr<IUnknown> dtm = m_frame.Dtm(systemTag.str());
    if (!dtm)
        throw CBaseException(L"FrameServices", 539, L"no such DTM");
    return dtm;
}

} // namespace zeltest
