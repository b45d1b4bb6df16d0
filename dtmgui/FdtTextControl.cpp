/*
 * Connects an edit field with a validator and the controller. Typing only validates and refreshes
 * the status; Return or losing the focus also commits, which raises an event if the edit window's
 * modify flag is set. In the other direction Update applies a data node while m_eventsBlocked
 * keeps OnChange and Commit quiet, and refreshes the status itself at the end. With m_attached
 * set, both creation and destruction of the windows are skipped.
 */
#include "FdtTextControl.h"

#include "BlockEvents.h"
#include "IApplicationView.h"
#include "IUIController.h"
#include "TextDataSetEventImpl.h"
#include "UIHelpers.h"
#include "ValidatorFactory.h"

#include "Conversions.h"

#include <algorithm>
#include <string>

CFdtTextControl::CFdtTextControl(ULONG controlId, IApplicationView* view, IUIController* controller, bool enableIconTooltip,
                                 bool showDataSetIcon)
    : CFdtControlBase(controlId, view, controller, enableIconTooltip, showDataSetIcon), m_validationMessage(L"")
{
}

CFdtTextControl::~CFdtTextControl()
{
    DestroyControl();
    // The control owns its validator; SetValidator deletes the one it replaces.
    delete m_validator;
}

void CFdtTextControl::Create()
{
    if (m_attached)
        return;
    CreateLabelAndIcon(WS_CLIPCHILDREN);
    // Auto width only widens the field: 10 characters with a W of 8 pixels ask for 10 * 8 + 6 =
    // 86, and a larger m_fieldWidth stays. The length and the flag must be set before Create to
    // count here.
    if (m_autoWidth && m_stringLength >= 0)
        m_fieldWidth = std::max(m_fieldWidth, m_stringLength * GetTextWidth(ViewWindow(), L"W", GuiFont()) + 6);
    RECT field{FieldX(), 0, FieldX() + m_fieldWidth, m_fieldHeight};
    CWindowImpl::Create(ViewWindow(), field, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_TABSTOP | ES_AUTOHSCROLL,
                        WS_EX_CLIENTEDGE, m_controlId);
    if (m_hWnd) {
        SetFont(GuiFont(), FALSE);
        // Applies a length that was set before the window existed; -1 means none was given.
        if (m_stringLength >= 0)
            SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(m_stringLength), 0);
        ::SetWindowContextHelpId(m_hWnd, m_helpContextId);
    }
    int unitX = FieldX() + m_fieldWidth + m_gapBeforeUnit;
    m_unitWindow = CreateStatic(L"", WS_VISIBLE | WS_CLIPCHILDREN, unitX, 0, m_unitWidth, m_unitHeight);
}

void CFdtTextControl::DestroyControl()
{
    if (m_attached)
        return;
    DestroyOwnWindows();
    if (IsWindow())
        DestroyWindow();
}

void CFdtTextControl::SetLabel(const _bstr_t& label) { SetWindowTextOf(m_labelWindow, label); }

void CFdtTextControl::SetUnit(const _bstr_t& unit) { SetWindowTextOf(m_unitWindow, unit); }

void CFdtTextControl::SetValidator(IValidator* validator)
{
    // Passing the current validator again must not delete it, or m_validator would point to freed
    // memory.
    if (validator == m_validator)
        return;
    delete m_validator;
    m_validator = validator;
}

void CFdtTextControl::SetStringLength(int length)
{
    if (length < 0)
        return;
    m_stringLength = length;
    if (!IsWindow())
        return;
    SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(length), 0);
    // EM_LIMITTEXT restricts typing but leaves existing text alone, so that is cut by hand:
    // "ABCDEF" with length 4 becomes "ABCD".
    std::wstring text = WindowString(m_hWnd);
    if (text.size() > static_cast<std::size_t>(length)) {
        text.resize(static_cast<std::size_t>(length));
        ::SetWindowTextW(m_hWnd, text.c_str());
        SendMessage(EM_SETSEL, static_cast<WPARAM>(length), length);
        SendMessage(EM_SCROLLCARET, 0, 0);
    }
}

void CFdtTextControl::SetPasswordMode()
{
    if (!IsWindow())
        return;
    // IsPassword reads this style bit, and Update relies on it to keep a typed password.
    if (!(GetStyle() & ES_PASSWORD))
        ModifyStyle(0, ES_PASSWORD);
    SendMessage(EM_SETPASSWORDCHAR, L'*', 0);
}

void CFdtTextControl::Show(bool visible)
{
    int show = visible ? SW_SHOW : SW_HIDE;
    if (IsWindow())
        ShowWindow(show);
    // Label, unit and icon are windows of their own and would stay visible if only the field were
    // hidden.
    for (HWND w : {m_labelWindow, m_unitWindow, m_statusIconWindow})
        if (::IsWindow(w))
            ::ShowWindow(w, show);
}

bool CFdtTextControl::IsValid()
{
    if (!m_validator)
        return true;
    _variant_t text(WindowTextOf(m_hWnd));
    bool valid = m_validator->Validate(text);
    m_validationMessage = valid ? _bstr_t(L"") : m_validator->GetErrorMessage();
    return valid;
}

void CFdtTextControl::UpdateStatusDisplay()
{
    bool valid = IsValid();
    ShowStatus(!valid, m_validationMessage);
}

void CFdtTextControl::UpdateReadOnlyState()
{
    // With m_fixedReadOnly set, the edit window keeps its present state whatever IsEditable says.
    if (!m_fixedReadOnly && IsWindow())
        SendMessage(EM_SETREADONLY, IsEditable() ? FALSE : TRUE, 0);
}

void CFdtTextControl::Commit()
{
    // The modify flag keeps unchanged text from raising events: Return followed by a loss of focus
    // commits once.
    if (!m_controller || m_eventsBlocked || !IsWindow() || !SendMessage(EM_GETMODIFY, 0, 0))
        return;
    _bstr_t text = WindowTextOf(m_hWnd);
    // Cleared before the event is raised, so that a nested Commit, for instance from a focus
    // change while the event is handled, returns at once.
    SendMessage(EM_SETMODIFY, FALSE, 0);
    // An invalid text is handed over as well, with the result of IsValid beside it.
    CTextDataSetEventImpl event(m_parentViewId, m_controlId, m_tag, text, IsValid(), m_showDataSetIcon);
    if (RaiseEvent(event) && event.IsRejected())
        UpdateStatusDisplay();
}

void CFdtTextControl::Update(IXMLDOMNode* node)
{
    try {
        CBlockEvents block(&m_eventsBlocked);
        m_refreshing = false;
        ITextResource* texts = m_controller ? m_controller->GetTextResource() : nullptr;
        void* fallback = m_controller ? m_controller->GetValidatorArgument() : nullptr;
        // The field takes ownership of the new validator. It has to be in place before the status
        // is computed below, so that the new value is checked by the new rules.
        SetValidator(CValidatorFactory::GetInstance().CreateValidator(node, texts, fallback));
        ApplyAvailable(node);
        if (IXMLDOMNodePtr value = node->selectSingleNode(L"./@value")) {
            const _bstr_t text = GetXPathText(node, L"./@value", L"");
            // The DTM never sends a password back: while the one typed here
            // waits for the page to be applied (the data says modified), the
            // field keeps it, masked; an applied or dropped one is emptied.
            const bool typed = node->selectSingleNode(L"./@modified") && GetXPathText(node, L"./@modified", L"") == _bstr_t(L"1");
            if (!(IsPassword() && !text.length() && typed)) {
                SetWindowTextOf(m_hWnd, text);
                // A value from the DTM is no user edit; with the flag cleared, Commit does not
                // send it back.
                SendMessage(EM_SETMODIFY, FALSE, 0);
            }
        }
        ApplySemanticError(node);
        ApplyUnit(node, m_unitWindow);
        ApplyLabel(node, m_labelWindow);
        ApplyTooltip(node, m_labelWindow);
        ApplyRefreshing(node);
        m_enabled = ReadBool(node, L"./@enabled", true);
        UpdateReadOnlyState();
        ApplyModified(node);
        // Comes after the value so that a text longer than the new limit is cut.
        if (IXMLDOMNodePtr length = node->selectSingleNode(L"./@stringLength"))
            SetStringLength(CConversions::to_long(GetXPathText(node, L"./@stringLength", L""), 10));
        Show(ReadBool(node, L"./@visible", true));
        ApplyHelpContextId(node);
        if (IsWindow())
            ::SetWindowContextHelpId(m_hWnd, m_helpContextId);
        // OnChange was blocked while the text was set, so the status is brought up to date here,
        // once value and length are final.
        UpdateStatusDisplay();
    } catch (...) {
        // A value that does not convert ends this update; what was applied stays.
    }
}

LRESULT CFdtTextControl::OnKeyUp(UINT, WPARAM wParam, LPARAM, BOOL&)
{
    if (wParam == VK_RETURN) {
        Commit();
        UpdateStatusDisplay();
    }
    return 0;
}

LRESULT CFdtTextControl::OnKillFocus(UINT, WPARAM, LPARAM, BOOL& bHandled)
{
    Commit();
    UpdateStatusDisplay();
    // The edit window must still get WM_KILLFOCUS itself to remove its caret.
    bHandled = FALSE;
    return 0;
}

LRESULT CFdtTextControl::OnChange(WORD, WORD, HWND, BOOL&)
{
    // Setting the window text from code raises EN_CHANGE too; during Update the validation waits
    // for its last step.
    if (!m_eventsBlocked)
        UpdateStatusDisplay();
    return 0;
}
