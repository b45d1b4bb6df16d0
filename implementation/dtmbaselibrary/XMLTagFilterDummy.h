// The filter that changes nothing.
#pragma once

#include "XMLTagFilterBase.h"

// Hands each text back untouched, so callers can use a filter without testing for none.
class CXMLTagFilterDummy : public CXMLTagFilterBase {
public:
    using CXMLTagFilterBase::CXMLTagFilterBase;

    void FilterParameterDocument(_bstr_t&) override {}
    void FilterInformationDocument(_bstr_t&) override {}
    void FilterFunctionsDocument(_bstr_t&) override {}
};
