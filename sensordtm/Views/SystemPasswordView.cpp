/*
 * Changes the sensor's password for one level. It works on two records: m_read, as the last read
 * or successful write left it, and m_edit, which holds the user's input. ReadRecord proposes a
 * level and empties the fields, OnValueChange puts input into m_edit and has UpdateViewData send
 * the result, and WriteRecord checks m_edit and sends it to the sensor. The records are guarded by
 * m_recordLock, while messages, notifications and register traffic happen outside it.
 */
#include "SystemPasswordView.h"

#include "AutoLock.h"
#include "Conversions.h"
#include "IDeviceCore.h"
#include "LanguageSupport.h"
#include "ModbusData.h"
#include "RegisterAccess.h"
#include "ReturnKey.h"
#include "UILayoutDescription.h"
#include "ViewData.h"
#include "ViewManager.h"
#include "platform/ui/winuser.h"

#include <algorithm>

namespace {

constexpr int kPasswordRegister = 4292;

_bstr_t T(const wchar_t* key) { return TranslateText(_bstr_t(L"SystemPasswordView") + _bstr_t(key)); }

} // namespace

SystemPasswordView::SystemPasswordView(ViewManager& viewManager) : AbstractView(viewManager), m_modbus(viewManager.GetCore()) {}

SystemPasswordView::~SystemPasswordView() = default;

// Login level "H" gives A, S and D; any other text, the empty one included, gives A and S. The
// layout, OnValueChange and WriteRecord share this list, so they agree on what may be chosen.
std::vector<_bstr_t> SystemPasswordView::OfferedLevels(const _bstr_t& loginLevel)
{
    std::vector<_bstr_t> levels{L"A", L"S"};
    if (loginLevel == _bstr_t(L"H"))
        levels.push_back(L"D");
    return levels;
}

_bstr_t SystemPasswordView::GetAppLayout()
{
    CUILayoutDescription layout;
    layout.AddGenericView(kViewId, 0, false, 0);
    layout.AddCaptionControl(6210, T(L"GetAppLayout01"));
    layout.AddComboBoxControl(6211, L"syOpLev", T(L"GetAppLayout02"), false);
    for (const _bstr_t& level : OfferedLevels(m_viewManager.GetSensorIdentityCopy().operatorLevel))
        layout.AddChoice(level, level);
    layout.AddPasswordControl(6212, L"syOpNewPas", T(L"GetAppLayout03"));
    layout.AddPasswordControl(6213, L"syOpConfPas", T(L"GetAppLayout04"));
    return layout.GetXml();
}

bool SystemPasswordView::UpdateViewData()
{
    SystemPasswordRecord read, edit;
    {
        CAutoLock lock(m_recordLock);
        read = m_read;
        edit = m_edit;
    }
    // ReadRecord leaves m_read's passwords empty, so this is true as soon as the field holds text.
    // Only such flags go out for the password controls.
    const bool typed = edit.newPassword != read.newPassword;
    CViewData data;
    data.AddControlData(L"syOpLev", edit.operatorLevel, L"", true, edit.operatorLevel != read.operatorLevel);
    data.SetTooltip(T(L"GetAppLayout02Tooltip"));
    data.AddPasswordData(L"syOpNewPas", typed, T(L"GetAppLayout03Tooltip"));
    data.AddPasswordData(L"syOpConfPas", edit.confirmPassword != read.confirmPassword, T(L"GetAppLayout04Tooltip"));
    Notify(14, data.GetXml());
    // Follows the new password alone: another level or a filled confirmation sends false, as
    // WriteRecord writes nothing without a new password.
    Notify(30, typed ? L"true" : L"false");
    return true;
}

bool SystemPasswordView::OnValueChange(const _bstr_t& tag, const _bstr_t& value)
{
    // Looked up before the value is judged, so Return moves the focus even when the value is
    // refused.
    const bool enter = ReturnPressedSinceLastLook();
    bool levelChosen = false;
    bool taken = true;
    {
        CAutoLock lock(m_recordLock);
        if (tag == _bstr_t(L"syOpLev")) {
            const std::vector<_bstr_t> offered = OfferedLevels(m_viewManager.GetSensorIdentityCopy().operatorLevel);
            if (std::find(offered.begin(), offered.end(), value) == offered.end()) {
                taken = false;
            } else {
                m_edit.operatorLevel = value;
                levelChosen = true;
            }
        } else if (tag == _bstr_t(L"syOpNewPas")) {
            m_edit.newPassword = value;
        } else if (tag == _bstr_t(L"syOpConfPas")) {
            m_edit.confirmPassword = value;
        } else {
            taken = false;
        }
    }
    // The lock is already released: UpdateViewData takes it itself, and its notifications go out
    // without it.
    if (taken)
        UpdateViewData();
    if (enter || levelChosen)
        FocusApply();
    return taken;
}

bool SystemPasswordView::ReadRecord()
{
    const _bstr_t login = m_viewManager.GetSensorIdentityCopy().operatorLevel;
    CAutoLock lock(m_recordLock);
    // True on the first read, when m_proposed is empty. Later both levels are equal and the level
    // stays: after a successful change for "A" at login "H", the page comes back with "A", not
    // "D".
    if (m_proposed != m_read.operatorLevel || m_proposed.length() == 0) {
        m_read.operatorLevel = login == _bstr_t(L"H") ? L"D" : L"S";
        m_proposed = m_read.operatorLevel;
    }
    m_read.newPassword = L"";
    m_read.confirmPassword = L"";
    m_edit = m_read;
    return true;
}

bool SystemPasswordView::WriteRecord()
{
    SystemPasswordRecord edit;
    {
        CAutoLock lock(m_recordLock);
        edit = m_edit;
    }
    IDeviceCore* core = GetCore();
    if (edit.newPassword != edit.confirmPassword) {
        core->ShowUserMessage(IDeviceCore::kMessageExclamation, T(L"WriteRecord01"), T(L"WriteRecord02"));
        return false;
    }
    // Nothing typed: nothing to write, and no success to report.
    if (edit.newPassword.length() == 0) {
        core->ShowUserMessage(IDeviceCore::kMessageExclamation, T(L"WriteRecord01"), T(L"WriteRecord05"));
        return false;
    }
    CBaseException failure;
    try {
        // Checked against the login level of this moment, which may have changed since the choice:
        // "D" picked at "H" is refused before any register is written if the login is no longer
        // "H".
        const std::vector<_bstr_t> offered = OfferedLevels(m_viewManager.GetSensorIdentityCopy().operatorLevel);
        if (std::find(offered.begin(), offered.end(), edit.operatorLevel) == offered.end())
            throw CBaseException(ZEL_LOCATION(), 512,
                                 _bstr_t(L"The level is not offered: ") + edit.operatorLevel);
        ModbusData change;
        // Mask first, then the password, 32 bits each: four registers, 4292 to 4295.
        change.PutLong(static_cast<LONG>(OperatorLevelToMask(edit.operatorLevel)));
        change.PutLong(static_cast<LONG>(CConversions::to_ulong(edit.newPassword, 10)));
        // The sensor acknowledges the write only when it took the password.
        m_modbus.WriteRegisters(kPasswordRegister, change);
        // Reached only when the write did not throw, so a failed change leaves the proposal as it
        // was.
        CAutoLock lock(m_recordLock);
        m_read.operatorLevel = edit.operatorLevel;
        m_proposed = edit.operatorLevel;
    } catch (...) {
        failure = ConvertCaughtException(ZEL_LOCATION());
    }
    if (ProcessModbusError(failure)) {
        core->ShowUserMessage(IDeviceCore::kMessageInformation, T(L"WriteRecord01"), T(L"WriteRecord04"));
        return true;
    }
    core->ShowUserMessage(IDeviceCore::kMessageExclamation, T(L"WriteRecord01"), T(L"WriteRecord03"));
    return false;
}
