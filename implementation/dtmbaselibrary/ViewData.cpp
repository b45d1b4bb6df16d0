/*
 * Builds the XML document of field entries below one ViewData root. The constructor creates
 * document and root, each Add call appends a ControlData element and remembers it, and SetTooltip
 * then works on that remembered element, so it has to follow the Add call it belongs to.
 */
#include "ViewData.h"

CViewData::CViewData() : m_document(CreateUIDocument()) { EnsureRoot(); }

CViewData::~CViewData()
{
    m_root = nullptr;
    m_lastEntry = nullptr;
    m_document = nullptr;
}

void CViewData::EnsureRoot()
{
    if (m_root)
        return;
    IXMLDOMNodePtr found = m_document->selectSingleNode(L"//ViewData");
    if (found) {
        m_root = found;
        return;
    }
    IXMLDOMElementPtr root = m_document->createElement(L"ViewData");
    m_document->appendChild(root);
    m_root = root;
}

IXMLDOMElementPtr CViewData::AddPasswordData(const _bstr_t& tag, bool typed, const _bstr_t& tooltip)
{
    // Only the fact that something was typed goes in, as the modified flag; the empty value keeps
    // the password out of the document.
    IXMLDOMElementPtr entry = AddControlData(tag, L"", L"", true, typed);
    SetTooltip(tooltip);
    return entry;
}

IXMLDOMElementPtr CViewData::AddControlData(const _bstr_t& tag, const _bstr_t& value, const _bstr_t& unit, bool enabled, bool modified)
{
    EnsureRoot();
    IXMLDOMElementPtr entry = m_document->createElement(L"ControlData");
    m_root->appendChild(entry);
    entry->setAttribute(L"tag", UIText(tag));
    entry->setAttribute(L"value", UIText(value));
    // An empty unit leaves the attribute out altogether, whereas an empty value is still written.
    if (unit.length() > 0)
        entry->setAttribute(L"unit", UIText(unit));
    entry->setAttribute(L"enabled", _variant_t(enabled ? L"1" : L"0"));
    entry->setAttribute(L"modified", _variant_t(modified ? L"1" : L"0"));
    m_lastEntry = entry;
    return entry;
}

bool CViewData::SetTooltip(const _bstr_t& text)
{
    if (!m_lastEntry)
        return false;
    m_lastEntry->setAttribute(L"tooltip", UIText(text));
    return true;
}

_bstr_t CViewData::GetXml() { return m_document->Getxml(); }
