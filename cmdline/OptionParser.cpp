/*
 * Matches an argument line against a table of options, hands each value to its option's taker and
 * returns what is wrong as text. An option is known by its index in the table throughout: the
 * index gives its getopt_long code, its flags for being given or failed, and its place in the
 * problem list. Parsing runs in three steps: the getopt loop, the check for required options that
 * did not come, and a second, separate walk over the arguments for long names written with one
 * dash. Edit distance finds the name a mistyped option meant. The takers write straight into the
 * caller's variables, so these have to outlive the parser.
 */
#include "cmdline/OptionParser.h"

#include "platform/base/text.h"

#include <getopt.h>

#include <algorithm>
#include <cctype>
#include <map>

namespace cmdline {

namespace {

// getopt_long's code of a long option: above every character.
constexpr int kLongBase = 256;

// Sorted by group, then by order. For groups 0 and 1 the order is the option's index in the table;
// for group 2 it is the number of problems found so far, which keeps the order of the line.
struct Problem {
    int group; // 0 required options, 1 optional ones, 2 what the table does not have
    std::size_t order;
    std::string text;
};

} // namespace

OptionParser::OptionParser(std::string program, std::string command) : m_program(std::move(program)), m_command(std::move(command)) {}

// Returns the parser so that calls can be chained. The place in the table matters: it sets the
// order of problems and help, and which of several equally good guesses wins.
OptionParser& OptionParser::Add(Option option)
{
    m_options.push_back(std::move(option));
    return *this;
}

// The takers run while the line is read, so after a return with problems the caller's variables
// may already hold values from the options that did fit.
std::vector<std::string> OptionParser::Parse(const std::vector<std::string>& arguments, std::vector<std::string>* operands)
{
    std::vector<Problem> problems;
    // Starts afresh for every call and sizes both lists to the table as it is now; Given and
    // Failed compare with these sizes, so an option added later reads as false.
    m_given.assign(m_options.size(), false);
    m_failed.assign(m_options.size(), false);
    auto problem = [&](std::size_t index, const std::string& text) {
        problems.push_back({m_options[index].need & kRequired ? 0 : 1, index, text});
        m_failed[index] = true;
    };
    auto stranger = [&](const std::string& text) { problems.push_back({2, problems.size(), text}); };

    std::vector<option> table;
    std::string shorts = "-:"; // operands in order; ':' for a missing value
    for (std::size_t i = 0; i < m_options.size(); ++i) {
        const Option& o = m_options[i];
        // The name pointers point into m_options, which must not change while getopt uses this
        // table. The code is 256 plus the index: the third option gets 258, which no short
        // option's character can equal.
        table.push_back({o.name.c_str(), o.valueName.empty() ? no_argument : required_argument, nullptr, kLongBase + static_cast<int>(i)});
        if (o.shortName) {
            shorts += o.shortName;
            if (!o.valueName.empty())
                shorts += ':';
        }
    }
    table.push_back({nullptr, 0, nullptr, 0});

    // getopt wants writable char pointers, so the arguments are copied here. The strings must not
    // move or grow once argv points at them; the test for a separate value below also compares
    // these pointers.
    std::vector<std::string> storage{m_program};
    storage.insert(storage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(storage.size());

    // From a getopt code back to the table: 258 gives index 2, a character is looked up among the
    // short names, and -1 means no option has it.
    auto indexOf = [&](int code) -> int {
        if (code >= kLongBase)
            return code - kLongBase;
        for (std::size_t i = 0; i < m_options.size(); ++i)
            if (m_options[i].shortName && m_options[i].shortName == code)
                return static_cast<int>(i);
        return -1;
    };
    // "--port" for "--port=x", "--por" and the like: the argument as given.
    auto given = [&](int at) {
        std::string text = at > 0 && at < argc ? storage[static_cast<std::size_t>(at)] : std::string();
        return text.substr(0, text.find('='));
    };
    // A value that is the next option: the option before it had none.
    auto isOption = [&](const std::string& text) {
        // Only a whole long name counts, with or without a value: "--port=5" has its '=' at 6, so
        // four letters, "port", are compared. "--" alone is too short to be one.
        if (text.size() < 3 || text.compare(0, 2, "--") != 0)
            return false;
        std::string name = text.substr(2, text.find('=') - 2);
        return std::any_of(m_options.begin(), m_options.end(), [&](const Option& o) { return o.name == name; });
    };

    std::map<int, unsigned> counts;
    int openList = -1; // the list option that takes the operands that follow
    bool slipList = false; // the operands that follow are the values of a slip
    auto other = [&](const std::string& operand) {
        if (operands)
            operands->push_back(operand);
        else
            stranger("unexpected argument \"" + operand + "\"");
    };

    optind = 0; // a full new start of getopt's state
    // Keeps getopt from printing its own messages. Its state is global, so two calls of Parse must
    // not run at the same time.
    opterr = 0;
    for (;;) {
        int longIndex = -1;
        int code = getopt_long(argc, argv.data(), shorts.c_str(), table.data(), &longIndex);
        if (code == -1)
            break;
        // The leading '-' in `shorts` makes getopt return each operand as code 1, in its place on
        // the line. That is how a list option gets its second and later values.
        if (code == 1) {
            if (slipList)
                continue;
            if (openList >= 0) {
                std::string error = m_options[static_cast<std::size_t>(openList)].take(optarg);
                if (!error.empty())
                    problem(static_cast<std::size_t>(openList), "option " + Spelled(m_options[static_cast<std::size_t>(openList)]) + ": " + error);
            } else {
                other(optarg);
            }
            continue;
        }
        // Every option ends an open list, even one that turns out to be unknown or faulty.
        openList = -1;
        slipList = false;
        // optopt tells the cases apart: the code of a known option when a flag was written with
        // "=value", the character of an unknown short option, and 0 for a long name that getopt
        // does not know or finds ambiguous.
        if (code == '?') {
            int index = optopt ? indexOf(optopt) : -1;
            if (index >= 0) {
                m_given[static_cast<std::size_t>(index)] = true;
                problem(static_cast<std::size_t>(index), "option " + Spelled(m_options[static_cast<std::size_t>(index)]) + " takes no value");
            } else if (optopt && optopt < kLongBase) {
                stranger("unknown option \"-" + std::string(1, static_cast<char>(optopt)) + "\"" + (m_command.empty() ? "" : " for " + m_command));
            } else {
                const std::string spelled = storage[static_cast<std::size_t>(optind - 1)];
                std::vector<std::size_t> meant;
                stranger(Unknown(given(optind - 1), meant));
                // With no guess, a following word is taken for the unknown option's value only if
                // operands are not collected; otherwise it could be a real operand.
                bool takesValue = meant.empty() && !operands;
                for (std::size_t m : meant) {
                    // Counts as given, so the check for required options does not also call it
                    // missing.
                    m_given[m] = true;
                    takesValue = takesValue || !m_options[m].valueName.empty();
                }
                // Its value, given apart, is part of the slip: an option
                // meant that takes one, or (when the line has no operands)
                // a word that is no option.
                if (takesValue && spelled.find('=') == std::string::npos && optind < argc) {
                    // With a table that has "port" with a value, "--prot 5" skips the 5. A next
                    // word that starts with a dash, such as "-5", is skipped only when a guess was
                    // found.
                    const std::string& next = storage[static_cast<std::size_t>(optind)];
                    if (!isOption(next) && (!meant.empty() || next.rfind("-", 0) != 0))
                        ++optind;
                }
            }
            continue;
        }
        // For a missing value getopt returns ':' and leaves the option's own code in optopt.
        int index = indexOf(code == ':' ? optopt : code);
        if (index < 0) {
            stranger("unknown option \"" + given(optind - 1) + "\"");
            continue;
        }
        const Option& o = m_options[static_cast<std::size_t>(index)];
        const bool isLong = (code == ':' ? optopt : code) >= kLongBase;
        // True for "--port 5", where optarg is the start of an argument of its own; false for
        // "--port=5" and "-p5", where it points inside the option's argument.
        bool separate = optarg && optind - 1 > 0 && argv[static_cast<std::size_t>(optind - 1)] == optarg;
        // In "--port --baud 9600" getopt takes "--baud" as the value of port. Stepping optind back
        // lets the next round read --baud, and port is reported as lacking its value.
        if (code != ':' && separate && isOption(optarg)) {
            --optind; // read it as the option it is
            code = ':';
            separate = false;
        }
        // getopt_long takes the start of a name for the option; we take
        // whole names only (--password is no --password-file), and its
        // value is part of the slip, never printed.
        if (const std::string spelled = given(separate ? optind - 2 : optind - 1); isLong && spelled != Spelled(o)) {
            std::vector<std::size_t> meant;
            stranger(Unknown(spelled, meant));
            for (std::size_t m : meant)
                m_given[m] = true;
            // The first value went with the slip; this drops the rest, which would otherwise be
            // reported as unexpected arguments.
            slipList = (o.need & kList) != 0;
            continue;
        }
        m_given[static_cast<std::size_t>(index)] = true;
        if (code == ':') {
            problem(static_cast<std::size_t>(index),
                    "option " + Spelled(o) + (o.need & kList ? " needs at least one value" : " needs a value"));
            // Counted even without a value, so "--port --port 5" also reports that the option is
            // given twice.
            ++counts[index];
            continue;
        }
        // Comparing with exactly 2 reports a third or fourth use no further. The taker still runs
        // each time.
        if (++counts[index] == 2 && !(o.need & (kRepeatable | kList)))
            problem(static_cast<std::size_t>(index), "option " + Spelled(o) + " is given twice");
        std::string error = o.take ? o.take(optarg ? optarg : "") : std::string();
        if (!error.empty())
            problem(static_cast<std::size_t>(index), "option " + Spelled(o) + ": " + error);
        // getopt has delivered only the first value. In "--files a b c", a was taken just above,
        // while b and c arrive as operands with code 1.
        if (o.need & kList)
            openList = index;
    }
    // What is left here stood after "--". It goes to the operands even if a list option came last
    // before it.
    for (int i = optind; i < argc; ++i)
        other(storage[static_cast<std::size_t>(i)]);
    // An option that came with a bad value, or was meant by a slip, is marked as given and so is
    // not reported a second time here.
    for (std::size_t i = 0; i < m_options.size(); ++i)
        if ((m_options[i].need & kRequired) && !m_given[i])
            problem(i, (m_command.empty() ? m_program : m_command) + " needs --" + m_options[i].name);

    // Options written as other programs take them: this one line, as the
    // rest of what the line says follows from that.
    std::string slips = ShortSlips(arguments);
    // getopt reads "-page" letter by letter, so the problems collected so far may be about single
    // letters. They are all dropped for the one line.
    m_writtenShort = !slips.empty();
    if (m_writtenShort)
        return {slips};

    // Two problems of one option compare equal, and the stable sort keeps them in the order they
    // were found.
    std::stable_sort(problems.begin(), problems.end(),
                     [](const Problem& a, const Problem& b) { return a.group != b.group ? a.group < b.group : a.order < b.order; });
    std::vector<std::string> lines;
    for (const auto& p : problems)
        lines.push_back(p.text);
    return lines;
}

std::string OptionParser::Spelled(const Option& option) const { return "--" + option.name; }

// Tries the start of a name first and the edit distance only when no name starts that way. "--por"
// compares "por" with the first three letters of each name; a bare "--" is kept out because it has
// no letters to compare. `meant` is cleared first and stays empty when there is no guess.
std::string OptionParser::Unknown(const std::string& spelled, std::vector<std::size_t>& meant) const
{
    meant.clear();
    // The start of a name (or of several).
    for (std::size_t i = 0; i < m_options.size(); ++i)
        if (spelled.size() > 2 && m_options[i].name.compare(0, spelled.size() - 2, spelled, 2) == 0)
            meant.push_back(i);
    if (!meant.empty()) {
        std::string names;
        // Three names read "--a, --b or --c".
        for (std::size_t k = 0; k < meant.size(); ++k)
            names += std::string(k == 0 ? "" : k + 1 == meant.size() ? " or " : ", ") + Spelled(m_options[meant[k]]);
        return spelled + ": did you mean " + names + "?";
    }
    std::vector<std::string> names;
    for (const auto& o : m_options)
        names.push_back(o.name);
    const std::string closest = spelled.size() > 2 ? Closest(spelled.substr(2), names) : std::string();
    if (!closest.empty()) {
        meant.push_back(static_cast<std::size_t>(IndexOf(closest)));
        return spelled + ": did you mean --" + closest + "?";
    }
    return "unknown option \"" + spelled + "\"" + (m_command.empty() ? "" : " for " + m_command);
}

// Walks the arguments by itself, without getopt, and so has to step over option values on its own;
// otherwise a value that starts with a dash could pass for an option.
std::string OptionParser::ShortSlips(const std::vector<std::string>& arguments) const
{
    auto shortOption = [&](char c) -> const Option* {
        for (const auto& o : m_options)
            if (o.shortName && o.shortName == c)
                return &o;
        return nullptr;
    };
    // The option a word after a single dash means: its whole name, the first
    // whose name it starts, or the one it is a slip of.
    auto meaning = [&](const std::string& word) -> int {
        // The whole name goes first, so "-page" means --page even if a --page-size stands earlier
        // in the table.
        if (const int index = IndexOf(word); index >= 0)
            return index;
        for (std::size_t i = 0; i < m_options.size(); ++i)
            if (m_options[i].name.rfind(word, 0) == 0)
                return static_cast<int>(i);
        std::vector<std::string> names;
        for (const auto& o : m_options)
            names.push_back(o.name);
        // Words of one or two letters are matched only as a whole name or its start; so short a
        // word would be within one edit of too many names.
        const std::string closest = word.size() > 2 ? Closest(word, names) : std::string();
        return closest.empty() ? -1 : IndexOf(closest);
    };
    std::vector<std::string> meant;
    std::vector<std::string> others; // single dashes that mean nothing here
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (a == "--")
            break;
        // The value of a long option, given apart, is the option's.
        if (a.rfind("--", 0) == 0) {
            const int index = IndexOf(a.substr(2, a.find('=') - 2));
            const Option* o = index >= 0 ? &m_options[static_cast<std::size_t>(index)] : nullptr;
            // A list option's values are not stepped over; they are looked at like other words.
            if (o && !o->valueName.empty() && !(o->need & kList) && a.find('=') == std::string::npos)
                ++i;
            continue;
        }
        // Operands, "-" and negative numbers.
        if (a.size() < 2 || a[0] != '-' || std::isdigit(static_cast<unsigned char>(a[1])))
            continue;
        // The table's own short options, together ("-vv") or with a value.
        bool own = true;
        // Every letter must be a short option, up to the first that takes a value: the rest of the
        // word, or the next argument if nothing is left, is that value. Where p takes a value,
        // "-page" is therefore -p with "age" and no slip.
        for (std::size_t k = 1; own && k < a.size(); ++k) {
            const Option* o = shortOption(a[k]);
            own = o != nullptr;
            if (own && !o->valueName.empty()) {
                if (k + 1 == a.size())
                    ++i;
                break;
            }
        }
        if (own)
            continue;
        // "-page=10" has its '=' at 5, so the word is the four letters "page".
        const std::string word = a.substr(1, a.find('=') - 1);
        const int index = meaning(word);
        if (index < 0) {
            others.push_back(a.substr(0, a.find('=')));
            continue;
        }
        const Option& o = m_options[static_cast<std::size_t>(index)];
        if (std::find(meant.begin(), meant.end(), Spelled(o)) == meant.end())
            meant.push_back(Spelled(o));
        // Its value, given apart, goes with it.
        if (!o.valueName.empty() && a.find('=') == std::string::npos && i + 1 < arguments.size() && arguments[i + 1].rfind("--", 0) != 0)
            ++i;
    }
    // Words in `others` alone do not count as this kind of slip; the problems Parse collected for
    // them then stand.
    if (meant.empty())
        return {};
    std::string line = "options are long: ";
    for (std::size_t k = 0; k < meant.size(); ++k)
        line += (k ? ", " : "") + meant[k];
    // Gives, for example, "options are long: --page (zelsim has none like -x)".
    if (!others.empty()) {
        line += " (" + (m_command.empty() ? m_program : m_command) + " has none like ";
        for (std::size_t k = 0; k < others.size(); ++k)
            line += std::string(k == 0 ? "" : k + 1 == others.size() ? " or " : ", ") + others[k];
        line += ")";
    }
    return line;
}

int OptionParser::IndexOf(const std::string& name) const
{
    for (std::size_t i = 0; i < m_options.size(); ++i)
        if (m_options[i].name == name)
            return static_cast<int>(i);
    return -1;
}

// False for a name the table does not have, and before the first Parse.
bool OptionParser::Given(const std::string& name) const
{
    const int index = IndexOf(name);
    return index >= 0 && static_cast<std::size_t>(index) < m_given.size() && m_given[static_cast<std::size_t>(index)];
}

// A required option that is missing has failed without being given. A mistyped one is the reverse:
// given but not failed, although its taker never ran and the variable keeps its earlier value.
bool OptionParser::Failed(const std::string& name) const
{
    const int index = IndexOf(name);
    return index >= 0 && static_cast<std::size_t>(index) < m_failed.size() && m_failed[static_cast<std::size_t>(index)];
}

namespace {

// Edits from one word to the other: letters left out, added or changed,
// and two neighbours swapped.
std::size_t Distance(const std::string& a, const std::string& b)
{
    // d[i][j] is the number of edits from the first i letters of a to the first j letters of b, so
    // the first row and column are plain insertions and deletions.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            // Two swapped neighbours cost one edit, not two: "prot" and "port" agree on p, the
            // swap makes d[3][3] 1, and the equal t leaves the result at 1.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

} // namespace

std::string Closest(const std::string& word, const std::vector<std::string>& candidates)
{
    // One edit for words of up to four letters, two for longer ones. As `best` starts one above
    // that, the strict comparison below both enforces the limit and keeps the first of equally
    // close candidates.
    const std::size_t allowed = word.size() <= 4 ? 1 : 2;
    std::string closest;
    std::size_t best = allowed + 1;
    for (const auto& candidate : candidates)
        if (std::size_t d = Distance(word, candidate); d < best) {
            best = d;
            closest = candidate;
        }
    return closest;
}

// Only required options are spelled out; the others together become "[options]". A list option
// shows dots after its value name, as in "--files FILE...".
std::string OptionParser::Synopsis() const
{
    std::string line;
    bool optional = false;
    for (const auto& o : m_options) {
        if (!(o.need & kRequired)) {
            optional = true;
            continue;
        }
        line += (line.empty() ? "--" : " --") + o.name;
        if (!o.valueName.empty())
            line += " " + o.valueName + (o.need & kList ? "..." : "");
    }
    if (optional)
        line += line.empty() ? "[options]" : " [options]";
    return line;
}

std::string OptionParser::OptionHelp() const
{
    // Help texts start at this column. "      --reads N" is 15 characters long and gets 15 spaces;
    // a left part of more than 28 puts its help on the next line. With or without a short name the
    // prefix is six characters, so the long names line up.
    constexpr std::size_t kColumn = 30;
    std::string text;
    for (const auto& o : m_options) {
        std::string left = o.shortName ? std::string("  -") + o.shortName + ", " : std::string("      ");
        left += "--" + o.name;
        if (!o.valueName.empty())
            left += " " + o.valueName + (o.need & kList ? "..." : "");
        if (left.size() + 2 > kColumn)
            left += "\n" + std::string(kColumn, ' ');
        else
            left += std::string(kColumn - left.size(), ' ');
        std::string help = o.help;
        // A required option that is also repeatable shows only "(required)".
        if (o.need & kRequired)
            help += " (required)";
        else if (o.need & kRepeatable)
            help += " (repeatable)";
        text += left + help + "\n";
    }
    return text;
}

// On failure `value` is 0 for text that is no number, but the number itself when it is out of
// range, so callers must go by the return value.
bool ParseNumber(const std::string& text, unsigned long low, unsigned long high, unsigned long& value, std::string& error)
{
    std::string digits = text;
    int base = 10;
    // "0x1F" becomes "1F" in base 16, which is 31. "0x" alone stays decimal and fails on the x,
    // and "010" is ten, not octal.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits = digits.substr(2);
        base = 16;
    }
    // Checked before std::stoul, which would accept leading spaces and signs and throw on text
    // without digits. Ten digits, even hexadecimal ones (40 bits), fit a 64-bit unsigned long.
    bool ok = !digits.empty() && digits.size() <= 10 && std::all_of(digits.begin(), digits.end(), [base](char c) {
        return base == 16 ? std::isxdigit(static_cast<unsigned char>(c)) != 0 : (c >= '0' && c <= '9');
    });
    value = ok ? std::stoul(digits, nullptr, base) : 0;
    if (!ok || value < low || value > high) {
        error = "\"" + text + "\" is no number from " + std::to_string(low) + " to " + std::to_string(high);
        return false;
    }
    return true;
}

// Takes any text, also the empty one of "--name=".
Taker Text(std::string& into)
{
    return [&into](const std::string& value) {
        into = value;
        return std::string();
    };
}

Taker Text(std::wstring& into)
{
    return [&into](const std::string& value) {
        into = platform::FromUtf8(value);
        return std::string();
    };
}

// Only ever sets the variable to true, so the caller has to start it at false.
Taker Flag(bool& into)
{
    return [&into](const std::string&) {
        into = true;
        return std::string();
    };
}

// Adds to what the variable holds. The option needs kRepeatable, or Parse reports the second use
// as a problem.
Taker Count(int& into)
{
    return [&into](const std::string&) {
        ++into;
        return std::string();
    };
}

namespace {

// A number in range, handed to `store`.
Taker NumberTo(unsigned long low, unsigned long high, std::function<void(unsigned long)> store)
{
    // `store` runs only for a number that passed, so a bad value leaves the caller's default in
    // place.
    return [low, high, store = std::move(store)](const std::string& value) {
        unsigned long n = 0;
        std::string error;
        if (ParseNumber(value, low, high, n, error))
            store(n);
        return error;
    };
}

} // namespace

// `high` must fit the target type, as the cast would otherwise cut the number off without a
// problem being reported.
Taker Number(unsigned& into, unsigned long low, unsigned long high)
{
    return NumberTo(low, high, [&into](unsigned long n) { into = static_cast<unsigned>(n); });
}

Taker Number(long& into, unsigned long low, unsigned long high)
{
    return NumberTo(low, high, [&into](unsigned long n) { into = static_cast<long>(n); });
}

// Appends one number per call, which suits list and repeatable options; numbers before and after a
// bad one are kept. `high` should be at most 65535: 65537 would be stored as 1.
Taker Numbers(std::vector<std::uint16_t>& into, unsigned long low, unsigned long high)
{
    return NumberTo(low, high, [&into](unsigned long n) { into.push_back(static_cast<std::uint16_t>(n)); });
}

} // namespace cmdline
