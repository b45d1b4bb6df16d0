// read_bounds_bench: what a file larger than its kind costs the command
// that reads it.
//
//   read_bounds_bench [--runs N] [--megabytes M]
//
// For each kind of file the frame's commands read (the registry, the
// settings file, a project's index and data set, a module's language list
// and its shipped settings), fdtframe runs the command that reads it N
// times each with the sound file, with one grown to just under the kind's
// bound and with one of M MB (well-formed, of many elements or lines: the
// heaviest to parse). Printed: the medians of the time the command took
// and of the peak of its memory with the sound file (its idle figure), and
// what the other two add to them.
//
// The program's folder is copied into a root folder of the benchmark's own,
// so that the module's files can be replaced there.
#include "BenchOptions.h"
#include "BenchRoot.h"

#include "platform/base/process.h"
#include "platform/base/regularfile.h"
#include "tests/support/grownfile.h"
#include "tests/support/temproot.h"

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Run {
    double ms;
    double peakMb;
    int code;
};

class Bench {
public:
    Bench(const fs::path& root, const fs::path& built) : m_bin(root / "bin"), m_project(root / "project")
    {
        // The program and its modules: linked where the file system lets
        // them be, their Resources copied (replaced below).
        fs::create_directories(m_bin);
        for (const auto& entry : fs::directory_iterator(built)) {
            const fs::path to = m_bin / entry.path().filename();
            std::error_code linked;
            if (entry.is_directory())
                fs::copy(entry.path(), to, fs::copy_options::recursive);
            else if (fs::create_hard_link(entry.path(), to, linked); linked)
                fs::copy_file(entry.path(), to);
        }
        Expect(Once({"register"}), "register");
        Expect(Once({"create", "--progid", "ZelCommDTM_Device.DTMCore.1", "--project", m_project.string()}), "create");
    }

    const fs::path& Bin() const { return m_bin; }
    const fs::path& Project() const { return m_project; }

    // One run of fdtframe with the arguments.
    Run Once(std::vector<std::string> arguments) const
    {
        arguments.insert(arguments.begin(), (m_bin / "fdtframe").string());
        arguments.push_back("-q");
        platform::ChildProcess program;
        const auto start = Clock::now();
        if (!program.Start(arguments, true))
            throw std::runtime_error("cannot start fdtframe");
        std::string line;
        while (program.ReadLine(line, 600000)) {
        }
        const int code = program.Wait(600000);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        return {ms, static_cast<double>(program.PeakMemoryKb()) / 1024.0, code};
    }

    // The kind's command `runs` times with each of three files at `file`:
    // the sound one (idle), one grown to just under the kind's bound, and
    // one of `large` bytes. A settings file too large is kept aside; the
    // copy goes after each run.
    void Measure(const char* name, platform::FileKind kind, const fs::path& file, const std::vector<std::string>& command,
                 const std::function<std::string(const std::string&, std::size_t)>& grow, std::size_t large, unsigned runs) const
    {
        const std::string sound = zeltest::ReadFile(file);
        const std::uint64_t bound = platform::ReadBoundOf(kind);
        const std::size_t sizes[] = {sound.size(), static_cast<std::size_t>(bound) - 1024, large};
        std::vector<double> ms[3], mb[3];
        int codes[3] = {};
        double grownMb = 0;
        for (unsigned i = 0; i < runs; ++i)
            for (std::size_t c = 0; c < 3; ++c) {
                {
                    const std::string content = c == 0 ? sound : grow(sound, sizes[c]);
                    grownMb = static_cast<double>(content.size()) / (1024.0 * 1024.0);
                    zeltest::WriteFile(file, content);
                }
                // fdtframe starts as a copy of this program, whose memory
                // then counts as its own: what the content took goes first.
                ::malloc_trim(0);
                const Run run = Once(command);
                ms[c].push_back(run.ms);
                mb[c].push_back(run.peakMb);
                codes[c] = run.code;
                for (const auto& entry : fs::directory_iterator(file.parent_path()))
                    if (entry.path().filename().string().rfind(file.filename().string() + ".damaged-", 0) == 0)
                        fs::remove(entry.path());
            }
        zeltest::WriteFile(file, sound);
        std::printf("%-22s bound %5llu KB | sound %6.1f KB: %6.0f ms %5.1f MB | under the bound: %+5.0f ms %+5.1f MB (exit %d) | "
                    "%.1f MB: %+5.0f ms %+5.1f MB (exit %d)\n",
                    name, static_cast<unsigned long long>(bound / 1024), static_cast<double>(sound.size()) / 1024.0, Median(ms[0]),
                    Median(mb[0]), Median(ms[1]) - Median(ms[0]), Median(mb[1]) - Median(mb[0]), codes[1],
                    grownMb, Median(ms[2]) - Median(ms[0]), Median(mb[2]) - Median(mb[0]),
                    codes[2]);
        std::fflush(stdout);
    }

private:
    static void Expect(const Run& run, const char* what)
    {
        if (run.code != 0)
            throw std::runtime_error(std::string("fdtframe ") + what + " failed (exit " + std::to_string(run.code) + ")");
    }

    fs::path m_bin;
    fs::path m_project;
};

} // namespace

int main(int argc, char** argv)
{
    unsigned runs = 3;
    unsigned megabytes = 15;
    bool help = false;
    cmdline::OptionParser parser("read_bounds_bench");
    parser.Add({"runs", 0, "N", "runs of each command (default 3)", cmdline::kOptional, cmdline::Number(runs, 1, 1000)});
    parser.Add({"megabytes", 0, "M", "size of the large files (default 15, under every bound the files had before)", cmdline::kOptional,
                cmdline::Number(megabytes, 1, 1024)});
    parser.Add({"help", 'h', "", "this text", cmdline::kOptional, cmdline::Flag(help)});
    if (int status = ReadBenchOptions(parser, help, "read_bounds_bench", "What a file larger than its kind costs the command that reads it.",
                                      argc, argv);
        status >= 0)
        return status;
    try {
        BenchRoot root;
        const Bench bench(root.Path(), fs::path(DTM_FOLDER));
        const std::size_t bytes = static_cast<std::size_t>(megabytes) << 20;
        const std::vector<std::string> open{"open", "--project", bench.Project().string()};
        const fs::path resources = bench.Bin() / "Resources";
        std::string dataSet;
        for (const auto& entry : fs::directory_iterator(bench.Project()))
            if (entry.path().extension() == ".dataset")
                dataSet = entry.path().filename().string();

        using platform::FileKind;
        // Each kind grown by what it holds many of.
        auto elements = [](const char* before, const char* element) {
            return [=](const std::string& sound, std::size_t size) { return zeltest::GrownTo(sound, before, element, size); };
        };
        bench.Measure("registry", FileKind::Registry, root.Path() / "registry" / "registry.txt", {"list"},
                      elements("", "[HKEY_CURRENT_USER\\Software\\Pad#]\n@=sz:x\n"), bytes, runs);
        bench.Measure("settings file", FileKind::Settings, root.Path() / "drive_c" / "Talvoren" / "Settings" / "TalvorenSettings.xml", open,
                      elements("</SensorDTM>", "<SettingType settingType='pad#'><SettingItem settingItem='x'/></SettingType>"), bytes, runs);
        bench.Measure("project index", FileKind::ProjectIndex, bench.Project() / "project.xml", open,
                      elements("</FdtFrameProject>", "<Pad n=\"#\"/>"), bytes, runs);
        bench.Measure("data set", FileKind::DataSet, bench.Project() / dataSet, open,
                      [](const std::string& sound, std::size_t size) { return sound + std::string(size - std::min(size, sound.size()), '\0'); },
                      bytes, runs);
        bench.Measure("language list", FileKind::LanguageList, resources / "LanguageListComm.xml", open,
                      elements("</texts>", "<text key=\"pad#\"><locale code=\"en-US\">x</locale></text>"), bytes, runs);
        bench.Measure("module's own document", FileKind::ModuleDocument, resources / "CommDTMSettings.xml", open,
                      elements("</CommDTMSettings>", "<Setting name=\"pad#\" value=\"x\"/>"), bytes, runs);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "read_bounds_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
