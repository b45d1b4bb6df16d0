// A project whose files were damaged: the frame refuses it with one clear
// error line, or reads what is sound in it, and in no case changes a file of
// it on disk, not even by a scan that would save it.
#include "sim/SimHarness.h"
#include "tests/support/frameprogram.h"
#include "tests/support/grownfile.h"
#include "tests/support/temproot.h"

#include "platform/base/process.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

namespace {

namespace fs = std::filesystem;

using zeltest::kHangMs;

// Flips one bit in every `stride` bytes from `from` on.
std::string FlipBits(std::string bytes, std::size_t from, std::size_t stride)
{
    for (std::size_t i = from; i < bytes.size(); i += stride)
        bytes[i] = static_cast<char>(bytes[i] ^ (1 << (i % 8)));
    return bytes;
}

// The index with a document type declaration in front of its root element
// and `use` as the root element's first content.
std::string WithDoctype(const std::string& index, const std::string& declarations, const std::string& use)
{
    const auto root = index.find("<FdtFrameProject");
    const auto content = index.find('>', root) + 1;
    return index.substr(0, root) + "<!DOCTYPE FdtFrameProject [" + declarations + "]>\n" + index.substr(root, content - root) + use +
           index.substr(content);
}

std::string EntityBomb()
{
    std::string declarations = "<!ENTITY e0 \"0123456789\">";
    for (int level = 1; level <= 9; ++level) {
        declarations += "<!ENTITY e" + std::to_string(level) + " \"";
        for (int i = 0; i < 10; ++i)
            declarations += "&e" + std::to_string(level - 1) + ";";
        declarations += "\">";
    }
    return declarations;
}

class DamagedProject : public zeltest::TempRootTest {
protected:
    // A run of fdtframe: its exit code and output, the processor time it
    // took, the milliseconds from the signal to its end (when it was sent
    // one) and the peak of its memory.
    struct Measured {
        int code = 0;
        std::string output;
        long long cpuMs = 0;
        long long msAfterSignal = 0;
        long peakKb = 0;
    };
    // Far below the seconds of processor time a large file's read took, far
    // above a run's jitter. In processor time, which a loaded machine leaves
    // as it is: the time a run takes there may vary by seconds.
    static constexpr long long kOverIdleMs = 3000;

    // fdtframe with the arguments, sent SIGTERM `signalAfterMs` after its
    // start when that is not negative.
    static Measured Measure(std::vector<std::string> arguments, int signalAfterMs = -1)
    {
        using Clock = std::chrono::steady_clock;
        auto since = [](Clock::time_point from) { return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - from).count(); };
        arguments.insert(arguments.begin(), zeltest::FrameProgram::Bin() + "/fdtframe");
        Measured m;
        // The child starts as a copy of this program, whose memory then
        // counts as the child's: what the large files took goes back first.
        ::malloc_trim(0);
        platform::ChildProcess program;
        const auto start = Clock::now();
        EXPECT_TRUE(program.Start(arguments, true));
        auto signalled = start;
        if (signalAfterMs >= 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(signalAfterMs));
            signalled = Clock::now();
            EXPECT_TRUE(program.Signal(SIGTERM));
        }
        std::string line;
        while (program.ReadLine(line, kHangMs))
            m.output += line + "\n";
        m.code = program.Wait(kHangMs);
        m.msAfterSignal = signalled == start ? 0 : since(signalled);
        m.peakKb = program.PeakMemoryKb();
        m.cpuMs = program.CpuMs();
        return m;
    }

    void SetUp() override
    {
        if (!zeltest::FrameProgram::ServersBuilt())
            GTEST_SKIP() << "the DTMs are not built";
        ASSERT_TRUE(frame.Register()) << frame.output;
        ASSERT_EQ(frame.Run({"scan", "--port", sim.Sim().Path(), "--read-timeout", zeltest::kSimReadTimeout, "--project", project.string()}), 0)
            << frame.output;
        ASSERT_TRUE(frame.Says(": 1 sensor\n")) << frame.output;
        // The sensor's data set, as the index names it.
        const std::string index = Index();
        const auto sensor = index.find("ZelModbusDTM_Sensor");
        const auto attribute = index.find("dataSet=\"", sensor);
        ASSERT_NE(attribute, std::string::npos) << index;
        const auto start = attribute + 9;
        dataSet = index.substr(start, index.find('"', start) - start);
        ASSERT_TRUE(fs::is_regular_file(project / dataSet)) << index;
    }

    std::string Index() const { return zeltest::ReadFile(project / "project.xml"); }
    std::string DataSet() const { return zeltest::ReadFile(project / dataSet); }

    // `open` and a scan (which saves a project it could read) on the damaged
    // project: each ends in time and says nothing of `secret`; one that
    // fails (as it must when `mustFail`) says why in one line and leaves
    // every file as it is.
    void ExpectNothingChanges(const std::string& what, bool mustFail, const std::string& secret = "")
    {
        SCOPED_TRACE(what);
        const auto damaged = zeltest::FolderContent(project);
        for (std::vector<std::string> command : {std::vector<std::string>{"open"}, {"scan", "--port", sim.Sim().Path(), "--read-timeout", zeltest::kSimReadTimeout}}) {
            command.insert(command.end(), {"--project", project.string()});
            const int code = frame.Run(command, kHangMs);
            ASSERT_NE(code, platform::kProcessTimedOut) << command[0] << " hangs: " << frame.output;
            if (!secret.empty()) {
                EXPECT_FALSE(frame.Says(secret)) << command[0] << ": " << frame.output;
            }
            if (mustFail || code != 0) {
                EXPECT_NE(code, 0) << command[0] << ": " << frame.output;
                const std::string failure = frame.Failure();
                EXPECT_EQ(std::count(failure.begin(), failure.end(), '\n'), 1) << command[0] << ": " << frame.output;
                EXPECT_EQ(zeltest::FolderContent(project), damaged) << command[0] << " changed the project";
            }
        }
    }

    // Each damaged content of the file in turn (what, content) is refused.
    void ExpectEachRefused(const std::string& file, const std::vector<std::pair<std::string, std::string>>& cases)
    {
        for (const auto& [what, content] : cases) {
            zeltest::WriteFile(project / file, content);
            ExpectNothingChanges(file + " " + what, true);
        }
    }

    sim::SimHarness sim{{}, 0};
    fs::path project = root.Path() / "project";
    std::string dataSet;
    zeltest::FrameProgram frame;
};

TEST_F(DamagedProject, DamagedIndexIsRefused)
{
    const std::string index = Index();
    ExpectEachRefused("project.xml", {
                                         {"empty", ""},
                                         {"cut in half", index.substr(0, index.size() / 2)},
                                         {"cut before its end tag", index.substr(0, index.rfind("</"))},
                                         {"bits flipped in its markup", FlipBits(index, 0, 7)},
                                         {"not text", std::string("\x00\xFF\xFE\x01", 4) + index},
                                         {"an entity bomb", WithDoctype(index, EntityBomb(), "&e9;")},
                                     });
}

// The parser loads no external entity: a file of the machine named in the
// index neither reaches the project nor the output.
TEST_F(DamagedProject, EntitiesThatPointAtLocalFilesAreNotRead)
{
    const fs::path local = root.Path() / "local.xml";
    zeltest::WriteFile(local, "<Dtm systemTag=\"LOCALSECRET\" progId=\"ZelCommDTM_Device.DTMCore.1\" dataSet=\"secret.dat\"/>");
    zeltest::WriteFile(root.Path() / "secret.txt", "LOCALSECRET");
    const std::string index = Index();
    for (const std::string& url : {"file://" + local.string(), local.string()}) {
        zeltest::WriteFile(project / "project.xml", WithDoctype(index, "<!ENTITY local SYSTEM \"" + url + "\">", "&local;"));
        ExpectNothingChanges("external entity " + url, false, "LOCALSECRET");
    }
    zeltest::WriteFile(project / "project.xml",
                       WithDoctype(index, "<!ENTITY % local SYSTEM \"" + (root.Path() / "secret.txt").string() + "\"> %local;", ""));
    ExpectNothingChanges("external parameter entity", false, "LOCALSECRET");
}

TEST_F(DamagedProject, DamagedDataSetIsRefused)
{
    const std::string data = DataSet();
    ExpectEachRefused(dataSet, {
                                   {"empty", ""},
                                   {"cut after its header", data.substr(0, 12)},
                                   {"cut in half", data.substr(0, data.size() / 2)},
                                   {"bits flipped in its header", FlipBits(data.substr(0, 16), 0, 3) + data.substr(16)},
                               });
    // The one line names the file and why the DTM refused it.
    ASSERT_NE(frame.Run({"open", "--project", project.string()}, kHangMs), 0) << frame.output;
    EXPECT_NE(frame.Failure().find("its data set " + dataSet + " cannot be loaded: IPersistStreamInit::Load of "), std::string::npos)
        << frame.output;
    // An empty one is said to be empty, not what the DTM's stream makes of it.
    zeltest::WriteFile(project / dataSet, "");
    ASSERT_NE(frame.Run({"open", "--project", project.string()}, kHangMs), 0) << frame.output;
    EXPECT_NE(frame.Failure().find("its data set " + dataSet + " is empty (0 bytes; a DTM never saves an empty one)"), std::string::npos)
        << frame.output;
}

// Bits flipped anywhere: what still reads is taken, anything else refused;
// never a crash, a hang or a rewrite.
TEST_F(DamagedProject, BitFlipsAnywhere)
{
    const std::string index = Index();
    const std::string data = DataSet();
    for (std::size_t stride : {97u, 61u, 29u}) {
        for (std::size_t from : {1u, 5u}) {
            zeltest::WriteFile(project / "project.xml", FlipBits(index, from * 11, stride * 3));
            zeltest::WriteFile(project / dataSet, FlipBits(data, from, stride));
            ExpectNothingChanges("stride " + std::to_string(stride) + " from " + std::to_string(from), false);
        }
    }
}

TEST_F(DamagedProject, OversizedFilesAreRefusedBeforeTheyAreRead)
{
    const std::string data = DataSet();
    // Sparse: large to the reader, small on disk, so comparing the
    // folder's content stays cheap.
    fs::resize_file(project / dataSet, 65ull << 20);
    ExpectNothingChanges("a data set of 65 MiB", true);
    zeltest::WriteFile(project / dataSet, data);
    fs::resize_file(project / "project.xml", 17ull << 20);
    ExpectNothingChanges("an index of 17 MiB", true);
}

// A file larger than its kind can be, well-formed and heavy to parse (many
// elements or lines): refused by its size, not read, so the command that
// meets it takes no longer and no more memory than with a sound file
// (reading such a file took seconds and hundreds of megabytes), and a
// signal ends it at once. The settings file is damaged by its size: kept
// aside whole, and built again.
TEST_F(DamagedProject, AFileLargerThanItsKindCostsNothing)
{
    const std::size_t large = 12u << 20; // under every bound files once had
    const fs::path settings = root.Path() / "drive_c" / "Talvoren" / "Settings" / "TalvorenSettings.xml";
    const fs::path registry = root.Path() / "registry" / "registry.txt";
    const std::vector<std::string> open{"open", "--project", project.string()};
    // The large files are made when needed, not held while fdtframe runs.
    const Measured idle = Measure(open);
    ASSERT_EQ(idle.code, 0) << idle.output;
    const std::string index = Index();
    const std::string data = DataSet();
    const std::string soundRegistry = zeltest::ReadFile(registry);
    const std::string soundSettings = zeltest::ReadFile(settings);
    const struct {
        const char* what;
        fs::path file;
        std::function<std::string()> content;
        int code;
        std::string said; // in the output
    } cases[] = {
        {"settings file", settings,
         [&] {
             return zeltest::GrownTo(soundSettings, "</SensorDTM>", "<SettingType settingType='pad#'><SettingItem settingItem='x'/></SettingType>",
                                     large);
         },
         0,
         "The settings file cannot be read and is built again from the defaults: C:\\Talvoren\\Settings\\TalvorenSettings.xml "
         "(it is larger than 64 KB, more than a settings file holds), the unreadable file is kept as C:\\Talvoren\\Settings\\"
         "TalvorenSettings.xml.damaged-"},
        {"project index", project / "project.xml", [&] { return zeltest::GrownTo(index, "</FdtFrameProject>", "<Pad n=\"#\"/>", large); }, 1,
         "cannot read " + (project / "project.xml").string() + ": it is larger than 256 KB, more than a project index holds\n"},
        {"data set", project / dataSet, [&] { return data + std::string(large, '\0'); }, 1,
         "cannot read " + (project / dataSet).string() + ": it is larger than 64 KB, more than a data set holds\n"},
        {"registry", registry, [&] { return zeltest::GrownTo(soundRegistry, "", "[HKEY_CURRENT_USER\\Software\\Pad#]\n@=sz:x\n", large); }, 1,
         "the registry file " + registry.string() + " is larger than 128 KB, more than a registry holds\n"},
    };
    // Whether what the run left of the large file is whole: the file
    // itself, or the copy kept aside (which goes, for the next run).
    auto keptWhole = [](const fs::path& file, const std::string& content) {
        std::string bytes = zeltest::ReadFile(file);
        for (const auto& entry : fs::directory_iterator(file.parent_path()))
            if (entry.path().filename().string().rfind(file.filename().string() + ".damaged-", 0) == 0) {
                bytes = zeltest::ReadFile(entry.path());
                fs::remove(entry.path());
            }
        return bytes == content;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string sound = zeltest::ReadFile(c.file);
        zeltest::WriteFile(c.file, c.content());
        const Measured refused = Measure(open);
        EXPECT_EQ(refused.code, c.code) << refused.output;
        EXPECT_NE(refused.output.find(c.said), std::string::npos) << refused.output;
        EXPECT_LT(refused.peakKb - idle.peakKb, 64 * 1024) << "KiB over the command's idle figure";
        EXPECT_LT(refused.cpuMs - idle.cpuMs, kOverIdleMs) << "ms of processor time over the command's idle figure";
        RecordProperty(std::string("over_idle_cpu_ms_") + c.what, std::to_string(refused.cpuMs - idle.cpuMs));
        RecordProperty(std::string("over_idle_kib_") + c.what, std::to_string(refused.peakKb - idle.peakKb));
        EXPECT_TRUE(keptWhole(c.file, c.content())) << "the large file was not kept whole";
        // A stop that comes while it would be read ends the command at
        // once: well within the 30 s the scan waits at a silent address
        // after it, with room for the end of a sanitized program on a
        // loaded machine (over four seconds there).
        if (c.code == 0) {
            zeltest::WriteFile(c.file, c.content());
            const Measured stopped = Measure({"scan", "--port", sim.Sim().Path(), "--read-timeout", "30000", "--project", project.string()}, 1500);
            EXPECT_EQ(stopped.code, 128 + SIGTERM) << stopped.output;
            EXPECT_LT(stopped.msAfterSignal, 10000) << stopped.output;
            RecordProperty(std::string("exit_ms_after_signal_") + c.what, std::to_string(stopped.msAfterSignal));
            keptWhole(c.file, "");
        }
        zeltest::WriteFile(c.file, sound);
    }
}

TEST_F(DamagedProject, AFifoInPlaceOfADataSetIsRefused)
{
    fs::remove(project / dataSet);
    ASSERT_EQ(mkfifo((project / dataSet).c_str(), 0600), 0);
    ExpectNothingChanges("a FIFO", true);
}

} // namespace
