#include "platform/msxml/msxml.h"

#include <gtest/gtest.h>

TEST(Dom, Smoke)
{
    IXMLDOMDocument2Ptr doc;
    ASSERT_EQ(doc.CreateInstance(__uuidof(DOMDocument30)), S_OK);
    ASSERT_EQ(doc->loadXML(L"<FDT><a x='1'/></FDT>"), VARIANT_TRUE);
    IXMLDOMNodePtr a = doc->selectSingleNode(L"//a");
    ASSERT_TRUE(a);
    IXMLDOMElementPtr el = a;
    EXPECT_EQ(_bstr_t(el->getAttribute(L"x")), _bstr_t(L"1"));
    EXPECT_EQ(doc->Getxml(), _bstr_t(L"<FDT><a x=\"1\"/></FDT>\r\n"));
}
