/*
 * Tests CXMLLoaderImpl from parsing strings and files, through optional validation, to filling the
 * schema cache from folders. The fixture gives each test a new loader, a recording log and a
 * temporary folder. Results are observed in three places: the CBaseException with its code and
 * report, the recorded log entries, and the URIs held in the cache. Validation depends on state
 * set earlier, since it needs a schema cache in the loader, and the validator itself is installed
 * outside the loader and has to be removed again.
 */
#include "RecordingLogger.h"

#include "BaseException.h"
#include "FileUtilities.h"
#include "XMLLoaderImpl.h"

#include "platform/msxml/validation.h"
#include "tests/support/temproot.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <filesystem>
#include <functional>

namespace {

using foundationtest::RecordingLogger;

// Returns a copy of the exception so that code, message and location can be checked after the
// call. When nothing is raised, it records a failure and returns a default exception, so the test
// continues. Other exception types pass through.
CBaseException Raised(const std::function<void()>& call)
{
    try {
        call();
    } catch (const CBaseException& e) {
        return e;
    }
    ADD_FAILURE() << "no CBaseException raised";
    return CBaseException();
}

// A text shorter than the prefix compares as different, so no length check is needed. Used for
// locations and reports whose tail, such as a line number, may vary.
bool StartsWith(const std::wstring& text, const std::wstring& prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

class LoaderTest : public zeltest::TempRootTest {
protected:
    // Declared before the loader, so it is constructed first and destroyed last and covers the
    // whole life of the loader.
    RecordingLogger log;
    CXMLLoaderImpl loader;

    // Creates the parent folders first, so a name such as "s/sub/C.xml" works without further
    // setup.
    std::filesystem::path Write(const std::string& relative, const std::string& content)
    {
        auto path = root.Path() / relative;
        std::filesystem::create_directories(path.parent_path());
        zeltest::WriteFile(path, content);
        return path;
    }
    // Only composes the path. Nothing is created or checked, so it also serves for files and
    // folders that should be missing.
    _bstr_t Folder(const std::string& relative = "") { return _bstr_t((root.Path() / relative).string().c_str()); }

    // Counts level 2 entries whose message matches exactly; each comparison adds 0 or 1.
    int Warnings(const std::wstring& message)
    {
        int n = 0;
        for (const auto& e : log.Entries())
            n += e.level == 2 && e.message == message;
        return n;
    }

    // Lists the namespace URIs in the order of the collection. A loader without a cache gives an
    // empty list, because the loop condition tests the pointer before using it.
    std::vector<std::wstring> CachedUris()
    {
        std::vector<std::wstring> uris;
        IXMLDOMSchemaCollectionPtr cache = loader.GetSchemaCache();
        for (LONG i = 0; cache && i < cache->Getlength(); ++i)
            uris.push_back(cache->GetnamespaceURI(i).str());
        return uris;
    }
};

// Rejects documents whose root element is named "bad".
class RootNameValidator : public platform::xml::SchemaValidator {
public:
    // The schema collection is ignored, so an empty cache is enough to drive the validation path.
    // A document without a root element passes, and on rejection both the reason and the node are
    // filled in for the report.
    bool Validate(IXMLDOMDocument2* document, IXMLDOMSchemaCollection*, platform::xml::ValidationError& error) override
    {
        IXMLDOMElementPtr root = document->GetdocumentElement();
        if (root && root->GetnodeName() == L"bad") {
            error.reason = L"The element bad is not allowed here.";
            error.node = IXMLDOMNodePtr(root);
            return false;
        }
        return true;
    }
};

} // namespace

TEST_F(LoaderTest, ParseErrorBecomes526WithTheReport)
{
    // The mismatched end tag stands on the second line, which the line check further down relies
    // on.
    const wchar_t* text = L"<FDT>\n  <a></b>\n</FDT>";
    CBaseException e = Raised([&] { loader.LoadFromString(text, false, CNullNamespaceManager::Instance()); });
    EXPECT_EQ(e.GetErrorCode(), 526);

    // Parses the same text with a separate document and builds the expected report from that
    // parser's own values, so code, position and reason are not hard-coded.
    IXMLDOMDocument2Ptr raw;
    raw.CreateInstance(__uuidof(DOMDocument30));
    // There must be a parse error to read from; otherwise the expected text below would mean
    // nothing.
    ASSERT_NE(raw->loadXML(text), VARIANT_TRUE);
    IXMLDOMParseErrorPtr error = raw->GetparseError();
    wchar_t head[160];
    std::swprintf(head, 160, L"Error #: %x\n Line #: %d\n LinePos #: %d\n Position in File #: %d", static_cast<unsigned>(error->GeterrorCode()),
                  static_cast<int>(error->Getline()), static_cast<int>(error->Getlinepos()), static_cast<int>(error->Getfilepos()));
    std::wstring expected = head;
    expected += L"\n Reason in File #: " + error->Getreason().str();
    // The source line is part of the report only when the parser supplies one.
    if (error->GetsrcText().length())
        expected += L"\n Source Text #: " + error->GetsrcText().str();
    EXPECT_EQ(e.GetMessage().str(), expected);
    EXPECT_EQ(error->Getline(), 2);
    EXPECT_EQ(loader.GetLastErrorText().str(), expected);

    // A good load keeps the report; releasing the cache clears it.
    loader.LoadFromString(L"<ok/>", false, CNullNamespaceManager::Instance());
    EXPECT_EQ(loader.GetLastErrorText().str(), expected);
    loader.ReleaseSchemaCache();
    EXPECT_EQ(loader.GetLastErrorText().str(), L"");
}

TEST_F(LoaderTest, MissingFileIsAnInvalidDocumentWithItsUrl)
{
    // Nothing is written under this name, so the load has no file to open.
    _bstr_t path = Folder("none.xml");
    CBaseException e = Raised([&] { loader.LoadFromFile(path, false, CNullNamespaceManager::Instance()); });
    EXPECT_EQ(e.GetErrorCode(), 526);
    // Compares only the start, as the remaining positions and the reason are not fixed here.
    EXPECT_TRUE(StartsWith(e.GetMessage().str(), L"Error #: 800c0006\n Line #: ")) << e.GetMessage().utf8();
}

TEST_F(LoaderTest, ValidationWithoutCacheWarnsOncePerLoadAndLoads)
{
    // A missing cache does not stop the load: the document is returned even though validation was
    // requested. The warning is given per load, not per loader, hence two after two rounds.
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(loader.LoadFromString(L"<FDT/>", true, CNullNamespaceManager::Instance()));
    EXPECT_EQ(Warnings(L"XML validation not possible. Schema cache is not available yet!"), 2);
    auto entries = log.Entries();
    ASSERT_FALSE(entries.empty());
    // Leaves out the line number, so edits to the loader's source do not break the check.
    EXPECT_TRUE(StartsWith(entries[0].location, L"CXMLLoaderImpl::CreateDOMDocument (XMLLoaderImpl.cpp:"));
    loader.LoadFromString(L"<FDT/>", false, CNullNamespaceManager::Instance());
    // A load that does not request validation adds no entry, so the count stays at two.
    EXPECT_EQ(log.Entries().size(), 2u);
}

TEST_F(LoaderTest, ValidationAgainstTheCacheRejectsWithTheReason)
{
    RootNameValidator validator;
    // Installs the address of a local object outside the loader. It has to be reset to null before
    // this test ends, or later validations would call an object that no longer exists.
    platform::xml::SetSchemaValidator(&validator);
    IXMLDOMSchemaCollectionPtr cache;
    cache.CreateInstance(__uuidof(XMLSchemaCache30));
    // The presence of a cache is what turns validation on; its content does not matter to
    // RootNameValidator.
    loader.SetSchemaCache(cache);
    EXPECT_TRUE(loader.LoadFromString(L"<good/>", true, CNullNamespaceManager::Instance()));
    CBaseException e = Raised([&] { loader.LoadFromString(L"<bad/>", true, CNullNamespaceManager::Instance()); });
    // Not validated when not asked.
    EXPECT_TRUE(loader.LoadFromString(L"<bad/>", false, CNullNamespaceManager::Instance()));
    platform::xml::SetSchemaValidator(nullptr);
    EXPECT_EQ(e.GetErrorCode(), 526);
    EXPECT_TRUE(StartsWith(e.GetMessage().str(), L"Error #: ")) << e.GetMessage().utf8();
    EXPECT_NE(e.GetMessage().str().find(L"\n Line #: 1\n"), std::wstring::npos);
    EXPECT_NE(e.GetMessage().str().find(L"\n Reason in File #: The element bad is not allowed here."), std::wstring::npos);
    EXPECT_EQ(Warnings(L"XML validation not possible. Schema cache is not available yet!"), 0);
}

TEST_F(LoaderTest, IsValidLogsAndValidateRaises)
{
    // Yields "CCaller::Check (Caller.cpp:7)", which both IsValid and Validate quote in their text
    // to name the place that asked for the check.
    const _bstr_t caller = FormatLocation(L"CCaller::Check", L"Caller.cpp", 7);
    EXPECT_TRUE(loader.IsValid(caller, L"<a/>", false));
    // An empty string is not a well-formed document. IsValid reports this as false plus a log
    // entry instead of raising.
    EXPECT_FALSE(loader.IsValid(caller, L"", false));
    auto entries = log.Entries();
    // The valid call logged nothing, so entry 0 belongs to the empty string.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].level, 2);
    EXPECT_TRUE(StartsWith(entries[0].location, L"CXMLLoaderImpl::IsValid ("));
    EXPECT_EQ(entries[0].message, L"Invalid XML format");
    EXPECT_TRUE(StartsWith(entries[0].details, L"XML validation at -->CCaller::Check (Caller.cpp:7)<-- failed!\nError #: "));

    CBaseException e = Raised([&] { loader.Validate(caller, L"", false); });
    EXPECT_EQ(e.GetErrorCode(), 526);
    EXPECT_TRUE(StartsWith(e.GetLocation().str(), L"CXMLLoaderImpl::Validate ("));
    // Both methods produce the same text for the same input and caller; they differ only in
    // logging or raising it.
    EXPECT_EQ(e.GetMessage().str(), entries[0].details);
}

TEST_F(LoaderTest, LoadSchemasTakesXmlFilesDepthFirstAndTheFirstOfANameWins)
{
    // The name attribute marks the file a cached schema came from, which tells the two A.xml files
    // apart.
    auto schema = [](const char* name) { return std::string("<Schema name='") + name + "' xmlns='urn:schemas-microsoft-com:xml-data'/>"; };
    Write("s/A.xml", schema("top"));
    // The upper-case extension is accepted, and the URI keeps the spelling of the file name.
    Write("s/B.XML", schema("B"));
    Write("s/notes.txt", "not a schema");
    // Neither the text file nor the file with a leading dot may appear in the cache.
    Write("s/.hidden.xml", schema("hidden"));
    Write("s/sub/A.xml", schema("nested"));
    Write("s/sub/C.xml", schema("C"));
    Write("s/Z.xml", schema("Z"));

    EXPECT_TRUE(loader.LoadSchemas(Folder("s"), true));
    // A key is "x-schema:" plus the file name without its folder, so sub/A.xml collides with A.xml
    // and only four of the five schemas are kept.
    EXPECT_EQ(CachedUris(), (std::vector<std::wstring>{L"x-schema:A.xml", L"x-schema:B.XML", L"x-schema:C.xml", L"x-schema:Z.xml"}));
    IXMLDOMNodePtr a = loader.GetSchemaCache()->get(L"x-schema:A.xml");
    ASSERT_TRUE(a);
    // Finding 'top' shows that the outer file was kept and the nested one did not replace it.
    EXPECT_TRUE(a->selectSingleNode(L"//@name[. = 'top']"));
    EXPECT_FALSE(loader.LoadSchemas(Folder("s"), true)); // nothing new

    CXMLLoaderImpl flat;
    EXPECT_TRUE(flat.LoadSchemas(Folder("s"), false));
    // Without subfolders only A.xml, B.XML and Z.xml remain.
    EXPECT_EQ(flat.GetSchemaCache()->Getlength(), 3);
    CXMLLoaderImpl empty;
    // A folder that does not exist gives false, not an exception.
    EXPECT_FALSE(empty.LoadSchemas(Folder("nowhere"), true));
}

TEST_F(LoaderTest, CreateSchemaCacheLogsAFileThatCannotBeAdded)
{
    Write("s/A.xml", "<Schema xmlns='urn:schemas-microsoft-com:xml-data'/>");
    Write("s/Broken.xml", "<Schema");
    // One added schema is enough for true; the broken and the missing file are logged and skipped.
    EXPECT_TRUE(loader.CreateSchemaCache(Folder("s"), {L"A.xml", L"Broken.xml", L"Missing.xml"}));
    EXPECT_EQ(CachedUris(), (std::vector<std::wstring>{L"x-schema:A.xml"}));
    auto entries = log.Entries();
    // Broken.xml and Missing.xml give two entries each, so 2 x 2 = 4, and entries 0 and 1 belong
    // to Broken.xml.
    ASSERT_EQ(entries.size(), 4u); // two errors, each followed by its path
    EXPECT_EQ(entries[0].level, 1);
    EXPECT_TRUE(StartsWith(entries[0].location, L"CXMLLoaderImpl::AddSchema ("));
    EXPECT_EQ(entries[1].channel, 1);
    EXPECT_EQ(entries[1].message, CombinePath(Folder("s"), L"Broken.xml").str());
    // A.xml is already cached, so this call adds nothing and returns false.
    EXPECT_FALSE(loader.CreateSchemaCache(Folder("s"), {L"A.xml"}));
}

TEST_F(LoaderTest, CheckNamespace)
{
    IXMLDOMDocument2Ptr doc = loader.LoadFromString(L"<FDT xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><fdt:a/></FDT>", false,
                                                    CNullNamespaceManager::Instance());
    // Passes because the document declares this URI. The next call asks for one it does not
    // contain, and the exception carries that URI as its message.
    loader.CheckNamespace(doc, L"x-schema:FDTDataTypesSchema.xml");
    CBaseException e = Raised([&] { loader.CheckNamespace(doc, L"x-schema:DTMParameterSchema.xml"); });
    EXPECT_EQ(e.GetErrorCode(), 526);
    EXPECT_EQ(e.GetMessage().str(), L"x-schema:DTMParameterSchema.xml");
    // Caught by hand because a null document raises _com_error, which Raised does not handle. The
    // failure line is reached only if the call returns.
    try {
        loader.CheckNamespace(nullptr, L"x");
        ADD_FAILURE();
    } catch (const _com_error& error) {
        EXPECT_EQ(error.Error(), E_POINTER);
    }
}

TEST_F(LoaderTest, ExternalResourcesAreNeverRead)
{
    auto secret = Write("secret.txt", "SECRET-CONTENT");
    // The entity points to the file just written, so expanding &e; would put its content into r.
    const std::string doctype = "<!DOCTYPE r [<!ENTITY e SYSTEM 'file://" + secret.string() + "'>]><r>&e;</r>";
    auto file = Write("external.xml", doctype);
    // Even with external resolution switched on, both loads below must fail with 526 and keep the
    // file's content out of the message.
    loader.SetResolveExternals(true);
    // Covers both entry points, first the string and then the file, with identical content.
    for (bool fromFile : {false, true}) {
        CBaseException e = Raised([&] {
            if (fromFile)
                loader.LoadFromFile(_bstr_t(file.string().c_str()), false, CNullNamespaceManager::Instance());
            else
                loader.LoadFromString(_bstr_t(doctype.c_str()), false, CNullNamespaceManager::Instance());
        });
        EXPECT_EQ(e.GetErrorCode(), 526);
        EXPECT_EQ(e.GetMessage().str().find(L"SECRET-CONTENT"), std::wstring::npos);
    }
}
