// The base of every field control of a generated page: identity, the state
// the DTM pushes in ControlData elements, the status icon beside the field
// with its tooltip, and the layout of the control's windows.
#pragma once

#include "ControlStatus.h"
#include "IFdtControl.h"
#include "ILayoutItem.h"

#include "platform/ui/wingdi.h"

#include <string>
#include <vector>

class CUIEventBase;
class IUIController;

// Icon ids of the status display.
constexpr int kIconNormal = 34;
constexpr int kIconRefreshing = 16;
constexpr int kIconDataSetValue = 6;
constexpr int kIconModified = 31;
constexpr int kIconInvalid = 30;
constexpr int kIconNotAvailable = 29;

class CFdtControlBase : public IFdtControl, public ILayoutItem {
public:
    // Controls without a status icon pass false for both flags.
    CFdtControlBase(ULONG controlId, IApplicationView* view, IUIController* controller, bool enableIconTooltip, bool showDataSetIcon);
    ~CFdtControlBase() override;
    CFdtControlBase(const CFdtControlBase&) = delete;
    CFdtControlBase& operator=(const CFdtControlBase&) = delete;

    ULONG GetControlId() override { return m_controlId; }
    _bstr_t GetTag() override { return m_tag; }
    void SetParentViewId(LONG viewId) override { m_parentViewId = viewId; }
    void Update(IXMLDOMNode* controlData) override {}
    ControlStatus GetStatus() override { return m_status; }
    bool GetShowInstanceDatasetIcon() override { return m_showDataSetIcon; }
    void SetShowInstanceDatasetIcon(bool show) override { m_showDataSetIcon = show; }
    bool NeedsActivation() override { return false; }
    void Activate() override {}
    void AttachToView(IApplicationView* view) override {}
    void SetHostWindow(HWND host) override {}
    // False when the control is disabled, else the controller's permission.
    virtual bool IsEditable();
    virtual void OnHook() {}
    // STM_SETICON with the icon, when the handle is a window.
    virtual void SetStatusIcon(HWND window, HICON icon);

    // The bounding rectangle of the windows that BoundingWindows names.
    SIZE GetSize() override;
    POINT GetPosition() override;
    void MoveTo(int x, int y) override;
    void SetLayoutWidth(int width) override { m_layoutWidth = width; }

    void SetSemanticError(const _bstr_t& text);
    void ClearSemanticError();
    bool HasSemanticError() const { return m_hasSemanticError; }
    _bstr_t GetSemanticError() const { return m_semanticError; }
    void SetTag(const _bstr_t& tag) { m_tag = tag; }
    void SetControlWidth(int width) { m_fieldWidth = width; }
    void SetControlHeight(int height) { m_fieldHeight = height; }
    void SetHelpContextId(ULONG id) { m_helpContextId = id; }
    ULONG GetHelpContextId() const { return m_helpContextId; }
    void SetFixedReadOnly(bool fixed) { m_fixedReadOnly = fixed; }
    bool IsFixedReadOnly() const { return m_fixedReadOnly; }
    void SetAttached(bool attached) { m_attached = attached; }
    bool IsAttached() const { return m_attached; }
    bool IsEnabled() const { return m_enabled; }
    bool IsAvailable() const { return m_available; }
    bool IsDataModified() const { return m_modified; }
    bool IsRefreshing() const { return m_refreshing; }
    int GetLabelHeight() const { return m_labelHeight; }
    int GetFieldWidth() const { return m_fieldWidth; }
    int GetFieldHeight() const { return m_fieldHeight; }
    LONG GetParentViewId() const { return m_parentViewId; }
    HWND GetLabelWindow() const { return m_labelWindow; }
    HWND GetStatusIconWindow() const { return m_statusIconWindow; }
    HWND GetUnitWindow() const { return m_unitWindow; }
    // More than one line: the label height becomes n times the height of "(".
    void SetLabelLines(int lines);
    // The tooltip text of statuses 1, 2, 3 and 5; empty for the others.
    _bstr_t GetStatusTooltipText(ControlStatus status);

    // Window utilities; handles that are not windows are skipped.
    static void UnionWindowRect(HWND window, RECT& bounds);
    static void OffsetWindow(HWND window, int dx, int dy);
    int MeasureTextWidth(const _bstr_t& text, HFONT font);
    static void SetWindowTextOf(HWND window, const _bstr_t& text);
    static _bstr_t WindowTextOf(HWND window);
    static std::wstring WindowString(HWND window);

    // ControlData readers; each throws E_POINTER without a node.
    void ApplyModified(IXMLDOMNode* node);
    void ApplyAvailable(IXMLDOMNode* node);
    void ApplyRefreshing(IXMLDOMNode* node);
    void ApplySemanticError(IXMLDOMNode* node);
    void ApplyHelpContextId(IXMLDOMNode* node);
    void ApplyLabel(IXMLDOMNode* node, HWND window);
    void ApplyUnit(IXMLDOMNode* node, HWND window);
    void ApplyTooltip(IXMLDOMNode* node, HWND window);
    // The boolean text of an attribute ("1" or "true"), or the default
    // when it is absent; throws for any other text.
    static bool ReadBool(IXMLDOMNode* node, const wchar_t* path, bool absent);

protected:
    // The windows whose rectangle is the control's; MovedWindows (all of
    // them unless a control says otherwise) move with MoveTo.
    virtual std::vector<HWND> BoundingWindows() = 0;
    virtual std::vector<HWND> MovedWindows() { return BoundingWindows(); }

    HWND ViewWindow() const;
    HFONT GuiFont() const;
    // A "STATIC" child of the view window in the GUI font.
    HWND CreateStatic(const _bstr_t& text, DWORD style, int x, int y, int width, int height);
    // The label at (0, 0) and the status icon beside it, showing the
    // normal icon.
    void CreateLabelAndIcon(DWORD labelStyle);
    // x of the field right of the label and the icon.
    int FieldX() const { return m_labelWidth + m_gapBeforeIcon + 16 + m_gapAfterIcon; }
    void DestroyOwnWindows();

    // The status display: the first that holds of not available, failed
    // validation, semantic error, modified, data-set value, refreshing;
    // the tooltip goes to the status-icon window, a changed status to the
    // view.
    void ShowStatus(bool validationFailed, const _bstr_t& validationMessage);

    // Hands the event to the controller unless there is none or events are
    // blocked; a refusal becomes the semantic error. True when raised.
    bool RaiseEvent(CUIEventBase& event);

    // A field keeps the width its layout gives it: a value wider than the
    // room the field has for it gets its whole text as the field's
    // tooltip, so that it can still be read; a value that fits has none.
    void TipWhenCut(HWND field, const _bstr_t& text, int room);

    IApplicationView* m_view;
    IUIController* m_controller;
    ULONG m_controlId;
    LONG m_parentViewId = 0;
    _bstr_t m_tag;
    bool m_hasSemanticError = false;
    _bstr_t m_semanticError;
    bool m_modified = false;
    bool m_available = true;
    bool m_attached = false;
    bool m_refreshing = false;
    bool m_showDataSetIcon;
    bool m_enabled = true;
    bool m_fixedReadOnly = false;
    int m_labelWidth;
    int m_labelHeight = 32;
    int m_gapBeforeIcon = 0;
    int m_gapAfterIcon = 10;
    int m_fieldWidth = 150;
    int m_fieldHeight = 24;
    int m_gapBeforeUnit = 10;
    int m_unitWidth = 50;
    int m_unitHeight = 24;
    int m_labelLines = 1;
    ControlStatus m_status = ControlStatusNormal;
    bool m_enableIconTooltip;
    ULONG m_helpContextId = 0;
    int m_layoutWidth = 0;
    bool m_eventsBlocked = false;
    HWND m_labelWindow = nullptr;
    HWND m_statusIconWindow = nullptr;
    HWND m_unitWindow = nullptr;
};
