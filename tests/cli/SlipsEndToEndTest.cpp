// A newcomer's slips on fdtframe's command line, end to end: each says what
// is wrong in the first line of standard error (under -q too), before any
// port is opened where the slip is in the line itself, and with the
// system's reason where the system refused.
#include "tests/cli/BusCommands.h"

#include "platform/serial/pseudoterminal.h"

#include <cstdint>
#include <filesystem>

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
    std::string FirstError() const { return errors.substr(0, errors.find('\n')); }
    std::string Arguments(const std::vector<std::string>& arguments) const
    {
        std::string line;
        for (const auto& a : arguments)
            line += " " + a;
        return line;
    }
};

TEST_F(Slips, EachSaysWhatIsWrongInItsFirstLine)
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
    // A port that is not there: a check that comes first does not get to it.
    const std::vector<std::string> nowhere{"--port", "/dev/zel-no-such-port"};
    auto plus = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };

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
        // The system's reason for a port that does not open.
        {{"read", "--port", notAPort, "--address", "1", "--register", "1", "--count", "1"}, 1, "fdtframe: COM",
         " cannot be opened: it is no serial line (Inappropriate ioctl for device)"},
        // A login at a level the page does not offer, and one whose
        // confirmation nobody gave.
        {On(sim, {"show", "--comm", "--login", "A", "--password-file", password}), 1, "fdtframe: the operator page of COM",
         " offers no level A (it offers U, S)"},
        {On(sim, {"show", "--address", "1", "--page", "1010", "--login", "D", "--password-file", password}), 1,
         "fdtframe: login at level D refused: ", "; --answer buttonYes (or --answer \""},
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
         "fdtframe: page 1020 of DTM1 has no field \"param9Valu\": did you mean \"param9Value\"?", "show --page 1020 --tags lists them"},
        {On(sim, {"set", "--address", "1", "--page", "1020", "--tag", "param1Value", "--value", "1000"}), 1,
         "fdtframe: page 1020 of DTM1 did not take \"1000\" for \"param1Value\": the field needs operator level S", "(--login S"},
        {On(sim, {"set", "--address", "1", "--page", "1020", "--tag", "param1Min", "--value", "1"}), 1,
         "fdtframe: \"param1Min\" (AIRPRESS Lower limit) of page 1020 of DTM1 is read-only on this page now", ""},
        {On(sim, {"read", "--address", "1", "--register", "1", "--count", "2"}), 1, "fdtframe: reading registers 1 to 2 at address 1 on COM",
         " failed: Modbus exception: illegal data address (E22)"},
    };
    for (const auto& c : cases) {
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
    EXPECT_FALSE(fs::exists(picture)) << "the picture was written before the dump's folder was found missing";
    EXPECT_TRUE(fs::is_empty(folder / "folder.png"));
}

// The servers another build registered would load beside this build's
// platform: this build's fdtframe says so, and how to mend it, before it
// loads any; its own register mends it.
TEST_F(Slips, AnotherBuildsRegistrationIsNoticed)
{
    sim::SimHarness sim(OneSensor(), 0);
    // Another build folder: the program and the servers, linked or copied.
    const fs::path other = root.Path() / "other" / "bin";
    fs::create_directories(other);
    for (const char* file : {"fdtframe", "libzelplatform.so", "ZelCommDTM_Device.so", "ZelModbusDTM_Sensor.so"}) {
        std::error_code linked;
        fs::create_hard_link(fs::path(Bin()) / file, other / file, linked);
        if (linked)
            fs::copy_file(fs::path(Bin()) / file, other / file);
    }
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

// At a terminal, the confirmation the DTM wants for level D is asked there.
TEST_F(Slips, ALoginConfirmationIsAskedAtTheTerminal)
{
    sim::SimHarness sim(OneSensor(), 0);
    const std::string password = (root.Path() / "password.txt").string();
    zeltest::WriteFile(password, "24681357\n");
    platform::PseudoTerminal terminal;
    ASSERT_TRUE(terminal.Open());
    const std::string answer = "yes\n";
    ASSERT_TRUE(terminal.Write(reinterpret_cast<const std::uint8_t*>(answer.data()), answer.size()));
    // Standard input from the terminal: the program is started by a shell.
    std::string command = "exec '" + Bin() + "/fdtframe'";
    for (const auto& a : On(sim, {"show", "--address", "1", "--page", "1010", "--login", "D", "--password-file", password}))
        command += " '" + a + "'";
    ASSERT_EQ(platform::RunProcess({"sh", "-c", command + " <" + terminal.Path()}, 60000, &output, &errors), 0) << errors;
    EXPECT_NE(errors.find("? "), std::string::npos) << errors; // the question
    EXPECT_NE(errors.find("[yes/no, default no]"), std::string::npos) << errors;
    EXPECT_NE(errors.find("logged in at level D"), std::string::npos) << errors;
}

} // namespace
