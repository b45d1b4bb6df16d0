/*
 * Answers text requests from the DTM's translation service and falls back to built-in English for
 * numbered texts. GetText, GetTextById and Translate go through Lookup, which asks m_services or,
 * without it, m_baseServices, and marks an untranslated key with a "##" prefix. They differ in
 * what they return for such a key: the marked key, the built-in text if there is one, or the text
 * passed in.
 */
#include "TextProvider.h"

#include <cwchar>
#include <string>

namespace {

const wchar_t* const kMissingPrefix = L"##";

// The control's own English texts by id; filled by the first provider.
std::map<LONG, std::wstring>& DefaultTable()
{
    static std::map<LONG, std::wstring> table;
    return table;
}

void FillDefaultTable()
{
    auto& table = DefaultTable();
    if (!table.empty())
        return;
    // Ids 2 and 12 have no entry, so DefaultText gives null for them. Placeholders such as {min}
    // come back as they stand; nothing in this class fills them in.
    table = {
        {0, L"Connected"},
        {1, L"Disconnected"},
        {3, L"ValidModified"},
        {4, L"InvalidModified"},
        {5, L"AllDataLoaded"},
        {6, L"Default"},
        {7, L"Communication with device is in progress"},
        {8, L"Data set"},
        {9, L"Data set locked"},
        {10, L"Device"},
        {11, L"Device locked"},
        {13, L"Failure"},
        {14, L"Functional check"},
        {15, L"Off specification"},
        {16, L"Maintenance required"},
        {17, L"OK"},
        {18, L"Diagnosis deactivated"},
        {19, L"Unknown validation error"},
        {20, L"Numeric value must be within {min} and {max}"},
        {21, L"String length must be within {min} and {max}"},
        {22, L"Input is not a valid whole number"},
        {23, L"Input is not a valid floating number"},
        {24, L"Input value must be divisible by {step}"},
        {25, L"Data modified in device"},
        {26, L"Direct mode"},
        {27, L"This button is currently disabled!"},
        {28, L"Value is not available!"},
        {29, L"This value is read from device periodically!"},
        {30, L"This value is modified!"},
        {31, L"Collapse"},
        {32, L"Expand"},
        {33, L"Device/Data set"},
        {34, L"Device/Data set locked"},
        {35, L"Invalid modified"},
        {36, L"Data set value"},
        {37, L"Insecure value"},
        {38, L"Cyclic refresh"},
        {39, L"Modified"},
        {40, L"Instance data set not equal device data set"},
        {41, L"Connecting"},
        {42, L"Disconnecting"},
        {43, L"Stand by"},
        {44, L"Disturbed"},
        {45, L"Observer"},
        {46, L"Operator"},
        {47, L"Maintenance personnel"},
        {48, L"Planning Engineer"},
        {49, L"Administrator"},
        {50, L"OEM Service"},
        {100, L"The page layout cannot be read"},
    };
}

} // namespace

CTextProvider::CTextProvider() { FillDefaultTable(); }

CTextProvider::~CTextProvider() = default;

void CTextProvider::SetServices(IDTMServicesEx* services) { m_services = services; }

void CTextProvider::SetBaseServices(IDTMBaseServices* services) { m_baseServices = services; }

const wchar_t* CTextProvider::DefaultText(LONG id)
{
    const auto& table = DefaultTable();
    auto it = table.find(id);
    // The pointer stays valid because the table is static and is not changed once filled. Before
    // the first provider exists the table is empty and the result is null.
    return it == table.end() ? nullptr : it->second.c_str();
}

_bstr_t CTextProvider::Lookup(const _bstr_t& key, bool& translated)
{
    _bstr_t missing = _bstr_t(kMissingPrefix) + key;
    _bstr_t answer = missing;
    BSTR text = nullptr;
    HRESULT hr = E_FAIL;
    // The base services are asked only when m_services is null; a failed call to m_services does
    // not fall through to them.
    if (m_services)
        hr = m_services->TranslateText(key, &text);
    else if (m_baseServices)
        hr = m_baseServices->TranslateText(key, &text);
    // _bstr_t(text, false) takes over the BSTR without a copy, so it must not be freed here as
    // well. A string returned along with a failure is freed below.
    if (SUCCEEDED(hr) && text)
        answer = _bstr_t(text, false);
    else if (text)
        ::SysFreeString(text);
    // A DTM that answers with the marked key itself counts as not translated too.
    translated = answer != missing;
    return answer;
}

_bstr_t CTextProvider::GetText(const _bstr_t& key)
{
    bool translated = false;
    return Lookup(key, translated);
}

_bstr_t CTextProvider::GetTextById(LONG id)
{
    // Id 7 without a DTM: the key UI_TEXT_7 gives ##UI_TEXT_7, so the built-in text of 7 is
    // returned. Id 2 has none, so the caller gets ##UI_TEXT_2.
    _bstr_t key = _bstr_t(L"UI_TEXT_") + _bstr_t(std::to_wstring(id).c_str());
    bool translated = false;
    _bstr_t answer = Lookup(key, translated);
    if (translated)
        return answer;
    const wchar_t* fallback = DefaultText(id);
    return fallback ? _bstr_t(fallback) : answer;
}

_bstr_t CTextProvider::Translate(const _bstr_t& text)
{
    bool translated = false;
    _bstr_t answer = Lookup(text, translated);
    const wchar_t* chars = answer;
    // The 2 is the length of kMissingPrefix and has to change with it.
    if (answer.length() >= 2 && std::wcsncmp(chars, kMissingPrefix, 2) == 0)
        return text;
    return answer;
}
