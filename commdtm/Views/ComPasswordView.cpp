/*
 * Takes a new password and its confirmation and has the core store it for the operator level in
 * force. OnValueChange fills the two fields under m_lock, UpdateViewData reports only whether they
 * hold text, and Commit compares copies of them before it calls the core. An apply with a new
 * password ends in one dialog that tells the outcome.
 */
#include "ComPasswordView.h"

#include "BaseException.h"

#include "ExceptionLogging.h"
#include "ICoreServices.h"
#include "LanguageSupport.h"
#include "Logger.h"
#include "ReturnKey.h"
#include "UILayoutDescription.h"
#include "ViewData.h"
#include "ViewManager.h"
#include "platform/ui/winuser.h"

namespace {

_bstr_t T(const wchar_t* key) { return CLanguageSupport::GetInstance()->GetText(_bstr_t(L"ComPasswordView") + _bstr_t(key)); }

constexpr LONG kExclamation = 0;
constexpr LONG kInformation = 1;
constexpr LONG kButtonsOk = 0;

} // namespace

ComPasswordView::ComPasswordView(ViewManager& views) : AbstractView(views), m_newPassword(L""), m_confirmation(L"") {}

ComPasswordView::~ComPasswordView() = default;

_bstr_t ComPasswordView::GetAppLayout()
{
    CUILayoutDescription layout;
    layout.AddGenericView(kViewId, 0, false, 0);
    layout.AddCaptionControl(851, T(L"GetAppLayout01"));
    layout.AddPasswordControl(852, L"newPass", T(L"GetAppLayout02"));
    layout.AddPasswordControl(853, L"confirmPass", T(L"GetAppLayout03"));
    return layout.GetXml();
}

bool ComPasswordView::UpdateViewData()
{
    // Only these two flags leave the locked block; the passwords themselves do not go into the
    // view data.
    bool typed, confirmed;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        typed = m_newPassword.length() > 0;
        confirmed = m_confirmation.length() > 0;
    }
    CViewData data;
    data.AddPasswordData(L"newPass", typed, T(L"GetAppLayout02Tooltip"));
    data.AddPasswordData(L"confirmPass", confirmed, T(L"GetAppLayout03Tooltip"));
    ICoreServices& core = m_views.Core();
    core.NotifyAll(14, data.GetXml());
    // The confirmation does not count here, in step with Commit, which does nothing when it alone
    // was typed.
    core.NotifyAll(30, typed ? L"true" : L"false");
    return true;
}

bool ComPasswordView::OnValueChange(const _bstr_t& tag, const _bstr_t& value)
{
    const bool enter = ReturnPressedSinceLastLook();
    bool taken = true;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (tag == _bstr_t(L"newPass"))
            m_newPassword = value;
        else if (tag == _bstr_t(L"confirmPass"))
            m_confirmation = value;
        else
            taken = false;
    }
    if (taken)
        UpdateViewData();
    if (enter)
        FocusApply();
    return taken;
}

void ComPasswordView::Discard()
{
    // An apply runs this after Commit as well, so a password that was refused has to be typed
    // again.
    std::lock_guard<std::mutex> guard(m_lock);
    m_newPassword = L"";
    m_confirmation = L"";
}

void ComPasswordView::Commit()
{
    // Commit works on copies so that the lock is free while a dialog is open; OnValueChange needs
    // the same lock.
    _bstr_t password, confirmation;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        password = m_newPassword;
        confirmation = m_confirmation;
    }
    // Only a confirmation typed: nothing to do.
    if (password.length() == 0)
        return;
    ICoreServices& core = m_views.Core();
    if (password != confirmation) {
        core.ShowDialog(kExclamation, T(L"Commit01"), T(L"Commit02"), kButtonsOk, 0);
        return;
    }
    // Why the password was not stored, as it is: a password that is no
    // number, a level the settings hold none of, a settings file that
    // cannot be read or written (the file and the system's reason).
    _bstr_t why;
    try {
        // The level is asked at the moment of storing, so the password goes to the level in force
        // then. A false return and each kind of exception are turned into a text for the dialog at
        // the end.
        if (!core.SetOperatorPassword(core.GetOperatorLevel(), password))
            why = T(L"Commit06");
    } catch (const CBaseException& failure) {
        LogCaughtException(L"", ZEL_LOCATION());
        why = failure.GetDescription();
    } catch (const std::runtime_error&) {
        why = T(L"Commit05");
    } catch (...) {
        // Handlers are tried from the top, so this one sees only what is neither a CBaseException
        // nor a std::runtime_error.
        why = ConvertCaughtException(ZEL_LOCATION()).GetDescription();
        LogCaughtException(L"", ZEL_LOCATION());
    }
    if (why.length() == 0)
        core.ShowDialog(kInformation, T(L"Commit01"), T(L"Commit03"), kButtonsOk, 0);
    else
        core.ShowDialog(kExclamation, T(L"Commit01"), T(L"Commit04") + _bstr_t(L" ") + why, kButtonsOk, 0);
}
