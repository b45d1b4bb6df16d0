/*
 * Keeps the last user information document that loaded and passed the namespace check, and reads
 * the user level out of it anew on each call.
 */
#include "UserInfo.h"

#include "BaseException.h"
#include "FdtCommonNamespaceManager.h"
#include "FdtEnumTexts.h"
#include "XMLLoader.h"
#include "XMLUtilities.h"

CUserInfo::CUserInfo() = default;

CUserInfo::~CUserInfo() { m_document = nullptr; }

void CUserInfo::LoadFromXML(const _bstr_t& text)
{
    try {
        IXMLDOMDocument2Ptr document = CXMLLoader::GetInstance()->LoadFromString(text, true, CFdtCommonNamespaceManager::Instance());
        // Checked before the document is taken: a refused text changes
        // nothing about the user.
        CXMLLoader::GetInstance()->CheckNamespace(document, L"x-schema:FDTUserInformationSchema.xml");
        m_document = document;
    } catch (...) {
        throw ConvertCaughtException(ZEL_LOCATION());
    }
}

LONG CUserInfo::GetUserLevel()
{
    if (!m_document)
        return 0;
    // Preset to the lowest level, which stands when StringToUserLevel stores nothing.
    int level = 0;
    StringToUserLevel(CXMLUtilities::GetNodeValue(m_document, L"//@userLevel", false), level);
    return level;
}
