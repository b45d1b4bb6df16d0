// Where a device sits on its bus: the BusInformation element of a parameter
// document, read and written by one model per kind of bus. The models
// derive from this base; it keeps the modified flag and joins them to the
// data set.
#pragma once

#include "IPersistence.h"

#include "platform/msxml/msxml.h"

#include <initializer_list>
#include <utility>

class CBusInformation : public IPersistence {
public:
    CBusInformation() : m_modified(true) {}
    ~CBusInformation() override = default;

    // Parse; only when it succeeds is the modified flag cleared. Every
    // failure leaves as CBaseException with this operation in its trail.
    void ReadFromXML(const _bstr_t& text) override;
    // BuildXML.
    _bstr_t WriteToXML() override;
    bool IsDirty() override { return m_modified; }
    void ResetDirty() override { m_modified = false; }

    // text: any document holding the BusInformation element of the
    // parameter namespace, normally a whole parameter document.
    virtual void Parse(const _bstr_t& text) = 0;
    // The BusInformation element as text.
    virtual _bstr_t BuildXML() = 0;
    // Same model and same address; false (never a failure) otherwise.
    virtual bool IsEqual(CBusInformation& other) = 0;
    // A new object of the same model, owned by the caller.
    virtual CBusInformation* Clone() = 0;
    // A free-standing deep copy of the BusInformation element, for another
    // document.
    virtual IXMLDOMNodePtr GetClonedNode() = 0;

protected:
    // GetClonedNode from BuildXML; failures carry the model's function and
    // file in their trail.
    IXMLDOMNodePtr CloneBuiltNode(const _bstr_t& location);

    // For the models with FDT access texts: a document holding
    // BusInformation, with the prefixes dtmPara (parameter namespace) and fdt
    // (data types) bound.
    static IXMLDOMDocument2Ptr LoadWithAccessPrefixes(const _bstr_t& text);
    // BusInformation holding the element `name` of the parameter namespace
    // with the attributes (empty texts written as such) and the access texts
    // that are set.
    static _bstr_t BuildElementWithAccess(const wchar_t* name, std::initializer_list<std::pair<const wchar_t*, _bstr_t>> attributes,
                                          const _bstr_t& readAccess, const _bstr_t& writeAccess);

    bool m_modified;
};
