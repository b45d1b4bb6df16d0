// The host part of the user-interface control: the frame areas and their
// window layout, binding to and unbinding from the DTM (FDT control
// initialisation, registration at the DTM), the identification and state
// refresh from the DTM's information document, and the entry of the DTM's
// updates. The control object supplies its own IUnknown and window.
#pragma once

#include "ActionArea.h"
#include "DialogMessageHook.h"
#include "FdtSplitterWindow.h"
#include "IdentificationArea.h"
#include "INavigationArea.h"
#include "StatusArea.h"
#include "TextProvider.h"
#include "ToolbarArea.h"
#include "UIController.h"
#include "UIErrorReporter.h"
#include "UpdateUIInfo.h"

#include "platform/com/comptr.h"

#include <deque>
#include <memory>

class IUIEditModel;

class CFdtActiveXImpl {
public:
    // Replays one deferred update.
    static constexpr UINT kReplayUpdateMessage = 0x901F;

    CFdtActiveXImpl();
    virtual ~CFdtActiveXImpl();
    CFdtActiveXImpl(const CFdtActiveXImpl&) = delete;
    CFdtActiveXImpl& operator=(const CFdtActiveXImpl&) = delete;

    virtual void CreateLayout();
    virtual void RefreshIdentification();
    virtual CComPtr<IUnknown> GetControlUnknown() { return nullptr; }
    virtual HWND GetHostWindow() { return nullptr; }

    // IDtmActiveXControl and IUpdateUI of the control object.
    HRESULT Init(BSTR systemTag, BSTR functionCall, IUnknown* dtm, VARIANT_BOOL* result);
    HRESULT PrepareToRelease(VARIANT_BOOL* result);
    HRESULT Update(LONG kind, VARIANT data);

    // A control closed or destroyed while still bound unregisters and lets
    // the DTM go, so neither keeps the other.
    void DetachDtm()
    {
        if (m_dtm)
            Unbind(m_dataSetLocked);
    }
    // The control's last reference went: when that happens while bound, the
    // DTM is tearing down its registration of the control, so it is not
    // called any more; the control only lets it go.
    void ForgetDtm();

    void SetProgId(const _bstr_t& progId) { m_progId = progId; }
    void SetEditModel(IUIEditModel* editModel) { m_editModel = editModel; }

    // The host's message map (map 0); TRUE when it handled the message.
    BOOL ProcessHostMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult);

    // What the tests and the frame look at.
    CUIController& Controller() { return m_controller; }
    CFdtSplitterWindow& Splitter() { return m_splitter; }
    CActionArea& ActionArea() { return m_actionArea; }
    CStatusArea& StatusArea() { return m_statusArea; }
    CIdentificationArea& IdentificationArea() { return m_identificationArea; }
    CToolbarArea& ToolbarArea() { return m_toolbarArea; }
    INavigationArea& NavigationArea() { return *m_navigationArea; }
    bool IsBound() const { return m_dtm != nullptr; }
    bool HoldsDataSetLock() const { return m_dataSetLocked; }
    std::size_t DeferredUpdates() const { return m_updates.size(); }
    // Another navigation area may be handed over before the control's
    // window is made.
    void SetNavigationArea(std::unique_ptr<INavigationArea> area);

private:
    void OnCreate(HWND host);
    void Layout(HWND host);
    void PlaceSplitter(HWND host);
    void OnDestroy();
    void ReplayOne();
    // After a UI event: one replay message per deferred update.
    void ScheduleReplays();
    HRESULT Apply(LONG kind, const VARIANT& data);
    void DetachEditModel();
    // Unregisters from the DTM (its answers are not examined) and lets it go.
    void Unbind(bool releaseLock);

    CComPtr<IUnknown> m_dtm;
    _bstr_t m_systemTag = L"";
    bool m_dataSetLocked = false;
    CFdtSplitterWindow m_splitter;
    std::unique_ptr<INavigationArea> m_navigationArea;
    CStatusArea m_statusArea;
    CIdentificationArea m_identificationArea;
    CActionArea m_actionArea;
    CToolbarArea m_toolbarArea;
    CUIController m_controller;
    _bstr_t m_progId = L"";
    IUIEditModel* m_editModel = nullptr;
    bool m_childrenCreated = false;
    CTextProvider m_textProvider;
    _bstr_t m_functionCall = L"";
    CDialogMessageHook m_hookKey;
    std::deque<std::unique_ptr<UpdateUIInfo>> m_updates;
    // Updates that arrive while the control handles a UI event (the DTM
    // calls back during SetValue or ProcessAction) wait until it is done.
    bool m_deferUpdates = true;
};
