/*
 * Builds the views of a layout XML text in a local list first and only then hands them to the
 * controller and selects a tree entry. Parse drives the run: ParseApplicationArea fills the list,
 * ParseNavigationArea refills the tree, and the registration and the selection follow. Generic
 * views and tab pages share BuildView, and a tabbed container makes its pages through it. The
 * builders pass a measured width along in the shared variable DefaultLabelWidth, which
 * LabelWidthScope restores on each way out. Initialize has to come first, since Parse returns at
 * once without a controller and a navigation area.
 */
#include "LayoutDescriptionParser.h"

#include "FdtControlFactory.h"
#include "GenericApplicationView.h"
#include "GenericTabbedApplicationView.h"
#include "GenericTabbedPage.h"
#include "INavigationArea.h"
#include "IStatusArea.h"
#include "IUIController.h"
#include "LayoutManagerFactory.h"
#include "NavigationArea.h"
#include "TextProvider.h"
#include "TreeItemInfo.h"
#include "UIErrorReporter.h"
#include "UIHelpers.h"

#include "Conversions.h"
#include "ExceptionLogging.h"
#include "Logger.h"

#include <algorithm>

namespace {

constexpr const wchar_t* kLocation = L"CLayoutDescriptionParser::Parse";

_bstr_t Read(IXMLDOMNode* node, const wchar_t* path, const wchar_t* defaultText) { return GetXPathText(node, path, defaultText); }

// Puts the label width back when a view is done, also when building it
// failed: a width measured for a view that never came must not size the
// labels of the next layout.
class LabelWidthScope {
public:
    LabelWidthScope() : m_saved(DefaultLabelWidth) {}
    ~LabelWidthScope() { DefaultLabelWidth = m_saved; }
    LabelWidthScope(const LabelWidthScope&) = delete;
    LabelWidthScope& operator=(const LabelWidthScope&) = delete;

private:
    int m_saved;
};

// Asks the tree for its root or caret item, relations that need no start item, so the message
// carries 0. A missing window gives null, as an empty tree does.
HTREEITEM TreeItem(HWND tree, UINT relation)
{
    if (!IsWindow(tree))
        return nullptr;
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, relation, 0));
}

// The settings every view element shares.
struct ViewSettings {
    ULONG viewId = 0;
    bool autoSizeLabels = false;
    ULONG helpContextId = 0;

    explicit ViewSettings(IXMLDOMNode* element)
        : viewId(ToULongBase10(Read(element, L"./@viewId", L"0"))),
          autoSizeLabels(CConversions::to_bool(Read(element, L"./@autoSizeLables", L"0")))
    {
        // Only the help context id is optional in this way: text that does not convert counts as
        // 0. A failing view id or label flag leaves the constructor as an exception and ends the
        // whole parse.
        try {
            helpContextId = ToULongBase10(Read(element, L"./@helpContextId", L"0"));
        } catch (...) {
            helpContextId = 0;
        }
    }
};

// A new view's window (a child of the parent) and what every view gets:
// its id, the controller, the text resource, its help context and the
// default GUI font. False when the window could not be made.
template <class V>
bool Prepare(V& view, const ViewSettings& settings, HWND parent, IUIController* controller, ITextResource* texts)
{
    // The window has to exist first, because the help context id and the font below are set on its
    // handle.
    if (!view.Create(parent))
        return false;
    view.SetViewId(settings.viewId);
    view.SetController(controller);
    view.SetTextResource(texts);
    SetWindowContextHelpId(view.GetWindow(), settings.helpContextId);
    SendMessageW(view.GetWindow(), WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
    return true;
}

} // namespace

CLayoutDescriptionParser::~CLayoutDescriptionParser() = default;

// Runs only for views whose unique_ptr was not released, after a failed build for example. The
// window goes while the object still exists, so messages sent during its destruction do not meet a
// deleted view. A unique_ptr does not call its deleter for null, so no test is needed.
void CLayoutDescriptionParser::ViewDeleter::operator()(IApplicationView* view) const
{
    HWND window = view->GetWindow();
    if (IsWindow(window))
        DestroyWindow(window);
    delete view;
}

// Keeps plain pointers without owning them, so the objects must outlive the parser's use of them.
// Report copes with null texts and a null controller.
void CLayoutDescriptionParser::Initialize(HWND pageParent, IUIController* controller, CNavigationArea* navigation, ITextResource* texts)
{
    m_pageParent = pageParent;
    m_controller = controller;
    m_navigation = navigation;
    m_texts = texts;
}

void CLayoutDescriptionParser::Report(const _bstr_t& message, const _bstr_t& details)
{
    // A logger that throws must not keep the message from the status line. The details go to the
    // log only.
    try {
        CLogger::GetInstance()->Log(1, L"", kLocation, message, details);
    } catch (...) {
    }
    _bstr_t shown = m_texts ? m_texts->GetTextById(CTextProvider::kLayoutUnreadable) : _bstr_t(L"");
    if (!shown.length())
        shown = CTextProvider::DefaultText(CTextProvider::kLayoutUnreadable);
    if (m_controller)
        if (IStatusArea* status = m_controller->GetStatusArea())
            status->SetMessageText(shown + L": " + message);
}

void CLayoutDescriptionParser::Parse(const _bstr_t& text)
{
    if (!m_controller || !m_navigation)
        return;
    IXMLDOMDocument2Ptr document = LoadXmlDocument(text);
    if (!document) {
        Report(L"the layout description is not well-formed XML", L"");
        return;
    }
    HWND tree = m_navigation->GetWindow();
    // A flag of its own is needed because 0 is a possible view id: an entry without an assigned
    // view gets it. The id is copied, since DeleteAll frees the entry's info along with the old
    // tree.
    bool remembered = false;
    LONG rememberedViewId = 0;
    if (HTREEITEM caret = TreeItem(tree, TVGN_CARET))
        if (TreeItemInfo* info = m_navigation->GetItemInfo(caret)) {
            remembered = true;
            rememberedViewId = info->viewId;
        }

    // Every view is built before anything changes, so a layout that fails
    // halfway leaves the tree and the views as they were.
    Views views;
    bool rebuilt = false;
    try {
        // The views come first because ParseNavigationArea changes the live tree. If building a
        // view throws, the tree has not been touched, and the local list destroys the views made
        // so far.
        ParseApplicationArea(document, views);
        rebuilt = ParseNavigationArea(document);
    } catch (...) {
        // An exception out of the logging would leave this handler before Report is reached.
        try {
            LogCaughtException(L"", kLocation);
        } catch (...) {
        }
        Report(CUIErrorReporter::CurrentExceptionMessage(), L"");
        return;
    }
    for (auto& view : views) {
        // The id is read before release gives the view to the controller. Registration comes
        // before the selection below, because selecting an entry makes the navigation area request
        // that entry's view from the controller.
        const LONG id = view->GetViewId();
        m_controller->DestroyViewById(id);
        m_controller->AddView(id, view.release());
    }

    // The old selection is looked up by view id, as its item handle died with the old tree. If
    // view 7 was selected and the new tree has no entry for 7, nothing is selected; the first root
    // is taken only when nothing was selected before.
    HTREEITEM chosen = nullptr;
    if (remembered)
        chosen = m_navigation->FindEntry(rememberedViewId);
    else
        chosen = TreeItem(tree, TVGN_ROOT);
    // Without a rebuild the old selection still stands, so neither it nor the focus is moved.
    if (rebuilt && chosen) {
        SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(chosen));
        SetFocus(tree);
    }
}

// Returns whether the tree was refilled. A layout without entries keeps the present tree, though
// its hide attribute still counts.
bool CLayoutDescriptionParser::ParseNavigationArea(IXMLDOMDocument2* document)
{
    bool rebuilt = false;
    // The path takes just the top entries; ParseEntry fetches the nested ones itself, so no entry
    // is inserted twice.
    IXMLDOMNodeListPtr entries = document->selectNodes(L"//NavigationArea/Entry");
    const LONG count = entries ? entries->Getlength() : 0;
    if (count > 0) {
        m_navigation->DeleteAll();
        for (LONG i = 0; i < count; ++i)
            ParseEntry(TVI_ROOT, entries->Getitem(i));
        rebuilt = true;
    }
    // Compared as text: "1" hides the pane, while "0", "true" or a missing attribute leaves it as
    // it is.
    if (Read(document, L"//NavigationArea/@hide", L"0") == _bstr_t(L"1"))
        m_controller->HideNavigationPane(true);
    return rebuilt;
}

// Inserts an entry and then its sub-entries, each level appended last so that the tree keeps the
// document's order. If the insertion fails, the whole branch is left out, since its children would
// have no parent item.
void CLayoutDescriptionParser::ParseEntry(HTREEITEM parent, IXMLDOMNode* element)
{
    const _bstr_t label = Read(element, L"./@label", L"");
    const LONG viewId = static_cast<LONG>(ToULongBase10(Read(element, L"./@assignedApplicationViewId", L"0")));
    const _bstr_t tag = Read(element, L"./@tag", L"");
    TreeItemInfo* info = m_navigation->AddEntry(viewId, label, parent, TVI_LAST);
    if (!info)
        return;
    info->tag = tag;
    IXMLDOMNodeListPtr children = element->selectNodes(L"./Entry");
    for (LONG i = 0, n = children ? children->Getlength() : 0; i < n; ++i)
        ParseEntry(info->item, children->Getitem(i));
}

void CLayoutDescriptionParser::ParseApplicationArea(IXMLDOMDocument2* document, Views& views)
{
    IXMLDOMNodePtr area = document->selectSingleNode(L"//ApplicationArea");
    if (!area)
        return;
    // Comments and white space between the elements are nodes too and are passed over. An element
    // of another name leaves the view null and adds nothing, as does a view whose window could not
    // be made.
    for (IXMLDOMNodePtr child = area->GetfirstChild(); child; child = child->GetnextSibling()) {
        if (child->GetnodeType() != NODE_ELEMENT)
            continue;
        const _bstr_t name = child->GetnodeName();
        IApplicationView* view = nullptr;
        if (name == _bstr_t(L"GenericView"))
            view = ParseGenericView(child, m_pageParent);
        else if (name == _bstr_t(L"TabbedContainer"))
            view = ParseTabbedContainer(child, m_pageParent);
        if (view)
            views.emplace_back(view);
    }
}

// Works in a fixed order: window and settings, layout manager, label width, controls, and one
// final arrangement. The caller owns the result; null means that the window could not be made.
template <class V>
IApplicationView* CLayoutDescriptionParser::BuildView(IXMLDOMNode* element, HWND parent)
{
    // Saves the width on entry for nested use. If a container measured 120 and its first page sets
    // 80, leaving that page brings back 120 for the next one.
    LabelWidthScope labelWidth;
    const ViewSettings settings(element);
    const _bstr_t managerName = Read(element, L"./@layoutManager", L"DummyLayout");
    // A missing attribute reads as 0 and gives no divider, any other number gives one, and text
    // that does not convert gives one too.
    bool divider = true;
    try {
        divider = CConversions::to_long(Read(element, L"./@verticalDivider", L"0"), 10) != 0;
    } catch (...) {
        divider = true;
    }
    // Holds the view until the release at the end, so an exception from a control or the layout
    // manager also removes the window.
    std::unique_ptr<V, ViewDeleter> view(new V);
    if (!Prepare(*view, settings, parent, m_controller, m_texts))
        return nullptr;
    view->SetLayoutManager(CLayoutManagerFactory::GetInstance().CreateLayoutManager(managerName, view.get(), divider));
    // Measured after Prepare has given the window its font, and before the controls are created,
    // so that the width is in place for them.
    if (settings.autoSizeLabels)
        DefaultLabelWidth = MeasureLabelWidth(element, view->GetWindow());
    // The factory is asked about every child node. Null for a comment or white space is normal, so
    // only an unknown element is logged.
    for (IXMLDOMNodePtr child = element->GetfirstChild(); child; child = child->GetnextSibling()) {
        std::unique_ptr<IFdtControl> control(
            CFdtControlFactory::GetInstance().CreateControl(child, view.get(), m_controller, m_controller->GetControlFactoryArgument()));
        if (!control) {
            if (child->GetnodeType() == NODE_ELEMENT)
                CLogger::GetInstance()->Log(2, L"", L"CLayoutDescriptionParser::ParseGenericView",
                                            _bstr_t(L"Unknown control type skipped: ") + child->GetnodeName(), L"");
            continue;
        }
        control->SetParentViewId(static_cast<LONG>(settings.viewId));
        // The view takes the control over only when it accepts it; otherwise the unique_ptr still
        // deletes the object after its DestroyControl.
        if (view->AddControl(control.get()))
            control.release();
        else
            control->DestroyControl(); // a second control of one id is not shown
    }
    // Arranged once, when all controls are in. The manager is null when the factory did not know
    // the layout's name.
    if (ILayoutManager* manager = view->GetLayoutManager())
        manager->Arrange();
    return view.release();
}

IApplicationView* CLayoutDescriptionParser::ParseGenericView(IXMLDOMNode* element, HWND parent)
{
    return BuildView<CGenericApplicationView>(element, parent);
}

IApplicationView* CLayoutDescriptionParser::ParseTabbedPage(IXMLDOMNode* element, HWND parent)
{
    return BuildView<CGenericTabbedPage>(element, parent);
}

// Makes the container's window first, because each page window is created as its child. Only child
// elements named GenericView become pages, and a page whose window fails is skipped without losing
// the others.
IApplicationView* CLayoutDescriptionParser::ParseTabbedContainer(IXMLDOMNode* element, HWND parent)
{
    LabelWidthScope labelWidth;
    const ViewSettings settings(element);
    std::unique_ptr<CGenericTabbedApplicationView, ViewDeleter> view(new CGenericTabbedApplicationView);
    if (!Prepare(*view, settings, parent, m_controller, m_texts))
        return nullptr;
    // The width measured from the page captions holds for the pages that
    // do not size their own labels.
    if (settings.autoSizeLabels)
        DefaultLabelWidth = MeasureLabelWidth(element, view->GetWindow());
    IXMLDOMNodeListPtr pages = element->selectNodes(L"./GenericView");
    for (LONG i = 0, n = pages ? pages->Getlength() : 0; i < n; ++i) {
        IXMLDOMNodePtr page = pages->Getitem(i);
        std::unique_ptr<IApplicationView, ViewDeleter> built(ParseTabbedPage(page, view->GetWindow()));
        if (!built)
            continue;
        const _bstr_t caption = Read(page, L"./@label", L"GenericView");
        // The container owns the page from here on.
        view->AddPage(caption, built.release());
    }
    return view.release();
}

// Looks at the labels of direct children only, not at deeper ones. Text widths of 40, 75 and 60
// give 75, and no labels at all give 0.
int CLayoutDescriptionParser::MeasureLabelWidth(IXMLDOMNode* element, HWND window)
{
    int width = 0;
    IXMLDOMNodeListPtr labels = element->selectNodes(L"./*/@label");
    for (LONG i = 0, n = labels ? labels->Getlength() : 0; i < n; ++i)
        width = std::max(width, GetTextWidth(window, labels->Getitem(i)->Gettext()));
    return width;
}
