/*
 * Collects prefix declarations as one string and hands them to a loaded document, so that later
 * selections can use the prefixes. The base class and the null manager do nothing in both methods.
 */
#include "NamespaceManager.h"

#include "StringUtilities.h"

INamespaceManager::~INamespaceManager() = default;
void INamespaceManager::Apply(IXMLDOMDocument2*) {}
void INamespaceManager::AddNamespace(const _bstr_t&, const _bstr_t&) {}

void CNullNamespaceManager::Apply(IXMLDOMDocument2*) {}
void CNullNamespaceManager::AddNamespace(const _bstr_t&, const _bstr_t&) {}

CNamespaceManager::CNamespaceManager() : m_declarations(L"") {}

void CNamespaceManager::Declare(const _bstr_t& prefix, const _bstr_t& uri)
{
    // Prefix "a" with URI "u" appends "xmlns:a='u' "; the trailing space separates it from the
    // next declaration.
    _bstr_t declaration = CStringUtilities::Replace(L"xmlns:{0}='{1}' ", L"{0}", prefix);
    declaration = CStringUtilities::Replace(declaration, L"{1}", uri);
    m_declarations += declaration;
}

void CNamespaceManager::AddNamespace(const _bstr_t& prefix, const _bstr_t& uri) { Declare(prefix, uri); }

void CNamespaceManager::Apply(IXMLDOMDocument2* document)
{
    if (!document || m_declarations.length() == 0)
        return;
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    // The variant borrows the member's string, so it must not be cleared here.
    value.bstrVal = m_declarations.GetBSTR();
    _bstr_t name(L"SelectionNamespaces");
    document->setProperty(name.GetBSTR(), value); // a refusal leaves the document as it was
}
