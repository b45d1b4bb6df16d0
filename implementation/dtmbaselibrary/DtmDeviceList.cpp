/*
 * Parses a device list and wraps its Device elements, which stay nodes of the one document. GetXML
 * therefore only serialises that document to include edits made through the wrappers.
 */
#include "DtmDeviceList.h"

#include "BaseException.h"
#include "NamespaceManager.h"
#include "XMLLoader.h"

namespace {


class CDeviceListNamespaceManager : public CNamespaceManager {
public:
    // Binds the prefix that the second half of the query in LoadFromXML uses.
    CDeviceListNamespaceManager() { AddNamespace(L"devList", L"x-schema:DTMDeviceListSchema.xml"); }
};

} // namespace

CDtmDeviceList::CDtmDeviceList() = default;

CDtmDeviceList::~CDtmDeviceList() { Clear(); }

void CDtmDeviceList::LoadFromXML(const _bstr_t& text)
{
    // Clearing before parsing keeps old wrappers from surviving a load that throws.
    Clear();
    CDeviceListNamespaceManager manager;
    m_document = CXMLLoader::GetInstance()->LoadFromString(text, true, manager);
    IXMLDOMNodeListPtr devices = m_document->selectNodes(L"/FDT/DeviceList/Device|/devList:FDT/devList:DeviceList/devList:Device");
    for (IXMLDOMNodePtr device = devices->nextNode(); device; device = devices->nextNode())
        AddDtmDevice(new CDtmDevice(device));
}

_bstr_t CDtmDeviceList::GetXML()
{
    if (!m_document)
        throw CBaseException(ZEL_LOCATION(), 528, L"");
    return m_document->Getxml();
}

void CDtmDeviceList::AddDtmDevice(CDtmDevice* device)
{
    if (!device)
        throw CBaseException(ZEL_LOCATION(), 551, L"");
    m_devices.push_back(device);
}

void CDtmDeviceList::Clear()
{
    // The list holds raw pointers, so emptying it alone would leak the wrappers.
    for (CDtmDevice* device : m_devices)
        delete device;
    m_devices.clear();
    m_document = nullptr;
}
