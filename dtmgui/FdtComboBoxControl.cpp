/*
 * Shows a collection of tagged choices in a native drop-down list and keeps the two in step by
 * index. Update brings state in from XML with events blocked; a pick by the user comes back
 * through OnSelChange, which records the index and raises the event. Create makes an empty list,
 * so choices are to be set after it. Whenever the list or the selection changes,
 * ShowSelectionWhole decides anew whether the field needs a tooltip.
 */
#include "FdtComboBoxControl.h"

#include "BlockEvents.h"
#include "ComboBoxSetEventImpl.h"
#include "UIHelpers.h"

#include <algorithm>

CFdtComboBoxControl::CFdtComboBoxControl(ULONG controlId, IApplicationView* view, IUIController* controller, bool enableIconTooltip,
                                         bool showDataSetIcon)
    : CFdtControlBase(controlId, view, controller, enableIconTooltip, showDataSetIcon)
{
}

CFdtComboBoxControl::~CFdtComboBoxControl() { DestroyControl(); }

CChoiceCollection CFdtComboBoxControl::ReadChoices(IXMLDOMNode* node, const wchar_t* path)
{
    CChoiceCollection choices;
    IXMLDOMNodeListPtr list = node->selectNodes(path);
    for (LONG i = 0; list && i < list->Getlength(); ++i) {
        IXMLDOMNodePtr choice = list->Getitem(i);
        choices.Add(CChoice(GetXPathText(choice, L"./@caption", L""), GetXPathText(choice, L"./@tag", L""), 0));
    }
    return choices;
}

void CFdtComboBoxControl::Create()
{
    CreateLabelAndIcon(0);
    RECT r{FieldX(), 0, FieldX() + m_fieldWidth, m_fieldHeight};
    CWindowImpl::Create(ViewWindow(), r, L"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST, WS_EX_CLIENTEDGE,
                        m_controlId);
    if (IsWindow())
        SetFont(GuiFont(), FALSE);
    int unitX = FieldX() + m_fieldWidth + m_gapBeforeUnit;
    m_unitWindow = CreateStatic(L"", WS_VISIBLE, unitX, 0, m_unitWidth, m_unitHeight);
}

void CFdtComboBoxControl::DestroyControl()
{
    DestroyOwnWindows();
    if (IsWindow())
        DestroyWindow();
}

void CFdtComboBoxControl::SetLabel(const _bstr_t& label) { SetWindowTextOf(m_labelWindow, label); }

void CFdtComboBoxControl::SetChoices(const CChoiceCollection& choices)
{
    m_choices.Assign(choices);
    FillList();
}

void CFdtComboBoxControl::FillList()
{
    ++m_fillCount;
    if (!IsWindow())
        return;
    SendMessage(CB_RESETCONTENT, 0, 0);
    // The open list shows every choice whole, however narrow the field.
    int widest = 0;
    // Entries are appended in the order of m_choices and the window style has no CBS_SORT, so a
    // list index is also an index into m_choices. OnSelChange and ShowSelectionWhole rely on that.
    for (LONG i = 0; i < m_choices.GetCount(); ++i) {
        _bstr_t caption = m_choices.GetAt(i).GetCaption();
        SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(caption.length() ? static_cast<const wchar_t*>(caption) : L""));
        widest = std::max(widest, GetTextWidth(m_hWnd, caption, GetFont()));
    }
    // A widest caption of 200 pixels and a scroll bar of 17 ask for 200 + 8 + 17 = 225.
    SendMessage(CB_SETDROPPEDWIDTH, static_cast<WPARAM>(widest + kListMargins + ::GetSystemMetrics(SM_CXVSCROLL)), 0);
    ShowSelectionWhole();
}

void CFdtComboBoxControl::ShowSelectionWhole()
{
    if (!IsWindow())
        return;
    const LONG index = static_cast<LONG>(SendMessage(CB_GETCURSEL, 0, 0));
    RECT client{};
    GetClientRect(&client);
    // With a client width of 146 and a button of 17, the text has 146 - 17 - 7 = 122 pixels. No
    // selection passes an empty text, which removes the tooltip.
    TipWhenCut(m_hWnd, index >= 0 ? m_choices.GetAt(index).GetCaption() : _bstr_t(L""),
               client.right - ::GetSystemMetrics(SM_CXVSCROLL) - kFieldMargins);
}

void CFdtComboBoxControl::SetVisible(bool visible)
{
    int show = visible ? SW_SHOW : SW_HIDE;
    for (HWND w : {m_hWnd, m_labelWindow, m_statusIconWindow, m_unitWindow})
        if (::IsWindow(w))
            ::ShowWindow(w, show);
}

void CFdtComboBoxControl::UpdateReadOnlyState()
{
    if (!m_fixedReadOnly && IsWindow())
        EnableWindow(IsEditable());
}

void CFdtComboBoxControl::Update(IXMLDOMNode* node)
{
    // Keeps OnSelChange and RaiseEvent from reporting anything as a user's pick while the state is
    // being applied.
    CBlockEvents block(&m_eventsBlocked);
    m_refreshing = false;
    if (node->selectSingleNode(L".//ChoiceCollection")) {
        CChoiceCollection offered = ReadChoices(node, L".//ChoiceCollection//Choice");
        // An unchanged collection is not filled again, so a mere state update does not empty the
        // list.
        if (offered != m_choices) {
            m_choices.Assign(offered);
            FillList();
        }
    }
    _bstr_t available;
    if (node->selectSingleNode(L"./@available") && GetXPathText(node, L"./@available", L"") == L"0")
        SendMessage(CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    ApplyAvailable(node);
    LONG index = -1;
    if (node->selectSingleNode(L"./@value"))
        index = m_choices.FindByTag(GetXPathText(node, L"./@value", L""));
    else
        m_choices.SetSelectedIndex(-1);
    // Has to follow any refill, because CB_RESETCONTENT drops the selection. Without a value
    // attribute the index is still -1, which clears the field.
    SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    ShowSelectionWhole();
    ApplySemanticError(node);
    ApplyTooltip(node, m_labelWindow);
    ApplyUnit(node, m_unitWindow);
    ApplyLabel(node, m_labelWindow);
    ApplyRefreshing(node);
    m_enabled = ReadBool(node, L"./@enabled", true);
    UpdateReadOnlyState();
    SetVisible(ReadBool(node, L"./@visible", true));
    ApplyModified(node);
    // Comes last, as the icon is chosen from the flags set above.
    UpdateStatusIcon();
}

LRESULT CFdtComboBoxControl::OnSelChange(WORD, WORD, HWND, BOOL&)
{
    if (m_controller) {
        if (m_eventsBlocked)
            return 0;
        LONG index = static_cast<LONG>(SendMessage(CB_GETCURSEL, 0, 0));
        m_choices.SetSelectedIndex(index);
        CComboBoxSetEventImpl event(m_parentViewId, m_controlId, m_tag, m_choices.GetAt(index), index, m_showDataSetIcon, m_stepping);
        RaiseEvent(event);
    }
    // Runs after the event, so that a refusal, stored by RaiseEvent as the semantic error, shows
    // at once.
    if (!m_eventsBlocked)
        UpdateStatusIcon();
    ShowSelectionWhole();
    return 0;
}

LRESULT CFdtComboBoxControl::OnStepInput(UINT message, WPARAM wParam, LPARAM lParam, BOOL&)
{
    // The arrows, Home, End and the page keys step, as do a typed letter
    // and the wheel; Enter, Tab and F4 make the choice of an open list.
    bool steps = message != WM_KEYDOWN;
    for (WPARAM key : {VK_UP, VK_DOWN, VK_LEFT, VK_RIGHT, VK_HOME, VK_END, VK_PRIOR, VK_NEXT})
        steps = steps || wParam == key;
    // The list reports a changed selection while DefWindowProc is still running, so OnSelChange
    // sees m_stepping as set here. The former value is put back afterwards, which also holds for
    // nested input.
    const bool before = m_stepping;
    m_stepping = steps;
    const LRESULT result = DefWindowProc(message, wParam, lParam);
    m_stepping = before;
    return result;
}

LRESULT CFdtComboBoxControl::OnDropDown(WORD, WORD, HWND, BOOL&)
{
    RECT r;
    GetWindowRect(&r);
    int fieldHeight = r.bottom - r.top;
    // For a combo box the height set here is that of the field and the open list together; the
    // field itself keeps its height. A field of 24 pixels gives 24 * 7 = 168.
    SetWindowPos(nullptr, 0, 0, r.right - r.left, fieldHeight * m_dropDownFactor, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return 0;
}
