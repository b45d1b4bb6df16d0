/*
 * Turns text into a libxml2 tree, and turns wide strings or raw file bytes into the UTF-8 that the
 * parse takes. ParseUtf8 borrows the thread's parser context, installs its own SAX callbacks and
 * publishes a ParseState through t_state, where the callbacks note the first error. It then either
 * reports that error or trims the finished tree and puts the declaration in front. BytesToUtf8
 * chooses a decoding from the byte-order mark, the first bytes or the declaration, and passes what
 * it decoded to wide text on to WideToUtf8.
 */
#include "platform/msxml/impl/parser.h"

#include "platform/base/text.h"
#include "platform/msxml/impl/treeops.h"

#include <libxml/SAX2.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace platform::xml {
namespace {

xmlParserInputPtr RefuseExternalEntity(const char*, const char*, xmlParserCtxtPtr)
{
    return nullptr;
}

// libxml2 reports through two separate channels, a printf-style one and a structured one, so each
// needs its own silent handler.
void IgnoreGeneric(void*, const char*, ...) {}
void IgnoreStructured(void*, xmlErrorPtr) {}

// The parse in progress on this thread (SAX callbacks have no other way in:
// the parser resets its user slots when it starts).
struct ParseState {
    xmlParserCtxtPtr ctxt = nullptr;
    bool failed = false;
    // Elements open at the moment: OnStartElement counts up before its test and OnEndElement
    // counts down.
    int depth = 0;
    LONG code = 0;
    std::string message;
    int line = 0;
    int column = 0;
};
// Null while no parse runs on the thread. ParseUtf8 saves the previous value and puts it back, so
// a parse started inside another one has its own state.
thread_local ParseState* t_state = nullptr;

void Record(LONG code, std::string message, int line, int column)
{
    ParseState& s = *t_state;
    // The first error wins. libxml2 goes on after a recoverable error and may report more, and
    // those must not replace the message and position of the first.
    if (s.failed)
        return;
    s.failed = true;
    s.code = code;
    // libxml2 ends its messages with a newline, which does not belong in the reason shown to a
    // caller.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    s.message = std::move(message);
    s.line = line;
    s.column = column;
}

// For refusals that the callbacks decide on themselves, where no xmlError supplies a position. The
// place is taken from the current input before the parser is stopped, because stopping makes it
// abandon that input.
void RecordHere(LONG code, std::string message)
{
    xmlParserInputPtr in = t_state->ctxt ? t_state->ctxt->input : nullptr;
    Record(code, std::move(message), in ? in->line : 0, in ? in->col : 0);
    xmlStopParser(t_state->ctxt);
}

// Folds many libxml2 codes into the few that callers see. A code without a case of its own ends as
// kSyntax, unless the message shows that the depth limit was hit.
LONG MapLibxmlError(const xmlError& e)
{
    switch (e.code) {
    case XML_ERR_DOCUMENT_EMPTY:
        return parse_error::kMissingRoot;
    case XML_ERR_TAG_NAME_MISMATCH:
        return parse_error::kTagMismatch;
    case XML_ERR_UNDECLARED_ENTITY:
    case XML_WAR_UNDECLARED_ENTITY:
        return parse_error::kUndefinedEntity;
    case XML_ERR_INVALID_CHAR:
    case XML_ERR_INVALID_CHARREF:
    case XML_ERR_INVALID_DEC_CHARREF:
    case XML_ERR_INVALID_HEX_CHARREF:
    case XML_ERR_INVALID_ENCODING:
        return parse_error::kInvalidCharacter;
    case XML_ERR_UNSUPPORTED_ENCODING:
        return parse_error::kUnsupportedEncoding;
    case XML_NS_ERR_UNDEFINED_NAMESPACE:
    case XML_NS_ERR_QNAME:
        return parse_error::kUndeclaredPrefix;
    case XML_ERR_ATTRIBUTE_REDEFINED:
        return parse_error::kDuplicateAttribute;
    case XML_ERR_ENTITY_LOOP:
    case XML_ERR_ENTITY_BOUNDARY:
        return parse_error::kEntityDeclaration;
    default:
        break;
    }
    // libxml2's own depth limit is recognised by its message text, not by a code, so this test
    // depends on that wording.
    if (e.message && std::strstr(e.message, "Excessive depth"))
        return parse_error::kTooDeep;
    return parse_error::kSyntax;
}

// Receives what libxml2 reports during a parse. Warnings are dropped by level, while recoverable
// errors count as failures. For parser errors libxml2 puts the column in int2.
void OnError(void*, xmlErrorPtr e)
{
    if (!e || !t_state || e->level < XML_ERR_ERROR)
        return;
    Record(MapLibxmlError(*e), e->message ? e->message : "XML parse error", e->line, e->int2);
}

// Stands in place of the handler that would store the declaration. For "<!DOCTYPE a [<!ENTITY e
// 'x'>]>" the parse stops at the declaration with the message "Entity declarations are not
// allowed: 'e'", before any reference to it is reached.
void OnEntityDecl(void*, const xmlChar* name, int, const xmlChar*, const xmlChar*, xmlChar*)
{
    RecordHere(parse_error::kEntityDeclaration, std::string("Entity declarations are not allowed: '") + Chars(name) + "'");
}

void OnUnparsedEntityDecl(void*, const xmlChar* name, const xmlChar*, const xmlChar*, const xmlChar*)
{
    RecordHere(parse_error::kEntityDeclaration, std::string("Entity declarations are not allowed: '") + Chars(name) + "'");
}

// The default handler can load the external DTD. Doing nothing here means that a DOCTYPE which
// names one causes no read.
void OnExternalSubset(void*, const xmlChar*, const xmlChar*, const xmlChar*) {}

xmlParserInputPtr OnResolveEntity(void*, const xmlChar*, const xmlChar*)
{
    return nullptr;
}

void OnStartElement(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri, int nbNamespaces,
                    const xmlChar** namespaces, int nbAttributes, int nbDefaulted, const xmlChar** attributes)
{
    // The count goes up first, so the root is level 1 and exactly kMaxElementDepth levels are
    // accepted. The element that exceeds the limit is not built; the parse has been stopped and
    // its tree will be thrown away.
    if (++t_state->depth > kMaxElementDepth) {
        RecordHere(parse_error::kTooDeep, "Elements are nested deeper than " + std::to_string(kMaxElementDepth) + " levels");
        return;
    }
    // Building the node stays the work of libxml2's standard handler. Without this call the tree
    // would lack the element.
    xmlSAX2StartElementNs(ctx, localname, prefix, uri, nbNamespaces, namespaces, nbAttributes, nbDefaulted, attributes);
}

void OnEndElement(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri)
{
    --t_state->depth;
    xmlSAX2EndElementNs(ctx, localname, prefix, uri);
}

// The line `line` (from 1) of the text, cut to a window around `column`.
std::string SourceLine(const std::string& text, int line, int column, std::size_t& lineStart)
{
    lineStart = 0;
    // Leaves in lineStart the byte offset where the line begins, which FillError needs for
    // filepos. When the text has fewer lines the result is empty and lineStart stays at the last
    // line found.
    for (int l = 1; l < line; ++l) {
        std::size_t nl = text.find('\n', lineStart);
        if (nl == std::string::npos)
            return std::string();
        lineStart = nl + 1;
    }
    std::size_t end = text.find('\n', lineStart);
    std::string s = text.substr(lineStart, end == std::string::npos ? std::string::npos : end - lineStart);
    if (!s.empty() && s.back() == '\r')
        s.pop_back();
    constexpr std::size_t kWindow = 1024;
    if (s.size() > kWindow) {
        // A long line is cut to 1024 bytes around the error: for column 2000 the cut starts at
        // 2000 - 512 = 1488, and up to column 512 it starts at 0. The std::min below keeps substr
        // from throwing when the column lies past the end of the line.
        std::size_t from = column > static_cast<int>(kWindow / 2) ? static_cast<std::size_t>(column) - kWindow / 2 : 0;
        s = s.substr(std::min(from, s.size()), kWindow);
    }
    return s;
}

// Counts UTF-8 characters by skipping continuation bytes, those of the form 10xxxxxx. The two
// bytes C3 A9 therefore count as one.
std::size_t CountChars(const std::string& text, std::size_t bytes)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < bytes && i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            ++n;
    return n;
}

void FillError(const std::string& text, LONG code, const std::string& message, int line, int column, ParseErrorInfo& error)
{
    error.errorCode = code;
    error.reason = FromUtf8(message);
    error.line = line;
    error.linepos = column;
    std::size_t lineStart = 0;
    error.srcText = line > 0 ? FromUtf8(SourceLine(text, line, column, lineStart)) : std::wstring();
    error.filepos = static_cast<LONG>(CountChars(text, lineStart)) + (column > 0 ? column - 1 : 0);
}

bool StartsWithDeclaration(const std::string& text)
{
    // The white space after "<?xml" is required, so that a processing instruction such as
    // "<?xml-stylesheet" is not taken for the declaration.
    return text.size() > 5 && text.compare(0, 5, "<?xml") == 0 &&
           (text[5] == ' ' || text[5] == '\t' || text[5] == '\r' || text[5] == '\n');
}

// libxml2 keeps the declaration in fields of the document and not as a node, so its text is put
// together again from version and standalone. A standalone value other than 0 or 1 means that the
// text gave none, and nothing is written for it. The encoding is not written back.
void InsertDeclaration(xmlDocPtr doc)
{
    std::string data = "version=\"";
    data += doc->version ? Chars(doc->version) : "1.0";
    data += '"';
    if (doc->standalone == 1)
        data += " standalone=\"yes\"";
    else if (doc->standalone == 0)
        data += " standalone=\"no\"";
    xmlNodePtr pi = xmlNewDocPI(doc, XChars("xml"), XChars(data.c_str()));
    if (!pi)
        throw std::bad_alloc();
    LinkChild(AsNode(doc), pi, doc->children);
}

// A parser context per thread, used again for the thread's next parse:
// making and freeing one costs about as much as parsing a small document.
// A parse that starts while the thread's context is in use (from inside a
// parse) gets a context of its own; a context whose dictionary of names grew
// large is let go.
class ThreadParser {
public:
    ~ThreadParser()
    {
        if (m_ctxt)
            xmlFreeParserCtxt(m_ctxt);
    }

    // A loan of a context for one parse. The destructor returns it with keep false, so a parse
    // left by an exception does not pass its context on; after an explicit Return the destructor
    // has nothing left to do.
    class Lease {
    public:
        Lease() : m_owner(t_parser)
        {
            // m_shared stays false on this path, so Return frees the extra context and leaves the
            // busy mark of the outer parse alone.
            if (m_owner.m_busy) {
                m_ctxt = xmlNewParserCtxt();
                return;
            }
            if (!m_owner.m_ctxt)
                m_owner.m_ctxt = xmlNewParserCtxt();
            m_ctxt = m_owner.m_ctxt;
            // If the context could not be made, the owner is not marked busy and the thread's next
            // parse tries again.
            m_shared = m_ctxt != nullptr;
            m_owner.m_busy = m_shared;
        }
        ~Lease() { Return(false); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;

        xmlParserCtxtPtr Context() const { return m_ctxt; }
        // Done with the context; `keep`: it may serve the next parse.
        void Return(bool keep)
        {
            if (!m_ctxt)
                return;
            if (!m_shared) {
                xmlFreeParserCtxt(m_ctxt);
            } else {
                m_owner.m_busy = false;
                // Names pile up in the dictionary of a reused context. Past kMaxNames the context
                // is freed, and the next Lease makes a new one.
                if (!keep || (m_ctxt->dict && xmlDictSize(m_ctxt->dict) > kMaxNames)) {
                    xmlFreeParserCtxt(m_ctxt);
                    m_owner.m_ctxt = nullptr;
                }
            }
            m_ctxt = nullptr;
        }

    private:
        ThreadParser& m_owner;
        xmlParserCtxtPtr m_ctxt = nullptr;
        bool m_shared = false;
    };

private:
    static constexpr int kMaxNames = 4096;
    static thread_local ThreadParser t_parser;

    xmlParserCtxtPtr m_ctxt = nullptr;
    bool m_busy = false;
};

thread_local ThreadParser ThreadParser::t_parser;

} // namespace

// ParseUtf8 and Select both call this before they use libxml2. Threads may arrive together:
// call_once runs the set-up once and makes the others wait. The entity loader is a process-wide
// setting and so affects other uses of libxml2 too.
void InitLibxml()
{
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        // Belt and braces: even if a parse reached for an external entity,
        // nothing would be read.
        xmlSetExternalEntityLoader(RefuseExternalEntity);
    });
}

QuietErrors::QuietErrors()
{
    xmlSetGenericErrorFunc(nullptr, IgnoreGeneric);
    xmlSetStructuredErrorFunc(nullptr, IgnoreStructured);
}

// A null function puts libxml2's default handling back; the handlers that were set before the
// constructor ran are not remembered.
QuietErrors::~QuietErrors()
{
    xmlSetGenericErrorFunc(nullptr, nullptr);
    xmlSetStructuredErrorFunc(nullptr, nullptr);
}

xmlDocPtr ParseUtf8(const std::string& utf8, const ParseOptions& options, ParseErrorInfo& error)
{
    InitLibxml();
    error = ParseErrorInfo{};
    // Checked before a context is taken. The position is given as 0, 0, so no source line is cut
    // out of the text.
    if (utf8.size() > kMaxDocumentBytes) {
        FillError(utf8, parse_error::kTooLarge, "The document is larger than " + std::to_string(kMaxDocumentBytes) + " bytes", 0, 0, error);
        return nullptr;
    }
    if (utf8.empty()) {
        FillError(utf8, parse_error::kMissingRoot, "XML document must have a top level element.", 0, 0, error);
        return nullptr;
    }

    QuietErrors quiet;
    ThreadParser::Lease lease;
    xmlParserCtxtPtr ctxt = lease.Context();
    if (!ctxt)
        throw std::bad_alloc();
    ParseState state;
    state.ctxt = ctxt;
    ParseState* outer = t_state;
    t_state = &state;

    xmlSAXHandler* sax = ctxt->sax;
    // The handlers are set for each parse because the context may be a new one. Errors arrive
    // through serror alone, and the three older handlers are cleared.
    sax->serror = OnError;
    sax->error = nullptr;
    sax->warning = nullptr;
    sax->fatalError = nullptr;
    sax->entityDecl = OnEntityDecl;
    sax->unparsedEntityDecl = OnUnparsedEntityDecl;
    sax->externalSubset = OnExternalSubset;
    sax->resolveEntity = OnResolveEntity;
    sax->startElementNs = OnStartElement;
    sax->endElementNs = OnEndElement;

    // No DTD loading, no entity substitution, no network; names not shared
    // through a dictionary so that nodes can move between documents.
    const int flags = XML_PARSE_NONET | XML_PARSE_NODICT | XML_PARSE_IGNORE_ENC | XML_PARSE_NOWARNING | XML_PARSE_BIG_LINES;
    // Text that starts with markup is read as the UTF-8 it is; naming the
    // encoding would send it through a UTF-8 decoder a second time. Any
    // other start names it, so that no guess at another encoding is made.
    const bool plainStart = utf8.size() > 1 && utf8[0] == '<' && utf8[1] != '\0';
    // XML_PARSE_IGNORE_ENC is needed because the conversions to UTF-8 leave the declaration as it
    // was. A text that still says encoding="windows-1252" is UTF-8 by now and must not be decoded
    // a second time.
    xmlDocPtr doc = xmlCtxtReadMemory(ctxt, utf8.data(), static_cast<int>(utf8.size()), nullptr, plainStart ? nullptr : "UTF-8", flags);
    t_state = outer;

    // No tree and no recorded error: the context's last error is used, or a general message if it
    // holds none.
    if (!state.failed && !doc) {
        const xmlError* e = xmlCtxtGetLastError(ctxt);
        if (e && e->code != XML_ERR_OK)
            state.code = MapLibxmlError(*e), state.message = e->message ? e->message : "", state.line = e->line, state.column = e->int2;
        else
            state.code = parse_error::kSyntax, state.message = "The text is not well-formed XML";
        state.failed = true;
    }
    // A context that saw a failure is not used again.
    lease.Return(!state.failed);
    if (state.failed) {
        // A tree can exist in spite of the failure, because libxml2 still returns one after a
        // recoverable error such as an undeclared prefix.
        if (doc)
            xmlFreeDoc(doc);
        // Needed for the fallback above, whose message did not go through Record.
        while (!state.message.empty() && (state.message.back() == '\n' || state.message.back() == ' '))
            state.message.pop_back();
        FillError(utf8, state.code, state.message, state.line, state.column, error);
        return nullptr;
    }

    // The tree keeps what the object model shows: no DTD, no white-space
    // nodes unless asked for, and the XML declaration as the first node.
    if (xmlDtdPtr dtd = doc->intSubset) {
        // xmlFreeDtd does not detach the DTD. Unlinking clears the document's pointer to it,
        // without which xmlFreeDoc would free it again.
        xmlUnlinkNode(reinterpret_cast<xmlNodePtr>(dtd));
        xmlFreeDtd(dtd);
    }
    if (!options.preserveWhiteSpace)
        StripWhitespaceNodes(AsNode(doc));
    if (StartsWithDeclaration(utf8))
        InsertDeclaration(doc);
    return doc;
}

bool WideToUtf8(std::wstring_view text, std::string& utf8, ParseErrorInfo& error)
{
    // Most documents are plain ASCII: those are copied as they are.
    utf8.resize(text.size());
    // An ASCII character is one byte in UTF-8, so the size set above is exact when the loop
    // reaches the end. At the first other character the copy is dropped and the whole text is
    // converted below.
    std::size_t ascii = 0;
    while (ascii < text.size() && static_cast<std::uint32_t>(text[ascii]) < 0x80) {
        utf8[ascii] = static_cast<char>(text[ascii]);
        ++ascii;
    }
    if (ascii == text.size())
        return true;
    utf8.clear();
    // Checked first, then converted whole; the position is counted only for
    // the error.
    const auto invalid = std::find_if(text.begin(), text.end(), [](wchar_t wc) {
        const auto c = static_cast<std::uint32_t>(wc);
        // A wide character holds a whole code point here, as DecodeUtf16 produces it, so a
        // surrogate value stands for no character.
        return c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF);
    });
    if (invalid == text.end()) {
        utf8 = ToUtf8(text);
        return true;
    }
    int line = 1;
    int column = 1;
    for (auto at = text.begin(); at != invalid; ++at) {
        if (*at == L'\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    error = ParseErrorInfo{};
    error.errorCode = parse_error::kInvalidCharacter;
    error.reason = L"An invalid character was found in text content.";
    error.line = line;
    error.linepos = column;
    return false;
}

namespace {

// Changes ASCII letters only, so the comparison of encoding names does not depend on the locale.
std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The encoding named by the declaration at the start of 8-bit text, or "".
std::string DeclaredEncoding(const std::vector<std::uint8_t>& bytes, std::size_t from)
{
    // Looks at 512 bytes at most. A declaration whose "?>" lies beyond them counts as naming no
    // encoding.
    std::string head(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                     bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), from + 512)));
    if (head.compare(0, 5, "<?xml") != 0)
        return std::string();
    std::size_t end = head.find("?>");
    if (end == std::string::npos)
        return std::string();
    head.resize(end);
    std::size_t at = head.find("encoding");
    if (at == std::string::npos)
        return std::string();
    at = head.find('=', at);
    if (at == std::string::npos)
        return std::string();
    ++at;
    while (at < head.size() && (head[at] == ' ' || head[at] == '\t' || head[at] == '\r' || head[at] == '\n'))
        ++at;
    if (at >= head.size() || (head[at] != '\'' && head[at] != '"'))
        return std::string();
    char quote = head[at];
    std::size_t close = head.find(quote, at + 1);
    if (close == std::string::npos)
        return std::string();
    // The closing quote must be the same character as the opening one. From encoding="ISO-8859-1"
    // the result is "iso-8859-1".
    return Lower(head.substr(at + 1, close - at - 1));
}

bool DecodeUtf16(const std::vector<std::uint8_t>& bytes, std::size_t from, bool bigEndian, std::wstring& out)
{
    // An odd number of bytes cannot be UTF-16 and is refused before any decoding.
    if ((bytes.size() - from) % 2 != 0)
        return false;
    for (std::size_t i = from; i + 1 < bytes.size(); i += 2) {
        std::uint32_t u = bigEndian ? (bytes[i] << 8 | bytes[i + 1]) : (bytes[i + 1] << 8 | bytes[i]);
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 3 >= bytes.size())
                return false;
            std::uint32_t lo = bigEndian ? (bytes[i + 2] << 8 | bytes[i + 3]) : (bytes[i + 3] << 8 | bytes[i + 2]);
            if (lo < 0xDC00 || lo > 0xDFFF)
                return false;
            // Joins a surrogate pair into one code point: D83D DE00 gives 0x10000 + (0x3D << 10) +
            // 0x200 = 0x1F600. The extra step of 2 below skips the low half; a half without its
            // partner fails the whole text.
            u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
            i += 2;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return false;
        }
        out += static_cast<wchar_t>(u);
    }
    return true;
}

} // namespace

bool BytesToUtf8(const std::vector<std::uint8_t>& bytes, std::string& utf8, ParseErrorInfo& error)
{
    auto fail = [&](LONG code, const wchar_t* reason) {
        error = ParseErrorInfo{};
        error.errorCode = code;
        error.reason = reason;
        return false;
    };
    const std::size_t n = bytes.size();
    std::wstring wide;
    // A byte-order mark outranks whatever the declaration says. It is removed here, and whether
    // the rest is valid UTF-8 is left for the parser to find out.
    if (n >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        utf8.assign(bytes.begin() + 3, bytes.end());
        return true;
    }
    if (n >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF))) {
        if (!DecodeUtf16(bytes, 2, bytes[0] == 0xFE, wide))
            return fail(parse_error::kInvalidCharacter, L"The bytes are not valid UTF-16 text.");
        return WideToUtf8(wide, utf8, error);
    }
    // Without a mark, UTF-16 shows in the zero byte beside '<' and '?'. A zero in front means
    // big-endian, as in 00 3C 00 3F.
    if (n >= 4 && ((bytes[0] == '<' && bytes[1] == 0 && bytes[2] == '?' && bytes[3] == 0) ||
                   (bytes[0] == 0 && bytes[1] == '<' && bytes[2] == 0 && bytes[3] == '?'))) {
        if (!DecodeUtf16(bytes, 0, bytes[0] == 0, wide))
            return fail(parse_error::kInvalidCharacter, L"The bytes are not valid UTF-16 text.");
        return WideToUtf8(wide, utf8, error);
    }
    std::string encoding = DeclaredEncoding(bytes, 0);
    if (encoding.empty() || encoding == "utf-8" || encoding == "utf8" || encoding == "us-ascii" || encoding == "ascii") {
        utf8.assign(bytes.begin(), bytes.end());
        return true;
    }
    bool latin1 = encoding == "iso-8859-1" || encoding == "iso8859-1" || encoding == "latin1" || encoding == "iso_8859-1";
    bool cp1252 = encoding == "windows-1252" || encoding == "cp1252";
    if (!latin1 && !cp1252) {
        // Bytes that look like UTF-16 have returned above, so a declaration that could be read as
        // 8-bit text contradicts itself when it names UTF-16.
        if (encoding == "utf-16" || encoding == "utf-16le" || encoding == "utf-16be")
            return fail(parse_error::kUnsupportedEncoding, L"The document declares UTF-16 but its bytes are not UTF-16.");
        return fail(parse_error::kUnsupportedEncoding, L"The encoding that the document declares is not supported.");
    }
    if (cp1252) {
        wide = FromAnsi(std::string_view(reinterpret_cast<const char*>(bytes.data()), n));
    } else {
        wide.reserve(n);
        // ISO-8859-1 byte values equal the code points U+0000 to U+00FF, so widening is the whole
        // conversion: E9 becomes U+00E9.
        for (std::uint8_t b : bytes)
            wide += static_cast<wchar_t>(b);
    }
    return WideToUtf8(wide, utf8, error);
}

} // namespace platform::xml
