/*
 * Presents a list of choices as a group of radio buttons laid out in rows or columns. SetLayout
 * and SetChoices must come before Create, which makes one button with a separate caption window
 * for each choice. The choice collection holds the current selection: Update changes it from the
 * data and UpdateChecks copies it to the buttons, while a user's click arrives in
 * OnOptionSelected, which stores it and raises the event. Buttons and choices are matched by tag.
 */
#include "FdtOptionControl.h"

#include "BlockEvents.h"
#include "OptionSetEventImpl.h"
#include "UIHelpers.h"

CFdtOptionControl::CFdtOptionControl(ULONG controlId, IApplicationView* view, IUIController* controller, bool enableIconTooltip,
                                     bool showDataSetIcon)
    : CFdtControlBase(controlId, view, controller, enableIconTooltip, showDataSetIcon)
{
}

CFdtOptionControl::~CFdtOptionControl() { DestroyControl(); }

void CFdtOptionControl::SetLayout(bool horizontal, ULONG itemsEachLine)
{
    m_horizontal = horizontal;
    // Turns 0 into the largest value, because Create and BoundingWindows divide by this number.
    m_itemsEachLine = itemsEachLine == 0 ? 4294967295ul : itemsEachLine;
}

void CFdtOptionControl::SetChoices(const CChoiceCollection& choices)
{
    m_choices.Assign(choices);
    // With nothing selected, the first choice becomes the selection, so that Create has a button
    // to check.
    if (m_choices.GetSelectedIndex() == -1)
        m_choices.FindByTag(m_choices.GetAt(0).GetTag());
}

void CFdtOptionControl::Create()
{
    CreateLabelAndIcon(0);
    const int x0 = m_gapAfterIcon + m_gapBeforeIcon + m_labelWidth + 16;
    int x = x0, y = 0;
    HWND previous = nullptr;
    for (LONG i = 0; i < m_choices.GetCount(); ++i) {
        const CChoice& choice = m_choices.GetAt(i);
        auto button = std::make_unique<COptionButton>(this, choice.GetTag(), choice.GetCaption());
        // WS_GROUP on the first button alone puts them all into one group, in which Windows clears
        // the other buttons when one is clicked.
        DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | BS_AUTORADIOBUTTON | (i == 0 ? WS_GROUP : 0);
        RECT box{x, y, x + m_buttonWidth, y + m_buttonHeight};
        // The caption starts 16 pixels to the right of the button's left edge, leaving room for
        // the radio circle.
        RECT caption{x + 16, y - 1, x + m_buttonWidth, y + m_buttonHeight - 1};
        button->CreateButton(ViewWindow(), box, caption, style, choice.GetCaption());
        button->SetChecked(choice.GetTag() == m_choices.GetSelected().GetTag());
        // Tab and arrow keys follow the choice order.
        if (previous)
            ::SetWindowPos(button->m_hWnd, previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        previous = button->m_hWnd;
        m_buttons.push_back(std::move(button));
        ULONG count = static_cast<ULONG>(i) + 1;
        // With 3 items on a line, the third button (i = 2, count = 3) ends the line. A horizontal
        // layout then returns to x0 one row lower, a vertical one to the top of the next column.
        bool wrap = i >= 1 && count % m_itemsEachLine == 0;
        if (m_horizontal) {
            if (wrap)
                x = x0, y += m_gap + m_buttonHeight;
            else
                x += m_gap + m_buttonWidth;
        } else {
            if (wrap)
                y = 0, x += m_gap + m_buttonWidth;
            else
                y += m_gap + m_buttonHeight;
        }
    }
}

void CFdtOptionControl::DestroyControl()
{
    for (auto& button : m_buttons)
        button->DestroyButton();
    // Emptying the list makes a second call harmless, such as the one from the destructor.
    m_buttons.clear();
    DestroyOwnWindows();
}

std::vector<HWND> CFdtOptionControl::BoundingWindows()
{
    std::vector<HWND> windows{m_labelWindow, m_statusIconWindow};
    std::size_t count = m_buttons.size();
    if (count == 0)
        return windows;
    std::size_t perLine = m_itemsEachLine;
    // Two buttons are enough to mark the extent: the last of the first line and the first of the
    // last line. For 7 buttons with 3 on a line there are (7 + 2) / 3 = 3 lines, which gives the
    // buttons at index 2 and 6.
    windows.push_back(m_buttons[std::min(count, perLine) - 1]->m_hWnd);
    std::size_t lines = (count + perLine - 1) / perLine;
    if (lines > 1)
        windows.push_back(m_buttons[(lines - 1) * perLine]->m_hWnd);
    return windows;
}

// Moving needs every window, captions included, whereas BoundingWindows gets by with the outermost
// ones.
std::vector<HWND> CFdtOptionControl::MovedWindows()
{
    std::vector<HWND> windows{m_labelWindow, m_statusIconWindow};
    for (auto& button : m_buttons) {
        windows.push_back(button->m_hWnd);
        windows.push_back(button->GetCaptionWindow());
    }
    return windows;
}

void CFdtOptionControl::UpdateChecks()
{
    _bstr_t selected = m_choices.GetSelected().GetTag();
    for (auto& button : m_buttons)
        button->SetChecked(button->GetTag() == selected);
}

void CFdtOptionControl::SetButtonsEnabled(bool enabled)
{
    for (auto& button : m_buttons)
        button->SetButtonEnabled(enabled);
}

void CFdtOptionControl::UpdateReadOnlyState()
{
    // A control created disabled keeps its buttons disabled, whatever later data says.
    if (!m_fixedReadOnly)
        SetButtonsEnabled(IsEditable());
}

void CFdtOptionControl::Update(IXMLDOMNode* node)
{
    CBlockEvents block(&m_eventsBlocked);
    ApplyTooltip(node, m_labelWindow);
    ApplyLabel(node, m_labelWindow);
    ApplyAvailable(node);
    ApplySemanticError(node);
    ApplyModified(node);
    ApplyRefreshing(node);
    // Data without a value returns the selection to the first choice instead of keeping the
    // previous one.
    if (node->selectSingleNode(L"./@value"))
        m_choices.FindByTag(GetXPathText(node, L"./@value", L""));
    else
        m_choices.FindByTag(m_choices.GetAt(0).GetTag());
    UpdateChecks();
    m_enabled = ReadBool(node, L"./@enabled", true);
    UpdateReadOnlyState();
    UpdateStatusIcon();
}

void CFdtOptionControl::OnOptionSelected(const _bstr_t& tag)
{
    // Clicking the button that is already selected raises no event.
    if (tag == m_choices.GetSelected().GetTag())
        return;
    // Selected first, because the event is built from the current selection.
    m_choices.FindByTag(tag);
    COptionSetEventImpl event(m_parentViewId, m_controlId, m_tag, m_choices.GetSelected(), m_showDataSetIcon);
    RaiseEvent(event);
    UpdateStatusIcon();
}
