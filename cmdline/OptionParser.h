// The command-line options of one program or command, declared as a table:
// GNU getopt_long reads the line (--opt=value and --opt value, -vv), and
// the table gives each option its check and where its value goes, and
// writes the help text.
//
//     cmdline::OptionParser parser("zelsim");
//     parser.Add({"address", 'a', "N", "bus address", cmdline::kOptional, cmdline::Number(address, 1, 247)});
//     std::vector<std::string> errors = parser.Parse(arguments);
//
// Parse reports every problem of the line at once: missing options,
// values that do not fit, options the table does not have. The problems of
// required options come first, in the table's order, so the first line
// names the first thing the command needs. Options go by their whole
// names. A mistyped option, or the start of a name, names the one it
// probably meant and counts as that one given, so the line says nothing
// that only follows from the slip (that the option is missing, that its
// value is an argument of its own). Long options written with one dash
// ("-page 1010") are that one problem of the line.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace cmdline {

// Takes an option's value (empty for a flag); returns why it does not fit,
// or nothing.
using Taker = std::function<std::string(const std::string& value)>;

enum Need : unsigned {
    kOptional = 0,
    kRequired = 1,
    kRepeatable = 2, // may be given more than once
    kList = 4,       // takes every argument up to the next option
};

struct Option {
    std::string name;       // the long name without "--"
    char shortName = 0;     // 0: none
    std::string valueName;  // empty: a flag without a value
    std::string help;
    unsigned need = kOptional;
    Taker take;
};

class OptionParser {
public:
    // `program` and `command` name the line in messages and help.
    explicit OptionParser(std::string program, std::string command = {});

    OptionParser& Add(Option option);
    const std::vector<Option>& Options() const { return m_options; }

    // The problems of the line, one line of text each (none: all taken).
    // Arguments that belong to no option are problems too, unless
    // `operands` collects them.
    std::vector<std::string> Parse(const std::vector<std::string>& arguments, std::vector<std::string>* operands = nullptr);

    // After Parse: whether the option was on the line (also with a value
    // that did not fit, or mistyped and taken to mean it), and whether a
    // problem was reported for it. Checks that span options look at these,
    // so that they add nothing to a problem already reported.
    bool Given(const std::string& name) const;
    bool Failed(const std::string& name) const;
    // After Parse: whether its one problem is options written with a single
    // dash; checks that span options then add nothing.
    bool WrittenShort() const { return m_writtenShort; }

    // "--port PORT --address A [options]" for the usage line.
    std::string Synopsis() const;
    // The option list, one option a line (or two, when the name is long).
    std::string OptionHelp() const;

private:
    std::string Spelled(const Option& option) const;
    // Why "--name" is no option of the table: it is the start of one or
    // several, a slip of one, or nothing like any. `meant` are the options
    // it may mean.
    std::string Unknown(const std::string& spelled, std::vector<std::size_t>& meant) const;
    int IndexOf(const std::string& name) const;
    // "options are long: --page" when the line has options written with a
    // single dash, as other programs take them ("-page", "-a 1"); empty
    // when it has none.
    std::string ShortSlips(const std::vector<std::string>& arguments) const;

    std::string m_program;
    std::string m_command;
    std::vector<Option> m_options;
    std::vector<bool> m_given;
    std::vector<bool> m_failed;
    bool m_writtenShort = false;
};

// The word of `candidates` that `word` is probably a slip of (a letter
// left out, added, changed or two swapped; two such for a longer word), the
// closest and then the first; empty when none is that close.
std::string Closest(const std::string& word, const std::vector<std::string>& candidates);

// Takers for the usual kinds of value.
Taker Text(std::string& into);
Taker Text(std::wstring& into);
Taker Flag(bool& into);
// A count of how often the flag was given (-vv: 2).
Taker Count(int& into);
// A whole number in [low, high], decimal or 0x hexadecimal.
Taker Number(unsigned& into, unsigned long low, unsigned long high);
Taker Number(long& into, unsigned long low, unsigned long high);
Taker Numbers(std::vector<std::uint16_t>& into, unsigned long low, unsigned long high);

// The number, or nothing with `error` set.
bool ParseNumber(const std::string& text, unsigned long low, unsigned long high, unsigned long& value, std::string& error);

} // namespace cmdline
