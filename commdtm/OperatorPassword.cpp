#include "OperatorPassword.h"

#include "FileHandler.h"
#include "PasswordHash.h"

OperatorPassword::OperatorPassword(BYTE scrambleKey, const _bstr_t& settingsPath)
    : m_scrambleKey(scrambleKey), m_path(settingsPath.length() ? settingsPath : FileHandler::SettingsPath())
{
}

bool OperatorPassword::Check(const _bstr_t& level, const _bstr_t& password)
{
    FileHandler settings;
    _bstr_t stored;
    if (!settings.LoadTemplateFromFile(m_path) || !settings.CommDTMGetPassword(level, stored))
        return false;
    return PasswordHash::Verify(password, stored, m_scrambleKey);
}

bool OperatorPassword::Change(const _bstr_t& level, const _bstr_t& password)
{
    PasswordHash::RequireDigits(password);
    FileHandler settings;
    if (!settings.LoadTemplateFromFile(m_path))
        return false;
    const _bstr_t text = settings.CommDTMSetPassword(level, PasswordHash::Hash(password));
    return text.length() > 0 && FileHandler::SaveToFile(m_path, text);
}
