// The layout description parser: a DTM's layout text becomes navigation
// entries and pages with their field controls, arranged, and the pages are
// then given view data; a layout that cannot be read changes nothing.
#include "tests/fuzz/FuzzSupport.h"

#include "IApplicationView.h"
#include "LayoutDescriptionParser.h"
#include "NavigationArea.h"
#include "TextProvider.h"
#include "UIController.h"

#include "platform/kernel/apartment.h"

namespace {

struct Host {
    Host()
    {
        fuzz::Scratch();
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr, nullptr, nullptr, nullptr);
        navigation.Create(window, WS_CHILD | WS_VISIBLE, 0);
        navigation.SetController(&controller);
        controller.SetNavigationArea(&navigation);
        controller.SetTextResource(&texts);
    }
    HWND window = nullptr;
    CUIController controller;
    CNavigationArea navigation;
    CTextProvider texts;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Host host;
    const _bstr_t text(fuzz::Text(data, size).c_str());
    CLayoutDescriptionParser parser;
    parser.Initialize(host.window, &host.controller, &host.navigation, &host.texts);
    parser.Parse(text);
    for (const auto& [id, view] : host.controller.GetViewMap()) {
        view->Update(text);
        view->GetControlListXml();
        view->GetSummary();
    }
    host.controller.DestroyAllViews();
    host.navigation.DeleteAll();
    return 0;
}
