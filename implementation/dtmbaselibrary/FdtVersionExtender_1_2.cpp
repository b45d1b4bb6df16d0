/*
 * Reports version 1.2 and hands out the extender's own 1.2 tag filter, leaving the base's rule for
 * outgoing conditions in force.
 */
#include "FdtVersionExtender_1_2.h"

CFdtVersionExtender_1_2::CFdtVersionExtender_1_2(IDTMStatus* status) : CFdtVersionExtenderBase(status), m_filter_1_2(status) {}

LONG CFdtVersionExtender_1_2::GetFdtVersion() { return FDT_VERSION_1_2; }

CXMLTagFilterBase* CFdtVersionExtender_1_2::GetXMLTagFilter() { return &m_filter_1_2; }
