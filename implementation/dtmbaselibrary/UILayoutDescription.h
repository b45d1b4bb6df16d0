// Builds a layout description document: the navigation tree of a DTM's
// pages, or the fields of one page, for the DTM's user-interface control.
// A builder belongs to the thread that made it; only its text crosses
// threads. Failing DOM calls raise the COM error; nothing is caught here.
#pragma once

#include "SharedUITags.h"

#include "platform/msxml/msxml.h"

class CUILayoutDescription {
public:
    // Raises the COM error E_POINTER when no document can be made.
    CUILayoutDescription();
    virtual ~CUILayoutDescription();

    // Appended below parent (a group entry) when given, else below the
    // navigation area.
    IXMLDOMElementPtr AddNavigationEntry(const _bstr_t& label, LONG pageId, IXMLDOMElement* parent);
    // layout: 1 places fields at their coordinates ("DummyLayout"); any
    // other value one per row. The page becomes the current page.
    IXMLDOMElementPtr AddGenericView(ULONG pageId, int layout, bool autoSizeLabels, ULONG helpContextId);

    // Each appends its field to the current page and makes it the current
    // control; without a current page: COM error E_POINTER, nothing added.
    IXMLDOMElementPtr AddStaticTextControl(ULONG controlId, const _bstr_t& tag, const _bstr_t& label);
    IXMLDOMElementPtr AddTextControl(ULONG controlId, const _bstr_t& tag, const _bstr_t& label, LONG stringLength,
                                     bool showDataSetIcon);
    IXMLDOMElementPtr AddComboBoxControl(ULONG controlId, const _bstr_t& tag, const _bstr_t& label, bool showDataSetIcon);
    // A text field without length limit or data-set icon whose input the
    // control masks (isPassword "1").
    IXMLDOMElementPtr AddPasswordControl(ULONG controlId, const _bstr_t& tag, const _bstr_t& label);
    IXMLDOMElementPtr AddCaptionControl(ULONG controlId, const _bstr_t& label);

    // False (and nothing written) unless the current control has choices.
    bool AddChoice(const _bstr_t& caption, const _bstr_t& tag);
    // Sizes greater than 0 are written; without a current control nothing
    // happens.
    void SetOverwriteSize(LONG width, LONG height);

    _bstr_t GetXml();

private:
    void EnsureRoot();
    void EnsureNavigationArea();
    void EnsureApplicationArea();
    IXMLDOMElementPtr Ensure(IXMLDOMElementPtr& held, const wchar_t* query, const wchar_t* name, IXMLDOMNode* parent);
    IXMLDOMElementPtr NewControl(const wchar_t* elementName, ULONG controlId, const _bstr_t& label);

    IXMLDOMDocument2Ptr m_document;
    IXMLDOMElementPtr m_currentPage;
    IXMLDOMElementPtr m_currentControl;
    IXMLDOMElementPtr m_navigationArea;
    IXMLDOMElementPtr m_applicationArea;
    IXMLDOMElementPtr m_root;
    CSharedUITags m_sharedTags;
};
