/*
 * Reads named codes from an XML document into a map of texts and turns one into a number only when
 * it is asked for. Load and LoadFromString both go through Read and differ only in where the XML
 * comes from. Code then looks in whatever the last Read left, so it gives nothing before a
 * successful one.
 */
#include "BuiltInCodes.h"

#include "FileUtilities.h"
#include "NamespaceManager.h"
#include "StrictConversions.h"
#include "XMLLoader.h"

const wchar_t* const BuiltInCodes::kFileName = L"Resources\\SensorDTMSettings.xml";
const wchar_t* const BuiltInCodes::kFactoryRecall = L"FactoryRecall";
const wchar_t* const BuiltInCodes::kFactoryRecallClassic = L"FactoryRecallClassic";
const wchar_t* const BuiltInCodes::kFactoryStore = L"FactoryStore";
const wchar_t* const BuiltInCodes::kFactoryDeleteFactory = L"FactoryDeleteFactory";
const wchar_t* const BuiltInCodes::kFactoryDeleteUser = L"FactoryDeleteUser";
const wchar_t* const BuiltInCodes::kFactoryDeleteHours = L"FactoryDeleteHours";

bool BuiltInCodes::Read(const _bstr_t& text, bool isPath)
{
    // Cleared first, so a failed read leaves no codes from an earlier one.
    m_values.clear();
    try {
        if (isPath && !FileExists(text))
            return false;
        IXMLDOMDocument2Ptr document = isPath ? CXMLLoader::GetInstance()->LoadFromFile(text, false, CNullNamespaceManager::Instance())
                                              : CXMLLoader::GetInstance()->LoadFromString(text, false, CNullNamespaceManager::Instance());
        IXMLDOMNodeListPtr codes = document ? document->selectNodes(L"/SensorDTMSettings/Code") : nullptr;
        if (!codes)
            return false;
        for (LONG i = 0; i < codes->Getlength(); ++i) {
            IXMLDOMElementPtr code = codes->Getitem(i);
            const _variant_t name = code->getAttribute(L"name");
            const _variant_t value = code->getAttribute(L"value");
            // An entry lacking either attribute is skipped and the rest still load. When a name is
            // repeated, the last value wins.
            if (name.vt == VT_BSTR && value.vt == VT_BSTR)
                m_values[_bstr_t(name).str()] = _bstr_t(value).str();
        }
        return true;
    } catch (...) {
        m_values.clear();
        return false;
    }
}

bool BuiltInCodes::Load(const _bstr_t& moduleFolder) { return Read(moduleFolder + _bstr_t(kFileName), true); }

bool BuiltInCodes::LoadFromString(const _bstr_t& xml) { return Read(xml, false); }

std::optional<ULONG> BuiltInCodes::Code(const wchar_t* name) const
{
    auto found = m_values.find(name);
    if (found == m_values.end())
        return std::nullopt;
    try {
        // Converted here and not while reading, so a malformed text costs only its own code:
        // "0x1F" gives 31, a text that makes the conversion throw gives none.
        return StrictConversions::ToHexWord(_bstr_t(found->second.c_str()));
    } catch (...) {
        return std::nullopt;
    }
}
