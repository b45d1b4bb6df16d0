/*
 * Builds the layout XML step by step in one DOM document and hands it out as text through GetXml.
 * The root and the two areas are made on demand and their elements kept for later calls. Calls
 * depend on order: AddGenericView sets the current page, the field methods append to that page and
 * set the current control, and AddChoice and SetOverwriteSize then work on that control. Labels
 * and tags pass through UIText before they are written.
 */
#include "UILayoutDescription.h"

#include "Conversions.h"

namespace {

const wchar_t* BoolText(bool value) { return value ? L"1" : L"0"; }

// Numbers the control reads as signed are set as numbers; the DOM writes
// them in signed decimal.
_variant_t Signed(LONG value) { return _variant_t(static_cast<long>(value), VT_I4); }

// Ids are unsigned: 4294967295 stays that, never -1.
_variant_t Unsigned(ULONG value) { return _variant_t(CConversions::from_ulong(value)); }

} // namespace

// The root is made at once, so GetXml returns a document with a root element even when nothing has
// been added.
CUILayoutDescription::CUILayoutDescription() : m_document(CreateUIDocument()) { EnsureRoot(); }

CUILayoutDescription::~CUILayoutDescription()
{
    // Elements first, the document last.
    m_root = nullptr;
    m_applicationArea = nullptr;
    m_navigationArea = nullptr;
    m_currentControl = nullptr;
    m_currentPage = nullptr;
    m_document = nullptr;
}

// Looks for the element in three steps: the reference already held, then the document, then a new
// element below parent. The result is stored in held, so the query runs at most once per element
// and repeated calls never add a second one.
IXMLDOMElementPtr CUILayoutDescription::Ensure(IXMLDOMElementPtr& held, const wchar_t* query, const wchar_t* name, IXMLDOMNode* parent)
{
    if (held)
        return held;
    IXMLDOMNodePtr found = m_document->selectSingleNode(query);
    if (found) {
        held = found;
        return held;
    }
    IXMLDOMElementPtr created = m_document->createElement(name);
    parent->appendChild(created);
    held = created;
    return held;
}

void CUILayoutDescription::EnsureRoot() { Ensure(m_root, L"//UILayoutDescription", L"UILayoutDescription", m_document); }

void CUILayoutDescription::EnsureNavigationArea()
{
    // The root has to exist first, since it is passed on as the parent of a newly made area.
    EnsureRoot();
    Ensure(m_navigationArea, L"//NavigationArea", L"NavigationArea", m_root);
}

void CUILayoutDescription::EnsureApplicationArea()
{
    EnsureRoot();
    Ensure(m_applicationArea, L"//ApplicationArea", L"ApplicationArea", m_root);
}

// The returned entry can be passed as parent of a later call, which is how nested groups arise.
// The page id is written signed here, while AddGenericView writes its id unsigned: the bits of
// 4294967295 appear here as -1.
IXMLDOMElementPtr CUILayoutDescription::AddNavigationEntry(const _bstr_t& label, LONG pageId, IXMLDOMElement* parent)
{
    EnsureNavigationArea();
    IXMLDOMElementPtr entry = m_document->createElement(L"Entry");
    if (parent)
        parent->appendChild(entry);
    else
        m_navigationArea->appendChild(entry);
    entry->setAttribute(L"label", UIText(label));
    entry->setAttribute(L"assignedApplicationViewId", Signed(pageId));
    return entry;
}

// Makes the new view the target of the field methods that follow. The current control is left as
// it was, so add a field before calling AddChoice or SetOverwriteSize for this page.
IXMLDOMElementPtr CUILayoutDescription::AddGenericView(ULONG pageId, int layout, bool autoSizeLabels, ULONG helpContextId)
{
    EnsureApplicationArea();
    IXMLDOMElementPtr view = m_document->createElement(L"GenericView");
    m_applicationArea->appendChild(view);
    view->setAttribute(L"layoutManager", _variant_t(layout == 1 ? L"DummyLayout" : L"SingleColumnLayout"));
    // The attribute keeps the spelling the control reads.
    if (autoSizeLabels)
        view->setAttribute(L"autoSizeLables", _variant_t(L"1"));
    // Help context 0 stands for none; the attribute is then left out rather than written as 0.
    if (helpContextId != 0)
        view->setAttribute(L"helpContextId", Unsigned(helpContextId));
    view->setAttribute(L"viewId", Unsigned(pageId));
    m_currentPage = view;
    return view;
}

// Common start of the field methods: creates the element in the current page with its id and
// label. It does not set m_currentControl; each caller does that after its own attributes are
// written, so a failing DOM call leaves the former control current.
IXMLDOMElementPtr CUILayoutDescription::NewControl(const wchar_t* elementName, ULONG controlId, const _bstr_t& label)
{
    // Checked before the element is created, so the document stays unchanged when there is no
    // page.
    if (!m_currentPage)
        _com_issue_error(E_POINTER);
    IXMLDOMElementPtr control = m_document->createElement(elementName);
    m_currentPage->appendChild(control);
    control->setAttribute(L"controlId", Unsigned(controlId));
    control->setAttribute(L"label", UIText(label));
    return control;
}

IXMLDOMElementPtr CUILayoutDescription::AddStaticTextControl(ULONG controlId, const _bstr_t& tag, const _bstr_t& label)
{
    IXMLDOMElementPtr control = NewControl(L"FdtStaticTextControl", controlId, label);
    // Static text may go without a tag; the input fields write the attribute even when it is
    // empty.
    if (tag.length() > 0)
        control->setAttribute(L"tag", UIText(tag));
    m_currentControl = control;
    return control;
}

IXMLDOMElementPtr CUILayoutDescription::AddTextControl(ULONG controlId, const _bstr_t& tag, const _bstr_t& label, LONG stringLength,
                                                       bool showDataSetIcon)
{
    IXMLDOMElementPtr control = NewControl(L"FdtTextControl", controlId, label);
    control->setAttribute(L"tag", UIText(tag));
    // A length of 0 or less means no limit, and the attribute is left out.
    if (stringLength > 0)
        control->setAttribute(L"stringLength", Signed(stringLength));
    control->setAttribute(L"showInstanceDatasetIcon", _variant_t(BoolText(showDataSetIcon)));
    m_currentControl = control;
    return control;
}

IXMLDOMElementPtr CUILayoutDescription::AddPasswordControl(ULONG controlId, const _bstr_t& tag, const _bstr_t& label)
{
    // Length 0 leaves out stringLength and false writes the icon attribute as "0"; AddTextControl
    // has also made the field the current control.
    IXMLDOMElementPtr control = AddTextControl(controlId, tag, label, 0, false);
    control->setAttribute(L"isPassword", _variant_t(L"1"));
    return control;
}

IXMLDOMElementPtr CUILayoutDescription::AddComboBoxControl(ULONG controlId, const _bstr_t& tag, const _bstr_t& label, bool showDataSetIcon)
{
    IXMLDOMElementPtr control = NewControl(L"FdtComboBoxControl", controlId, label);
    control->setAttribute(L"tag", UIText(tag));
    control->setAttribute(L"showInstanceDatasetIcon", _variant_t(BoolText(showDataSetIcon)));
    // The collection is present even when no choice is ever added.
    control->appendChild(m_document->createElement(L"ChoiceCollection"));
    m_currentControl = control;
    return control;
}

IXMLDOMElementPtr CUILayoutDescription::AddCaptionControl(ULONG controlId, const _bstr_t& label)
{
    IXMLDOMElementPtr control = NewControl(L"FdtCaptionControl", controlId, label);
    m_currentControl = control;
    return control;
}

bool CUILayoutDescription::AddChoice(const _bstr_t& caption, const _bstr_t& tag)
{
    if (!m_currentControl)
        return false;
    // The element name decides whether the control takes choices, so a call after AddTextControl,
    // for example, returns false.
    const _bstr_t name = m_currentControl->GetnodeName();
    bool added = false;
    if (name == L"FdtComboBoxControl") {
        m_sharedTags.AddChoice(m_currentControl, caption, tag);
        added = true;
    }
    if (name == L"FdtOptionControl") {
        m_sharedTags.AddChoice(m_currentControl, caption, tag);
        added = true;
    }
    return added;
}

void CUILayoutDescription::SetOverwriteSize(LONG width, LONG height)
{
    if (!m_currentControl)
        return;
    // The element is appended before the sizes are looked at: width 120 with height 0 gives an
    // OverwriteSize holding controlWidth alone.
    IXMLDOMElementPtr size = m_document->createElement(L"OverwriteSize");
    m_currentControl->appendChild(size);
    if (width > 0)
        size->setAttribute(L"controlWidth", Signed(width));
    if (height > 0)
        size->setAttribute(L"controlHeight", Signed(height));
}

_bstr_t CUILayoutDescription::GetXml() { return m_document->Getxml(); }
