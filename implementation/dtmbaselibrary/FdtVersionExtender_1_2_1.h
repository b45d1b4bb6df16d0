// FDT 1.2.1: calls into the frame are allowed only in the DTM states the
// outgoing-condition table names, and documents go out unchanged.
#pragma once

#include "FdtVersionExtender_1_2.h"
#include "XMLTagFilter_1_2_1.h"

class CFdtVersionExtender_1_2_1 : public CFdtVersionExtender_1_2 {
public:
    explicit CFdtVersionExtender_1_2_1(IDTMStatus* status);

    LONG GetFdtVersion() override;
    // Never the inherited FDT 1.2 filter.
    CXMLTagFilterBase* GetXMLTagFilter() override;
    // The table cell of (condition, current state); the state is read
    // through the status service.
    bool IsOutgoingConditionAllowed(LONG condition) override;

private:
    CXMLTagFilter_1_2_1 m_filter_1_2_1;
};
