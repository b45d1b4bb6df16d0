/*
 * Reads operator-level passwords from an optional XML file at a fixed path. Reload checks that the
 * file is there and loads it, and GetPassword then searches the document kept in memory, so
 * changes to the file count only after another Reload.
 */
#include "BaseException.h"
#include "OperatorLevelFile.h"

#include "FileUtilities.h"
#include "KeyedEntries.h"
#include "Logger.h"
#include "NamespaceManager.h"
#include "Translator.h"
#include "XMLLoader.h"

const wchar_t* const COperatorLevelFile::kFolder = L"C:\\Talvoren";
const wchar_t* const COperatorLevelFile::kFileName = L"talvoren.xml";

bool COperatorLevelFile::Exists() { return FileExists(CombinePath(kFolder, kFileName)); }

bool COperatorLevelFile::Reload()
{
    if (!Exists())
        return false;
    // The result is dropped on purpose of the contract: true means the file exists, not that it
    // was read.
    LoadTemplateFromFile(_bstr_t(kFolder) + _bstr_t(L"\\") + _bstr_t(kFileName));
    return true;
}

bool COperatorLevelFile::LoadTemplateFromFile(const _bstr_t& path)
{
    try {
        IXMLDOMDocument2Ptr document = CXMLLoader::GetInstance()->LoadFromFile(path, false, CNullNamespaceManager::Instance());
        if (!document)
            return false;
        CTranslator().TranslateAttributeValues(document);
        // Assigned only after translation has succeeded, so an exception there leaves the earlier
        // document in use.
        m_document = document;
        return true;
    } catch (...) {
        CLogger::GetInstance()->Log(2, L"COperatorLevelFile", ZEL_LOCATION(), L"The operator-level file cannot be read",
                                    path);
        return false;
    }
}

bool COperatorLevelFile::GetPassword(const _bstr_t& level, _bstr_t& password) const
{
    return CKeyedEntries::GetValue(m_document, L"//OperatorLevel", L"operatorLevel", L"./Password", L"password", level, password);
}
