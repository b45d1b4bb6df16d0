/*
 * Handles the device choice, file, level and password of the sensor firmware pages in the records
 * m_stored and m_edited. ReadLevels fills the stored level fields, SensorValueChange routes a
 * value by its tag into the edited record and then refreshes the view data, and FourEntries marks
 * where the two records differ. m_lock is not recursive, so the methods here that take it must be
 * called without it.
 */
#include "SensorFirmwarePage.h"

#include "ICoreServices.h"
#include "ReturnKey.h"
#include "UILayoutDescription.h"
#include "ViewData.h"

#include "platform/ui/winuser.h"

#include <algorithm>

SensorFirmwarePage::SensorFirmwarePage(ViewManager& views, const wchar_t* keys) : FirmwarePage(views, keys), m_identification(L"") {}

// Level "H" hangs on the record's flag, not on a fresh look at the file, so a file that appears
// later counts only after ReadLevels has run.
std::vector<_bstr_t> SensorFirmwarePage::OfferedLevels(const FirmwareImage& record) const
{
    std::vector<_bstr_t> levels{L"S", L"D"};
    if (record.flag == 1)
        levels.push_back(L"H");
    return levels;
}

_bstr_t SensorFirmwarePage::PasswordOf(const _bstr_t& level) const
{
    _bstr_t password;
    if (!m_levels.GetPassword(level, password))
        return _bstr_t(L"");
    return password;
}

void SensorFirmwarePage::ReadLevels()
{
    if (COperatorLevelFile::Exists()) {
        m_stored.flag = 1;
        m_levels.Reload();
    } else {
        m_stored.flag = 0;
    }
    const std::wstring level = Core().GetOperatorLevel().str();
    // "U" is not among the offered levels, so it is mapped to one that is; any other level is
    // taken over unchanged.
    m_stored.operatorLevel = level == L"U" ? L"S" : level.c_str();
    m_stored.password = L"";
}

// Takes m_lock itself. While the stored flag is 0, a value of "H" is refused and the edited record
// stays as it was.
bool SensorFirmwarePage::LevelOrPasswordChange(const std::wstring& tag, const _bstr_t& value)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (tag == L"setOperator") {
        const std::vector<_bstr_t> offered = OfferedLevels(m_stored);
        if (std::none_of(offered.begin(), offered.end(), [&](const _bstr_t& l) { return l.str() == value.str(); }))
            return false;
        m_edited.operatorLevel = _bstr_t(value.str().c_str());
        m_edited.password = PasswordOf(value);
        return true;
    }
    if (tag == L"enterPass") {
        m_edited.password = _bstr_t(value.str().c_str());
        return true;
    }
    return false;
}

void SensorFirmwarePage::AddFileAndLoginFields(CUILayoutDescription& layout, ULONG first, const FirmwareImage& stored)
{
    layout.AddTextControl(first, L"fwFile", T(L"GetAppLayout04"), 0, false);
    layout.SetOverwriteSize(240, 0);
    layout.AddComboBoxControl(first + 1, L"setOperator", T(L"GetAppLayout05"), false);
    for (const _bstr_t& level : OfferedLevels(stored))
        layout.AddChoice(level, level);
    layout.AddPasswordControl(first + 2, L"enterPass", T(L"GetAppLayout06"));
}

bool SensorFirmwarePage::FieldsEnabled(const FirmwareImage&) const { return true; }

_bstr_t SensorFirmwarePage::FourEntries(const FirmwareImage& stored, const FirmwareImage& edited)
{
    const bool fieldsEnabled = FieldsEnabled(edited);
    CViewData data;
    data.AddControlData(L"fwUpdate", edited.choice, L"", true, edited.choice.str() != stored.choice.str());
    data.SetTooltip(T(L"GetAppLayout02Tooltip"));
    data.AddControlData(L"fwFile", edited.filePath, L"", fieldsEnabled, edited.filePath.str() != stored.filePath.str());
    data.SetTooltip(T(L"GetAppLayout04Tooltip"));
    data.AddControlData(L"setOperator", edited.operatorLevel, L"", fieldsEnabled, edited.operatorLevel.str() != stored.operatorLevel.str());
    data.SetTooltip(T(L"GetAppLayout05Tooltip"));
    IXMLDOMElementPtr password = data.AddPasswordData(L"enterPass", edited.password.str() != stored.password.str(), T(L"GetAppLayout06Tooltip"));
    // AddPasswordData is given no enabled state, so the attribute is set afterwards on the element
    // it returned, if there is one.
    if (!fieldsEnabled && password)
        password->setAttribute(L"enabled", _variant_t(L"0"));
    return data.GetXml();
}

// The order of `kinds` decides: with the markers "AB" and "ABC" in that order, a text holding
// "ABC" gets the key of "AB", so the narrower marker must come first.
const wchar_t* SensorFirmwarePage::KeyOf(const _bstr_t& identification, const std::vector<Kind>& kinds, const wchar_t* other)
{
    const std::wstring text = identification.str();
    for (const Kind& kind : kinds)
        if (text.find(kind.marker) != std::wstring::npos)
            return kind.key;
    return other;
}

bool SensorFirmwarePage::SensorValueChange(const _bstr_t& tag, const _bstr_t& value, const std::function<void(const _bstr_t& choice)>& chosen)
{
    // Return moves the focus to apply even when the value is refused, and so does an "fwUpdate"
    // value that is not offered.
    const bool enter = ReturnPressedSinceLastLook();
    const std::wstring name = tag.str();
    bool accepted = false;
    if (name == L"fwUpdate") {
        const std::vector<_bstr_t> offered = OfferedChoices();
        if (std::any_of(offered.begin(), offered.end(), [&](const _bstr_t& c) { return c.str() == value.str(); })) {
            {
                std::lock_guard<std::mutex> guard(m_lock);
                m_edited.choice = _bstr_t(value.str().c_str());
                // The password of the level as last read, not as edited.
                m_edited.password = PasswordOf(m_stored.operatorLevel);
            }
            // Runs after the lock's block has ended, so the callback may take m_lock. An empty
            // function is skipped, as calling it would throw.
            if (chosen)
                chosen(value);
            accepted = true;
        }
    } else if (!FieldsEnabled(Edited())) {
        // A field the page shows read-only takes nothing.
    } else if (name == L"fwFile") {
        std::lock_guard<std::mutex> guard(m_lock);
        m_edited.filePath = _bstr_t(value.str().c_str());
        accepted = true;
    } else {
        accepted = LevelOrPasswordChange(name, value);
    }
    if (accepted)
        UpdateViewData();
    if (enter || name == L"fwUpdate")
        FocusApply();
    return accepted;
}

void SensorFirmwarePage::RememberForSensor(const std::vector<Kind>& kinds, const wchar_t* other, const _bstr_t& path)
{
    _bstr_t identification;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The copy is taken under the lock, so the key lookup and the remembering of the path run
        // without it.
        identification = m_identification;
    }
    RememberPath(KeyOf(identification, kinds, other), path);
}
