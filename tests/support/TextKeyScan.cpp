#include "tests/support/TextKeyScan.h"

#include "tests/support/temproot.h"

#include <algorithm>
#include <map>
#include <regex>

namespace testsupport {

namespace {

namespace fs = std::filesystem;

// A key written out whole: a name with a lower-case letter, ending in a
// two-digit number, maybe followed by "Tooltip" ("RS232" is no key).
const std::regex kWholeKey(R"re(L"([A-Z]\w*[a-z]\w*\d\d(?:Tooltip)?)")re");
// A page's key from the page's prefix and a suffix.
const std::regex kPageSuffix(R"re(L"((?:GetAppLayout|Commit|Discard|WriteRecord|ReadRecord)\w*)")re");
// The prefix a page hands to its base page or its text helper.
const std::regex kPagePrefix(R"re(L"(\w+View)")re");
// A text helper in one statement: it takes the key's end as a text and
// returns the translation of a literal prefix, the end and maybe a literal
// trailer ("Tooltip").
const std::regex kHelper(
    R"re((?:(\w+)::)?(\w+)\(const\s+(?:wchar_t\s*\*|std::wstring\s*&)\s*\w+\)\s*\{\s*return\s+TranslateText\(([^;]*)\);)re");
const std::regex kLiteral(R"re(L"(\w*)")re");

struct Helper {
    std::string prefix;
    std::string trailer;
};

std::vector<std::string> Matches(const std::string& text, const std::regex& pattern)
{
    std::vector<std::string> found;
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it)
        found.push_back((*it)[1]);
    return found;
}

// The helpers a source defines, the class's ones or the file's own.
std::map<std::string, Helper> HelpersIn(const std::string& text, bool classMembers)
{
    std::map<std::string, Helper> helpers;
    for (std::sregex_iterator it(text.begin(), text.end(), kHelper), end; it != end; ++it) {
        if ((*it)[1].matched != classMembers)
            continue;
        const std::vector<std::string> literals = Matches((*it)[3], kLiteral);
        if (literals.empty())
            continue;
        Helper helper{literals.front(), {}};
        for (std::size_t i = 1; i < literals.size(); ++i)
            helper.trailer += literals[i];
        helpers[(*it)[2]] = helper;
    }
    return helpers;
}

// The literal ends handed to a helper: Name(L"01"), and both sides of
// Name(condition ? L"01" : L"02").
std::vector<std::string> HelperArguments(const std::string& text, const std::string& name)
{
    const std::regex single(R"re(\b)re" + name + R"re(\(\s*L"(\w+)"\s*\))re");
    const std::regex either(R"re(\b)re" + name + R"re(\([^()?;]*\?\s*L"(\w+)"\s*:\s*L"(\w+)"\s*\))re");
    std::vector<std::string> found = Matches(text, single);
    for (std::sregex_iterator it(text.begin(), text.end(), either), end; it != end; ++it) {
        found.push_back((*it)[1]);
        found.push_back((*it)[2]);
    }
    return found;
}

} // namespace

std::set<SourceKey> TextKeysIn(const std::vector<fs::path>& folders)
{
    std::map<std::string, std::string> sources;
    for (const fs::path& folder : folders)
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().extension() == ".cpp")
                sources[entry.path().string()] = zeltest::ReadFile(entry.path());
    std::map<std::string, Helper> shared;
    for (const auto& [file, text] : sources)
        shared.merge(HelpersIn(text, true));

    std::set<SourceKey> keys;
    for (const auto& [file, text] : sources) {
        // What is only the end of a key is no whole key.
        std::set<std::string> ends;
        std::map<std::string, Helper> helpers = HelpersIn(text, false);
        helpers.insert(shared.begin(), shared.end()); // the file's own win
        for (const auto& [name, helper] : helpers)
            for (const auto& end : HelperArguments(text, name)) {
                keys.insert({helper.prefix + end + helper.trailer, file});
                ends.insert(end);
            }
        const std::vector<std::string> suffixes = Matches(text, kPageSuffix);
        ends.insert(suffixes.begin(), suffixes.end());
        for (const auto& key : Matches(text, kWholeKey))
            if (!ends.count(key))
                keys.insert({key, file});
        const std::vector<std::string> prefixes = Matches(text, kPagePrefix);
        if (!prefixes.empty()) {
            const std::string prefix = *std::min_element(prefixes.begin(), prefixes.end());
            for (const auto& suffix : suffixes)
                keys.insert({prefix + suffix, file});
        }
    }
    return keys;
}

} // namespace testsupport
