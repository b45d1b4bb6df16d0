/*
 * Restricts calls into the frame by DTM state for FDT 1.2.1, using a flat table with one row per
 * outgoing condition and one column per state. The current state is fetched from the status object
 * on each check, so an answer holds only until the state changes. The columns of states 0, 1 and 9
 * hold no 1, so nothing may go out in them.
 */
#include "FdtVersionExtender_1_2_1.h"

#include "IDTMStatus.h"

namespace {

// Row: outgoing condition, column: DTM state; 1 = allowed.
const BYTE kAllowedOutgoing[kOutgoingConditionCount * kDTMStateCount] = {
    /*  0 */ 0, 0, 1, 1, 1, 1, 1, 1, 1, 0, 1, 0,
    /*  1 */ 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0,
    /*  2 */ 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0,
    /*  3 */ 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0,
    /*  4 */ 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0,
    /*  5 */ 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0,
    /*  6 */ 0, 0, 1, 1, 1, 1, 1, 1, 1, 0, 1, 0,
    /*  7 */ 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0,
    /*  8 */ 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0,
    /*  9 */ 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0,
    /* 10 */ 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0,
    /* 11 */ 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 1, 0,
    /* 12 */ 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0,
    /* 13 */ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1,
    /* 14 */ 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 1, 0,
    /* 15 */ 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0,
    /* 16 */ 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0,
    /* 17 */ 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0,
    /* 18 */ 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0,
    /* 19 */ 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0,
    /* 20 */ 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0,
    /* 21 */ 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0,
    /* 22 */ 0, 0, 1, 0, 1, 1, 1, 1, 1, 0, 1, 0,
    /* 23 */ 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0,
    /* 24 */ 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0,
    /* 25 */ 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0,
    /* 26 */ 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0,
    /* 27 */ 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 0,
    /* 28 */ 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 0,
    /* 29 */ 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0,
};

} // namespace

CFdtVersionExtender_1_2_1::CFdtVersionExtender_1_2_1(IDTMStatus* status) : CFdtVersionExtender_1_2(status), m_filter_1_2_1(status) {}

LONG CFdtVersionExtender_1_2_1::GetFdtVersion() { return FDT_VERSION_1_2_1; }

CXMLTagFilterBase* CFdtVersionExtender_1_2_1::GetXMLTagFilter() { return &m_filter_1_2_1; }

// The state is a column within the condition's row: condition 13 in state 11 reads cell 13 * 12 +
// 11 = 167, which is 1, the only allowed cell of that row. A state outside the columns is refused,
// since it would otherwise read a neighbouring row. m_status must be set for any valid condition.
bool CFdtVersionExtender_1_2_1::IsOutgoingConditionAllowed(LONG condition)
{
    if (!IsOutgoingCondition(condition))
        return false;
    LONG state = m_status->GetState();
    return state >= 0 && state < kDTMStateCount && kAllowedOutgoing[condition * kDTMStateCount + state] != 0;
}
