/*
 * Shows a bit mask as a column of check boxes, one per entry in m_enumerators, with m_value
 * holding the combined bits. Data arrives through Update, which reads the value from an XML node
 * and pushes it to the boxes; a toggled box comes back through OnMaskToggled, which changes the
 * value and raises an event. Both paths end in UpdateStatusIcon, so the icon follows the
 * validation of the current value. Before Create there are no boxes, and the methods that walk
 * them skip the missing ones.
 */
#include "FdtBitEnumeratedControl.h"

#include "BitEnumSetEventImpl.h"
#include "BlockEvents.h"
#include "IApplicationView.h"
#include "IUIController.h"
#include "UIHelpers.h"
#include "ValidatorFactory.h"

#include "Conversions.h"

#include <algorithm>

CFdtBitEnumeratedControl::CFdtBitEnumeratedControl(ULONG controlId, IApplicationView* view, IUIController* controller,
                                                   bool enableIconTooltip, bool showDataSetIcon)
    : CFdtControlBase(controlId, view, controller, enableIconTooltip, showDataSetIcon), m_validationMessage(L"")
{
}

CFdtBitEnumeratedControl::~CFdtBitEnumeratedControl()
{
    DestroyBoxes();
    DestroyOwnWindows();
    delete m_validator;
}

void CFdtBitEnumeratedControl::DestroyBoxes()
{
    for (std::size_t i = 0; i < m_enumerators.GetCount(); ++i)
        m_enumerators.GetAt(i).SetCheckBox(nullptr);
}

void CFdtBitEnumeratedControl::SetValidator(IValidator* validator)
{
    // The control owns its validator, so handing in the current one again must not delete it and
    // leave a dangling pointer.
    if (validator == m_validator)
        return;
    delete m_validator;
    m_validator = validator;
}

void CFdtBitEnumeratedControl::Create()
{
    CreateLabelAndIcon(0);
    m_widestLabel = 0;
    for (std::size_t i = 0; i < m_enumerators.GetCount(); ++i)
        m_widestLabel = std::max(m_widestLabel, GetTextWidth(ViewWindow(), m_enumerators.GetAt(i).GetLabel(), GuiFont()));
    const int x0 = m_gapAfterIcon + m_gapBeforeIcon + m_labelWidth + 16;
    int y = 0;
    for (std::size_t i = 0; i < m_enumerators.GetCount(); ++i) {
        CBitEnumerator& enumerator = m_enumerators.GetAt(i);
        // Dropping the old box first means a repeated Create does not leave two boxes alive for
        // one mask.
        enumerator.SetCheckBox(nullptr);
        auto box = std::make_unique<CBitEnumeratedCheckBox>(this, enumerator.GetMask(), enumerator.GetLabel());
        // Boxes take the width of the widest label so that they line up. With a row gap of 4 and a
        // box height of 16 their tops are 0, 20 and 40.
        RECT boxRect{x0, y, x0 + m_widestLabel + 25, y + m_boxHeight};
        RECT caption{x0 + 16, y + 1, x0 + m_widestLabel + 25, y + m_boxHeight - 1};
        box->CreateButton(ViewWindow(), boxRect, caption, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_TABSTOP | BS_AUTOCHECKBOX,
                          enumerator.GetLabel());
        if (enumerator.GetTooltip().length() && m_view) {
            m_view->SetTooltip(box->m_hWnd, enumerator.GetTooltip());
            m_view->SetTooltip(box->GetCaptionWindow(), enumerator.GetTooltip());
        }
        enumerator.SetCheckBox(std::move(box));
        y += m_rowGap + m_boxHeight;
    }
}

std::vector<HWND> CFdtBitEnumeratedControl::BoundingWindows()
{
    std::vector<HWND> windows{m_labelWindow, m_statusIconWindow};
    std::size_t count = m_enumerators.GetCount();
    // The boxes share left edge and width and are stacked downward, so the last one alone marks
    // how far the column reaches.
    if (count > 0 && m_enumerators.GetAt(count - 1).GetCheckBox())
        windows.push_back(m_enumerators.GetAt(count - 1).GetCheckBox()->m_hWnd);
    return windows;
}

std::vector<HWND> CFdtBitEnumeratedControl::MovedWindows()
{
    std::vector<HWND> windows{m_labelWindow, m_statusIconWindow};
    for (std::size_t i = 0; i < m_enumerators.GetCount(); ++i)
        if (auto* box = m_enumerators.GetAt(i).GetCheckBox()) {
            windows.push_back(box->m_hWnd);
            windows.push_back(box->GetCaptionWindow());
        }
    return windows;
}

void CFdtBitEnumeratedControl::UpdateChecks()
{
    for (std::size_t i = 0; i < m_enumerators.GetCount(); ++i) {
        CBitEnumerator& enumerator = m_enumerators.GetAt(i);
        // A box is checked only when all bits of its mask are set: with value 5, mask 1 is checked
        // while masks 2 and 6 are not.
        if (auto* box = enumerator.GetCheckBox())
            box->SetChecked((enumerator.GetMask() & m_value) == enumerator.GetMask());
    }
}

void CFdtBitEnumeratedControl::SetBoxesEnabled(bool enabled)
{
    for (std::size_t i = 0; i < m_enumerators.GetCount(); ++i)
        if (auto* box = m_enumerators.GetAt(i).GetCheckBox())
            box->SetButtonEnabled(enabled);
}

void CFdtBitEnumeratedControl::UpdateReadOnlyState()
{
    if (!m_fixedReadOnly)
        SetBoxesEnabled(IsEditable());
}

bool CFdtBitEnumeratedControl::Validate()
{
    if (!m_validator)
        return true;
    bool valid = m_validator->Validate(_variant_t(static_cast<LONG>(m_value)));
    m_validationMessage = valid ? _bstr_t(L"") : m_validator->GetErrorMessage();
    return valid;
}

void CFdtBitEnumeratedControl::UpdateStatusIcon()
{
    bool valid = Validate();
    ShowStatus(!valid, m_validationMessage);
}

void CFdtBitEnumeratedControl::OnMaskToggled(ULONG mask, bool checked)
{
    ULONG value = checked ? (m_value | mask) : (m_value & ~mask);
    // Unchecking mask 1 with value 5 gives 4. A toggle that leaves the value as it was raises no
    // event; otherwise the event carries the new value and its validity.
    if (value != m_value) {
        m_value = value;
        if (m_controller && !m_eventsBlocked) {
            CBitEnumSetEventImpl event(m_parentViewId, m_controlId, m_tag, m_value, Validate(), m_showDataSetIcon);
            RaiseEvent(event);
        }
    }
    UpdateStatusIcon();
}

void CFdtBitEnumeratedControl::Update(IXMLDOMNode* node)
{
    // Events stay blocked until this scope ends, so changes made here are not raised as if the
    // user had made them.
    CBlockEvents block(&m_eventsBlocked);
    ITextResource* texts = m_controller ? m_controller->GetTextResource() : nullptr;
    void* fallback = m_controller ? m_controller->GetValidatorArgument() : nullptr;
    SetValidator(CValidatorFactory::GetInstance().CreateValidator(node, texts, fallback));
    ApplyTooltip(node, m_labelWindow);
    ApplyLabel(node, m_labelWindow);
    ApplyRefreshing(node);
    ApplyAvailable(node);
    // An unavailable parameter gets value 0 whatever the node carries; an available one without a
    // value attribute keeps its former value.
    if (!m_available) {
        m_value = 0;
        UpdateChecks();
    } else if (node->selectSingleNode(L"./@value")) {
        try {
            m_value = CConversions::to_ulong(GetXPathText(node, L"./@value", L""), 10);
            UpdateChecks();
        } catch (const std::exception&) {
            // An unreadable value leaves the value and the boxes as they were.
        }
    }
    if (node->selectSingleNode(L"./@inconsistentFlag"))
        SetSemanticError(GetXPathText(node, L"./@inconsistentFlag", L""));
    else
        ClearSemanticError();
    m_enabled = ReadBool(node, L"./@enabled", true);
    UpdateReadOnlyState();
    ApplyModified(node);
    ApplyRefreshing(node);
    // Validation comes last so that it pairs the new validator with the new value.
    UpdateStatusIcon();
}
