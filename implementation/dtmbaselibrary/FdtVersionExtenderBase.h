// What differs between the FDT versions a DTM serves: the version number,
// the tag filter for outgoing documents and which calls into the frame are
// allowed in which DTM state. The DTM implementation owns one extender and
// replaces it when told the frame's version.
#pragma once

#include "DTMTypes.h"

#include "platform/com/bstr.h"

class IDTMStatus;
class CXMLTagFilterBase;

class CFdtVersionExtenderBase {
public:
    explicit CFdtVersionExtenderBase(IDTMStatus* status) : m_status(status) {}
    virtual ~CFdtVersionExtenderBase() = default;
    CFdtVersionExtenderBase(const CFdtVersionExtenderBase&) = delete;
    CFdtVersionExtenderBase& operator=(const CFdtVersionExtenderBase&) = delete;

    // An EFdtVersion number.
    virtual LONG GetFdtVersion();
    // Owned by the extender, valid as long as it lives.
    virtual CXMLTagFilterBase* GetXMLTagFilter() = 0;
    // The base allows every outgoing condition in every state; a number that
    // is no outgoing condition is refused.
    virtual bool IsOutgoingConditionAllowed(LONG condition);
    // "? Unknown Condition ?" for a number outside the table.
    virtual _bstr_t GetOutgoingConditionName(LONG condition);

protected:
    static bool IsOutgoingCondition(LONG condition) { return condition >= 0 && condition < kOutgoingConditionCount; }

    IDTMStatus* m_status;
};
