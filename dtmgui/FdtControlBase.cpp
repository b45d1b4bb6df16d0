/*
 * Carries what the field controls share: it reads XML attributes into state flags, turns the flags
 * into a status icon with tooltip, measures and moves the control's windows, and hands events to
 * the controller. ShowStatus looks only at the flags and its arguments, so an update applies the
 * attributes first and calls it last. A refused event becomes the semantic error, which the next
 * ShowStatus displays. Layout works on the window lists that the derived class supplies. View and
 * controller may be null; the steps that need them are then skipped.
 */
#include "FdtControlBase.h"

#include "IApplicationView.h"
#include "IUIController.h"
#include "IconLibrary.h"
#include "UIEventBase.h"
#include "UIHelpers.h"

#include "Conversions.h"

#include "platform/com/comerror.h"

#include <string>

namespace {

void RequireNode(IXMLDOMNode* node)
{
    if (!node)
        _com_issue_error(E_POINTER);
}

// The attribute's text, or null when the node has no such attribute.
bool ReadAttribute(IXMLDOMNode* node, const wchar_t* path, _bstr_t& text)
{
    RequireNode(node);
    // Tells a missing attribute from an empty one: missing returns false and leaves the text
    // untouched, empty returns true. ApplyTooltip, for one, keeps the tooltip in the first case
    // and removes it in the second.
    IXMLDOMNodePtr attribute = node->selectSingleNode(path);
    if (!attribute)
        return false;
    text = GetXPathText(node, path, L"");
    return true;
}

} // namespace

CFdtControlBase::CFdtControlBase(ULONG controlId, IApplicationView* view, IUIController* controller, bool enableIconTooltip,
                                 bool showDataSetIcon)
    : m_view(view), m_controller(controller), m_controlId(controlId), m_tag(L""), m_semanticError(L""),
      m_showDataSetIcon(showDataSetIcon), m_labelWidth(DefaultLabelWidth), m_enableIconTooltip(enableIconTooltip)
{
}

// Destroys no windows; a derived class does that in its own destructor, because virtual calls no
// longer reach it from here. DestroyOwnWindows still uses the view then, so the view must outlive
// the control.
CFdtControlBase::~CFdtControlBase() = default;

bool CFdtControlBase::IsEditable()
{
    // A disabled control is not editable whatever the controller permits; without a controller an
    // enabled one is.
    if (!m_enabled)
        return false;
    return m_controller ? m_controller->IsEditAllowed() : true;
}

void CFdtControlBase::SetStatusIcon(HWND window, HICON icon)
{
    if (::IsWindow(window))
        ::SendMessageW(window, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
}

void CFdtControlBase::SetSemanticError(const _bstr_t& text)
{
    // The flag is kept apart from the text, so an error with empty text still counts: ShowStatus
    // then shows the invalid icon without a tooltip.
    m_hasSemanticError = true;
    m_semanticError = text.length() ? text : _bstr_t(L"");
}

void CFdtControlBase::ClearSemanticError()
{
    m_hasSemanticError = false;
    m_semanticError = L"";
}

void CFdtControlBase::SetLabelLines(int lines)
{
    m_labelLines = lines;
    // Three lines at a text height of 13 give 39. CreateLabelAndIcon reads the height, so this has
    // to be called before it; a label that exists already is not resized.
    if (lines > 1)
        m_labelHeight = lines * GetTextHeight(ViewWindow(), L"(");
}

_bstr_t CFdtControlBase::GetStatusTooltipText(ControlStatus status)
{
    LONG textId = 0;
    switch (status) {
    case ControlStatusRefreshing: textId = 29; break;
    case ControlStatusDataSetValue: textId = 36; break;
    case ControlStatusModified: textId = 30; break;
    case ControlStatusNotAvailable: textId = 28; break;
    // Normal has no text, and ShowStatus takes the text for an invalid control from its validation
    // message or semantic error.
    default: return _bstr_t(L"");
    }
    ITextResource* texts = m_controller ? m_controller->GetTextResource() : nullptr;
    return texts ? texts->GetTextById(textId) : _bstr_t(L"");
}

void CFdtControlBase::UnionWindowRect(HWND window, RECT& bounds)
{
    RECT r;
    if (!::IsWindow(window) || !::GetWindowRect(window, &r))
        return;
    // An empty rectangle means that nothing was gathered yet, so the callers' start at (0, 0) does
    // not stretch the result to the corner of the screen.
    if (::IsRectEmpty(&bounds))
        bounds = r;
    else
        ::UnionRect(&bounds, &bounds, &r);
}

void CFdtControlBase::OffsetWindow(HWND window, int dx, int dy)
{
    if (!::IsWindow(window))
        return;
    RECT r;
    ::GetWindowRect(window, &r);
    POINT topLeft{r.left, r.top};
    HWND parent = ::GetParent(window);
    // GetWindowRect gives screen coordinates, but MoveWindow expects those of the parent's client
    // area for a child window.
    if (parent)
        ::ScreenToClient(parent, &topLeft);
    ::MoveWindow(window, topLeft.x + dx, topLeft.y + dy, r.right - r.left, r.bottom - r.top, TRUE);
}

int CFdtControlBase::MeasureTextWidth(const _bstr_t& text, HFONT font) { return GetTextWidth(ViewWindow(), text, font); }

void CFdtControlBase::SetWindowTextOf(HWND window, const _bstr_t& text)
{
    // A _bstr_t without a string converts to a null pointer, hence the explicit empty text.
    if (::IsWindow(window))
        ::SetWindowTextW(window, text.length() ? static_cast<const wchar_t*>(text) : L"");
}

std::wstring CFdtControlBase::WindowString(HWND window)
{
    if (!::IsWindow(window))
        return std::wstring();
    int length = ::GetWindowTextLengthW(window);
    // One character more than the length, for the terminator that GetWindowTextW writes; it is cut
    // off again below.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    ::GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

_bstr_t CFdtControlBase::WindowTextOf(HWND window) { return _bstr_t(WindowString(window).c_str()); }

void CFdtControlBase::ApplyModified(IXMLDOMNode* node)
{
    _bstr_t text;
    // Only "1" sets the flag, and a missing attribute clears it, so nothing carries over from an
    // earlier update.
    m_modified = ReadAttribute(node, L"./@modified", text) && text == L"1";
}

void CFdtControlBase::ApplyAvailable(IXMLDOMNode* node)
{
    _bstr_t text;
    // Here a missing attribute means available; only "0" says otherwise.
    m_available = !(ReadAttribute(node, L"./@available", text) && text == L"0");
}

void CFdtControlBase::ApplyRefreshing(IXMLDOMNode* node)
{
    _bstr_t text;
    m_refreshing = ReadAttribute(node, L"./@refreshing", text) && text == L"1";
}

void CFdtControlBase::ApplySemanticError(IXMLDOMNode* node)
{
    _bstr_t text;
    if (ReadAttribute(node, L"./@semanticError", text))
        SetSemanticError(text);
    else
        ClearSemanticError();
}

void CFdtControlBase::ApplyHelpContextId(IXMLDOMNode* node)
{
    RequireNode(node);
    // Both a missing attribute and the text "-1" keep the id set before.
    _bstr_t text = GetXPathText(node, L"./@helpContextID", L"-1");
    if (text != L"-1")
        m_helpContextId = CConversions::to_ulong(text, 10);
}

void CFdtControlBase::ApplyLabel(IXMLDOMNode* node, HWND window)
{
    _bstr_t text;
    if (ReadAttribute(node, L"./@label", text))
        SetWindowTextOf(window, text);
}

void CFdtControlBase::ApplyUnit(IXMLDOMNode* node, HWND window)
{
    _bstr_t text;
    if (ReadAttribute(node, L"./@unit", text))
        SetWindowTextOf(window, text);
}

void CFdtControlBase::ApplyTooltip(IXMLDOMNode* node, HWND window)
{
    _bstr_t text;
    if (!ReadAttribute(node, L"./@tooltip", text) || !m_view)
        return;
    if (text.length())
        m_view->SetTooltip(window, text);
    else
        m_view->RemoveTooltip(window);
}

bool CFdtControlBase::ReadBool(IXMLDOMNode* node, const wchar_t* path, bool absent)
{
    _bstr_t text;
    if (!ReadAttribute(node, path, text))
        return absent;
    return CConversions::to_bool(text);
}

// Hidden windows count as well, because they still have a rectangle.
SIZE CFdtControlBase::GetSize()
{
    RECT bounds{0, 0, 0, 0};
    for (HWND w : BoundingWindows())
        UnionWindowRect(w, bounds);
    return SIZE{bounds.right - bounds.left, bounds.bottom - bounds.top};
}

POINT CFdtControlBase::GetPosition()
{
    RECT bounds{0, 0, 0, 0};
    for (HWND w : BoundingWindows())
        UnionWindowRect(w, bounds);
    POINT topLeft{bounds.left, bounds.top};
    if (::IsRectEmpty(&bounds))
        return POINT{0, 0};
    ::ScreenToClient(ViewWindow(), &topLeft);
    return topLeft;
}

void CFdtControlBase::MoveTo(int x, int y)
{
    // Every window is shifted by the same distance, which keeps the gaps between them. Going from
    // (10, 20) to (15, 50) adds 5 and 30 to each.
    POINT now = GetPosition();
    for (HWND w : MovedWindows())
        OffsetWindow(w, x - now.x, y - now.y);
}

HWND CFdtControlBase::ViewWindow() const { return m_view ? m_view->GetWindow() : nullptr; }

HFONT CFdtControlBase::GuiFont() const { return static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT)); }

HWND CFdtControlBase::CreateStatic(const _bstr_t& text, DWORD style, int x, int y, int width, int height)
{
    // Without a view the parent is null, a WS_CHILD window cannot be created, and the result is
    // null.
    HWND window = ::CreateWindowExW(0, L"Static", text.length() ? static_cast<const wchar_t*>(text) : L"", WS_CHILD | style, x, y,
                                    width, height, ViewWindow(), nullptr, nullptr, nullptr);
    if (window)
        ::SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(GuiFont()), FALSE);
    return window;
}

void CFdtControlBase::CreateLabelAndIcon(DWORD labelStyle)
{
    // SS_NOTIFY lets a static window receive mouse messages, which a tooltip on it depends on.
    m_labelWindow = CreateStatic(L"", WS_VISIBLE | SS_NOTIFY | labelStyle, 0, 0, m_labelWidth, m_labelHeight);
    m_statusIconWindow = CreateStatic(L"", WS_VISIBLE | SS_NOTIFY | SS_ICON, m_gapBeforeIcon + m_labelWidth, 0, 16, 16);
    SetStatusIcon(m_statusIconWindow, GetIconById(kIconNormal));
}

void CFdtControlBase::DestroyOwnWindows()
{
    for (HWND* w : {&m_labelWindow, &m_statusIconWindow, &m_unitWindow}) {
        // The tooltip is removed while the handle is still valid, and only if the view's window
        // exists.
        if (::IsWindow(*w) && m_view && ::IsWindow(ViewWindow()))
            m_view->RemoveTooltip(*w);
        if (::IsWindow(*w))
            ::DestroyWindow(*w);
        // A cleared handle makes a second call, such as the one from a destructor, pass over this
        // window.
        if (!::IsWindow(*w))
            *w = nullptr;
    }
}

void CFdtControlBase::ShowStatus(bool validationFailed, const _bstr_t& validationMessage)
{
    _bstr_t tooltip(L"");
    int icon = kIconNormal;
    ControlStatus status = ControlStatusNormal;
    // The order of the tests is the ranking: a control both modified and refreshing shows the
    // modified icon.
    if (!m_available) {
        icon = kIconNotAvailable, status = ControlStatusNotAvailable;
    } else if (validationFailed) {
        icon = kIconInvalid, status = ControlStatusInvalid, tooltip = validationMessage;
    } else if (m_hasSemanticError) {
        icon = kIconInvalid, status = ControlStatusInvalid, tooltip = m_semanticError;
    } else if (m_modified) {
        icon = kIconModified, status = ControlStatusModified;
    } else if (m_showDataSetIcon) {
        icon = kIconDataSetValue, status = ControlStatusDataSetValue;
    } else if (m_refreshing) {
        icon = kIconRefreshing, status = ControlStatusRefreshing;
    }
    // The switch m_enableIconTooltip governs only these fixed texts; the message of an invalid
    // control is shown regardless.
    if (m_enableIconTooltip && status != ControlStatusNormal && status != ControlStatusInvalid)
        tooltip = GetStatusTooltipText(status);
    SetStatusIcon(m_statusIconWindow, GetIconById(icon));
    if (m_view && ::IsWindow(m_statusIconWindow)) {
        if (tooltip.length())
            m_view->SetTooltip(m_statusIconWindow, tooltip);
        else
            m_view->RemoveTooltip(m_statusIconWindow);
    }
    if (status != m_status) {
        // Stored before the view is told, so that a view asking GetStatus in reply gets the new
        // status.
        m_status = status;
        if (m_view)
            m_view->RefreshState(m_controlId);
    }
}

bool CFdtControlBase::RaiseEvent(CUIEventBase& event)
{
    if (!m_controller || m_eventsBlocked)
        return false;
    m_controller->HandleEvent(event);
    // The controller answers through the event object itself. A refusal still returns true, and an
    // accepted event does not clear an earlier error.
    if (event.IsRejected())
        SetSemanticError(event.GetMessage());
    return true;
}

void CFdtControlBase::TipWhenCut(HWND field, const _bstr_t& text, int room)
{
    if (!m_view || !::IsWindow(field))
        return;
    const auto font = reinterpret_cast<HFONT>(::SendMessageW(field, WM_GETFONT, 0, 0));
    // Measured in the field's own font; a text exactly as wide as the room counts as fitting.
    if (text.length() && GetTextWidth(field, text, font) > room)
        m_view->SetTooltip(field, text);
    else
        m_view->RemoveTooltip(field);
}
