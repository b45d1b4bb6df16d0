/*
 * Builds layout and view-data documents through their builder classes and compares the resulting
 * XML with literal text. Since the comparison is textual, attribute order and the absence of
 * optional attributes are pinned down as well. The builders keep a current position, so the order
 * of calls decides where a control, choice, size or tooltip ends up.
 */
#include "UILayoutDescription.h"
#include "ViewData.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The text without the line ends the DOM may add at the end.
std::wstring Xml(const _bstr_t& text)
{
    std::wstring s = text.str();
    // Trims line ends at the very end only; a line break inside the document would still fail a
    // comparison. The emptiness test has to come first because back() on an empty string is
    // undefined.
    while (!s.empty() && (s.back() == L'\n' || s.back() == L'\r'))
        s.pop_back();
    return s;
}

} // namespace

TEST(UILayoutDescription, NewBuildersAreBareRoots)
{
    EXPECT_EQ(Xml(CUILayoutDescription().GetXml()), L"<UILayoutDescription/>");
    EXPECT_EQ(Xml(CViewData().GetXml()), L"<ViewData/>");
}

TEST(UILayoutDescription, NavigationEntriesNest)
{
    CUILayoutDescription layout;
    IXMLDOMElementPtr group = layout.AddNavigationEntry(L"Measurement", 1000, nullptr);
    // The parent argument decides the nesting: with the group element the entry goes inside it,
    // with nullptr directly under NavigationArea. The third call, again with nullptr, must reuse
    // the existing area rather than open a second one.
    layout.AddNavigationEntry(L"Values", -5, group);
    layout.AddNavigationEntry(L"Status", 2000, nullptr);
    EXPECT_EQ(Xml(layout.GetXml()), L"<UILayoutDescription><NavigationArea>"
                                    L"<Entry label=\"Measurement\" assignedApplicationViewId=\"1000\">"
                                    L"<Entry label=\"Values\" assignedApplicationViewId=\"-5\"/></Entry>"
                                    L"<Entry label=\"Status\" assignedApplicationViewId=\"2000\"/>"
                                    L"</NavigationArea></UILayoutDescription>");
}

TEST(UILayoutDescription, GenericViewAttributeRules)
{
    struct Case {
        int layout;
        bool autoSize;
        ULONG help;
        const wchar_t* expected;
    };
    // Layout 1 gives DummyLayout, while 0, 2 and -1 are all expected to give SingleColumnLayout,
    // so unknown numbers fall back instead of failing. A false autoSize and a help id of 0 leave
    // their attributes out. The id 4000000000 does not fit a signed 32-bit number and would come
    // out as -294967296 if it were written as one.
    const Case cases[] = {
        {0, false, 0, L"<GenericView layoutManager=\"SingleColumnLayout\" viewId=\"7\"/>"},
        {1, false, 0, L"<GenericView layoutManager=\"DummyLayout\" viewId=\"7\"/>"},
        {2, false, 0, L"<GenericView layoutManager=\"SingleColumnLayout\" viewId=\"7\"/>"},
        {-1, false, 0, L"<GenericView layoutManager=\"SingleColumnLayout\" viewId=\"7\"/>"},
        {0, true, 4000000000u,
         L"<GenericView layoutManager=\"SingleColumnLayout\" autoSizeLables=\"1\" helpContextId=\"4000000000\" viewId=\"7\"/>"},
    };
    for (const Case& c : cases) {
        // A new builder per case keeps the expected text down to one page; with a shared one the
        // views of earlier cases would pile up.
        CUILayoutDescription layout;
        layout.AddGenericView(7, c.layout, c.autoSize, c.help);
        EXPECT_EQ(Xml(layout.GetXml()),
                  std::wstring(L"<UILayoutDescription><ApplicationArea>") + c.expected + L"</ApplicationArea></UILayoutDescription>")
            << c.layout;
    }
}

TEST(UILayoutDescription, ControlAttributePresence)
{
    CUILayoutDescription layout;
    IXMLDOMElementPtr view = layout.AddGenericView(4294967295u, 0, false, 0);
    // An empty tag is left out for a static text control, but a text control writes it as tag="".
    // The id 4294967295 is the largest ULONG and must not turn into -1.
    layout.AddStaticTextControl(4294967295u, L"", L"Static");
    layout.AddStaticTextControl(2, L"s2", L"Static2");
    layout.AddTextControl(3, L"", L"Text", 0, false);
    layout.AddTextControl(4, L"t4", L"Text4", 16, true);
    // Applies to the control added last, here number 4. A size of -1 means no attribute, so 220
    // and -1 give controlWidth alone, and -1 twice still leaves an empty OverwriteSize element on
    // control 5.
    layout.SetOverwriteSize(220, -1);
    // A string length is written when positive: 16 appears in the expected text, 0 and -3 do not.
    layout.AddTextControl(5, L"t5", L"Text5", -3, false);
    layout.SetOverwriteSize(-1, -1);
    layout.AddCaptionControl(6, L"Caption");
    EXPECT_EQ(Xml(view->Getxml()),
              L"<GenericView layoutManager=\"SingleColumnLayout\" viewId=\"4294967295\">"
              L"<FdtStaticTextControl controlId=\"4294967295\" label=\"Static\"/>"
              L"<FdtStaticTextControl controlId=\"2\" label=\"Static2\" tag=\"s2\"/>"
              L"<FdtTextControl controlId=\"3\" label=\"Text\" tag=\"\" showInstanceDatasetIcon=\"0\"/>"
              L"<FdtTextControl controlId=\"4\" label=\"Text4\" tag=\"t4\" stringLength=\"16\" showInstanceDatasetIcon=\"1\">"
              L"<OverwriteSize controlWidth=\"220\"/></FdtTextControl>"
              L"<FdtTextControl controlId=\"5\" label=\"Text5\" tag=\"t5\" showInstanceDatasetIcon=\"0\"><OverwriteSize/></FdtTextControl>"
              L"<FdtCaptionControl controlId=\"6\" label=\"Caption\"/>"
              L"</GenericView>");
}

TEST(UILayoutDescription, ChoicesGoOnlyToComboBoxes)
{
    CUILayoutDescription layout;
    EXPECT_FALSE(layout.AddChoice(L"none", L"0")) << "no current control";
    layout.AddGenericView(1, 0, false, 0);
    IXMLDOMElementPtr combo = layout.AddComboBoxControl(9, L"c", L"Combo", false);
    EXPECT_TRUE(layout.AddChoice(L"One", L"1"));
    EXPECT_TRUE(layout.AddChoice(L"Two", L"2"));
    EXPECT_TRUE(layout.AddChoice(L"Three", L"3"));
    EXPECT_EQ(Xml(combo->Getxml()), L"<FdtComboBoxControl controlId=\"9\" label=\"Combo\" tag=\"c\" showInstanceDatasetIcon=\"0\">"
                                    L"<ChoiceCollection><Choice caption=\"One\" tag=\"1\"/><Choice caption=\"Two\" tag=\"2\"/>"
                                    L"<Choice caption=\"Three\" tag=\"3\"/></ChoiceCollection></FdtComboBoxControl>");
    // The text control now takes over as the current one, so the next choice is refused even
    // though the combo box is still in the document.
    IXMLDOMElementPtr text = layout.AddTextControl(10, L"t", L"Text", 0, false);
    // Comparing whole documents shows that a refused choice leaves nothing behind, not even an
    // empty ChoiceCollection.
    const _bstr_t before = layout.GetXml();
    EXPECT_FALSE(layout.AddChoice(L"Four", L"4"));
    EXPECT_EQ(layout.GetXml().str(), before.str());

    // An option group written by a page itself takes choices as well.
    CSharedUITags tags;
    // Created by the layout's document but never inserted into it, so the choices are checked on
    // the element alone.
    IXMLDOMElementPtr option = text->GetownerDocument()->createElement(L"FdtOptionControl");
    tags.AddChoice(option, L"A", L"a");
    tags.AddChoice(option, L"B", L"b");
    EXPECT_EQ(Xml(option->Getxml()),
              L"<FdtOptionControl><ChoiceCollection><Choice caption=\"A\" tag=\"a\"/><Choice caption=\"B\" tag=\"b\"/>"
              L"</ChoiceCollection></FdtOptionControl>");
}

TEST(UILayoutDescription, ControlBeforeAnyPageIsRefused)
{
    CUILayoutDescription layout;
    try {
        // Without a page there is no element to put the control in, which is reported as a
        // _com_error carrying E_POINTER. If nothing is thrown, FAIL ends the test here.
        layout.AddTextControl(1, L"t", L"Text", 0, false);
        FAIL();
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Error(), E_POINTER);
    }
    EXPECT_THROW(layout.AddCaptionControl(1, L"c"), _com_error);
    EXPECT_EQ(Xml(layout.GetXml()), L"<UILayoutDescription/>");
    // Unlike adding a control, setting a size with no current control is ignored without an
    // exception.
    layout.SetOverwriteSize(10, 10);
    EXPECT_EQ(Xml(layout.GetXml()), L"<UILayoutDescription/>");
}

TEST(ViewData, EntriesAndTooltips)
{
    CViewData data;
    // A tooltip needs an entry to sit on, so it is refused while there is none.
    EXPECT_FALSE(data.SetTooltip(L"early"));
    data.AddControlData(L"a", L"1.5", L"", true, false);
    data.AddControlData(L"b", L"x", L"mg/l", false, true);
    EXPECT_TRUE(data.SetTooltip(L"first"));
    // Replaces the first tooltip on the latest entry, b; entry a stays without one. The empty unit
    // of a is left out too.
    EXPECT_TRUE(data.SetTooltip(L"second"));
    EXPECT_EQ(Xml(data.GetXml()), L"<ViewData><ControlData tag=\"a\" value=\"1.5\" enabled=\"1\" modified=\"0\"/>"
                                  L"<ControlData tag=\"b\" value=\"x\" unit=\"mg/l\" enabled=\"0\" modified=\"1\" tooltip=\"second\"/>"
                                  L"</ViewData>");
}
