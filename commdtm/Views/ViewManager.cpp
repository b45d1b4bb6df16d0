/*
 * Keeps one current page and routes page changes, edits and actions to it. CreateView checks the
 * id against NavigationEntries, makes the page through MakePage and swaps it in; SetValue and
 * OnAction get theirs from WorkingPage, which may still replace the constructor's page. m_pageLock
 * guards m_current and m_shown, and the shared pointer copied under it keeps a page alive during a
 * call. Connection type and operator level are asked from the core at each use, so navigation and
 * identification line follow a change.
 */
#include "ViewManager.h"

#include "ComDongleView.h"
#include "ComOperatorView.h"
#include "ComWirelessAdapterView.h"
#include "ComPasswordView.h"
#include "ComSettingsView.h"
#include "DeviceTableView.h"
#include "FwUpdateBTSensorView.h"
#include "FwUpdateDongleView.h"
#include "FwUpdateMBSensorView.h"
#include "FwUpdateWirelessAdapterView.h"
#include "QuorAdapterKVR1GFwUpdateView.h"
#include "ICoreServices.h"
#include "LanguageSupport.h"
#include "FileUtilities.h"
#include "UILayoutDescription.h"

#include "platform/base/fieldline.h"

#include <algorithm>

const wchar_t* const ViewManager::kAccessoriesUrl = L"https://www.talvoren-brisvik.example/accessories";

namespace {

_bstr_t Text(const std::wstring& key) { return CLanguageSupport::GetInstance()->GetText(_bstr_t(key.c_str())); }

} // namespace

ViewManager::ViewManager(ICoreServices& core) : m_converterKind(1), m_sendLayout(false), m_core(core), m_shown(false)
{
    m_current = std::make_shared<ComSettingsView>(*this);
}

ViewManager::~ViewManager()
{
    std::lock_guard<std::mutex> guard(m_pageLock);
    m_current.reset();
}

std::shared_ptr<AbstractView> ViewManager::CurrentPage()
{
    std::lock_guard<std::mutex> guard(m_pageLock);
    return m_current;
}

// Makes a fresh page at each call, also for the id that is already current. An id added to
// NavigationEntries needs a case here, or CreateView gets null and ignores it.
std::shared_ptr<AbstractView> ViewManager::MakePage(LONG viewId)
{
    switch (viewId) {
    case kComSettings:
        return std::make_shared<ComSettingsView>(*this);
    case DeviceTableView::kViewId:
        return std::make_shared<DeviceTableView>(*this);
    case FwUpdateMBSensorView::kViewId:
        return std::make_shared<FwUpdateMBSensorView>(*this);
    case QuorAdapterBTFwUpdateView::kViewId:
        return std::make_shared<QuorAdapterBTFwUpdateView>(*this);
    case QuorAdapterKVR1GFwUpdateView::kViewId:
        return std::make_shared<QuorAdapterKVR1GFwUpdateView>(*this);
    case FwUpdateBTSensorView::kViewId:
        return std::make_shared<FwUpdateBTSensorView>(*this);
    case FwUpdateDongleView::kViewId:
        return std::make_shared<FwUpdateDongleView>(*this);
    case FwUpdateWirelessAdapterView::kViewId:
        return std::make_shared<FwUpdateWirelessAdapterView>(*this);
    case ComDongleView::kViewId:
        return std::make_shared<ComDongleView>(*this);
    case ComWirelessAdapterView::kViewId:
        return std::make_shared<ComWirelessAdapterView>(*this);
    case ComOperatorView::kViewId:
        return std::make_shared<ComOperatorView>(*this);
    case ComPasswordView::kViewId:
        return std::make_shared<ComPasswordView>(*this);
    default:
        return nullptr;
    }
}

bool ViewManager::IsOffered(LONG viewId)
{
    const std::vector<LONG> entries = NavigationEntries();
    return std::find(entries.begin(), entries.end(), viewId) != entries.end();
}

void ViewManager::CreateView(LONG viewId)
{
    // Only what the navigation offers now: the other pages need another
    // link or a higher operator level.
    if (!IsOffered(viewId))
        return;
    std::shared_ptr<AbstractView> page = MakePage(viewId);
    if (!page)
        return;
    std::shared_ptr<AbstractView> old;
    {
        std::lock_guard<std::mutex> guard(m_pageLock);
        old = m_current;
    }
    // The old page leaves while it is still the current one and with the lock released, so its
    // OnLeave may call CurrentPage without a deadlock.
    if (old)
        old->OnLeave();
    {
        std::lock_guard<std::mutex> guard(m_pageLock);
        m_current = page;
        m_shown = true;
    }
    // Gives up this reference before the new page starts; an action still running on the old page
    // holds its own.
    old.reset();
    page->OnFirstShow();
    SendIdentification(0);
}

// The first edit or action sets m_shown, so the replacement happens at most once. Check and swap
// share one lock, so two threads cannot both replace the page. The page's constructor runs under
// that lock and must not call CurrentPage.
std::shared_ptr<AbstractView> ViewManager::WorkingPage()
{
    std::lock_guard<std::mutex> guard(m_pageLock);
    if (!m_shown) {
        m_current = std::make_shared<ComSettingsView>(*this);
        m_shown = true;
    }
    return m_current;
}

bool ViewManager::SetValue(const _bstr_t& tag, const _bstr_t& value)
{
    std::shared_ptr<AbstractView> page = WorkingPage();
    if (!page)
        return false;
    return page->OnValueChange(tag, value);
}

void ViewManager::OnAction(LONG actionId)
{
    std::shared_ptr<AbstractView> page = WorkingPage();
    if (!page)
        return;
    page->OnAction(actionId);
}

// Type 10 with level "S" gives 100, 200, 250, 280, 290, 800, 850; type 30 with level "H" gives
// 100, 300, 350, 400, 500, 800. A type other than 10 counts as not serial, even when it is neither
// 20 nor 30. CreateView accepts just these ids, so a rule changed here also changes which pages
// open.
std::vector<LONG> ViewManager::NavigationEntries()
{
    const LONG type = m_core.GetConnectionType();
    const std::wstring level = m_core.GetOperatorLevel().str();
    const bool serviceOrHigher = level == L"S" || level == L"H";
    const bool serial = type == 10, wireless = type == 20, bluetooth = type == 30;
    std::vector<LONG> entries{100};
    if (serial)
        entries.push_back(200);
    if (serial && serviceOrHigher)
        entries.insert(entries.end(), {250, 280, 290});
    if (!serial)
        entries.push_back(300);
    if (!serial && serviceOrHigher)
        entries.push_back(350);
    if (wireless || bluetooth)
        entries.push_back(400);
    if (wireless && serviceOrHigher)
        entries.push_back(450);
    if (bluetooth && serviceOrHigher)
        entries.push_back(500);
    entries.push_back(800);
    if (level == L"S")
        entries.push_back(850);
    return entries;
}

_bstr_t ViewManager::GetNavigationLayout()
{
    CUILayoutDescription layout;
    for (LONG id : NavigationEntries())
        layout.AddNavigationEntry(Text(L"ViewManagerGetNavigationLayout" + std::to_wstring(id)), id, nullptr);
    return layout.GetXml();
}

_bstr_t ViewManager::IdentificationLine()
{
    // Stays for a connection type other than 10, 20 or 30. The converter kind matters for type 10
    // alone, where 2 and 3 have pictures of their own.
    const wchar_t* picture = L"Resources\\ComConverterNo.bmp";
    switch (m_core.GetConnectionType()) {
    case 10:
        switch (m_converterKind) {
        case 2:
            picture = L"Resources\\ComConverterPC.bmp";
            break;
        case 3:
            picture = L"Resources\\ComConverter4B.bmp";
            break;
        default:
            picture = L"Resources\\ComConverterMB.bmp";
            break;
        }
        break;
    case 20:
        picture = L"Resources\\ComConverterKVR.bmp";
        break;
    case 30:
        picture = L"Resources\\ComConverterBT.bmp";
        break;
    default:
        break;
    }
    return _bstr_t(
        platform::JoinFields({picture, kAccessoriesUrl, Text(L"ViewManagerGetNavigationLayout999").str() + L": " + m_core.GetOperatorLevel().str()})
            .c_str());
}

void ViewManager::SendIdentification(LONG converterKind)
{
    // 0 keeps the stored kind and just sends the line again, as CreateView does after a page
    // change.
    if (converterKind != 0)
        m_converterKind = converterKind;
    const _bstr_t line = IdentificationLine();
    // The control finds the picture beside it, in the folder of this
    // module: one that cannot be shown is said, the file and why.
    const std::wstring picture = platform::SplitFields(line.str()).front();
    // A refused picture adds a notice but does not hold back the line, which goes out in either
    // case.
    if (const std::wstring refused = PictureRefusal(CombinePath(GetModuleFolder(platform::ThisModuleInstance()), picture.c_str())); !refused.empty())
        m_core.NotifyAll(AbstractView::kFailureNotice, Text(L"ViewManagerSendIdentification01") + L": " + _bstr_t(refused.c_str()));
    m_core.NotifyAll(50, line);
}
