// What the channel tests share: loading and reading documents, the frame's
// schemas for validation, and the exception code of a failing call.
#pragma once

#include "BaseException.h"
#include "NamespaceManager.h"
#include "XMLLoader.h"

#include "tests/xdr/xdrtestutil.h"

#include "platform/msxml/msxml.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace chantest {

// A document with the prefixes the tests select with.
inline IXMLDOMDocument2Ptr Parse(const std::wstring& text)
{
    CNamespaceManager namespaces;
    namespaces.AddNamespace(L"m", L"x-schema:FDTModbusCommunicationSchema.xml");
    namespaces.AddNamespace(L"fdt", L"x-schema:FDTDataTypesSchema.xml");
    namespaces.AddNamespace(L"mb", L"x-schema:FDTModbusAddressSchema.xml");
    namespaces.AddNamespace(L"p", L"x-schema:DTMParameterSchema.xml");
    namespaces.AddNamespace(L"bc", L"x-schema:FDTBasicChannelParameterSchema.xml");
    namespaces.AddNamespace(L"pr", L"x-schema:DTMProtocolsSchema.xml");
    namespaces.AddNamespace(L"in", L"x-schema:#inlineSchema");
    return CXMLLoader::GetInstance()->LoadFromString(text.c_str(), false, namespaces);
}

// The text of the first node the path selects, or "(none)".
inline std::wstring Select(const std::wstring& document, const wchar_t* path)
{
    IXMLDOMNodePtr node = Parse(document)->selectSingleNode(path);
    return node ? node->Gettext().str() : L"(none)";
}

inline LONG Count(const std::wstring& document, const wchar_t* path) { return Parse(document)->selectNodes(path)->Getlength(); }

// "name=value" of the element's attributes, in document order.
inline std::vector<std::wstring> Attributes(const std::wstring& document, const wchar_t* element)
{
    IXMLDOMNodePtr node = Parse(document)->selectSingleNode(element);
    if (!node)
        return {L"(no element)"};
    std::vector<std::wstring> out;
    IXMLDOMNamedNodeMapPtr attributes = node->Getattributes();
    for (LONG i = 0; i < attributes->Getlength(); ++i) {
        IXMLDOMNodePtr a = attributes->Getitem(i);
        out.push_back(a->GetnodeName().str() + L"=" + a->Gettext().str());
    }
    return out;
}

// The frame's schemas as the build installs them.
inline IXMLDOMSchemaCollectionPtr FrameSchemas(std::initializer_list<const char*> names)
{
    const char* bin = std::getenv("ZELDTM_BIN");
    std::filesystem::path folder = std::filesystem::path(bin ? bin : ".") / "schemas";
    IXMLDOMSchemaCollectionPtr cache = xdrtest::NewCache();
    for (const char* name : names) {
        std::string leaf = name;
        size_t slash = leaf.find_last_of('\\');
        leaf = slash == std::string::npos ? leaf : leaf.substr(slash + 1);
        cache->add(xdrtest::Wide("x-schema:" + leaf).c_str(), xdrtest::Wide(folder.string() + "\\" + name).c_str());
    }
    return cache;
}

// The code of the CBaseException the call throws; 0 when it returns, -1
// for another exception. message receives the exception's message.
inline int ErrorOf(const std::function<void()>& call, std::wstring* message = nullptr)
{
    try {
        call();
        return 0;
    } catch (const CBaseException& e) {
        if (message)
            *message = e.GetMessage().str();
        return e.GetErrorCode();
    } catch (...) {
        return -1;
    }
}

} // namespace chantest
