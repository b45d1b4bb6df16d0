/*
 * Maps a layout name to a new manager already tied to its view, through one shared factory object.
 */
#include "LayoutManagerFactory.h"

#include "DoubleColumnLayout.h"
#include "DummyLayout.h"
#include "SingleColumnLayout.h"

#include <cwchar>

CLayoutManagerFactory& CLayoutManagerFactory::GetInstance()
{
    static CLayoutManagerFactory factory;
    return factory;
}

ILayoutManager* CLayoutManagerFactory::CreateLayoutManager(const _bstr_t& name, IApplicationViewLayout* view, bool verticalDivider)
{
    // An empty _bstr_t can convert to a null pointer, which wcscmp must not get. The empty text
    // matches no name, so the result is null.
    const wchar_t* text = name.length() ? static_cast<const wchar_t*>(name) : L"";
    ILayoutManager* manager = nullptr;
    if (std::wcscmp(text, L"SingleColumnLayout") == 0) {
        manager = new CSingleColumnLayout;
    } else if (std::wcscmp(text, L"DummyLayout") == 0) {
        manager = new CDummyLayout;
    } else if (std::wcscmp(text, L"DoubleColumnLayout") == 0) {
        // Keeps the concrete type until the divider is set; the other layouts ignore the flag.
        auto* columns = new CDoubleColumnLayout;
        columns->SetVerticalDivider(verticalDivider);
        manager = columns;
    }
    if (manager)
        manager->SetView(view);
    return manager;
}
