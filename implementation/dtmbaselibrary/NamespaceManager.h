// Namespace managers give a loaded document the prefixes that selections
// use (its "SelectionNamespaces" property).
#pragma once

#include "platform/msxml/msxml.h"

class INamespaceManager {
public:
    virtual ~INamespaceManager();
    virtual void Apply(IXMLDOMDocument2* document);
    virtual void AddNamespace(const _bstr_t& prefix, const _bstr_t& uri);
};

// For loads that need no prefixes; one process-wide instance.
class CNullNamespaceManager : public INamespaceManager {
public:
    void Apply(IXMLDOMDocument2* document) override;
    void AddNamespace(const _bstr_t& prefix, const _bstr_t& uri) override;

    static CNullNamespaceManager& Instance();
};

// Collects "xmlns:prefix='uri' " declarations in call order.
class CNamespaceManager : public INamespaceManager {
public:
    CNamespaceManager();
    // Sets the declarations on the document; nothing when there are none.
    // A refused property is ignored.
    void Apply(IXMLDOMDocument2* document) override;
    void AddNamespace(const _bstr_t& prefix, const _bstr_t& uri) override;

    _bstr_t GetDeclarations() const { return m_declarations; }

protected:
    void Declare(const _bstr_t& prefix, const _bstr_t& uri);

private:
    _bstr_t m_declarations;
};
