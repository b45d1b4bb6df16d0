// A newcomer's slips on fdtframe's command line, end to end: each says what
// is wrong in the first line of standard error (under -q too), before any
// port is opened where the slip is in the line itself, and with the
// system's reason where the system refused.
#include "tests/cli/BusCommands.h"
#include "tests/support/grownfile.h"

#include "platform/serial/pseudoterminal.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iterator>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using zeltest::BusCommands;

namespace fs = std::filesystem;

sim::SimulatorOptions OneSensor()
{
    sim::SimulatorOptions options;
    options.sensors = {{"YVK-M", 1}};
    options.passwords.byMask[sim::kMaskD] = 24681357;
    return options;
}

class Slips : public BusCommands {
protected:
    // Another build folder below the root: the program and the servers,
    // linked or copied.
    fs::path OtherBuild() const
    {
        const fs::path other = root.Path() / "other" / "bin";
        fs::create_directories(other);
        for (const char* file : {"fdtframe", "libzelplatform.so", "ZelCommDTM_Device.so", "ZelModbusDTM_Sensor.so"}) {
            std::error_code linked;
            fs::create_hard_link(fs::path(Bin()) / file, other / file, linked);
            if (linked)
                fs::copy_file(fs::path(Bin()) / file, other / file);
        }
        return other;
    }

    // OtherBuild with the modules' resources and the frame's schemas
    // (copied, to be changed) and every module, registered there.
    fs::path OwnBuild()
    {
        const fs::path other = OtherBuild();
        for (const auto& entry : fs::directory_iterator(Bin())) {
            const fs::path to = other / entry.path().filename();
            if (entry.is_directory())
                fs::copy(entry.path(), to, fs::copy_options::recursive);
            else if (entry.path().extension() == ".so" && !fs::exists(to))
                fs::copy_file(entry.path(), to);
        }
        EXPECT_EQ(platform::RunProcess({(other / "fdtframe").string(), "register"}, 30000, &output, &errors), 0) << errors;
        return other;
    }

    std::string FirstError() const { return errors.substr(0, errors.find('\n')); }
    std::string Arguments(const std::vector<std::string>& arguments) const
    {
        std::string line;
        for (const auto& a : arguments)
            line += " " + a;
        return line;
    }
};

// The table of slips runs in groups, each a test of its own (every slip
// runs fdtframe twice): every kGroups-th row from the group's number.
constexpr int kGroups = 6;

class SlipRows : public Slips, public ::testing::WithParamInterface<int> {};

TEST_P(SlipRows, EachSaysWhatIsWrongInItsFirstLine)
{
    sim::SimHarness sim(OneSensor(), 0);
    const fs::path folder = root.Path();
    fs::create_directories(folder / "folder.png");
    const std::string missing = (folder / "missing" / "page.png").string();
    const std::string onFolder = (folder / "folder.png").string();
    const std::string picture = (folder / "page.png").string();
    const std::string dumpMissing = (folder / "missing" / "page.txt").string();
    const std::string notAPort = (folder / "not-a-port").string();
    zeltest::WriteFile(notAPort, "");
    const std::string password = (folder / "password.txt").string();
    zeltest::WriteFile(password, "24681357\n");
    // A password given where its file belongs names no file.
    const std::string secret = "73920146";
    const std::string letters = (folder / "letters.txt").string();
    zeltest::WriteFile(letters, "abc\n");
    const std::string wrong = (folder / "wrong.txt").string();
    zeltest::WriteFile(wrong, "1\n");
    const std::string zero = (folder / "zero.txt").string();
    zeltest::WriteFile(zero, "0\n");
    // A port that is not there: a check that comes first does not get to it.
    const std::vector<std::string> nowhere{"--port", "/dev/zel-no-such-port"};
    auto plus = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // A project whose serial settings the line does not take: a
    // pseudo-terminal keeps no parity.
    const std::string evenParity = (folder / "even-parity").string();
    const std::string refused = ") does not take the serial settings of page 100 (19200 bit/s, even parity, 8 data bits, 2 stop bits): ";
    const std::string portPicture = (folder / "port.png").string();
    // A scan that fails leaves no project folder it made, and a folder that
    // was there as it was.
    const std::string newProject = (folder / "new" / "project").string();
    fs::create_directories(folder / "empty");
    const std::string emptyFolder = (folder / "empty").string();

    struct Case {
        std::vector<std::string> arguments;
        int code;
        std::string first;    // standard error's first line, from its start
        std::string contains; // and a part of it further on
    };
    const Case cases[] = {
        // The line itself.
        {On(sim, {"show", "--adress", "1", "--page", "1010"}), 2, "fdtframe: --adress: did you mean --address?", ""},
        // Whole option names only: the start of one is a slip, its value
        // no file name.
        {On(sim, {"show", "--address", "1", "--page", "1010", "--login", "S", "--password", secret}), 2,
         "fdtframe: --password: did you mean --password-file?", ""},
        // Options written as other programs take them.
        {On(sim, {"show", "--address", "1", "-page", "1010"}), 2, "fdtframe: options are long: --page", ""},
        {{"read", "-a", "1", "-r", "1031", "-c", "2", "/dev/zel-no-such-port"}, 2, "fdtframe: options are long: --address, --register, --count",
         ""},
        // Password files that hold none, before the port.
        {plus({"show"}, plus(nowhere, {"--address", "1", "--login", "S", "--password-file", secret})), 1,
         "fdtframe: the password file given cannot be read: No such file or directory", ""},
        {plus({"show"}, plus(nowhere, {"--address", "1", "--login", "S", "--password-file", folder.string()})), 1,
         "fdtframe: the password file given cannot be read: it is a folder", ""},
        {plus({"show"}, plus(nowhere, {"--address", "1", "--login", "S", "--password-file", "/dev/zero"})), 1,
         "fdtframe: the password file given cannot be read: it is a device, not a file", ""},
        {On(sim, {"show", "--address", "0", "--page", "1010"}), 2, "fdtframe: option --address: \"0\" is no number from 1 to 247", ""},
        {On(sim, {"show", "--address", "1", "--comm", "--page", "100"}), 2,
         "fdtframe: options --address and --comm exclude each other (a sensor's page, or the link's)", ""},
        {plus({"snapshot"}, plus(nowhere, {"--address", "1", "--page", "1010", "--out", "page.jpg"})), 2,
         "fdtframe: option --out: \"page.jpg\" is no PNG file name (one that ends in .png)", ""},
        // The files snapshot writes, before the port.
        {plus({"snapshot"}, plus(nowhere, {"--address", "1", "--page", "1010", "--out", missing})), 1,
         "fdtframe: cannot write the picture to " + missing + ": No such file or directory", ""},
        {plus({"snapshot"}, plus(nowhere, {"--address", "1", "--page", "1010", "--out", onFolder})), 1,
         "fdtframe: cannot write the picture to " + onFolder + ": Is a directory", ""},
        {plus({"snapshot"}, plus(nowhere, {"--address", "1", "--page", "1010", "--out", picture, "--dump", dumpMissing})), 1,
         "fdtframe: cannot write the window dump to " + dumpMissing + ": No such file or directory", ""},
        // A path that is no serial device, before any DTM is made: what it
        // is, in every command alike.
        {{"read", "--port", notAPort, "--address", "1", "--register", "1", "--count", "1"}, 1, "fdtframe: \"" + notAPort + "\"",
         " is no serial device: it is a file"},
        {{"show", "--port", notAPort, "--address", "1", "--page", "1010"}, 1, "fdtframe: \"" + notAPort + "\"",
         " is no serial device: it is a file"},
        {{"set", "--port", "/dev/null", "--address", "1", "--page", "1010", "--tag", "channel1Unit", "--value", "2"}, 1,
         "fdtframe: \"/dev/null\"", " is no serial device: it is a character device that is no terminal"},
        {{"snapshot", "--port", (folder / "folder.png").string(), "--address", "1", "--page", "1010", "--out", portPicture}, 1,
         "fdtframe: \"" + (folder / "folder.png").string() + "\"", " is no serial device: it is a folder"},
        {On(sim, {"read", "--project", evenParity, "--address", "1", "--register", "1", "--count", "1"}), 1, "fdtframe: COM", refused},
        {On(sim, {"scan", "--project", evenParity}), 1, "fdtframe: COM", refused},
        {{"scan", "--port", notAPort, "--project", newProject}, 1, "fdtframe: \"" + notAPort + "\"", " is no serial device: it is a file"},
        {{"scan", "--port", notAPort, "--project", emptyFolder}, 1, "fdtframe: \"" + notAPort + "\"", " is no serial device: it is a file"},
        {On(sim, {"show", "--project", evenParity, "--address", "1", "--page", "1010"}), 1, "fdtframe: COM", refused},
        {On(sim, {"set", "--project", evenParity, "--address", "1", "--page", "1010", "--tag", "channel1Unit", "--value", "2"}), 1,
         "fdtframe: COM", refused},
        {On(sim, {"snapshot", "--project", evenParity, "--address", "1", "--page", "1010", "--out", portPicture}), 1, "fdtframe: COM",
         refused},
        // Another kind of link than the project's DTM of the port was made
        // for.
        {On(sim, {"show", "--comm", "--link", "bluetooth", "--page", "100", "--project", evenParity}), 1,
         "fdtframe: the project's COM1 is a serial link (\"Zel MB Serial Port\"), not bluetooth: --link serial works on it, as it was scanned",
         ""},
        // A login at a level the page does not offer, and one whose
        // confirmation nobody gave.
        {On(sim, {"show", "--comm", "--login", "A", "--password-file", password}), 1, "fdtframe: the operator page of COM",
         " offers no level A (it offers U, S)"},
        {On(sim, {"show", "--address", "1", "--page", "1010", "--login", "D", "--password-file", password}), 1,
         "fdtframe: login at level D declined: ", "; --answer buttonYes (or --answer \""},
        // The system's reason in its words, not a developer's: a login it
        // refused, a level it offers only with the operator-level file, a
        // field of a page by a tag it does not have, one that a higher
        // level opens and one that is read-only, registers the sensor has
        // not (numbered as the user numbers them).
        {On(sim, {"show", "--address", "1", "--login", "S", "--password-file", letters}), 1,
         "fdtframe: login at level S refused: Operator login: The login could not be completed. (The action could not be completed: Input "
         "format is not valid)",
         " (the level stays \"U\")"},
        {On(sim, {"show", "--address", "1", "--login", "U", "--password-file", letters}), 1,
         "fdtframe: the login at level U failed: \"Operator login: The login could not be completed.\" (The action could not be completed: "
         "Input format is not valid)",
         ""},
        {On(sim, {"show", "--comm", "--login", "S", "--password-file", wrong}), 1,
         "fdtframe: login at level S refused: Operator level: The password is not right.", " (the level stays \"U\")"},
        {On(sim, {"show", "--address", "1", "--login", "H", "--password-file", password}), 1,
         "fdtframe: the operator page of DTM1 offers no level H (it offers U, A, S, D): ",
         "level H is offered only while the file C:\\Talvoren\\talvoren.xml exists ("},
        {On(sim, {"show", "--comm", "--login", "H", "--password-file", password}), 1, "fdtframe: the operator page of COM",
         " offers no level H (it offers U, S): level H is offered only while the file C:\\Talvoren\\talvoren.xml exists ("},
        {On(sim, {"set", "--address", "1", "--page", "1020", "--tag", "param9Valu", "--value", "5"}), 1,
         "fdtframe: page 1020 of DTM1 has no field \"param9Valu\": did you mean \"param9Value\"?",
         " (none of its fields takes a value now; a login at level S opens some (--login S); show --page 1020 --tags lists them all)"},
        // A choice that is none of the field's, also where the page would
        // take it and the line refuse it later (the serial settings), names
        // the field's choices.
        {On(sim, {"set", "--comm", "--page", "100", "--tag", "ComBaud", "--value", "12345"}), 1, "fdtframe: page 100 of COM",
         " did not take \"12345\" for \"ComBaud\" (Baud rate): it takes 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200"},
        {On(sim, {"set", "--comm", "--page", "100", "--tag", "ComPort", "--value", "COM7"}), 1, "fdtframe: page 100 of COM",
         " did not take \"COM7\" for \"ComPort\" (COM port): it takes COM0 (select ...), COM"},
        // Stop bits "1" is the text of one choice and the code of another.
        {On(sim, {"set", "--comm", "--page", "100", "--tag", "ComStopBit", "--value", "1"}), 1, "fdtframe: page 100 of COM",
         " (Stop bits): it names more than one choice (0 (1), 1 (1.5)); it takes 0 (1), 1 (1.5), 2"},
        // Standard input is no terminal here: nothing to type the password at.
        {On(sim, {"show", "--address", "1", "--page", "1010", "--login", "S"}), 1,
         "fdtframe: no password given for the login at level S (--password-file FILE reads it from a file)", ""},
        {On(sim, {"set", "--address", "1", "--page", "1020", "--tag", "param1Value", "--value", "1000"}), 1,
         "fdtframe: page 1020 of DTM1 did not take \"1000\" for \"param1Value\": the field needs operator level S", "(--login S"},
        {On(sim, {"set", "--address", "1", "--page", "1020", "--tag", "param1Min", "--value", "1"}), 1,
         "fdtframe: \"param1Min\" (AIRPRESS Lower limit) of page 1020 of DTM1 is read-only on this page now", ""},
        // A choice field that a higher level opens, given a value that is
        // none of its choices: the level first.
        {On(sim, {"set", "--address", "1", "--page", "2100", "--tag", "diBaud", "--value", "12345"}), 1,
         "fdtframe: page 2100 of DTM1 did not take \"12345\" for \"diBaud\": the field needs operator level S", "(--login S"},
        // A page behind a login names the level that opens it; a page that
        // takes one change at a time says so of the second.
        {On(sim, {"show", "--address", "1", "--page", "6400"}), 1, "fdtframe: page 6400 of DTM1 needs operator level S (--login S logs in first)",
         ""},
        {On(sim, {"set", "--address", "1", "--login", "S", "--password-file", zero, "--page", "2100", "--tag", "diBaud", "--value", "9600", "--tag",
                  "diParity", "--value", "even"}),
         1,
         "fdtframe: \"diParity\" (Parity) of page 2100 of DTM1 became read-only with the change of \"diBaud\": the page takes one change at a "
         "time (set \"diParity\" in a command of its own)",
         ""},
        // A choice that is none of the field's, also where the page would
        // take the edit and refuse it only at the apply (the unit, open at
        // level S), names the field's choices.
        {On(sim, {"set", "--address", "1", "--login", "S", "--password-file", zero, "--page", "1010", "--tag", "channel1Unit", "--value", "4"}), 1,
         "fdtframe: page 1010 of DTM1 did not take \"4\" for \"channel1Unit\" (O2 Unit): it takes 8 (mg/l ppm), 32768 (%-sat), 33554432 (%-vol)", ""},
        {On(sim, {"read", "--address", "1", "--register", "1", "--count", "2"}), 1, "fdtframe: reading registers 1 to 2 at address 1 on COM",
         " failed: Modbus exception: illegal data address (E22)"},
    };
    std::vector<Case> group;
    for (std::size_t i = GetParam(); i < std::size(cases); i += kGroups)
        group.push_back(cases[i]);
    // The even-parity project, where a row of the group works on it.
    if (std::any_of(group.begin(), group.end(), [&](const Case& c) {
            return std::find(c.arguments.begin(), c.arguments.end(), evenParity) != c.arguments.end();
        })) {
        ASSERT_EQ(Run(On(sim, {"scan", "--project", evenParity})), 0) << output;
        ASSERT_EQ(Run(On(sim, {"set", "--comm", "--page", "100", "--tag", "ComParity", "--value", "2", "--project", evenParity})), 0) << output;
    }
    for (const auto& c : group) {
        std::vector<std::string> arguments = c.arguments;
        arguments.push_back("-q");
        EXPECT_EQ(RunApart(arguments), c.code) << Arguments(arguments) << "\n" << errors;
        EXPECT_EQ(FirstError().rfind(c.first, 0), 0u) << Arguments(arguments) << "\n" << errors;
        EXPECT_NE(FirstError().find(c.contains, c.first.size()), std::string::npos) << Arguments(arguments) << "\n" << errors;
        // A usage error says nothing that only follows from it.
        if (c.code == 2) {
            EXPECT_EQ(errors.find("\nfdtframe: "), std::string::npos) << Arguments(arguments) << "\n" << errors;
        }
        EXPECT_EQ((output + errors).find(secret), std::string::npos) << Arguments(arguments) << "\n" << errors;
        // Without -q the same line is the one failure line, after the
        // chatter of the work and last; what fails before any work is the
        // first line too.
        const std::string failure = FirstError();
        arguments.pop_back();
        EXPECT_EQ(RunApart(arguments), c.code) << Arguments(arguments) << "\n" << errors;
        const std::size_t at = errors.rfind("fdtframe: ", 0) == 0 ? 0 : errors.find("\nfdtframe: ") + 1;
        EXPECT_EQ(errors.substr(at, errors.find('\n', at) - at), failure) << Arguments(arguments) << "\n" << errors;
        if (c.code == 1) {
            EXPECT_EQ(errors.size(), errors.find('\n', at) + 1) << Arguments(arguments) << "\n" << errors;
        }
        if (c.code == 2 || c.first.find("password file") != std::string::npos) {
            EXPECT_EQ(at, 0u) << Arguments(arguments) << "\n" << errors;
        }
        EXPECT_EQ((output + errors).find(secret), std::string::npos) << Arguments(arguments) << "\n" << errors;
    }
    EXPECT_FALSE(fs::exists(folder / "new"));
    EXPECT_TRUE(fs::is_empty(emptyFolder));
    EXPECT_FALSE(fs::exists(picture)) << "the picture was written before the dump's folder was found missing";
    EXPECT_TRUE(fs::is_empty(folder / "folder.png"));
}

INSTANTIATE_TEST_SUITE_P(Slips, SlipRows, ::testing::Range(0, kGroups));

// A registry file the frame cannot use, damaged or larger than a registry
// can be (read no further than its size): every command that needs it ends
// with a line naming the file and what is wrong with it, not with a class
// that seems unregistered; the file is left as it is.
TEST_F(Slips, ARegistryThatCannotBeUsedIsNamedInTheLastLine)
{
    sim::SimHarness sim(OneSensor(), 0);
    const fs::path file = root.Path() / "registry" / "registry.txt";
    const std::string sound = zeltest::ReadFile(file);
    const std::string tooLarge = "larger than 128 KB, more than a registry holds";
    const struct {
        const char* what;
        std::string content;
        std::uintmax_t size; // sparse beyond the content
        std::string last;    // the last line, from its start
    } cases[] = {
        {"a broken line", sound + "broken line without equals\n", 0, "fdtframe: the registry file " + file.string() + " is damaged (line "},
        {"100 MB", sound, 100ull << 20, "fdtframe: the registry file " + file.string() + " is " + tooLarge},
        // Sound in every line, but more than one build registers.
        {"256 KB of comments", zeltest::GrownTo(sound, "", "# comment #\n", 256u << 10), 0,
         "fdtframe: the registry file " + file.string() + " is " + tooLarge},
    };
    for (const auto& c : cases) {
        zeltest::WriteFile(file, c.content);
        if (c.size)
            fs::resize_file(file, c.size);
        for (const auto& arguments : {On(sim, {"show", "--address", "1", "--page", "1010"}), On(sim, {"scan"}), {"list"}, {"register"}}) {
            SCOPED_TRACE(std::string(c.what) + ":" + Arguments(arguments));
            EXPECT_EQ(RunApart(arguments), 1) << errors;
            ASSERT_FALSE(errors.empty());
            const std::string last = errors.substr(errors.rfind('\n', errors.size() - 2) + 1);
            EXPECT_EQ(last.rfind(c.last, 0), 0u) << errors;
            // One line, whole: the damage's place and what it is, or the
            // bound the file is over.
            if (c.last.find(" is damaged ") == std::string::npos) {
                EXPECT_EQ(last, c.last + "\n");
            } else {
                EXPECT_EQ(last.substr(last.size() - 2), ")\n") << errors;
            }
        }
        if (c.size)
            EXPECT_EQ(fs::file_size(file), c.size);
        else
            EXPECT_EQ(zeltest::ReadFile(file), c.content);
    }
    zeltest::WriteFile(file, sound);
}

// The servers another build registered would load beside this build's
// platform: this build's fdtframe says so, and how to mend it, before it
// loads any; its own register mends it.
TEST_F(Slips, AnotherBuildsRegistrationIsNoticed)
{
    sim::SimHarness sim(OneSensor(), 0);
    const fs::path other = OtherBuild();
    ASSERT_EQ(platform::RunProcess({(other / "fdtframe").string(), "register"}, 30000, &output, &errors), 0) << errors;
    ASSERT_NE(errors.find("registered ZelCommDTM_Device.so"), std::string::npos) << errors;

    const std::vector<std::string> show = On(sim, {"show", "--address", "1", "--page", "1010"});
    for (const bool quiet : {true, false}) {
        std::vector<std::string> arguments = show;
        if (quiet)
            arguments.push_back("-q");
        EXPECT_EQ(RunApart(arguments), 1) << errors;
        EXPECT_EQ(FirstError().rfind("fdtframe: the servers registered are another build's (" + other.string() + "/Zel", 0), 0u) << errors;
        EXPECT_NE(FirstError().find(".so): fdtframe register registers the ones beside this fdtframe"), std::string::npos) << errors;
        EXPECT_EQ(output, "");
    }
    ASSERT_EQ(Run({"register"}), 0) << output;
    EXPECT_EQ(RunApart(show), 0) << errors;
}

// A file of the build that cannot be used (larger than its kind can be, or
// cut short): a schema of the frame's, a DTM's language list, a picture of
// a DTM's identification. The command ends with a line naming the file and
// why (not with the DTM's "Invalid XML format" of a document it could not
// check, pages of "##" keys, or a band without its picture, exit 0); the
// file is left as it is.
TEST_F(Slips, AFileOfTheBuildThatCannotBeUsedIsNamedInTheLastLine)
{
    sim::SimHarness sim(OneSensor(), 0);
    const fs::path other = OwnBuild();
    const fs::path resources = other / "Resources";
    const fs::path schema = other / "schemas" / "DTMParameterSchema.xml";
    const std::vector<std::string> page1010{"snapshot", "--address", "1", "--page", "1010"}, page100{"snapshot", "--comm", "--page", "100"};
    const struct {
        fs::path file;
        std::uintmax_t size; // sparse to this size; 0: cut to half
        std::vector<std::string> command;
        std::string named;  // on the last line
        std::string reason; // after it ("": the parser's)
    } cases[] = {
        {schema, 2u << 20, page1010, "the frame's schemas cannot be used: The schema '" + schema.string() + "' cannot be loaded: ",
         "The file is larger than 1 MB, more than a document of the system holds."},
        {schema, 0, page1010, "the frame's schemas cannot be used: The schema '" + schema.string() + "' cannot be loaded: ", ""},
        {resources / "LanguageListDevice.xml", 0, page1010,
         "DTM1 refused IDtm::Environment: Missing Resource: " + resources.string() + "\\LanguageListDevice.xml: ", ""},
        {resources / "LanguageListComm.xml", 3u << 20, page100,
         "COM1 refused IDtm::Environment: Missing Resource: " + resources.string() + "\\LanguageListComm.xml: ",
         "it is larger than 1 MB, more than a language list holds"},
        {resources / "SensorYVK.bmp", 200u << 10, page1010,
         "The picture of the identification cannot be shown: " + resources.string() + "\\SensorYVK.bmp (",
         "it is larger than 64 KB, more than a picture holds)"},
        {resources / "ComConverterMB.bmp", 200u << 10, page100,
         "The picture of the identification cannot be shown: " + resources.string() + "\\ComConverterMB.bmp (",
         "it is larger than 64 KB, more than a picture holds)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.filename().string() + (c.size ? " grown" : " cut short"));
        const std::string sound = zeltest::ReadFile(c.file);
        zeltest::WriteFile(c.file, c.size ? sound : sound.substr(0, sound.size() / 2));
        if (c.size)
            fs::resize_file(c.file, c.size);
        std::vector<std::string> arguments = On(sim, c.command);
        arguments.insert(arguments.begin(), (other / "fdtframe").string());
        arguments.insert(arguments.end(), {"--out", (root.Path() / "page.png").string()});
        EXPECT_EQ(platform::RunProcess(arguments, 30000, &output, &errors), 1) << errors;
        const std::string last = errors.substr(errors.rfind('\n', errors.size() - 2) + 1);
        const std::size_t named = last.find(c.named);
        ASSERT_NE(named, std::string::npos) << errors;
        EXPECT_NE(last.find(c.reason, named + c.named.size()), std::string::npos) << errors;
        EXPECT_GT(last.size(), named + c.named.size() + 1) << "a reason after the name: " << errors;
        EXPECT_EQ(last.find("Invalid XML format"), std::string::npos) << errors;
        EXPECT_EQ((output + errors).find("##"), std::string::npos) << output << errors;
        EXPECT_EQ(fs::file_size(c.file), c.size ? c.size : sound.size() / 2);
        zeltest::WriteFile(c.file, sound);
    }
}

// A text of the link's identification line with a ";" and a "%" of its own
// (its level's label, from the language list) stays whole in its line of
// the band, and snapshot finds it there.
TEST_F(Slips, ALabelWithItsOwnSemicolonStaysWholeInTheBand)
{
    sim::SimHarness sim(OneSensor(), 0);
    const fs::path other = OwnBuild();
    for (const char* list : {"LanguageListComm.xml", "Language_en-US.xml"}) {
        const fs::path file = other / "Resources" / list;
        const std::string label = "\"ViewManagerGetNavigationLayout999\"><locale code=\"en-US\">Operator level";
        std::string text = zeltest::ReadFile(file);
        const std::size_t at = text.find(label);
        ASSERT_NE(at, std::string::npos) << list;
        zeltest::WriteFile(file, text.insert(at + label.size(), "; 100%"));
    }
    const fs::path dump = root.Path() / "page.txt";
    std::vector<std::string> arguments =
        On(sim, {"snapshot", "--comm", "--page", "100", "--out", (root.Path() / "page.png").string(), "--dump", dump.string()});
    arguments.insert(arguments.begin(), (other / "fdtframe").string());
    ASSERT_EQ(platform::RunProcess(arguments, 60000, &output, &errors), 0) << errors;
    EXPECT_NE(zeltest::ReadFile(dump).find("\"Operator level; 100%: U\"\n"), std::string::npos) << zeltest::ReadFile(dump);
}

// register ends with why it failed, in the system's words: a library that
// does not load says the loader's reason (not a library, one that lies
// outside the program's folder), a registry that cannot be written names
// what kept it.
TEST_F(Slips, RegisterSaysWhyItFailedInItsLastLine)
{
    // A program folder of its own, where libraries can be planted.
    const fs::path other = OtherBuild();
    const std::string folder = fs::canonical(other).string();
    const std::string outside = fs::canonical(ZEL_MARK_LIBRARY).string();
    const fs::path lock = root.Path() / "registry" / "registry.lock";
    const fs::path target = root.Path() / "lock-target";
    zeltest::WriteFile(target, "");
    const struct {
        const char* what;
        fs::path planted;
        std::function<void()> plant;
        std::string last; // from its start
    } cases[] = {
        {"not a library", other / "ZelBroken.so", [&] { zeltest::WriteFile(other / "ZelBroken.so", "no library"); },
         "fdtframe: registering ZelBroken.so failed: " + folder + "/ZelBroken.so: "},
        {"a library outside the folder", other / "ZelOutside.so", [&] { fs::create_symlink(outside, other / "ZelOutside.so"); },
         "fdtframe: registering ZelOutside.so failed: the library " + folder + "/ZelOutside.so (" + outside + ") lies outside " + folder +
             ", the only folder this program loads code from\n"},
        {"a link for the registry's lock", lock, [&] { fs::create_symlink(target, lock); },
         "fdtframe: the registry cannot be written: cannot open " + lock.string() +
             ": The file is a symbolic link; the system refuses to follow it.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(c.planted);
        c.plant();
        EXPECT_EQ(platform::RunProcess({(other / "fdtframe").string(), "register"}, 30000, &output, &errors), 1) << errors;
        const std::string last = errors.substr(errors.rfind('\n', errors.size() - 2) + 1);
        EXPECT_EQ(last.rfind(c.last, 0), 0u) << errors;
        EXPECT_EQ(last.find("0x"), std::string::npos) << errors;
        fs::remove(c.planted);
    }
    EXPECT_EQ(zeltest::ReadFile(target), "");
}

// A registry that names a library outside the program's folder as a
// server: the library is not loaded (its constructor would leave a mark),
// and the one line names it and the mend, which mends it.
TEST_F(Slips, AServerOutsideTheProgramsFolderIsNotLoaded)
{
    sim::SimHarness sim(OneSensor(), 0);
    const std::string bin = fs::canonical(Bin()).string();
    const std::string library = fs::canonical(ZEL_MARK_LIBRARY).string();
    const fs::path registry = root.Path() / "registry" / "registry.txt";
    std::string text = zeltest::ReadFile(registry);
    const std::string server = "@=sz:" + bin + "/ZelCommDTM_Device.so\n";
    const std::size_t at = text.find(server);
    ASSERT_NE(at, std::string::npos) << text;
    zeltest::WriteFile(registry, text.replace(at, server.size(), "@=sz:" + library + "\n"));
    const fs::path mark = root.Path() / "mark";
    ::setenv("ZEL_MARK", mark.c_str(), 1);
    const std::vector<std::string> show = On(sim, {"show", "--address", "1", "--page", "1010"});
    std::vector<std::string> quiet = show;
    quiet.push_back("-q");
    EXPECT_EQ(RunApart(quiet), 1) << errors;
    ::unsetenv("ZEL_MARK");
    EXPECT_FALSE(fs::exists(mark)) << "the library was loaded";
    EXPECT_EQ(errors, "fdtframe: cannot create a DTM of \"ZelCommDTM_Device.DTMCore.1\": the library " + library + " lies outside " + bin +
                          ", the only folder this program loads code from (fdtframe register registers the servers beside this fdtframe)\n");
    ASSERT_EQ(Run({"register"}), 0) << output;
    EXPECT_EQ(RunApart(show), 0) << errors;
}

// The root folder, its registry folder and the registry file decide what
// the frame loads: one that another user could change is refused in one
// line that names it, what is wrong and the mend. A root the system made
// itself is its own, whatever the umask.
TEST_F(Slips, ARootAnotherUserCouldChangeIsRefused)
{
    const fs::path top = root.Path();
    const fs::path folder = top / "registry";
    const fs::path file = folder / "registry.txt";
    // Tests run as root on CI, which may give a file away; elsewhere a mode
    // does instead.
    const bool owner = ::geteuid() == 0;
    const uid_t nobody = 65534;
    const struct passwd* user = ::getpwuid(nobody);
    const std::string nobodyName = user ? user->pw_name : "with the id 65534";
    struct Case {
        const char* what;
        fs::path path;
        fs::perms write; // added (none: given to nobody)
    };
    std::vector<Case> cases = {
        {"the root folder", top, fs::perms::others_write},
        {"the registry folder", folder, fs::perms::group_write},
        {"the registry file", file, fs::perms::group_write | fs::perms::others_write},
    };
    if (owner) {
        cases.push_back({"the registry file", file, fs::perms::none});
        cases.push_back({"the root folder", top, fs::perms::none});
    }
    const std::vector<std::string> show{"show", "--port", "/dev/zel-no-such-port", "--address", "1", "--page", "1010"};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + (c.write == fs::perms::none ? " given away" : ""));
        std::string problem, mend;
        if (c.write == fs::perms::none) {
            ASSERT_EQ(::chown(c.path.c_str(), nobody, static_cast<gid_t>(-1)), 0);
            problem = "belongs to user " + nobodyName;
            mend = "chown root " + c.path.string();
        } else {
            fs::permissions(c.path, c.write, fs::perm_options::add);
            struct stat st {};
            ASSERT_EQ(::stat(c.path.c_str(), &st), 0);
            char mode[16];
            std::snprintf(mode, sizeof mode, "%o", static_cast<unsigned>(st.st_mode & 07777));
            const bool group = (c.write & fs::perms::group_write) != fs::perms::none;
            const bool others = (c.write & fs::perms::others_write) != fs::perms::none;
            problem = std::string("can be written by ") + (group && others ? "its group and other users" : group ? "its group" : "other users") +
                      " (mode " + mode + ")";
            mend = "chmod go-w " + c.path.string();
        }
        EXPECT_EQ(RunApart(show), 1) << errors;
        EXPECT_EQ(errors, "fdtframe: " + std::string(c.what) + " " + c.path.string() + " " + problem +
                              ", so another user could make fdtframe run their code: " + mend + "\n");
        if (c.write == fs::perms::none)
            ASSERT_EQ(::chown(c.path.c_str(), 0, static_cast<gid_t>(-1)), 0);
        else
            fs::permissions(c.path, c.write, fs::perm_options::remove);
    }
    // Links, and what is no folder where a folder belongs: each said as
    // what it is, and no mend acts on what a link leads to (a chmod of a
    // registry folder linked to /dev/null would change /dev/null). The root
    // may be kept elsewhere by a link: a mend then names that place.
    const fs::path real = top / "real";
    fs::create_directories(real);
    fs::permissions(real, fs::perms::others_write, fs::perm_options::add);
    struct stat realStatus {};
    ASSERT_EQ(::stat(real.c_str(), &realStatus), 0);
    char realMode[16];
    std::snprintf(realMode, sizeof realMode, "%o", static_cast<unsigned>(realStatus.st_mode & 07777));
    const std::string realPath = fs::canonical(real).string();
    zeltest::WriteFile(top / "plain", "");
    const struct {
        const char* what;
        fs::path path;
        bool root;       // the path is given as the root folder; else it is moved aside
        fs::path target; // of the link planted at the path; none: the path as it stands
        std::string said;
    } planted[] = {
        {"the registry folder", folder, false, "/dev/null",
         "is a symbolic link (to /dev/null), which the system does not follow there: rm " + folder.string()},
        {"the registry file", file, false, "/dev/zero",
         "is a symbolic link (to /dev/zero), which the system does not follow there: rm " + file.string()},
        {"the root folder", top / "linked", true, "/dev/null", "is a symbolic link to /dev/null, a device, not a folder"},
        {"the root folder", top / "linked", true, real,
         "leads to " + realPath + ", which can be written by other users (mode " + realMode +
             "), so another user could make fdtframe run their code: chmod go-w " + realPath},
        {"the root folder", top / "plain", true, "", "is a file, not a folder"},
    };
    for (const auto& p : planted) {
        SCOPED_TRACE(p.path.string() + " -> " + p.target.string());
        const fs::path aside = p.path.string() + ".aside";
        if (p.root)
            ::setenv("ZELDTM_ROOT", p.path.c_str(), 1);
        else
            fs::rename(p.path, aside);
        if (!p.target.empty())
            fs::create_symlink(p.target, p.path);
        EXPECT_EQ(RunApart(show), 1) << errors;
        EXPECT_EQ(errors, "fdtframe: " + std::string(p.what) + " " + p.path.string() + " " + p.said + "\n");
        if (!p.target.empty())
            fs::remove(p.path);
        if (p.root)
            ::setenv("ZELDTM_ROOT", top.c_str(), 1);
        else
            fs::rename(aside, p.path);
    }
    fs::permissions(real, fs::perms::others_write, fs::perm_options::remove);

    // As it was, it is the user's own again: the port is what fails now.
    EXPECT_EQ(RunApart(show), 1) << errors;
    EXPECT_EQ(FirstError(), "fdtframe: there is no device \"/dev/zel-no-such-port\"") << errors;

    const fs::path fresh = top / "fresh";
    ::setenv("ZELDTM_ROOT", fresh.c_str(), 1);
    const mode_t umask = ::umask(002);
    EXPECT_EQ(Run({"register"}), 0) << output;
    EXPECT_EQ(Run({"list"}), 0) << output;
    ::umask(umask);
    ::setenv("ZELDTM_ROOT", top.c_str(), 1);
}

// show without --page: the pages the navigation offers now, in its order
// and depth; after a login the pages it brought carry its level.
TEST_F(Slips, ShowWithoutAPageListsThePagesTheNavigationOffers)
{
    sim::SimHarness sim(OneSensor(), 0);
    const std::string password = (root.Path() / "password.txt").string();
    zeltest::WriteFile(password, "0\n");
    ASSERT_EQ(RunApart(On(sim, {"show", "--address", "1"})), 0) << errors;
    EXPECT_NE(output.find("  1000  "), std::string::npos) << output;
    EXPECT_NE(output.find("\n    1010  "), std::string::npos) << output;
    EXPECT_NE(output.find("\n    6100  "), std::string::npos) << output;
    EXPECT_EQ(output.find("6200"), std::string::npos) << output; // a level S page
    EXPECT_EQ(output.find("(login"), std::string::npos) << output;
    EXPECT_NE(errors.find("a login (--login LEVEL) may offer more pages"), std::string::npos) << errors;

    ASSERT_EQ(RunApart(On(sim, {"show", "--address", "1", "--login", "S", "--password-file", password})), 0) << errors;
    const std::string brought = zeltest::LineWith(output, "    6200  ");
    EXPECT_NE(brought.find("  (login S)"), std::string::npos) << output;
    EXPECT_EQ(zeltest::LineWith(output, "    1010  ").find("(login"), std::string::npos) << output;

    // The communication DTM's pages: its settings and its operator page.
    ASSERT_EQ(RunApart(On(sim, {"show", "--comm"})), 0) << errors;
    EXPECT_NE(output.find("  100  "), std::string::npos) << output;
    EXPECT_NE(output.find("  800  "), std::string::npos) << output;
}

// At a terminal, a DTM's question is asked there: the confirmation the
// DTM wants for level D, a factory function's. A no, or Enter alone (the
// default, No), is the person's answer, and the work is not done.
TEST_F(Slips, AQuestionIsAskedAtTheTerminal)
{
    sim::SimHarness sim(OneSensor(), 0);
    const std::string password = (root.Path() / "password.txt").string();
    zeltest::WriteFile(password, "24681357\n");
    const std::string zero = (root.Path() / "zero.txt").string();
    zeltest::WriteFile(zero, "0\n");
    const std::vector<std::string> recall{"set", "--address", "1", "--login", "S", "--password-file", zero, "--page", "6400", "--tag", "syFacDef",
                                          "--value", "recall"};
    const struct {
        std::vector<std::string> arguments;
        std::string answer;
        int code;
        std::string said; // on standard error
    } cases[] = {
        {{"show", "--address", "1", "--page", "1010", "--login", "D", "--password-file", password}, "yes\n", 0, "logged in at level D"},
        {recall, "no\n", 1, ") was not done: the DTM asked \"Factory functions\" (The sensor's settings will be replaced by its factory "
                              "settings. Continue?) and the answer was buttonNo\n"},
        {recall, "\n", 1, ") was not done: the DTM asked \"Factory functions\" (The sensor's settings will be replaced by its factory "
                            "settings. Continue?) and the answer was buttonNo\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Arguments(c.arguments) + " <<< " + c.answer);
        sim.Sim().ClearWriteLog();
        platform::PseudoTerminal terminal;
        ASSERT_TRUE(terminal.Open());
        ASSERT_TRUE(terminal.Write(reinterpret_cast<const std::uint8_t*>(c.answer.data()), c.answer.size()));
        // Standard input from the terminal: the program is started by a shell.
        std::string command = "exec '" + Bin() + "/fdtframe'";
        for (const auto& a : On(sim, c.arguments))
            command += " '" + a + "'";
        output.clear();
        errors.clear();
        EXPECT_EQ(platform::RunProcess({"sh", "-c", command + " <" + terminal.Path()}, 60000, &output, &errors), c.code) << errors;
        EXPECT_NE(errors.find("[yes/no, default no]? "), std::string::npos) << errors; // the question
        EXPECT_NE(errors.find(c.said), std::string::npos) << errors;
        // No factory function reached the sensor's command register.
        for (const auto& written : sim.Sim().WriteLog())
            EXPECT_NE(written.reg, 8192u);
    }
}

} // namespace
