// The XML document object model: MSXML 3.0-shaped interfaces, the classes
// DOMDocument30 and XMLSchemaCache30, and the raising wrappers.
//
// Every interface has its raw COM methods (HRESULT results, out parameters,
// get_xxx / put_xxx properties) and, beside them, raising wrappers: a
// property is read with Getxxx() and written with Putxxx(value) (PutRefxxx
// for object properties), a method keeps its name and returns its result;
// a failing call raises _com_error with the call's HRESULT, and using an
// empty smart pointer raises _com_error(E_POINTER):
//
//     IXMLDOMDocument2Ptr doc;
//     doc.CreateInstance(__uuidof(DOMDocument30));
//     if (doc->loadXML(L"<FDT><a x='1'/></FDT>") == VARIANT_TRUE) {
//         IXMLDOMNodePtr a = doc->selectSingleNode(L"//a");
//         IXMLDOMElementPtr el = a;                      // QueryInterface
//         _variant_t x = el->getAttribute(L"x");         // VT_NULL when absent
//         el->setAttribute(L"y", L"2");
//         IXMLDOMNodePtr b = doc->createNode(NODE_ELEMENT, L"fdt:b", L"x-schema:FDTDataTypesSchema.xml");
//         a->appendChild(b);
//         _bstr_t text = doc->Getxml();
//     }
//
// Wrappers that share a name and arity with a raw method also take a
// `const wchar_t*` first argument, so a string literal never reaches a raw
// method's BSTR parameter.
//
// Selections use the default selection language of this DOM (positions in
// brackets count from 0; a name without prefix matches the name as written;
// "p:name" matches by the URI that SelectionNamespaces binds p to, else by
// the prefix as written). Namespace declarations are attributes ("xmlns",
// "xmlns:p"), listed ahead of the element's other attributes; attributes
// keep the order in which they were added. Whitespace-only text is dropped
// on load unless preserveWhiteSpace is set. Parse error codes and limits:
// parseerrors.h; the schema validation hook: validation.h.
#pragma once

#include "platform/com/com.h"
#include "platform/com/com_ptr_t.h"

// The interfaces name each other in their parameters: IXMLDOMNode hands out an IXMLDOMDocument,
// which is itself derived from IXMLDOMNode and defined further down. Declaring all of them first
// lets the definitions stand in order of inheritance.
struct IXMLDOMNode;
struct IXMLDOMNodeList;
struct IXMLDOMNamedNodeMap;
struct IXMLDOMDocument;
struct IXMLDOMDocument2;
struct IXMLDOMElement;
struct IXMLDOMAttribute;
struct IXMLDOMCharacterData;
struct IXMLDOMText;
struct IXMLDOMComment;
struct IXMLDOMCDATASection;
struct IXMLDOMProcessingInstruction;
struct IXMLDOMParseError;
struct IXMLDOMSchemaCollection;

// Ties each interface to its identifier, which uuidof then yields, for instance when Check raises
// an error. Five of these identifiers are written out again in the IID_ constants below, so a
// change here has to be made there as well.
DEFINE_INTERFACE_ID(IXMLDOMNode, "2933BF80-7B36-11D2-B20E-00C04F983E60");
DEFINE_INTERFACE_ID(IXMLDOMDocument, "2933BF81-7B36-11D2-B20E-00C04F983E60");
DEFINE_INTERFACE_ID(IXMLDOMNodeList, "2933BF82-7B36-11D2-B20E-00C04F983E60");
DEFINE_INTERFACE_ID(IXMLDOMNamedNodeMap, "2933BF83-7B36-11D2-B20E-00C04F983E60");
DEFINE_INTERFACE_ID(IXMLDOMCharacterData, "2933BF84-7B36-11D2-B20E-00C04F983E60");
DEFINE_INTERFACE_ID(IXMLDOMAttribute, "2933BF85-7B36-11D2-B20E-00C04F983E60");
DEFINE_INTERFACE_ID(IXMLDOMElement, "2933BF86-7B36-11D2-B20E-00C04F983E60");
DEFINE_INTERFACE_ID(IXMLDOMText, "2933BF87-7B36-11D2-B20E-00C04F983E60");
DEFINE_INTERFACE_ID(IXMLDOMComment, "2933BF88-7B36-11D2-B20E-00C04F983E60");
DEFINE_INTERFACE_ID(IXMLDOMProcessingInstruction, "2933BF89-7B36-11D2-B20E-00C04F983E60");
DEFINE_INTERFACE_ID(IXMLDOMCDATASection, "2933BF8A-7B36-11D2-B20E-00C04F983E60");
DEFINE_INTERFACE_ID(IXMLDOMParseError, "3EFAA426-272F-11D2-836F-0000F87A7782");
DEFINE_INTERFACE_ID(IXMLDOMDocument2, "2933BF95-7B36-11D2-B20E-00C04F983E60");
DEFINE_INTERFACE_ID(IXMLDOMSchemaCollection, "373984C8-B845-449B-91E7-45AC83036ADE");

// The two creatable classes (for __uuidof(DOMDocument30)).
struct DOMDocument30;
struct XMLSchemaCache30;
// The two classes are only declared, never defined in this header: they serve as names that carry
// a GUID. The CLSID_ constants below repeat the same two values and must stay equal to them.
DEFINE_INTERFACE_ID(DOMDocument30, "F5078F32-C551-11D3-89B9-0000F81FE221");
DEFINE_INTERFACE_ID(XMLSchemaCache30, "F5078F34-C551-11D3-89B9-0000F81FE221");
DEFINE_GUID_CONST(CLSID_DOMDocument30, "F5078F32-C551-11D3-89B9-0000F81FE221");
DEFINE_GUID_CONST(CLSID_XMLSchemaCache30, "F5078F34-C551-11D3-89B9-0000F81FE221");
// Constants for code that passes an IID by name. They cover five of the interfaces; for the others
// the identifier comes from uuidof.
DEFINE_GUID_CONST(IID_IXMLDOMNode, "2933BF80-7B36-11D2-B20E-00C04F983E60");
DEFINE_GUID_CONST(IID_IXMLDOMDocument, "2933BF81-7B36-11D2-B20E-00C04F983E60");
DEFINE_GUID_CONST(IID_IXMLDOMDocument2, "2933BF95-7B36-11D2-B20E-00C04F983E60");
DEFINE_GUID_CONST(IID_IXMLDOMElement, "2933BF86-7B36-11D2-B20E-00C04F983E60");
DEFINE_GUID_CONST(IID_IXMLDOMSchemaCollection, "373984C8-B845-449B-91E7-45AC83036ADE");

using IXMLDOMNodePtr = _com_ptr_t<IXMLDOMNode>;
using IXMLDOMNodeListPtr = _com_ptr_t<IXMLDOMNodeList>;
using IXMLDOMNamedNodeMapPtr = _com_ptr_t<IXMLDOMNamedNodeMap>;
using IXMLDOMDocumentPtr = _com_ptr_t<IXMLDOMDocument>;
using IXMLDOMDocument2Ptr = _com_ptr_t<IXMLDOMDocument2>;
using IXMLDOMElementPtr = _com_ptr_t<IXMLDOMElement>;
using IXMLDOMAttributePtr = _com_ptr_t<IXMLDOMAttribute>;
using IXMLDOMCharacterDataPtr = _com_ptr_t<IXMLDOMCharacterData>;
using IXMLDOMTextPtr = _com_ptr_t<IXMLDOMText>;
using IXMLDOMCommentPtr = _com_ptr_t<IXMLDOMComment>;
using IXMLDOMCDATASectionPtr = _com_ptr_t<IXMLDOMCDATASection>;
using IXMLDOMProcessingInstructionPtr = _com_ptr_t<IXMLDOMProcessingInstruction>;
using IXMLDOMParseErrorPtr = _com_ptr_t<IXMLDOMParseError>;
using IXMLDOMSchemaCollectionPtr = _com_ptr_t<IXMLDOMSchemaCollection>;

// The numbers are part of the interface: createNode takes them inside a VARIANT, and get_nodeType
// returns them. From 1 to 12 they equal the node type numbers of the W3C DOM, so they must not be
// renumbered. NODE_INVALID is the value GetnodeType starts from.
enum tagDOMNodeType {
    NODE_INVALID = 0,
    NODE_ELEMENT = 1,
    NODE_ATTRIBUTE = 2,
    NODE_TEXT = 3,
    NODE_CDATA_SECTION = 4,
    NODE_ENTITY_REFERENCE = 5,
    NODE_ENTITY = 6,
    NODE_PROCESSING_INSTRUCTION = 7,
    NODE_COMMENT = 8,
    NODE_DOCUMENT = 9,
    NODE_DOCUMENT_TYPE = 10,
    NODE_DOCUMENT_FRAGMENT = 11,
    NODE_NOTATION = 12,
};
using DOMNodeType = tagDOMNodeType;

// Base of the document, element, attribute, character data and processing instruction interfaces.
// The pure virtual methods form the vtable in the order written, so inserting or moving one shifts
// the slots of the derived interfaces too, and separately built modules would call the wrong
// method. The raising wrappers are not virtual and take no slot.
struct IXMLDOMNode : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_nodeName(BSTR* name) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_nodeValue(VARIANT* value) = 0;
    // The VARIANT comes by value, but that copies only the structure, not a string or object it
    // refers to. By COM's rules the caller keeps ownership of the contents and clears them after
    // the call.
    virtual HRESULT STDMETHODCALLTYPE put_nodeValue(VARIANT value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_nodeType(DOMNodeType* type) = 0;
    // An interface handed back through an out parameter carries a reference that the caller must
    // release. The wrappers do this by giving the raw pointer to a smart pointer.
    virtual HRESULT STDMETHODCALLTYPE get_parentNode(IXMLDOMNode** parent) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_childNodes(IXMLDOMNodeList** children) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_firstChild(IXMLDOMNode** child) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_lastChild(IXMLDOMNode** child) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_previousSibling(IXMLDOMNode** sibling) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_nextSibling(IXMLDOMNode** sibling) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_attributes(IXMLDOMNamedNodeMap** attributes) = 0;
    // refChild: a node (VT_DISPATCH / VT_UNKNOWN) or empty / null to append.
    virtual HRESULT STDMETHODCALLTYPE insertBefore(IXMLDOMNode* newChild, VARIANT refChild, IXMLDOMNode** result) = 0;
    // The new node comes first and the old one second. Both have the same type, so swapped
    // arguments compile without a complaint.
    virtual HRESULT STDMETHODCALLTYPE replaceChild(IXMLDOMNode* newChild, IXMLDOMNode* oldChild, IXMLDOMNode** result) = 0;
    virtual HRESULT STDMETHODCALLTYPE removeChild(IXMLDOMNode* child, IXMLDOMNode** result) = 0;
    virtual HRESULT STDMETHODCALLTYPE appendChild(IXMLDOMNode* newChild, IXMLDOMNode** result) = 0;
    // VARIANT_BOOL is a 16-bit integer whose true value is -1, so a result should be compared with
    // VARIANT_TRUE or VARIANT_FALSE, not with 1.
    virtual HRESULT STDMETHODCALLTYPE hasChildNodes(VARIANT_BOOL* has) = 0;
    // Gives the base document interface. Schemas, validation and selection properties belong to
    // IXMLDOMDocument2, which has to be asked for through QueryInterface.
    virtual HRESULT STDMETHODCALLTYPE get_ownerDocument(IXMLDOMDocument** document) = 0;
    virtual HRESULT STDMETHODCALLTYPE cloneNode(VARIANT_BOOL deep, IXMLDOMNode** clone) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_nodeTypeString(BSTR* type) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_text(BSTR* text) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_text(BSTR text) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_xml(BSTR* xml) = 0;
    virtual HRESULT STDMETHODCALLTYPE selectNodes(BSTR query, IXMLDOMNodeList** result) = 0;
    // S_FALSE and a null node when nothing matches.
    virtual HRESULT STDMETHODCALLTYPE selectSingleNode(BSTR query, IXMLDOMNode** result) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_namespaceURI(BSTR* uri) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_prefix(BSTR* prefix) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_baseName(BSTR* name) = 0;
    // Only the identity stylesheet (copy "@* | node()", optional indent) is
    // supported; any other stylesheet gives E_NOTIMPL.
    virtual HRESULT STDMETHODCALLTYPE transformNodeToObject(IXMLDOMNode* stylesheet, VARIANT outputObject) = 0;

    // A wrapper that shares its name with a raw method normally differs from it in the number of
    // arguments: removeChild(child) is the wrapper, removeChild(child, &p) the raw call. The
    // inline bodies come after all interfaces, because they need the complete types of what they
    // return.
    _bstr_t GetnodeName();
    _variant_t GetnodeValue();
    void PutnodeValue(const _variant_t& value);
    DOMNodeType GetnodeType();
    IXMLDOMNodePtr GetparentNode();
    IXMLDOMNodeListPtr GetchildNodes();
    IXMLDOMNodePtr GetfirstChild();
    IXMLDOMNodePtr GetlastChild();
    IXMLDOMNodePtr GetpreviousSibling();
    IXMLDOMNodePtr GetnextSibling();
    IXMLDOMNamedNodeMapPtr Getattributes();
    IXMLDOMNodePtr insertBefore(IXMLDOMNode* newChild, const _variant_t& refChild);
    // Spares the caller from packing the reference node into a variant. A null refChild means the
    // new node is appended at the end.
    IXMLDOMNodePtr insertBefore(IXMLDOMNode* newChild, IXMLDOMNode* refChild);
    IXMLDOMNodePtr replaceChild(IXMLDOMNode* newChild, IXMLDOMNode* oldChild);
    IXMLDOMNodePtr removeChild(IXMLDOMNode* child);
    IXMLDOMNodePtr appendChild(IXMLDOMNode* newChild);
    VARIANT_BOOL hasChildNodes();
    IXMLDOMDocumentPtr GetownerDocument();
    IXMLDOMNodePtr cloneNode(VARIANT_BOOL deep);
    _bstr_t GetnodeTypeString();
    _bstr_t Gettext();
    void Puttext(const _bstr_t& text);
    _bstr_t Getxml();
    IXMLDOMNodeListPtr selectNodes(const _bstr_t& query);
    IXMLDOMNodePtr selectSingleNode(const _bstr_t& query);
    _bstr_t GetnamespaceURI();
    _bstr_t Getprefix();
    _bstr_t GetbaseName();
    void transformNodeToObject(IXMLDOMNode* stylesheet, const _variant_t& outputObject);
};

// A list can be read by index or through nextNode, which moves a position kept in the list. Two
// loops over the same list object therefore disturb each other, and reset starts over. reset has
// no raising wrapper, so its HRESULT comes back to the caller.
struct IXMLDOMNodeList : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_item(LONG index, IXMLDOMNode** item) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_length(LONG* length) = 0;
    virtual HRESULT STDMETHODCALLTYPE nextNode(IXMLDOMNode** next) = 0;
    virtual HRESULT STDMETHODCALLTYPE reset() = 0;

    IXMLDOMNodePtr Getitem(LONG index);
    LONG Getlength();
    // At the end of the list the raw call succeeds with a null node, so the wrapper returns an
    // empty pointer, which is what ends a loop.
    IXMLDOMNodePtr nextNode();
};

// Adds access by name to the index and nextNode access of a node list, yet is not derived from
// IXMLDOMNodeList, so a map cannot be passed where a list is wanted. Here too reset has only its
// raw form.
struct IXMLDOMNamedNodeMap : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE getNamedItem(BSTR name, IXMLDOMNode** item) = 0;
    virtual HRESULT STDMETHODCALLTYPE setNamedItem(IXMLDOMNode* item, IXMLDOMNode** result) = 0;
    virtual HRESULT STDMETHODCALLTYPE removeNamedItem(BSTR name, IXMLDOMNode** removed) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_item(LONG index, IXMLDOMNode** item) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_length(LONG* length) = 0;
    virtual HRESULT STDMETHODCALLTYPE nextNode(IXMLDOMNode** next) = 0;
    virtual HRESULT STDMETHODCALLTYPE reset() = 0;

    IXMLDOMNodePtr getNamedItem(const _bstr_t& name);
    IXMLDOMNodePtr setNamedItem(IXMLDOMNode* item);
    IXMLDOMNodePtr removeNamedItem(const _bstr_t& name);
    IXMLDOMNodePtr Getitem(LONG index);
    LONG Getlength();
    IXMLDOMNodePtr nextNode();
};

// Describes why a load or a validation did not succeed. As a document that does not load is no
// failing HRESULT, the load wrappers do not raise for it; the caller tests their result and then
// reads the cause from this object.
struct IXMLDOMParseError : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_errorCode(LONG* code) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_url(BSTR* url) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_reason(BSTR* reason) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_srcText(BSTR* text) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_line(LONG* line) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_linepos(LONG* position) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_filepos(LONG* position) = 0;

    LONG GeterrorCode();
    _bstr_t Geturl();
    _bstr_t Getreason();
    _bstr_t GetsrcText();
    LONG Getline();
    LONG Getlinepos();
    LONG Getfilepos();
};

// The same interface serves two purposes: it is the schema cache that is attached to a document
// through putref_schemas, and it is the form in which get_namespaces lists the URIs that a
// document uses.
struct IXMLDOMSchemaCollection : IDispatch {
    // schema: a file path (VT_BSTR) or a loaded document (VT_DISPATCH).
    virtual HRESULT STDMETHODCALLTYPE add(BSTR namespaceURI, VARIANT schema) = 0;
    // S_FALSE and a null node when the URI is not held.
    virtual HRESULT STDMETHODCALLTYPE get(BSTR namespaceURI, IXMLDOMNode** schema) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove(BSTR namespaceURI) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_length(LONG* length) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_namespaceURI(LONG index, BSTR* uri) = 0;

    void add(const _bstr_t& namespaceURI, const _variant_t& schema);
    // The explicit _bstr_t selects the overload above. Passing the pointer on as it is would match
    // this overload again and recurse without end.
    void add(const wchar_t* namespaceURI, const _variant_t& schema) { add(_bstr_t(namespaceURI), schema); }
    // Needs no overload for wide literals: the raw get has two parameters, so a call with one
    // argument cannot reach it.
    IXMLDOMNodePtr get(const _bstr_t& namespaceURI);
    void remove(const _bstr_t& namespaceURI);
    // Converts first for the same reason as add: with a plain pointer the call would come back to
    // this overload.
    void remove(const wchar_t* namespaceURI) { remove(_bstr_t(namespaceURI)); }
    LONG Getlength();
    _bstr_t GetnamespaceURI(LONG index);
};

// Adds loading, settings and the creation of nodes to the node interface. Nodes from the create
// methods belong to the document but are not in its tree until they are inserted with appendChild,
// insertBefore or a similar call.
struct IXMLDOMDocument : IXMLDOMNode {
    virtual HRESULT STDMETHODCALLTYPE get_documentElement(IXMLDOMElement** element) = 0;
    // putref marks a property that is set to an object reference and not to a value; its wrapper
    // is called PutRefdocumentElement accordingly.
    virtual HRESULT STDMETHODCALLTYPE putref_documentElement(IXMLDOMElement* element) = 0;
    // Takes no namespace, and neither does createAttribute. A node that should be in a namespace
    // is made with createNode, whose third argument is the URI.
    virtual HRESULT STDMETHODCALLTYPE createElement(BSTR tagName, IXMLDOMElement** element) = 0;
    virtual HRESULT STDMETHODCALLTYPE createTextNode(BSTR data, IXMLDOMText** text) = 0;
    virtual HRESULT STDMETHODCALLTYPE createComment(BSTR data, IXMLDOMComment** comment) = 0;
    virtual HRESULT STDMETHODCALLTYPE createCDATASection(BSTR data, IXMLDOMCDATASection** cdata) = 0;
    virtual HRESULT STDMETHODCALLTYPE createProcessingInstruction(BSTR target, BSTR data, IXMLDOMProcessingInstruction** pi) = 0;
    virtual HRESULT STDMETHODCALLTYPE createAttribute(BSTR name, IXMLDOMAttribute** attribute) = 0;
    virtual HRESULT STDMETHODCALLTYPE getElementsByTagName(BSTR tagName, IXMLDOMNodeList** result) = 0;
    // type: a DOMNodeType number or its name ("element", "attribute", ...).
    virtual HRESULT STDMETHODCALLTYPE createNode(VARIANT type, BSTR name, BSTR namespaceURI, IXMLDOMNode** node) = 0;
    // source: a file path (VT_BSTR). S_FALSE and false when it does not load.
    virtual HRESULT STDMETHODCALLTYPE load(VARIANT source, VARIANT_BOOL* success) = 0;
    // To be read after load or loadXML has given false; the error code, reason and position of the
    // failed load are in the object.
    virtual HRESULT STDMETHODCALLTYPE get_parseError(IXMLDOMParseError** error) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_url(BSTR* url) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_async(VARIANT_BOOL* async) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_async(VARIANT_BOOL async) = 0;
    // S_FALSE and false when the text does not load.
    virtual HRESULT STDMETHODCALLTYPE loadXML(BSTR xml, VARIANT_BOOL* success) = 0;
    // Set it before loading, as it governs what happens while a document is parsed.
    virtual HRESULT STDMETHODCALLTYPE get_validateOnParse(VARIANT_BOOL* validate) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_validateOnParse(VARIANT_BOOL validate) = 0;
    // Kept as a setting only: external resources are never loaded.
    virtual HRESULT STDMETHODCALLTYPE get_resolveExternals(VARIANT_BOOL* resolve) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_resolveExternals(VARIANT_BOOL resolve) = 0;
    // Takes effect on load, so it has to be set before it. Whitespace dropped while loading does
    // not come back when the setting is changed afterwards.
    virtual HRESULT STDMETHODCALLTYPE get_preserveWhiteSpace(VARIANT_BOOL* preserve) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_preserveWhiteSpace(VARIANT_BOOL preserve) = 0;

    IXMLDOMElementPtr GetdocumentElement();
    void PutRefdocumentElement(IXMLDOMElement* element);
    IXMLDOMElementPtr createElement(const _bstr_t& tagName);
    IXMLDOMTextPtr createTextNode(const _bstr_t& data);
    IXMLDOMCommentPtr createComment(const _bstr_t& data);
    IXMLDOMCDATASectionPtr createCDATASection(const _bstr_t& data);
    IXMLDOMProcessingInstructionPtr createProcessingInstruction(const _bstr_t& target, const _bstr_t& data);
    IXMLDOMAttributePtr createAttribute(const _bstr_t& name);
    IXMLDOMNodeListPtr getElementsByTagName(const _bstr_t& tagName);
    IXMLDOMNodePtr createNode(const _variant_t& type, const _bstr_t& name, const _bstr_t& namespaceURI);
    // A source that does not load gives VARIANT_FALSE and raises nothing, so the result must be
    // tested. Only a failing HRESULT becomes a _com_error.
    VARIANT_BOOL load(const _variant_t& source);
    IXMLDOMParseErrorPtr GetparseError();
    _bstr_t Geturl();
    VARIANT_BOOL Getasync();
    void Putasync(VARIANT_BOOL async);
    VARIANT_BOOL loadXML(const _bstr_t& xml);
    VARIANT_BOOL GetvalidateOnParse();
    void PutvalidateOnParse(VARIANT_BOOL validate);
    VARIANT_BOOL GetresolveExternals();
    void PutresolveExternals(VARIANT_BOOL resolve);
    VARIANT_BOOL GetpreserveWhiteSpace();
    void PutpreserveWhiteSpace(VARIANT_BOOL preserve);
};

// Extends the document with schemas, validation and named properties. The methods are appended in
// a derived interface, so the vtable part of IXMLDOMDocument stays as it is for code that knows
// only that one.
struct IXMLDOMDocument2 : IXMLDOMDocument {
    // The namespace URIs that the document uses, in document order.
    virtual HRESULT STDMETHODCALLTYPE get_namespaces(IXMLDOMSchemaCollection** namespaces) = 0;
    // The variant holds a reference to the collection that the caller has to release; Getschemas
    // leaves this to the _variant_t it returns.
    virtual HRESULT STDMETHODCALLTYPE get_schemas(VARIANT* schemas) = 0;
    // A schema collection (VT_DISPATCH / VT_UNKNOWN), or empty / null to detach.
    virtual HRESULT STDMETHODCALLTYPE putref_schemas(VARIANT schemas) = 0;
    // The outcome is in the returned object: its errorCode is 0 for a valid document. The wrapper
    // raises only when the call itself fails, so an invalid document has to be detected through
    // GeterrorCode.
    virtual HRESULT STDMETHODCALLTYPE validate(IXMLDOMParseError** error) = 0;
    // "SelectionNamespaces" ("xmlns:p='uri' ..."), "SelectionLanguage"
    // ("XSLPattern", the default, or "XPath").
    virtual HRESULT STDMETHODCALLTYPE setProperty(BSTR name, VARIANT value) = 0;
    virtual HRESULT STDMETHODCALLTYPE getProperty(BSTR name, VARIANT* value) = 0;

    IXMLDOMSchemaCollectionPtr Getnamespaces();
    _variant_t Getschemas();
    void PutRefschemas(const _variant_t& schemas);
    IXMLDOMParseErrorPtr validate();
    void setProperty(const _bstr_t& name, const _variant_t& value);
    // setProperty has two parameters in both its raw and its raising form, so a wide literal needs
    // this overload to reach the raising one. The _bstr_t made here lives until the forwarded call
    // returns.
    void setProperty(const wchar_t* name, const _variant_t& value) { setProperty(_bstr_t(name), value); }
    _variant_t getProperty(const _bstr_t& name);
};

// Offers attributes in two ways: by name and value, or as attribute nodes. The forms by name need
// no node object, while the node forms hand out an IXMLDOMAttribute that can be kept or moved.
struct IXMLDOMElement : IXMLDOMNode {
    virtual HRESULT STDMETHODCALLTYPE get_tagName(BSTR* name) = 0;
    // VT_NULL (and S_FALSE) when the attribute is absent.
    virtual HRESULT STDMETHODCALLTYPE getAttribute(BSTR name, VARIANT* value) = 0;
    // Creates the attribute (as the last one) or changes its value in place.
    virtual HRESULT STDMETHODCALLTYPE setAttribute(BSTR name, VARIANT value) = 0;
    // Removing an absent attribute is no failure.
    virtual HRESULT STDMETHODCALLTYPE removeAttribute(BSTR name) = 0;
    virtual HRESULT STDMETHODCALLTYPE getAttributeNode(BSTR name, IXMLDOMAttribute** attribute) = 0;
    // replaced receives the attribute that had to make way, if there was one; the wrapper returns
    // it, and not the attribute that was set.
    virtual HRESULT STDMETHODCALLTYPE setAttributeNode(IXMLDOMAttribute* attribute, IXMLDOMAttribute** replaced) = 0;
    virtual HRESULT STDMETHODCALLTYPE removeAttributeNode(IXMLDOMAttribute* attribute, IXMLDOMAttribute** removed) = 0;
    virtual HRESULT STDMETHODCALLTYPE getElementsByTagName(BSTR tagName, IXMLDOMNodeList** result) = 0;

    _bstr_t GettagName();
    // An absent attribute does not raise: S_FALSE passes the check and the result has the type
    // VT_NULL. Test for that before using the value as text.
    _variant_t getAttribute(const _bstr_t& name);
    void setAttribute(const _bstr_t& name, const _variant_t& value);
    // Lets setAttribute(L"y", L"2") compile to the raising form; the raw method has the same
    // number of parameters, and its HRESULT would be easy to overlook.
    void setAttribute(const wchar_t* name, const _variant_t& value) { setAttribute(_bstr_t(name), value); }
    void removeAttribute(const _bstr_t& name);
    void removeAttribute(const wchar_t* name) { removeAttribute(_bstr_t(name)); }
    IXMLDOMAttributePtr getAttributeNode(const _bstr_t& name);
    IXMLDOMAttributePtr setAttributeNode(IXMLDOMAttribute* attribute);
    IXMLDOMAttributePtr removeAttributeNode(IXMLDOMAttribute* attribute);
    // The document interface has this method as well, but IXMLDOMNode does not, so a plain node
    // must first be queried for one of the two.
    IXMLDOMNodeListPtr getElementsByTagName(const _bstr_t& tagName);
};

// An attribute is a node too. Its value is therefore open through get_value here and through the
// inherited get_nodeValue, both of which use a VARIANT.
struct IXMLDOMAttribute : IXMLDOMNode {
    virtual HRESULT STDMETHODCALLTYPE get_name(BSTR* name) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_value(VARIANT* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_value(VARIANT value) = 0;

    _bstr_t Getname();
    _variant_t Getvalue();
    void Putvalue(const _variant_t& value);
};

// Common part of text, comments and CDATA sections. appendData has no raising wrapper, so whoever
// calls it must look at the HRESULT.
struct IXMLDOMCharacterData : IXMLDOMNode {
    virtual HRESULT STDMETHODCALLTYPE get_data(BSTR* data) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_data(BSTR data) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_length(LONG* length) = 0;
    virtual HRESULT STDMETHODCALLTYPE appendData(BSTR data) = 0;

    _bstr_t Getdata();
    void Putdata(const _bstr_t& data);
    LONG Getlength();
};

// These three add no methods but are types of their own, each with its own identifier, so
// QueryInterface can tell a comment from a text. As the CDATA interface derives from the text
// interface, a CDATA pointer can be passed where a text is expected.
struct IXMLDOMText : IXMLDOMCharacterData {};
struct IXMLDOMComment : IXMLDOMCharacterData {};
struct IXMLDOMCDATASection : IXMLDOMText {};

// Derived directly from IXMLDOMNode and not from IXMLDOMCharacterData, which is why it declares
// get_data and put_data itself. A pointer to it does not convert to the character data interface.
struct IXMLDOMProcessingInstruction : IXMLDOMNode {
    virtual HRESULT STDMETHODCALLTYPE get_target(BSTR* target) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_data(BSTR* data) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_data(BSTR data) = 0;

    _bstr_t Gettarget();
    _bstr_t Getdata();
    void Putdata(const _bstr_t& data);
};

// The interfaces also under the names of the original type library.
namespace MSXML2 {
using ::DOMDocument30;
using ::DOMNodeType;
using ::IXMLDOMAttribute;
using ::IXMLDOMAttributePtr;
using ::IXMLDOMCDATASection;
using ::IXMLDOMCDATASectionPtr;
using ::IXMLDOMCharacterData;
using ::IXMLDOMCharacterDataPtr;
using ::IXMLDOMComment;
using ::IXMLDOMCommentPtr;
using ::IXMLDOMDocument;
using ::IXMLDOMDocument2;
using ::IXMLDOMDocument2Ptr;
using ::IXMLDOMDocumentPtr;
using ::IXMLDOMElement;
using ::IXMLDOMElementPtr;
using ::IXMLDOMNamedNodeMap;
using ::IXMLDOMNamedNodeMapPtr;
using ::IXMLDOMNode;
using ::IXMLDOMNodeList;
using ::IXMLDOMNodeListPtr;
using ::IXMLDOMNodePtr;
using ::IXMLDOMParseError;
using ::IXMLDOMParseErrorPtr;
using ::IXMLDOMProcessingInstruction;
using ::IXMLDOMProcessingInstructionPtr;
using ::IXMLDOMSchemaCollection;
using ::IXMLDOMSchemaCollectionPtr;
using ::IXMLDOMText;
using ::IXMLDOMTextPtr;
using ::XMLSchemaCache30;
} // namespace MSXML2

// Raising wrappers ----------------------------------------------------------

namespace platform::xml_detail {

// Tests with FAILED and not for S_OK: S_FALSE is a success code, used for "nothing found" and "did
// not load", and passes without raising. Itf must be the interface whose method was called,
// because its identifier is used to look up the error description that the object left behind.
template <class Itf>
inline void Check(HRESULT hr, Itf* self)
{
    if (FAILED(hr))
        _com_issue_errorex(hr, self, uuidof<Itf>());
}

// The false makes the _bstr_t take over the string without copying it. A copy would leave the
// string from the raw call without an owner, and it would leak.
inline _bstr_t TakeBstr(BSTR s) { return _bstr_t(s, false); }

inline _variant_t TakeVariant(VARIANT& v)
{
    _variant_t result;
    // Attach moves the contents over and leaves v empty, so the caller has nothing to clear. This
    // is why v is taken by non-const reference.
    result.Attach(v);
    return result;
}

} // namespace platform::xml_detail

// Uses this, so it works only inside a member function, and names the helper from the global
// namespace, where the wrappers are defined. Commas in the raw call do no harm, since they stand
// within its parentheses.
#define ZEL_XML_CHECK(Itf, call) ::platform::xml_detail::Check<Itf>((call), this)
// A wrapper with one parameter whose raw call hands back an interface.
#define ZEL_XML_PTR_METHOD1(Itf, Name, Type, Raw, Param, arg) \
    inline Type Itf::Name(Param)                              \
    {                                                         \
        Type::Interface* p = nullptr;                         \
        ZEL_XML_CHECK(Itf, Raw(arg, &p));                     \
        return Type(p, false);                                \
    }
// For properties that are read as a number without an argument. The 0 is what the caller gets when
// the raw call succeeds without writing a value.
#define ZEL_XML_LONG_GETTER(Itf, Name, Raw)  \
    inline LONG Itf::Name()                  \
    {                                        \
        LONG n = 0;                          \
        ZEL_XML_CHECK(Itf, Raw(&n));         \
        return n;                            \
    }
// VariantInit has to come before the call: if the raw method succeeds without setting the value,
// the result is an empty variant and not whatever was on the stack.
#define ZEL_XML_VARIANT_GETTER(Itf, Name, Raw)               \
    inline _variant_t Itf::Name()                            \
    {                                                        \
        VARIANT v;                                           \
        VariantInit(&v);                                     \
        ZEL_XML_CHECK(Itf, Raw(&v));                         \
        return platform::xml_detail::TakeVariant(v);         \
    }
// Param is the full declaration of the wrapper's parameter, arg the expression passed to the raw
// call, for example "const _bstr_t& name" and "name.GetBSTR()". The raw method must take the
// argument first and the out variant last.
#define ZEL_XML_VARIANT_METHOD1(Itf, Name, Raw, Param, arg)  \
    inline _variant_t Itf::Name(Param)                       \
    {                                                        \
        VARIANT v;                                           \
        VariantInit(&v);                                     \
        ZEL_XML_CHECK(Itf, Raw(arg, &v));                    \
        return platform::xml_detail::TakeVariant(v);         \
    }

// IXMLDOMNode
inline _bstr_t IXMLDOMNode::GetnodeName()
{
    // Written out by hand because the macro for string getters is defined further down. The
    // pointer starts as null, so a call that succeeds without a string gives an empty _bstr_t.
    BSTR s = nullptr;
    ZEL_XML_CHECK(IXMLDOMNode, get_nodeName(&s));
    return platform::xml_detail::TakeBstr(s);
}
ZEL_XML_VARIANT_GETTER(IXMLDOMNode, GetnodeValue, get_nodeValue)
inline void IXMLDOMNode::PutnodeValue(const _variant_t& value) { ZEL_XML_CHECK(IXMLDOMNode, put_nodeValue(value)); }
inline DOMNodeType IXMLDOMNode::GetnodeType()
{
    // Starts from NODE_INVALID, so a success without a result cannot be mistaken for a real node
    // type.
    DOMNodeType t = NODE_INVALID;
    ZEL_XML_CHECK(IXMLDOMNode, get_nodeType(&t));
    return t;
}
// Type is the smart pointer class, and Type::Interface the interface it holds. The false makes it
// adopt the reference that the raw call already added; with another AddRef the object would never
// be freed. A null from a successful call becomes an empty pointer.
#define ZEL_XML_NODE_GETTER(Itf, Name, Type, Raw)  \
    inline Type Itf::Name()                          \
    {                                                \
        Type::Interface* p = nullptr;                \
        ZEL_XML_CHECK(Itf, Raw(&p));                 \
        return Type(p, false);                       \
    }
// The first line expands to IXMLDOMNode::GetparentNode, which calls get_parentNode(&p) and returns
// p in an IXMLDOMNodePtr. The macros produce whole function definitions, so no semicolon follows.
ZEL_XML_NODE_GETTER(IXMLDOMNode, GetparentNode, IXMLDOMNodePtr, get_parentNode)
ZEL_XML_NODE_GETTER(IXMLDOMNode, GetchildNodes, IXMLDOMNodeListPtr, get_childNodes)
ZEL_XML_NODE_GETTER(IXMLDOMNode, GetfirstChild, IXMLDOMNodePtr, get_firstChild)
ZEL_XML_NODE_GETTER(IXMLDOMNode, GetlastChild, IXMLDOMNodePtr, get_lastChild)
ZEL_XML_NODE_GETTER(IXMLDOMNode, GetpreviousSibling, IXMLDOMNodePtr, get_previousSibling)
ZEL_XML_NODE_GETTER(IXMLDOMNode, GetnextSibling, IXMLDOMNodePtr, get_nextSibling)
ZEL_XML_NODE_GETTER(IXMLDOMNode, Getattributes, IXMLDOMNamedNodeMapPtr, get_attributes)
ZEL_XML_NODE_GETTER(IXMLDOMNode, GetownerDocument, IXMLDOMDocumentPtr, get_ownerDocument)
inline IXMLDOMNodePtr IXMLDOMNode::insertBefore(IXMLDOMNode* newChild, const _variant_t& refChild)
{
    IXMLDOMNode* p = nullptr;
    // The third argument selects the raw method, so the wrapper does not call itself. The variant
    // is passed as its VARIANT base and keeps ownership of the reference node during the call.
    ZEL_XML_CHECK(IXMLDOMNode, insertBefore(newChild, static_cast<const VARIANT&>(refChild), &p));
    return IXMLDOMNodePtr(p, false);
}
inline IXMLDOMNodePtr IXMLDOMNode::insertBefore(IXMLDOMNode* newChild, IXMLDOMNode* refChild)
{
    // Stays VT_EMPTY when there is no reference node, which the raw method reads as a request to
    // append.
    VARIANT ref;
    VariantInit(&ref);
    if (refChild) {
        ref.vt = VT_DISPATCH;
        // The pointer is lent without AddRef, since the caller's reference outlasts the call. For
        // that reason ref must not be cleared afterwards: VariantClear would release a reference
        // that this function does not own.
        ref.pdispVal = refChild;
    }
    IXMLDOMNode* p = nullptr;
    ZEL_XML_CHECK(IXMLDOMNode, insertBefore(newChild, ref, &p));
    return IXMLDOMNodePtr(p, false);
}
inline IXMLDOMNodePtr IXMLDOMNode::replaceChild(IXMLDOMNode* newChild, IXMLDOMNode* oldChild)
{
    // Two parameters do not fit the macro for one, so the body is written out. The node returned
    // is the old child, now out of the tree.
    IXMLDOMNode* p = nullptr;
    ZEL_XML_CHECK(IXMLDOMNode, replaceChild(newChild, oldChild, &p));
    return IXMLDOMNodePtr(p, false);
}
// Wrapper and raw method have the same name here. Inside the macro the call has &p as a second
// argument, which only the raw method accepts, so there is no recursion.
ZEL_XML_PTR_METHOD1(IXMLDOMNode, removeChild, IXMLDOMNodePtr, removeChild, IXMLDOMNode* child, child)
ZEL_XML_PTR_METHOD1(IXMLDOMNode, appendChild, IXMLDOMNodePtr, appendChild, IXMLDOMNode* newChild, newChild)
inline VARIANT_BOOL IXMLDOMNode::hasChildNodes()
{
    // The value starts as false, which is what a success without a result would give.
    VARIANT_BOOL b = VARIANT_FALSE;
    ZEL_XML_CHECK(IXMLDOMNode, hasChildNodes(&b));
    return b;
}
ZEL_XML_PTR_METHOD1(IXMLDOMNode, cloneNode, IXMLDOMNodePtr, cloneNode, VARIANT_BOOL deep, deep)
#define ZEL_XML_BSTR_GETTER(Itf, Name, Raw)                  \
    inline _bstr_t Itf::Name()                               \
    {                                                        \
        BSTR s = nullptr;                                    \
        ZEL_XML_CHECK(Itf, Raw(&s));                         \
        return platform::xml_detail::TakeBstr(s);            \
    }
ZEL_XML_BSTR_GETTER(IXMLDOMNode, GetnodeTypeString, get_nodeTypeString)
ZEL_XML_BSTR_GETTER(IXMLDOMNode, Gettext, get_text)
ZEL_XML_BSTR_GETTER(IXMLDOMNode, Getxml, get_xml)
ZEL_XML_BSTR_GETTER(IXMLDOMNode, GetnamespaceURI, get_namespaceURI)
ZEL_XML_BSTR_GETTER(IXMLDOMNode, Getprefix, get_prefix)
ZEL_XML_BSTR_GETTER(IXMLDOMNode, GetbaseName, get_baseName)
inline void IXMLDOMNode::Puttext(const _bstr_t& text) { ZEL_XML_CHECK(IXMLDOMNode, put_text(text.GetBSTR())); }
// GetBSTR lends the string, and query stays its owner. When selectSingleNode matches nothing, the
// raw call gives S_FALSE and a null node, so the wrapper returns an empty pointer; using that
// without a test raises E_POINTER.
ZEL_XML_PTR_METHOD1(IXMLDOMNode, selectNodes, IXMLDOMNodeListPtr, selectNodes, const _bstr_t& query, query.GetBSTR())
ZEL_XML_PTR_METHOD1(IXMLDOMNode, selectSingleNode, IXMLDOMNodePtr, selectSingleNode, const _bstr_t& query, query.GetBSTR())
inline void IXMLDOMNode::transformNodeToObject(IXMLDOMNode* stylesheet, const _variant_t& outputObject)
{
    // The raw call takes the same number of arguments, but the cast to VARIANT makes its second
    // one an exact match, so the raw method is chosen over this wrapper.
    ZEL_XML_CHECK(IXMLDOMNode, transformNodeToObject(stylesheet, static_cast<const VARIANT&>(outputObject)));
}

// IXMLDOMNodeList
ZEL_XML_PTR_METHOD1(IXMLDOMNodeList, Getitem, IXMLDOMNodePtr, get_item, LONG index, index)
ZEL_XML_LONG_GETTER(IXMLDOMNodeList, Getlength, get_length)
ZEL_XML_NODE_GETTER(IXMLDOMNodeList, nextNode, IXMLDOMNodePtr, nextNode)

// IXMLDOMNamedNodeMap
ZEL_XML_PTR_METHOD1(IXMLDOMNamedNodeMap, getNamedItem, IXMLDOMNodePtr, getNamedItem, const _bstr_t& name, name.GetBSTR())
ZEL_XML_PTR_METHOD1(IXMLDOMNamedNodeMap, setNamedItem, IXMLDOMNodePtr, setNamedItem, IXMLDOMNode* item, item)
ZEL_XML_PTR_METHOD1(IXMLDOMNamedNodeMap, removeNamedItem, IXMLDOMNodePtr, removeNamedItem, const _bstr_t& name, name.GetBSTR())
ZEL_XML_PTR_METHOD1(IXMLDOMNamedNodeMap, Getitem, IXMLDOMNodePtr, get_item, LONG index, index)
ZEL_XML_LONG_GETTER(IXMLDOMNamedNodeMap, Getlength, get_length)
ZEL_XML_NODE_GETTER(IXMLDOMNamedNodeMap, nextNode, IXMLDOMNodePtr, nextNode)

// IXMLDOMParseError
ZEL_XML_LONG_GETTER(IXMLDOMParseError, GeterrorCode, get_errorCode)
ZEL_XML_BSTR_GETTER(IXMLDOMParseError, Geturl, get_url)
ZEL_XML_BSTR_GETTER(IXMLDOMParseError, Getreason, get_reason)
ZEL_XML_BSTR_GETTER(IXMLDOMParseError, GetsrcText, get_srcText)
ZEL_XML_LONG_GETTER(IXMLDOMParseError, Getline, get_line)
ZEL_XML_LONG_GETTER(IXMLDOMParseError, Getlinepos, get_linepos)
ZEL_XML_LONG_GETTER(IXMLDOMParseError, Getfilepos, get_filepos)

// IXMLDOMSchemaCollection
inline void IXMLDOMSchemaCollection::add(const _bstr_t& namespaceURI, const _variant_t& schema)
{
    // The cast is needed to reach the raw method. With a _variant_t as second argument the call
    // would be ambiguous: the raw method fits the BSTR better, the overload for wide literals fits
    // the variant better.
    ZEL_XML_CHECK(IXMLDOMSchemaCollection, add(namespaceURI.GetBSTR(), static_cast<const VARIANT&>(schema)));
}
// A URI that the collection does not hold gives an empty pointer and no error, because S_FALSE
// passes the check.
ZEL_XML_PTR_METHOD1(IXMLDOMSchemaCollection, get, IXMLDOMNodePtr, get, const _bstr_t& namespaceURI, namespaceURI.GetBSTR())
inline void IXMLDOMSchemaCollection::remove(const _bstr_t& namespaceURI)
{
    // GetBSTR yields a writable wchar_t pointer, which matches the raw method exactly. A const
    // pointer would select the literal overload and lead back here.
    ZEL_XML_CHECK(IXMLDOMSchemaCollection, remove(namespaceURI.GetBSTR()));
}
ZEL_XML_LONG_GETTER(IXMLDOMSchemaCollection, Getlength, get_length)
inline _bstr_t IXMLDOMSchemaCollection::GetnamespaceURI(LONG index)
{
    // The body of a string getter with an index in front, which the macro for getters cannot
    // express.
    BSTR s = nullptr;
    ZEL_XML_CHECK(IXMLDOMSchemaCollection, get_namespaceURI(index, &s));
    return platform::xml_detail::TakeBstr(s);
}

// IXMLDOMDocument
ZEL_XML_NODE_GETTER(IXMLDOMDocument, GetdocumentElement, IXMLDOMElementPtr, get_documentElement)
inline void IXMLDOMDocument::PutRefdocumentElement(IXMLDOMElement* element)
{
    ZEL_XML_CHECK(IXMLDOMDocument, putref_documentElement(element));
}
// Covers the document methods that take one string and return an interface, with the wrapper named
// like the raw method. getElementsByTagName fits this shape too, although it creates no node.
#define ZEL_XML_CREATE1(Name, Type) ZEL_XML_PTR_METHOD1(IXMLDOMDocument, Name, Type, Name, const _bstr_t& text, text.GetBSTR())
ZEL_XML_CREATE1(createElement, IXMLDOMElementPtr)
ZEL_XML_CREATE1(createTextNode, IXMLDOMTextPtr)
ZEL_XML_CREATE1(createComment, IXMLDOMCommentPtr)
ZEL_XML_CREATE1(createCDATASection, IXMLDOMCDATASectionPtr)
ZEL_XML_CREATE1(createAttribute, IXMLDOMAttributePtr)
ZEL_XML_CREATE1(getElementsByTagName, IXMLDOMNodeListPtr)
inline IXMLDOMProcessingInstructionPtr IXMLDOMDocument::createProcessingInstruction(const _bstr_t& target, const _bstr_t& data)
{
    // The raw method has a third parameter for the result, which tells it apart from this wrapper
    // with two.
    IXMLDOMProcessingInstruction* p = nullptr;
    ZEL_XML_CHECK(IXMLDOMDocument, createProcessingInstruction(target.GetBSTR(), data.GetBSTR(), &p));
    return IXMLDOMProcessingInstructionPtr(p, false);
}
inline IXMLDOMNodePtr IXMLDOMDocument::createNode(const _variant_t& type, const _bstr_t& name, const _bstr_t& namespaceURI)
{
    IXMLDOMNode* p = nullptr;
    // The type is handed on unchanged, so both forms work: NODE_ELEMENT as a number or the name
    // "element" as a string.
    ZEL_XML_CHECK(IXMLDOMDocument, createNode(static_cast<const VARIANT&>(type), name.GetBSTR(), namespaceURI.GetBSTR(), &p));
    return IXMLDOMNodePtr(p, false);
}
inline VARIANT_BOOL IXMLDOMDocument::load(const _variant_t& source)
{
    // The raw call sets this to false together with S_FALSE when the source does not load.
    // Starting from false keeps a success without a value from looking like a loaded document.
    VARIANT_BOOL ok = VARIANT_FALSE;
    ZEL_XML_CHECK(IXMLDOMDocument, load(static_cast<const VARIANT&>(source), &ok));
    return ok;
}
ZEL_XML_NODE_GETTER(IXMLDOMDocument, GetparseError, IXMLDOMParseErrorPtr, get_parseError)
ZEL_XML_BSTR_GETTER(IXMLDOMDocument, Geturl, get_url)
inline VARIANT_BOOL IXMLDOMDocument::loadXML(const _bstr_t& xml)
{
    // Malformed text ends here as VARIANT_FALSE without an exception, as with load; the details
    // are then in GetparseError.
    VARIANT_BOOL ok = VARIANT_FALSE;
    ZEL_XML_CHECK(IXMLDOMDocument, loadXML(xml.GetBSTR(), &ok));
    return ok;
}
// Builds four names from one by token pasting: async gives Getasync and Putasync for the wrappers,
// get_async and put_async for the raw methods. A property can use it only if both raw methods
// exist under these names.
#define ZEL_XML_BOOL_PROPERTY(Itf, Prop)                                  \
    inline VARIANT_BOOL Itf::Get##Prop()                                  \
    {                                                                     \
        VARIANT_BOOL b = VARIANT_FALSE;                                   \
        ZEL_XML_CHECK(Itf, get_##Prop(&b));                               \
        return b;                                                         \
    }                                                                     \
    inline void Itf::Put##Prop(VARIANT_BOOL value) { ZEL_XML_CHECK(Itf, put_##Prop(value)); }
ZEL_XML_BOOL_PROPERTY(IXMLDOMDocument, async)
ZEL_XML_BOOL_PROPERTY(IXMLDOMDocument, validateOnParse)
ZEL_XML_BOOL_PROPERTY(IXMLDOMDocument, resolveExternals)
ZEL_XML_BOOL_PROPERTY(IXMLDOMDocument, preserveWhiteSpace)

// IXMLDOMDocument2
ZEL_XML_NODE_GETTER(IXMLDOMDocument2, Getnamespaces, IXMLDOMSchemaCollectionPtr, get_namespaces)
ZEL_XML_VARIANT_GETTER(IXMLDOMDocument2, Getschemas, get_schemas)
inline void IXMLDOMDocument2::PutRefschemas(const _variant_t& schemas)
{
    ZEL_XML_CHECK(IXMLDOMDocument2, putref_schemas(static_cast<const VARIANT&>(schemas)));
}
// Not a property, but the shape is the same: no argument in the wrapper, one out parameter in the
// raw method, and the different count keeps the two apart.
ZEL_XML_NODE_GETTER(IXMLDOMDocument2, validate, IXMLDOMParseErrorPtr, validate)
inline void IXMLDOMDocument2::setProperty(const _bstr_t& name, const _variant_t& value)
{
    // The cast picks the raw method among the three overloads with two parameters, for the reason
    // given at IXMLDOMSchemaCollection::add.
    ZEL_XML_CHECK(IXMLDOMDocument2, setProperty(name.GetBSTR(), static_cast<const VARIANT&>(value)));
}
// The variant may hold text or another type, depending on the property, so the caller converts it.
ZEL_XML_VARIANT_METHOD1(IXMLDOMDocument2, getProperty, getProperty, const _bstr_t& name, name.GetBSTR())

// IXMLDOMElement
ZEL_XML_BSTR_GETTER(IXMLDOMElement, GettagName, get_tagName)
ZEL_XML_VARIANT_METHOD1(IXMLDOMElement, getAttribute, getAttribute, const _bstr_t& name, name.GetBSTR())
inline void IXMLDOMElement::setAttribute(const _bstr_t& name, const _variant_t& value)
{
    // Here as well the cast to VARIANT decides for the raw method; without it the compiler could
    // not choose between that and the overload for wide literals.
    ZEL_XML_CHECK(IXMLDOMElement, setAttribute(name.GetBSTR(), static_cast<const VARIANT&>(value)));
}
// Removing an attribute that the element does not have raises nothing, as the raw method treats it
// as a success.
inline void IXMLDOMElement::removeAttribute(const _bstr_t& name) { ZEL_XML_CHECK(IXMLDOMElement, removeAttribute(name.GetBSTR())); }
// These return the smart pointer even where the caller has no use for the node, as with
// setAttributeNode; dropping the result releases the reference.
ZEL_XML_PTR_METHOD1(IXMLDOMElement, getAttributeNode, IXMLDOMAttributePtr, getAttributeNode, const _bstr_t& name, name.GetBSTR())
ZEL_XML_PTR_METHOD1(IXMLDOMElement, setAttributeNode, IXMLDOMAttributePtr, setAttributeNode, IXMLDOMAttribute* attribute, attribute)
ZEL_XML_PTR_METHOD1(IXMLDOMElement, removeAttributeNode, IXMLDOMAttributePtr, removeAttributeNode, IXMLDOMAttribute* attribute, attribute)
ZEL_XML_PTR_METHOD1(IXMLDOMElement, getElementsByTagName, IXMLDOMNodeListPtr, getElementsByTagName, const _bstr_t& tagName, tagName.GetBSTR())

// IXMLDOMAttribute
ZEL_XML_BSTR_GETTER(IXMLDOMAttribute, Getname, get_name)
ZEL_XML_VARIANT_GETTER(IXMLDOMAttribute, Getvalue, get_value)
inline void IXMLDOMAttribute::Putvalue(const _variant_t& value) { ZEL_XML_CHECK(IXMLDOMAttribute, put_value(value)); }

// IXMLDOMCharacterData
ZEL_XML_BSTR_GETTER(IXMLDOMCharacterData, Getdata, get_data)
inline void IXMLDOMCharacterData::Putdata(const _bstr_t& data) { ZEL_XML_CHECK(IXMLDOMCharacterData, put_data(data.GetBSTR())); }
ZEL_XML_LONG_GETTER(IXMLDOMCharacterData, Getlength, get_length)

// IXMLDOMProcessingInstruction
ZEL_XML_BSTR_GETTER(IXMLDOMProcessingInstruction, Gettarget, get_target)
ZEL_XML_BSTR_GETTER(IXMLDOMProcessingInstruction, Getdata, get_data)
inline void IXMLDOMProcessingInstruction::Putdata(const _bstr_t& data)
{
    // Has its own put_data, so the check names this interface and not IXMLDOMCharacterData.
    ZEL_XML_CHECK(IXMLDOMProcessingInstruction, put_data(data.GetBSTR()));
}

#undef ZEL_XML_NODE_GETTER
#undef ZEL_XML_BSTR_GETTER
#undef ZEL_XML_LONG_GETTER
#undef ZEL_XML_PTR_METHOD1
#undef ZEL_XML_VARIANT_GETTER
#undef ZEL_XML_VARIANT_METHOD1
#undef ZEL_XML_CREATE1
#undef ZEL_XML_BOOL_PROPERTY
#undef ZEL_XML_CHECK
