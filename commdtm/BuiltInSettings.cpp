/*
 * Reads name and value pairs from an XML document into a map and hands them out as text, as one
 * byte or as a byte array. Both loaders pass the parsed document to Read, which empties the map
 * before filling it; an exception on the way empties it again and becomes false. The typed getters
 * go through Get, so a malformed value looks to the caller just like an absent one.
 */
#include "BuiltInSettings.h"

#include "FileUtilities.h"
#include "NamespaceManager.h"
#include "XMLLoader.h"

const wchar_t* const BuiltInSettings::kFileName = L"Resources\\CommDTMSettings.xml";

bool BuiltInSettings::Read(IXMLDOMDocument2Ptr document)
{
    m_values.clear();
    if (!document)
        return false;
    IXMLDOMNodeListPtr nodes = document->selectNodes(L"/CommDTMSettings/Setting");
    const LONG count = nodes ? nodes->Getlength() : 0;
    for (LONG i = 0; i < count; ++i) {
        IXMLDOMElementPtr entry = nodes->Getitem(i);
        if (!entry)
            continue;
        _variant_t name = entry->getAttribute(L"name");
        _variant_t value = entry->getAttribute(L"value");
        // An entry without both attributes is skipped; of two entries with the same name the later
        // one wins.
        if (name.vt == VT_BSTR && name.bstrVal && value.vt == VT_BSTR && value.bstrVal)
            m_values[_bstr_t(name.bstrVal, true).str()] = _bstr_t(value.bstrVal, true).str();
    }
    return true;
}

bool BuiltInSettings::Load(const _bstr_t& path)
{
    try {
        if (!FileExists(path))
            return false;
        return Read(CXMLLoader::GetInstance()->LoadFromFile(path, false, CNullNamespaceManager::Instance()));
    } catch (...) {
        m_values.clear();
        return false;
    }
}

bool BuiltInSettings::LoadFromString(const _bstr_t& xml)
{
    try {
        return Read(CXMLLoader::GetInstance()->LoadFromString(xml, false, CNullNamespaceManager::Instance()));
    } catch (...) {
        m_values.clear();
        return false;
    }
}

_bstr_t BuiltInSettings::Get(const std::wstring& name) const
{
    auto it = m_values.find(name);
    return _bstr_t(it == m_values.end() ? L"" : it->second.c_str());
}

BYTE BuiltInSettings::ScrambleKey() const
{
    const std::wstring text = Get(L"ScrambleKey").str();
    // At most three digits get through, so std::stoi cannot throw; "256" to "999" pass here and
    // give 0 below.
    if (text.empty() || text.size() > 3 || text.find_first_not_of(L"0123456789") != std::wstring::npos)
        return 0;
    const int value = std::stoi(text);
    return value <= 255 ? static_cast<BYTE>(value) : 0;
}

CBinaryData BuiltInSettings::GetBytes(const std::wstring& name) const
{
    const std::wstring text = Get(name).str();
    std::vector<BYTE> bytes;
    // One bad character or an odd count rejects the whole text, so each pair below converts:
    // "0A1F" gives 0x0A, 0x1F.
    if (text.size() % 2 != 0 || text.find_first_not_of(L"0123456789abcdefABCDEF") != std::wstring::npos)
        return CBinaryData();
    for (std::size_t i = 0; i < text.size(); i += 2)
        bytes.push_back(static_cast<BYTE>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return bytes.empty() ? CBinaryData() : CBinaryData(bytes.data(), static_cast<DWORD>(bytes.size()));
}
