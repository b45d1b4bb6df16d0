// Shared by the document tests: the frame's schemas and the English texts
// loaded once per process, a way to work without the schemas for a while,
// failure codes of calls, and reading back what a document holds.
#pragma once

#include "BaseException.h"
#include "FrameFakes.h"
#include "LanguageSupport.h"
#include "NamespaceManager.h"
#include "XMLLoader.h"
#include "XMLTagFilter_1_2.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace documentstest {

// The frame's schema folder and the device DTM's language list, as the
// build installs them; loaded once per process (a second load of the same
// schemas adds none).
inline void LoadSchemasAndTexts()
{
    static bool loaded = false;
    if (loaded)
        return;
    loaded = true;
    const char* bin = std::getenv("ZELDTM_BIN");
    ASSERT_NE(bin, nullptr);
    ASSERT_TRUE(CXMLLoader::GetInstance()->LoadSchemas(_bstr_t((std::string(bin) + "/schemas").c_str()), true));
    CLanguageSupport::GetInstance()->SetLanguageFromFile(_bstr_t((std::string(bin) + "/Resources/LanguageListDevice.xml").c_str()), L"1033",
                                                         false);
}

// Loads go unvalidated while it lives (as in a process without schemas).
class SchemasDetached {
public:
    SchemasDetached() : m_cache(CXMLLoader::GetInstance()->GetSchemaCache()) { CXMLLoader::GetInstance()->ReleaseSchemaCache(); }
    ~SchemasDetached() { CXMLLoader::GetInstance()->SetSchemaCache(m_cache); }
    SchemasDetached(const SchemasDetached&) = delete;
    SchemasDetached& operator=(const SchemasDetached&) = delete;

private:
    IXMLDOMSchemaCollectionPtr m_cache;
};

// The DTM's status with the frame's FDT version settable (0: FDT 1.2, 1:
// FDT 1.2.1).
class Status : public doctest::FakeStatus {
public:
    LONG fdtVersion = 0;
    LONG GetFdtVersion() override { return fdtVersion; }
};

// The CBaseException a call raises (error flag clear when none).
inline CBaseException ErrorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const CBaseException& e) {
        return e;
    }
    return CBaseException();
}

inline int CodeOf(const std::function<void()>& call)
{
    CBaseException e = ErrorOf(call);
    return e.IsError() ? e.GetErrorCode() : 0;
}

// The text's document, with the given prefixes bound for selections.
inline IXMLDOMDocument2Ptr Parse(const _bstr_t& text, const std::vector<std::pair<const wchar_t*, const wchar_t*>>& prefixes = {})
{
    CNamespaceManager manager;
    for (auto& p : prefixes)
        manager.AddNamespace(p.first, p.second);
    return CXMLLoader::GetInstance()->LoadFromString(text, false, manager);
}

// The value the selection finds ("<none>" when it finds nothing).
inline std::wstring ValueAt(IXMLDOMNode* node, const wchar_t* xpath)
{
    IXMLDOMNodePtr found = IXMLDOMNodePtr(node)->selectSingleNode(xpath);
    if (!found)
        return L"<none>";
    return found->Gettext().str();
}

inline LONG CountOf(IXMLDOMNode* node, const wchar_t* xpath) { return IXMLDOMNodePtr(node)->selectNodes(xpath)->Getlength(); }

// The node names of the element's children, comments left out.
inline std::vector<std::wstring> ChildNames(IXMLDOMNode* element)
{
    std::vector<std::wstring> names;
    for (IXMLDOMNodePtr child = IXMLDOMNodePtr(element)->GetfirstChild(); child; child = child->GetnextSibling())
        if (child->GetnodeName() != L"#comment")
            names.push_back(child->GetnodeName().str());
    return names;
}

// Whether the text passes the frame's schemas.
inline bool Validates(const _bstr_t& text) { return CodeOf([&] { CXMLLoader::GetInstance()->Validate(L"test", text, true); }) == 0; }

} // namespace documentstest
