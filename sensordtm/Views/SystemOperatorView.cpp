/*
 * Logs the user in to the sensor at a chosen operator level. Choosing a level fills in the
 * password kept for it, and WriteRecord() sends both, reads back the level the sensor granted and
 * verifies the sensor so that the shared identity follows. The login counts only when the answer
 * and the identity both equal the choice; then the data logger receives it for its own use. m_read
 * mirrors the identity and m_edit the user's input, both under m_recordLock.
 */
#include "SystemOperatorView.h"

#include "AutoLock.h"
#include "Conversions.h"
#include "DataLogger.h"
#include "FileHandler.h"
#include "IDeviceCore.h"
#include "IDeviceCorePageServices.h"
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

constexpr int kLoginRegister = 4288;
constexpr int kClockRegister = 8232;

_bstr_t T(const wchar_t* key) { return TranslateText(_bstr_t(L"SystemOperatorView") + _bstr_t(key)); }

bool IsOneOf(const _bstr_t& level, std::initializer_list<const wchar_t*> levels)
{
    return std::any_of(levels.begin(), levels.end(), [&](const wchar_t* l) { return level.str() == l; });
}

} // namespace

SystemOperatorView::SystemOperatorView(ViewManager& viewManager) : AbstractView(viewManager), m_modbus(viewManager.GetCore()) {}

SystemOperatorView::~SystemOperatorView() = default;

// Level "H" depends on a file that is looked for at each call, so the list can change between
// drawing the layout and checking a choice in OnValueChange().
std::vector<_bstr_t> SystemOperatorView::OfferedLevels()
{
    std::vector<_bstr_t> levels{L"U", L"A", L"S", L"D"};
    if (COperatorLevelFile::Exists())
        levels.push_back(L"H");
    return levels;
}

_bstr_t SystemOperatorView::GetAppLayout()
{
    CUILayoutDescription layout;
    layout.AddGenericView(kViewId, 0, false, 0);
    layout.AddCaptionControl(6110, T(L"GetAppLayout01"));
    layout.AddComboBoxControl(6111, L"syOpLev", T(L"GetAppLayout02"), false);
    for (const _bstr_t& level : OfferedLevels())
        layout.AddChoice(level, level);
    layout.AddPasswordControl(6112, L"syOpPas", T(L"GetAppLayout03"));
    {
        CAutoLock lock(m_recordLock);
        // Reloaded with each layout, under the lock, because OnValueChange() takes the passwords
        // from the same object.
        m_levels.Reload();
    }
    return layout.GetXml();
}

bool SystemOperatorView::UpdateViewData()
{
    SystemOperatorRecord read, edit;
    {
        CAutoLock lock(m_recordLock);
        read = m_read;
        edit = m_edit;
    }
    // The level alone decides whether the page counts as modified; a changed password marks just
    // its own field. The password text itself is not put into the view data, only whether it
    // differs.
    const bool levelModified = edit.operatorLevel != read.operatorLevel;
    CViewData data;
    data.AddControlData(L"syOpLev", edit.operatorLevel, L"", true, levelModified);
    data.SetTooltip(T(L"GetAppLayout02Tooltip"));
    data.AddPasswordData(L"syOpPas", edit.password != read.password, T(L"GetAppLayout03Tooltip"));
    Notify(14, data.GetXml());
    Notify(30, levelModified ? L"true" : L"false");
    return true;
}

bool SystemOperatorView::OnValueChange(const _bstr_t& tag, const _bstr_t& value)
{
    const bool enter = ReturnPressedSinceLastLook();
    bool levelChosen = false;
    bool taken = true;
    if (tag == _bstr_t(L"syOpLev")) {
        const std::vector<_bstr_t> offered = OfferedLevels();
        if (std::find(offered.begin(), offered.end(), value) == offered.end()) {
            taken = false;
        } else {
            CAutoLock lock(m_recordLock);
            // Starts empty, so the password of the level chosen before is not carried over to the
            // new one.
            _bstr_t password;
            m_levels.GetPassword(value, password);
            m_edit.operatorLevel = value;
            m_edit.password = password;
            levelChosen = true;
        }
    } else if (tag == _bstr_t(L"syOpPas")) {
        CAutoLock lock(m_recordLock);
        m_edit.password = value;
    } else {
        taken = false;
    }
    if (taken)
        UpdateViewData();
    if (enter || levelChosen)
        FocusApply();
    return taken;
}

bool SystemOperatorView::ReadRecord()
{
    ProcessModbusError(CBaseException());
    const SensorIdentity identity = m_viewManager.GetSensorIdentityCopy();
    CAutoLock lock(m_recordLock);
    m_read.operatorLevel = identity.operatorLevel;
    // The identity holds no password to show, so the field is emptied, and with it any input not
    // yet applied.
    m_read.password = L"";
    m_edit = m_read;
    return true;
}

bool SystemOperatorView::WriteRecord()
{
    SystemOperatorRecord edit;
    {
        CAutoLock lock(m_recordLock);
        edit = m_edit;
    }
    IDeviceCore* core = GetCore();
    CBaseException failure;
    bool written = false;
    _bstr_t granted;
    try {
        IDeviceCorePageServices& services = PageServicesOf(core);
        // The question comes up only while a trace is recorded, since the left side is tested
        // first. Any answer but yes leaves before anything has been written.
        if (core->GetDataLogger().GetTraceSettings().state == _bstr_t(DataLogger::kRecordTrace) &&
            services.AskUser(IDeviceCore::kMessageInformation, T(L"WriteRecord01"), T(L"WriteRecord02"), IDeviceCorePageServices::kButtonsYesNo,
                             IDeviceCorePageServices::kDefaultNo) != IDeviceCorePageServices::kAnswerYes)
            return false;
        if (IsOneOf(edit.operatorLevel, {L"D", L"H"}) &&
            services.AskUser(IDeviceCore::kMessageExclamation, T(L"WriteRecord03"), T(L"WriteRecord04"), IDeviceCorePageServices::kButtonsYesNo,
                             IDeviceCorePageServices::kDefaultNo) != IDeviceCorePageServices::kAnswerYes)
            return false;

        ModbusData login;
        login.PutLong(static_cast<LONG>(OperatorLevelToMask(edit.operatorLevel)));
        // The login is two 32-bit values, level mask then password number, which fill four
        // registers; the read below fetches the same four and takes the first value as the granted
        // mask. An empty password is sent as 0.
        login.PutLong(static_cast<LONG>(edit.password.length() ? CConversions::to_ulong(edit.password, 10) : 0));
        m_modbus.WriteRegisters(kLoginRegister, login);
        written = true;
        // The level is the sensor's answer, not the choice.
        granted = ModbusHandler::OperatorMaskToLevel(static_cast<ULONG>(m_modbus.ReadRegisters(kLoginRegister, 4).GetLong()));

        if (granted == edit.operatorLevel && IsOneOf(granted, {L"S", L"D", L"H"})) {
            FileHandler settings;
            settings.LoadTemplateFromFile(FileHandler::SettingsPath());
            _bstr_t timebase;
            settings.GetSettings(L"timebase", timebase);
            // The clock is set when the time base is "date" or not configured, and only after the
            // requested level was granted: asking for "D" and getting "U" leaves it alone.
            if (timebase.length() == 0 || timebase == _bstr_t(L"date")) {
                ModbusData clock;
                clock.PutLong(GetLocalTimeSeconds());
                m_modbus.WriteRegisters(kClockRegister, clock);
            }
        }
    } catch (...) {
        failure = ConvertCaughtException(ZEL_LOCATION());
    }

    bool succeeded = ProcessModbusError(failure);
    if (!succeeded)
        core->ShowUserMessage(IDeviceCore::kMessageExclamation, T(L"WriteRecord05"), T(L"WriteRecord06"));

    // The verification takes the level the sensor grants into the identity.
    int verified = ModbusHandler::kNoSensor;
    try {
        verified = m_modbus.VerifySensor(false);
    } catch (...) {
        // An exception counts like a missing sensor, so the login is then not taken as successful.
        verified = ModbusHandler::kNoSensor;
    }
    // Judged apart from succeeded: if just the clock step failed, the login can still hold and go
    // to the logger, while the method returns false.
    const bool loggedIn = written && granted == edit.operatorLevel && verified != ModbusHandler::kNoSensor &&
                          m_viewManager.GetSensorIdentityCopy().operatorLevel == edit.operatorLevel;
    // Skipped when an error was already shown above, so the user gets one message per failed
    // login.
    if (written && !loggedIn && succeeded) {
        core->ShowUserMessage(IDeviceCore::kMessageExclamation, T(L"WriteRecord05"), T(L"WriteRecord07"));
        succeeded = false;
    }
    // Only a login the sensor granted is repeated by the data logger.
    if (loggedIn)
        core->GetDataLogger().SetLastLogin(edit.operatorLevel, edit.password);
    m_viewManager.SetNavigationFlag(true);
    return succeeded && loggedIn;
}

void SystemOperatorView::ExportDocumentation(FileHandler& report)
{
    // Takes the level from the current identity, not from the edit field; this also resets m_edit,
    // dropping a choice not yet applied.
    ReadRecord();
    _bstr_t level;
    {
        CAutoLock lock(m_recordLock);
        level = m_read.operatorLevel;
    }
    report.WriteLine(TranslateText(L"SystemViewGetAppLayout01") + _bstr_t(L": ") + T(L"GetAppLayout01") + _bstr_t(L"\t") + level, false);
}
