/*
 * Parses pairs of XML texts with MSXML and checks which differences CXMLComparer ignores and which
 * make two nodes unequal. The pairs are compared in both argument orders, so a one-sided
 * comparison would show. A second test covers a node against itself, against a deep copy, and
 * against null.
 */
#include "XMLComparer.h"

#include <gtest/gtest.h>

namespace {

// EXPECT is used because gtest's ASSERT macros return without a value and do not compile in a
// function that has one.
IXMLDOMNodePtr RootOf(const wchar_t* xml)
{
    IXMLDOMDocument2Ptr document;
    document.CreateInstance(__uuidof(DOMDocument30));
    EXPECT_EQ(document->loadXML(xml), VARIANT_TRUE) << _bstr_t(xml).utf8();
    return IXMLDOMNodePtr(document->GetdocumentElement());
}

} // namespace

TEST(XMLComparer, ComparisonTable)
{
    struct Case {
        const wchar_t* first;
        const wchar_t* second;
        bool equal;
    };
    // Ignored are the order of attributes and siblings, text, comments, namespace declarations,
    // the attribute myxmlnsattr, an empty child without attributes and the root's own name. Value
    // case, child names, repeat counts and the element that carries an attribute do count.
    const Case cases[] = {
        {L"<a x='1' y='2'/>", L"<a y='2' x='1'/>", true},
        {L"<a><b y='2'/><c z='3'/></a>", L"<a><c z='3'/><b y='2'/></a>", true},
        {L"<a x='1'>text<!-- note --><b y='2'>  </b></a>", L"<a x='1'><b y='2'>other</b></a>", true},
        {L"<fdt:a xmlns:fdt='x-schema:FDTDataTypesSchema.xml' fdt:x='1'/>",
         L"<fdt:a xmlns:fdt='x-schema:FDTDataTypesSchema.xml' xmlns:other='urn:o' fdt:x='1'/>", true},
        {L"<a x='1' myxmlnsattr='7'/>", L"<a x='1'/>", true},
        {L"<a x='1'><empty/></a>", L"<a x='1'/>", true},
        {L"<a><b y='2'/></a>", L"<z><b y='2'/></z>", true},
        {L"<a x='abc'/>", L"<a x='ABC'/>", false},
        {L"<a><b y='2'/></a>", L"<a><c y='2'/></a>", false},
        {L"<a><b y='2'/><b y='2'/></a>", L"<a><b y='2'/></a>", false},
        {L"<a x='1'/>", L"<a x='1' w='0'/>", false},
        {L"<a x='1'><b/></a>", L"<a><b x='1'/></a>", false},
    };
    for (const Case& c : cases) {
        IXMLDOMNodePtr first = RootOf(c.first);
        IXMLDOMNodePtr second = RootOf(c.second);
        CXMLComparer comparer;
        EXPECT_EQ(comparer.Compare(first, second), c.equal) << _bstr_t(c.first).utf8() << " vs " << _bstr_t(c.second).utf8();
        EXPECT_EQ(comparer.Compare(second, first), c.equal) << "reversed";
    }
}

TEST(XMLComparer, SelfAndDeepCopyAreEqualNullIsAnError)
{
    IXMLDOMNodePtr node = RootOf(L"<a x='1'><b y='2'><c z='3'/></b></a>");
    CXMLComparer comparer;
    EXPECT_TRUE(comparer.Compare(node, node));
    EXPECT_TRUE(comparer.Compare(node, node->cloneNode(VARIANT_TRUE)));
    try {
        comparer.Compare(node, nullptr);
        // Reached only when Compare returned instead of throwing.
        FAIL();
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Error(), E_POINTER);
    }
}
