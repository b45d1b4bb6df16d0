// Where a device sits on its bus: the BusInformation element of a parameter
// document, read and written by one model per kind of bus. The models
// derive from this base; it keeps the modified flag and joins them to the
// data set.
#pragma once

#include "IPersistence.h"

#include "platform/msxml/msxml.h"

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
    bool m_modified;
};
