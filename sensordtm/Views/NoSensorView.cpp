/*
 * Serves the state in which no sensor answers: on a serial line the user picks a bus address or a
 * search, and applying it points the connection at that address. An edit lands in m_editAddress,
 * WriteRecord carries it to the core's slave address, and OnAction then resets both address texts
 * through ReadRecord and lets VerifySensor decide which page follows. m_readAddress is the
 * reference against which the edit counts as modified. Methods touch both texts under m_lock only,
 * and keep bus traffic and notifications outside it.
 */
#include "NoSensorView.h"

#include "AutoLock.h"
#include "Conversions.h"
#include "EditRule.h"
#include "IDeviceCore.h"
#include "IDeviceCorePageServices.h"
#include "LanguageSupport.h"
#include "ModbusHelper.h"
#include "ReturnKey.h"
#include "UILayoutDescription.h"
#include "ViewData.h"
#include "ViewManager.h"

#include <stdexcept>
#include <string>

namespace {

const wchar_t* const kAddressTag = L"divAddr";
// The choices offer the addresses a sensor leaves the factory with.
constexpr ULONG kOfferedAddresses = 32;
// The measurement group page, shown once a sensor answers.
const wchar_t* const kMeasurementViewId = L"1000";

// The class name is the key prefix: GetAppLayout01 is looked up as NoSensorViewGetAppLayout01.
_bstr_t T(const wchar_t* key) { return TranslateText(_bstr_t(L"NoSensorView") + _bstr_t(key)); }

// A _bstr_t without text can yield a null pointer, so the conversion gets an empty literal
// instead.
ULONG ToAddress(const _bstr_t& text) { return CConversions::to_uint(text.length() ? static_cast<const wchar_t*>(text) : L"", 10); }

bool IsAddress(ULONG address) { return address >= NoSensorView::kLowestAddress && address <= NoSensorView::kHighestAddress; }

// Nothing chosen, the search, or an address a sensor can have.
bool IsChoice(const _bstr_t& value)
{
    // These two are compared before the range check, which would refuse them: "0" converts to 0,
    // below the lowest address 1.
    if (value == _bstr_t(NoSensorView::kNothingChosen) || value == _bstr_t(NoSensorView::kSearch))
        return true;
    try {
        return IsAddress(ToAddress(value));
    } catch (...) {
        // Text that does not convert is simply no choice; the exception must not leave the edit
        // handler.
        return false;
    }
}

} // namespace

const wchar_t* const NoSensorView::kNothingChosen = L"-1";
const wchar_t* const NoSensorView::kSearch = L"0";

// Both texts start equal, so a new page shows no modification.
NoSensorView::NoSensorView(ViewManager& viewManager)
    : AbstractView(viewManager), m_readAddress(kNothingChosen), m_editAddress(kNothingChosen), m_modbus(viewManager.GetCore())
{
}

NoSensorView::~NoSensorView() = default;

_bstr_t NoSensorView::GetAppLayout()
{
    CUILayoutDescription layout;
    layout.AddGenericView(kViewId, 0, false, 0);
    switch (GetCore()->GetDeviceTypeIndex()) {
    case IRegisterAccessCore::kSerialSensor:
        layout.AddCaptionControl(9001, T(L"GetAppLayout01"));
        layout.AddComboBoxControl(9002, kAddressTag, T(L"GetAppLayout02"), false);
        layout.AddChoice(L"select ...", kNothingChosen);
        layout.AddChoice(L"search", kSearch);
        // The list ends at 32, but IsChoice goes by the full range: an edit of "100" is accepted
        // too.
        for (ULONG n = 1; n <= kOfferedAddresses; ++n)
            layout.AddChoice(CConversions::from_uint(n), CConversions::from_uint(n));
        layout.AddStaticTextControl(9003, L"empty", L"");
        layout.AddStaticTextControl(9004, L"attention", T(L"GetAppLayout03"));
        layout.SetOverwriteSize(360, 40);
        break;
    case IRegisterAccessCore::kWirelessSensor:
    case IRegisterAccessCore::kBluetoothSensor:
        layout.AddCaptionControl(9001, T(L"GetAppLayout04"));
        layout.AddStaticTextControl(9002, L"attention", T(L"GetAppLayout05"));
        layout.SetOverwriteSize(360, 40);
        break;
    // Other device types get the bare view without controls.
    default:
        break;
    }
    return layout.GetXml();
}

bool NoSensorView::UpdateViewData()
{
    _bstr_t read, edit;
    {
        CAutoLock lock(m_lock);
        read = m_readAddress;
        edit = m_editAddress;
    }
    const bool modified = edit != read;
    CViewData viewData;
    // Sent for every device type; enabled only where the layout shows it.
    viewData.AddControlData(kAddressTag, edit, L"", ShowsAddress(), modified);
    viewData.SetTooltip(T(L"GetAppLayout02Tooltip"));
    Notify(14, viewData.GetXml());
    Notify(30, modified ? L"true" : L"false");
    return true;
}

bool NoSensorView::OnValueChange(const _bstr_t& tag, const _bstr_t& value)
{
    // Return pressed since the last look: the control moves on to its apply
    // button, whatever became of the edit.
    const bool enter = ReturnPressedSinceLastLook();
    if (tag != _bstr_t(kAddressTag) || !ShowsAddress() || !IsChoice(value)) {
        // Only the address control gets a refusal text; an edit for a foreign tag is turned down
        // silently.
        if (tag == _bstr_t(kAddressTag)) {
            // An address no sensor can have: the status line says so.
            EditRule rule;
            rule.AddField(kAddressTag, true, T(L"GetAppLayout02"));
            Notify(60, rule.RefusalText(tag, value));
        }
        if (enter)
            FocusApply();
        return false;
    }
    {
        // The lock ends with this block, because UpdateViewData takes it itself and then notifies.
        CAutoLock lock(m_lock);
        m_editAddress = value;
    }
    UpdateViewData();
    FocusApply();
    return true;
}

bool NoSensorView::ShowsAddress() const { return GetCore()->GetDeviceTypeIndex() == IRegisterAccessCore::kSerialSensor; }

bool NoSensorView::ReadRecord()
{
    {
        // Both texts become "-1" together, so an edit not yet applied is dropped and the page is
        // unmodified again.
        CAutoLock lock(m_lock);
        m_readAddress = kNothingChosen;
        m_editAddress = m_readAddress;
    }
    m_viewManager.SetLayoutFlag(true);
    return true;
}

bool NoSensorView::WriteRecord()
{
    _bstr_t choice;
    {
        CAutoLock lock(m_lock);
        choice = m_editAddress;
    }
    CBaseException failure;
    try {
        // The connection is closed before the address changes and opened again only with the new
        // one set.
        m_modbus.Disconnect();
        // Nothing chosen: the address in use stays, and there is nothing to
        // report.
        if (choice == _bstr_t(kNothingChosen))
            return false;
        if (choice == _bstr_t(kSearch))
            return Search();
        const ULONG address = ToAddress(choice);
        // A value out of range leaves through the catch below and is reported like a bus error.
        // Passing the check also makes the BYTE cast lossless, since 247 fits.
        if (!IsAddress(address))
            throw std::runtime_error("Value is out of range");
        IDeviceCorePageServices& services = PageServicesOf(GetCore());
        services.SetSlaveAddress(static_cast<BYTE>(address));
        services.PublishBusInformation();
        m_modbus.Connect();
    } catch (...) {
        failure = ConvertCaughtException(ZEL_LOCATION());
    }
    // Without an exception the failure is still in its default state and stands for success.
    return ProcessModbusError(failure);
}

bool NoSensorView::Search()
{
    IDeviceCorePageServices& services = PageServicesOf(GetCore());
    // Must be read before the address is set to 0, since both failure paths below restore it.
    const BYTE previous = GetCore()->GetSlaveAddress();
    // The sensor answers address 0 with its own address.
    services.SetSlaveAddress(0);
    ULONG found = 0;
    try {
        m_modbus.Connect();
        found = static_cast<ULONG>(m_modbus.ReadRegisters(kAddressRegister, 2).GetLong());
        m_modbus.Disconnect();
    } catch (...) {
        const CBaseException failure = ConvertCaughtException(ZEL_LOCATION());
        // A failing disconnect is swallowed so that the old address is still restored and the
        // first failure is the one reported.
        try {
            m_modbus.Disconnect();
        } catch (...) {
        }
        // Left at 0, the DTM would talk to every sensor on the line.
        services.SetSlaveAddress(previous);
        std::wstring detail;
        _bstr_t text = T(L"WriteRecord04");
        // The detail is appended in brackets only where the helper has a text for this failure.
        if (ModbusHelper::GetFailureStatusText(failure, detail))
            text += _bstr_t(L" (") + _bstr_t(detail.c_str()) + _bstr_t(L")");
        Notify(60, text);
        return false;
    }
    // An answer such as 300 is no usable address: the previous one is restored and the number
    // shown in the status line.
    if (!IsAddress(found)) {
        services.SetSlaveAddress(previous);
        Notify(60, T(L"WriteRecord05") + _bstr_t(L" ") + CConversions::from_uint(found));
        return false;
    }
    const _bstr_t address = CConversions::from_uint(found);
    {
        CAutoLock lock(m_lock);
        m_readAddress = address;
    }
    services.SetSlaveAddress(static_cast<BYTE>(found));
    services.PublishBusInformation();
    GetCore()->ShowUserMessage(IDeviceCore::kMessageInformation, T(L"WriteRecord01"),
                               T(L"WriteRecord02") + _bstr_t(L" ") + address + _bstr_t(L".\n") + T(L"WriteRecord03"));
    // An exception from here on is caught in WriteRecord; the address found stays set.
    m_modbus.Connect();
    return ProcessModbusError(CBaseException());
}

void NoSensorView::OnAction(LONG actionId, bool interactive)
{
    // The destructor clears both flags on each way out of OnAction, including the layout flag that
    // ReadRecord sets.
    struct ClearFlags {
        ViewManager& viewManager;
        ~ClearFlags()
        {
            viewManager.SetLayoutFlag(false);
            viewManager.SetNavigationFlag(false);
        }
    } clearFlags{m_viewManager};

    const _bstr_t location = ZEL_LOCATION();
    CBaseException failure;
    ModbusHandler handler(GetCore());
    Notify(24, L"");
    try {
        // Acts as a gate: if this connection fails, the action is skipped and only the closing
        // steps at the end run.
        handler.Connect();
    } catch (...) {
        // Not reported: the page stays as it is.
        failure = ConvertCaughtException(location);
    }
    if (!failure.IsError()) {
        try {
            // Stays -1 for close and for unknown actions, which verify nothing and so trigger
            // neither page change below.
            int verified = -1;
            switch (actionId) {
            case kActionApply:
                // The write must come first, because ReadRecord resets the choice to "-1". Its
                // result is not used: the verification decides what happens next.
                WriteRecord();
                ReadRecord();
                verified = m_modbus.VerifySensor(interactive);
                break;
            case kActionRefresh:
                ReadRecord();
                verified = m_modbus.VerifySensor(interactive);
                break;
            case kActionClose:
                Notify(90, L"");
                break;
            default:
                break;
            }
            // A different sensor is as good as the same one here: either way one answers, and the
            // control moves to page 1000.
            if (verified == ModbusHandler::kSameSensor || verified == ModbusHandler::kSensorChanged) {
                Notify(20, kMeasurementViewId);
                Notify(10, L"");
            } else if (verified == ModbusHandler::kNoSensor) {
                // Still no sensor: the page is sent anew, the layout before the values that fill
                // it.
                Notify(12, GetAppLayout());
                UpdateViewData();
            }
        } catch (...) {
            // The control must still leave its busy state below.
            const CBaseException error = ConvertCaughtException(location);
            std::wstring text;
            // A failure without a status text of its own is described by the general action text
            // and the exception's description.
            if (!ModbusHelper::GetFailureStatusText(error, text))
                text = (TranslateText(L"AbstractViewOnAction01") + _bstr_t(L": ") + error.GetDescription()).str();
            Notify(60, _bstr_t(text.c_str()));
        }
    }
    // Runs after a failed connect as well; an error here must not keep the final notification from
    // being sent.
    try {
        handler.Disconnect();
    } catch (...) {
    }
    Notify(22, L"");
}
