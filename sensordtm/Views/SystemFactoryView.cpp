/*
 * Offers a list of sensor functions and runs the chosen one as a single register write. Offered()
 * is the common source: the layout draws its choices from it, Rule() accepts its tags and
 * WriteRecord() looks up the command code in it, so an entry added there reaches all three. m_edit
 * holds the choice and m_read the neutral "select"; a difference between them marks the page as
 * modified. WriteRecord() works on a copy of m_edit taken under the lock, so the lock is not held
 * during questions, bus traffic and waiting.
 */
#include "SystemFactoryView.h"

#include "AutoLock.h"
#include "BuiltInCodes.h"
#include "DataLogger.h"
#include "IDeviceCore.h"
#include "IDeviceCorePageServices.h"
#include "LanguageSupport.h"
#include "ReturnKey.h"
#include "TextChoices.h"
#include "UILayoutDescription.h"
#include "ViewData.h"
#include "ViewManager.h"

#include "platform/kernel/clock.h"
#include "platform/ui/winuser.h"

namespace {

const wchar_t* const kTag = L"syFacDef";

constexpr LONG kMessageQuestion = 2;
constexpr LONG kDefaultYes = 5;
// The sensor's time to carry out a function: twenty steps of 450 ms.
constexpr DWORD kStepMs = 450;

_bstr_t T(const wchar_t* key) { return TranslateText(_bstr_t(L"SystemFactoryView") + _bstr_t(key)); }

} // namespace

SystemFactoryView::SystemFactoryView(ViewManager& viewManager) : AbstractView(viewManager), m_modbus(viewManager.GetCore()) {}

SystemFactoryView::~SystemFactoryView() = default;

// Builds the list afresh from the current identity and the code settings, so two calls can differ
// when the level changes in between. "select" is put in directly and is there even when no code is
// configured.
std::vector<SystemFactoryView::Function> SystemFactoryView::Offered() const
{
    const SensorIdentity id = m_viewManager.GetSensorIdentityCopy();
    BuiltInCodes codes;
    codes.Load(m_viewManager.GetCore()->GetModuleFolder());
    // Decides which recall code is looked up, not whether recall is offered: type "YVK" of
    // generation "M" takes the classic code, other sensors the general one.
    const bool classicOxygen = id.typeCode == _bstr_t(L"YVK") && id.generation == _bstr_t(L"M");
    // All three conditions must hold: level "H" on generation "H" with identification number 2
    // gets no deletion, with number 3 it gets those whose codes exist.
    const bool deletions = id.operatorLevel == _bstr_t(L"H") && id.generation == _bstr_t(L"H") && id.identificationNumber >= 3;
    std::vector<Function> offered = {{L"select", L"GetAppLayout03", nullptr, false, std::nullopt}};
    // An entry gets in here only with a code that holds a value; WriteRecord() dereferences the
    // code relying on that.
    auto offer = [&](bool when, const wchar_t* tag, const wchar_t* caption, const wchar_t* confirmation, bool proposeYes, const wchar_t* code) {
        const std::optional<ULONG> value = codes.Code(code);
        if (when && value)
            offered.push_back({tag, caption, confirmation, proposeYes, value});
    };
    offer(true, L"recall", L"GetAppLayout04", L"WriteRecord04", false, classicOxygen ? BuiltInCodes::kFactoryRecallClassic : BuiltInCodes::kFactoryRecall);
    offer(IsOneOf(id.operatorLevel, {L"D", L"H"}), L"store", L"GetAppLayout05", L"WriteRecord05", true, BuiltInCodes::kFactoryStore);
    offer(deletions, L"delFactory", L"GetAppLayout06", L"WriteRecord06", true, BuiltInCodes::kFactoryDeleteFactory);
    offer(deletions, L"delUser", L"GetAppLayout07", L"WriteRecord07", true, BuiltInCodes::kFactoryDeleteUser);
    offer(deletions, L"delOpHours", L"GetAppLayout08", L"WriteRecord08", true, BuiltInCodes::kFactoryDeleteHours);
    return offered;
}

EditRule SystemFactoryView::Rule() const
{
    std::vector<_bstr_t> tags;
    for (const Function& f : Offered())
        tags.push_back(f.tag);
    EditRule rule;
    rule.AddChoice(kTag, true, tags, T(L"GetAppLayout02"));
    return rule;
}

bool SystemFactoryView::UpdateViewData()
{
    SystemFactoryRecord read, edit;
    {
        CAutoLock lock(m_lock);
        read = m_read;
        edit = m_edit;
    }
    const bool modified = edit.text != read.text;
    CViewData viewData;
    viewData.AddControlData(kTag, edit.text, L"", true, modified);
    viewData.SetTooltip(T(L"GetAppLayout02Tooltip"));
    Notify(14, viewData.GetXml());
    Notify(30, modified ? L"true" : L"false");
    return true;
}

bool SystemFactoryView::OnValueChange(const _bstr_t& tag, const _bstr_t& value)
{
    const bool enter = ReturnPressedSinceLastLook();
    const bool taken = TakesEdit([&] { return Rule(); }, tag, value);
    if (taken) {
        {
            // The lock ends with this block, before UpdateViewData() takes it again for its own
            // copies.
            CAutoLock lock(m_lock);
            m_edit.text = value;
        }
        UpdateViewData();
    }
    if (enter || taken)
        FocusApply();
    return taken;
}

bool SystemFactoryView::ReadRecord()
{
    CAutoLock lock(m_lock);
    m_read.text = L"select";
    // With both records equal the page no longer counts as modified, and a choice not yet applied
    // is dropped.
    m_edit = m_read;
    return true;
}

bool SystemFactoryView::WriteRecord()
{
    IDeviceCore* core = GetCore();
    if (core->GetDataLogger().GetTraceSettings().state == _bstr_t(DataLogger::kRecordTrace)) {
        core->ShowUserMessage(IDeviceCore::kMessageInformation, T(L"WriteRecord01"), T(L"WriteRecord02"));
        return false;
    }
    SystemFactoryRecord edit;
    {
        CAutoLock lock(m_lock);
        edit = m_edit;
    }
    // The level may have changed since the choice: a function the list no
    // longer offers is not run.
    const EditRule rule = Rule();
    // An empty choice skips the check, equals no tag in the loop below and so writes no command;
    // the steps after the loop still run.
    if (edit.text.length() && rule.Check(kTag, edit.text) != EditRule::Verdict::Taken) {
        ReportRefusal(rule.RefusalText(kTag, edit.text));
        return false;
    }
    CBaseException failure;
    bool confirmed = false;
    try {
        for (const Function& f : Offered()) {
            // The null confirmation also keeps "select" away from the code below, which is empty
            // for that entry.
            if (edit.text != _bstr_t(f.tag) || !f.confirmationKey)
                continue;
            ModbusData command;
            command.PutLong(static_cast<LONG>(*f.code));
            confirmed = PageServicesOf(core).AskUser(kMessageQuestion, T(L"WriteRecord03"), T(f.confirmationKey), IDeviceCorePageServices::kButtonsYesNo,
                                                     f.proposeYes ? kDefaultYes : IDeviceCorePageServices::kDefaultNo) ==
                        IDeviceCorePageServices::kAnswerYes;
            if (confirmed)
                m_modbus.WriteRegisters(kCommandRegister, command);
            break;
        }
    } catch (...) {
        // The error is kept instead of returned, so the verification, the navigation flag and the
        // page change below also follow a failed write; it is reported at the end.
        failure = ConvertCaughtException(ZEL_LOCATION());
    }
    if (confirmed) {
        Progress(L"true");
        // The step of 5 sets the waiting time as well as the display: 20 passes of 450 ms make
        // 9000 ms, so a step of 10 would halve the wait.
        for (int n = 5; n <= 100; n += 5) {
            Progress(_bstr_t(std::to_wstring(n).c_str()));
            Sleep(kStepMs);
        }
        Progress(L"false");
    }
    try {
        m_modbus.VerifySensor(false);
    } catch (...) {
        // Only a fresh look at the sensor; the measurement page checks again.
        ConvertCaughtException(ZEL_LOCATION());
    }
    // A factory function can change the operator level: the apply action
    // has the navigation fetched again.
    m_viewManager.SetNavigationFlag(true);
    Notify(20, L"1000");
    return ProcessModbusError(failure);
}

_bstr_t SystemFactoryView::GetAppLayout()
{
    CUILayoutDescription layout;
    layout.AddGenericView(kViewId, 0, false, 0);
    layout.AddCaptionControl(6410, T(L"GetAppLayout01"));
    layout.AddComboBoxControl(6411, kTag, T(L"GetAppLayout02"), false);
    for (const Function& f : Offered())
        layout.AddChoice(T(f.captionKey), f.tag);
    return layout.GetXml();
}
