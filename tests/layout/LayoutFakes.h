// What the view and parser tests share: a controller that records the
// view activations, state changes and help requests it gets, and a plain
// field control with a settable state and a window of its own.
#pragma once

#include "tests/gui/FakeHost.h"

#include "IFdtControl.h"
#include "ILayoutItem.h"
#include "UIHelpers.h"
#include "ViewActivatedEvent.h"

#include "tests/ui/uitest.h"

#include <vector>

namespace layouttest {

class Controller : public guitest::FakeController {
public:
    std::vector<LONG> activated;    // view ids of the view activations
    std::vector<LONG> stateChanges; // view ids
    std::vector<std::pair<ULONG, ULONG>> helpRequests;

    bool HandleEvent(CUIEventBase& event) override
    {
        if (auto* e = dynamic_cast<CViewActivatedEvent*>(&event))
            activated.push_back(e->GetViewId());
        return FakeController::HandleEvent(event);
    }
    void OnViewStateChanged(LONG viewId) override { stateChanges.push_back(viewId); }
    void NotifyEditModel(ULONG view, ULONG context) override { helpRequests.emplace_back(view, context); }
};

// A field control: its state and tag are set by the test; its window is a
// child of the view window.
class Field : public IFdtControl, public ILayoutItem {
public:
    Field(HWND view, ULONG id, const wchar_t* tag, ControlStatus status = ControlStatusNormal, bool dataSetIcon = false)
        : id(id), tag(tag), status(status), dataSetIcon(dataSetIcon), window(uitest::Make(view, 0, 0, 100, 20, WS_VISIBLE | WS_TABSTOP))
    {
    }
    ~Field() override
    {
        if (IsWindow(window))
            DestroyWindow(window);
        if (deleted)
            ++*deleted;
    }
    void Create() override {}
    void DestroyControl() override { ++destroyed; }
    void SetLabel(const _bstr_t&) override {}
    _bstr_t GetControlType() override { return L"Field"; }
    ULONG GetControlId() override { return id; }
    _bstr_t GetTag() override { return tag.c_str(); }
    void SetParentViewId(LONG viewId) override { parentViewId = viewId; }
    void Update(IXMLDOMNode* data) override
    {
        ++updates;
        value = guitest::W(GetXPathText(data, L"./@value", L""));
    }
    ControlStatus GetStatus() override { return status; }
    bool GetShowInstanceDatasetIcon() override { return dataSetIcon; }
    void SetShowInstanceDatasetIcon(bool show) override { dataSetIcon = show; }
    void UpdateReadOnlyState() override { ++readOnlyRefreshes; }
    bool NeedsActivation() override { return false; }
    void Activate() override {}
    void AttachToView(IApplicationView*) override {}
    void SetHostWindow(HWND) override {}
    SIZE GetSize() override
    {
        RECT r{};
        GetWindowRect(window, &r);
        return {r.right - r.left, r.bottom - r.top};
    }
    POINT GetPosition() override
    {
        RECT r{};
        GetWindowRect(window, &r);
        MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&r), 2);
        return {r.left, r.top};
    }
    void MoveTo(int x, int y) override
    {
        SIZE s = GetSize();
        MoveWindow(window, x, y, s.cx, s.cy, TRUE);
    }
    void SetLayoutWidth(int) override {}

    ULONG id;
    std::wstring tag;
    ControlStatus status;
    bool dataSetIcon;
    HWND window;
    LONG parentViewId = -1;
    int updates = 0;
    std::wstring value; // of the last ControlData applied
    int destroyed = 0;
    int readOnlyRefreshes = 0;
    int* deleted = nullptr;
};

} // namespace layouttest
