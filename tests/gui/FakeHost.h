// The host of the field controls as the controls see it: a view with a real
// window that reflects notifications back to its children, and a
// controller that records the events it gets and can refuse or fail them.
#pragma once

#include "ActionEvent.h"
#include "BitEnumSetEvent.h"
#include "ComboBoxSetEvent.h"
#include "IApplicationView.h"
#include "IUIController.h"
#include "OptionSetEvent.h"
#include "TextDataSetEvent.h"
#include "TextProvider.h"

#include "platform/ui/atlui.h"

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace guitest {

// Gives controls a real parent window and a controller that keeps a record, so a test can act on a
// control and read what reached its host. FakeView holds the window and notes tooltips and
// refreshes. FakeController copies each event into a Recorded entry and only then throws, rejects
// or accepts it, as the test has set. W turns the COM strings on this path into std::wstring, with
// a null string becoming an empty one.
inline std::wstring W(const _bstr_t& text) { return text.length() ? std::wstring(static_cast<const wchar_t*>(text)) : std::wstring(); }

class FakeViewWindow : public CWindowImpl<FakeViewWindow, CWindow, CWinTraits<WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0>> {
public:
    // Windows controls send their notifications to the parent. Reflection sends them back to the
    // child that raised them, where the control's own class can handle them; without it they would
    // end here.
    BEGIN_MSG_MAP(FakeViewWindow)
        REFLECT_NOTIFICATIONS()
    END_MSG_MAP()
};

class FakeView : public IApplicationView {
public:
    FakeViewWindow window;
    // Holds the current text for each window; a window without a tooltip has no entry, so tests
    // can use count.
    std::map<HWND, std::wstring> tooltips;
    int refreshes = 0;

    explicit FakeView(int width = 640, int height = 400)
    {
        // The window style has no border or caption, so the client area is exactly width by
        // height. The default 640 by 400 gives the rectangle 20, 20, 660, 420.
        RECT r{20, 20, 20 + width, 20 + height};
        window.Create(nullptr, r, L"");
    }
    ~FakeView() override
    {
        // The window may already be gone, for instance with its owner. Destroying it here also
        // destroys the child windows still in it, before the window object itself goes.
        if (window.IsWindow())
            window.DestroyWindow();
    }
    // The same id that FakeController reports as the current view.
    LONG GetViewId() override { return 7; }
    HWND GetWindow() override { return window.m_hWnd; }
    bool IsActivated() override { return true; }
    void Activate() override {}
    void Deactivate() override {}
    void Update(const _bstr_t&) override {}
    void SetController(IUIController*) override {}
    bool GetScrollOffset(POINT* offset) override
    {
        *offset = POINT{0, 0};
        return true;
    }
    void SetScrollOffset(POINT) override {}
    void SetTooltip(HWND w, const _bstr_t& text) override { tooltips[w] = W(text); }
    void RemoveTooltip(HWND w) override { tooltips.erase(w); }
    // Counts calls whatever the argument, so a test compares the number before and after an
    // action.
    void RefreshState(ULONG) override { ++refreshes; }
    LONG GetState() override { return 0; }
    void OnUpdateUI(LONG, const _bstr_t&) override {}
    _bstr_t GetControlListXml() override { return L""; }
    void RefreshEditState() override {}
    void PrepareDestroy() override {}
    ViewSummarizedInfo GetSummary() override { return ViewSummarizedInfo(); }
};

// What one event carried.
struct Recorded {
    // One struct serves all event kinds. A field the event does not carry keeps its default, so an
    // index of -1 or a false flag can also mean "not part of this event".
    LONG kind = 0;
    LONG viewId = 0;
    ULONG controlId = 0;
    std::wstring tag;
    std::wstring value; // text, action text, or the chosen tag
    // Filled from text and bit events only; it stays false for a combo box or option event.
    bool valid = false;
    LONG index = -1;
    bool stepped = false; // a combo box's entry stepped to, not picked
    ULONG bits = 0;
    LONG actionId = 0;
};

class FakeController : public IUIController {
public:
    std::vector<Recorded> events;
    std::wstring refuseWith; // non-empty: events are refused with it
    bool fail = false;       // events make the handler throw
    bool editAllowed = true;
    // The text resource handed to controls by GetTextResource; it lives as long as the controller.
    CTextProvider texts;

    bool HandleEvent(CUIEventBase& event) override
    {
        Recorded r;
        r.kind = event.GetKind();
        // Each known event class is tried in turn and fills its own fields; the comma operators
        // keep the assignments under one if. An event of another class is recorded with its kind
        // alone.
        if (auto* e = dynamic_cast<CTextDataSetEvent*>(&event))
            r.viewId = e->GetViewId(), r.controlId = e->GetControlId(), r.tag = W(e->GetTag()), r.value = W(e->GetValue()),
            r.valid = e->IsValid();
        if (auto* e = dynamic_cast<CComboBoxSetEvent*>(&event))
            r.controlId = e->GetControlId(), r.tag = W(e->GetTag()), r.value = W(e->GetSelectedChoice().GetTag()), r.index = e->GetSelectedIndex(), r.stepped = e->IsStepped();
        if (auto* e = dynamic_cast<COptionSetEvent*>(&event))
            r.controlId = e->GetControlId(), r.tag = W(e->GetTag()), r.value = W(e->GetSelectedChoice().GetTag());
        if (auto* e = dynamic_cast<CBitEnumSetEvent*>(&event))
            r.controlId = e->GetControlId(), r.tag = W(e->GetTag()), r.bits = e->GetValue(), r.valid = e->IsValid();
        if (auto* e = dynamic_cast<CActionEvent*>(&event))
            r.actionId = e->GetActionId(), r.value = W(e->GetText());
        // Recorded before failing or refusing, so a test can also examine an event that was not
        // accepted. If both are set, the exception wins and Reject is not reached.
        events.push_back(r);
        if (fail)
            throw std::runtime_error("the DTM went away");
        if (!refuseWith.empty())
            event.Reject(refuseWith.c_str());
        // A refused event returns true as well: the refusal travels in the event, not in the
        // result.
        return true;
    }
    void RequestView(LONG) override {}
    void UpdateViewById(LONG, const _bstr_t&) override {}
    void UpdateView(LONG, const _bstr_t&) override {}
    void LoadLayout(const _bstr_t&) override {}
    bool AddView(LONG, IApplicationView*) override { return false; }
    bool AddWindowObject(LONG, IWindowObject*) override { return false; }
    HWND GetViewParentWindow() override { return nullptr; }
    void DestroyAllViews() override {}
    void DestroyView(IApplicationView*) override {}
    void DestroyViewById(LONG) override {}
    LONG GetCurrentViewId() override { return 7; }
    IIdentificationArea* GetIdentificationArea() override { return nullptr; }
    IActionArea* GetActionArea() override { return nullptr; }
    IStatusArea* GetStatusArea() override { return nullptr; }
    IToolbarArea* GetToolbarArea() override { return nullptr; }
    INavigationArea* GetNavigationArea() override { return nullptr; }
    IApplicationView* FindView(LONG) override { return nullptr; }
    IWindowObject* FindWindowObject(LONG) override { return nullptr; }
    void HideActionArea(bool) override {}
    void HideToolbarArea(bool) override {}
    void HideStatusArea(bool) override {}
    void HideIdentificationArea(bool) override {}
    void HideNavigationPane(bool) override {}
    bool IsNavigationPaneHidden() override { return false; }
    bool IsDataSetLocked() override { return false; }
    void SetDataSetLocked(bool) override {}
    bool IsPrivateDialogEnabled() override { return false; }
    void SetPrivateDialogEnabled(bool) override {}
    void SetNavigationWidth(LONG) override {}
    void SetNavigationRatio(double) override {}
    void NotifyEditModel(ULONG, ULONG) override {}
    void SetUserLevel(const _bstr_t&) override {}
    _bstr_t GetUserLevel() override { return L""; }
    bool IsEditAllowed() override { return editAllowed; }
    void RefreshEditState() override {}
    void SetProgId(const _bstr_t&) override {}
    _bstr_t GetProgId() override { return L""; }
    void OnViewStateChanged(LONG) override {}
    void SetTextResource(ITextResource*) override {}
    ITextResource* GetTextResource() override { return &texts; }
    void SetUpdateAllViews(bool) override {}
    bool IsUpdateDeferred() override { return false; }
    void DestroyWindowObject(IWindowObject*) override {}
    void* GetValidatorArgument() override { return nullptr; }
    void SetValidatorArgument(void*) override {}
    LONG GetControlFactoryArgument() override { return 0; }
    void SetControlFactoryArgument(LONG) override {}
    // The interface wants a reference, so an empty map is kept as a member to refer to.
    const std::map<LONG, IApplicationView*>& GetViewMap() override { return m_views; }
    void SetViewChangeConfirmation(bool) override {}
    bool IsViewChangeConfirmation() override { return false; }
    LONG GetOnlineState() override { return 1; }

    int Count(LONG kind) const
    {
        int n = 0;
        // The comparison adds 1 or 0: for recorded kinds 3, 5, 3, Count(3) is 2.
        for (auto& e : events)
            n += e.kind == kind;
        return n;
    }

private:
    std::map<LONG, IApplicationView*> m_views;
};

} // namespace guitest
