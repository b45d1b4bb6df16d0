/*
 * Swaps braced keys in a document's attributes for texts from CLanguageSupport, changing the
 * document in place.
 */
#include "Translator.h"

#include "BaseException.h"
#include "LanguageSupport.h"

CTranslator::~CTranslator() = default;

void CTranslator::TranslateAttributeValues(IXMLDOMNode* node)
{
    if (!node)
        throw CBaseException(ZEL_LOCATION(), 551, L"");
    IXMLDOMNodeListPtr attributes = node->selectNodes(_bstr_t(L"//@*"));
    CLanguageSupport* language = CLanguageSupport::GetInstance();
    for (IXMLDOMNodePtr attribute = attributes->nextNode(); attribute; attribute = attributes->nextNode()) {
        const std::wstring value = attribute->Gettext().str();
        // The size test keeps a lone "{" or "}" out; "{Key}" has 5 characters, so substr(1, 3)
        // looks up "Key".
        if (value.size() >= 2 && value.front() == L'{' && value.back() == L'}')
            attribute->PutnodeValue(_variant_t(language->GetText(value.substr(1, value.size() - 2))));
    }
}
