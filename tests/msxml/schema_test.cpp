// The creatable classes, the schema cache, the namespace list of a
// document and the validation hook.
#include "platform/msxml/parseerrors.h"
#include "platform/msxml/validation.h"
#include "tests/support/temproot.h"
#include "xmltestutil.h"

#include <filesystem>

using namespace xmltest;
namespace fs = std::filesystem;

namespace {

// The tests create the document and schema cache classes, fill a cache from files and loaded
// documents, and load markup against it. A cache reaches a document through PutRefschemas, and a
// load consults it while validateOnParse is on; validate() consults it on demand. The validator
// itself is shared state outside the documents: SetSchemaValidator takes the address of an object
// the test owns, and a null pointer brings the built-in XDR validator back. A test that installs
// its own must therefore take it out before that object leaves scope.
IXMLDOMSchemaCollectionPtr NewCache()
{
    IXMLDOMSchemaCollectionPtr cache;
    // EXPECT and not ASSERT, because the fatal assertions of GoogleTest compile only in functions
    // that return void.
    EXPECT_EQ(cache.CreateInstance(__uuidof(XMLSchemaCache30)), S_OK);
    return cache;
}

// Joins the URIs in index order with single blanks, so one comparison checks content, count and
// order; an empty collection gives an empty string.
std::string Uris(const IXMLDOMSchemaCollectionPtr& c)
{
    std::string out;
    // The separator is appended on its own: gcc 12 at -O3 reports a false
    // -Wrestrict for a one-letter literal joined in front of a string (GCC
    // bug 105329).
    for (LONG i = 0; i < c->Getlength(); ++i) {
        if (i)
            out += ' ';
        out += c->GetnamespaceURI(i).utf8();
    }
    return out;
}

// Refuses every element named Bad; counts its calls.
class RejectBad : public platform::xml::SchemaValidator {
public:
    // Returning false refuses the content. Only the reason and the node are filled in; the line
    // number the document reports later is worked out from that node.
    bool Validate(IXMLDOMDocument2* document, IXMLDOMSchemaCollection* schemas, platform::xml::ValidationError& error) override
    {
        // Counted before any return, so accepted documents count as well.
        ++calls;
        // Overwritten by each call, so it tells about the latest one. The null test comes first
        // because the collection is dereferenced after it.
        sawSchema = schemas && schemas->get(L"x-schema:Test.xml");
        IXMLDOMNodePtr bad = document->selectSingleNode(L"//Bad");
        if (!bad)
            return true;
        error.reason = L"Element 'Bad' is unexpected according to content model of parent element";
        error.node = bad;
        return false;
    }
    int calls = 0;
    bool sawSchema = false;
};

} // namespace

TEST(XmlClasses, CreatableByClassIdAndProgIdWithTheirInterfaces)
{
    struct Class {
        CLSID clsid;
        const wchar_t* progId;
        IID iid;
    } classes[] = {
        {CLSID_DOMDocument30, L"Msxml2.DOMDocument.3.0", IID_IXMLDOMDocument2},
        {CLSID_XMLSchemaCache30, L"Msxml2.XMLSchemaCache.3.0", IID_IXMLDOMSchemaCollection},
    };
    for (const Class& c : classes) {
        IUnknown* unknown = nullptr;
        // Fatal on failure, since the pointer is used without a check from here on.
        ASSERT_EQ(CoCreateInstance(c.clsid, nullptr, CLSCTX_ALL, uuidof<IUnknown>(), reinterpret_cast<void**>(&unknown)), S_OK);
        void* itf = nullptr;
        EXPECT_EQ(unknown->QueryInterface(c.iid, &itf), S_OK);
        // QueryInterface added a reference, which is given back through IUnknown, the base of
        // whichever interface was asked for.
        static_cast<IUnknown*>(itf)->Release();
        IDispatch* dispatch = nullptr;
        EXPECT_EQ(unknown->QueryInterface(uuidof<IDispatch>(), reinterpret_cast<void**>(&dispatch)), S_OK);
        // Starts at 1 so that the expected 0 must have been written by the call.
        UINT count = 1;
        EXPECT_EQ(dispatch->GetTypeInfoCount(&count), S_OK);
        EXPECT_EQ(count, 0u);
        dispatch->Release();
        unknown->Release();
        CLSID found{};
        EXPECT_TRUE(platform::FindBuiltinProgId(c.progId, found));
        EXPECT_EQ(found, c.clsid);
        // The outer object only has to be a non-null pointer. It is no real object, so the class
        // must refuse aggregation before using it.
        IUnknown* outer = reinterpret_cast<IUnknown*>(&found);
        EXPECT_EQ(CoCreateInstance(c.clsid, outer, CLSCTX_ALL, uuidof<IUnknown>(), reinterpret_cast<void**>(&unknown)),
                  CLASS_E_NOAGGREGATION);
    }
    IXMLDOMDocument2Ptr doc = NewDocument();
    EXPECT_EQ(doc->GetvalidateOnParse(), VARIANT_TRUE);
    EXPECT_EQ(doc->GetpreserveWhiteSpace(), VARIANT_FALSE);
    EXPECT_TRUE(IXMLDOMDocumentPtr(doc));
    EXPECT_TRUE(IXMLDOMNodePtr(doc));
    // Converting between these pointers asks the object for the interface; a document is a node
    // but not an element, so this one stays empty.
    EXPECT_FALSE(IXMLDOMElementPtr(doc));
}

TEST(XmlSchemaCache, AddsLooksUpAndRemovesByNamespace)
{
    zeltest::TempRoot root;
    fs::path dir = root.Path();
    zeltest::WriteFile(dir / "Test.xml", "<Schema name='Test' xmlns='urn:schemas-microsoft-com:xml-data'/>");
    zeltest::WriteFile(dir / "Broken.xml", "<Schema");

    IXMLDOMSchemaCollectionPtr cache = NewCache();
    cache->add(L"x-schema:Test.xml", (dir / "Test.xml").c_str());
    IXMLDOMDocument2Ptr inline_ = Load(L"<Schema name='Inline' xmlns='urn:schemas-microsoft-com:xml-data'/>");
    // add takes either a path or a loaded document; the document travels as an IDispatch inside
    // the variant.
    cache->add(L"x-schema:Inline.xml", _variant_t(static_cast<IDispatch*>(inline_.GetInterfacePtr())));
    EXPECT_EQ(Uris(cache), "x-schema:Test.xml x-schema:Inline.xml");
    EXPECT_EQ(cache->Getlength(), 2);
    IXMLDOMNodePtr schema = cache->get(L"x-schema:Test.xml");
    ASSERT_TRUE(schema);
    EXPECT_EQ(Describe(schema->selectSingleNode(L"/Schema")), "Schema[name=Test]");
    EXPECT_FALSE(cache->get(L"x-schema:Missing.xml"));

    // A file that is missing or does not load is refused with a reason.
    try {
        cache->add(L"x-schema:Broken.xml", (dir / "Broken.xml").c_str());
        ADD_FAILURE() << "no error";
    } catch (const _com_error& e) {
        EXPECT_TRUE(FAILED(e.Error()));
        EXPECT_NE(e.Description().str().find(L"Broken.xml"), std::wstring::npos);
    }
    EXPECT_THROW(cache->add(L"x-schema:None.xml", (dir / "None.xml").c_str()), _com_error);
    // A schema that does not compile is refused with its reason, also one
    // whose text-only content is implied by a data type.
    try {
        // The type float makes the content of Item plain text, while the same declaration also
        // lists a child element, and the two contradict each other.
        cache->add(L"x-schema:Typed.xml",
                   _variant_t(static_cast<IDispatch*>(Load(L"<Schema xmlns='urn:schemas-microsoft-com:xml-data' "
                                                           L"xmlns:dt='urn:schemas-microsoft-com:datatypes'>"
                                                           L"<ElementType name='Item' dt:type='float'><element type='Item'/></ElementType>"
                                                           L"</Schema>")
                                                          .GetInterfacePtr())));
        ADD_FAILURE() << "no error";
    } catch (const _com_error& e) {
        EXPECT_NE(e.Description().str().find(L"declares child elements but its content is textOnly."), std::wstring::npos)
            << _bstr_t(e.Description()).utf8();
    }
    // Indexes start at 0, so with two entries 2 is the first one out of range.
    EXPECT_THROW(cache->GetnamespaceURI(2), _com_error);
    // The three refused calls to add left no entry behind.
    EXPECT_EQ(cache->Getlength(), 2);

    // The same URI again replaces; remove forgets (also an unknown URI).
    cache->add(L"x-schema:Test.xml", _variant_t(static_cast<IDispatch*>(inline_.GetInterfacePtr())));
    EXPECT_EQ(cache->Getlength(), 2);
    cache->remove(L"x-schema:Test.xml");
    cache->remove(L"x-schema:Unknown.xml");
    // Both URIs held the same document by now, yet one entry stays: entries go by URI and not by
    // document.
    EXPECT_EQ(Uris(cache), "x-schema:Inline.xml");
}

TEST(XmlSchemaCache, DocumentListsTheNamespacesItUses)
{
    IXMLDOMDocument2Ptr doc = Load(L"<FDT xmlns='x-schema:DTMInformationSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
                                   L"<x:e xmlns:x='urn:x' xml:lang='en' fdt:a='1'/></FDT>");
    IXMLDOMSchemaCollectionPtr used = doc->Getnamespaces();
    // URIs come in order of first appearance, the nested urn:x last. The second use of fdt adds
    // nothing, and the built-in xml prefix is not listed.
    EXPECT_EQ(Uris(used), "x-schema:DTMInformationSchema.xml x-schema:FDTDataTypesSchema.xml urn:x");
    EXPECT_THROW(used->add(L"urn:y", L"/nowhere.xml"), _com_error);
    EXPECT_EQ(Uris(Load(L"<plain/>")->Getnamespaces()), "");
}

TEST(XmlSchemaCache, ValidationRunsWithAnAttachedCacheOnly)
{
    RejectBad validator;
    platform::xml::SetSchemaValidator(&validator);
    IXMLDOMSchemaCollectionPtr cache = NewCache();
    cache->add(L"x-schema:Test.xml", _variant_t(static_cast<IDispatch*>(Load(L"<Schema xmlns='urn:schemas-microsoft-com:xml-data'/>").GetInterfacePtr())));
    // Bad stands on the third line of this text, which is the line the parse error has to give.
    const wchar_t* bad = L"<FDT xmlns='x-schema:Test.xml'>\n  <Good/>\n  <Bad/>\n</FDT>";

    IXMLDOMDocument2Ptr doc = NewDocument();
    doc->PutRefschemas(_variant_t(static_cast<IDispatch*>(cache.GetInterfacePtr())));
    EXPECT_TRUE(IXMLDOMSchemaCollectionPtr(doc->Getschemas()) == cache);
    EXPECT_EQ(doc->loadXML(L"<FDT><Good/></FDT>"), VARIANT_TRUE);
    EXPECT_EQ(doc->loadXML(bad), VARIANT_FALSE);
    EXPECT_TRUE(validator.sawSchema);
    IXMLDOMParseErrorPtr e = doc->GetparseError();
    EXPECT_EQ(e->GeterrorCode(), platform::xml::parse_error::kValidation);
    EXPECT_EQ(e->Getline(), 3);
    EXPECT_NE(e->Getreason().str().find(L"Bad"), std::wstring::npos);
    // A refused load leaves the document without content.
    EXPECT_FALSE(doc->GetdocumentElement());

    // Without validateOnParse, or without a cache, nothing is validated.
    int before = validator.calls;
    doc->PutvalidateOnParse(VARIANT_FALSE);
    EXPECT_EQ(doc->loadXML(bad), VARIANT_TRUE);
    IXMLDOMDocument2Ptr plain = NewDocument();
    EXPECT_EQ(plain->loadXML(bad), VARIANT_TRUE);
    EXPECT_EQ(validator.calls, before);
    // validate() checks the loaded content on demand.
    IXMLDOMParseErrorPtr report = doc->validate();
    // The content accepted while validateOnParse was off is still loaded, so the same validator
    // now finds Bad in it.
    EXPECT_EQ(report->GeterrorCode(), platform::xml::parse_error::kValidation);

    doc->PutRefschemas(_variant_t());
    EXPECT_EQ(doc->Getschemas().vt, VT_NULL);
    // Has to come before validator goes out of scope, and it makes the next load use the built-in
    // rules.
    platform::xml::SetSchemaValidator(nullptr);
    doc->PutRefschemas(_variant_t(static_cast<IDispatch*>(cache.GetInterfacePtr())));
    doc->PutvalidateOnParse(VARIANT_TRUE);
    // The default is the XDR validator: Test.xml declares no element.
    EXPECT_EQ(doc->loadXML(bad), VARIANT_FALSE);
    // The root is already undeclared, so the reason names FDT and not Bad as before.
    EXPECT_NE(doc->GetparseError()->Getreason().str().find(L"Element 'FDT' is not declared"), std::wstring::npos);
    EXPECT_EQ(plain->loadXML(bad), VARIANT_TRUE);
    EXPECT_EQ(platform::xml::GetSourceLine(plain->selectSingleNode(L"//Bad")), 3);
    EXPECT_EQ(platform::xml::GetSourceLine(doc->createElement(L"new")), 0);
}
