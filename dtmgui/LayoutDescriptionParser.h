// Turns a DTM's layout description into the control's live objects: the
// entries of the navigation tree, one application view per view element
// (generic views and tabbed page containers) with the field controls the
// control factory makes, arranged by the view's layout manager and
// registered with the UI controller. One parser per layout text.
#pragma once

#include "platform/com/bstr.h"
#include "platform/msxml/msxml.h"
#include "platform/ui/commctrl.h"

#include <memory>
#include <vector>

class CNavigationArea;
class IApplicationView;
class ITextResource;
class IUIController;

class CLayoutDescriptionParser {
public:
    CLayoutDescriptionParser() = default;
    virtual ~CLayoutDescriptionParser();
    CLayoutDescriptionParser(const CLayoutDescriptionParser&) = delete;
    CLayoutDescriptionParser& operator=(const CLayoutDescriptionParser&) = delete;

    void Initialize(HWND pageParent, IUIController* controller, CNavigationArea* navigation, ITextResource* texts);

    // A text that is no layout, or a layout that fails while its views are
    // built, changes nothing: the previous tree and views stay, the failure
    // is logged and shown in the status line.
    void Parse(const _bstr_t& text);

private:
    // A view that is not registered yet goes with its window.
    struct ViewDeleter {
        void operator()(IApplicationView* view) const;
    };
    // The views of the application area, made but not yet registered.
    using Views = std::vector<std::unique_ptr<IApplicationView, ViewDeleter>>;

    bool ParseNavigationArea(IXMLDOMDocument2* document);
    void ParseEntry(HTREEITEM parent, IXMLDOMNode* element);
    void ParseApplicationArea(IXMLDOMDocument2* document, Views& views);
    IApplicationView* ParseGenericView(IXMLDOMNode* element, HWND parent);
    IApplicationView* ParseTabbedPage(IXMLDOMNode* element, HWND parent);
    IApplicationView* ParseTabbedContainer(IXMLDOMNode* element, HWND parent);
    // The widest label of the element's children, measured in the window.
    int MeasureLabelWidth(IXMLDOMNode* element, HWND window);
    // A generic view or tab page: its window, settings and controls.
    template <class V>
    IApplicationView* BuildView(IXMLDOMNode* element, HWND parent);
    void Report(const _bstr_t& message, const _bstr_t& details);

    HWND m_pageParent = nullptr;
    IUIController* m_controller = nullptr;
    CNavigationArea* m_navigation = nullptr;
    ITextResource* m_texts = nullptr;
};
