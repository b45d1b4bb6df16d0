// The XDR validator, construct by construct: small schemas with documents
// that fit them and documents that do not, loaded with validation through
// the DOM and its schema cache.
#include "tests/xdr/xdrtestutil.h"

using namespace xdrtest;

namespace {

// Wraps declarations in a Schema root whose default namespace is the XDR one and which binds dt,
// so table rows can write ElementType and dt:type directly. The extra namespaces are pasted right
// after a quote and must start with a space, as in " xmlns:u='x-schema:U.xml'".
std::wstring Schema(const std::wstring& declarations, const std::wstring& extraNamespaces = L"")
{
    return L"<Schema name='T' xmlns='urn:schemas-microsoft-com:xml-data' xmlns:dt='urn:schemas-microsoft-com:datatypes'" +
           extraNamespaces + L">" + declarations + L"</Schema>";
}

// Element types a, b and c without content, used by the content models.
const std::wstring kLeaves = L"<ElementType name='a' content='empty' model='closed'/>"
                             L"<ElementType name='b' content='empty' model='closed'/>"
                             L"<ElementType name='c' content='empty' model='closed'/>";

struct Case {
    // Becomes part of the test name through CaseName, so two rows must still differ after their
    // spaces and punctuation have turned into underscores.
    const char* name;
    std::wstring declarations;  // inside the Schema element of x-schema:T.xml
    std::wstring document;
    const char* reason;  // null: the document is valid; else a part of the reason
};

// r's content model over a, b, c.
std::wstring Model(const std::wstring& attributes, const std::wstring& content)
{
    // Puts the leaves in front of r, so a content model can refer to a, b and c. With the
    // attributes content='eltOnly' and one element reference to a, the result is the three leaves
    // followed by an ElementType r that holds this reference.
    return kLeaves + L"<ElementType name='r' " + attributes + L">" + content + L"</ElementType>";
}

// The start tag is left open on purpose. A row continues it with attributes, with ">" and content,
// or with "/>": R followed by " x='1'/>" gives <r xmlns='x-schema:T.xml' x='1'/>. It must stay
// above kCases, since objects with dynamic initialization in one file are built in the order of
// their definitions.
const std::wstring R = L"<r xmlns='x-schema:T.xml'";

// Rows pair a document that fits with near misses. With minOccurs 2 and maxOccurs 3, one a is
// incomplete, three are accepted and the fourth is unexpected. Without an order attribute an
// eltOnly model acts as a sequence, and a reference without bounds stands for exactly one element.
// In the ID rows the reference to n2 comes before the element that carries it, so references can
// be resolved only when the whole document is known. The date 2015-02-29 fails because 2015 is no
// leap year.
const Case kCases[] = {
    // content
    {"empty", L"<ElementType name='r' content='empty' model='closed'/>", R + L"/>", nullptr},
    {"empty with text", L"<ElementType name='r' content='empty' model='closed'/>", R + L">x</r>", "Element 'r' must be empty, but it contains text."},
    {"empty with element", Model(L"content='empty' model='closed'", L""), R + L"><a/></r>", "Element 'r' must be empty, but it contains element 'a'."},
    {"textOnly", L"<ElementType name='r' content='textOnly' model='closed'/>", R + L">any text</r>", nullptr},
    {"textOnly with element", Model(L"content='textOnly' model='closed'", L""), R + L">x<a/></r>", "may contain only text, but it contains element 'a'"},
    {"eltOnly with text", Model(L"content='eltOnly' model='closed'", L"<element type='a'/>"), R + L">x<a/></r>", "Element 'r' may contain only elements, but it contains text."},
    {"mixed", Model(L"content='mixed' model='closed'", L"<element type='a'/>"), R + L">x<a/>y<a/>z</r>", nullptr},
    {"mixed with undeclared element", Model(L"content='mixed' model='closed'", L"<element type='a'/>"), R + L">x<b/></r>", "Element 'b' is not allowed in element 'r'. Allowed: a."},
    {"whitespace in eltOnly", Model(L"content='eltOnly' model='closed'", L"<element type='a'/>"), R + L">\n\t<a/>\n</r>", nullptr},
    // order
    {"seq", Model(L"content='eltOnly' model='closed' order='seq'", L"<element type='a'/><element type='b'/>"), R + L"><a/><b/></r>", nullptr},
    {"seq out of order", Model(L"content='eltOnly' model='closed' order='seq'", L"<element type='a'/><element type='b'/>"), R + L"><b/><a/></r>",
     "Element 'b' is unexpected at this place in element 'r'. Expecting: a."},
    {"seq incomplete", Model(L"content='eltOnly' model='closed'", L"<element type='a'/><element type='b'/>"), R + L"><a/></r>", "Element 'r' is incomplete. Expecting: b."},
    {"seq too long", Model(L"content='eltOnly' model='closed'", L"<element type='a'/>"), R + L"><a/><a/></r>", "Element 'a' is unexpected at this place in element 'r'. Expecting no further element."},
    {"one", Model(L"content='eltOnly' model='closed' order='one'", L"<element type='a'/><element type='b'/>"), R + L"><b/></r>", nullptr},
    {"one with both", Model(L"content='eltOnly' model='closed' order='one'", L"<element type='a'/><element type='b'/>"), R + L"><a/><b/></r>", "Element 'b' is unexpected"},
    {"one with none", Model(L"content='eltOnly' model='closed' order='one'", L"<element type='a'/><element type='b'/>"), R + L"/>", "Element 'r' is incomplete. Expecting: a, b."},
    {"many", Model(L"content='eltOnly' model='closed' order='many'", L"<element type='a'/><element type='b'/>"), R + L"><b/><a/><b/><b/></r>", nullptr},
    {"many with nothing", Model(L"content='eltOnly' model='closed' order='many'", L"<element type='a'/><element type='b'/>"), R + L"/>", nullptr},
    // occurrences
    {"minOccurs not reached", Model(L"content='eltOnly' model='closed'", L"<element type='a' minOccurs='2' maxOccurs='3'/>"), R + L"><a/></r>", "Element 'r' is incomplete. Expecting: a."},
    {"within bounds", Model(L"content='eltOnly' model='closed'", L"<element type='a' minOccurs='2' maxOccurs='3'/>"), R + L"><a/><a/><a/></r>", nullptr},
    {"maxOccurs exceeded", Model(L"content='eltOnly' model='closed'", L"<element type='a' minOccurs='2' maxOccurs='3'/>"), R + L"><a/><a/><a/><a/></r>", "Element 'a' is unexpected"},
    {"unbounded", Model(L"content='eltOnly' model='closed'", L"<element type='a' minOccurs='0' maxOccurs='*'/><element type='b'/>"), R + L"><a/><a/><a/><a/><a/><b/></r>", nullptr},
    {"optional left out", Model(L"content='eltOnly' model='closed'", L"<element type='a' minOccurs='0'/><element type='b'/>"), R + L"><b/></r>", nullptr},
    // groups
    {"group repeated", Model(L"content='eltOnly' model='closed'", L"<element type='a'/><group order='one' minOccurs='0' maxOccurs='*'><element type='b'/><element type='c'/></group>"),
     R + L"><a/><b/><c/><c/><b/></r>", nullptr},
    {"group before its head", Model(L"content='eltOnly' model='closed'", L"<element type='a'/><group order='one' minOccurs='0' maxOccurs='*'><element type='b'/><element type='c'/></group>"),
     R + L"><b/><a/></r>", "Expecting: a."},
    {"group seq required", Model(L"content='eltOnly' model='closed'", L"<group order='seq' minOccurs='1' maxOccurs='2'><element type='a'/><element type='b'/></group>"),
     R + L"><a/><b/><a/></r>", "Element 'r' is incomplete. Expecting: b."},
    // open and closed models
    {"closed refuses foreign element", Model(L"content='eltOnly' model='closed'", L"<element type='a'/>"), R + L"><a/><o:x xmlns:o='urn:other'/></r>", "Element 'o:x' is not allowed in element 'r'"},
    {"open takes foreign element", Model(L"content='eltOnly' model='open'", L"<element type='a'/>"), R + L"><o:x xmlns:o='urn:other'/><a/></r>", nullptr},
    {"open still orders its own", Model(L"content='eltOnly' model='open'", L"<element type='a'/>"), R + L"><a/><a/></r>", "Element 'a' is unexpected"},
    {"open refuses undeclared own element", Model(L"content='eltOnly' model='open'", L"<element type='a'/>"), R + L"><a/><b/></r>", "Element 'b' is not allowed in element 'r'"},
    {"element without namespace", Model(L"content='eltOnly' model='closed'", L"<element type='a'/>"), R + L"><a xmlns=''/></r>", "Element 'a' is not allowed in element 'r'"},
    {"open takes foreign attribute", L"<ElementType name='r' content='empty' model='open'/>", R + L" xmlns:o='urn:other' o:x='1'/>", nullptr},
    {"open refuses undeclared attribute", L"<ElementType name='r' content='empty' model='open'/>", R + L" x='1'/>", "Attribute 'x' is not declared for element 'r'."},
    {"closed refuses foreign attribute", L"<ElementType name='r' content='empty' model='closed'/>", R + L" xmlns:o='urn:other' o:x='1'/>", "Attribute 'o:x' is not declared for element 'r'."},
    // attributes
    {"required attribute present", L"<ElementType name='r' content='empty' model='closed'><AttributeType name='x' required='yes'/><attribute type='x'/></ElementType>", R + L" x=''/>", nullptr},
    {"required attribute missing", L"<ElementType name='r' content='empty' model='closed'><AttributeType name='x' required='yes'/><attribute type='x'/></ElementType>", R + L"/>",
     "Element 'r' is missing the required attribute 'x'."},
    {"required on the reference", L"<AttributeType name='x'/><ElementType name='r' content='empty' model='closed'><attribute type='x' required='yes'/></ElementType>", R + L"/>",
     "missing the required attribute 'x'"},
    {"reference makes it optional", L"<AttributeType name='x' required='yes'/><ElementType name='r' content='empty' model='closed'><attribute type='x' required='no'/></ElementType>", R + L"/>", nullptr},
    {"enumeration value", L"<ElementType name='r' content='empty' model='closed'><AttributeType name='x' dt:type='enumeration' dt:values='red green'/><attribute type='x'/></ElementType>",
     R + L" x='green'/>", nullptr},
    {"enumeration wrong value", L"<ElementType name='r' content='empty' model='closed'><AttributeType name='x' dt:type='enumeration' dt:values='red green'/><attribute type='x'/></ElementType>",
     R + L" x='Green'/>", "Attribute 'x' of element 'r' has the value 'Green', which is not one of: red, green."},
    {"data type given as child", L"<ElementType name='r' content='empty' model='closed'><AttributeType name='x'><datatype dt:type='ui1'/></AttributeType><attribute type='x'/></ElementType>",
     R + L" x='256'/>", "which is not an integer from 0 to 255"},
    {"typed element text", L"<ElementType name='r' dt:type='date'/>", R + L">2015-02-29</r>", "Element 'r' has the value '2015-02-29', which is not a date"},
    // ids
    {"ids and references", L"<ElementType name='i' content='empty' model='closed'><AttributeType name='k' dt:type='id'/><attribute type='k'/></ElementType>"
                           L"<ElementType name='f' content='empty' model='closed'><AttributeType name='to' dt:type='idref'/><attribute type='to'/></ElementType>"
                           L"<ElementType name='r' content='eltOnly' model='closed' order='many'><element type='i'/><element type='f'/></ElementType>",
     R + L"><f to='n2'/><i k='n1'/><i k='n2'/></r>", nullptr},
    {"repeated id", L"<ElementType name='i' content='empty' model='closed'><AttributeType name='k' dt:type='id'/><attribute type='k'/></ElementType>"
                    L"<ElementType name='r' content='eltOnly' model='closed' order='many'><element type='i'/></ElementType>",
     R + L"><i k='n1'/><i k='n1'/></r>", "repeats the ID 'n1'"},
    {"dangling reference", L"<ElementType name='f' content='empty' model='closed'><AttributeType name='to' dt:type='idref'/><attribute type='to'/></ElementType>"
                           L"<ElementType name='r' content='eltOnly' model='closed' order='many'><element type='f'/></ElementType>",
     R + L"><f to='n9'/></r>", "refers to the ID 'n9', which no element of the document has"},
    // namespaces
    {"undeclared element type", L"<ElementType name='r' content='empty'/>", L"<q xmlns='x-schema:T.xml'/>", "Element 'q' is not declared in the schema 'x-schema:T.xml'."},
    {"schema not in the cache", L"<ElementType name='r' content='empty'/>", L"<r xmlns='x-schema:Missing.xml'/>", "The schema 'x-schema:Missing.xml' is not in the schema cache."},
    {"namespace without schema", L"<ElementType name='r' content='empty'/>", L"<r xmlns='urn:no-schema'><anything/></r>", nullptr},
    {"checked below an unchecked element", L"<ElementType name='r' content='empty'/>", L"<w xmlns='urn:no-schema'><r xmlns='x-schema:T.xml'>x</r></w>", "Element 'r' must be empty"},
    {"unused declaration", L"<ElementType name='r' content='empty'/>", R + L" xmlns:m='x-schema:Missing.xml'/>", nullptr},
};

// GoogleTest finds this overload through the namespace of Case, so it has to stay in the same
// namespace as the struct. Without it a failing row would be printed as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class XdrConstruct : public ::testing::TestWithParam<Case> {};

// Runs once per row of kCases: the declarations become x-schema:T.xml, the document is loaded
// against it, and the outcome is compared with the reason of the row.
TEST_P(XdrConstruct, ValidatesAsTheSchemaSays)
{
    const Case& c = GetParam();
    // A new cache per row keeps the rows apart, although they all register their schema under the
    // same URI.
    IXMLDOMSchemaCollectionPtr cache = NewCache();
    // The schema itself must be accepted. If it were not, the document would be refused for want
    // of a schema and a row that expects a refusal would no longer test its construct.
    ASSERT_EQ(AddSchemaText(cache, L"x-schema:T.xml", Schema(c.declarations)), S_OK);
    Outcome o = LoadValidated(cache, c.document);
    // The early return also keeps a null reason away from find below, which must not be given a
    // null pointer.
    if (!c.reason) {
        EXPECT_TRUE(o.loaded) << o.reason;
        return;
    }
    EXPECT_FALSE(o.loaded);
    EXPECT_NE(o.reason.find(c.reason), std::string::npos) << "reason: " << o.reason;
    // A refusal has to show in the error code as well as in the text, for callers that look at the
    // number alone.
    EXPECT_NE(o.errorCode, 0);
}

// GoogleTest accepts only letters, digits and underscores in the names of parameterized tests, and
// the names must be unique. "empty with text" becomes empty_with_text, which then can be used in a
// test filter.
std::string CaseName(const ::testing::TestParamInfo<Case>& info)
{
    std::string name;
    // The cast to unsigned char is needed because std::isalnum is undefined for negative values.
    // Each character gives exactly one in the result, so names keep their length.
    for (const char* p = info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

// ValuesIn copies the table, which has to be defined above this line to be filled by then. A test
// is listed as Table/XdrConstruct.ValidatesAsTheSchemaSays/ and the name of its row.
INSTANTIATE_TEST_SUITE_P(Table, XdrConstruct, ::testing::ValuesIn(kCases), CaseName);

// Data types of attributes: values that fit and values that do not.
struct TypedValue {
    // Goes into dt:type as it stands, so it must be a type name that the cache accepts; otherwise
    // the schema is refused and the test stops before the value is tried.
    const wchar_t* type;
    // Pasted into an attribute in single quotes, so it must be escaped as XML and must not contain
    // an apostrophe. The row with a &lt; b therefore checks the value "a < b".
    const wchar_t* value;
    bool valid;
};

const TypedValue kTypedValues[] = {
    {L"string", L"", true},          {L"string", L"a &lt; b", true},       {L"int", L"-2147483648", true},
    {L"int", L"2147483648", false},   {L"int", L"1.0", false},          {L"i1", L"-128", true},
    {L"i1", L"128", false},           {L"i2", L"-32769", false},        {L"i4", L"+17", true},
    {L"i8", L"-9223372036854775808", true},                              {L"ui1", L"255", true},
    {L"ui1", L"-1", false},           {L"ui2", L"65535", true},         {L"ui2", L"65536", false},
    {L"ui4", L"4294967295", true},    {L"ui4", L"", false},             {L"ui8", L"18446744073709551616", false},
    {L"number", L"-1.5e3", true},     {L"number", L"1e", false},        {L"float", L".25", true},
    {L"r4", L"1e39", false},          {L"r8", L"1e300", true},          {L"fixed.14.4", L"12.3456", true},
    {L"fixed.14.4", L"1.23456", false}, {L"boolean", L"1", true},       {L"boolean", L"true", false},
    {L"date", L"2016-02-29", true},   {L"date", L"2015-13-01", false},  {L"dateTime", L"2015-09-24T13:05:00", true},
    {L"dateTime", L"2015-09-24 13:05", false},                           {L"dateTime.tz", L"2015-09-24T13:05:00+01:00", true},
    {L"time", L"23:59:59", true},     {L"time", L"24:00", false},       {L"uuid", L"3e5a1c72-9b4d-4f08-a6e1-0c2b7d9f4a15", true},
    {L"uuid", L"{3e5a1c72-9b4d-4f08-a6e1-0c2b7d9f4a15}", false},         {L"uuid", L"3e5a1c72", false},
    {L"bin.hex", L"0102ABcd", true},  {L"bin.hex", L"0102A", false},    {L"bin.hex", L"01G2", false},
    {L"bin.base64", L"AQID", true},   {L"bin.base64", L"AQI", false},   {L"char", L"x", true},
    {L"char", L"xy", false},          {L"nmtoken", L"a-1", true},       {L"nmtoken", L"a b", false},
    {L"nmtokens", L"a b", true},
};

// Prints a row as, for example, ui1 '-1'. This matters here because these tests carry numbers
// instead of names.
void PrintTo(const TypedValue& t, std::ostream* os) { *os << Utf8(t.type) << " '" << Utf8(t.value) << "'"; }

class XdrDataType : public ::testing::TestWithParam<TypedValue> {};

// Builds a schema with a single attribute v of the type of the row and loads one element that
// carries the value. For ui1 and 255 the document is <r xmlns='x-schema:T.xml' v='255'/>, which
// must load.
TEST_P(XdrDataType, ChecksAttributeValues)
{
    const TypedValue& t = GetParam();
    IXMLDOMSchemaCollectionPtr cache = NewCache();
    // Fatal, so that a type name the cache refuses is reported as such and is not mistaken for a
    // refused value.
    ASSERT_EQ(AddSchemaText(cache, L"x-schema:T.xml",
                            Schema(std::wstring(L"<ElementType name='r' content='empty' model='closed'><AttributeType name='v' dt:type='") + t.type +
                                   L"'/><attribute type='v'/></ElementType>")),
              S_OK);
    Outcome o = LoadValidated(cache, R + L" v='" + t.value + L"'/>");
    // Compares in both directions: a valid value that is refused fails the test just as an invalid
    // one that is accepted. The reason is printed to tell which check refused it.
    EXPECT_EQ(o.loaded, t.valid) << o.reason;
    if (!t.valid) {
        // Confirms that the value was at fault. A missing declaration or a malformed document
        // would also fail to load, but with another text.
        EXPECT_NE(o.reason.find("Attribute 'v' of element 'r' has the value"), std::string::npos) << o.reason;
    }
}

// No name function is given, so GoogleTest numbers the tests from 0 in table order. A row inserted
// in the middle shifts the numbers of the rows after it; append rows if the numbers are used in a
// filter.
INSTANTIATE_TEST_SUITE_P(Table, XdrDataType, ::testing::ValuesIn(kTypedValues));

// Two schemas: the element type u and the attribute type g of U.xml are used
// by T.xml through the prefix u.
class XdrTwoSchemas : public ::testing::Test {
protected:
    // Runs before each test of the fixture. A fatal assertion here makes GoogleTest skip the test
    // body, so the tests can rely on both schemas being in the cache.
    void SetUp() override
    {
        // The attribute type g is declared at the top level of U.xml, which is what lets T.xml
        // refer to it as u:g. Within U.xml the element u uses the same type without a prefix.
        ASSERT_EQ(AddSchemaText(cache, L"x-schema:U.xml",
                                Schema(L"<AttributeType name='g' dt:type='ui1'/><ElementType name='u' content='empty' model='closed'><attribute type='g'/></ElementType>")),
                  S_OK);
        // The prefix u is bound on the Schema element of T.xml and serves its type references. r
        // then needs the attribute u:g and exactly one child u:u.
        ASSERT_EQ(AddSchemaText(cache, L"x-schema:T.xml",
                                Schema(L"<ElementType name='r' content='eltOnly' model='closed'><attribute type='u:g' required='yes'/><element type='u:u'/></ElementType>",
                                       L" xmlns:u='x-schema:U.xml'")),
                  S_OK);
    }
    // GoogleTest creates a new fixture object per test, so this initializer gives each test its
    // own cache, ready before SetUp adds to it.
    IXMLDOMSchemaCollectionPtr cache = NewCache();
};

// Four documents against the same pair of schemas: one that fits, and three that each break a
// different rule about which namespace a name belongs to.
TEST_F(XdrTwoSchemas, TypesOfAnotherSchemaAreUsedByPrefix)
{
    // The document may choose its own prefix for the other schema.
    EXPECT_TRUE(LoadValidated(cache, L"<r xmlns='x-schema:T.xml' xmlns:p='x-schema:U.xml' p:g='7'><p:u g='1'/></r>").loaded);

    // An attribute without a prefix is in no namespace, whatever the default namespace is, so g is
    // not the u:g that r declares. The document lacks the required u:g as well, but the reason is
    // expected to name the undeclared attribute.
    Outcome unqualified = LoadValidated(cache, L"<r xmlns='x-schema:T.xml' xmlns:u='x-schema:U.xml' g='7'><u:u/></r>");
    EXPECT_FALSE(unqualified.loaded);
    EXPECT_NE(unqualified.reason.find("Attribute 'g' is not declared for element 'r'."), std::string::npos) << unqualified.reason;

    // The child is checked against its own schema.
    Outcome child = LoadValidated(cache, L"<r xmlns='x-schema:T.xml' xmlns:u='x-schema:U.xml' u:g='7'><u:u g='300'/></r>");
    EXPECT_FALSE(child.loaded);
    // The 7 on r is fine for ui1, and 300 on the child exceeds the limit of 255, so the error can
    // come only from checking the child. Its attribute is written g without a prefix, because
    // U.xml declares it that way for its own element.
    EXPECT_NE(child.reason.find("Attribute 'g' of element 'u:u' has the value '300'"), std::string::npos) << child.reason;

    // A child of T's own namespace where U's element belongs.
    Outcome own = LoadValidated(cache, L"<r xmlns='x-schema:T.xml' xmlns:u='x-schema:U.xml' u:g='7'><u/></r>");
    EXPECT_FALSE(own.loaded);
    // The child u without a prefix falls into the default namespace x-schema:T.xml. The local
    // names are equal, so this shows that elements are matched by namespace and name together. The
    // reason lists what would be allowed.
    EXPECT_NE(own.reason.find("Allowed: u:u."), std::string::npos) << own.reason;
}

TEST_F(XdrTwoSchemas, AMissingReferencedSchemaFailsTheDocument)
{
    // A cache of its own, because the one of the fixture already holds U.xml.
    IXMLDOMSchemaCollectionPtr partial = NewCache();
    // Adding T.xml succeeds even though it refers to a schema that the cache does not hold.
    // References to other schemas are thus not checked when a schema is added, and schemas can be
    // added in an order that ignores their dependencies.
    ASSERT_EQ(AddSchemaText(partial, L"x-schema:T.xml",
                            Schema(L"<ElementType name='r' content='eltOnly' model='closed'><element type='u:u'/></ElementType>", L" xmlns:u='x-schema:U.xml'")),
              S_OK);
    Outcome o = LoadValidated(partial, L"<r xmlns='x-schema:T.xml'><u xmlns='x-schema:U.xml'/></r>");
    EXPECT_FALSE(o.loaded);
    // The gap shows when a document is loaded, and the reason names the URI of the absent schema,
    // which is what a maintainer needs to find the file.
    EXPECT_NE(o.reason.find("The schema 'x-schema:U.xml' is not in the schema cache."), std::string::npos) << o.reason;
}

// Follows defaults from each place where they can be declared into the loaded document, then
// repeats the load with validation off as a control.
TEST(XdrDefaults, AreFilledInOnAValidatedLoad)
{
    IXMLDOMSchemaCollectionPtr cache = NewCache();
    ASSERT_EQ(AddSchemaText(cache, L"x-schema:U.xml", Schema(L"<AttributeType name='g' default='u-default'/>")), S_OK);
    // The attributes cover the cases: x takes the default of its type, y has one on the type and
    // one on the reference, u:g gets its default from the other schema, and z has none. z is also
    // declared after the reference to it, so the order inside an ElementType must not matter.
    ASSERT_EQ(AddSchemaText(cache, L"x-schema:T.xml",
                            Schema(L"<AttributeType name='x' default='from-type'/>"
                                   L"<ElementType name='r' content='empty' model='closed'>"
                                   L"<AttributeType name='y' default='local'/>"
                                   L"<attribute type='x'/><attribute type='y' default='from-reference'/><attribute type='u:g'/><attribute type='z'/>"
                                   L"<AttributeType name='z'/></ElementType>",
                                   L" xmlns:u='x-schema:U.xml'")),
              S_OK);
    // The document writes z alone, so a value found for x, y or u:g must have come from the
    // schemas.
    Outcome o = LoadValidated(cache, L"<r xmlns='x-schema:T.xml' z='given'/>");
    ASSERT_TRUE(o.loaded) << o.reason;
    IXMLDOMElementPtr r = o.doc->GetdocumentElement();
    EXPECT_EQ(_bstr_t(r->getAttribute(L"x")), _bstr_t(L"from-type"));
    // The default on the reference wins over the default "local" of the attribute type.
    EXPECT_EQ(_bstr_t(r->getAttribute(L"y")), _bstr_t(L"from-reference"));
    EXPECT_EQ(_bstr_t(r->getAttribute(L"z")), _bstr_t(L"given"));
    // A qualified default gets a prefix bound to its schema.
    o.doc->setProperty(L"SelectionNamespaces", L"xmlns:u='x-schema:U.xml'");
    // The query uses its own binding of u and so finds the attribute by namespace, whatever prefix
    // the validator chose for it in the document.
    IXMLDOMNodePtr g = o.doc->selectSingleNode(L"/*/@u:g");
    ASSERT_TRUE(g);
    EXPECT_EQ(Utf8(g->Gettext()), "u-default");

    // Without validation nothing is filled in.
    IXMLDOMDocument2Ptr plain = NewDocument();
    // The switch has to be set before loadXML, since validation and the filling in of defaults
    // happen during the load.
    plain->PutvalidateOnParse(VARIANT_FALSE);
    // The cache is attached all the same, so the switch is the sole difference from the load
    // above. The property takes a variant, hence the collection is passed as its IDispatch
    // interface.
    plain->PutRefschemas(_variant_t(static_cast<IDispatch*>(cache.GetInterfacePtr())));
    ASSERT_EQ(plain->loadXML(L"<r xmlns='x-schema:T.xml' z='given'/>"), VARIANT_TRUE);
    // getAttribute returns a null variant for an attribute that is not there, which tells it apart
    // from one that is present with an empty value.
    EXPECT_EQ(_variant_t(plain->GetdocumentElement()->getAttribute(L"x")).vt, VT_NULL);
}

// An element may be governed by a Schema element that travels in the same document. The three
// loads show a hit with a default, a value out of range, and a name that no inline schema has.
TEST(XdrInlineSchema, IsFoundInTheDocumentByName)
{
    // The shape of the Modbus address inside a parameter document.
    IXMLDOMSchemaCollectionPtr cache = NewCache();
    // r has an open model, which lets it take the Schema element and the element M although it
    // declares neither. nodeId exists because the inline schema refers to it as t:nodeId.
    ASSERT_EQ(AddSchemaText(cache, L"x-schema:T.xml",
                            Schema(L"<AttributeType name='nodeId'/><ElementType name='r' content='eltOnly' model='open'/>")),
              S_OK);
    // The name of this Schema is the link: the namespace x-schema:#inlineSchema is resolved by the
    // part after the #. The schema also refers to T.xml in the cache, so inline and cached schemas
    // work together.
    const std::wstring schema = L"<Schema name='inlineSchema' xmlns='urn:schemas-microsoft-com:xml-data' xmlns:dt='urn:schemas-microsoft-com:datatypes' "
                                L"xmlns:t='x-schema:T.xml'><AttributeType name='slaveAddress' dt:type='ui1'/>"
                                L"<AttributeType name='tcpPort' dt:type='ui2' default='502'/>"
                                L"<ElementType name='M' content='mixed' model='closed'><attribute type='t:nodeId' required='no'/>"
                                L"<attribute type='slaveAddress' required='yes'/><attribute type='tcpPort' required='no'/></ElementType></Schema>";
    // Places the schema before the element that uses it and makes that element the last child of
    // r, which the lookup through GetlastChild below relies on.
    auto doc = [&](const std::wstring& m) { return L"<r xmlns='x-schema:T.xml'>" + schema + m + L"</r>"; };

    Outcome ok = LoadValidated(cache, doc(L"<mb:M slaveAddress='247' xmlns:mb='x-schema:#inlineSchema'/>"));
    ASSERT_TRUE(ok.loaded) << ok.reason;
    IXMLDOMNodePtr m = ok.doc->GetdocumentElement()->GetlastChild();
    // A node has no getAttribute, so the pointer is converted to the element interface first,
    // which asks the object for it. The document leaves out tcpPort, so 502 comes from the default
    // in the inline schema.
    EXPECT_EQ(_bstr_t(IXMLDOMElementPtr(m)->getAttribute(L"tcpPort")), _bstr_t(L"502"));

    Outcome bad = LoadValidated(cache, doc(L"<mb:M slaveAddress='256' xmlns:mb='x-schema:#inlineSchema'/>"));
    EXPECT_FALSE(bad.loaded);
    // Types of an inline schema are enforced too: slaveAddress is ui1 there, so 256 is one too
    // high. The reason uses the prefix that the document chose.
    EXPECT_NE(bad.reason.find("Attribute 'slaveAddress' of element 'mb:M' has the value '256'"), std::string::npos) << bad.reason;

    // The document still contains inlineSchema, so this shows that the name after the # is
    // compared and that the validator does not simply take the Schema it finds.
    Outcome missing = LoadValidated(cache, doc(L"<mb:M slaveAddress='1' xmlns:mb='x-schema:#otherSchema'/>"));
    EXPECT_FALSE(missing.loaded);
    EXPECT_NE(missing.reason.find("The inline schema 'otherSchema' is not in the document."), std::string::npos) << missing.reason;
}

TEST(XdrParseError, NamesTheLineOfTheOffendingElement)
{
    IXMLDOMSchemaCollectionPtr cache = NewCache();
    ASSERT_EQ(AddSchemaText(cache, L"x-schema:T.xml", Schema(kLeaves + L"<ElementType name='r' content='eltOnly' model='closed'><element type='a' maxOccurs='*'/></ElementType>")),
              S_OK);
    Outcome o = LoadValidated(cache, L"<r xmlns='x-schema:T.xml'>\n<a/>\n<a/>\n<b/>\n</r>");
    EXPECT_FALSE(o.loaded);
    // The line must be that of the offending child and not that of r, although the rule that is
    // broken belongs to the content model of r.
    EXPECT_EQ(o.line, 4);
    EXPECT_NE(o.errorCode, 0);
    EXPECT_NE(o.reason.find("'b'"), std::string::npos) << o.reason;
    // A failed load leaves no document content behind.
    EXPECT_FALSE(o.doc->GetdocumentElement());
}

// Checks the two ways to load without validation, and then that validate() can be called later on
// a document that was loaded unchecked.
TEST(XdrValidation, IsSkippedWithoutCacheOrWhenSwitchedOff)
{
    IXMLDOMSchemaCollectionPtr cache = NewCache();
    ASSERT_EQ(AddSchemaText(cache, L"x-schema:T.xml", Schema(L"<ElementType name='r' content='empty' model='closed'/>")), S_OK);
    // Well-formed XML that breaks only the schema, since r must be empty. A load that succeeds
    // therefore proves that validation did not take place.
    const wchar_t* invalid = L"<r xmlns='x-schema:T.xml'>text</r>";
    EXPECT_TRUE(LoadValidated(nullptr, invalid).loaded);

    IXMLDOMDocument2Ptr off = NewDocument();
    off->PutvalidateOnParse(VARIANT_FALSE);
    // Not needed for the load, which does not validate here, but validate() below needs the
    // schemas to check against.
    off->PutRefschemas(_variant_t(static_cast<IDispatch*>(cache.GetInterfacePtr())));
    EXPECT_EQ(off->loadXML(invalid), VARIANT_TRUE);

    // validate() checks the document as it is now.
    IXMLDOMParseErrorPtr error = off->validate();
    EXPECT_NE(error->GeterrorCode(), 0);
    EXPECT_NE(Utf8(error->Getreason()).find("must be empty"), std::string::npos);
    // Removes the text that made the document invalid. The second validate() must then report no
    // error, so it cannot be repeating the result of the first.
    off->GetdocumentElement()->Puttext(L"");
    EXPECT_EQ(off->validate()->GeterrorCode(), 0);
}

struct BadSchema {
    const char* name;
    // Holds the complete schema text and not just declarations as in Case, because one row needs a
    // root element that is no Schema at all.
    std::wstring text;
    const char* reason;
};

// Each text has one fault. Rows that refer to a bring in kLeaves, so that the reference is
// resolved and the intended fault is the one reported: for example minOccurs 3 with maxOccurs 2,
// or a default of -1 for the unsigned type ui1. The strings are built from kLeaves at start-up, so
// the table has to stay below it.
const BadSchema kBadSchemas[] = {
    {"not a schema", L"<Other/>", "root element is not an XDR Schema element"},
    {"unknown data type", Schema(L"<AttributeType name='x' dt:type='integer'/>"), "unknown data type 'integer'"},
    {"unknown content", Schema(L"<ElementType name='r' content='elements'/>"), "content='elements'"},
    {"undeclared element type", Schema(L"<ElementType name='r' content='eltOnly'><element type='q'/></ElementType>"), "'q' is used but not declared"},
    {"undeclared attribute type", Schema(L"<ElementType name='r' content='empty'><attribute type='q'/></ElementType>"), "undeclared attribute 'q'"},
    {"undeclared prefix", Schema(L"<ElementType name='r' content='eltOnly'><element type='p:q'/></ElementType>"), "prefix of 'p:q' is not declared"},
    {"mixed content in sequence", Schema(kLeaves + L"<ElementType name='r' content='mixed' order='seq'><element type='a'/></ElementType>"), "needs order='many'"},
    {"bounds reversed", Schema(kLeaves + L"<ElementType name='r' content='eltOnly'><element type='a' minOccurs='3' maxOccurs='2'/></ElementType>"), "maxOccurs is below minOccurs"},
    {"children of empty content", Schema(kLeaves + L"<ElementType name='r' content='empty'><element type='a'/></ElementType>"), "declares child elements"},
    {"default of the wrong type", Schema(L"<AttributeType name='x' dt:type='ui1' default='-1'/>"), "default value '-1' of 'x'"},
    {"enumeration without values", Schema(L"<AttributeType name='x' dt:type='enumeration'/>"), "enumeration without dt:values"},
    {"element type twice", Schema(L"<ElementType name='r'/><ElementType name='r'/>"), "declared twice"},
};

// Serves the same purpose as the overload for Case: a failing row is shown by its name.
void PrintTo(const BadSchema& b, std::ostream* os) { *os << b.name; }

class XdrBadSchema : public ::testing::TestWithParam<BadSchema> {};

// The fault must come to light when the schema is added, before a document is involved.
TEST_P(XdrBadSchema, IsRefusedByTheCache)
{
    IXMLDOMSchemaCollectionPtr cache = NewCache();
    std::string reason;
    // The reason is handed back through the optional last argument, which the other tests leave
    // out because they expect success.
    EXPECT_NE(AddSchemaText(cache, L"x-schema:Bad.xml", GetParam().text, &reason), S_OK);
    EXPECT_NE(reason.find(GetParam().reason), std::string::npos) << reason;
    // A refused schema must not stay in the collection under its URI, or later documents would be
    // checked against a schema that was never accepted.
    EXPECT_EQ(cache->Getlength(), 0);
}

// The same mapping as in CaseName, for the other parameter type: "not a schema" becomes
// not_a_schema, and names must stay unique after it.
std::string BadSchemaName(const ::testing::TestParamInfo<BadSchema>& info)
{
    std::string name;
    for (const char* p = info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

// Without this line the TEST_P above would have no rows to run with.
INSTANTIATE_TEST_SUITE_P(Table, XdrBadSchema, ::testing::ValuesIn(kBadSchemas), BadSchemaName);

} // namespace
