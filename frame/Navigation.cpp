/*
 * Asks a DTM for its navigation layout, flattens that XML into entries in tree order, and words
 * the messages for a page that is not offered. Layout fetches the text through whichever private
 * interface the DTM has, and Entries parses it by a recursive walk. Neither keeps anything between
 * calls, so a changed navigation shows only after fetching again.
 */
#include "frame/Navigation.h"

#include "frame/FrameError.h"

#include "interfaces/I_DTM_ZEL_OnlineFunctions.h"
#include "interfaces/I_ZelCommDTM_Interface.h"

#include "platform/msxml/msxml.h"

#include <cwchar>

namespace frame {

namespace {

std::wstring Attribute(IXMLDOMElement* element, const wchar_t* name)
{
    _variant_t value = element ? element->getAttribute(name) : _variant_t();
    // A missing attribute comes back as a VARIANT that is no BSTR and reads as empty text.
    return value.vt == VT_BSTR && value.bstrVal ? std::wstring(value.bstrVal) : std::wstring();
}

// Depth first, parent before children: the second child of the first top entry gets path {0, 1}.
// `path` is shared by the recursion, so each push needs its pop.
void Collect(IXMLDOMNodeList* entries, std::vector<int>& path, std::vector<Navigation::Entry>& into)
{
    for (LONG i = 0, n = entries->Getlength(); i < n; ++i) {
        IXMLDOMElementPtr element = entries->Getitem(i);
        path.push_back(static_cast<int>(i));
        // An id that is missing or does not start with a number becomes page 0.
        into.push_back({std::wcstol(Attribute(element, L"assignedApplicationViewId").c_str(), nullptr, 10), Attribute(element, L"label"), path});
        // Selects direct children only; deeper entries come from the recursion, so none is listed
        // twice.
        Collect(element->selectNodes(L"Entry"), path, into);
        path.pop_back();
    }
}

} // namespace

std::vector<Navigation::Entry> Navigation::Entries(const std::wstring& layout)
{
    IXMLDOMDocument2Ptr doc;
    doc.CreateInstance(__uuidof(DOMDocument30));
    if (doc->loadXML(_bstr_t(layout.c_str())) != VARIANT_TRUE)
        throw FrameError(L"the navigation layout is not well-formed XML: " + std::wstring(doc->GetparseError()->Getreason()));
    std::vector<Entry> entries;
    std::vector<int> path;
    Collect(doc->selectNodes(L"//NavigationArea/Entry"), path, entries);
    return entries;
}

std::wstring Navigation::Layout(Frame& frame, const std::wstring& systemTag)
{
    CComPtr<IUnknown> dtm = frame.Dtm(systemTag);
    _bstr_t layout;
    // Stays so when the DTM has neither interface, which the check below then reports.
    HRESULT hr = E_NOINTERFACE;
    if (CComQIPtr<I_DTM_ZEL_OnlineFunctions> device{dtm})
        hr = device->GetNavigationLayoutXml(layout.GetAddress());
    else if (CComQIPtr<I_ZelCommDTM_Interface> comm{dtm})
        hr = comm->GetNavigationLayoutXml(layout.GetAddress());
    if (FAILED(hr))
        throw FrameError(systemTag + L" gives no navigation layout: " + FrameError::ResultText(hr));
    // An empty _bstr_t can convert to a null pointer, which std::wstring must not be built from.
    return layout.length() ? std::wstring(layout) : std::wstring();
}

std::wstring Navigation::NotOffered(const std::wstring& systemTag, long page, const std::wstring& level)
{
    if (!level.empty())
        return L"page " + std::to_wstring(page) + L" of " + systemTag + L" needs operator level " + level + LoginFirst(level);
    return L"the navigation of " + systemTag + L" does not offer page " + std::to_wstring(page) +
           L": no page of that id is offered at the current operator level (or it has no such page)";
}

std::wstring Navigation::LoginFirst(const std::wstring& level)
{
    return L" (--login " + level + L" logs in first" +
           (level == L"H" ? L"; level H is offered only while the file C:\\Talvoren\\talvoren.xml exists" : L"") + L")";
}

} // namespace frame
