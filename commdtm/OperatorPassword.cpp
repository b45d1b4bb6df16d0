/*
 * Check and Change each load the settings document into a FileHandler of their own, so each call
 * sees the file as it is then and nothing read is kept in the object. Check passes the stored text
 * to PasswordHash::Verify; Change puts a new hash into the document and saves the whole text.
 */
#include "OperatorPassword.h"

#include "BaseException.h"
#include "FileHandler.h"
#include "LanguageSupport.h"
#include "PasswordHash.h"

OperatorPassword::OperatorPassword(BYTE scrambleKey, const _bstr_t& settingsPath)
    : m_scrambleKey(scrambleKey), m_path(settingsPath.length() ? settingsPath : FileHandler::SettingsPath())
{
}

void OperatorPassword::Load(FileHandler& settings) const
{
    if (!settings.LoadTemplateFromFile(m_path))
        throw CBaseException(ZEL_LOCATION(),
                             TranslateText(L"OperatorPasswordLoad01") + _bstr_t(L": ") + m_path + _bstr_t(L" (") +
                                 _bstr_t(settings.LoadFailure().c_str()) + _bstr_t(L")"),
                             _bstr_t(L""));
}

bool OperatorPassword::Check(const _bstr_t& level, const _bstr_t& password)
{
    FileHandler settings;
    Load(settings);
    _bstr_t stored;
    if (!settings.CommDTMGetPassword(level, stored))
        return false;
    return PasswordHash::Verify(password, stored, m_scrambleKey);
}

bool OperatorPassword::Change(const _bstr_t& level, const _bstr_t& password)
{
    // Comes before the load, so a refused password touches no file.
    PasswordHash::RequireDigits(password);
    FileHandler settings;
    Load(settings);
    const _bstr_t text = settings.CommDTMSetPassword(level, PasswordHash::Hash(password));
    // An empty text means the level was not found. Returning before the save matters: saving would
    // replace the document with nothing.
    if (text.length() == 0)
        return false;
    std::wstring reason;
    if (!FileHandler::SaveToFile(m_path, text, &reason))
        throw CBaseException(ZEL_LOCATION(),
                             TranslateText(L"FileHandlerSaveChange01") + _bstr_t(L": ") + m_path + _bstr_t(L" (") + _bstr_t(reason.c_str()) +
                                 _bstr_t(L")"),
                             _bstr_t(L""));
    return true;
}
