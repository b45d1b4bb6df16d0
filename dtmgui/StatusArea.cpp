/*
 * Builds a status bar of ten panes with a progress bar laid over one of them, and turns state
 * codes into icons, texts and tooltips through small tables. Global-state updates arrive as XML in
 * OnUpdateUI, which translates attributes into codes and uses the same setters as direct callers.
 * The bar's own messages come back to this object for the activity timer, the hand cursor and the
 * diagnosis click, which goes to the sink as an event. The panes show nothing before Create, and
 * texts stay empty until a text resource is set.
 */
#include "StatusArea.h"

#include "IconLibrary.h"
#include "ITextResource.h"
#include "IUIController.h"
#include "StatusAreaEventImpl.h"
#include "UIHelpers.h"
#include "UIUpdateKinds.h"

#include "platform/base/modules.h"
#include "platform/ui/commctrl.h"

#include <cwchar>

namespace {

// In Pane order, without the last pane, which takes the rest of the bar.
constexpr int kWidths[CStatusArea::kPaneCount - 1] = {120, 24, 160, 24, 24, 24, 24, 140, 100};

struct Entry {
    int icon;
    LONG text;
};

// By code; the index is the code.
constexpr Entry kConnectionTable[] = {{5, 0}, {2, 1}, {4, 41}, {3, 42}, {38, 43}, {1, 44}};
constexpr Entry kDataSourceTable[] = {{6, 8}, {7, 9}, {8, 10}, {9, 11}, {39, 33}, {40, 34}};
constexpr Entry kModificationTable[] = {{29, 37}, {30, 35}, {31, 39}};
// Codes 0 to 5 are real states and kNoDiagnosis is 6, so a seventh entry here would be taken for
// no diagnosis.
constexpr Entry kDiagnosisTable[] = {{42, 18}, {12, 13}, {13, 14}, {35, 15}, {11, 16}, {36, 17}};
constexpr LONG kUserLevelTexts[] = {45, 46, 47, 48, 49, 50};

// The code of a text in a list of texts; -1 when it is not there.
LONG CodeOf(const _bstr_t& text, std::initializer_list<const wchar_t*> texts)
{
    // The position in the list is the code, so the order in the caller's list matters.
    LONG code = 0;
    for (const wchar_t* t : texts) {
        if (text.length() && std::wcscmp(text, t) == 0)
            return code;
        ++code;
    }
    return -1;
}

// Gives null for a negative code or one past the table, and leaves the fallback to the caller.
template <std::size_t N>
const Entry* Find(const Entry (&table)[N], LONG code)
{
    return code >= 0 && code < static_cast<LONG>(N) ? &table[code] : nullptr;
}

} // namespace

// The 1 selects the ALT_MSG_MAP(1) section for the bar's messages.
CStatusArea::CStatusArea() : m_statusBar(STATUSCLASSNAMEW, this, 1) {}

CStatusArea::~CStatusArea()
{
    // The progress bar is a child of the bar and is destroyed with it.
    if (m_statusBar.IsWindow())
        m_statusBar.DestroyWindow();
}

HWND CStatusArea::Create(HWND parent)
{
    HWND bar = m_statusBar.Create(parent, RECT{0, 0, 0, 0}, nullptr,
                                  WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | SBARS_TOOLTIPS, 0, kStatusBarId);
    if (!bar)
        return nullptr;
    int borders[3] = {0, 0, 0};
    m_statusBar.SendMessage(SB_GETBORDERS, 0, reinterpret_cast<LPARAM>(borders));
    int edges[kPaneCount];
    int right = 0;
    for (int i = 0; i < kPaneCount - 1; ++i) {
        // SB_SETPARTS takes right edges, not widths: with a gap of 2 between panes the first edges
        // are 120, 146 and 308.
        right += (i ? borders[2] : 0) + kWidths[i];
        edges[i] = right;
    }
    // An edge of -1 stretches the last pane to the end of the bar.
    edges[kPaneCount - 1] = -1;
    m_statusBar.SendMessage(SB_SETPARTS, kPaneCount, reinterpret_cast<LPARAM>(edges));
    RECT pane{};
    m_statusBar.SendMessage(SB_GETRECT, kProgress, reinterpret_cast<LPARAM>(&pane));
    // Made without WS_VISIBLE, so it stays hidden until ShowProgress. It sits 2 pixels inside the
    // pane on each side.
    m_progress = CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | PBS_SMOOTH, pane.left + 2, pane.top + 2, pane.right - pane.left - 4,
                                 pane.bottom - pane.top - 4, bar, nullptr, platform::ThisModuleInstance(), nullptr);
    m_diagnosis = kNoDiagnosis;
    return bar;
}

int CStatusArea::GetHeight() const
{
    if (!m_statusBar.IsWindow())
        return 0;
    RECT r{};
    m_statusBar.GetWindowRect(&r);
    return r.bottom - r.top;
}

void CStatusArea::Move(int x, int y, int width, int height, bool repaint)
{
    if (!m_statusBar.IsWindow())
        return;
    m_statusBar.MoveWindow(x, y, width, height, repaint);
    RECT pane{};
    // Asked for after the bar has moved, so the progress bar follows the new pane rectangle.
    m_statusBar.SendMessage(SB_GETRECT, kProgress, reinterpret_cast<LPARAM>(&pane));
    if (IsWindow(m_progress))
        MoveWindow(m_progress, pane.left + 2, pane.top + 2, pane.right - pane.left - 4, pane.bottom - pane.top - 4, repaint);
}

std::wstring CStatusArea::TextById(LONG id) const
{
    if (!m_texts)
        return L"";
    const _bstr_t text = m_texts->GetTextById(id);
    // An empty _bstr_t can hold a null pointer, which must not reach the wstring constructor.
    return text.length() ? std::wstring(static_cast<const wchar_t*>(text)) : std::wstring();
}

void CStatusArea::ClearPane(int pane)
{
    if (!m_statusBar.IsWindow())
        return;
    m_statusBar.SendMessage(SB_SETTEXTW, static_cast<WPARAM>(pane), reinterpret_cast<LPARAM>(L""));
    m_statusBar.SendMessage(SB_SETTIPTEXTW, static_cast<WPARAM>(pane), reinterpret_cast<LPARAM>(L""));
    m_statusBar.SendMessage(SB_SETICON, static_cast<WPARAM>(pane), 0);
}

void CStatusArea::SetPane(int pane, int iconId, LONG textId, bool textInPane)
{
    // Only one of text and tooltip is written below, so the other would keep its old content
    // without this.
    ClearPane(pane);
    if (!m_statusBar.IsWindow())
        return;
    const std::wstring text = TextById(textId);
    // The callers put text into the wide panes; the panes 24 wide show just an icon and explain it
    // in the tooltip.
    m_statusBar.SendMessage(textInPane ? SB_SETTEXTW : SB_SETTIPTEXTW, static_cast<WPARAM>(pane), reinterpret_cast<LPARAM>(text.c_str()));
    m_statusBar.SendMessage(SB_SETICON, static_cast<WPARAM>(pane), reinterpret_cast<LPARAM>(GetIconById(iconId)));
}

void CStatusArea::SetMessageText(const _bstr_t& text)
{
    if (m_statusBar.IsWindow())
        m_statusBar.SendMessage(SB_SETTEXTW, kMessage, reinterpret_cast<LPARAM>(text.length() ? static_cast<const wchar_t*>(text) : L""));
}

void CStatusArea::SetConnectionState(LONG code)
{
    const Entry* e = Find(kConnectionTable, code);
    // An unknown code does not leave this pane empty: code 9 shows icon 2 with text 1.
    if (!e)
        e = &kConnectionTable[1]; // disconnected
    SetPane(kConnection, e->icon, e->text, true);
}

void CStatusArea::SetDataSetState(LONG code)
{
    ClearPane(kDataSet);
    // Codes 0 and 3, the default and allDataLoaded states, leave the pane empty; other codes share
    // one icon and tooltip.
    if (code != 0 && code != 3)
        SetPane(kDataSet, 41, 40, false);
}

void CStatusArea::SetDataSource(LONG code)
{
    ClearPane(kDataSource);
    if (const Entry* e = Find(kDataSourceTable, code))
        SetPane(kDataSource, e->icon, e->text, true);
}

void CStatusArea::SetDiagnosisState(LONG code)
{
    ClearPane(kDiagnosis);
    const Entry* e = Find(kDiagnosisTable, code);
    // Kept only for a code the table knows, since the hand cursor and the click both depend on it.
    m_diagnosis = e ? code : kNoDiagnosis;
    if (e)
        SetPane(kDiagnosis, e->icon, e->text, false);
}

void CStatusArea::SetDirectMode(bool on)
{
    ClearPane(kDirectMode);
    if (on)
        SetPane(kDirectMode, 15, 26, false);
}

void CStatusArea::SetModificationState(LONG code)
{
    ClearPane(kModification);
    if (const Entry* e = Find(kModificationTable, code))
        SetPane(kModification, e->icon, e->text, false);
}

void CStatusArea::SetUserLevel(LONG code)
{
    if (!m_statusBar.IsWindow())
        return;
    const std::wstring text = code >= 0 && code < 6 ? TextById(kUserLevelTexts[code]) : std::wstring();
    m_statusBar.SendMessage(SB_SETTEXTW, kUserLevel, reinterpret_cast<LPARAM>(text.c_str()));
}

void CStatusArea::SetUserLevelText(const _bstr_t& level)
{
    // The order must match kUserLevelTexts: maintenance is code 2 and shows text 47. An unknown
    // level gives -1, which empties the pane.
    SetUserLevel(CodeOf(level, {L"observer", L"operator", L"maintenance", L"planningEngineer", L"administrator", L"oemService"}));
}

void CStatusArea::SetDataSetStateText(const _bstr_t& state)
{
    const LONG code = CodeOf(state, {L"default", L"validModified", L"invalidModified", L"allDataLoaded"});
    // An unknown state becomes 0 and clears the pane; -1 passed on would show the difference icon.
    SetDataSetState(code < 0 ? 0 : code);
}

void CStatusArea::SetCommunicating(bool communicating)
{
    if (!m_statusBar.IsWindow())
        return;
    if (communicating) {
        // Cancels a pending clear, so the icon does not vanish while communication goes on.
        m_statusBar.KillTimer(kBlinkTimer);
        const std::wstring tip = TextById(7);
        m_statusBar.SendMessage(SB_SETTIPTEXTW, kActivity, reinterpret_cast<LPARAM>(tip.c_str()));
        // The blinking comes from repeated calls, not from the timer: successive calls show 16,
        // 44, 16.
        m_activityIcon = m_activityIcon == 16 ? 44 : 16;
        m_statusBar.SendMessage(SB_SETICON, kActivity, reinterpret_cast<LPARAM>(GetIconById(m_activityIcon)));
    } else {
        m_statusBar.SendMessage(SB_SETTEXTW, kActivity, reinterpret_cast<LPARAM>(L""));
        m_statusBar.SendMessage(SB_SETTIPTEXTW, kActivity, reinterpret_cast<LPARAM>(L""));
        // The icon is left for OnTimer to remove, so a short pause between two communications does
        // not make it disappear.
        m_statusBar.SetTimer(kBlinkTimer, kBlinkMilliseconds);
    }
}

LRESULT CStatusArea::OnTimer(UINT, WPARAM wParam, LPARAM, BOOL& handled)
{
    // Other timers go on to the bar's own window procedure.
    if (wParam != kBlinkTimer) {
        handled = FALSE;
        return 0;
    }
    // A window timer repeats until killed, and one clear is enough.
    m_statusBar.KillTimer(kBlinkTimer);
    m_statusBar.SendMessage(SB_SETICON, kActivity, 0);
    m_statusBar.SendMessage(SB_SETTIPTEXTW, kActivity, reinterpret_cast<LPARAM>(L""));
    m_activityIcon = 0;
    return 0;
}

void CStatusArea::ShowProgress(bool show)
{
    if (IsWindow(m_progress))
        ShowWindow(m_progress, show ? SW_SHOW : SW_HIDE);
}

void CStatusArea::HideDataSetState()
{
    // Nothing in this class sets the flag again, so later global-state updates leave the data-set
    // pane alone; direct calls of SetDataSetState still fill it.
    m_evaluateDataSetState = false;
    SetDataSetState(0);
}

void CStatusArea::SetProgressRange(SHORT minimum, SHORT maximum)
{
    // Both limits travel in one LPARAM, 16 bits each.
    if (IsWindow(m_progress))
        SendMessageW(m_progress, PBM_SETRANGE, 0, MAKELPARAM(minimum, maximum));
}

LONG CStatusArea::SetProgressPos(LONG position)
{
    // Returns the position before the change, or 0 without a progress bar.
    return IsWindow(m_progress) ? static_cast<LONG>(SendMessageW(m_progress, PBM_SETPOS, static_cast<WPARAM>(position), 0)) : 0;
}

LONG CStatusArea::DeltaProgressPos(LONG increment)
{
    return IsWindow(m_progress) ? static_cast<LONG>(SendMessageW(m_progress, PBM_DELTAPOS, static_cast<WPARAM>(increment), 0)) : 0;
}

LONG CStatusArea::SetProgressStep(LONG step)
{
    return IsWindow(m_progress) ? static_cast<LONG>(SendMessageW(m_progress, PBM_SETSTEP, static_cast<WPARAM>(step), 0)) : 0;
}

void CStatusArea::SetVisible(bool visible)
{
    m_visible = visible;
    if (m_statusBar.IsWindow())
        m_statusBar.ShowWindow(visible ? SW_SHOW : SW_HIDE);
}

void CStatusArea::OnUpdateUI(LONG kind, const _bstr_t& text)
{
    if (kind != uikind::kGlobalState)
        return;
    IXMLDOMDocument2Ptr document = LoadXmlDocument(text);
    if (!document)
        return;
    // The attribute is looked for at any depth. An empty result leaves the pane as it is, so an
    // update may carry only some of the states.
    const _bstr_t state = GetXPathText(document, L"//@state", L"");
    if (state.length())
        SetConnectionState(ConnectionCodeOf(state));
    if (m_evaluateDataSetState) {
        const _bstr_t dataSet = GetXPathText(document, L"//@dataSetState", L"");
        if (dataSet.length())
            SetDataSetStateText(dataSet);
    }
    const _bstr_t communicating = GetXPathText(document, L"//@isCommunicating", L"");
    // Only the text 1 counts as communicating; any other non-empty value starts the clear timer.
    if (communicating.length())
        SetCommunicating(communicating == _bstr_t(L"1"));
}

bool CStatusArea::OverDiagnosisPane(POINT client) const
{
    RECT pane{};
    m_statusBar.SendMessage(SB_GETRECT, kDiagnosis, reinterpret_cast<LPARAM>(&pane));
    return PtInRect(&pane, client) && m_diagnosisClick && m_diagnosis != kNoDiagnosis;
}

LRESULT CStatusArea::OnMouseMove(UINT, WPARAM, LPARAM, BOOL& handled)
{
    handled = FALSE;
    return 0;
}

LRESULT CStatusArea::OnSetCursor(UINT, WPARAM, LPARAM, BOOL& handled)
{
    // WM_SETCURSOR carries no position, so it is queried and converted to the client coordinates
    // that SB_GETRECT uses.
    POINT p{};
    GetCursorPos(&p);
    m_statusBar.ScreenToClient(&p);
    if (OverDiagnosisPane(p)) {
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        // TRUE stops further processing, which would set the cursor back.
        return TRUE;
    }
    handled = FALSE;
    return 0;
}

LRESULT CStatusArea::OnClick(UINT, WPARAM, LPARAM lParam, BOOL& handled)
{
    auto* mouse = reinterpret_cast<NMMOUSE*>(lParam);
    // OCM_NOTIFY is the bar's WM_NOTIFY reflected by its parent; for a click dwItemSpec holds the
    // pane index.
    if (!mouse || mouse->hdr.code != NM_CLICK || mouse->dwItemSpec != static_cast<DWORD_PTR>(kDiagnosis)) {
        handled = FALSE;
        return 0;
    }
    // Lives on the stack, so a receiver must not keep a pointer to it after HandleEvent.
    CStatusAreaEventImpl event(kDiagnosis);
    event.SetValue(m_diagnosis);
    if (m_diagnosisClick && m_diagnosis != kNoDiagnosis && m_sink)
        m_sink->HandleEvent(event);
    return 0;
}

std::wstring CStatusArea::PaneText(int pane) const
{
    if (!m_statusBar.IsWindow())
        return L"";
    const LRESULT length = m_statusBar.SendMessage(SB_GETTEXTLENGTHW, static_cast<WPARAM>(pane), 0);
    // The low word is the length without the terminator, the high word the drawing type. Five
    // characters need a buffer of six, cut back to five below.
    std::wstring text(static_cast<std::size_t>(LOWORD(length)) + 1, L'\0');
    m_statusBar.SendMessage(SB_GETTEXTW, static_cast<WPARAM>(pane), reinterpret_cast<LPARAM>(text.data()));
    text.resize(LOWORD(length));
    return text;
}

std::wstring CStatusArea::PaneTip(int pane) const
{
    if (!m_statusBar.IsWindow())
        return L"";
    wchar_t tip[512] = {};
    m_statusBar.SendMessage(SB_GETTIPTEXTW, MAKEWPARAM(pane, 512), reinterpret_cast<LPARAM>(tip));
    return tip;
}

HICON CStatusArea::PaneIcon(int pane) const
{
    return m_statusBar.IsWindow() ? reinterpret_cast<HICON>(m_statusBar.SendMessage(SB_GETICON, static_cast<WPARAM>(pane), 0)) : nullptr;
}
