// Whether two DOM subtrees carry the same attributes at the same places.
// Element and attribute order, text, white space, comments and namespace
// declarations do not count.
#pragma once

#include "platform/msxml/msxml.h"

#include <string>
#include <vector>

class CXMLComparer {
public:
    CXMLComparer();
    virtual ~CXMLComparer();

    // A null node on either side raises the COM error E_POINTER.
    bool Compare(IXMLDOMNode* first, IXMLDOMNode* second);

private:
    // Appends "path/attribute:value" for the node's attributes and those of
    // its element descendants.
    void Collect(IXMLDOMNode* node, const std::wstring& path, std::vector<std::wstring>& entries);
};
