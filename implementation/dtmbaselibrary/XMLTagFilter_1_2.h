// The filter of FDT 1.2 frames: removes or rewrites, in the parameter,
// information and functions documents, the elements, attributes and values
// that came with FDT 1.2.1. Each change is logged (level 3, or 2 where
// content of the DTM's own is dropped). Then the text goes on through the
// FDT 1.2.1 filter.
#pragma once

#include "XMLTagFilter_1_2_1.h"

class CXMLTagFilter_1_2 : public CXMLTagFilterBase {
public:
    explicit CXMLTagFilter_1_2(IDTMStatus* status);

    void FilterParameterDocument(_bstr_t& text) override;
    void FilterInformationDocument(_bstr_t& text) override;
    void FilterFunctionsDocument(_bstr_t& text) override;
    // Changes one fdt:DtmDeviceType element in place; null does nothing.
    virtual void FilterDeviceTypeData(IXMLDOMNodePtr& element);

private:
    void ParameterSteps(IXMLDOMDocument2* document);
    void InformationSteps(IXMLDOMDocument2* document);
    void FunctionsSteps(IXMLDOMDocument2* document);
    void DeviceTypeSteps(IXMLDOMNode* element);
    // Keeps the first node of the list and removes every further one.
    void RemoveAllButFirst(IXMLDOMNodeList* nodes, const _bstr_t& documentName, int level);
    void RemoveEach(IXMLDOMNodeList* nodes, const _bstr_t& documentName, int level);

    CXMLTagFilter_1_2_1 m_next;
};
