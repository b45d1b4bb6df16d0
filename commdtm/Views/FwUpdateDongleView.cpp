/*
 * Updates the firmware of the connected dongle from a file the user names. The connection type
 * selects the settings key, Discard loads the path remembered under it into the stored and edited
 * images, and Commit passes the edited path to the dongle command set. The only choices are
 * "select" and "send", so no device list is read.
 */
#include "FwUpdateDongleView.h"

#include "DongleFunction.h"
#include "ICoreServices.h"
#include "UILayoutDescription.h"

FwUpdateDongleView::FwUpdateDongleView(ViewManager& views) : FirmwarePage(views, L"FwUpdateDongleView")
{
    m_stored.choice = L"select";
    m_edited = m_stored;
}

FwUpdateDongleView::~FwUpdateDongleView() = default;

const wchar_t* FwUpdateDongleView::SettingsKey()
{
    switch (Core().GetConnectionType()) {
    case 20:
        return L"fwDongleKVR";
    case 30:
        return L"fwDongleBT";
    default:
        // No key for other connections: Discard then reads no remembered path and keeps the stored
        // one.
        return nullptr;
    }
}

std::vector<_bstr_t> FwUpdateDongleView::OfferedChoices() { return {L"select", L"send"}; }

_bstr_t FwUpdateDongleView::GetAppLayout()
{
    CUILayoutDescription layout;
    layout.AddGenericView(kViewId, 0, false, 0);
    layout.AddCaptionControl(351, T(L"GetAppLayout01"));
    // The tag "send" has to match the one in OfferedChoices.
    AddChoiceAndPath(layout, 352, L"GetAppLayout02", L"GetAppLayout03", {{T(L"GetAppLayout04"), L"send"}}, L"GetAppLayout05");
    return layout.GetXml();
}

bool FwUpdateDongleView::UpdateViewData()
{
    return SendChoiceAndPath(Stored().choice.str() == L"select", L"GetAppLayout02Tooltip", L"GetAppLayout05Tooltip");
}

bool FwUpdateDongleView::OnValueChange(const _bstr_t& tag, const _bstr_t& value) { return ChoiceOrPathChange(tag, value); }

void FwUpdateDongleView::Discard()
{
    const wchar_t* key = SettingsKey();
    // Read before m_lock is taken, so the lock is not held while the settings are accessed.
    const _bstr_t remembered = key ? ReadRememberedPath(key, kDefaultBinPath) : _bstr_t();
    std::lock_guard<std::mutex> guard(m_lock);
    if (key)
        m_stored.filePath = remembered;
    // Reached with an empty path when there is no key and none was stored yet, or when the
    // remembered path is empty.
    if (m_stored.filePath.length() == 0)
        m_stored.filePath = kDefaultBinPath;
    m_edited = m_stored;
}

void FwUpdateDongleView::Commit()
{
    ApplyChoice(SettingsKey(), 51, [this](const FirmwareImage& edited, LONG& code) {
        ICoreServices& core = Core();
        const CommandResult result = DongleFunction(core, core.GetLink()).MakeDongleFwUpdate(edited.filePath);
        // Hands the result code back to ApplyChoice through the reference; the return value below
        // is true for a failed update as well.
        code = result.code;
        ShowResult(result, L"Commit03",
                   {{0, L"Commit04"}, {51, L"Commit05"}, {2, L"Commit07"}, {56, L"Commit08"}, {42, L"Commit09"},
                    {43, L"Commit10"}, {5, L"Commit11"}, {6, L"Commit12"}, {7, L"Commit13"}},
                   L"Commit14");
        return true;
    });
}
