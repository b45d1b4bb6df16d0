// The child DTM: accepts the Modbus serial sensor type and keeps the tag and
// bus address that the parameter document carries.
#pragma once

#include "DTMBase.h"

class CChildDTMCoreImpl : public CDTMBase {
public:
    CChildDTMCoreImpl();
    ~CChildDTMCoreImpl() override;

    bool CallbackAcceptDeviceType(CDeviceType& deviceType) override;
    void CallbackGetInformation(CDTMInformationDocumentImpl& document) override;
    GUID CallbackGetClassID() override;
    _bstr_t CallbackGetTag() override { return m_tag; }
    void CallbackWriteParameters(CDTMParameterDocumentImpl& document) override;
    bool CallbackReadParameters(CDTMParameterDocumentImpl& document) override;

private:
    _bstr_t m_tag;
    BYTE m_address;
};
