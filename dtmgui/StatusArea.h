// The status bar at the bottom edge of the control: connection state,
// communication activity, data source, data-set difference, modification
// state, direct mode, diagnosis state, user level, a progress bar and a
// message text, each in a pane of its own. It takes the DTM's global-state
// update itself; a click on the diagnosis icon raises a status-area event.
#pragma once

#include "IInternalUpdateUI.h"
#include "IStatusArea.h"
#include "IWindowVisibility.h"

#include "platform/ui/atlui.h"

class ITextResource;
class IUIController;

class CStatusArea : public IInternalUpdateUI, public IStatusArea, public CMessageMap, public IWindowVisibility {
public:
    static constexpr UINT kStatusBarId = 0xE801;
    static constexpr UINT_PTR kBlinkTimer = 65001;
    static constexpr UINT kBlinkMilliseconds = 100;
    static constexpr int kPaneCount = 10;
    enum Pane { kConnection, kActivity, kDataSource, kDataSet, kModification, kDirectMode, kDiagnosis, kUserLevel, kProgress, kMessage };
    static constexpr LONG kNoDiagnosis = 6;

    CStatusArea();
    ~CStatusArea() override;

    BEGIN_MSG_MAP(CStatusArea)
        ALT_MSG_MAP(1)
        MESSAGE_HANDLER(WM_TIMER, OnTimer)
        MESSAGE_HANDLER(WM_MOUSEMOVE, OnMouseMove)
        MESSAGE_HANDLER(WM_SETCURSOR, OnSetCursor)
        MESSAGE_HANDLER(OCM_NOTIFY, OnClick)
    END_MSG_MAP()

    // Made by the host as a child of the control window.
    HWND Create(HWND parent);
    HWND GetWindow() const { return m_statusBar.m_hWnd; }
    int GetHeight() const;
    // Moves the bar and keeps the progress bar in pane 8.
    void Move(int x, int y, int width, int height, bool repaint);
    void SetTextResource(ITextResource* texts) { m_texts = texts; }
    void SetEventSink(IUIController* sink) { m_sink = sink; }
    void SetUserLevelText(const _bstr_t& level);
    void SetDataSetStateText(const _bstr_t& state);

    // IStatusArea
    void SetMessageText(const _bstr_t& text) override;
    void SetConnectionState(LONG code) override;
    void SetDataSetState(LONG code) override;
    void SetDataSource(LONG code) override;
    void SetDiagnosisState(LONG code) override;
    void EnableDiagnosisClick(bool enable) override { m_diagnosisClick = enable; }
    void SetCommunicating(bool communicating) override;
    void Reserved(LONG) override {}
    void SetDirectMode(bool on) override;
    void SetModificationState(LONG code) override;
    void SetUserLevel(LONG code) override;
    void ShowProgress(bool show) override;
    void HideDataSetState() override;
    void SetProgressRange(SHORT minimum, SHORT maximum) override;
    LONG SetProgressPos(LONG position) override;
    LONG DeltaProgressPos(LONG increment) override;
    LONG SetProgressStep(LONG step) override;

    // IWindowVisibility
    void SetVisible(bool visible) override;
    bool IsVisible() const override { return m_visible; }

    // IInternalUpdateUI: the DTM's global state (kind 1).
    void OnUpdateUI(LONG kind, const _bstr_t& text) override;

    // What a pane shows (for tests and the picture dump).
    std::wstring PaneText(int pane) const;
    std::wstring PaneTip(int pane) const;
    HICON PaneIcon(int pane) const;
    LONG DiagnosisCode() const { return m_diagnosis; }
    HWND GetProgressWindow() const { return m_progress; }

private:
    LRESULT OnTimer(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnMouseMove(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSetCursor(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnClick(UINT, WPARAM, LPARAM, BOOL&);
    // Empties a pane (text, tooltip, icon) and fills it.
    void SetPane(int pane, int iconId, LONG textId, bool textInPane);
    void ClearPane(int pane);
    std::wstring TextById(LONG id) const;
    bool OverDiagnosisPane(POINT client) const;

    mutable CContainedWindow m_statusBar;
    HWND m_progress = nullptr;
    ITextResource* m_texts = nullptr;
    IUIController* m_sink = nullptr;
    bool m_visible = true;
    LONG m_diagnosis = kNoDiagnosis;
    bool m_diagnosisClick = true;
    bool m_evaluateDataSetState = true;
    int m_activityIcon = 0;
};
