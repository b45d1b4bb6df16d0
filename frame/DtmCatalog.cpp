/*
 * Finds the ProgID of the DTM class that serves a device type by name and vendor. DtmClasses picks
 * candidates from the registry by component category; FindClass has each one probed, collects the
 * device types from the XML it returns and searches that table. The table is built on the first
 * FindClass and not refreshed, so DeviceTypes is empty before it and classes registered later go
 * unseen by the same object.
 */
#include "frame/DtmCatalog.h"

#include "frame/ClassList.h"
#include "frame/FrameError.h"

#include "platform/com/guidtext.h"
#include "platform/com/registry.h"
#include "platform/fdt/fdttypes.h"
#include "platform/msxml/msxml.h"

namespace frame {

namespace {

// The existence of the category's subkey is the membership, so it is opened and closed without
// reading a value. `clsid` has to be in the registry's braced form.
bool InCategory(const std::wstring& clsid, REFGUID category)
{
    wchar_t text[40];
    StringFromGUID2(category, text, 40);
    std::wstring key = L"CLSID\\" + clsid + L"\\Implemented Categories\\" + text;
    HKEY found = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &found) != ERROR_SUCCESS)
        return false;
    RegCloseKey(found);
    return true;
}

std::wstring Attribute(IXMLDOMNode* node, const wchar_t* name)
{
    IXMLDOMElementPtr element = node;
    _variant_t value = element ? element->getAttribute(name) : _variant_t();
    return value.vt == VT_BSTR && value.bstrVal ? std::wstring(value.bstrVal, SysStringLen(value.bstrVal)) : std::wstring();
}

} // namespace

std::vector<std::wstring> DtmCatalog::DtmClasses()
{
    std::vector<ClassList::Entry> entries;
    LONG error = 0;
    if (!ClassList::Read(entries, error))
        throw FrameError(ClassList::ReadFailure(error));
    std::vector<std::wstring> classes;
    // Classes without a ProgID are left out because probing and lookup go by that name. A class in
    // both categories is listed once.
    for (const auto& e : entries)
        if (!e.progId.empty() && (InCategory(e.clsid, CATID_FdtDtm1) || InCategory(e.clsid, CATID_FdtDtm2)))
            classes.push_back(e.progId);
    return classes;
}

std::wstring DtmCatalog::FindClass(const std::wstring& name, const std::wstring& vendor, const Probe& probe,
                                   const std::function<void(const std::wstring&, const std::wstring&)>& skipped)
{
    if (!m_built) {
        // Set before the probing, so a class that fails is not asked again on the next lookup.
        m_built = true;
        for (const auto& progId : DtmClasses()) {
            try {
                IXMLDOMDocument2Ptr doc;
                doc.CreateInstance(__uuidof(DOMDocument30));
                // The probe runs inside the try, so its failure costs this class alone and the
                // loop goes on.
                if (doc->loadXML(_bstr_t(probe(progId))) != VARIANT_TRUE)
                    throw FrameError(L"its information document is not well-formed XML");
                // Binds the prefix the query below uses. Matching is then by namespace, whatever
                // prefix the document itself chose.
                doc->setProperty(L"SelectionNamespaces", _variant_t(L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'"));
                IXMLDOMNodeListPtr types = doc->selectNodes(L"//fdt:DtmDeviceType/fdt:VersionInformation");
                for (LONG i = 0, n = types->Getlength(); i < n; ++i) {
                    IXMLDOMNodePtr version = types->Getitem(i);
                    m_types.push_back({progId, Attribute(version, L"name"), Attribute(version, L"vendor")});
                }
            } catch (const FrameError& e) {
                skipped(progId, e.Text());
            } catch (const _com_error& e) {
                skipped(progId, FrameError::ResultText(e.Error()));
            }
        }
    }
    // A missing vendor on either side matches any: "A" finds a type without a vendor but not one
    // from "B". Among several matches the earliest probed class wins.
    for (const auto& t : m_types)
        if (t.name == name && (vendor.empty() || t.vendor.empty() || t.vendor == vendor))
            return t.progId;
    return {};
}

} // namespace frame
