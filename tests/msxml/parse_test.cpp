// Loading: parse error reports, white space, encodings, files, and hostile
// documents that must be refused without reading anything.
#include "platform/msxml/parseerrors.h"
#include "tests/support/temproot.h"
#include "xmltestutil.h"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>

using namespace xmltest;
namespace pe = platform::xml::parse_error;
namespace fs = std::filesystem;

namespace {

// Files of a test, in its own root folder.
class TempDir {
public:
    // The parent folders are created first, so a name may hold a path such as drive_c/... Returns
    // the full path, ready for LoadFile.
    std::string Write(const std::string& name, const std::string& bytes) const
    {
        fs::create_directories(Path(name).parent_path());
        zeltest::WriteFile(Path(name), bytes);
        return Path(name).string();
    }
    fs::path Path(const std::string& name) const { return m_root.Path() / name; }

private:
    zeltest::TempRoot m_root;
};

VARIANT_BOOL LoadFile(const IXMLDOMDocument2Ptr& doc, const std::string& path)
{
    return doc->load(_variant_t(path.c_str()));
}

// Writes the low 16 bits of each character as two bytes, without a byte order mark; a caller that
// wants one puts it in front. U+20AC becomes AC 20 in little endian and 20 AC in big endian.
// Characters above U+FFFF would be cut, and the texts here have none.
std::string Utf16(const std::wstring& text, bool bigEndian)
{
    std::string out;
    for (wchar_t c : text) {
        char hi = static_cast<char>((c >> 8) & 0xFF), lo = static_cast<char>(c & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    }
    return out;
}

} // namespace

TEST(XmlParse, ErrorReportsNameCodeLinePositionAndSource)
{
    struct Bad {
        const wchar_t* text;
        LONG code;
        // Counted from 1; 0 goes with the empty text, which has no place to point to, and skips
        // the check of the line position.
        LONG line;
        // The whole line in which the error was found, not the whole text: the second case gives
        // just the two blanks after the line break. Null skips the check, as for the invalid
        // characters.
        const char* srcText;
    } cases[] = {
        {L"", pe::kMissingRoot, 0, ""},
        {L"   \n  ", pe::kMissingRoot, 2, "  "},
        {L"<?xml version='1.0'?>", pe::kMissingRoot, 1, "<?xml version='1.0'?>"},
        {L"<a>", pe::kSyntax, 1, "<a>"},
        {L"<a>\n  <b></c>\n</a>", pe::kTagMismatch, 2, "  <b></c>"},
        {L"<a>\n<b x='1' x='2'/></a>", pe::kDuplicateAttribute, 2, "<b x='1' x='2'/></a>"},
        {L"<p:a/>", pe::kUndeclaredPrefix, 1, "<p:a/>"},
        {L"<a>&foo;</a>", pe::kUndefinedEntity, 1, "<a>&foo;</a>"},
        {L"<a>\x01</a>", pe::kInvalidCharacter, 1, nullptr},
        {L"<a>\xD800</a>", pe::kInvalidCharacter, 1, nullptr},
        {L"<a/><b/>", pe::kSyntax, 1, "<a/><b/>"},
        {L"<a b=c/>", pe::kSyntax, 1, "<a b=c/>"},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(_bstr_t(c.text).utf8());
        // Starts with content, so that the checks at the end of the loop show the failed load has
        // dropped it and not merely added nothing.
        IXMLDOMDocument2Ptr doc = Load(L"<previous/>");
        EXPECT_EQ(doc->loadXML(c.text), VARIANT_FALSE);
        IXMLDOMParseErrorPtr e = doc->GetparseError();
        EXPECT_EQ(e->GeterrorCode(), c.code) << std::hex << e->GeterrorCode() << " " << e->Getreason().utf8();
        // The codes are failing HRESULTs and hence negative; callers may test the sign alone.
        EXPECT_LT(e->GeterrorCode(), 0);
        EXPECT_FALSE(e->Getreason().str().empty());
        EXPECT_EQ(e->Getline(), c.line);
        if (c.line > 0) {
            EXPECT_GT(e->Getlinepos(), 0);
        }
        if (c.srcText) {
            EXPECT_EQ(e->GetsrcText().utf8(), c.srcText);
        }
        // A failed load leaves an empty document.
        EXPECT_FALSE(doc->GetdocumentElement());
        EXPECT_EQ(doc->Getxml().length(), 0u);
    }
    // The position in the text counts the earlier lines.
    IXMLDOMDocument2Ptr doc = NewDocument();
    doc->loadXML(L"<a>\n<b></c></a>");
    IXMLDOMParseErrorPtr e = doc->GetparseError();
    EXPECT_EQ(e->Getfilepos(), 4 + e->Getlinepos() - 1);
    // A successful load clears the report.
    doc->loadXML(L"<ok/>");
    EXPECT_EQ(doc->GetparseError()->GeterrorCode(), 0);
}

TEST(XmlParse, WhiteSpaceNodesAreDroppedUnlessPreserved)
{
    const wchar_t* text = L"<a>\n  <b/>\n  <c> </c>\n  <d xml:space='preserve'> <e/> </d>\n  <f>  x  </f>\n</a>";
    IXMLDOMDocument2Ptr doc = Load(text);
    // White space goes where it is the whole text between two tags, even as the sole content of
    // <c>. It stays below xml:space='preserve' and where it surrounds other characters, as in <f>.
    EXPECT_EQ(Utf8(doc->Getxml()), "<a><b/><c/><d xml:space=\"preserve\"> <e/> </d><f>  x  </f></a>\r\n");
    // Gettext trims the ends although the tree still holds "  x  ", as the text above shows.
    EXPECT_EQ(Utf8(doc->selectSingleNode(L"//f")->Gettext()), "x");

    IXMLDOMDocument2Ptr kept = NewDocument();
    // Has to be set before the load, because the nodes are dropped while the text is parsed.
    kept->PutpreserveWhiteSpace(VARIANT_TRUE);
    ASSERT_EQ(kept->loadXML(text), VARIANT_TRUE);
    // Four elements and the five runs of white space before, between and after them.
    EXPECT_EQ(kept->GetdocumentElement()->GetchildNodes()->Getlength(), 9);
    // With white space preserved, Gettext no longer trims either.
    EXPECT_EQ(Utf8(kept->selectSingleNode(L"//f")->Gettext()), "  x  ");
    EXPECT_EQ(Utf8(kept->selectSingleNode(L"//c/text()")->Gettext()), " ");
}

TEST(XmlParse, FilesHonourByteOrderMarkAndDeclaredEncoding)
{
    TempDir dir;
    const std::wstring body = L"<a>\u00E4\u20AC</a>";
    struct File {
        const char* name;
        // A std::string, since UTF-16 bytes contain NULs. The odd file gives its length for that
        // reason: 2 bytes of mark, 8 for "<a/>" and a single byte left over, which is half a
        // character and fails the load.
        std::string bytes;
        // Byte 0x80 tells the two single-byte encodings apart: it reads as U+0080 in ISO-8859-1
        // and as the euro sign, U+20AC, in windows-1252.
        const wchar_t* text; // expected text of the root; null: the load fails
        LONG code;
    } files[] = {
        {"utf8-bom.xml", "\xEF\xBB\xBF<a>\xC3\xA4\xE2\x82\xAC</a>", L"\u00E4\u20AC", 0},
        {"utf8.xml", "<?xml version='1.0' encoding='UTF-8'?><a>\xC3\xA4\xE2\x82\xAC</a>", L"\u00E4\u20AC", 0},
        {"utf16le.xml", "\xFF\xFE" + Utf16(body, false), L"\u00E4\u20AC", 0},
        {"utf16be.xml", "\xFE\xFF" + Utf16(body, true), L"\u00E4\u20AC", 0},
        {"utf16-no-bom.xml", Utf16(L"<?xml version='1.0' encoding='UTF-16'?>" + body, false), L"\u00E4\u20AC", 0},
        {"latin1.xml", "<?xml version='1.0' encoding='ISO-8859-1'?><a>\xE4\x80</a>", L"\u00E4\u0080", 0},
        {"cp1252.xml", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>\xE4\x80</a>", L"\u00E4\u20AC", 0},
        {"bad-utf8.xml", "<?xml version='1.0' encoding='UTF-8'?><a>\xE4</a>", nullptr, pe::kInvalidCharacter},
        {"unknown.xml", "<?xml version='1.0' encoding='EBCDIC-XY'?><a/>", nullptr, pe::kUnsupportedEncoding},
        {"odd-utf16.xml", std::string("\xFF\xFE<\0a\0/\0>\0!", 11), nullptr, pe::kInvalidCharacter},
        {"empty.xml", "", nullptr, pe::kMissingRoot},
    };
    for (const File& f : files) {
        SCOPED_TRACE(f.name);
        std::string path = dir.Write(f.name, f.bytes);
        IXMLDOMDocument2Ptr doc = NewDocument();
        VARIANT_BOOL ok = LoadFile(doc, path);
        if (f.text) {
            ASSERT_EQ(ok, VARIANT_TRUE) << doc->GetparseError()->Getreason().utf8();
            EXPECT_EQ(doc->GetdocumentElement()->Gettext().str(), f.text);
            EXPECT_EQ(doc->Geturl().utf8(), path);
        } else {
            EXPECT_EQ(ok, VARIANT_FALSE);
            EXPECT_EQ(doc->GetparseError()->GeterrorCode(), f.code) << std::hex << doc->GetparseError()->GeterrorCode();
            // The report names the file even when the load failed, so a message can say which one
            // it was.
            EXPECT_EQ(doc->GetparseError()->Geturl().utf8(), path);
        }
    }
    // Windows paths are read from the mapped drive.
    dir.Write("drive_c/Talvoren/Settings/TalvorenSettings.xml", "<Settings>\xC3\xA4</Settings>");
    IXMLDOMDocument2Ptr settings = NewDocument();
    // The file was written below drive_c in the test's root folder; the load has to map C: to that
    // folder and turn the backslashes round.
    EXPECT_EQ(settings->load(L"C:\\Talvoren\\Settings\\TalvorenSettings.xml"), VARIANT_TRUE);
    EXPECT_EQ(settings->GetdocumentElement()->Gettext().str(), L"\u00E4");

    // A wide text ignores the encoding it declares.
    EXPECT_EQ(Load(L"<?xml version='1.0' encoding='ISO-8859-1'?><a>\u00E4</a>")->GetdocumentElement()->Gettext().str(), L"\u00E4");

    // Missing files and non-local resources fail the load, not the call.
    IXMLDOMDocument2Ptr doc = NewDocument();
    EXPECT_EQ(LoadFile(doc, dir.Path("missing.xml").string()), VARIANT_FALSE);
    EXPECT_EQ(doc->GetparseError()->GeterrorCode(), pe::kResourceNotFound);
    EXPECT_EQ(doc->load(_variant_t(L"http://example.invalid/x.xml")), VARIANT_FALSE);
    EXPECT_EQ(doc->GetparseError()->GeterrorCode(), pe::kResourceRefused);
    // A number names no source at all. That is a wrong call and raises, unlike the missing file
    // and the refused address above, which return VARIANT_FALSE with a report.
    EXPECT_THROW(doc->load(_variant_t(5L)), _com_error);
}

TEST(XmlParse, HostileDocumentsAreRefusedWithoutReadingAnything)
{
    TempDir dir;
    // The marker stands in the file and in the entity of the external subset. If it turns up in a
    // field checked below, one of the two has been read.
    std::string secret = dir.Write("secret.txt", "SECRET-MARKER");
    std::string dtd = dir.Write("outside.dtd", "<!ENTITY e 'SECRET-MARKER'>");
    std::wstring secretUrl = L"file://" + _bstr_t(secret.c_str()).str();
    std::wstring dtdUrl = L"file://" + _bstr_t(dtd.c_str()).str();

    // 100000 open tags without an end tag: the depth has to be refused on the way down, before the
    // missing end tags could be reported as a syntax error.
    std::wstring deep;
    for (int i = 0; i < 100000; ++i)
        deep += L"<d>";
    // The first has exactly kMaxElementDepth levels and must load; the second wraps it in one more
    // and must fail. Together they pin the bound to the element.
    std::wstring justDeepEnough, tooDeep;
    for (int i = 0; i < pe::kMaxElementDepth; ++i)
        justDeepEnough += L"<d>";
    for (int i = 0; i < pe::kMaxElementDepth; ++i)
        justDeepEnough += L"</d>";
    tooDeep = L"<x>" + justDeepEnough + L"</x>";

    struct Hostile {
        const char* what;
        std::wstring text;
        LONG code;
    } cases[] = {
        {"billion laughs",
         L"<?xml version='1.0'?><!DOCTYPE lolz [<!ENTITY lol 'lol'><!ENTITY lol2 '&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;'>"
         L"<!ENTITY lol3 '&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;'>"
         L"<!ENTITY lol9 '&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;'>]><lolz>&lol9;</lolz>",
         pe::kEntityDeclaration},
        {"external entity", L"<!DOCTYPE x [<!ENTITY xxe SYSTEM 'file:///etc/passwd'>]><x>&xxe;</x>", pe::kEntityDeclaration},
        {"external entity to a local file", L"<!DOCTYPE x [<!ENTITY xxe SYSTEM '" + secretUrl + L"'>]><x>&xxe;</x>",
         pe::kEntityDeclaration},
        {"parameter entity", L"<!DOCTYPE x [<!ENTITY % p SYSTEM '" + secretUrl + L"'> %p;]><x/>", pe::kEntityDeclaration},
        {"entity from the external subset", L"<!DOCTYPE x SYSTEM '" + dtdUrl + L"'><x>&e;</x>", pe::kUndefinedEntity},
        {"network subset", L"<!DOCTYPE x PUBLIC '-//x//y' 'http://example.invalid/x.dtd'><x>&e;</x>", pe::kUndefinedEntity},
        {"deep nesting", deep, pe::kTooDeep},
        {"one level too deep", tooDeep, pe::kTooDeep},
    };
    for (const Hostile& c : cases) {
        SCOPED_TRACE(c.what);
        auto start = std::chrono::steady_clock::now();
        IXMLDOMDocument2Ptr doc = NewDocument();
        doc->PutresolveExternals(VARIANT_TRUE); // whatever it says, nothing outside is read
        EXPECT_EQ(doc->loadXML(c.text.c_str()), VARIANT_FALSE);
        IXMLDOMParseErrorPtr e = doc->GetparseError();
        EXPECT_EQ(e->GeterrorCode(), c.code) << std::hex << e->GeterrorCode() << " " << e->Getreason().utf8();
        // The fields through which a caller could see foreign content: the reason, the quoted
        // source line and the document text. "root:" is how /etc/passwd usually begins.
        for (const _bstr_t& field : {e->Getreason(), e->GetsrcText(), doc->Getxml()}) {
            EXPECT_EQ(field.utf8().find("SECRET-MARKER"), std::string::npos);
            EXPECT_EQ(field.utf8().find("root:"), std::string::npos);
        }
        // Bounds the cost as well as the result: expanding nested entities, or handling deep
        // nesting at a cost that grows with the square of the depth, could still end in the right
        // code, but late.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    }

    // A document type without entities loads; its external subset is not read.
    IXMLDOMDocument2Ptr withSubset = Load((L"<!DOCTYPE x SYSTEM '" + dtdUrl + L"'><x>ok</x>").c_str());
    EXPECT_EQ(Utf8(withSubset->Getxml()), "<x>ok</x>\r\n");
    EXPECT_TRUE(Load(justDeepEnough.c_str())->GetdocumentElement());

    // A file above the bound of its kind (by its name) is refused before
    // it is parsed, saying the bound; the same bytes under another name
    // load. What stands where no file can be read is named as the file
    // layer names it.
    const std::string settings = "<SettingsList>" + std::string(64 * 1024, ' ') + "</SettingsList>";
    // Opening a FIFO for reading blocks until a writer comes, and here none does. The load must
    // recognise it beforehand, or the test would hang.
    ASSERT_EQ(::mkfifo(dir.Path("fifo.xml").c_str(), 0600), 0);
    const struct {
        const char* name;
        std::string bytes;
        // 0 leaves the file as written. Otherwise it is stretched to one byte above the bound,
        // which tests the limit without writing that much data.
        std::uintmax_t size; // sparse beyond the bytes
        LONG code;           // 0: it loads
        const char* reason;
    } files[] = {
        {"big.xml", "<a>", pe::kMaxDocumentBytes + 1, pe::kTooLarge, "The file is larger than 1 MB, more than a document of the system holds."},
        {"TalvorenSettings.xml", settings, 0, pe::kTooLarge, "The file is larger than 64 KB, more than a settings file holds."},
        {"LanguageListComm.xml", "<a/>", (1u << 20) + 1, pe::kTooLarge, "The file is larger than 1 MB, more than a language list holds."},
        {"other.xml", settings, 0, 0, ""},
        {"fifo.xml", "", 0, pe::kResourceNotFound, "The file is a FIFO (a named pipe); the system reads and writes only regular files."},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        // No bytes means that the entry already exists; writing to the FIFO would block.
        const std::string path = f.bytes.empty() ? dir.Path(f.name).string() : dir.Write(f.name, f.bytes);
        if (f.size)
            fs::resize_file(path, f.size);
        IXMLDOMDocument2Ptr doc = NewDocument();
        EXPECT_EQ(LoadFile(doc, path), f.code ? VARIANT_FALSE : VARIANT_TRUE);
        EXPECT_EQ(doc->GetparseError()->GeterrorCode(), f.code);
        EXPECT_EQ(doc->GetparseError()->Getreason().utf8(), f.reason);
    }
}
