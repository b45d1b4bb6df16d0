/*
 * Turns the program's arguments into a filled CommandLine, or throws a UsageError that says what
 * is wrong with them. One table of commands serves the lookup, the error texts and the help. The
 * options of a command are declared in one place for both parsing and help; their takers store
 * straight into the line and answer with an empty string, or with the sentence that refuses the
 * value. After the parser has run, the checks that span several options add to the same list of
 * problems, so that a person sees them together.
 */
#include "frame/CommandLine.h"

#include "frame/BusLink.h"
#include "frame/FrameDocuments.h"
#include "frame/UsageError.h"

#include "cmdline/OptionParser.h"
#include "platform/base/text.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace frame {

namespace {

using cmdline::kList;
using cmdline::kOptional;
using cmdline::kRepeatable;
using cmdline::kRequired;

// A name may have ten characters at most: the command list pads it to ten, and the unsigned
// subtraction there would wrap for a longer one. "snapshot" has eight and gets two blanks.
struct CommandInfo {
    const char* name;
    const char* summary;     // one line for the command list
    const char* description; // the paragraph of its help
};

// The order here is the order of the command list and of the names in error texts. A new entry is
// found and listed at once, but its options depend on the comparisons by name in AddOptions,
// PageCommand and OnPort.
const CommandInfo kCommands[] = {
    {"register", "registers every server library beside the program",
     "Registers every DTM server library in the program's folder in the registry under $ZELDTM_ROOT. Needed once after a "
     "build (and after the libraries moved); demo registers by itself."},
    {"list", "lists the registered classes", "Prints the registered classes: ProgID, CLSID, the server's version and server library."},
    {"create", "creates a DTM in the project and saves it",
     "Creates a DTM of the class at the top of the project, saves it and prints its information. Makes the project when the "
     "folder holds none yet."},
    {"open", "loads the project and shows its tree",
     "Loads every DTM of the project and prints the project's tree. A folder without a project is an error."},
    {"remove", "removes a DTM (and its children) from the project", "Removes the DTM and every DTM below it from the project."},
    {"scan", "scans a port's bus (serial, radio or Bluetooth) into the project",
     "Lets the communication DTM of the port scan its bus (--link: the serial line, or the network of a wireless or Bluetooth "
     "adapter on the port) and keeps the sensors it found in the project (made when the folder holds none yet). The sensors the "
     "project holds stay: one found again (the same sensor at its address) keeps its DTM and data set, one that does not answer is "
     "kept and said, another sensor at its address gets a DTM of its own beside it; remove takes a DTM no longer wanted. Prints "
     "one line per sensor. A scan that fails leaves the project as it was, and makes no folder."},
    {"read", "reads holding registers of a sensor",
     "Reads holding registers (numbered from 1) through the communication DTM's channel and prints one line per register: "
     "number, hexadecimal and decimal value. The project is left alone."},
    {"write", "writes holding registers of a sensor",
     "Writes holding registers (numbered from 1) through the communication DTM's channel. The project is left alone."},
    {"show", "shows a page of a sensor's device DTM (or of the communication DTM)",
     "Prints a page of the sensor's device DTM (--address) or of the communication DTM (--comm) as a table (--page 1010: the "
     "measured values); --tags puts each field's tag, which set takes, in front of it, marks a read-only field with the login that "
     "opens it and lists a choice field's choices (code and text). Without --page it lists the pages the DTM's navigation offers now, id and label; with --login too, "
     "the pages the login brought are marked with its level. --login logs in at an operator level first, the password read "
     "from --password-file or typed at the terminal, never from the command line; password fields print as ****. The project "
     "is left alone. Exit status 1 when a read of the page failed: the page is printed as it was read, and the fault last."},
    {"set", "changes values of such a page and applies them",
     "Changes values of a page (each --tag followed by its --value or --value-file), applies them together (a field that the "
     "change of another closes until applied: in a step after it, as in the window) and prints the page read back; show --page ID --tags prints the fields' tags. A choice field takes one of its choices, by its code or by the text "
     "show prints for it (in any case). A password field takes its value from a file (--value-file) or "
     "typed at the terminal (--value -), never from the command line. --comm, --link and --login as for show. The project is "
     "left alone; a page of the communication DTM saves what it published in the project that holds the DTM (without one, a "
     "warning says that the change is not kept). Exit status 1 when the DTM reports that the work failed (an "
     "error or warning message, a refused edit, a failed write) or a question of the DTM was turned down."},
    {"snapshot", "pictures a page as the DTM's own control shows it",
     "Opens the DTM's own user-interface control (the sensor's with --address, the link's with --comm), shows the page by a click "
     "on its navigation entry, waits until the page's actions have ended and writes the control's picture as a PNG file (--out) "
     "and, with --dump, the text dump of its window tree. With --every-page the control shows each page its navigation offers in "
     "turn, and --out and --dump name folders for PAGE.png and PAGE.txt. --link and --login as for show. The project is left "
     "alone. Exit status 1 when a read of a page pictured failed (with --every-page once all are pictured, naming the first)."},
    {"gui", "shows the DTM's own control in a window on the X display",
     "Opens the DTM's own user-interface control (the sensor's with --address, the link's with --comm) in a window on the X "
     "display, at the page given (default: the control's first). Mouse and keys work the control, and the DTM's messages "
     "appear as dialogs in the window that wait for an answer (--answer answers them instead; a question before the window is "
     "up is asked at the terminal, as for show); closing the window closes the control and the DTMs. --link and --login as for "
     "show. The project is left alone: a change applied in the window is not saved, and the status line and standard error "
     "say so."},
    {"demo", "all of it, against the simulator",
     "Registers the servers, starts the simulator with two sensors, scans them into a project of its own, shows and changes "
     "their values and says where everything went."},
};

// The comparison is exact, upper and lower case included. The result points into the static table,
// so it stays valid; null means that there is no such command.
const CommandInfo* Find(const std::string& name)
{
    for (const auto& c : kCommands)
        if (name == c.name)
            return &c;
    return nullptr;
}

// Joins the names for a sentence: nothing before the first, " or " before the last and a comma
// before the others, which ends in "gui or demo".
std::string CommandNames()
{
    std::string names;
    const std::size_t n = std::size(kCommands);
    for (std::size_t i = 0; i < n; ++i)
        names += std::string(i == 0 ? "" : i + 1 == n ? " or " : ", ") + kCommands[i].name;
    return names;
}

// The commands that work on a page of a sensor's or the link's DTM.
bool PageCommand(const std::string& command)
{
    return command == "show" || command == "set" || command == "snapshot" || command == "gui";
}

// A page command counts as one on a port too, so adding a name to PageCommand also brings --port,
// --read-timeout and the paragraph on ports in its help.
bool OnPort(const std::string& command)
{
    return command == "scan" || command == "read" || command == "write" || PageCommand(command);
}

// An empty name would be taken for none given (a password typed at the
// terminal, the default project, a made-up tag) or for the folder the
// command runs in; one of blanks only is as empty (a file named " " in
// the working folder, a data set "_.dataset"): both are refused, before
// anything is opened or written.
enum class Named { FileOrFolder, Other };

// Why `value` names nothing, or nothing when it names something.
std::string Unnamed(const std::string& value, Named named)
{
    // all_of holds for an empty string, so this one test covers both cases. The cast matters
    // because isspace is undefined for negative values, which the bytes of UTF-8 text can have
    // where char is signed.
    const bool blank = std::all_of(value.begin(), value.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; });
    if (!blank)
        return {};
    return std::string(value.empty() ? "an empty name" : "a name of blanks only") +
           (named == Named::FileOrFolder ? " names no file or folder" : " names nothing");
}

// Puts the check for an empty name in front of another taker. A refused value never reaches that
// taker, so its target keeps what it held. Both arguments are captured by value because the
// returned function outlives this call.
cmdline::Taker NonEmpty(cmdline::Taker take, Named named)
{
    return [take, named](const std::string& value) {
        const std::string refusal = Unnamed(value, named);
        return refusal.empty() ? take(value) : refusal;
    };
}

// The name of a file or folder a person gives.
cmdline::Taker FileName(std::string& into) { return NonEmpty(cmdline::Text(into), Named::FileOrFolder); }
// A name of a class, a DTM, a device type, a port or a field.
template <typename Text>
cmdline::Taker Name(Text& into)
{
    return NonEmpty(cmdline::Text(into), Named::Other);
}

// The options of a command, the ones it needs first.
void AddOptions(const std::string& command, cmdline::OptionParser& p, CommandLine& line)
{
    using cmdline::Number;
    using cmdline::Text;
    // --tag is declared here for create and remove as the system tag of a DTM, and further down
    // for set as a field of a page. No command reaches two of these declarations.
    if (command == "create") {
        p.Add({"progid", 0, "P", "ProgID of the DTM's class", kRequired, Name(line.progId)});
        p.Add({"tag", 0, "T", "system tag of the new DTM (default: made up)", kOptional, Name(line.systemTag)});
        p.Add({"device-type", 0, "NAME", "its device type (default: its first)", kOptional, Name(line.deviceType)});
    } else if (command == "remove") {
        p.Add({"tag", 0, "T", "system tag of the DTM", kRequired, Name(line.systemTag)});
    } else if (OnPort(command)) {
        p.Add({"port", 0, "PORT", "COMn, or a device path such as /dev/ttyUSB0", kRequired, Name(line.port)});
    }
    if (command == "read" || command == "write")
        p.Add({"address", 0, "A", "bus address of the sensor (1-247)", kRequired, Number(line.address, 1, 247)});
    // Neither --address nor --comm can be marked as required, since each stands in for the other.
    // CheckTogether sees to it that exactly one is given.
    if (PageCommand(command)) {
        p.Add({"address", 0, "A", "bus address of the sensor (1-247); or --comm", kOptional, Number(line.address, 1, 247)});
        p.Add({"comm", 0, "", "a page of the communication DTM instead of a sensor's (--page then takes the communication DTM's page ids)",
               kOptional, cmdline::Flag(line.comm)});
    }
    if (PageCommand(command) || command == "scan")
        p.Add({"link", 0, "KIND", "serial (default), wireless (the radio adapter's network) or bluetooth", kOptional,
               [&line](const std::string& value) {
                   // The value is stored before it is judged, so a refused kind stays in the line.
                   // The refusal becomes a problem, and Parse then throws unless help was asked
                   // for.
                   line.link = platform::FromUtf8(value);
                   return BusLink::IsLinkKind(line.link) ? std::string() : "unknown link \"" + value + "\" (serial, wireless or bluetooth)";
               }});
    if (PageCommand(command)) {
        p.Add({"login", 0, "LEVEL",
               "log in at the operator level first: U, A, S or D (a sensor), U or S (--comm), H (both) while the file "
               "C:\\Talvoren\\talvoren.xml exists",
               kOptional, [&line](const std::string& value) {
                   // A level is one letter, in either case.
                   const std::string level = value.size() == 1 ? std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(value[0])))) : value;
                   // Only a single letter is raised to upper case: "a" becomes "A", while "ad"
                   // stays as typed and is quoted that way in the refusal.
                   line.loginLevel = platform::FromUtf8(level);
                   // The length is tested first because find looks for a substring: "UA" and an
                   // empty text would both be found in the list of letters. Whether the level
                   // suits a sensor or the communication DTM is not checked here.
                   return level.size() == 1 && std::string("UASDH").find(level) != std::string::npos
                              ? std::string()
                              : "unknown operator level \"" + value + "\" (U, A, S, D or H)";
               }});
        p.Add({"password-file", 0, "FILE", "the login's password: the file's first line (default: typed at the terminal)", kOptional,
               FileName(line.passwordFile)});
    }
    if (command == "read" || command == "write")
        p.Add({"register", 0, "R", "first holding register (1-65536)", kRequired, Number(line.registerNumber, 1, 65536)});
    // The lower bound of 1, here as for the register and the page, keeps 0 free to mean "not
    // given", which is how CheckTogether reads these numbers.
    if (command == "read")
        p.Add({"count", 0, "N", "number of registers (1-125)", kRequired, Number(line.count, 1, 125)});
    if (command == "write")
        p.Add({"values", 0, "V", "register values (0-65535, decimal or 0x hexadecimal)", kRequired | kList,
               cmdline::Numbers(line.values, 0, 0xFFFF)});
    // A sensor's page ids or, with --comm, the communication DTM's; show
    // without --page lists the pages a DTM offers.
    const std::string pages = "a sensor's page (1010: measured values) or, with --comm, one of the communication DTM's page ids (100: "
                              "serial settings); show without --page lists them";
    // Only set demands a page outright. show and gui can do without one, and for snapshot
    // CheckTogether asks for either a page or --every-page.
    if (command == "set")
        p.Add({"page", 0, "ID", pages, kRequired, Number(line.page, 1, 0x7FFFFFFF)});
    if (command == "show")
        p.Add({"page", 0, "ID", pages, kOptional, Number(line.page, 1, 0x7FFFFFFF)});
    if (command == "snapshot")
        p.Add({"page", 0, "ID", pages + "; or --every-page", kOptional, Number(line.page, 1, 0x7FFFFFFF)});
    if (command == "gui")
        p.Add({"page", 0, "ID", "the page to show first (default: the control's first): " + pages, kOptional, Number(line.page, 1, 0x7FFFFFFF)});
    if (command == "show")
        p.Add({"tags", 0, "", "each field's tag (what set --tag takes) in front of its label; read-only fields marked with the login that opens them, "
               "a choice field's choices listed", kOptional,
               cmdline::Flag(line.tags)});
    if (command == "snapshot") {
        p.Add({"every-page", 0, "", "each page the navigation offers in turn: --out and --dump are folders for PAGE.png and PAGE.txt",
               kOptional, cmdline::Flag(line.everyPage)});
        p.Add({"out", 0, "FILE", "the PNG file to write (FILE.png); with --every-page a folder", kRequired, FileName(line.out)});
        p.Add({"dump", 0, "FILE", "a text file for the dump of the window tree", kOptional, FileName(line.dump)});
    }
    // Tags and values are matched by position. line.fields grows with each --tag, and
    // line.fieldValues counts the tags that have their value, so it is also the index of the next
    // field to fill. Between complete pairs the two are equal; after a --tag the count is one
    // behind until --value or --value-file comes.
    if (command == "set") {
        // Pairs: every --tag is followed by its --value.
        p.Add({"tag", 0, "T", "field of the page by its tag, as show --tags prints it (repeatable, each with its --value)",
               kRequired | kRepeatable,
               [&line](const std::string& value) {
                   // This has to be read before the new field is appended, as appending always
                   // makes the two differ. With "--tag A --tag B" the second tag finds one field
                   // and no values, so A lacks its value; after the append A is at size minus two,
                   // the field the message names.
                   const bool missing = line.fields.size() != line.fieldValues;
                   line.fields.emplace_back(platform::FromUtf8(value), L"");
                   return missing ? "option --tag \"" + platform::ToUtf8(line.fields[line.fields.size() - 2].first) + "\" has no --value or --value-file"
                                  : Unnamed(value, Named::Other);
               }});
        p.Add({"value", 0, "V", "its new value (a choice: its code or the text show prints; -: typed at the terminal; a password field takes no other)", kRepeatable,
               [&line](const std::string& value) {
                   // Equal numbers mean that no tag is waiting. In "--tag A --value 1 --value 2"
                   // the second value finds one field and one value and is refused; without this
                   // test the index below would run past the end of the fields.
                   if (line.fieldValues == line.fields.size())
                       return std::string("option --value comes without its --tag");
                   // Storing the value and moving the count on belong together: the next --tag
                   // takes a count left behind for a missing value.
                   line.fields[line.fieldValues++].second = platform::FromUtf8(value);
                   return std::string();
               }});
        p.Add({"value-file", 0, "FILE", "its new value: the file's first line (for password fields)", kRepeatable,
               [&line](const std::string& file) {
                   if (line.fieldValues == line.fields.size())
                       return std::string("option --value-file comes without its --tag");
                   // Keeps the files at the same index as their fields. "--tag A --value 1 --tag B
                   // --value-file f" gives an empty entry for A and "f" for B, so an empty entry
                   // means that the value did not come from a file.
                   line.fieldFiles.resize(line.fields.size());
                   line.fieldFiles[line.fieldValues++] = file;
                   // The file is judged only after it has been counted as the field's value. A
                   // blank name is thus reported once, and the next --tag does not complain about
                   // a missing value as well.
                   return Unnamed(file, Named::FileOrFolder);
               }});
    }
    if (OnPort(command))
        p.Add({"read-timeout", 0, "MS", "read time-out of the link (1-60000 ms)", kOptional, Number(line.readTimeoutMs, 1, 60000)});

    // The frame's own options.
    if (command != "register" && command != "list") {
        // The demo starts a project of its own afresh each time.
        const std::string project = command == "demo" ? "project folder, one that holds no project (default: $ZELDTM_ROOT/projects/demo, "
                                                        "cleared by each demo)"
                                                      : "project folder (default: $ZELDTM_ROOT/projects/default)";
        // Like the other options in this block, it is not offered to register and list; given
        // there, it is not among the options they declare.
        p.Add({"project", 0, "DIR", project, kOptional,
               [&line](const std::string& value) {
                   if (const std::string refusal = Unnamed(value, Named::FileOrFolder); !refusal.empty())
                       return refusal;
                   // Relative to where fdtframe was started.
                   std::error_code error;
                   // The overload with an error code is used so that a failure becomes a problem
                   // of this option, listed with the others, instead of an exception out of the
                   // parser.
                   const std::filesystem::path folder = std::filesystem::absolute(value, error);
                   if (error)
                       return "\"" + value + "\" cannot be found from the folder the command runs in: " + error.message();
                   // Takes out "." and ".." by the text alone, without looking at the disk: "../p"
                   // given in /home/x becomes /home/p. The folder need not exist yet, and symbolic
                   // links are not followed.
                   line.options.projectFolder = platform::FromUtf8(folder.lexically_normal().string());
                   return std::string();
               }});
        p.Add({"no-schemas", 0, "", "hand the DTMs no schema folder", kOptional, [&line](const std::string&) {
                   line.options.schemas.SwitchOff();
                   return std::string();
               }});
        p.Add({"user-level", 0, "LEVEL", "observer, operator, maintenance (default) or planningEngineer", kOptional,
               [&line](const std::string& value) {
                   line.options.userLevel = platform::FromUtf8(value);
                   return FrameDocuments::IsUserLevel(line.options.userLevel)
                              ? std::string()
                              : "unknown user level \"" + value + "\" (observer, operator, maintenance or planningEngineer)";
               }});
        p.Add({"answer", 0, "[TITLE=]BUTTON", "how the scripted user answers dialogs (buttonOk, buttonYes, ...)", kRepeatable,
               [&line](const std::string& value) {
                   return line.options.dialogs.Add(platform::FromUtf8(value))
                              ? std::string()
                              : "\"" + value + "\" names no button (nobutton, buttonOk, buttonYes, buttonNo, ...)";
               }});
        // Each time it is given counts one up; Parse cuts the sum to 2 afterwards.
        p.Add({"verbose", 'v', "", "every event (-vv: with documents in full, and every frame on the line)", kRepeatable,
               cmdline::Count(line.options.verbosity)});
        p.Add({"trace-frames", 0, "", "every Modbus and adapter frame in hex, with direction and time", kOptional,
               cmdline::Flag(line.traceFrames)});
    }
    // These two are declared for all commands, register and list included. Parse looks at the help
    // flag before it looks at any problem.
    p.Add({"quiet", 'q', "", "no progress and chatter on standard error", kOptional, cmdline::Flag(line.quiet)});
    p.Add({"help", 'h', "", "this text", kOptional, cmdline::Flag(line.help)});
}

// The checks that span options. Each one holds back when one of its
// options has a problem of its own already.
bool IsPngName(const std::string& path)
{
    // A name that is nothing but ".png" has no extension for std::filesystem, since the leading
    // dot belongs to the stem, and is therefore refused.
    const std::string extension = std::filesystem::path(path).extension().string();
    // The length comes first because std::equal takes no end for the second text: a longer
    // extension would be compared beyond the four characters of ".png". Upper case passes, as in
    // "page.PNG".
    return extension.size() == 4 &&
           std::equal(extension.begin(), extension.end(), ".png", [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

// Works on the line as the takers left it, and appends to the parser's problems instead of
// throwing. It also finishes the line: the list of files is brought to its full length, and the
// first field is copied out.
void CheckTogether(CommandLine& line, const cmdline::OptionParser& parser, std::vector<std::string>& problems)
{
    // The last register is the first plus the count minus one: 65535 with a count of 2 ends at
    // 65536 and passes, 65536 with 2 would end at 65537. A zero in either number skips the check.
    if (line.registerNumber && line.count && line.registerNumber + line.count - 1 > 65536)
        problems.push_back("registers " + std::to_string(line.registerNumber) + " to " + std::to_string(line.registerNumber + line.count - 1) +
                           " go beyond register 65536");
    // Two fewer than a read may ask for, because a Modbus write request carries a longer head. Its
    // six bytes and 123 registers make 252 of the 253 bytes a request may have; one more register
    // would make 254.
    if (line.values.size() > 123)
        problems.push_back("option --values: at most 123 registers are written at once");
    // The number of values takes the place of the count here: seven values from register 65530 end
    // at 65536 and pass, eight do not.
    if (line.registerNumber && !line.values.empty() && line.registerNumber + line.values.size() - 1 > 65536)
        problems.push_back("the values from register " + std::to_string(line.registerNumber) + " go beyond register 65536");
    if (PageCommand(line.command) && !parser.Given("address") && !parser.Given("comm"))
        problems.push_back(line.command + " needs either --address (a sensor's page) or --comm (the link's page)");
    if (PageCommand(line.command) && parser.Given("address") && parser.Given("comm"))
        problems.push_back("options --address and --comm exclude each other (a sensor's page, or the link's)");
    if (line.command == "show" || line.command == "set") {
        // Catches the last tag only. An earlier tag without a value is reported when the next
        // --tag arrives, but after the last one nothing follows. The count never exceeds the
        // number of fields, so when they differ there is a last field to name. For show, which has
        // no such options, both are zero.
        if (line.fieldValues != line.fields.size() && !parser.Failed("tag") && !parser.Failed("value") && !parser.Failed("value-file"))
            problems.push_back("option --tag \"" + platform::ToUtf8(line.fields.back().first) + "\" has no --value or --value-file");
        // The list has only grown as far as the last --value-file. After "--tag A --value-file f
        // --tag B --value 2" it holds one entry for two fields; from here on each field's index is
        // valid in it.
        line.fieldFiles.resize(line.fields.size());
        // The first pair is also kept on its own. front() needs a field to be there, and show has
        // none. When the value comes from a file, the value copied here is empty.
        if (!line.fields.empty()) {
            line.field = line.fields.front().first;
            line.value = line.fields.front().second;
        }
    }
    // The two sides are equal when both options are given and when neither is, so this one
    // comparison refuses both cases.
    if (line.command == "snapshot" && (line.page != 0) == line.everyPage)
        problems.push_back("snapshot needs either --page or --every-page");
    // With --every-page the name is that of a folder, so the ending is not asked for.
    if (line.command == "snapshot" && !line.everyPage && !line.out.empty() && !IsPngName(line.out))
        problems.push_back("option --out: \"" + line.out + "\" is no PNG file name (one that ends in .png)");
    if (PageCommand(line.command) && !line.passwordFile.empty() && line.loginLevel.empty())
        problems.push_back("option --password-file goes with --login");
}

} // namespace

// Returns early, before any option is read, for help and for the version. Otherwise the first
// argument must be a command, and everything after it belongs to that command's options.
CommandLine CommandLine::Parse(const std::vector<std::string>& arguments)
{
    CommandLine line;
    if (arguments.empty())
        throw UsageError({"no command given (" + CommandNames() + "; fdtframe --help says more)"});
    const std::string& first = arguments[0];
    // These words are taken before the table is searched, as "help" is no entry of it.
    if (first == "--help" || first == "-h" || first == "help") {
        line.help = true;
        // "help scan" leaves "scan" in the line as the command to explain; "help" alone leaves the
        // command empty. An unknown name or a third word is an error.
        if (arguments.size() > 1) {
            if (!Find(arguments[1]) || arguments.size() > 2)
                throw UsageError({"help takes one command (" + CommandNames() + ")"});
            line.command = arguments[1];
        }
        return line;
    }
    if (first == "--version") {
        line.version = true;
        return line;
    }
    if (!Find(first)) {
        // rfind with position 0 looks only at the start of the text, so this asks whether the
        // argument begins with a dash: an option was given where the command should be.
        if (first.rfind("-", 0) == 0)
            throw UsageError({"no command given before \"" + first + "\" (" + CommandNames() + ")"});
        std::vector<std::string> names;
        for (const auto& c : kCommands)
            names.push_back(c.name);
        // An empty answer means that no name is near enough, and then all commands are listed
        // instead of one suggestion.
        const std::string meant = cmdline::Closest(first, names);
        throw UsageError({meant.empty() ? "unknown command \"" + first + "\" (" + CommandNames() + ")" : first + ": did you mean " + meant + "?"});
    }
    line.command = first;
    cmdline::OptionParser parser("fdtframe", line.command);
    // The takers keep references into this line, so parsing has to fill this very object and not a
    // copy.
    AddOptions(line.command, parser, line);
    std::vector<std::string> problems = parser.Parse(std::vector<std::string>(arguments.begin() + 1, arguments.end()));
    // Help wins over problems and so has to be asked first: "scan --help" lacks the required
    // --port and would otherwise end in an error.
    if (line.help)
        return line;
    if (!parser.WrittenShort())
        CheckTogether(line, parser, problems);
    if (!problems.empty())
        throw UsageError(problems);
    // Two is the highest level there is, so -vvv means the same as -vv.
    if (line.options.verbosity > 2)
        line.options.verbosity = 2;
    return line;
}

std::string CommandLine::Help(const std::string& command)
{
    const CommandInfo* info = Find(command);
    // An empty name is not found either, so plain --help ends up here with the general text.
    if (!info) {
        std::string text = "usage: fdtframe COMMAND [options]\n"
                           "       fdtframe COMMAND --help | fdtframe --help | fdtframe --version\n\n"
                           "A small FDT frame that loads the Zel DTMs and drives them from the command line.\n\n"
                           "commands:\n";
        for (const auto& c : kCommands)
            text += "  " + std::string(c.name) + std::string(10 - std::string(c.name).size(), ' ') + c.summary + "\n";
        text += "\nData goes to standard output, progress and chatter to standard error (-q: none).\n"
                "Exit status: 0 done, 1 the work failed, 2 the command line is wrong, 128 + the signal when SIGINT (130),\n"
                "SIGTERM (143), SIGQUIT (131) or SIGHUP (129) stopped it (the DTMs offline, the project as it was).\n";
        return text;
    }
    // Nothing is parsed into this line. It only gives the takers something to refer to while the
    // options are declared, and it stands before the parser so that it outlives it.
    CommandLine line;
    cmdline::OptionParser parser("fdtframe", command);
    AddOptions(command, parser, line);
    std::string text = "usage: fdtframe " + command + " " + parser.Synopsis() + "\n\n" + info->description + "\n";
    // Added for the commands that take --port, between the description and the list of options.
    if (OnPort(command))
        text += "PORT is a COM port of the port map (COM5) or a device path, which keeps the COM number it got first (the lowest free one; the same device under another path, as a link, is the same port). Its baud rate, "
                "parity, data and stop bits and time-outs are the communication DTM's serial settings, page 100 (show --comm --page 100 "
                "--tags lists them; set --comm --page 100 changes them, kept in a project that holds the port's DTM: scan [--project "
                "DIR] makes one).\n";
    return text + "\noptions:\n" + parser.OptionHelp();
}

// ZELDTM_VERSION has to be a macro for a string literal, since it is joined with its neighbours at
// compile time.
std::string CommandLine::Version() { return "fdtframe " ZELDTM_VERSION "\n"; }

} // namespace frame
