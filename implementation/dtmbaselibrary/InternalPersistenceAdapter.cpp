/*
 * Forwards the persistence manager's questions to two connected objects, the status service and
 * the device type, and adds one modified flag of its own. Connect has to come first, because the
 * forwarding methods use the stored pointers directly.
 */
#include "InternalPersistenceAdapter.h"

#include "DeviceType.h"
#include "IDTMStatus.h"

void CInternalPersistenceAdapter::Connect(IDTMStatus* status, CDeviceType* deviceType)
{
    m_status = status;
    m_deviceType = deviceType;
}

bool CInternalPersistenceAdapter::IsDirty() { return m_modified || m_deviceType->IsDirty(); }

void CInternalPersistenceAdapter::ResetDirty()
{
    // Both marks are cleared, since IsDirty reports true while either one is set.
    m_modified = false;
    m_deviceType->ResetDirty();
}

_bstr_t CInternalPersistenceAdapter::GetDeviceTypeXml() { return m_deviceType->WriteToXML(); }

EDataSetState CInternalPersistenceAdapter::GetDataSetState() { return m_status->GetDataSetState(); }

bool CInternalPersistenceAdapter::IsModifiedInDevice() { return m_status->IsModifiedInDevice(); }

void CInternalPersistenceAdapter::SetIsModifiedInDevice(bool modified) { m_status->SetIsModifiedInDevice(modified); }

void CInternalPersistenceAdapter::SetDataSetState(EDataSetState state) { m_status->SetDataSetState(state); }

// Copies the content into the connected object; m_deviceType keeps pointing at the same device
// type.
void CInternalPersistenceAdapter::SetDeviceType(CDeviceType& deviceType) { deviceType.CopyTo(*m_deviceType); }

// A device type without document renders no text (or refuses to render one).
bool CInternalPersistenceAdapter::IsDeviceTypeEmpty()
{
    try {
        return m_deviceType->WriteToXML().length() == 0;
    } catch (...) {
        return true;
    }
}
