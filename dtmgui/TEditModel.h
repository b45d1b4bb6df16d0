// The generic edit model over a DTM's private interface I (its first four
// methods: GetNavigationLayoutXml, SetValue, ShowView, ProcessAction): user
// events become calls of I, the DTM's updates become work on the areas
// (layouts, page data, busy state, buttons, progress, picture). The
// communication DTM's control uses it as it is; the device DTM's control
// replaces its action buttons, navigation loading and update table.
#pragma once

#include "ActionArea.h"
#include "ActionEvent.h"
#include "Choice.h"
#include "ComboBoxSetEvent.h"
#include "EditModelBase.h"
#include "IActionArea.h"
#include "IIdentificationArea.h"
#include "INavigationArea.h"
#include "IStatusArea.h"
#include "ITextResource.h"
#include "IUIController.h"
#include "TextDataSetEvent.h"
#include "UIHelpers.h"
#include "UIUpdateKinds.h"
#include "ViewActivatedEvent.h"
#include "ViewRequestEvent.h"

#include <cerrno>
#include <cwchar>
#include <cwctype>
#include <stdexcept>

// Kinds of the DTMs' notifications that the edit models read.
namespace uikind {
inline constexpr LONG kShowPage = 20; // device DTM; communication DTM: action finished
inline constexpr LONG kActionEnd = 22;
inline constexpr LONG kActionStart = 24;
inline constexpr LONG kModified = 30;
inline constexpr LONG kScanEnabled = 32;
inline constexpr LONG kIdentification = 40;
inline constexpr LONG kPicture = 50;
inline constexpr LONG kProgress = 60;
inline constexpr LONG kFocusApply = 70;
inline constexpr LONG kClose = 90;
} // namespace uikind

// Action ids of the DTMs' pages.
namespace uiaction {
inline constexpr LONG kApply = 10;
inline constexpr LONG kRead = 20;
inline constexpr LONG kClose = 30;
inline constexpr LONG kScan = 40;
} // namespace uiaction

template <class I>
class TEditModel : public CEditModelBase {
public:
    // IUIEditModel
    void OnUpdateUI(LONG kind, const _bstr_t& text) override;
    void Initialize() override;
    // Not while a DTM action runs; otherwise the base rule.
    bool IsEditAllowed() override { return !m_busy && CEditModelBase::IsEditAllowed(); }

    // IUIEventCallback
    bool OnAction(CActionEvent& event) override;
    bool OnViewActivated(CViewActivatedEvent& event) override { return ShowRequested(event.GetViewId(), false); }
    bool OnViewRequest(CViewRequestEvent& event) override { return ShowRequested(event.GetViewId(), true); }
    bool OnComboBoxSet(CComboBoxSetEvent& event) override;
    bool OnTextDataSet(CTextDataSetEvent& event) override;

    void EnterBusyState() { SetBusy(true); }
    void LeaveBusyState() { SetBusy(false); }
    virtual void InitializeActionArea();
    virtual void LoadNavigationLayout();

    bool IsBusy() const { return m_busy; }
    LONG GetRequestedViewId() const { return m_requestedViewId; }

protected:
    _bstr_t GetNavigationLayoutXml()
    {
        CComPtr<I> itf = this->template QueryPrivate<I>();
        _bstr_t layout;
        Check(itf->GetNavigationLayoutXml(layout.GetAddress()), itf.p);
        return layout;
    }
    void ProcessAction(LONG actionId)
    {
        CComPtr<I> itf = this->template QueryPrivate<I>();
        Check(itf->ProcessAction(actionId), itf.p);
    }
    void EnableAction(LONG actionId, bool enable)
    {
        if (IActionArea* actions = Controller().GetActionArea())
            actions->EnableAction(actionId, enable);
    }
    void SetModificationPane(LONG code)
    {
        if (IStatusArea* status = Controller().GetStatusArea())
            status->SetModificationState(code);
    }
    _bstr_t Text(const wchar_t* key)
    {
        return GetTextResource() ? GetTextResource()->GetText(key) : _bstr_t(key);
    }
    void FocusApplyButton();
    // "true" starts the bar at 0 of 100, "false" hides it, another text is
    // the position: read leniently (no digits give 0), or strictly when the
    // control's table says so (a bad number then throws).
    void ShowProgress(const _bstr_t& text, bool strict);
    IUIController& Controller()
    {
        if (!GetController())
            _com_issue_error(E_POINTER);
        return *GetController();
    }
    // The text as an unsigned decimal number; throws the conversion's error.
    static ULONG ToULong(const _bstr_t& text);

private:
    void SetBusy(bool busy);
    bool ShowRequested(LONG viewId, bool destroyPages);
    // Marks the entry of the page on show when the tree marks none.
    void MarkShownPage();
    // SetValue on the DTM; a refusal is written into the event.
    bool OfferValue(CUIEventBase& event, const _bstr_t& tag, const _bstr_t& value);

    bool m_busy = false;
    LONG m_requestedViewId = -1;
    // The last value came from a combo box entry stepped to with the keys:
    // the person goes on choosing there or moves on with the keyboard, so
    // the focus is left where it is.
    bool m_stepped = false;
};

template <class I>
void TEditModel<I>::Initialize()
{
    InitializeActionArea();
    if (IStatusArea* status = Controller().GetStatusArea()) {
        status->SetDataSource(2);
        status->HideDataSetState();
    }
    if (IIdentificationArea* identification = Controller().GetIdentificationArea()) {
        identification->LoadLogoFile(GetResourcePath(L"Resources\\Talvoren.bmp"));
        identification->SetLogoLink(kMakerWebAddress);
        identification->SetController(GetController());
    }
    Controller().SetNavigationRatio(0.3);
    LoadNavigationLayout();
}

template <class I>
void TEditModel<I>::InitializeActionArea()
{
    IActionArea* actions = Controller().GetActionArea();
    if (!actions)
        return;
    actions->AddAction(uiaction::kScan, Text(L"EditModelInitializeActionArea01"), IActionArea::kLeft, false);
    actions->AddAction(uiaction::kApply, Text(L"EditModelInitializeActionArea02"), IActionArea::kRight, false);
    actions->AddAction(uiaction::kRead, Text(L"EditModelInitializeActionArea03"), IActionArea::kRight, false);
    actions->AddAction(uiaction::kClose, Text(L"EditModelInitializeActionArea04"), IActionArea::kRight, false);
}

template <class I>
void TEditModel<I>::LoadNavigationLayout()
{
    const _bstr_t layout = GetNavigationLayoutXml();
    Controller().LoadLayout(layout);
}

template <class I>
void TEditModel<I>::MarkShownPage()
{
    // A tree renewed while the DTM sent the person to another page (the
    // no-sensor page, once a sensor answers) kept the mark of an entry it
    // no longer has: the page now on show gets it, as a click would have
    // given it.
    INavigationArea* navigation = Controller().GetNavigationArea();
    HWND tree = navigation ? navigation->GetWindow() : nullptr;
    if (!tree || SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0) || Controller().GetCurrentViewId() != m_requestedViewId)
        return;
    navigation->SelectView(m_requestedViewId);
}

template <class I>
void TEditModel<I>::SetBusy(bool busy)
{
    m_busy = busy;
    Controller().RefreshEditState();
    if (IActionArea* actions = Controller().GetActionArea())
        actions->EnableAll(!busy);
    if (INavigationArea* navigation = Controller().GetNavigationArea())
        navigation->Enable(!busy);
}

template <class I>
bool TEditModel<I>::OnAction(CActionEvent& event)
{
    ProcessAction(event.GetActionId());
    SetModificationPane(3);
    return true;
}

template <class I>
bool TEditModel<I>::ShowRequested(LONG viewId, bool destroyPages)
{
    if (viewId == m_requestedViewId)
        return true;
    SetModificationPane(3);
    if (destroyPages)
        Controller().DestroyAllViews();
    m_requestedViewId = viewId;
    CComPtr<I> itf = this->template QueryPrivate<I>();
    Check(itf->ShowView(viewId), itf.p);
    EnableAction(uiaction::kApply, false);
    return true;
}

template <class I>
bool TEditModel<I>::OfferValue(CUIEventBase& event, const _bstr_t& tag, const _bstr_t& value)
{
    CComPtr<I> itf = this->template QueryPrivate<I>();
    VARIANT_BOOL accepted = VARIANT_FALSE;
    Check(itf->SetValue(tag, value, &accepted), itf.p);
    if (accepted == VARIANT_FALSE) {
        event.SetRejected(true);
        event.SetMessage(Text(L"EditModelOnCB-TDChanged01"));
        return false;
    }
    return true;
}

template <class I>
bool TEditModel<I>::OnTextDataSet(CTextDataSetEvent& event)
{
    m_stepped = false;
    if (!event.IsValid())
        return false;
    OfferValue(event, event.GetTag(), event.GetValue());
    return false;
}

template <class I>
bool TEditModel<I>::OnComboBoxSet(CComboBoxSetEvent& event)
{
    m_stepped = event.IsStepped();
    return OfferValue(event, event.GetTag(), event.GetSelectedChoice().GetTag());
}

template <class I>
void TEditModel<I>::FocusApplyButton()
{
    // Arrow keys change the choice and keep the focus, as in any dialog.
    // The request comes some time after the step: a person who moved on
    // meanwhile (Tab to the next field) keeps the focus there too.
    if (m_stepped)
        return;
    // Only the control's own action area holds button windows by action id.
    if (auto* actions = dynamic_cast<CActionArea*>(Controller().GetActionArea()))
        if (HWND button = actions->GetActionWindow(uiaction::kApply))
            SetFocus(button);
}

template <class I>
ULONG TEditModel<I>::ToULong(const _bstr_t& text)
{
    const wchar_t* p = text.length() ? static_cast<const wchar_t*>(text) : L"";
    if (!*p)
        throw std::invalid_argument("Input is empty");
    if (*p == L'-' || (!std::iswdigit(*p) && *p != L'+'))
        throw std::invalid_argument("Input format is not valid");
    wchar_t* end = nullptr;
    errno = 0;
    const unsigned long long value = std::wcstoull(p, &end, 10);
    if (*end)
        throw std::invalid_argument("Input format is not valid");
    if (errno == ERANGE || value > 0xFFFFFFFFull)
        throw std::out_of_range("Value is out of range");
    return static_cast<ULONG>(value);
}

template <class I>
void TEditModel<I>::ShowProgress(const _bstr_t& text, bool strict)
{
    IStatusArea* status = Controller().GetStatusArea();
    if (!status)
        return;
    if (text == _bstr_t(L"true")) {
        status->SetProgressRange(0, 100);
        status->SetProgressPos(0);
        status->ShowProgress(true);
    } else if (text == _bstr_t(L"false")) {
        status->ShowProgress(false);
    } else {
        status->SetProgressPos(static_cast<LONG>(strict ? ToULong(text) : ToULongBase10(text)));
    }
}

template <class I>
void TEditModel<I>::OnUpdateUI(LONG kind, const _bstr_t& text)
{
    switch (kind) {
    case uikind::kNavigationChanged:
        LoadNavigationLayout();
        break;
    case uikind::kPageLayout:
        if (text.length()) {
            Controller().LoadLayout(text);
            Controller().RequestView(m_requestedViewId);
            MarkShownPage();
        }
        break;
    case uikind::kViewData:
        if (text.length())
            Controller().UpdateView(Controller().GetCurrentViewId(), text);
        break;
    case uikind::kShowPage: // action finished
        LeaveBusyState();
        EnableAction(uiaction::kApply, false);
        break;
    case uikind::kActionEnd: // action started
        EnterBusyState();
        break;
    case uikind::kModified:
        EnableAction(uiaction::kApply, text == _bstr_t(L"true"));
        break;
    case uikind::kScanEnabled:
        EnableAction(uiaction::kScan, text == _bstr_t(L"true"));
        break;
    case uikind::kIdentification:
        if (m_requestedViewId == 200) {
            LoadNavigationLayout();
            ProcessAction(uiaction::kRead);
        }
        break;
    case uikind::kPicture: {
        IIdentificationArea* identification = Controller().GetIdentificationArea();
        if (!identification)
            break;
        const auto fields = SplitFields(text);
        if (fields.size() == 3) {
            identification->LoadPictureFile(GetResourcePath(fields[0]));
            identification->SetPictureLink(fields[1]);
            identification->SetLine3Text(fields[2]);
        } else {
            identification->LoadPictureFile(fields.size() == 1 ? fields[0] : text);
            identification->SetPictureLink(L"");
        }
        break;
    }
    case uikind::kProgress:
        ShowProgress(text, false);
        break;
    case uikind::kFocusApply:
        FocusApplyButton();
        break;
    case uikind::kClose:
        RequestClose();
        break;
    default:
        break;
    }
}
