// Internal: text, CDATA section and comment node objects.
#pragma once

#include "platform/msxml/impl/nodebase.h"
#include "platform/msxml/impl/treeops.h"

#include <type_traits>

namespace platform::xml {

// One implementation for the three node kinds that hold plain text. The libxml2 node stores UTF-8,
// so reads convert the content to wide characters and edits convert the whole new text back.
template <class Itf>
class CharacterData final : public NodeObject<Itf> {
public:
    CharacterData(Document* owner, xmlNodePtr node) : NodeObject<Itf>(owner, node) {}

    HRESULT STDMETHODCALLTYPE get_data(BSTR* data) override { return ReturnString(Data(), data); }
    HRESULT STDMETHODCALLTYPE put_data(BSTR data) override
    {
        SetContent(this->node, Narrow(View(data)));
        return S_OK;
    }
    // Counts wchar_t units after conversion, not stored bytes: a single "é" gives 1 though it
    // takes two bytes.
    HRESULT STDMETHODCALLTYPE get_length(LONG* length) override
    {
        if (!length)
            return E_POINTER;
        *length = static_cast<LONG>(Data().size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE appendData(BSTR data) override
    {
        SetContent(this->node, Narrow(Data() + std::wstring(View(data))));
        return S_OK;
    }

protected:
    void* Find(REFIID iid) override
    {
        if (iid == uuidof<IXMLDOMCharacterData>())
            return static_cast<IXMLDOMCharacterData*>(this->Self());
        // Decided at compile time, because for comments, whose interface does not derive from
        // IXMLDOMText, the cast would not compile.
        if constexpr (std::is_base_of_v<IXMLDOMText, Itf>)
            if (iid == uuidof<IXMLDOMText>())
                return static_cast<IXMLDOMText*>(this->Self());
        return NodeObject<Itf>::Find(iid);
    }

private:
    std::wstring Data() const { return Wide(this->node->content); }
};

using Text = CharacterData<IXMLDOMText>;
using CDATASection = CharacterData<IXMLDOMCDATASection>;
using Comment = CharacterData<IXMLDOMComment>;

} // namespace platform::xml
