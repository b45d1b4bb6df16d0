/*
 * Lets the user choose an operator level, checks its password and puts the level in force on
 * apply. Discard fills m_read and copies it to m_edit, OnValueChange alters m_edit alone, and
 * Commit works on a copy of it. m_lock guards both records and the level file, and it is released
 * before dialogs and notifications.
 */
#include "ComOperatorView.h"

#include "BaseException.h"
#include "ICoreServices.h"
#include "LanguageSupport.h"
#include "ReturnKey.h"
#include "UILayoutDescription.h"
#include "ViewData.h"
#include "ViewManager.h"
#include "platform/ui/winuser.h"

#include <algorithm>

namespace {

_bstr_t T(const wchar_t* key) { return CLanguageSupport::GetInstance()->GetText(_bstr_t(L"ComOperatorView") + _bstr_t(key)); }

constexpr LONG kExclamation = 0;
constexpr LONG kButtonsOk = 0;
constexpr LONG kButtonsYesNo = 4;
constexpr LONG kDefaultNo = 6;
constexpr LONG kAnswerYes = 6;

} // namespace

ComOperatorView::ComOperatorView(ViewManager& views) : AbstractView(views) {}

ComOperatorView::~ComOperatorView() = default;

// Takes no lock itself: the callers hold m_lock, and a std::mutex must not be locked twice by one
// thread. With fileRead 1 the result is U, S, H, otherwise U, S.
std::vector<_bstr_t> ComOperatorView::OfferedLevels()
{
    std::vector<_bstr_t> levels{L"U", L"S"};
    if (m_read.fileRead == 1)
        levels.push_back(L"H");
    return levels;
}

_bstr_t ComOperatorView::GetAppLayout()
{
    std::vector<_bstr_t> levels;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        levels = OfferedLevels();
    }
    CUILayoutDescription layout;
    layout.AddGenericView(kViewId, 0, false, 0);
    layout.AddCaptionControl(801, T(L"GetAppLayout01"));
    layout.AddComboBoxControl(802, L"setOperator", T(L"GetAppLayout02"), false);
    for (const _bstr_t& level : levels)
        layout.AddChoice(level, level);
    layout.AddPasswordControl(803, L"enterPass", T(L"GetAppLayout03"));
    return layout.GetXml();
}

bool ComOperatorView::UpdateViewData()
{
    OperatorEntry read, edit;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        read = m_read;
        edit = m_edit;
    }
    const bool levelModified = edit.level != read.level;
    CViewData data;
    data.AddControlData(L"setOperator", edit.level, L"", true, levelModified);
    data.SetTooltip(T(L"GetAppLayout02Tooltip"));
    data.AddPasswordData(L"enterPass", edit.password != read.password, T(L"GetAppLayout03Tooltip"));
    ICoreServices& core = m_views.Core();
    core.NotifyAll(14, data.GetXml());
    // Only a changed level counts as a modification of the page; a password typed alone marks just
    // its own field.
    core.NotifyAll(30, levelModified ? L"true" : L"false");
    return true;
}

bool ComOperatorView::OnValueChange(const _bstr_t& tag, const _bstr_t& value)
{
    const bool enter = ReturnPressedSinceLastLook();
    bool levelChosen = false;
    bool taken = true;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (tag == _bstr_t(L"setOperator")) {
            const std::vector<_bstr_t> offered = OfferedLevels();
            // The value is checked against the list as it stands now, so "H" is refused while
            // fileRead is 0.
            if (std::find(offered.begin(), offered.end(), value) == offered.end()) {
                taken = false;
            } else {
                _bstr_t password;
                // Choosing a level replaces a password typed before with what the level file
                // gives, so a password typed by hand has to come after the choice.
                m_levels.GetPassword(value, password);
                m_edit.level = value;
                m_edit.password = password;
                levelChosen = true;
            }
        } else if (tag == _bstr_t(L"enterPass")) {
            m_edit.password = value;
        } else {
            taken = false;
        }
    }
    if (taken)
        UpdateViewData();
    if (enter || levelChosen)
        FocusApply();
    return taken;
}

void ComOperatorView::Discard()
{
    ICoreServices& core = m_views.Core();
    // Held to the end, because Reload changes m_levels, which OnValueChange uses under the same
    // lock.
    std::lock_guard<std::mutex> guard(m_lock);
    const BYTE previousFlag = m_edit.fileRead;
    m_read.fileRead = m_levels.Reload() ? 1 : 0;
    m_read.level = core.GetOperatorLevel();
    m_read.password = L"";
    // The flag decides whether the list contains "H". When it changes, say from 0 to 1, the
    // control needs the layout again, and OnAction looks at the send-layout flag after this method
    // returns.
    if (previousFlag != m_read.fileRead)
        m_views.SetSendLayout(true);
    m_edit = m_read;
}

void ComOperatorView::Commit()
{
    ICoreServices& core = m_views.Core();
    OperatorEntry edit;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        edit = m_edit;
    }
    // Any answer but yes leaves the level as it is and publishes nothing; the Discard that
    // OnAction runs next drops the choice.
    if (edit.level == _bstr_t(L"H") &&
        core.ShowDialog(kExclamation, T(L"Commit01"), T(L"Commit02"), kButtonsYesNo, kDefaultNo) != kAnswerYes)
        return;
    if (edit.level == _bstr_t(L"U")) {
        // Logging out needs no password.
        core.SetOperatorLevel(L"U");
    } else if (edit.level == _bstr_t(L"S") || edit.level == _bstr_t(L"H")) {
        // A settings file that cannot be read is said as such, not as a
        // wrong password.
        try {
            if (core.CheckOperatorPassword(edit.level, edit.password))
                core.SetOperatorLevel(edit.level);
            else
                core.ShowDialog(kExclamation, T(L"Commit03"), T(L"Commit04"), kButtonsOk, 0);
        } catch (const CBaseException& failure) {
            core.ShowDialog(kExclamation, T(L"Commit03"), T(L"Commit05") + _bstr_t(L" ") + failure.GetDescription(), kButtonsOk, 0);
        }
    }
    // Reached after a wrong password too, with the level then unchanged.
    m_views.SendIdentification(0);
    core.PublishSettings();
}
