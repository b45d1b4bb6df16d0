/*
 * Runs a text script of nested registry keys and values, either to register or to unregister what
 * it describes. Tokenize splits the text, Parser builds a tree of ScriptRoot and ScriptKey, and
 * Register or Unregister walks that tree inside a RegistryBatch. Parsing finishes before the batch
 * is opened, so a syntax error is found before the registry is touched. Inside, errors travel as
 * SyntaxError or RegistryFailure exceptions; RunRegistryScript logs them and returns an HRESULT.
 */
#include "platform/com/registrar.h"

#include "platform/base/errors.h"
#include "platform/base/text.h"
#include "platform/com/registry.h"

#include <cwctype>
#include <optional>

namespace platform {
namespace {

// The quoted flag keeps literal text apart from syntax: '{' in quotes is a name, a bare { opens a
// block. The line is the one where the token starts.
struct Token {
    std::wstring text;
    bool quoted = false;
    int line = 0;
};

struct ScriptValue {
    std::wstring name; // empty: the key's default value
    DWORD type = REG_SZ;
    std::wstring text;
    DWORD number = 0;
};

// Normal keys are merged on registering and removed with their subtree on unregistering, unless a
// NoRemove key lies below. NoRemove keys survive unregistering. ForceRemove empties the key before
// registering it and otherwise acts like Normal. Delete removes the key on registering and does
// nothing on unregistering.
enum class Mode { Normal, NoRemove, ForceRemove, Delete };

struct ScriptKey {
    Mode mode = Mode::Normal;
    std::wstring name;
    // Unset when the script gives no "=" after the key name; the key's default value is then left
    // alone, which differs from setting it to an empty text.
    std::optional<ScriptValue> defaultValue;
    std::vector<ScriptValue> values;
    std::vector<ScriptKey> keys;
};

struct ScriptRoot {
    HKEY key;
    std::vector<ScriptKey> keys;
};

class SyntaxError {
public:
    SyntaxError(int line, std::wstring what) : line(line), what(std::move(what)) {}
    int line;
    std::wstring what;
};

std::vector<Token> Tokenize(std::wstring_view s)
{
    std::vector<Token> tokens;
    int line = 1;
    std::size_t i = 0;
    while (i < s.size()) {
        wchar_t c = s[i];
        // Must come before the whitespace test, which would also skip the newline but not count
        // it.
        if (c == L'\n') {
            ++line;
            ++i;
            continue;
        }
        if (std::iswspace(static_cast<wint_t>(c))) {
            ++i;
            continue;
        }
        Token t;
        t.line = line;
        if (c == L'\'') {
            t.quoted = true;
            ++i;
            for (;;) {
                if (i >= s.size())
                    throw SyntaxError(t.line, L"a quoted text is not closed");
                if (s[i] == L'\'') {
                    // Two quotes in a row stand for one: 'it''s' yields it's.
                    if (i + 1 < s.size() && s[i + 1] == L'\'') {
                        t.text += L'\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                // Quoted text may span lines. The counter moves on while t.line still names the
                // opening line, which is the useful one for an unclosed quote.
                if (s[i] == L'\n')
                    ++line;
                t.text += s[i++];
            }
        } else {
            // A bare token ends only at whitespace or a quote, so braces and '=' need blanks
            // around them: "Key{" is a single token.
            while (i < s.size() && !std::iswspace(static_cast<wint_t>(s[i])) && s[i] != L'\'')
                t.text += s[i++];
        }
        tokens.push_back(std::move(t));
    }
    return tokens;
}

class Parser {
public:
    Parser(std::vector<Token> tokens, const RegistryReplacements& replacements) : m_tokens(std::move(tokens)), m_replacements(replacements) {}

    std::vector<ScriptRoot> Parse()
    {
        std::vector<ScriptRoot> roots;
        while (m_pos < m_tokens.size()) {
            const Token& t = Next();
            HKEY key = t.quoted ? nullptr : RootKey(t.text);
            if (!key)
                throw SyntaxError(t.line, L"expected a root key (HKCR, HKCU, HKLM), found \"" + t.text + L"\"");
            Expect(L"{");
            ScriptRoot root{key, {}};
            while (!PeekIs(L"}")) {
                if (PeekKeyword(L"val"))
                    throw SyntaxError(Peek().line, L"a root key cannot hold values");
                root.keys.push_back(ParseKey());
            }
            Next();
            roots.push_back(std::move(root));
        }
        return roots;
    }

private:
    static HKEY RootKey(const std::wstring& name)
    {
        std::wstring n = ToLower(name);
        if (n == L"hkcr" || n == L"hkey_classes_root")
            return HKEY_CLASSES_ROOT;
        if (n == L"hkcu" || n == L"hkey_current_user")
            return HKEY_CURRENT_USER;
        if (n == L"hklm" || n == L"hkey_local_machine")
            return HKEY_LOCAL_MACHINE;
        return nullptr;
    }

    const Token& Peek()
    {
        // The end of the script has no line of its own, so the error names the line of the last
        // token.
        if (m_pos >= m_tokens.size())
            throw SyntaxError(m_tokens.empty() ? 1 : m_tokens.back().line, L"the script ends too early (a '}' is missing)");
        return m_tokens[m_pos];
    }
    // The reference stays valid after further calls because m_tokens does not change while
    // parsing. Value relies on this when it reads the data token and then still uses the kind
    // token.
    const Token& Next()
    {
        const Token& t = Peek();
        ++m_pos;
        return t;
    }
    bool PeekIs(const wchar_t* symbol) { return !Peek().quoted && Peek().text == symbol; }
    // Quoted tokens never match, so a key that is itself called "val" or "Delete" can be written
    // in quotes.
    bool PeekKeyword(const wchar_t* keyword) { return !Peek().quoted && EqualsIgnoreCase(Peek().text, keyword); }
    void Expect(const wchar_t* symbol)
    {
        const Token& t = Next();
        if (t.quoted || t.text != symbol)
            throw SyntaxError(t.line, std::wstring(L"expected '") + symbol + L"', found \"" + t.text + L"\"");
    }

    // Expands %NAME% from the replacement list, ignoring case, and turns %% into a single percent
    // sign. With X given as 1, "a%X%b" becomes "a1b". Inserted values are not scanned again, so a
    // percent sign inside one stays as it is.
    std::wstring Replace(const Token& t)
    {
        std::wstring out;
        for (std::size_t i = 0; i < t.text.size(); ++i) {
            if (t.text[i] != L'%') {
                out += t.text[i];
                continue;
            }
            std::size_t end = t.text.find(L'%', i + 1);
            if (end == std::wstring::npos)
                throw SyntaxError(t.line, L"a %NAME% is not closed in \"" + t.text + L"\"");
            std::wstring name = t.text.substr(i + 1, end - i - 1);
            if (name.empty()) {
                out += L'%';
            } else {
                bool found = false;
                for (const auto& [key, value] : m_replacements)
                    if (EqualsIgnoreCase(key, name)) {
                        out += value;
                        found = true;
                        break;
                    }
                if (!found)
                    throw SyntaxError(t.line, L"no value is given for %" + name + L"%");
            }
            // Continues at the closing percent sign, which the loop increment then steps over.
            i = end;
        }
        return out;
    }

    std::wstring Name()
    {
        const Token& t = Next();
        if (!t.quoted && (t.text == L"{" || t.text == L"}" || t.text == L"="))
            throw SyntaxError(t.line, L"expected a key or value name, found '" + t.text + L"'");
        std::wstring name = Replace(t);
        // Tested after the replacement, so an inserted value cannot bring in a backslash either.
        // Each nesting level of the script therefore names exactly one key.
        if (name.empty() || name.find(L'\\') != std::wstring::npos)
            throw SyntaxError(t.line, L"\"" + name + L"\" is not a key name");
        return name;
    }

    // Parses "= s text" or "= d number". An empty name stands for the key's default value.
    ScriptValue Value(std::wstring name)
    {
        Expect(L"=");
        const Token& kind = Next();
        ScriptValue v;
        v.name = std::move(name);
        const Token& data = Next();
        std::wstring text = Replace(data);
        if (!kind.quoted && EqualsIgnoreCase(kind.text, L"s")) {
            v.type = REG_SZ;
            v.text = text;
        } else if (!kind.quoted && EqualsIgnoreCase(kind.text, L"d")) {
            v.type = REG_DWORD;
            wchar_t* end = nullptr;
            // wcstoull sets errno on overflow but does not clear it on success, so an older error
            // would make a good number fail.
            errno = 0;
            // Base 0 lets the prefix decide: "10" is 10, "0x10" is 16 and "010" is 8.
            unsigned long long n = std::wcstoull(text.c_str(), &end, 0);
            // The minus sign is tested separately because wcstoull accepts it and wraps the result
            // to a large unsigned value.
            if (text.empty() || *end || errno || n > 0xFFFFFFFFull || text[0] == L'-')
                throw SyntaxError(data.line, L"\"" + text + L"\" is not a 32-bit number");
            v.number = static_cast<DWORD>(n);
        } else {
            throw SyntaxError(kind.line, L"unknown value type \"" + kind.text + L"\" (s or d)");
        }
        return v;
    }

    ScriptKey ParseKey()
    {
        ScriptKey key;
        if (PeekKeyword(L"NoRemove"))
            key.mode = Mode::NoRemove;
        else if (PeekKeyword(L"ForceRemove"))
            key.mode = Mode::ForceRemove;
        else if (PeekKeyword(L"Delete"))
            key.mode = Mode::Delete;
        if (key.mode != Mode::Normal)
            Next();
        key.name = Name();
        // PeekIs throws at the end of the tokens, so the position is tested first. A missing '}'
        // is then reported by the caller's loop, which is still waiting for it.
        if (m_pos < m_tokens.size() && PeekIs(L"="))
            key.defaultValue = Value(std::wstring());
        if (m_pos < m_tokens.size() && PeekIs(L"{")) {
            Next();
            while (!PeekIs(L"}")) {
                // Values and subkeys may be mixed in any order here; they are collected in
                // separate lists, and Register writes the values first.
                if (PeekKeyword(L"val")) {
                    Next();
                    std::wstring name = Name();
                    key.values.push_back(Value(std::move(name)));
                } else {
                    key.keys.push_back(ParseKey());
                }
            }
            Next();
        }
        return key;
    }

    std::vector<Token> m_tokens;
    // Only a reference, so the caller's list must outlive the parser.
    const RegistryReplacements& m_replacements;
    std::size_t m_pos = 0;
};

class RegistryFailure {
public:
    RegistryFailure(LONG error, std::wstring where) : error(error), where(std::move(where)) {}
    LONG error;
    std::wstring where;
};

// Closes its key on each way out, including an exception from Check. Copying is disabled because
// two owners would close the same key twice.
class KeyHandle {
public:
    KeyHandle() = default;
    explicit KeyHandle(HKEY key) : m_key(key) {}
    ~KeyHandle()
    {
        if (m_key)
            RegCloseKey(m_key);
    }
    KeyHandle(const KeyHandle&) = delete;
    KeyHandle& operator=(const KeyHandle&) = delete;
    // Meant for an empty handle: a key already held would be overwritten without being closed.
    HKEY* Out() { return &m_key; }
    HKEY Get() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

void Check(LONG error, const std::wstring& where)
{
    if (error != ERROR_SUCCESS)
        throw RegistryFailure(error, where);
}

void SetValue(HKEY key, const ScriptValue& v, const std::wstring& where)
{
    // The size is in bytes and includes the terminator: "ab" is stored as 3 * sizeof(wchar_t)
    // bytes.
    if (v.type == REG_SZ)
        Check(RegSetValueExW(key, v.name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(v.text.c_str()),
                             static_cast<DWORD>((v.text.size() + 1) * sizeof(wchar_t))),
              where);
    else
        Check(RegSetValueExW(key, v.name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v.number), sizeof(DWORD)), where);
}

void RemoveTree(HKEY parent, const std::wstring& name, const std::wstring& where)
{
    LONG r = SHDeleteKeyW(parent, name.c_str());
    // A key that does not exist counts as removed, so ForceRemove works on a first registration
    // and unregistering can be repeated.
    if (r != ERROR_FILE_NOT_FOUND)
        Check(r, where);
}

void Register(HKEY parent, const ScriptKey& key, const std::wstring& path)
{
    std::wstring where = path + L"\\" + key.name;
    // The old tree has to go before the key is created below; the other way round, ForceRemove
    // would delete what it had just written.
    if (key.mode == Mode::Delete || key.mode == Mode::ForceRemove)
        RemoveTree(parent, key.name, where);
    if (key.mode == Mode::Delete)
        return;
    KeyHandle handle;
    // Opens the key if it exists, so a Normal or NoRemove key keeps the values and subkeys the
    // script does not mention.
    Check(RegCreateKeyExW(parent, key.name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, handle.Out(), nullptr), where);
    if (key.defaultValue)
        SetValue(handle.Get(), *key.defaultValue, where);
    for (const auto& v : key.values)
        SetValue(handle.Get(), v, where + L" [" + v.name + L"]");
    // Children are created through this key's handle, which stays open until the recursion
    // returns.
    for (const auto& child : key.keys)
        Register(handle.Get(), child, where);
}

// Looks at all levels below the key but not at its own mode, which Unregister tests itself.
bool HoldsNoRemove(const ScriptKey& key)
{
    for (const auto& child : key.keys)
        if (child.mode == Mode::NoRemove || HoldsNoRemove(child))
            return true;
    return false;
}

void Unregister(HKEY parent, const ScriptKey& key, const std::wstring& path)
{
    std::wstring where = path + L"\\" + key.name;
    if (key.mode == Mode::Delete)
        return;
    // With nothing to preserve, the whole tree goes at once, including entries the script never
    // wrote.
    if (key.mode != Mode::NoRemove && !HoldsNoRemove(key)) {
        RemoveTree(parent, key.name, where);
        return;
    }
    KeyHandle handle;
    LONG r = RegOpenKeyExW(parent, key.name.c_str(), 0, KEY_ALL_ACCESS, handle.Out());
    // Without the key there is nothing below it to remove either.
    if (r == ERROR_FILE_NOT_FOUND)
        return;
    Check(r, where);
    for (const auto& v : key.values) {
        // A value that is already gone is no error, just as with keys.
        LONG d = RegDeleteValueW(handle.Get(), v.name.c_str());
        if (d != ERROR_FILE_NOT_FOUND)
            Check(d, where + L" [" + v.name + L"]");
    }
    for (const auto& child : key.keys)
        Unregister(handle.Get(), child, where);
    if (key.mode == Mode::NoRemove)
        return;
    // Gone only when nothing is left in it.
    wchar_t name[2];
    DWORD cch = 2;
    // Only the question of whether a first subkey exists matters. A name too long for the
    // two-character buffer fails with a different code than ERROR_NO_MORE_ITEMS and so still
    // counts as a subkey.
    bool hasSubkeys = RegEnumKeyExW(handle.Get(), 0, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_NO_MORE_ITEMS;
    if (!hasSubkeys)
        RemoveTree(parent, key.name, where);
}

// The last case needs no test, since RootKey yields only these three roots.
const wchar_t* RootName(HKEY key)
{
    return key == HKEY_CLASSES_ROOT ? L"HKCR" : key == HKEY_CURRENT_USER ? L"HKCU" : L"HKLM";
}

} // namespace

HRESULT RunRegistryScript(std::wstring_view script, bool doRegister, const RegistryReplacements& replacements, bool perUser,
                          const std::wstring& scriptName)
{
    std::vector<ScriptRoot> roots;
    try {
        roots = Parser(Tokenize(script), replacements).Parse();
    } catch (const SyntaxError& e) {
        LogError(scriptName + L": line " + std::to_wstring(e.line) + L": " + e.what + L"; nothing was " +
                 (doRegister ? L"registered" : L"unregistered"));
        return DISP_E_EXCEPTION;
    }
    // Commit is reached only after all roots succeed. A RegistryFailure returns without it, and
    // the log text "nothing was registered" depends on that.
    RegistryBatch batch;
    if (batch.Status() != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(static_cast<DWORD>(batch.Status()));
    try {
        for (const auto& root : roots) {
            HKEY base = root.key;
            // Declared inside the loop so that the handle outlives the calls that use base and is
            // closed before the next root.
            KeyHandle perUserClasses;
            // Only HKCR is redirected to the user's own classes; HKCU and HKLM roots are used as
            // written. Log paths still show HKCR for redirected keys.
            if (perUser && root.key == HKEY_CLASSES_ROOT) {
                Check(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                                      perUserClasses.Out(), nullptr),
                      L"HKCU\\Software\\Classes");
                base = perUserClasses.Get();
            }
            for (const auto& key : root.keys) {
                if (doRegister)
                    Register(base, key, RootName(root.key));
                else
                    Unregister(base, key, RootName(root.key));
            }
        }
    } catch (const RegistryFailure& f) {
        LogError(scriptName + L": " + f.where + L": " + Win32MessageText(static_cast<DWORD>(f.error)) + L" (error " + std::to_wstring(f.error) +
                 L"); nothing was " + (doRegister ? L"registered" : L"unregistered"));
        return HRESULT_FROM_WIN32(static_cast<DWORD>(f.error));
    }
    LONG r = batch.Commit();
    return r == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<DWORD>(r));
}

} // namespace platform
