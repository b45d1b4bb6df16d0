/*
 * Finds the nodes that an expression selects, written either in XPath or in the default selection
 * language. For the default language Select first tries PlainPath, a direct walk of the tree.
 * Otherwise Tokenize and Rewriter turn the expression into XPath text, ThreadSelections compiles
 * it and keeps the result for the thread, and libxml2 evaluates it. Prefix bindings come from
 * ReadSelectionNamespaces as numbered sets, and the number is part of the cache key. A SyntaxError
 * thrown on the way is turned into a message by RewriteSelection.
 */
#include "platform/msxml/impl/selection.h"

#include "platform/msxml/impl/parser.h"
#include "platform/msxml/impl/treeops.h"

#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <unordered_map>

namespace platform::xml {

// Reads a list of xmlns declarations. bindings is assigned only after the whole text was read, so
// a failure leaves the caller's value as it was. "xmlns:a='urn:x' xmlns='urn:y'" gives one
// binding, a to urn:x.
bool ParseSelectionNamespaces(std::wstring_view text, NamespaceBindings& bindings)
{
    NamespaceBindings result;
    std::size_t i = 0;
    auto skipSpace = [&] {
        while (i < text.size() && (text[i] == L' ' || text[i] == L'\t' || text[i] == L'\r' || text[i] == L'\n'))
            ++i;
    };
    for (;;) {
        skipSpace();
        if (i == text.size())
            break;
        // compare cuts its range at the end of the text, so a short remainder such as "xml" is
        // simply unequal.
        if (text.compare(i, 5, L"xmlns") != 0)
            return false;
        i += 5;
        std::wstring prefix;
        if (i < text.size() && text[i] == L':') {
            ++i;
            std::size_t start = i;
            while (i < text.size() && text[i] != L'=' && text[i] != L' ' && text[i] != L'\t')
                ++i;
            prefix.assign(text.substr(start, i - start));
            // The scan above stops only at '=', a space or a tab, so the name has to be checked
            // here; a colon inside it is refused as well.
            if (prefix.empty() || !IsValidQualifiedName(prefix) || prefix.find(L':') != std::wstring::npos)
                return false;
        }
        skipSpace();
        if (i == text.size() || text[i] != L'=')
            return false;
        ++i;
        skipSpace();
        if (i == text.size() || (text[i] != L'\'' && text[i] != L'"'))
            return false;
        wchar_t quote = text[i++];
        std::size_t close = text.find(quote, i);
        if (close == std::wstring_view::npos)
            return false;
        std::wstring uri(text.substr(i, close - i));
        i = close + 1;
        // A default namespace is accepted but not kept, because a name without a prefix is
        // compared by its written form and not by a URI.
        if (!prefix.empty())
            result.emplace_back(prefix, uri);
    }
    bindings = std::move(result);
    return true;
}

// One shared empty set: texts without a prefix binding get the same number and so share their
// compiled expressions. It is never destroyed, which keeps the reference usable until the process
// ends.
const std::shared_ptr<const SelectionNamespaceSet>& NoSelectionNamespaces()
{
    static const auto* none = new std::shared_ptr<const SelectionNamespaceSet>(std::make_shared<SelectionNamespaceSet>());
    return *none;
}

std::shared_ptr<const SelectionNamespaceSet> ReadSelectionNamespaces(std::wstring_view text)
{
    // Kept for every text read, up to a bound; a text beyond it is read
    // each time and gets a number of its own.
    constexpr std::size_t kMaxTexts = 256;
    static std::mutex lock;
    static auto* read = new std::unordered_map<std::wstring, std::shared_ptr<const SelectionNamespaceSet>>;
    static std::size_t lastId = 0;
    const std::wstring key(text);
    {
        // The lock covers the look-up only; the text is parsed outside it, so a long text does not
        // hold up other threads.
        std::lock_guard<std::mutex> guard(lock);
        if (auto found = read->find(key); found != read->end())
            return found->second;
    }
    auto set = std::make_shared<SelectionNamespaceSet>();
    // A text that cannot be read is not remembered; it is parsed and refused again each time.
    if (!ParseSelectionNamespaces(text, set->bindings))
        return nullptr;
    if (set->bindings.empty())
        return NoSelectionNamespaces();
    std::lock_guard<std::mutex> guard(lock);
    // Another thread may have read the same text in the meantime. Its set is taken then, so that a
    // kept text has a single number and its compiled expressions are not cached twice.
    if (auto found = read->find(key); found != read->end())
        return found->second;
    set->id = ++lastId;
    if (read->size() < kMaxTexts)
        read->emplace(key, set);
    return set;
}

namespace {

// The words "and", "or" and "not" have no kinds of their own. They arrive as Name, since each can
// also be an element name, and Rewriter decides by position.
enum class Tok {
    End, Slash, DoubleSlash, Dot, DotDot, At, Comma, LParen, RParen, LBracket, RBracket, Pipe,
    Eq, Neq, Lt, Le, Gt, Ge, Star, Literal, Number, Name, PrefixStar,
};

struct Token {
    Tok kind = Tok::End;
    std::wstring text; // names, literals (with their quotes), numbers; prefix of p:*
    // Offset in the expression, counted from 0, for the error message.
    std::size_t pos = 0;
};

struct SyntaxError : std::runtime_error {
    std::size_t pos;
    SyntaxError(const std::string& what, std::size_t p) : std::runtime_error(what), pos(p) {}
};

// Everything from 0x80 up counts as a letter of a name. This is wider than XML allows, but such a
// name just matches no node.
bool NameStart(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || c == L'_' || c >= 0x80; }
bool NameChar(wchar_t c) { return NameStart(c) || (c >= L'0' && c <= L'9') || c == L'.' || c == L'-'; }
bool Digit(wchar_t c) { return c >= L'0' && c <= L'9'; }

std::vector<Token> Tokenize(std::wstring_view s)
{
    std::vector<Token> out;
    std::size_t i = 0;
    while (true) {
        while (i < s.size() && (s[i] == L' ' || s[i] == L'\t' || s[i] == L'\r' || s[i] == L'\n'))
            ++i;
        Token t;
        t.pos = i;
        if (i == s.size()) {
            // The list always ends with an End token. Rewriter relies on it, because Peek and Take
            // fall back on the last token.
            out.push_back(t);
            return out;
        }
        wchar_t c = s[i];
        // Gives a zero character past the end, so the cases below can look ahead without checking
        // the length.
        auto next = [&](std::size_t k) { return i + k < s.size() ? s[i + k] : L'\0'; };
        switch (c) {
        case L'/':
            t.kind = next(1) == L'/' ? Tok::DoubleSlash : Tok::Slash;
            i += t.kind == Tok::DoubleSlash ? 2 : 1;
            break;
        case L'.':
            // The order matters: ".." is tried first, then a number such as ".5", and only then is
            // the dot the current node.
            if (next(1) == L'.') {
                t.kind = Tok::DotDot;
                i += 2;
            } else if (Digit(next(1))) {
                std::size_t start = i++;
                while (i < s.size() && Digit(s[i]))
                    ++i;
                t.kind = Tok::Number;
                t.text.assign(s.substr(start, i - start));
            } else {
                t.kind = Tok::Dot;
                ++i;
            }
            break;
        case L'@': t.kind = Tok::At; ++i; break;
        case L',': t.kind = Tok::Comma; ++i; break;
        case L'(': t.kind = Tok::LParen; ++i; break;
        case L')': t.kind = Tok::RParen; ++i; break;
        case L'[': t.kind = Tok::LBracket; ++i; break;
        case L']': t.kind = Tok::RBracket; ++i; break;
        case L'|': t.kind = Tok::Pipe; ++i; break;
        case L'*': t.kind = Tok::Star; ++i; break;
        case L'=': t.kind = Tok::Eq; ++i; break;
        case L'!':
            if (next(1) != L'=')
                throw SyntaxError("unexpected '!'", i);
            t.kind = Tok::Neq;
            i += 2;
            break;
        case L'<':
        case L'>':
            if (next(1) == L'=') {
                t.kind = c == L'<' ? Tok::Le : Tok::Ge;
                i += 2;
            } else {
                t.kind = c == L'<' ? Tok::Lt : Tok::Gt;
                ++i;
            }
            break;
        case L'\'':
        case L'"': {
            std::size_t close = s.find(c, i + 1);
            if (close == std::wstring_view::npos)
                throw SyntaxError("unterminated string", i);
            t.kind = Tok::Literal;
            // The quotes stay on, so that the literal can be copied into the XPath text unchanged.
            t.text.assign(s.substr(i, close - i + 1));
            i = close + 1;
            break;
        }
        default:
            if (Digit(c)) {
                std::size_t start = i;
                while (i < s.size() && Digit(s[i]))
                    ++i;
                if (i < s.size() && s[i] == L'.') {
                    ++i;
                    while (i < s.size() && Digit(s[i]))
                        ++i;
                }
                t.kind = Tok::Number;
                t.text.assign(s.substr(start, i - start));
            } else if (NameStart(c)) {
                std::size_t start = i;
                while (i < s.size() && NameChar(s[i]))
                    ++i;
                // '-' and '.' belong to names, so "a-b" is one name. A qualified name becomes one
                // token as well, colon included.
                t.kind = Tok::Name;
                if (i < s.size() && s[i] == L':') {
                    wchar_t after = i + 1 < s.size() ? s[i + 1] : L'\0';
                    // A double colon would start an axis, as in "child::a", which the language
                    // does not have.
                    if (after == L':')
                        throw SyntaxError("axes are not supported", i);
                    // "p:*" becomes a PrefixStar token with the text "p". The break leaves the
                    // switch before the assignment for ordinary names.
                    if (after == L'*') {
                        t.kind = Tok::PrefixStar;
                        t.text.assign(s.substr(start, i - start));
                        i += 2;
                        break;
                    }
                    if (!NameStart(after))
                        throw SyntaxError("incomplete qualified name", i);
                    ++i;
                    while (i < s.size() && NameChar(s[i]))
                        ++i;
                }
                t.text.assign(s.substr(start, i - start));
            } else {
                throw SyntaxError("unexpected character", i);
            }
        }
        out.push_back(std::move(t));
    }
}

// An XPath string literal for any text.
std::string Quote(const std::string& s)
{
    // XPath 1.0 has no escapes in strings, so the quote character is chosen by what the text
    // contains. With both kinds present the string is put together by concat.
    if (s.find('\'') == std::string::npos)
        return "'" + s + "'";
    if (s.find('"') == std::string::npos)
        return "\"" + s + "\"";
    std::string out = "concat(";
    std::size_t start = 0;
    bool first = true;
    // Splits at each apostrophe: a'b"c becomes concat('a',"'",'b"c'). The "<=" lets a text that
    // ends in an apostrophe finish with an empty part.
    while (start <= s.size()) {
        std::size_t q = s.find('\'', start);
        std::string part = s.substr(start, q == std::string::npos ? std::string::npos : q - start);
        if (!first)
            out += ",";
        out += "'" + part + "'";
        first = false;
        if (q == std::string::npos)
            break;
        out += ",\"'\"";
        start = q + 1;
    }
    return out + ")";
}

// A recursive-descent parser that returns XPath text instead of a tree. There is one method per
// precedence level, from Or, the loosest, down to Path. XPath ranks these operators the same way,
// so the text needs no added parentheses. The bindings are held by reference and must outlive the
// object.
class Rewriter {
public:
    Rewriter(std::vector<Token> tokens, const NamespaceBindings& bindings) : m_t(std::move(tokens)), m_bindings(bindings) {}

    std::string Run()
    {
        std::string out = Expr();
        // Expr stops at the first token it cannot use, so leftovers, as in "a b", are found here.
        if (Peek().kind != Tok::End)
            Unexpected();
        return out;
    }

private:
    // Clamped to the End token, so looking or taking beyond the end is harmless and End can be
    // seen any number of times.
    const Token& Peek(std::size_t k = 0) const { return m_t[std::min(m_i + k, m_t.size() - 1)]; }
    const Token& Take() { return m_t[std::min(m_i++, m_t.size() - 1)]; }
    bool IsName(const wchar_t* word) const { return Peek().kind == Tok::Name && Peek().text == word; }
    [[noreturn]] void Unexpected() const
    {
        throw SyntaxError(Peek().kind == Tok::End ? "unexpected end" : "unexpected token", Peek().pos);
    }
    void Expect(Tok kind)
    {
        if (Peek().kind != kind)
            Unexpected();
        ++m_i;
    }

    std::string Expr() { return Or(); }

    std::string Or()
    {
        std::string out = And();
        // A name counts as the operator only where an operand has just ended. In "or or or" the
        // outer words are element names and the middle one is the operator.
        while (IsName(L"or")) {
            ++m_i;
            out += " or " + And();
        }
        return out;
    }
    std::string And()
    {
        std::string out = Equality();
        while (IsName(L"and")) {
            ++m_i;
            out += " and " + Equality();
        }
        return out;
    }
    std::string Equality()
    {
        std::string out = Relational();
        while (Peek().kind == Tok::Eq || Peek().kind == Tok::Neq) {
            // Take returns the operator and moves past it before the right side is read.
            out += Take().kind == Tok::Eq ? "=" : "!=";
            out += Relational();
        }
        return out;
    }
    std::string Relational()
    {
        std::string out = Union();
        for (;;) {
            const char* op = nullptr;
            switch (Peek().kind) {
            case Tok::Lt: op = "<"; break;
            case Tok::Le: op = "<="; break;
            case Tok::Gt: op = ">"; break;
            case Tok::Ge: op = ">="; break;
            default: break;
            }
            if (!op)
                return out;
            ++m_i;
            out += op + Union();
        }
    }
    std::string Union()
    {
        std::string out = Path();
        while (Peek().kind == Tok::Pipe) {
            ++m_i;
            // A separator is appended as a character of its own here, in
            // Step and in Predicates: gcc 12 at -O3 reports a false
            // -Wrestrict for a one-letter literal joined in front of a
            // string (GCC bug 105329).
            out += '|';
            out += Path();
        }
        return out;
    }

    static bool IsNodeType(const std::wstring& name)
    {
        return name == L"text" || name == L"node" || name == L"comment" || name == L"processing-instruction";
    }
    bool StartsStep() const
    {
        switch (Peek().kind) {
        case Tok::Dot:
        case Tok::DotDot:
        case Tok::At:
        case Tok::Star:
        case Tok::PrefixStar:
            return true;
        case Tok::Name:
            // A name in front of a parenthesis begins a step only if it is a node test such as
            // text(). Otherwise it is a function call and goes to Primary.
            return Peek(1).kind != Tok::LParen || IsNodeType(Peek().text);
        default:
            return false;
        }
    }

    std::string Path()
    {
        switch (Peek().kind) {
        case Tok::Slash:
            ++m_i;
            // A single slash may stand alone for the document. A double slash may not:
            // RelativePath fails when no step follows it.
            return StartsStep() ? "/" + RelativePath() : "/";
        case Tok::DoubleSlash:
            ++m_i;
            return "//" + RelativePath();
        default:
            break;
        }
        if (StartsStep())
            return RelativePath();
        // Not a step, so it is a parenthesised expression, a literal or not(). Predicates and
        // further steps may follow it, as in "(a|b)[0]/c".
        std::string out = Primary();
        out += Predicates();
        if (Peek().kind == Tok::Slash || Peek().kind == Tok::DoubleSlash) {
            out += Take().kind == Tok::Slash ? "/" : "//";
            out += RelativePath();
        }
        return out;
    }

    std::string RelativePath()
    {
        std::string out = Step();
        while (Peek().kind == Tok::Slash || Peek().kind == Tok::DoubleSlash) {
            out += Take().kind == Tok::Slash ? "/" : "//";
            out += Step();
        }
        return out;
    }

    std::string Step()
    {
        const Token& t = Peek();
        switch (t.kind) {
        case Tok::Dot:
            // "." and ".." return without reading predicates, since the abbreviated steps of XPath
            // 1.0 take none.
            ++m_i;
            return ".";
        case Tok::DotDot:
            ++m_i;
            return "..";
        case Tok::At: {
            ++m_i;
            const Token& a = Take();
            std::string test;
            if (a.kind == Tok::Star)
                test = "@*";
            else if (a.kind == Tok::Name)
                test = '@' + NameTest(a.text);
            else if (a.kind == Tok::PrefixStar)
                test = '@' + PrefixTest(a.text);
            else {
                // Goes back one token, so that the error gives the position of the token that
                // followed '@'.
                --m_i;
                Unexpected();
            }
            return test + Predicates();
        }
        case Tok::Star:
            ++m_i;
            return "*" + Predicates();
        case Tok::PrefixStar: {
            ++m_i;
            return PrefixTest(t.text) + Predicates();
        }
        case Tok::Name: {
            std::wstring name = Take().text;
            if (Peek().kind == Tok::LParen) {
                ++m_i;
                std::string test = Narrow(name) + "(";
                // Only processing-instruction takes an argument, the target as a literal; the
                // other node tests must close at once.
                if (name == L"processing-instruction" && Peek().kind == Tok::Literal)
                    test += Narrow(Take().text);
                Expect(Tok::RParen);
                return test + ")" + Predicates();
            }
            return NameTest(name) + Predicates();
        }
        default:
            Unexpected();
        }
    }

    const std::wstring* Binding(const std::wstring& prefix) const
    {
        // The first binding of a prefix wins, as it does in PlainPath::ReadName.
        for (const auto& [p, uri] : m_bindings)
            if (p == prefix)
                return &uri;
        return nullptr;
    }

    // "*[...]" matching the name as the language defines it.
    std::string NameTest(const std::wstring& qname) const
    {
        // The plain name a becomes *[name()='a'] and so also finds an <a> in a default namespace,
        // which the XPath step a would miss. A bound prefix is compared by local name and URI,
        // whatever prefix the document uses. An unbound one is compared as written, as in
        // *[name()='p:b'].
        std::size_t colon = qname.find(L':');
        if (colon == std::wstring::npos)
            return "*[name()=" + Quote(Narrow(qname)) + "]";
        std::wstring prefix = qname.substr(0, colon);
        if (const std::wstring* uri = Binding(prefix))
            return "*[local-name()=" + Quote(Narrow(qname.substr(colon + 1))) + " and namespace-uri()=" + Quote(Narrow(*uri)) + "]";
        return "*[name()=" + Quote(Narrow(qname)) + "]";
    }
    std::string PrefixTest(const std::wstring& prefix) const
    {
        // The same rule for "p:*": by URI when p is bound, otherwise *[starts-with(name(),'p:')].
        if (const std::wstring* uri = Binding(prefix))
            return "*[namespace-uri()=" + Quote(Narrow(*uri)) + "]";
        return "*[starts-with(name()," + Quote(Narrow(prefix + L":")) + ")]";
    }

    std::string Predicates()
    {
        std::string out;
        while (Peek().kind == Tok::LBracket) {
            ++m_i;
            // Only a number alone in the brackets is a position; anything else is an ordinary
            // condition. The position follows the name test, so "a[0]" becomes *[name()='a'][1],
            // the first of the matching elements.
            if (Peek().kind == Tok::Number && Peek(1).kind == Tok::RBracket) {
                // A position: counted from 0 here, from 1 in XPath.
                const Token& n = Take();
                // At most nine digits are allowed, so the conversion and the added 1 cannot
                // overflow: the largest is 999999999 + 1.
                if (n.text.find(L'.') != std::wstring::npos || n.text.size() > 9)
                    throw SyntaxError("a position must be a whole number", n.pos);
                out += '[';
                out += std::to_string(std::stoul(n.text) + 1);
                out += ']';
            } else {
                out += '[';
                out += Expr();
                out += ']';
            }
            Expect(Tok::RBracket);
        }
        return out;
    }

    std::string Primary()
    {
        const Token& t = Peek();
        switch (t.kind) {
        case Tok::LParen: {
            ++m_i;
            std::string inner = Expr();
            Expect(Tok::RParen);
            return "(" + inner + ")";
        }
        case Tok::Literal:
        case Tok::Number:
            ++m_i;
            return Narrow(t.text);
        case Tok::Name: {
            // not() is the one function the language has here. Any other name before a parenthesis
            // is refused.
            if (t.text != L"not")
                throw SyntaxError("unknown function", t.pos);
            ++m_i;
            Expect(Tok::LParen);
            std::string arg = Expr();
            Expect(Tok::RParen);
            return "not(" + arg + ")";
        }
        default:
            Unexpected();
        }
    }

    std::vector<Token> m_t;
    std::size_t m_i = 0;
    const NamespaceBindings& m_bindings;
};

void IgnoreXPathError(void*, xmlErrorPtr) {}

// Compiled expressions and one evaluation context, per thread: the system
// selects the same few expressions over and over, and compiling one costs
// more than evaluating it. Entries stay until the thread ends (or the cache
// is full and starts afresh).
class ThreadSelections {
public:
    ThreadSelections() = default;
    ThreadSelections(const ThreadSelections&) = delete;
    ThreadSelections& operator=(const ThreadSelections&) = delete;
    ~ThreadSelections()
    {
        // Runs when the thread ends and frees the compiled expressions together with the context.
        Clear();
        if (m_ctx)
            xmlXPathFreeContext(m_ctx);
    }

    // The thread's context, set to evaluate at `context` in `doc`; null
    // when out of memory.
    xmlXPathContextPtr Context(xmlDocPtr doc, xmlNodePtr context)
    {
        // Made on first use and without a document, so a thread that never gets this far does not
        // pay for it.
        if (!m_ctx) {
            m_ctx = xmlXPathNewContext(nullptr);
            if (!m_ctx)
                return nullptr;
            m_ctx->error = IgnoreXPathError;
        }
        // The context is reused, so whatever an earlier evaluation may have left is set anew. Size
        // and position -1 are the values that libxml2 gives a new context.
        m_ctx->doc = doc;
        m_ctx->node = context;
        m_ctx->contextSize = -1;
        m_ctx->proximityPosition = -1;
        m_ctx->namespaces = nullptr;
        m_ctx->nsNr = 0;
        return m_ctx;
    }

    // Lets go of the document once an evaluation is done.
    void Release(xmlXPathContextPtr ctx)
    {
        // The context outlives the evaluation and the tree may not, so neither pointer is kept.
        ctx->doc = nullptr;
        ctx->node = nullptr;
    }

    // The compiled expression kept under `key`, or null.
    xmlXPathCompExprPtr Find(const std::wstring& key) const
    {
        auto found = m_compiled.find(key);
        return found == m_compiled.end() ? nullptr : found->second;
    }

    // `xpath` compiled and kept under `key`; null when it does not compile
    // (not kept).
    xmlXPathCompExprPtr Add(const std::wstring& key, const std::string& xpath)
    {
        // Compiles with m_ctx, so Context must have been called on this thread before.
        xmlXPathCompExprPtr comp = xmlXPathCtxtCompile(m_ctx, XChars(xpath.c_str()));
        if (!comp)
            return nullptr;
        // A full cache is emptied as a whole before the new entry goes in. Pointers returned
        // earlier by Find or Add are invalid after that, so a caller must not hold one across an
        // Add.
        if (m_compiled.size() >= kMaxEntries)
            Clear();
        m_compiled.emplace(key, comp);
        return comp;
    }

private:
    static constexpr std::size_t kMaxEntries = 1024;

    void Clear()
    {
        for (auto& entry : m_compiled)
            xmlXPathFreeCompExpr(entry.second);
        m_compiled.clear();
    }

    xmlXPathContextPtr m_ctx = nullptr;
    std::unordered_map<std::wstring, xmlXPathCompExprPtr> m_compiled;
};

thread_local ThreadSelections t_selections;

// What a compiled expression depends on: the language, and in the default
// language the namespace bindings the rewriter used (by their set's number).
std::wstring CacheKey(std::wstring_view expression, const SelectionNamespaceSet& namespaces, bool xpathLanguage)
{
    // The separator keeps number and text apart: without it, set 1 with the expression "2" and set
    // 12 with an empty one would share a key. An XPath key leaves the number out, because prefixes
    // in XPath are looked up at evaluation and not at compilation.
    std::wstring key(1, xpathLanguage ? L'X' : L'S');
    if (!xpathLanguage)
        key += std::to_wstring(namespaces.id);
    key += L'\x3';
    key += expression;
    return key;
}

// The shape the system selects most, "//a/b" or "//a/b/@c" or "//@c" with
// plain names (prefixed or not), answered by one walk of the tree instead of
// libxml2's XPath machinery. The walk gives what the rewritten expression
// ("//*[name()='a']/*[name()='b']/@*[name()='c']", a bound prefix by
// local-name() and namespace-uri()) gives: the matching nodes in document
// order, each once.
class PlainPath {
public:
    // False when the expression has another shape.
    bool Read(std::wstring_view expression, const NamespaceBindings& bindings)
    {
        // The minimum length of 3 makes the first access at offset 2 valid.
        if (expression.size() < 3 || expression.substr(0, 2) != L"//")
            return false;
        std::size_t at = 2;
        for (;;) {
            const bool attribute = expression[at] == L'@';
            if (attribute)
                ++at;
            Test test;
            if (!ReadName(expression, at, bindings, test))
                return false;
            if (attribute) {
                // An attribute can only be the last step; with more text behind it the general
                // path takes over.
                if (at != expression.size())
                    return false;
                m_attribute = std::move(test);
                return true;
            }
            m_elements.push_back(std::move(test));
            if (at == expression.size())
                return true;
            // Refuses a trailing slash and moves to the next step. In "//a//b" the second slash
            // then stands where a name is expected, and ReadName refuses it.
            if (expression[at] != L'/' || ++at == expression.size())
                return false;
        }
    }

    // False when the tree holds a node the walk does not know (the XPath
    // machinery answers then).
    bool Find(xmlDocPtr doc, std::vector<xmlNodePtr>& result) const
    {
        // Starts at the document whatever the context node is, since "//" counts from the root.
        // Without a document the result is empty, which is still an answer.
        for (xmlNodePtr n = doc ? doc->children : nullptr; n;) {
            switch (n->type) {
            case XML_ELEMENT_NODE:
                if (m_attribute) {
                    // Without element steps, as in "//@c", the attributes of every element are
                    // tested. Otherwise the element must complete the whole chain of steps first.
                    if (m_elements.empty() || Matches(n, m_elements.size()))
                        for (xmlAttrPtr a = n->properties; a; a = a->next)
                            if (m_attribute->Matches(AsNode(a)))
                                result.push_back(AsNode(a));
                } else if (Matches(n, m_elements.size())) {
                    result.push_back(n);
                }
                break;
            case XML_TEXT_NODE:
            case XML_CDATA_SECTION_NODE:
            case XML_COMMENT_NODE:
            case XML_PI_NODE:
                break;
            // Another kind of node, such as an entity reference, ends the walk. Nodes found so far
            // stay in result, and Select clears them.
            default:
                return false;
            }
            // Pre-order: children first, then the next sibling up the tree.
            if (n->type == XML_ELEMENT_NODE && n->children) {
                n = n->children;
                continue;
            }
            // Climbs until a node has a next sibling. Reaching a child of the document without one
            // sets n to null, which ends the walk.
            while (n && !n->next)
                n = n->parent == AsNode(doc) ? nullptr : n->parent;
            if (n)
                n = n->next;
        }
        return true;
    }

private:
    struct Test {
        std::string prefix; // empty: the name is plain
        std::string local;
        const std::wstring* uri = nullptr; // the prefix's binding
        std::string boundUri;

        bool Matches(xmlNodePtr n) const
        {
            if (n->name[0] == ' ')
                return false; // name() and local-name() are empty
            if (std::strcmp(Chars(n->name), local.c_str()) != 0)
                return false;
            // An element written with a prefix has a name() like "p:a" and does not match a plain
            // "a". One in a default namespace has no prefix and does.
            if (prefix.empty())
                return !n->ns || !n->ns->prefix; // name() is the local name
            if (uri)
                return std::strcmp(n->ns ? Chars(n->ns->href) : "", boundUri.c_str()) == 0;
            return n->ns && n->ns->prefix && prefix == Chars(n->ns->prefix);
        }
    };

    // ASCII only, narrower than what Tokenize accepts. Expressions with other names are left to
    // the rewriter.
    static bool NameStartAscii(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || c == L'_'; }
    static bool NameAscii(wchar_t c) { return NameStartAscii(c) || (c >= L'0' && c <= L'9') || c == L'.' || c == L'-'; }

    static bool ReadPart(std::wstring_view text, std::size_t& at, std::string& part)
    {
        if (at == text.size() || !NameStartAscii(text[at]))
            return false;
        const std::size_t start = at;
        while (at < text.size() && NameAscii(text[at]))
            ++at;
        part = Narrow(text.substr(start, at - start));
        return true;
    }

    static bool ReadName(std::wstring_view text, std::size_t& at, const NamespaceBindings& bindings, Test& test)
    {
        std::string first;
        if (!ReadPart(text, at, first))
            return false;
        if (at < text.size() && text[at] == L':') {
            ++at;
            if (!ReadPart(text, at, test.local))
                return false;
            test.prefix = std::move(first);
            const std::wstring prefix = FromUtf8(test.prefix);
            for (const auto& [p, uri] : bindings)
                if (p == prefix) {
                    // Points into the caller's bindings, so a PlainPath must not outlive them.
                    test.uri = &uri;
                    test.boundUri = Narrow(uri);
                    break;
                }
        } else {
            test.local = std::move(first);
        }
        return true;
    }

    // The element is the last of `count` steps, each the parent of the next.
    bool Matches(xmlNodePtr element, std::size_t count) const
    {
        // Checks from the last step upwards: for "//a/b" the element must be b and its parent a.
        // What lies above the first step is not looked at, which is the meaning of the leading
        // "//".
        for (std::size_t step = count; step-- > 0;) {
            if (!element || element->type != XML_ELEMENT_NODE || !m_elements[step].Matches(element))
                return false;
            element = element->parent;
        }
        return true;
    }

    std::vector<Test> m_elements;
    std::optional<Test> m_attribute;
};

} // namespace

bool RewriteSelection(std::wstring_view expression, const NamespaceBindings& bindings, std::string& xpath, std::wstring& error)
{
    try {
        Rewriter r(Tokenize(expression), bindings);
        xpath = r.Run();
        return true;
    } catch (const SyntaxError& e) {
        error = L"Invalid selection '" + std::wstring(expression) + L"': " + FromUtf8(e.what()) + L" at position " + std::to_wstring(e.pos);
        return false;
    }
}

HRESULT Select(xmlDocPtr doc, xmlNodePtr context, std::wstring_view expression, const SelectionNamespaceSet& namespaces, bool xpathLanguage,
               std::vector<xmlNodePtr>& result)
{
    const NamespaceBindings& bindings = namespaces.bindings;
    result.clear();
    if (!xpathLanguage) {
        PlainPath plain;
        if (plain.Read(expression, bindings) && plain.Find(doc, result))
            return S_OK;
        // The walk may have collected nodes before it gave up, and they would otherwise appear
        // twice.
        result.clear();
    }
    InitLibxml();
    QuietErrors quiet;
    xmlXPathContextPtr ctx = t_selections.Context(doc, context);
    if (!ctx)
        return E_OUTOFMEMORY;
    const std::wstring key = CacheKey(expression, namespaces, xpathLanguage);
    xmlXPathCompExprPtr comp = t_selections.Find(key);
    // An expression is rewritten and compiled only when the thread does not have it yet. One that
    // fails is not kept, so the error is found again on the next call.
    if (!comp) {
        std::string xpath;
        if (xpathLanguage) {
            xpath = Narrow(expression);
        } else {
            std::wstring error;
            if (!RewriteSelection(expression, bindings, xpath, error))
                return Fail(E_FAIL, error);
        }
        comp = t_selections.Add(key, xpath);
    }
    // Rewritten text carries its URIs as literals, so only XPath needs the prefixes registered. It
    // must happen before the evaluation, which is when libxml2 looks them up.
    if (xpathLanguage)
        for (const auto& [prefix, uri] : bindings)
            xmlXPathRegisterNs(ctx, XChars(Narrow(prefix).c_str()), XChars(Narrow(uri).c_str()));
    HRESULT hr = S_OK;
    xmlXPathObjectPtr value = comp ? xmlXPathCompiledEval(comp, ctx) : nullptr;
    if (!comp || !value) {
        // Covers an expression that did not compile as well as one that failed during evaluation.
        hr = Fail(E_FAIL, L"Invalid selection '" + std::wstring(expression) + L"'");
    } else if (value->type != XPATH_NODESET) {
        // A valid expression can still give a boolean, a number or a string: "a = 'x'" compiles
        // and evaluates but names no nodes.
        hr = Fail(E_FAIL, L"The selection '" + std::wstring(expression) + L"' does not select nodes");
    } else if (value->nodesetval) {
        for (int i = 0; i < value->nodesetval->nodeNr; ++i) {
            xmlNodePtr n = value->nodesetval->nodeTab[i];
            // Only nodes of the tree are passed on. libxml2 represents a namespace node as an
            // xmlNs copy that belongs to the value, so it would be gone after the value is freed
            // below.
            switch (n->type) {
            case XML_ELEMENT_NODE:
            case XML_ATTRIBUTE_NODE:
            case XML_TEXT_NODE:
            case XML_CDATA_SECTION_NODE:
            case XML_COMMENT_NODE:
            case XML_PI_NODE:
            case XML_DOCUMENT_NODE:
                result.push_back(n);
                break;
            default:
                break;
            }
        }
    }
    // Frees the node set but not the tree nodes in it, which belong to the document, so the
    // pointers in result stay usable.
    if (value)
        xmlXPathFreeObject(value);
    // The context is shared by the thread's later selections, and they must not see the prefixes
    // of this one.
    if (xpathLanguage)
        xmlXPathRegisteredNsCleanup(ctx);
    t_selections.Release(ctx);
    return hr;
}

} // namespace platform::xml
