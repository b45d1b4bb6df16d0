// A project whose files were damaged: the frame refuses it with one clear
// error line, or reads what is sound in it, and in no case changes a file of
// it on disk, not even by a scan that would save it.
#include "sim/SimHarness.h"
#include "tests/support/frameprogram.h"
#include "tests/support/temproot.h"

#include "platform/base/process.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>

namespace {

namespace fs = std::filesystem;

constexpr int kHangMs = 90000;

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
    void SetUp() override
    {
        if (!zeltest::FrameProgram::ServersBuilt())
            GTEST_SKIP() << "the DTMs are not built";
        ASSERT_TRUE(frame.Register()) << frame.output;
        ASSERT_EQ(frame.Run({"scan", "--port", sim.Sim().Path(), "--read-timeout", "50", "--project", project.string()}), 0)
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
        for (std::vector<std::string> command : {std::vector<std::string>{"open"}, {"scan", "--port", sim.Sim().Path(), "--read-timeout", "50"}}) {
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
    // Sparse: large to the reader, small on disk; a mebibyte beyond what
    // the project reads (64 MiB for a data set, 16 MiB for the index), so
    // comparing the folder's content stays cheap.
    fs::resize_file(project / dataSet, 65ull << 20);
    ExpectNothingChanges("a data set of 65 MiB", true);
    zeltest::WriteFile(project / dataSet, data);
    fs::resize_file(project / "project.xml", 17ull << 20);
    ExpectNothingChanges("an index of 17 MiB", true);
}

TEST_F(DamagedProject, AFifoInPlaceOfADataSetIsRefused)
{
    fs::remove(project / dataSet);
    ASSERT_EQ(mkfifo((project / dataSet).c_str(), 0600), 0);
    ExpectNothingChanges("a FIFO", true);
}

} // namespace
