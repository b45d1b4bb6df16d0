// The frame's parts on their own: channel paths of the tree, the dialog
// script, the events the frame object records and prints, its dispatch
// half, and the command line.
#include "FrameFixture.h"

#include "frame/CommandLine.h"
#include "frame/Console.h"
#include "frame/DialogScript.h"
#include "frame/FrameError.h"
#include "frame/LinkBounds.h"
#include "frame/Topology.h"
#include "frame/UsageError.h"
#include "platform/msxml/msxml.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <unistd.h>

namespace frametest {
namespace {

TEST(Topology, ResolvesAChannelPathToTheDtmWithTheLongestMatchingTag)
{
    frame::Topology tree;
    for (const wchar_t* tag : {L"Bus", L"Bus/Line", L"Port/"}) {
        auto node = std::make_unique<frame::Topology::Node>();
        node->systemTag = tag;
        tree.Add(std::move(node));
    }
    struct Case {
        const wchar_t* path;
        const wchar_t* tag; // null: no DTM
        const wchar_t* channel;
    };
    const Case cases[] = {
        {L"Bus/Address", L"Bus", L"Address"},
        {L"Bus/Line/Address", L"Bus/Line", L"Address"},
        {L"Port/Address", L"Port/", L"Address"}, // no second slash after a tag ending in one
        {L"BusAddress", nullptr, nullptr},
        {L"Bus/", nullptr, nullptr},
        {L"Bus/Line/A/B", nullptr, nullptr},
        {L"", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::ToUtf8(c.path));
        std::wstring tag;
        std::wstring channel;
        ASSERT_EQ(tree.ResolveChannelPath(c.path, tag, channel), c.tag != nullptr);
        if (c.tag) {
            EXPECT_EQ(tag, c.tag);
            EXPECT_EQ(channel, c.channel);
        }
    }
    EXPECT_EQ(tree.NewTag(), L"DTM1");
}

std::wstring Message(const wchar_t* title, const wchar_t* defaultButton)
{
    std::wstring xml = L"<FDT xmlns='x-schema:FDTUserMessageSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
                       L"<FDTUserMessage messageType='messageInformation' messageButtons='buttonsYesNo' title='";
    xml += title;
    xml += L"'";
    if (defaultButton)
        xml += std::wstring(L" messageDefault='") + defaultButton + L"'";
    return xml + L"><TextLine fdt:string='one'/><TextLine fdt:string='two'/></FDTUserMessage></FDT>";
}

// The waits for work on a link follow from its read time-out and its line:
// every request with its attempts and pauses, the adapter's link commands,
// and a margin.
TEST(LinkBounds, FollowTheReadTimeOutTheAttemptsAndTheRequests)
{
    struct Case {
        DWORD readTimeoutMs;
        DWORD request, pageStart, scan;
    };
    const Case cases[] = {
        // 3 * (2t + 150) per request (an attempt that timed out is
        // listened after for as long again) and t + max(2 s, t) after the
        // last, for the answers still owed; 64 requests to begin a page
        // (the sensor's identification first); a scan asks 64 times with
        // one attempt each, and takes at least 180 s; 10 s of margin on each.
        {100, 13150, 211600, 180000},
        {300, 14550, 301200, 180000},
        {60000, 490450, 30758800, 7699600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.readTimeoutMs);
        frame::LinkBounds bounds(c.readTimeoutMs);
        EXPECT_EQ(bounds.Request(), c.request);
        EXPECT_EQ(bounds.PageStart(), c.pageStart);
        EXPECT_EQ(bounds.Scan(), c.scan);
    }
    // The line's own time comes on top of every attempt: the longest
    // exchange (538 characters as adapter frames carry it, every byte
    // stuffed) at 1200 bit/s, 8 data bits, 2 stop bits is 4932 ms. The
    // Bluetooth adapter's link commands have two attempts of two replies,
    // 7.5 s for each and as long again for its late answer: two of them for
    // a register request, four for a page.
    const DWORD character = frame::LinkBounds::CharacterMicros(1200, 8, false, 2);
    EXPECT_EQ(character, 9167u);
    EXPECT_EQ(frame::LinkBounds::CharacterMicros(19200, 8, true, 0), 573u);
    EXPECT_EQ(frame::LinkBounds(300, character).Request(), 3 * (600 + 4932 + 150) + 2300 + 10000u);
    EXPECT_EQ(frame::LinkBounds(1200, 0, true).Request(), 3 * 2550 + 3200 + 2 * 60000 + 10000u);
    EXPECT_EQ(frame::LinkBounds(1200, 0, true).PageStart(), 64 * (3 * 2550 + 3200) + 4 * 60000 + 10000u);
    EXPECT_EQ(frame::LinkBounds(1200, 0, false).PageStart(), 64 * (3 * 2550 + 3200) + 10000u);
    // A bound never wraps round.
    EXPECT_EQ(frame::LinkBounds(0xFFFFFFF0u).PageStart(), 0xFFFFFFFEu);
    // A write waits its own, longer time-out.
    EXPECT_EQ(frame::LinkBounds(100).WithWriteTimeout(1200).Request(), 3 * 2550 + 3200 + 10000u);
    EXPECT_EQ(frame::LinkBounds(300).WithWriteTimeout(100).Request(), 14550u);
    EXPECT_EQ(frame::LinkBounds(300).Settings(), L"a read time-out of 300 ms and 3 attempts a request");
    EXPECT_EQ(frame::LinkBounds::Seconds(10001), L"11 s");
}

TEST(DialogScript, PressesTheScriptedButtonTheMessagesDefaultOrNone)
{
    struct Case {
        std::vector<const wchar_t*> rules;
        const wchar_t* title;
        const wchar_t* messageDefault;
        const wchar_t* pressed;
    };
    const Case cases[] = {
        {{}, L"T", L"buttonNo", L"buttonNo"},
        {{}, L"T", nullptr, L"nobutton"},
        {{L"buttonYes"}, L"T", L"buttonNo", L"buttonYes"},
        {{L"buttonYes", L"Confirm=buttonNo"}, L"Confirm", L"buttonYes", L"buttonNo"},
        {{L"buttonYes", L"Confirm=buttonNo"}, L"Other", nullptr, L"buttonYes"},
        {{L"a=b=buttonNo"}, L"a=b", nullptr, L"buttonNo"}, // the last "=" separates
        // A rule of a button the message does not offer answers nothing:
        // the title's rule gives way to the default answer, that to the
        // message's default.
        {{L"buttonOk"}, L"T", L"buttonNo", L"buttonNo"},
        {{L"buttonNo", L"T=buttonOk"}, L"T", L"buttonYes", L"buttonNo"},
    };
    for (const auto& c : cases) {
        frame::DialogScript script;
        for (const wchar_t* rule : c.rules)
            ASSERT_TRUE(script.Add(rule));
        frame::DialogScript::Reply reply = script.Answer(Message(c.title, c.messageDefault));
        EXPECT_EQ(reply.button, c.pressed);
        EXPECT_EQ(reply.title, c.title);
        EXPECT_EQ(reply.text, L"one two");
        IXMLDOMDocument2Ptr doc;
        doc.CreateInstance(__uuidof(DOMDocument30));
        ASSERT_EQ(doc->loadXML(_bstr_t(reply.document)), VARIANT_TRUE);
        EXPECT_EQ(doc->selectSingleNode(L"//FDTUserMessage/@resultMessage")->Gettext().str(), c.pressed);
        EXPECT_EQ(doc->selectNodes(L"//TextLine")->Getlength(), 2);
    }

    // What turns a question down: No, Cancel, Abort, or no button at all;
    // a notice (OK alone) turns nothing down.
    const struct {
        const wchar_t* button;
        std::vector<std::wstring> buttons;
        bool declines;
    } replies[] = {
        {L"buttonNo", {L"buttonYes", L"buttonNo"}, true},     {L"buttonCancel", {L"buttonOk", L"buttonCancel"}, true},
        {L"nobutton", {L"buttonYes", L"buttonNo"}, true},     {L"buttonYes", {L"buttonYes", L"buttonNo"}, false},
        {L"buttonOk", {L"buttonOk", L"buttonCancel"}, false}, {L"buttonOk", {L"buttonOk"}, false},
    };
    for (const auto& r : replies) {
        frame::DialogScript::Reply reply;
        reply.button = r.button;
        reply.buttons = r.buttons;
        EXPECT_EQ(frame::DialogScript::Declines(reply), r.declines) << platform::ToUtf8(r.button);
    }

    frame::DialogScript script;
    EXPECT_FALSE(script.Add(L"Confirm=yes"));
    EXPECT_FALSE(script.Add(L""));
    EXPECT_THROW(script.Answer(L"<FDT"), frame::FrameError);
}

class FrameObjectTest : public FrameFixture {};

TEST_F(FrameObjectTest, RecordsEveryEventAndPrintsProgressAndErrorsAtAnyVerbosity)
{
    for (int verbosity : {0, 1}) {
        SCOPED_TRACE(verbosity);
        printed.clear();
        frame::FrameOptions options = Options();
        options.verbosity = verbosity;
        frame::Frame& f = MakeFrame(options);
        CComQIPtr<IDtmEvents> events(f.Container());
        CComQIPtr<IDtmEvents2> events2(f.Container());
        CComQIPtr<IDtmAuditTrailEvents> audit(f.Container());
        CComQIPtr<IFrameScanEvents> scan(f.Container());
        ASSERT_TRUE(events && events2 && audit && scan);

        events->OnProgress(_bstr_t(L"DTM1"), _bstr_t(L"Scanning ..."), 25, VARIANT_TRUE);
        events->OnErrorMessage(_bstr_t(L"DTM1"), _bstr_t(L"Device type not supported"));
        events->OnOnlineStateChanged(_bstr_t(L"DTM1"), VARIANT_FALSE);
        events->OnScanResponse(_bstr_t(L"scan-1"), _bstr_t(L"<TopologyScan/>"));
        scan->OnScanResponse(_bstr_t(L"scan-2"), _bstr_t(L"<Other/>"));
        events2->OnStateChanged(_bstr_t(L"DTM1"), _bstr_t(L"<FDT/>"));
        VARIANT_BOOL accepted = VARIANT_FALSE;
        audit->OnStartTransaction(_bstr_t(L"DTM1"), &accepted);
        EXPECT_EQ(accepted, VARIANT_TRUE);

        std::vector<std::wstring> methods;
        for (const auto& e : f.Events().Entries())
            methods.push_back(e.method);
        EXPECT_EQ(methods, (std::vector<std::wstring>{L"OnProgress", L"OnErrorMessage", L"OnOnlineStateChanged", L"OnScanResponse",
                                                      L"OnFrameScanResponse", L"OnStateChanged", L"OnStartTransaction"}));
        auto online = f.Events().Entries(L"OnOnlineStateChanged");
        EXPECT_TRUE(online[0].hasValue);
        EXPECT_EQ(online[0].value, VARIANT_FALSE);

        ASSERT_GE(printed.size(), 2u);
        EXPECT_EQ(printed[0], L"DTM1: Scanning ... 25%");
        EXPECT_EQ(printed[1], L"DTM1: error: Device type not supported");
        EXPECT_EQ(printed.size(), verbosity == 0 ? 2u : 7u);
        if (verbosity == 1) {
            EXPECT_EQ(printed[2], L"event OnOnlineStateChanged(DTM1, 0)");
        }
        frames.clear();
    }
}

TEST_F(FrameObjectTest, AnswersThroughIDispatchAndAsTheFrameUserInterfaceService)
{
    frame::Frame& f = MakeFrame();
    // The dispatch half of the events interface reaches the same method.
    CComQIPtr<IDtmEvents> events(f.Container());
    IDispatch* dispatch = events.p;
    LPOLESTR name = const_cast<LPOLESTR>(L"OnFunctionChanged");
    DISPID id = 0;
    ASSERT_EQ(dispatch->GetIDsOfNames(GUID_NULL, &name, 1, 0, &id), S_OK);
    _variant_t tag(L"DTM7");
    DISPPARAMS params{&tag, nullptr, 1, 0};
    EXPECT_EQ(dispatch->Invoke(id, GUID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr), S_OK);
    auto changed = f.Events().Entries(L"OnFunctionChanged");
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].first, L"DTM7");

    CComPtr<IUnknown> service;
    ASSERT_EQ(f.Container()->QueryInterface(IID_FrameUserInterfaceService, reinterpret_cast<void**>(&service.p)), S_OK);
    CComPtr<IUnknown> activeX;
    f.Container()->QueryInterface(uuidof<IFdtActiveX>(), reinterpret_cast<void**>(&activeX.p));
    EXPECT_EQ(static_cast<void*>(service.p), static_cast<void*>(activeX.p));
}

namespace {

std::string Contents(std::FILE* file)
{
    std::string text;
    std::rewind(file);
    for (int c; (c = std::fgetc(file)) != EOF;)
        text += static_cast<char>(c);
    std::fclose(file);
    return text;
}

} // namespace

TEST(Console, ResultsOnOneStreamChatterAndProgressOnTheOther)
{
    struct Case {
        bool terminal;
        bool quiet;
        const char* errors;
    };
    const Case cases[] = {
        // A terminal: progress takes one line, rewritten in place.
        {true, false, "\r\033[Kscan 10%\r\033[Kscan 50%\r\033[Kfound 2\nfdtframe: warning: slow\n"},
        {false, false, "scan 10%\nscan 50%\nfound 2\nfdtframe: warning: slow\n"},
        {true, true, "fdtframe: warning: slow\n"},
    };
    for (const auto& c : cases) {
        std::FILE* data = std::tmpfile();
        std::FILE* errors = std::tmpfile();
        frame::Console console(data, errors, c.terminal, c.quiet);
        console.Progress(L"scan 10%");
        console.Progress(L"scan 50%");
        console.Chatter(L"found 2");
        console.Data(L"SE1  address 1");
        console.Warning(L"slow");
        console.Finish();
        EXPECT_EQ(Contents(data), "SE1  address 1\n");
        EXPECT_EQ(Contents(errors), c.errors) << c.terminal << c.quiet;
    }
}

TEST(CommandLine, ReportsEveryProblemAtOnceTheNeededOptionsFirst)
{
    try {
        frame::CommandLine::Parse({"read", "--bogus", "--count=0", "--address", "7", "stray", "--port"});
        ADD_FAILURE() << "no usage error";
    } catch (const frame::UsageError& e) {
        EXPECT_EQ(e.Lines(), (std::vector<std::string>{
                                 "option --port needs a value",
                                 "read needs --register",
                                 "option --count: \"0\" is no number from 1 to 125",
                                 "unknown option \"--bogus\" for read",
                                 "unexpected argument \"stray\"",
                             }));
    }
    // --opt=value as --opt value; -vv.
    frame::CommandLine read = frame::CommandLine::Parse(
        {"read", "--port=COM2", "--address=0x11", "--register", "5", "--count", "2", "-vv", "-q", "--trace-frames"});
    EXPECT_EQ(read.port, L"COM2");
    EXPECT_EQ(read.address, 17u);
    EXPECT_EQ(read.registerNumber, 5u);
    EXPECT_EQ(read.options.verbosity, 2);
    EXPECT_TRUE(read.quiet);
    EXPECT_TRUE(read.traceFrames);

    // Help wins over what else is wrong; it names the command's options.
    for (const auto& arguments : std::vector<std::vector<std::string>>{{"read", "--help"}, {"read", "-h", "--bogus"}, {"help", "read"}}) {
        frame::CommandLine help = frame::CommandLine::Parse(arguments);
        EXPECT_TRUE(help.help);
        EXPECT_EQ(help.command, "read");
    }
    std::string text = frame::CommandLine::Help("read");
    EXPECT_EQ(text.rfind("usage: fdtframe read --port PORT --address A --register R --count N [options]\n", 0), 0u) << text;
    EXPECT_NE(text.find("--read-timeout MS"), std::string::npos) << text;
    EXPECT_TRUE(frame::CommandLine::Parse({"--help"}).help);
    EXPECT_NE(frame::CommandLine::Help().find("  scan      scans a port's bus (serial, radio or Bluetooth) into the project\n"), std::string::npos);
    EXPECT_TRUE(frame::CommandLine::Parse({"--version"}).version);
}

// No value ends the program: an empty name, of a folder, a file, a class, a
// DTM or a port, is a usage error of its own on every command that takes
// it (empty, it would be taken for none: the default project, a password
// typed at the terminal, a made-up tag), and so is a relative folder where
// the folder the command runs in is gone.
TEST(CommandLine, AnEmptyNameIsAUsageErrorOnEveryCommand)
{
    const std::vector<std::vector<std::string>> commands = {
        {"create", "--progid", "P"},
        {"open"},
        {"remove", "--tag", "T"},
        {"scan", "--port", "COM1"},
        {"read", "--port", "COM1", "--address", "1", "--register", "1", "--count", "1"},
        {"write", "--port", "COM1", "--address", "1", "--register", "1", "--values", "1"},
        {"show", "--port", "COM1", "--address", "1"},
        {"set", "--port", "COM1", "--address", "1", "--page", "1010", "--tag", "t", "--value", "v"},
        {"snapshot", "--port", "COM1", "--address", "1", "--page", "1010", "--out", "p.png"},
        {"gui", "--port", "COM1", "--address", "1"},
        {"demo"},
    };
    const auto refused = [](std::vector<std::string> arguments, const std::string& line) {
        std::string given;
        for (const auto& a : arguments)
            given += " " + a;
        SCOPED_TRACE(given);
        try {
            frame::CommandLine::Parse(arguments);
            ADD_FAILURE() << "taken";
        } catch (const frame::UsageError& e) {
            EXPECT_EQ(e.Lines(), std::vector<std::string>{line});
        }
    };
    for (auto arguments : commands) {
        arguments.insert(arguments.end(), {"--project", ""});
        refused(arguments, "option --project: an empty name names no file or folder");
    }
    const std::string noFile = ": an empty name names no file or folder", nothing = ": an empty name names nothing";
    const struct {
        std::vector<std::string> arguments;
        std::string line;
    } rows[] = {
        {{"create", "--progid", ""}, "option --progid" + nothing},
        {{"create", "--progid", "P", "--tag", ""}, "option --tag" + nothing},
        {{"create", "--progid", "P", "--device-type", ""}, "option --device-type" + nothing},
        {{"remove", "--tag", ""}, "option --tag" + nothing},
        {{"scan", "--port", ""}, "option --port" + nothing},
        {{"show", "--port", "COM1", "--address", "1", "--login", "S", "--password-file", ""}, "option --password-file" + noFile},
        {{"set", "--port", "COM1", "--address", "1", "--page", "1", "--tag", "t", "--value-file", ""}, "option --value-file" + noFile},
        {{"snapshot", "--port", "COM1", "--address", "1", "--page", "1", "--out", ""}, "option --out" + noFile},
        {{"snapshot", "--port", "COM1", "--address", "1", "--page", "1", "--out", "p.png", "--dump", ""}, "option --dump" + noFile},
    };
    for (const auto& row : rows) {
        refused(row.arguments, row.line);
        // Blanks alone are as empty.
        for (const char* blank : {" ", "\t", "  \t "}) {
            std::vector<std::string> arguments = row.arguments;
            *std::find(arguments.begin(), arguments.end(), "") = blank;
            std::string line = row.line;
            line.replace(line.find("an empty name"), std::strlen("an empty name"), "a name of blanks only");
            refused(arguments, line);
        }
    }
    refused({"set", "--port", "COM1", "--address", "1", "--page", "1", "--tag", "", "--value", "1"}, "option --tag" + nothing);
    refused({"open", "--project", " "}, "option --project: a name of blanks only names no file or folder");

    // The folder the command runs in, gone: a relative folder leads nowhere.
    const std::filesystem::path before = std::filesystem::current_path();
    const std::filesystem::path gone = std::filesystem::temp_directory_path() / ("fdtframe-gone-" + std::to_string(::getpid()));
    std::filesystem::create_directories(gone);
    std::filesystem::current_path(gone);
    std::filesystem::remove(gone);
    try {
        frame::CommandLine::Parse({"open", "--project", "plant"});
        ADD_FAILURE() << "taken";
    } catch (const frame::UsageError& e) {
        ASSERT_EQ(e.Lines().size(), 1u);
        EXPECT_EQ(e.Lines()[0].rfind("option --project: \"plant\" cannot be found from the folder the command runs in: ", 0), 0u) << e.Lines()[0];
    } catch (...) {
        std::filesystem::current_path(before);
        throw;
    }
    std::filesystem::current_path(before);
    // An absolute one is as good as ever.
    EXPECT_EQ(frame::CommandLine::Parse({"open", "--project", "/plant/./x"}).options.projectFolder, L"/plant/x");
}

// Every option that takes a value, of every command, refuses one of blanks
// only as a usage error of its own (a name, a path or a tag would be taken
// for none given, or for a file named so; a number, a level or a kind names
// none), so an option added later is held too. A field's --value is the
// one value blanks may be (a text the sensor keeps).
TEST(CommandLine, ABlankValueIsAUsageErrorOfItsOptionOnEveryCommand)
{
    // The least each command takes, as option and value.
    using Line = std::vector<std::pair<std::string, std::string>>;
    const std::map<std::string, Line> commands = {
        {"register", {}},
        {"list", {}},
        {"create", {{"progid", "P"}}},
        {"open", {}},
        {"remove", {{"tag", "T"}}},
        {"scan", {{"port", "COM1"}}},
        {"read", {{"port", "COM1"}, {"address", "1"}, {"register", "1"}, {"count", "1"}}},
        {"write", {{"port", "COM1"}, {"address", "1"}, {"register", "1"}, {"values", "1"}}},
        {"show", {{"port", "COM1"}, {"address", "1"}}},
        {"set", {{"port", "COM1"}, {"address", "1"}, {"page", "1010"}, {"tag", "t"}, {"value", "v"}}},
        {"snapshot", {{"port", "COM1"}, {"address", "1"}, {"page", "1010"}, {"out", "p.png"}}},
        {"gui", {{"port", "COM1"}, {"address", "1"}}},
        {"demo", {}},
    };
    // Every command the help lists has its line here.
    const std::string help = frame::CommandLine::Help();
    const std::regex commandLine("\n  ([a-z]+) +[a-z]");
    std::size_t listed = 0;
    for (std::sregex_iterator c(help.begin(), help.end(), commandLine), end; c != end; ++c, ++listed)
        EXPECT_TRUE(commands.count((*c)[1].str())) << (*c)[1].str();
    EXPECT_EQ(listed, commands.size()) << help;

    const std::regex optionWithValue("\n +(?:-[a-z], )?--([a-z-]+) [^ \n]");
    std::size_t tried = 0;
    for (const auto& [command, least] : commands) {
        const std::string text = frame::CommandLine::Help(command);
        for (std::sregex_iterator o(text.begin(), text.end(), optionWithValue), end; o != end; ++o) {
            const std::string option = (*o)[1].str();
            if (option == "value")
                continue;
            for (const char* blank : {" ", "\t\t"}) {
                Line line = least;
                // The option's value, or a field's value from that file.
                const auto at = std::find_if(line.begin(), line.end(), [&](const auto& p) { return p.first == (option == "value-file" ? "value" : option); });
                if (at != line.end())
                    *at = {option, blank};
                else
                    line.emplace_back(option, blank);
                std::vector<std::string> arguments{command};
                std::string given = command;
                for (const auto& [name, value] : line) {
                    arguments.insert(arguments.end(), {"--" + name, value});
                    given += " --" + name + " '" + value + "'";
                }
                SCOPED_TRACE(given);
                ++tried;
                try {
                    frame::CommandLine::Parse(arguments);
                    ADD_FAILURE() << "taken";
                } catch (const frame::UsageError& e) {
                    ASSERT_FALSE(e.Lines().empty());
                    EXPECT_EQ(e.Lines().front().rfind("option --" + option + ": ", 0), 0u) << e.Lines().front();
                }
            }
        }
    }
    EXPECT_GT(tried, 100u);
}

// A slip is answered with what it probably meant, and with nothing that
// only follows from it: every line of the usage error.
TEST(CommandLine, ASlipSaysWhatWasMeantAndNothingThatFollowsFromIt)
{
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {{"show", "--port", "COM1", "--adress", "1", "--page", "1010"}, {"--adress: did you mean --address?"}},
        {{"read", "--port", "COM1", "--adress=1", "--register", "1", "--count", "1"}, {"--adress: did you mean --address?"}},
        {{"read", "--prot", "COM1", "--address", "1", "--register", "1", "--count", "1"}, {"--prot: did you mean --port?"}},
        {{"open", "--verbsoe"}, {"--verbsoe: did you mean --verbose?"}},
        // Whole names only: the start of one is a slip too, and the value
        // that came with it is nowhere in the lines.
        {{"read", "--port", "COM1", "--address", "1", "--reg", "5", "--count", "2"}, {"--reg: did you mean --register?"}},
        {{"read", "--port", "COM1", "--address", "1", "--register=5", "--co=2"}, {"--co: did you mean --count?"}},
        {{"show", "--port", "COM1", "--address", "1", "--login", "S", "--password", "73920146"}, {"--password: did you mean --password-file?"}},
        {{"show", "--port", "COM1", "--address", "1", "--login", "S", "--password", "--page", "1010"},
         {"--password: did you mean --password-file?"}},
        {{"open", "--verb"}, {"--verb: did you mean --verbose?"}},
        {{"write", "--port", "COM1", "--address", "1", "--register", "1", "--val", "1", "2"}, {"--val: did you mean --values?"}},
        {{"read", "--port", "COM1", "--address", "1", "--re", "5", "--count", "2"}, {"--re: did you mean --register or --read-timeout?"}},
        // Long options written with one dash, as other programs take them:
        // one line, whatever else the line holds.
        {{"show", "--port", "COM1", "--address", "1", "-page", "1010"}, {"options are long: --page"}},
        {{"show", "--port", "COM1", "-page", "1010"}, {"options are long: --page"}},
        {{"read", "-a", "1", "-r", "1031", "-c", "2", "/dev/ttyUSB0"}, {"options are long: --address, --register, --count"}},
        {{"read", "-a", "1", "-r", "1031", "-c", "2", "-b", "19200", "/dev/ttyUSB0"},
         {"options are long: --address, --register, --count (read has none like -b)"}},
        {{"show", "--port", "COM1", "--address", "1", "--login", "S", "-password", "73920146"}, {"options are long: --password-file"}},
        {{"open", "-project=/tmp/p", "-vv"}, {"options are long: --project"}},
        {{"shwo", "--port", "COM1"}, {"shwo: did you mean show?"}},
        {{"open", "--bogus", "x"}, {"unknown option \"--bogus\" for open"}},
        {{"show", "--port", "COM1", "--address", "0", "--page", "1010"}, {"option --address: \"0\" is no number from 1 to 247"}},
        {{"show", "--port", "COM1", "--address", "1", "--comm", "--page", "100"},
         {"options --address and --comm exclude each other (a sensor's page, or the link's)"}},
        {{"gui", "--port", "COM1"}, {"gui needs either --address (a sensor's page) or --comm (the link's page)"}},
        {{"set", "--port", "COM1", "--address", "1", "--page", "1010", "--tag", "x", "--value"}, {"option --value needs a value"}},
        {{"show", "--port", "COM1", "--address", "1", "--password-file", "f", "--login", "X"},
         {"option --login: unknown operator level \"X\" (U, A, S, D or H)"}},
        {{"snapshot", "--port", "COM1", "--address", "1", "--page", "1010", "--out", "page.jpg"},
         {"option --out: \"page.jpg\" is no PNG file name (one that ends in .png)"}},
    };
    for (const auto& c : cases) {
        try {
            frame::CommandLine::Parse(c.arguments);
            ADD_FAILURE() << c.lines.front();
        } catch (const frame::UsageError& e) {
            EXPECT_EQ(e.Lines(), c.lines);
        }
    }
    EXPECT_EQ(frame::CommandLine::Parse({"snapshot", "--port", "COM1", "--comm", "--page", "100", "--out", "Page.PNG"}).out, "Page.PNG");
    // show without --page lists the pages; the help of the control commands
    // says whose page ids --comm takes.
    EXPECT_EQ(frame::CommandLine::Parse({"show", "--port", "COM1", "--address", "1"}).page, 0);
    for (const char* command : {"snapshot", "gui"})
        EXPECT_NE(frame::CommandLine::Help(command).find("the communication DTM's page ids"), std::string::npos) << command;
    // The demo's help names the folder the demo uses.
    const std::string demo = frame::CommandLine::Help("demo");
    EXPECT_NE(demo.find("$ZELDTM_ROOT/projects/demo"), std::string::npos) << demo;
    EXPECT_EQ(demo.find("projects/default"), std::string::npos) << demo;
    EXPECT_NE(frame::CommandLine::Help("scan").find("$ZELDTM_ROOT/projects/default"), std::string::npos);
}

TEST(CommandLine, ReadsTheCommandsAndRefusesWhatItDoesNotKnow)
{
    frame::CommandLine line = frame::CommandLine::Parse(
        {"create", "--progid", "P.1", "--tag", "T", "--device-type", "D", "--no-schemas", "--user-level", "operator", "--answer",
         "buttonYes", "--answer", "Confirm=buttonNo", "-vv", "--project", "/tmp/p"});
    EXPECT_EQ(line.command, "create");
    EXPECT_EQ(line.progId, L"P.1");
    EXPECT_EQ(line.systemTag, L"T");
    EXPECT_EQ(line.deviceType, L"D");
    EXPECT_EQ(line.options.schemas.Folder(), L"");
    EXPECT_EQ(line.options.userLevel, L"operator");
    EXPECT_EQ(line.options.verbosity, 2);
    EXPECT_EQ(line.options.projectFolder, L"/tmp/p");
    EXPECT_EQ(line.options.dialogs.Answer(Message(L"Confirm", nullptr)).button, L"buttonNo");

    struct Case {
        std::vector<std::string> arguments;
        const char* error;
    };
    const Case cases[] = {
        {{}, "no command given"},
        {{"--project", "/tmp/p", "open"}, "no command given before \"--project\""},
        {{"frobnicate"}, "unknown command \"frobnicate\""},
        {{"list", "-v"}, "unknown option \"-v\" for list"},
        {{"register", "extra"}, "unexpected argument \"extra\""},
        {{"open", "--quiet=yes"}, "option --quiet takes no value"},
        {{"create"}, "create needs --progid"},
        {{"remove"}, "remove needs --tag"},
        {{"open", "--tag", "T"}, "unknown option \"--tag\" for open"},
        {{"open", "--project"}, "option --project needs a value"},
        {{"open", "--user-level", "admin"}, "unknown user level \"admin\""},
        {{"open", "--answer", "Title=maybe"}, "names no button"},
        {{"demo", "--port", "COM1"}, "unknown option \"--port\" for demo"},
        {{"scan"}, "scan needs --port"},
        {{"scan", "--port", "COM1", "--port", "COM2"}, "option --port is given twice"},
        {{"scan", "--port", "COM1", "--address", "1"}, "unknown option \"--address\" for scan"},
        {{"read", "--port", "--address", "1"}, "option --port needs a value"},
        {{"read", "--port", "COM1", "--address", "1", "--register", "1"}, "read needs --count"},
        {{"read", "--port", "COM1", "--address", "0", "--register", "1", "--count", "1"}, "option --address: \"0\" is no number from 1 to 247"},
        {{"read", "--port", "COM1", "--address", "248", "--register", "1", "--count", "1"}, "\"248\" is no number from 1 to 247"},
        {{"read", "--port", "COM1", "--address", "1x", "--register", "1", "--count", "1"}, "\"1x\" is no number"},
        {{"read", "--port", "COM1", "--address", "1", "--register", "0", "--count", "1"}, "option --register: \"0\" is no number from 1 to 65536"},
        {{"read", "--port", "COM1", "--address", "1", "--register", "1", "--count", "126"}, "option --count: \"126\" is no number from 1 to 125"},
        {{"read", "--port", "COM1", "--address", "1", "--register", "65535", "--count", "3"}, "registers 65535 to 65537 go beyond register 65536"},
        {{"write", "--port", "COM1", "--address", "1", "--register", "1", "--values"}, "option --values needs at least one value"},
        {{"write", "--port", "COM1", "--address", "1", "--register", "1", "--values", "1", "70000"}, "option --values: \"70000\" is no number from 0 to 65535"},
        {{"write", "--port", "COM1", "--address", "1", "--register", "65536", "--values", "1", "2"}, "go beyond register 65536"},
        {{"snapshot", "--port", "COM1", "--address", "1", "--out", "p.png"}, "snapshot needs either --page or --every-page"},
        {{"set", "--port", "COM1", "--address", "1", "--page", "1010", "--tag", "x"}, "option --tag \"x\" has no --value or --value-file"},
        {{"set", "--port", "COM1", "--address", "1", "--page", "1010", "--tag", "x", "--value", "1", "--read-timeout", "0"},
         "option --read-timeout: \"0\" is no number from 1 to 60000"},
    };
    frame::CommandLine write = frame::CommandLine::Parse(
        {"write", "--port", "/dev/pts/7", "--address", "0x10", "--register", "4102", "--values", "0xBEEF", "3", "-v", "--read-timeout", "50"});
    EXPECT_EQ(write.port, L"/dev/pts/7");
    EXPECT_EQ(write.address, 16u);
    EXPECT_EQ(write.registerNumber, 4102u);
    EXPECT_EQ(write.values, (std::vector<std::uint16_t>{0xBEEF, 3}));
    EXPECT_EQ(write.options.verbosity, 1);
    EXPECT_EQ(write.readTimeoutMs, 50u);
    frame::CommandLine set = frame::CommandLine::Parse(
        {"set", "--port", "COM3", "--address", "2", "--page", "1010", "--tag", "channel1Max", "--value", "-5.5"});
    EXPECT_EQ(set.field, L"channel1Max");
    EXPECT_EQ(set.value, L"-5.5");
    EXPECT_EQ(set.page, 1010);
    EXPECT_TRUE(set.systemTag.empty());

    for (const auto& c : cases) {
        try {
            frame::CommandLine::Parse(c.arguments);
            ADD_FAILURE() << c.error;
        } catch (const frame::FrameError& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
    }
}

} // namespace
} // namespace frametest
