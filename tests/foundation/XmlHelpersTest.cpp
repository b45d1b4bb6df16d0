/*
 * Exercises the XML helpers on small literal documents: builder output is parsed again, utilities
 * edit or read a tree, and the outcome is compared as serialized text, single values or error
 * codes. Failures are checked along two routes, CodeOf for CBaseException codes and ComErrorOf for
 * HRESULTs, so the tests also fix which kind of exception a helper raises. Most documents come
 * from Load, which passes the shared FDT namespace manager so that XPath can use the fdt prefix.
 * Each test builds its own documents, while the loader and that manager are reached through static
 * accessors.
 */
#include "BaseException.h"
#include "FdtCommonNamespaceManager.h"
#include "XMLLoader.h"
#include "XMLUtilities.h"
#include "XmlBuilder.h"
#include "XmlNodeValueEnumerator.h"
#include "tests/support/ErrorCode.h"

#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <string>

namespace {

// Validation is off, so the literals only have to be well formed and no schema cache is needed.
IXMLDOMDocument2Ptr Load(const wchar_t* xml)
{
    return CXMLLoader::GetInstance()->LoadFromString(xml, false, CFdtCommonNamespaceManager::Instance());
}

// Takes a raw pointer so that both documents and elements can be passed. The temporary smart
// pointer holds its own reference until the text has been copied into the returned string.
std::wstring Xml(IXMLDOMNode* node) { return IXMLDOMNodePtr(node)->Getxml().str(); }

// The code of the CBaseException that the call raises; 0 when it raises none.
using testsupport::CodeOf;

// Only _com_error is turned into a value; an exception of another type passes through and fails
// the calling test. S_OK therefore means that the call returned normally.
HRESULT ComErrorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const _com_error& e) {
        return e.Error();
    }
    return S_OK;
}

} // namespace

TEST(XmlBuilder, BuildsNestedElementsWithAttributesInCallOrder)
{
    CXmlBuilder builder;
    builder.StartElement(L"a");
    builder.AddAttribute(L"x", _variant_t(L"1"));
    // This element is closed at once, which makes a the current element again. Without that
    // EndElement, fdt:c would become a child of b and the count of two children below would fail.
    builder.StartElement(L"b");
    builder.EndElement();
    builder.StartElementNS(L"fdt:c", L"x-schema:FDTDataTypesSchema.xml");
    // A numeric variant is stored as its text, so 2 is read back as "2".
    builder.AddAttribute(L"y", _variant_t(2));
    builder.EndElement();
    builder.EndElement();
    IXMLDOMDocument2Ptr doc = Load(builder.GetXml());
    IXMLDOMNodePtr root = doc->GetdocumentElement();
    EXPECT_EQ(root->GetnodeName().str(), L"a");
    // An empty path addresses the passed node itself instead of a selection below it.
    EXPECT_EQ(CXMLUtilities::GetAttributeValue(root, L"", L"x", true).str(), L"1");
    IXMLDOMNodeListPtr children = root->GetchildNodes();
    // Stops the test here if the count is wrong, because the lines below index both children.
    ASSERT_EQ(children->Getlength(), 2);
    EXPECT_EQ(children->Getitem(0)->GetnodeName().str(), L"b");
    EXPECT_EQ(children->Getitem(1)->GetnodeName().str(), L"fdt:c");
    EXPECT_EQ(children->Getitem(1)->GetnamespaceURI().str(), L"x-schema:FDTDataTypesSchema.xml");
    EXPECT_EQ(CXMLUtilities::GetAttributeValue(children->Getitem(1), L"", L"y", true).str(), L"2");
}

TEST(XmlBuilder, AttributeWithoutCurrentElementIsAPointerError)
{
    CXmlBuilder builder;
    // No StartElement has run, so there is no element to receive the attribute.
    EXPECT_EQ(ComErrorOf([&] { builder.AddAttribute(L"x", _variant_t(L"1")); }), E_POINTER);
}

TEST(XmlBuilder, ContinuesInsideAnExistingDocument)
{
    IXMLDOMDocument2Ptr doc = Load(L"<r><s/></r>");
    // The second argument becomes the current element, so t lands inside s. The builder edits the
    // given document directly, which is why doc can be inspected without calling GetXml or closing
    // t.
    CXmlBuilder builder(doc, doc->selectSingleNode(L"//s"));
    builder.StartElement(L"t");
    EXPECT_EQ(Xml(doc->GetdocumentElement()), L"<r><s><t/></s></r>");
}

TEST(XmlUtilities, ReadsAttributesByQualifiedOrLocalName)
{
    IXMLDOMDocument2Ptr doc = Load(L"<r xmlns:x='urn:x'><e x:tag='q' plain='p'/></r>");
    IXMLDOMNodePtr e = doc->selectSingleNode(L"//e");
    // Rows with a value expect a normal return; rows with a null value expect an exception. A
    // mandatory attribute that is absent gives 545 with its name, and a mandatory selection that
    // finds nothing gives 558 with the path. A null node gives 551 with an empty message even when
    // the attribute is optional.
    struct Case {
        // Not an owning pointer: doc and e keep the nodes alive while the table is in use.
        IXMLDOMNode* node;
        const wchar_t* xpath;
        const wchar_t* name;
        bool mandatory;
        const wchar_t* value; // null: raises `code`
        WORD code;
        const wchar_t* message;
    } cases[] = {
        {e, L"", L"tag", true, L"q", 0, L""},           // base name of x:tag
        {e, L"", L"x:tag", true, L"q", 0, L""},         // qualified name
        {doc, L"//e", L"plain", true, L"p", 0, L""},    // through a selection
        {e, L"", L"missing", false, L"", 0, L""},
        {e, L"", L"missing", true, nullptr, 545, L"missing"},
        {doc, L"//none", L"plain", true, nullptr, 558, L"//none"},
        {doc, L"//none", L"plain", false, L"", 0, L""},
        {nullptr, L"", L"plain", false, nullptr, 551, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::wstring(c.xpath) + L" @" + c.name);
        if (c.value) {
            EXPECT_EQ(CXMLUtilities::GetAttributeValue(c.node, c.xpath, c.name, c.mandatory).str(), c.value);
        } else {
            // CodeOf fills this with the message of the caught exception, so code and message are
            // checked from one call.
            std::wstring message;
            EXPECT_EQ(CodeOf([&] { CXMLUtilities::GetAttributeValue(c.node, c.xpath, c.name, c.mandatory); }, &message), c.code);
            EXPECT_EQ(message, c.message);
        }
    }
}

TEST(XmlUtilities, NodeValuesBySelection)
{
    IXMLDOMDocument2Ptr doc = Load(L"<r><e a='1'>text</e></r>");
    EXPECT_EQ(CXMLUtilities::GetNodeValue(doc, L"//e/@a", true).str(), L"1");
    EXPECT_EQ(CXMLUtilities::GetNodeValue(doc, L"//e/text()", true).str(), L"text");
    // Optional and not found yields an empty string, whereas the mandatory read of the same path
    // below raises 558.
    EXPECT_EQ(CXMLUtilities::GetNodeValue(doc, L"//x", false).str(), L"");
    std::wstring message;
    EXPECT_EQ(CodeOf([&] { CXMLUtilities::GetNodeValue(doc, L"//x", true); }, &message), 558);
    EXPECT_EQ(message, L"//x");
    EXPECT_EQ(CodeOf([&] { CXMLUtilities::GetNodeValue(nullptr, L"//x", false); }), 551);
    // An element has no value of its own: the conversion fails as a COM error.
    EXPECT_NE(ComErrorOf([&] { CXMLUtilities::GetNodeValue(doc, L"//e", true); }), S_OK);

    CXMLUtilities::SetNodeValue(doc, L"//e/@a", L"2");
    CXMLUtilities::SetNodeValue(doc, L"//nothing", L"3"); // nothing selected: nothing happens
    // A null node is ignored when writing a node value, unlike in GetNodeValue above and
    // SetAttributeValue, which both raise 551.
    CXMLUtilities::SetNodeValue(nullptr, L"//e/@a", L"4");
    EXPECT_EQ(CXMLUtilities::GetNodeValue(doc, L"//e/@a", true).str(), L"2");
    EXPECT_TRUE(CXMLUtilities::NodeExists(doc, L"//e"));
    EXPECT_FALSE(CXMLUtilities::NodeExists(doc, L"//f"));
    EXPECT_FALSE(CXMLUtilities::NodeExists(nullptr, L"//e"));
}

TEST(XmlUtilities, SetAttributeChangesInPlaceOrAddsAsLast)
{
    IXMLDOMDocument2Ptr doc = Load(L"<r><e a='1' b='2'/></r>");
    CXMLUtilities::SetAttributeValue(doc, L"//e", L"a", L"9");
    // With an empty path the passed element itself gets the attribute. It has no c yet, so c is
    // added after b, while a keeps its place when its value changes to 9.
    CXMLUtilities::SetAttributeValue(doc->selectSingleNode(L"//e"), L"", L"c", L"3");
    // A path that selects nothing leaves the document unchanged and raises nothing; only the null
    // node below is an error.
    CXMLUtilities::SetAttributeValue(doc, L"//missing", L"d", L"4");
    EXPECT_EQ(Xml(doc->GetdocumentElement()), L"<r><e a=\"9\" b=\"2\" c=\"3\"/></r>");
    EXPECT_EQ(CodeOf([&] { CXMLUtilities::SetAttributeValue(nullptr, L"", L"a", L"1"); }), 551);
}

TEST(XmlUtilities, InsertChildInOrderPassesOverNamedElementsAndComments)
{
    struct Case {
        // Names of the elements that may stand before the new one. Insertion happens in front of
        // the first element that is not listed. With A, B, C the walk passes A, the comment and B,
        // then stops at D, so N goes before D. With B, C it stops at A at once. With A, B, D
        // nothing stops it and N is appended. C is not in the document, which does no harm.
        std::list<_bstr_t> names;
        const wchar_t* expected;
    } cases[] = {
        {{L"A", L"B", L"C"}, L"<p><A/><!--c--><B/><N/><D/></p>"},
        {{L"B", L"C"}, L"<p><N/><A/><!--c--><B/><D/></p>"},
        {{L"A", L"B", L"D"}, L"<p><A/><!--c--><B/><D/><N/></p>"},
    };
    for (const auto& c : cases) {
        // Parsed again for each case, since the insertion changes the tree.
        IXMLDOMDocument2Ptr doc = Load(L"<p><A/><!--c--><B/><D/></p>");
        CXMLUtilities::InsertChildInOrder(doc->GetdocumentElement(), doc->createElement(L"N"), c.names);
        EXPECT_EQ(Xml(doc->GetdocumentElement()), c.expected);
    }
}

TEST(XmlUtilities, AppendChildFrontBackAndCopies)
{
    IXMLDOMDocument2Ptr doc = Load(L"<r><p/><q><x/></q></r>");
    IXMLDOMNodePtr p = doc->selectSingleNode(L"//p");
    CXMLUtilities::AppendChild(p, doc->createElement(L"a"), false, true); // empty parent: appended
    // The last argument selects the front, so b is placed before a. The next call passes false and
    // puts c at the end, giving b, a, c.
    CXMLUtilities::AppendChild(p, doc->createElement(L"b"), false, true);
    CXMLUtilities::AppendChild(p, doc->createElement(L"c"), false, false);
    IXMLDOMNodePtr x = doc->selectSingleNode(L"//x");
    // The third argument asks for a copy. Without it x would be moved, because a DOM node has only
    // one parent, and q would end up empty.
    CXMLUtilities::AppendChildAt(doc, L"//p", x, true, false); // a copy; the original stays
    EXPECT_EQ(Xml(doc->GetdocumentElement()), L"<r><p><b/><a/><c/><x/></p><q><x/></q></r>");
    EXPECT_EQ(ComErrorOf([&] { CXMLUtilities::AppendChild(nullptr, x, false, false); }), E_POINTER);
    // A path that finds no parent ends in the same E_POINTER as a null parent.
    EXPECT_EQ(ComErrorOf([&] { CXMLUtilities::AppendChildAt(doc, L"//none", x, false, false); }), E_POINTER);
}

TEST(XmlUtilities, ReplaceAndRemove)
{
    IXMLDOMDocument2Ptr doc = Load(L"<r a='1'><old/><gone/></r>");
    CXMLUtilities::ReplaceXMLElement(doc->selectSingleNode(L"//old"), doc->createElement(L"new"));
    CXMLUtilities::RemoveXMLElement(doc->selectSingleNode(L"//gone"));
    CXMLUtilities::RemoveXMLAttribute(doc->GetdocumentElement(), L"a");
    // Removing an attribute that does not exist is accepted silently.
    CXMLUtilities::RemoveXMLAttribute(doc->GetdocumentElement(), L"absent");
    EXPECT_EQ(Xml(doc->GetdocumentElement()), L"<r><new/></r>");

    // Created by the document but never inserted, so it has no parent through which it could be
    // replaced or removed.
    IXMLDOMNodePtr loose = doc->createElement(L"loose");
    // The lambdas capture by reference and run in the loop below, while doc and loose still exist.
    const std::function<void()> refused[] = {
        [&] { CXMLUtilities::ReplaceXMLElement(nullptr, loose); },
        [&] { CXMLUtilities::ReplaceXMLElement(loose, doc->createElement(L"n")); }, // no parent
        [&] { CXMLUtilities::RemoveXMLElement(nullptr); },
        [&] { CXMLUtilities::RemoveXMLElement(loose); },
        [&] { CXMLUtilities::RemoveXMLAttribute(nullptr, L"a"); },
        [&] { CXMLUtilities::RemoveXMLAttribute(doc->selectSingleNode(L"//new")->GetfirstChild(), L"a"); }, // null child
        [&] { CXMLUtilities::RemoveXMLAttribute(doc, L"a"); },                                            // not an element
    };
    for (const auto& call : refused)
        EXPECT_EQ(CodeOf(call), 551);
}

TEST(XmlUtilities, CloneNodeCopiesAttributesAndElementChildrenUnderANewName)
{
    IXMLDOMDocument2Ptr doc = Load(L"<r><src a='1' b='2'><c x='3'><d/></c></src><t>text</t></r>");
    IXMLDOMNodePtr copy = CXMLUtilities::CloneNode(doc->selectSingleNode(L"//src"), L"dst");
    EXPECT_EQ(Xml(copy), L"<dst a=\"1\" b=\"2\"><c x=\"3\"><d/></c></dst>");
    // The clone is detached; a caller has to insert it to make it part of a tree.
    EXPECT_FALSE(copy->GetparentNode());
    // An empty new name keeps the name of the source element, here c.
    EXPECT_EQ(Xml(CXMLUtilities::CloneNode(doc->selectSingleNode(L"//c"), L"")), L"<c x=\"3\"><d/></c>");
    // A text child cannot be copied as an element.
    EXPECT_NE(ComErrorOf([&] { CXMLUtilities::CloneNode(doc->selectSingleNode(L"//t"), L""); }), S_OK);
    EXPECT_EQ(CodeOf([&] { CXMLUtilities::CloneNode(nullptr, L"x"); }), 551);
}

TEST(XmlNodeValueEnumerator, WalksTheSelectedNodesAndStartsAgainAfterReset)
{
    CXmlNodeValueEnumerator values;
    values.Initialize(L"<FDT xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><fdt:e v='1'/><fdt:e v='2'/></FDT>", L"//fdt:e/@v", false,
                      CFdtCommonNamespaceManager::Instance());
    // The second round shows that Reset rewinds fully; without it MoveNext would stay at the end
    // and seen would be empty.
    for (int round = 0; round < 2; ++round) {
        std::wstring seen;
        // The enumerator starts in front of the first node, so MoveNext must succeed before
        // GetCurrent is read.
        while (values.MoveNext())
            seen += values.GetCurrent()->Gettext().str();
        EXPECT_EQ(seen, L"12");
        values.Reset();
    }
}

TEST(NamespaceManagers, DeclarationsInCallOrderAndTheFixedFdtSet)
{
    CNamespaceManager manager;
    manager.AddNamespace(L"a", L"urn:a");
    manager.AddNamespace(L"b", L"urn:b");
    // Each declaration is followed by a blank, the last one included.
    EXPECT_EQ(manager.GetDeclarations().str(), L"xmlns:a='urn:a' xmlns:b='urn:b' ");
    CFdtCommonNamespaceManager& fdt = CFdtCommonNamespaceManager::Instance();
    // Adding to the FDT manager does not change its declarations. The instance is shared, so an
    // accepted entry would also show up in other tests.
    fdt.AddNamespace(L"c", L"urn:c");
    EXPECT_EQ(fdt.GetDeclarations().str(),
              L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml' xmlns:dtmInfo='x-schema:DTMInformationSchema.xml' "
              L"xmlns:appId='x-schema:FDTApplicationIdSchema.xml' xmlns:func='x-schema:DTMFunctionsSchema.xml' "
              L"xmlns:ops='x-schema:FDTOperationPhaseSchema.xml' ");

    // The prefix selects by namespace, whatever prefix the document uses.
    const wchar_t* text = L"<r xmlns:q='urn:a'><q:e/></r>";
    IXMLDOMDocument2Ptr bound = CXMLLoader::GetInstance()->LoadFromString(text, false, manager);
    EXPECT_TRUE(bound->selectSingleNode(L"//a:e"));
    // A manager without declarations leaves the SelectionNamespaces property of the document
    // empty.
    CNamespaceManager empty;
    IXMLDOMDocument2Ptr untouched = CXMLLoader::GetInstance()->LoadFromString(text, false, empty);
    _variant_t property = untouched->getProperty(L"SelectionNamespaces");
    EXPECT_EQ(_bstr_t(property).length(), 0u);
}
