// Tree behaviour of the DOM: node identity and lifetime, edits, attributes,
// copies, names and texts, and the `xml` text.
#include "xmltestutil.h"

#include "platform/base/xmltext.h"

using namespace xmltest;

namespace {

// Turns a raised _com_error into its HRESULT, so that a refusal can be compared like a return
// value. The result of the call itself is dropped: S_OK says only that nothing was raised, and an
// exception of another type passes through and fails the test.
HRESULT ErrorOf(auto&& call)
{
    try {
        call();
    } catch (const _com_error& e) {
        return e.Error();
    }
    return S_OK;
}

} // namespace

TEST(XmlDom, WrapperShapeOfTheCallers)
{
    IXMLDOMDocument2Ptr doc;
    ASSERT_EQ(doc.CreateInstance(L"Msxml2.DOMDocument.3.0"), S_OK);
    ASSERT_EQ(doc->loadXML(L"<FDT><a x='1'/></FDT>"), VARIANT_TRUE);
    IXMLDOMElementPtr a = doc->selectSingleNode(L"//a");
    ASSERT_TRUE(a);
    EXPECT_EQ(_bstr_t(a->getAttribute(L"x")), _bstr_t(L"1"));
    // A missing attribute comes back as a null variant, not as an error and not as an empty text,
    // so a caller that must tell "absent" from "empty" has to look at vt before it converts.
    EXPECT_EQ(a->getAttribute(L"missing").vt, VT_NULL);
    // The node gets a prefix and a URI but no xmlns attribute. The declaration in the text below
    // is added by the serialiser, because nothing above the element declares fdt.
    IXMLDOMNodePtr b = doc->createNode(NODE_ELEMENT, L"fdt:b", L"x-schema:FDTDataTypesSchema.xml");
    a->appendChild(b);
    // The text of a whole document ends with a line break (\r\n); the text of a single node, as in
    // the tests below, does not.
    EXPECT_EQ(Utf8(doc->Getxml()), "<FDT><a x=\"1\"><fdt:b xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\"/></a></FDT>\r\n");

    // An empty smart pointer and a failing call raise.
    IXMLDOMNodePtr none;
    // E_POINTER comes from the empty smart pointer, before a node is reached. The two E_FAIL below
    // come from the document and the element: "#comment" is not an XML name, and an element has no
    // value to set.
    EXPECT_EQ(ErrorOf([&] { none->Getxml(); }), E_POINTER);
    EXPECT_EQ(ErrorOf([&] { doc->createElement(L"#comment"); }), E_FAIL);
    EXPECT_EQ(ErrorOf([&] { a->PutnodeValue(L"x"); }), E_FAIL);
}

TEST(XmlDom, OneObjectPerNodeAndNodesKeepTheirDocumentAlive)
{
    // Declared outside the block so that they outlive the local document pointer, which is what
    // the second half of the test rests on.
    IXMLDOMNodePtr removed;
    IXMLDOMNodePtr child;
    {
        IXMLDOMDocument2Ptr doc = Load(L"<r><a><b>t</b></a><c/></r>");
        IXMLDOMNodePtr a1 = doc->selectSingleNode(L"//a");
        IXMLDOMNodePtr a2 = doc->GetdocumentElement()->GetfirstChild();
        // Two different routes to one node, a selection and a walk, must end at the same interface
        // pointer, not at two wrappers around the node. The comparisons with == in this test build
        // on that identity.
        EXPECT_EQ(a1.GetInterfacePtr(), a2.GetInterfacePtr());
        EXPECT_TRUE(a1 == a2);
        EXPECT_TRUE(a1->GetownerDocument() == doc);
        EXPECT_TRUE(a1->GetparentNode() == doc->GetdocumentElement());
        EXPECT_TRUE(doc->GetdocumentElement()->GetparentNode() == doc);

        removed = doc->GetdocumentElement()->removeChild(a1);
        // Fetched only after the removal: the removed node keeps its subtree, and the subtree can
        // still be walked from it.
        child = removed->GetfirstChild();
        EXPECT_FALSE(removed->GetparentNode());
        EXPECT_EQ(Utf8(doc->Getxml()), "<r><c/></r>\r\n");
        // A reload replaces the content; the removed node lives on.
        EXPECT_EQ(doc->loadXML(L"<other/>"), VARIANT_TRUE);
    }
    // The document pointer has gone with the block, and the content has been reloaded before that.
    // What is left of <a> is reached through the node pointers alone, and they also keep the owner
    // document alive, as the next line shows.
    EXPECT_EQ(Utf8(removed->Getxml()), "<a><b>t</b></a>");
    EXPECT_EQ(Utf8(removed->GetownerDocument()->Getxml()), "<other/>\r\n");
    EXPECT_TRUE(child->GetparentNode() == removed);
    // A removed node can go back into the tree.
    removed->GetownerDocument()->GetdocumentElement()->appendChild(child);
    // The child was still below the removed node when it was appended, so appending also takes it
    // out of its old place; no removeChild is needed first. The following line checks the old
    // parent for that.
    EXPECT_EQ(Utf8(child->GetownerDocument()->Getxml()), "<other><b>t</b></other>\r\n");
    EXPECT_FALSE(removed->hasChildNodes());
}

TEST(XmlDom, EditsKeepTheTreeConsistentAndRefuseWhatCannotBe)
{
    IXMLDOMDocument2Ptr doc = Load(L"<r><A/><!--c--><B/><D/></r>");
    IXMLDOMElementPtr root = doc->GetdocumentElement();
    IXMLDOMNodePtr d = doc->selectSingleNode(L"//D");
    IXMLDOMNodePtr a = doc->selectSingleNode(L"//A");

    // Insert before a node, at the front, and at the end (null reference).
    root->insertBefore(doc->createElement(L"C"), d);
    // The expected order follows from the three inserts: C goes before D, "first" before A, which
    // led the list until then, and "last" behind D.
    root->insertBefore(doc->createElement(L"first"), root->GetfirstChild());
    root->insertBefore(doc->createElement(L"last"), static_cast<IXMLDOMNode*>(nullptr));
    EXPECT_EQ(Utf8(root->Getxml()), "<r><first/><A/><!--c--><B/><C/><D/><last/></r>");

    // Moving a node within the tree, and replacing.
    root->appendChild(a);
    // replaceChild hands back the node that was replaced. From here on d has no parent but is
    // still a valid object, and the refusals below use it as a reference that is not a child.
    IXMLDOMNodePtr old = root->replaceChild(doc->createTextNode(L"x<y"), d);
    EXPECT_TRUE(old == d);
    EXPECT_EQ(Utf8(root->Getxml()), "<r><first/><!--c--><B/><C/>x&lt;y<last/><A/></r>");
    // The seven are first, the comment, B, C, the text, last and A: comments and texts count as
    // children just like elements.
    EXPECT_EQ(root->GetchildNodes()->Getlength(), 7);

    // Two kinds of refusal are told apart here: E_FAIL for a tree that may not exist (a cycle, a
    // second root, text beside the root, an attribute as a child), and E_INVALIDARG for a node
    // that was named as a child of root and is not one.
    EXPECT_EQ(ErrorOf([&] { a->appendChild(root); }), E_FAIL);             // below itself
    EXPECT_EQ(ErrorOf([&] { doc->appendChild(doc->createElement(L"second")); }), E_FAIL); // second root
    EXPECT_EQ(ErrorOf([&] { doc->appendChild(doc->createTextNode(L"t")); }), E_FAIL);
    EXPECT_EQ(ErrorOf([&] { root->removeChild(d); }), E_INVALIDARG);       // not a child any more
    // The reference has to be checked before the node is moved: a is already a child of root, and
    // an insert that detached it first would lose it on the failure. The text compared below shows
    // <A/> still in its place.
    EXPECT_EQ(ErrorOf([&] { root->insertBefore(a, d); }), E_INVALIDARG);
    EXPECT_EQ(ErrorOf([&] { root->appendChild(doc->createAttribute(L"x")); }), E_FAIL);
    EXPECT_EQ(Utf8(root->Getxml()), "<r><first/><!--c--><B/><C/>x&lt;y<last/><A/></r>");

    // The document element can be replaced as a whole.
    IXMLDOMElementPtr other = doc->createElement(L"other");
    // Unlike appendChild, which refuses a second root above, this puts the new element in place of
    // the old root, so no removal has to come first.
    doc->PutRefdocumentElement(other);
    EXPECT_EQ(Utf8(doc->Getxml()), "<other/>\r\n");
}

TEST(XmlDom, NodesMoveBetweenDocuments)
{
    IXMLDOMDocument2Ptr target = Load(L"<FDT xmlns='x-schema:DTMParameterSchema.xml'><DtmDevice/></FDT>");
    IXMLDOMNodePtr bus;
    {
        IXMLDOMDocument2Ptr source = Load(
            L"<BusInformation xmlns='x-schema:DTMParameterSchema.xml'><UserDefinedBus>"
            L"<mb:ModbusSerial slaveAddress='247' xmlns:mb='x-schema:#inlineSchema'/></UserDefinedBus></BusInformation>");
        // The deep copy has no parent and belongs to the source document, whose pointer ends with
        // this block. The copy must stay usable until it is appended to the target.
        bus = source->selectSingleNode(L"//BusInformation")->cloneNode(VARIANT_TRUE);
    }
    // The path has no prefix although the element is in the default namespace of the root, and it
    // must still find it: the result is used below without a check.
    IXMLDOMNodePtr device = target->selectSingleNode(L"//DtmDevice");
    // There is no import step: appending a node of another document adopts it, so its owner
    // becomes the target.
    device->appendChild(bus);
    EXPECT_TRUE(bus->GetownerDocument() == target);
    // The declarations stand before the other attributes, though the source wrote slaveAddress
    // ahead of xmlns:mb. BusInformation repeats the xmlns of its surroundings because the element
    // carries that declaration as an attribute of its own.
    EXPECT_EQ(Utf8(target->Getxml()),
              "<FDT xmlns=\"x-schema:DTMParameterSchema.xml\"><DtmDevice><BusInformation xmlns=\"x-schema:DTMParameterSchema.xml\"><UserDefinedBus>"
              "<mb:ModbusSerial xmlns:mb=\"x-schema:#inlineSchema\" slaveAddress=\"247\"/></UserDefinedBus></BusInformation>"
              "</DtmDevice></FDT>\r\n");
    target->setProperty(L"SelectionNamespaces", L"xmlns:dtmPara='x-schema:DTMParameterSchema.xml'");
    // The property was set to bind dtmPara alone, yet the path also uses mb. That prefix is
    // declared on the moved element in the document, and the selection has to resolve it as well.
    EXPECT_EQ(Describe(target->selectSingleNode(L"//dtmPara:BusInformation/dtmPara:UserDefinedBus/mb:ModbusSerial/@slaveAddress")),
              "@slaveAddress=247");

    // A node moved out of a document that then goes away keeps working,
    // together with the objects held below it.
    IXMLDOMNodePtr moved, inner, declaration;
    {
        IXMLDOMDocument2Ptr source = Load(L"<s xmlns:p='urn:p'><p:m p:a='1'><p:i/></p:m></s>");
        moved = source->selectSingleNode(L"//p:m");
        inner = source->selectSingleNode(L"//p:i");
        // This is an attribute of <s>, which is not moved. Its object therefore stays with the
        // source document and is read again after the last local pointer to that document has
        // gone.
        declaration = source->GetdocumentElement()->Getattributes()->getNamedItem(L"xmlns:p");
        target->GetdocumentElement()->appendChild(moved);
    }
    // Only the parent was passed to appendChild. An object fetched earlier for a node below it
    // must follow into the new document and keep its identity, or a caller would hold a pointer
    // with the wrong owner.
    EXPECT_TRUE(inner->GetownerDocument() == target);
    EXPECT_TRUE(inner->GetparentNode() == moved);
    // The prefix was declared on <s> and not on the moved element, so the serialiser has to supply
    // the declaration here.
    EXPECT_EQ(Utf8(moved->Getxml()), "<p:m xmlns:p=\"urn:p\" p:a=\"1\"><p:i/></p:m>");
    EXPECT_EQ(Utf8(declaration->Getxml()), "xmlns:p=\"urn:p\"");
    // A declaration taken off one element can be put on another.
    IXMLDOMElementPtr holder = target->createElement(L"holder");
    target->GetdocumentElement()->appendChild(holder);
    // The node has to come off its element before it goes to another one; an attribute still in
    // use is refused, as the next test shows for setAttributeNode.
    IXMLDOMNodePtr taken = target->selectSingleNode(L"//DtmDevice/BusInformation")->Getattributes()->removeNamedItem(L"xmlns");
    holder->Getattributes()->setNamedItem(taken);
    EXPECT_EQ(Utf8(holder->Getxml()), "<holder xmlns=\"x-schema:DTMParameterSchema.xml\"/>");
    // The removed node itself now sits on the holder, not a copy of it, so a change made through
    // the old pointer shows in the text of the element.
    taken->Puttext(L"urn:changed");
    EXPECT_EQ(Utf8(holder->Getxml()), "<holder xmlns=\"urn:changed\"/>");
}

TEST(XmlDom, SetAttributeCreatesInOrderAndChangesInPlace)
{
    IXMLDOMDocument2Ptr doc = NewDocument();
    IXMLDOMElementPtr e = doc->createElement(L"ControlData");
    doc->appendChild(e);
    e->setAttribute(L"tag", L"t");
    e->setAttribute(L"value", 5L);
    e->setAttribute(L"unit", L"\"mm\" & <more>");
    // Numbers are stored as their text: 5L reads as "5" and -12 as "-12".
    e->setAttribute(L"width", -12);
    // The second value for an existing name replaces the first without moving it: value stays
    // between tag and unit.
    e->setAttribute(L"value", L"6");
    // Removing an attribute that is not there is no error; a raise here would end the test.
    e->removeAttribute(L"absent");
    // In an attribute the serialiser escapes the double quote, & and <, and leaves > as it is.
    EXPECT_EQ(Utf8(e->Getxml()), "<ControlData tag=\"t\" value=\"6\" unit=\"&quot;mm&quot; &amp; &lt;more>\" width=\"-12\"/>");
    e->removeAttribute(L"tag");
    EXPECT_EQ(Utf8(e->Getxml()), "<ControlData value=\"6\" unit=\"&quot;mm&quot; &amp; &lt;more>\" width=\"-12\"/>");

    // Attribute nodes: createAttribute + setNamedItem appends; replacing keeps the place.
    IXMLDOMNamedNodeMapPtr attrs = e->Getattributes();
    IXMLDOMAttributePtr added = doc->createAttribute(L"enabled");
    added->PutnodeValue(L"1");
    attrs->setNamedItem(added);
    IXMLDOMAttributePtr unit = doc->createAttribute(L"unit");
    unit->Putvalue(L"s");
    // Returns the attribute node that was displaced. It keeps its old value, which reads back
    // unescaped on the next line.
    IXMLDOMAttributePtr replaced = e->setAttributeNode(unit);
    EXPECT_EQ(Utf8(replaced->Gettext()), "\"mm\" & <more>");
    // unit keeps its old place between value and width, while enabled, a new name, goes to the
    // end.
    EXPECT_EQ(Utf8(e->Getxml()), "<ControlData value=\"6\" unit=\"s\" width=\"-12\" enabled=\"1\"/>");
    // The map was fetched before the edits and follows them: value, unit, width and enabled make
    // four, and three remain once value is removed.
    EXPECT_EQ(attrs->Getlength(), 4);
    EXPECT_EQ(Utf8(attrs->getNamedItem(L"width")->Gettext()), "-12");
    EXPECT_FALSE(attrs->getNamedItem(L"nothing"));
    IXMLDOMNodePtr gone = attrs->removeNamedItem(L"value");
    EXPECT_EQ(Utf8(gone->Gettext()), "6");
    EXPECT_EQ(attrs->Getlength(), 3);
    // The attribute still belongs to e, and an attribute node can sit on one element at a time.
    // Accepting it would put one object on two elements.
    EXPECT_EQ(ErrorOf([&] { doc->createElement(L"x")->setAttributeNode(unit); }), E_FAIL); // in use elsewhere
}

TEST(XmlDom, NamespaceDeclarationsAreAttributes)
{
    IXMLDOMDocument2Ptr doc = Load(L"<FDT xmlns='x-schema:A.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml' fdt:tag='T' plain='p'/>");
    IXMLDOMElementPtr root = doc->GetdocumentElement();
    IXMLDOMNamedNodeMapPtr attrs = root->Getattributes();
    ASSERT_EQ(attrs->Getlength(), 4);
    std::string listed;
    // The map is its own enumerator: nextNode moves a position kept in the map and gives an empty
    // pointer at the end, which stops the loop.
    for (IXMLDOMNodePtr a = attrs->nextNode(); a; a = attrs->nextNode())
        listed += Utf8(a->GetnodeName()) + "|" + Utf8(a->GetbaseName()) + "|" + Utf8(a->Getprefix()) + "|" + Utf8(a->GetnamespaceURI()) + " ";
    // The fields are name, base name, prefix and namespace. The default declaration has xmlns as
    // its base name and no prefix, a prefixed one has xmlns as its prefix, and neither reports a
    // namespace; nor does plain, since an attribute without a prefix takes none from the default.
    EXPECT_EQ(listed, "xmlns|xmlns|| xmlns:fdt|fdt|xmlns| fdt:tag|tag|fdt|x-schema:FDTDataTypesSchema.xml plain|plain|| ");
    EXPECT_EQ(_bstr_t(root->getAttribute(L"xmlns:fdt")), _bstr_t(L"x-schema:FDTDataTypesSchema.xml"));

    // A copy made attribute by attribute, declarations included, reads the same.
    IXMLDOMNodePtr copy = doc->createNode(NODE_ELEMENT, L"FDT", L"x-schema:A.xml");
    for (LONG i = 0; i < attrs->Getlength(); ++i) {
        // The attribute is created from its qualified name alone, without a URI. In this document
        // the declarations come first in the map, so xmlns:fdt already stands on the copy when
        // fdt:tag is added.
        IXMLDOMAttributePtr a = doc->createAttribute(attrs->Getitem(i)->GetnodeName());
        a->PutnodeValue(attrs->Getitem(i)->GetnodeValue());
        copy->Getattributes()->setNamedItem(a);
    }
    EXPECT_EQ(Utf8(copy->Getxml()), Utf8(root->Getxml()));
    doc->setProperty(L"SelectionNamespaces", L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'");
    // The path goes by namespace, so a match proves that the copied fdt:tag is bound to the URI
    // and does not merely look alike in the text. The property set on the document also serves the
    // copy, which has no parent.
    EXPECT_EQ(Describe(copy->selectSingleNode(L"@fdt:tag")), "@fdt:tag=T");

    // Removing a declaration leaves the nodes in their namespace.
    root->removeAttribute(L"xmlns:fdt");
    // The text is the same as before the removal: fdt:tag is still in its namespace and needs the
    // prefix, so the serialiser writes the declaration again.
    EXPECT_EQ(Utf8(root->Getxml()), "<FDT xmlns=\"x-schema:A.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\" fdt:tag=\"T\" plain=\"p\"/>");
}

TEST(XmlDom, NamesTypesValuesAndTexts)
{
    IXMLDOMDocument2Ptr doc = Load(L"<?xml version='1.0' encoding='UTF-8'?><fdt:r xmlns:fdt='urn:f'>  lead <b> in </b><!--note-->"
                                   L"<![CDATA[<raw>]]><?pi data?>tail  </fdt:r>");
    IXMLDOMNodeListPtr top = doc->GetchildNodes();
    // The XML declaration counts as a top-level node next to the root element, and it is reported
    // as a processing instruction named "xml".
    ASSERT_EQ(top->Getlength(), 2);
    IXMLDOMNodePtr decl = top->Getitem(0);
    EXPECT_EQ(decl->GetnodeType(), NODE_PROCESSING_INSTRUCTION);
    EXPECT_EQ(Utf8(decl->GetnodeName()), "xml");
    // The encoding of the loaded declaration is left out of the text, and the quotes become double
    // ones.
    EXPECT_EQ(Utf8(decl->Getxml()), "<?xml version=\"1.0\"?>");

    IXMLDOMNodePtr root = doc->GetdocumentElement();
    EXPECT_EQ(Utf8(root->GetnodeName()), "fdt:r");
    EXPECT_EQ(Utf8(root->GetbaseName()), "r");
    EXPECT_EQ(Utf8(root->Getprefix()), "fdt");
    EXPECT_EQ(Utf8(root->GetnamespaceURI()), "urn:f");
    EXPECT_EQ(root->GetnodeValue().vt, VT_NULL);
    // The text joins "  lead ", " in ", "<raw>" and "tail  ", skips the comment and the processing
    // instruction, and trims the two ends of the result. The two blanks before "in" are inside it
    // and stay.
    EXPECT_EQ(Utf8(root->Gettext()), "lead  in <raw>tail");

    struct Expect {
        DOMNodeType type;
        const char* name;
        // Null for the element, whose nodeValue is a null variant; the loop then skips the
        // conversion to a string.
        const char* value;
    } expected[] = {
        {NODE_TEXT, "#text", "  lead "}, {NODE_ELEMENT, "b", nullptr},  {NODE_COMMENT, "#comment", "note"},
        {NODE_CDATA_SECTION, "#cdata-section", "<raw>"}, {NODE_PROCESSING_INSTRUCTION, "pi", "data"}, {NODE_TEXT, "#text", "tail  "},
    };
    IXMLDOMNodeListPtr children = root->GetchildNodes();
    ASSERT_EQ(children->Getlength(), 6);
    for (LONG i = 0; i < 6; ++i) {
        IXMLDOMNodePtr c = children->nextNode();
        EXPECT_EQ(c->GetnodeType(), expected[i].type);
        EXPECT_EQ(Utf8(c->GetnodeName()), expected[i].name);
        if (expected[i].value) {
            EXPECT_EQ(Utf8(_bstr_t(c->GetnodeValue())), expected[i].value);
        }
    }
    // Past the last child the list gives an empty pointer and does not wrap round. It starts again
    // only after reset.
    EXPECT_FALSE(children->nextNode());
    children->reset();
    EXPECT_TRUE(children->nextNode() == root->GetfirstChild());

    // Setting the text of an element replaces its children.
    IXMLDOMNodePtr b = doc->selectSingleNode(L"//b");
    root->Puttext(L"only & this");
    EXPECT_EQ(Utf8(root->Getxml()), "<fdt:r xmlns:fdt=\"urn:f\">only &amp; this</fdt:r>");
    EXPECT_FALSE(b->GetparentNode());
    EXPECT_EQ(Utf8(b->Gettext()), "in");
}

TEST(XmlDom, CloneNodeCopiesEveryKindOfNode)
{
    IXMLDOMDocument2Ptr doc = Load(L"<r xmlns:p='urn:p'><p:m a='1' p:b='2'>text<i>x</i><!--c--><![CDATA[d]]><?t v?></p:m></r>");
    IXMLDOMNodePtr m = doc->selectSingleNode(L"//p:m");
    IXMLDOMNodePtr deep = m->cloneNode(VARIANT_TRUE);
    IXMLDOMNodePtr shallow = m->cloneNode(VARIANT_FALSE);
    EXPECT_FALSE(deep->GetparentNode());
    EXPECT_TRUE(deep->GetownerDocument() == doc);
    EXPECT_EQ(Utf8(deep->Getxml()), "<p:m xmlns:p=\"urn:p\" a=\"1\" p:b=\"2\">text<i>x</i><!--c--><![CDATA[d]]><?t v?></p:m>");
    // A shallow copy leaves out the children but keeps the attributes, and it too is written with
    // the declaration its prefix needs.
    EXPECT_EQ(Utf8(shallow->Getxml()), "<p:m xmlns:p=\"urn:p\" a=\"1\" p:b=\"2\"/>");
    // The copy is independent of the source.
    IXMLDOMElementPtr(deep)->setAttribute(L"a", L"changed");
    EXPECT_EQ(_bstr_t(IXMLDOMElementPtr(m)->getAttribute(L"a")), _bstr_t(L"1"));
    // The children of p:m are a text, an element, a comment, a CDATA section and a processing
    // instruction, so the loop takes five node types through cloneNode.
    for (IXMLDOMNodePtr c = m->GetfirstChild(); c; c = c->GetnextSibling())
        EXPECT_EQ(Utf8(c->cloneNode(VARIANT_TRUE)->Getxml()), Utf8(c->Getxml()));
    IXMLDOMNodePtr attr = IXMLDOMElementPtr(m)->getAttributeNode(L"p:b");
    EXPECT_EQ(Utf8(attr->cloneNode(VARIANT_TRUE)->Getxml()), "p:b=\"2\"");

    // A copy of the document is a new document with the same content.
    IXMLDOMNodePtr docCopy = doc->cloneNode(VARIANT_TRUE);
    EXPECT_FALSE(docCopy == doc);
    // Compared before the copy of p:m is appended below; after that the two documents would
    // differ.
    EXPECT_EQ(Utf8(docCopy->Getxml()), Utf8(doc->Getxml()));
    doc->GetdocumentElement()->appendChild(deep);
    // Positions count from 0 in this path: [1] is the second p:m, the copy appended on the line
    // before, whose a is "changed". Counted from 1 it would be the source, whose a is still 1.
    EXPECT_EQ(Utf8(doc->selectSingleNode(L"//p:m[1]/@a")->Gettext()), "changed");
}

TEST(XmlDom, BuilderAndErrorDocumentsSerialiseAsExpected)
{
    // Element by element: a holds b and c.
    IXMLDOMDocument2Ptr doc = NewDocument();
    // appendChild returns the node it has added, which lets the builder go on below it without a
    // selection.
    IXMLDOMNodePtr a = doc->appendChild(doc->createElement(L"a"));
    a->appendChild(doc->createElement(L"b"));
    a->appendChild(doc->createElement(L"c"));
    EXPECT_EQ(Utf8(doc->Getxml()), "<a><b/><c/></a>\r\n");

    // The communication error document: declaration set as an attribute,
    // the child created in that namespace.
    IXMLDOMDocument2Ptr err = NewDocument();
    IXMLDOMElementPtr fdt = err->createElement(L"FDT");
    err->appendChild(fdt);
    // The declaration is set as a plain attribute before the child is added. The child's prefix is
    // then already declared above it, so the text holds the declaration once, on the root.
    fdt->setAttribute(L"xmlns:fdt", L"x-schema:FDTDataTypesSchema.xml");
    IXMLDOMElementPtr ce = fdt->appendChild(err->createNode(NODE_ELEMENT, L"fdt:CommunicationError", L"x-schema:FDTDataTypesSchema.xml"));
    ce->setAttribute(L"communicationError", L"abort");
    ce->setAttribute(L"tag", L"");
    const char* text = "<FDT xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\"><fdt:CommunicationError communicationError=\"abort\" tag=\"\"/></FDT>\r\n";
    EXPECT_EQ(Utf8(err->Getxml()), text);
    IXMLDOMDocument2Ptr reread = Load(err->Getxml());
    // The empty tag attribute does not show in what Describe returns; the text compared above is
    // what covers it.
    EXPECT_EQ(Describe(reread->selectSingleNode(L"//fdt:CommunicationError")), "fdt:CommunicationError[communicationError=abort]");

    // In a root namespace an element created without one says so.
    IXMLDOMDocument2Ptr ns = NewDocument();
    IXMLDOMNodePtr root = ns->appendChild(ns->createNode(NODE_ELEMENT, L"FDT", L"x-schema:DTMCommunicationErrorSchema"));
    root->appendChild(ns->createElement(L"plain"));
    root->appendChild(ns->createNode(NODE_ELEMENT, L"inside", L"x-schema:DTMCommunicationErrorSchema"));
    // Without xmlns="" the plain element would be read back into the default namespace of the
    // root. The element created in that same namespace needs no declaration.
    EXPECT_EQ(Utf8(ns->Getxml()), "<FDT xmlns=\"x-schema:DTMCommunicationErrorSchema\"><plain xmlns=\"\"/><inside/></FDT>\r\n");
}

TEST(XmlDom, NodeTextCarriesTheDeclarationsItUses)
{
    // A device-type element taken out as text and written into a data set
    // reads back with the same selection.
    IXMLDOMDocument2Ptr info = Load(L"<?xml version='1.0'?><FDT xmlns='x-schema:DTMInformationSchema.xml' "
                                    L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml' xmlns:unused='urn:u'><DtmDeviceTypes>"
                                    L"<fdt:DtmDeviceType fdt:id='7'><fdt:VersionInformation name='S'/><Plain/></fdt:DtmDeviceType>"
                                    L"</DtmDeviceTypes></FDT>");
    // The serialiser puts a declaration where it is first needed: fdt on the element itself, the
    // default namespace only on <Plain>, and the unused prefix nowhere.
    _bstr_t text = info->selectSingleNode(L"//fdt:DtmDeviceType")->Getxml();
    EXPECT_EQ(Utf8(text), "<fdt:DtmDeviceType xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\" fdt:id=\"7\"><fdt:VersionInformation name=\"S\"/>"
                          "<Plain xmlns=\"x-schema:DTMInformationSchema.xml\"/></fdt:DtmDeviceType>");
    IXMLDOMDocument2Ptr set = Load(L"<DataSet/>");
    IXMLDOMDocument2Ptr part = Load(text);
    // This moves the element out of the part, with no copy made; the part has no root element
    // afterwards.
    set->GetdocumentElement()->appendChild(part->GetdocumentElement());
    IXMLDOMDocument2Ptr reread = Load(set->Getxml(), L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml' ");
    EXPECT_EQ(Describe(reread->selectSingleNode(L"//fdt:DtmDeviceType")), "fdt:DtmDeviceType[fdt:id=7]");
    // The declaration takes 21 characters and the line break after it 2, hence 23.
    EXPECT_EQ(Utf8(info->Getxml()).substr(0, 23), "<?xml version=\"1.0\"?>\r\n");
}

TEST(XmlDom, SelectionsAreSnapshotsAndChildListsAreLive)
{
    IXMLDOMDocument2Ptr doc = Load(L"<r><e n='1'/><e n='2'/><e n='3'/></r>");
    IXMLDOMNodeListPtr selected = doc->selectNodes(L"//e");
    IXMLDOMNodeListPtr children = doc->GetdocumentElement()->GetchildNodes();
    IXMLDOMNodePtr second = selected->Getitem(1);
    doc->GetdocumentElement()->removeChild(second);
    // The selection keeps its three nodes, the removed one included at its old index, whereas the
    // child list, fetched before the removal as well, now counts two.
    EXPECT_EQ(selected->Getlength(), 3);
    EXPECT_EQ(children->Getlength(), 2);
    EXPECT_EQ(Describe(selected->Getitem(1)), "e[n=2]");
    EXPECT_FALSE(selected->Getitem(3));
    int walked = 0;
    while (selected->nextNode())
        ++walked;
    // The Getitem calls above did not move the position of nextNode, so the walk still meets all
    // three nodes.
    EXPECT_EQ(walked, 3);
    selected->reset();
    EXPECT_TRUE(selected->nextNode() == selected->Getitem(0));
    // Called on an element this looks below it; called on the document, with "*", it also lists
    // the root. Both give document order and no longer find the removed node.
    EXPECT_EQ(DescribeAll(doc->GetdocumentElement()->getElementsByTagName(L"e")), "e[n=1] e[n=3]");
    EXPECT_EQ(DescribeAll(doc->getElementsByTagName(L"*")), "r e[n=1] e[n=3]");
}

TEST(XmlDom, IdentityTransformIndentsIntoTheOutputDocument)
{
    IXMLDOMDocument2Ptr entry = Load(L"<log4net_event logger='' level='1'><log4net_message>a &amp; b</log4net_message>"
                                     L"<log4net_properties><log4net_data name='Details' value=''/></log4net_properties></log4net_event>");
    IXMLDOMDocument2Ptr sheet = Load(
        L"<?xml version='1.0' encoding='utf-8'?><xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
        L"<xsl:output method='xml' indent='yes'/><xsl:template match='@* | node()'><xsl:copy>"
        L"<xsl:apply-templates select='@* | node()'/></xsl:copy></xsl:template></xsl:stylesheet>");
    IXMLDOMDocument2Ptr out = NewDocument();
    IXMLDOMNodePtr node = entry->GetfirstChild();
    node->transformNodeToObject(sheet, _variant_t(static_cast<IDispatch*>(out.GetInterfacePtr())));
    // The output document starts with a node ahead of the element, as a transform with method xml
    // writes an XML declaration. It is removed so that the text begins with the element.
    out->removeChild(out->GetfirstChild());
    // Each level is indented by one tab on a new line. log4net_message holds text and stays on one
    // line, since white space added there would become part of its value.
    EXPECT_EQ(Utf8(out->Getxml()), "<log4net_event logger=\"\" level=\"1\">\r\n\t<log4net_message>a &amp; b</log4net_message>\r\n"
                                   "\t<log4net_properties>\r\n\t\t<log4net_data name=\"Details\" value=\"\"/>\r\n\t</log4net_properties>\r\n"
                                   "</log4net_event>\r\n");
    // Any other stylesheet is refused.
    IXMLDOMDocument2Ptr other = Load(L"<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
                                     L"<xsl:template match='/'><x/></xsl:template></xsl:stylesheet>");
    EXPECT_EQ(ErrorOf([&] { node->transformNodeToObject(other, _variant_t(static_cast<IDispatch*>(out.GetInterfacePtr()))); }), E_NOTIMPL);
}

// A value from outside (a text a device sent) with characters XML does not
// allow: the document's text shows them replaced by U+FFFD and loads again,
// the rest as it was.
TEST(XmlDom, ACharacterXmlDoesNotAllowIsReplacedAndTheDocumentStaysWhole)
{
    const struct {
        // A std::wstring because it carries its length: a plain pointer would end at the NUL of
        // the second case.
        std::wstring value;
        const wchar_t* read; // after the text is loaded again
    } cases[] = {
        {L"Tank\x01 7", L"Tank\uFFFD 7"},
        // A NUL inside a text does not cut it.
        {std::wstring(L"Tank\0 7", 7), L"Tank\uFFFD 7"},
        {L"\x1F\x0B\x0C", L"\uFFFD\uFFFD\uFFFD"},
        {L"a\uFFFEb\uFFFF", L"a\uFFFDb\uFFFD"},
        {L"tab\tand \u00E4\u20AC", L"tab\tand \u00E4\u20AC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::ToUtf8(c.read));
        IXMLDOMDocument2Ptr doc = NewDocument();
        IXMLDOMElementPtr root = doc->createElement(L"r");
        doc->appendChild(root);
        const _bstr_t value(c.value);
        root->setAttribute(L"a", value);
        root->appendChild(doc->createTextNode(value));
        // A CDATA section and a comment have no character references, so a disallowed character
        // can only be replaced there, not escaped.
        root->appendChild(doc->createCDATASection(value));
        root->appendChild(doc->createComment(value));
        IXMLDOMDocument2Ptr again = Load(std::wstring(doc->Getxml()).c_str());
        ASSERT_TRUE(again) << Utf8(doc->Getxml());
        IXMLDOMElementPtr read = again->GetdocumentElement();
        // The tab of the last case must come back as a tab. A parser turns a literal tab in an
        // attribute into a blank, so the text has to hold it as a character reference.
        EXPECT_EQ(std::wstring(_bstr_t(read->getAttribute(L"a"))), c.read);
        for (IXMLDOMNodePtr child = read->GetfirstChild(); child; child = child->GetnextSibling())
            EXPECT_EQ(std::wstring(_bstr_t(child->GetnodeValue())), c.read);
    }
}

TEST(XmlDom, EscapedTextSurvivesEitherQuoteAndElementContent)
{
    // Holds the five characters with predefined entities and a piece that already looks escaped.
    // The & of "&amp;" must be escaped once more, giving "&amp;amp;", or the reader would get a
    // bare "&".
    const std::wstring text = L"a&b<c>d\"e'f &amp;";
    const std::wstring escaped = platform::XmlEscape(text);
    for (const std::wstring& xml : {L"<r a='" + escaped + L"'/>", L"<r a=\"" + escaped + L"\"/>", L"<r a='x'>" + escaped + L"</r>"}) {
        IXMLDOMDocument2Ptr doc = Load(xml.c_str());
        ASSERT_TRUE(doc) << platform::ToUtf8(xml);
        IXMLDOMElementPtr root = doc->GetdocumentElement();
        // "</r>" occurs only in the third form, since < is escaped inside the text. That form has
        // a='x', so reading the wrong place would not match.
        const std::wstring read = xml.find(L"</r>") != std::wstring::npos ? std::wstring(root->Gettext()) : std::wstring(_bstr_t(root->getAttribute(L"a")));
        EXPECT_EQ(read, text) << platform::ToUtf8(xml);
    }
}
