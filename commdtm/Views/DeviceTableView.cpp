/*
 * Shows the bus addresses of the channel's children as editable rows and writes changed ones back.
 * Discard builds the rows from the children, OnValueChange alters the edited text of one row,
 * UpdateViewData sends the rows to the window, and Commit passes each changed address to its
 * child. The row index ties these together: it gives the field tag and the control ids, so layout
 * and rows depend on the children coming in the same order. m_lock guards the rows and is not held
 * during calls into the core that read or change addresses.
 */
#include "DeviceTableView.h"

#include "Conversions.h"
#include "ICoreServices.h"
#include "LanguageSupport.h"
#include "ReturnKey.h"
#include "UILayoutDescription.h"
#include "ViewData.h"
#include "ViewManager.h"
#include "platform/ui/winuser.h"

#include <list>
#include <string>

namespace {

_bstr_t Text(const wchar_t* key) { return CLanguageSupport::GetInstance()->GetText(key); }

constexpr LONG kExclamation = 0;
constexpr LONG kButtonsOk = 0;

// The address of a row's text: 1 to 255 in decimal, else 0.
BYTE ParseAddress(const _bstr_t& text)
{
    // Text that the conversion rejects by throwing gives 0, the same as a typed "0". Commit can
    // therefore treat 0 as "no address".
    try {
        return CConversions::to_byte(text, 10);
    } catch (...) {
        return 0;
    }
}

} // namespace

DeviceTableView::DeviceTableView(ViewManager& views) : AbstractView(views) {}

DeviceTableView::~DeviceTableView() = default;

// Rows count from 0 and tags from 1: row 0 is "DeviceAddress1".
_bstr_t DeviceTableView::Tag(std::size_t row) { return (L"DeviceAddress" + std::to_wstring(row + 1)).c_str(); }

std::vector<_bstr_t> DeviceTableView::ReadChildren()
{
    std::list<_bstr_t> tags;
    m_views.Core().GetChildren(L"Address", tags);
    std::vector<_bstr_t> children;
    for (const _bstr_t& tag : tags) {
        // The cap also keeps the layout's control ids apart: with 256 rows the captions end at
        // 1256, well below the first combo box at 2001.
        if (children.size() == kMaxRows)
            break;
        children.push_back(tag);
    }
    return children;
}

_bstr_t DeviceTableView::GetAppLayout()
{
    ICoreServices& core = m_views.Core();
    const std::vector<_bstr_t> children = ReadChildren();
    CUILayoutDescription layout;
    layout.AddGenericView(kViewId, 0, false, 0);
    const _bstr_t label = Text(L"DeviceTableViewGetAppLayout01");
    for (std::size_t i = 0; i < children.size(); ++i) {
        layout.AddCaptionControl(1001 + static_cast<ULONG>(i), core.GetDeviceCaptionForSysTag(children[i]));
        layout.AddComboBoxControl(2001 + static_cast<ULONG>(i), Tag(i), label, false);
        // Address 0 is not offered, as Commit would refuse it.
        for (int address = 1; address <= 255; ++address) {
            const _bstr_t text = std::to_wstring(address).c_str();
            layout.AddChoice(text, text);
        }
    }
    return layout.GetXml();
}

bool DeviceTableView::UpdateViewData()
{
    std::vector<Row> rows;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        rows = m_rows;
    }
    const _bstr_t tooltip = Text(L"DeviceTableViewGetAppLayout01Tooltip");
    bool anyModified = false;
    CViewData data;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The texts are compared, not the numbers: "05" typed over "5" counts as a change.
        const bool modified = rows[i].edited != rows[i].read;
        anyModified = anyModified || modified;
        data.AddControlData(Tag(i), rows[i].edited, L"", true, modified);
        data.SetTooltip(tooltip);
    }
    ICoreServices& core = m_views.Core();
    core.NotifyAll(14, data.GetXml());
    core.NotifyAll(30, anyModified ? L"true" : L"false");
    return true;
}

bool DeviceTableView::OnValueChange(const _bstr_t& tag, const _bstr_t& value)
{
    // Asked before the tag is looked up, because Return moves the focus to apply even when no row
    // matches.
    const bool enter = ReturnPressedSinceLastLook();
    bool matched = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (std::size_t i = 0; i < m_rows.size(); ++i)
            if (Tag(i) == tag) {
                m_rows[i].edited = value;
                matched = true;
                break;
            }
    }
    // Runs after the lock's block has ended: UpdateViewData takes m_lock itself, and a second lock
    // by the same thread would hang or worse.
    if (matched)
        UpdateViewData();
    if (matched || enter)
        FocusApply();
    return matched;
}

void DeviceTableView::Discard()
{
    ICoreServices& core = m_views.Core();
    const std::vector<_bstr_t> children = ReadChildren();
    std::vector<Row> rows;
    for (const _bstr_t& child : children) {
        const _bstr_t address = std::to_wstring(core.GetDeviceAddressForSysTag(child)).c_str();
        // Both texts start out equal, which drops earlier edits and leaves the row unmodified.
        rows.push_back({child, address, address});
    }
    std::lock_guard<std::mutex> guard(m_lock);
    m_rows = rows;
    // The layout has a fixed number of rows, so a new count needs a new layout. m_rowCount starts
    // at 0, so the first reading that finds children asks for one.
    if (rows.size() != m_rowCount) {
        m_rowCount = rows.size();
        m_views.SetSendLayout(true);
    }
}

void DeviceTableView::Commit()
{
    ICoreServices& core = m_views.Core();
    std::vector<Row> rows;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        rows = m_rows;
    }
    // The rows that were not written, one line each: the row and the text.
    std::wstring refused;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].edited == rows[i].read)
            continue;
        const BYTE address = ParseAddress(rows[i].edited);
        // The order matters: an unusable address ends the test before the child is asked. In the
        // message below, address 0 picks the text Commit03 and a child's refusal picks Commit04.
        if (address == 0 || !core.ChangeDeviceAddressForSysTag(rows[i].systemTag, address)) {
            refused += (refused.empty() ? L"" : L"\n") + Text(L"DeviceTableViewCommit02").str() + L" " + std::to_wstring(i + 1) + L": \"" +
                       rows[i].edited.str() + L"\" " + Text(address == 0 ? L"DeviceTableViewCommit03" : L"DeviceTableViewCommit04").str();
            continue;
        }
        std::lock_guard<std::mutex> guard(m_lock);
        // The rows may have been rebuilt while the lock was free, so index and system tag must
        // both still match. The text from the copy is stored, so an edit made meanwhile still
        // shows as a change.
        if (i < m_rows.size() && m_rows[i].systemTag == rows[i].systemTag)
            m_rows[i].read = rows[i].edited;
    }
    // Runs even when no row changed or some were refused.
    core.PublishSettings();
    if (!refused.empty())
        core.ShowDialog(kExclamation, Text(L"DeviceTableViewCommit01"), _bstr_t(refused.c_str()), kButtonsOk, 0);
}
