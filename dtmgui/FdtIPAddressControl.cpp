/*
 * Wraps the system address field as a page control and reports its value as dotted text. Update
 * writes a value from the data into the window, and Commit reads the window and raises the text
 * event, started by Return or by the focus leaving the control. Two strings link the two
 * directions: m_committedValue holds the value as given or committed, m_shownValue what the window
 * made of it. Update blocks events while it runs, so filling the fields commits nothing.
 */
#include "FdtIPAddressControl.h"

#include "BlockEvents.h"
#include "TextDataSetEventImpl.h"
#include "UIHelpers.h"

#include "Conversions.h"
#include "StringUtilities.h"

#include <list>
#include <string>

namespace {
const wchar_t* const kNoAddress = L"0.0.0.0";
}

CFdtIPAddressControl::CFdtIPAddressControl(ULONG controlId, IApplicationView* view, IUIController* controller, bool enableIconTooltip,
                                           bool showDataSetIcon)
    : CFdtControlBase(controlId, view, controller, enableIconTooltip, showDataSetIcon), m_committedValue(kNoAddress),
      m_shownValue(kNoAddress)
{
}

// The windows go first, while the members that subclass the edit fields still exist.
CFdtIPAddressControl::~CFdtIPAddressControl() { DestroyControl(); }

void CFdtIPAddressControl::Create()
{
    // An attached control makes no windows here, and DestroyControl destroys none.
    if (m_attached)
        return;
    CreateLabelAndIcon(0);
    RECT r{FieldX(), 0, FieldX() + m_fieldWidth, m_fieldHeight};
    CWindowImpl::Create(ViewWindow(), r, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_TABSTOP, WS_EX_CLIENTEDGE, m_controlId);
    if (!IsWindow())
        return;
    SetFont(GuiFont(), FALSE);
    // The address window's edit children become FIELD1 to FIELD4 in order.
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        for (CContainedWindow* field : m_fields)
            if (!field->m_hWnd) {
                // SubclassWindow sets the field's m_hWnd, so the next child skips this entry; the
                // break keeps one child from taking several fields. The field's number selects its
                // part of the message map.
                field->SubclassWindow(child);
                break;
            }
}

void CFdtIPAddressControl::DestroyControl()
{
    if (m_attached)
        return;
    DestroyOwnWindows();
    if (IsWindow())
        DestroyWindow();
}

void CFdtIPAddressControl::SetLabel(const _bstr_t& label) { SetWindowTextOf(m_labelWindow, label); }

_bstr_t CFdtIPAddressControl::GetText()
{
    DWORD address = 0;
    if (IsWindow())
        SendMessage(IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address));
    std::wstring text = std::to_wstring(FIRST_IPADDRESS(address)) + L"." + std::to_wstring(SECOND_IPADDRESS(address)) + L"." +
                        std::to_wstring(THIRD_IPADDRESS(address)) + L"." + std::to_wstring(FOURTH_IPADDRESS(address));
    return _bstr_t(text.c_str());
}

void CFdtIPAddressControl::SetText(const _bstr_t& text)
{
    std::list<_bstr_t> parts;
    CStringUtilities::Split(text, parts, L".");
    DWORD address = 0;
    if (parts.size() == 4) {
        try {
            for (const _bstr_t& part : parts)
                address = (address << 8) | CConversions::to_byte(part, 10);
        } catch (...) {
            // Drops the parts already shifted in, so that a bad later part leaves no half-built
            // address.
            address = 0;
        }
    }
    if (IsWindow())
        SendMessage(IPM_SETADDRESS, 0, static_cast<LPARAM>(address));
}

void CFdtIPAddressControl::SetVisible(bool visible)
{
    int show = visible ? SW_SHOW : SW_HIDE;
    for (HWND w : {m_hWnd, m_labelWindow, m_statusIconWindow})
        if (::IsWindow(w))
            ::ShowWindow(w, show);
}

void CFdtIPAddressControl::UpdateReadOnlyState()
{
    // A control created disabled is skipped, so later data cannot enable it.
    if (!m_fixedReadOnly && IsWindow())
        EnableWindow(IsEditable());
}

void CFdtIPAddressControl::Update(IXMLDOMNode* node)
{
    CBlockEvents block(&m_eventsBlocked);
    m_committedValue = kNoAddress;
    m_refreshing = false;
    ApplyAvailable(node);
    ApplySemanticError(node);
    ApplyLabel(node, m_labelWindow);
    ApplyTooltip(node, m_labelWindow);
    ApplyRefreshing(node);
    ApplyModified(node);
    if (node->selectSingleNode(L"./@value"))
        m_committedValue = GetXPathText(node, L"./@value", L"");
    SetText(m_committedValue);
    m_shownValue = GetText();
    m_enabled = ReadBool(node, L"./@enabled", true);
    UpdateReadOnlyState();
    SetVisible(ReadBool(node, L"./@visible", true));
    UpdateStatusIcon();
}

void CFdtIPAddressControl::Commit()
{
    if (!m_controller || m_eventsBlocked)
        return;
    // Both strings are set before the event is raised. If handling the event takes the focus away,
    // OnFieldKillFocus finds no difference and does not commit a second time.
    m_committedValue = GetText();
    m_shownValue = m_committedValue;
    CTextDataSetEventImpl event(m_parentViewId, m_controlId, m_tag, m_committedValue, true, m_showDataSetIcon);
    if (RaiseEvent(event) && event.IsRejected())
        UpdateStatusIcon();
}

LRESULT CFdtIPAddressControl::OnFieldKillFocus(WORD, WORD, HWND, BOOL& bHandled)
{
    // Only leaving the control counts, not moving between its fields.
    HWND focus = ::GetFocus();
    if (GetText() != m_shownValue && !(focus && ::IsChild(m_hWnd, focus))) {
        Commit();
        UpdateStatusIcon();
    }
    // Lets the address window do its own handling of the notification as well.
    bHandled = FALSE;
    return 0;
}

LRESULT CFdtIPAddressControl::OnFieldKeyUp(UINT, WPARAM wParam, LPARAM, BOOL& bHandled)
{
    if (wParam != VK_RETURN) {
        bHandled = FALSE;
        return 0;
    }
    // Return commits even when nothing has changed, unlike a loss of focus.
    Commit();
    UpdateStatusIcon();
    return 0;
}

// bHandled keeps the value true it has on entry, so the message does not reach the edit field.
LRESULT CFdtIPAddressControl::OnFieldPaste(UINT, WPARAM, LPARAM, BOOL&)
{
    // A paste could put any text into a field: the fields take typing only.
    return 0;
}
