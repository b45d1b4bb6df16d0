// One linked DTM, read through a DTM proxy: its tag, device-type name and
// bus information from its parameter document.
#pragma once

#include "LinkedDTM.h"

#include <memory>

class CLinkedDTMImpl : public CLinkedDTM {
public:
    CLinkedDTMImpl();
    ~CLinkedDTMImpl() override;
    CLinkedDTMImpl(const CLinkedDTMImpl&) = delete;
    CLinkedDTMImpl& operator=(const CLinkedDTMImpl&) = delete;

    bool Initialize(const _bstr_t& systemTag, CBusInformation* busInformation, IContainerServices* containerServices) override;
    void SetBusInformation(const _bstr_t& busInformation) override;
    _bstr_t GetBusInformation() override;
    _bstr_t GetTag() override { return _bstr_t(m_tag.str()); }
    _bstr_t GetDeviceTypeName() override { return _bstr_t(m_deviceTypeName.str()); }

private:
    // Reads the DTM again; a failure is logged and answered false, values
    // read before it stay.
    bool Update();

    IContainerServices* m_containerServices;
    _bstr_t m_systemTag;
    std::unique_ptr<CBusInformation> m_busInformation;
    _bstr_t m_tag;
    _bstr_t m_deviceTypeName;
};
