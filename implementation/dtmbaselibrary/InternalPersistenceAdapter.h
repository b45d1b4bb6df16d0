// The DTM implementation's adapter for the persistence manager: data-set
// state and modified-in-device go to the status service, device-type
// operations to the DTM's device type. Marked modified after every change of
// the data-set state or the modified-in-device flag (the status service
// calls SetDirty), and from construction on.
#pragma once

#include "IInternalPersistenceAdapter.h"

class IDTMStatus;

class CInternalPersistenceAdapter : public IInternalPersistenceAdapter {
public:
    CInternalPersistenceAdapter() = default;
    ~CInternalPersistenceAdapter() override = default;

    // Neither is owned; both must outlive the adapter's use.
    void Connect(IDTMStatus* status, CDeviceType* deviceType);

    bool IsDirty() override;
    void SetDirty() override { m_modified = true; }
    void ResetDirty() override;
    _bstr_t GetDeviceTypeXml() override;
    EDataSetState GetDataSetState() override;
    bool IsModifiedInDevice() override;
    void SetIsModifiedInDevice(bool modified) override;
    void SetDataSetState(EDataSetState state) override;
    void SetDeviceType(CDeviceType& deviceType) override;
    bool IsDeviceTypeEmpty() override;

private:
    IDTMStatus* m_status = nullptr;
    CDeviceType* m_deviceType = nullptr;
    bool m_modified = true;
};
