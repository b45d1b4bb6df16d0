// Replaces every attribute value of a document that is a key in braces
// ("{Key}") by the key's text in the current language.
#pragma once

#include "platform/msxml/msxml.h"

class CTranslator {
public:
    virtual ~CTranslator();
    // Walks all attributes of the node's whole document; raises
    // CBaseException 551 for a null node.
    void TranslateAttributeValues(IXMLDOMNode* node);
};
