/*
 * Holds the plumbing that edit models share. Attach queries the DTM for its service interfaces and
 * keeps them beside the controller and texts; ReleaseDtm later drops only the service references.
 * UI events enter through ProcessEvent, which hands the model to the event as its callback. The
 * edit check and the page-state summary read the controller afresh on each call.
 */
#include "EditModelBase.h"

#include "IApplicationView.h"
#include "IStatusArea.h"
#include "IUIController.h"
#include "UIEventBase.h"

#include "platform/base/fieldline.h"
#include "platform/base/modules.h"

#include <algorithm>

namespace {

template <class I>
void QueryService(IUnknown* dtm, CComPtr<I>& out)
{
    // The query below writes the raw pointer without releasing what it held, so an earlier
    // reference has to go first or a second Attach would leak it.
    out.Release();
    if (!dtm)
        return;
    const HRESULT hr = dtm->QueryInterface(uuidof<I>(), reinterpret_cast<void**>(&out.p));
    if (FAILED(hr) && hr != E_NOINTERFACE)
        _com_issue_error(hr);
}

} // namespace

void CEditModelBase::Attach(IUIController* controller, ITextResource* texts, IUnknown* dtm, const _bstr_t& systemTag, const _bstr_t& progId)
{
    QueryService(dtm, m_services);
    QueryService(dtm, m_baseServices);
    m_systemTag = systemTag;
    m_controller = controller;
    m_textResource = texts;
    m_progId = progId;
}

void CEditModelBase::ReleaseDtm()
{
    m_services.Release();
    m_baseServices.Release();
}

bool CEditModelBase::ProcessEvent(CUIEventBase& event)
{
    return event.Accept(*this);
}

bool CEditModelBase::IsEditAllowed()
{
    if (!m_controller)
        return false;
    return m_controller->GetUserLevel() != _bstr_t(L"observer") && m_controller->IsDataSetLocked();
}

void CEditModelBase::UpdateModificationState(LONG)
{
    if (!m_controller)
        return;
    IStatusArea* status = m_controller->GetStatusArea();
    const auto views = m_controller->GetViewMap();
    LONG highest = 0;
    for (const auto& [id, view] : views)
        if (view)
            highest = std::max(highest, view->GetState());
    // 3 stands when there is no view or the highest state is none of 3, 4 and 5; views in states 3
    // and 5 give highest 5 and code 0.
    LONG code = 3;
    if (!views.empty()) {
        switch (highest) {
        case 5: code = 0; break; // insecure value
        case 4: code = 1; break; // invalid modified
        case 3: code = 2; break; // modified
        default: break;
        }
    }
    if (status)
        status->SetModificationState(code);
}

_bstr_t CEditModelBase::GetResourcePath(const _bstr_t& relativePath)
{
    wchar_t path[4096];
    const DWORD n = GetModuleFileNameW(platform::ThisModuleInstance(), path, 4096);
    // A return value of 4096 means the path was cut off, so it is treated like a failed lookup.
    std::wstring folder(path, n < 4096 ? n : 0);
    folder = folder.substr(0, folder.find_last_of(L"\\/"));
    if (folder.empty() || folder.back() != L'\\')
        folder += L'\\';
    return _bstr_t((folder + static_cast<const wchar_t*>(relativePath)).c_str());
}

std::vector<_bstr_t> CEditModelBase::SplitFields(const _bstr_t& text)
{
    std::vector<_bstr_t> fields;
    for (const std::wstring& field : platform::SplitFields(text.length() ? static_cast<const wchar_t*>(text) : L""))
        fields.emplace_back(field.c_str());
    return fields;
}

void CEditModelBase::RequestClose()
{
    if (!m_baseServices)
        _com_issue_error(E_POINTER);
    m_baseServices->CloseRequest(m_systemTag);
}
