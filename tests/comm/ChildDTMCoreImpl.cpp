/*
 * Gives the test sensor its identity and keeps a tag and a Modbus slave address as its parameters.
 * The callbacks fill or read documents passed in by reference. CallbackWriteParameters and
 * CallbackReadParameters mirror each other, so a value added to one belongs in the other. The
 * published type name is also the one accepted later.
 */
#include "ChildDTMCoreImpl.h"

#include "ChildDtm.h"
#include "DTMInformationDocumentImpl.h"
#include "DTMParameterDocumentImpl.h"
#include "DeviceType.h"
#include "Modbus/ModbusBusInfo.h"
#include "ProtocolIds.h"

namespace {
const wchar_t* const kTypeName = L"Zel MB Serial Sensor";
const wchar_t* const kVendor = L"Talvoren Brisvik AG";
} // namespace

CChildDTMCoreImpl::CChildDTMCoreImpl() : m_tag(L"Sensor"), m_address(CModbusBusInfo::kDefaultSlaveAddress) {}
CChildDTMCoreImpl::~CChildDTMCoreImpl() = default;

// The match is exact, including case, so changing kTypeName turns away device types stored under
// the old name.
bool CChildDTMCoreImpl::CallbackAcceptDeviceType(CDeviceType& deviceType) { return deviceType.GetVerInfo_Name().str() == kTypeName; }

void CChildDTMCoreImpl::CallbackGetInformation(CDTMInformationDocumentImpl& document)
{
    // The setters below fill these empty attributes. The template already contains one device
    // type, which GetDeviceType finds at index 0.
    document.LoadTemplate(L"<?xml version='1.0'?><FDT xmlns='x-schema:DTMInformationSchema.xml' "
                          L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><DtmInfo><FDTVersion major='1' minor='2'/>"
                          L"<fdt:VersionInformation name='' vendor='' version='' date=''/><DtmDeviceTypes>"
                          L"<fdt:DtmDeviceType><fdt:VersionInformation name='' vendor='' version='' date=''/></fdt:DtmDeviceType>"
                          L"</DtmDeviceTypes></DtmInfo></FDT>");
    document.SetFdtVersion(1, 2, 0, 0);
    document.SetVersionInformation(L"Test sensor DTM", kVendor, L"1.6.1", L"2015-09-24");
    CDeviceType type;
    if (document.GetDeviceType(0, type)) {
        type.SetVersionInfo(kTypeName, kVendor, L"1.6.1", L"2015-09-24");
        type.AddBusCategory(kProtocolIdModbusSerial, L"Modbus over Serial Line", 0);
    }
}

GUID CChildDTMCoreImpl::CallbackGetClassID() { return CLSID_ZelTestSensorDtm; }

void CChildDTMCoreImpl::CallbackWriteParameters(CDTMParameterDocumentImpl& document)
{
    document.SetTag(m_tag);
    CModbusBusInfo busInformation;
    busInformation.SetSlaveAddress(m_address);
    document.SetBusInformation(busInformation);
}

bool CChildDTMCoreImpl::CallbackReadParameters(CDTMParameterDocumentImpl& document)
{
    m_tag = document.GetTag();
    CModbusBusInfo busInformation;
    // Copies the document's bus data into the local object, from which the address is then read.
    document.PublishTo(busInformation);
    m_address = busInformation.GetSlaveAddress();
    return true;
}
