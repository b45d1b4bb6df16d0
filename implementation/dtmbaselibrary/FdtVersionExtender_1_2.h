// FDT 1.2: every call into the frame is allowed in every state, and
// outgoing documents that the frame's schemas refuse are stripped of what
// FDT 1.2 does not know.
#pragma once

#include "FdtVersionExtenderBase.h"
#include "XMLTagFilter_1_2.h"

class CFdtVersionExtender_1_2 : public CFdtVersionExtenderBase {
public:
    explicit CFdtVersionExtender_1_2(IDTMStatus* status);

    LONG GetFdtVersion() override;
    CXMLTagFilterBase* GetXMLTagFilter() override;

private:
    CXMLTagFilter_1_2 m_filter_1_2;
};
