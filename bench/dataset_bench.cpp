// dataset_bench: how long each DTM takes to save and to load its data set.
//
//   dataset_bench [--runs N]
//
// For the communication DTM and the sensor's device DTM (below its
// channel), medians of N runs of:
//   save          IPersistStreamInit::Save into a memory stream;
//   save to file  the frame's save of the DTM into the project folder (the
//                 data set written beside, flushed and renamed into place,
//                 and the project's index);
//   load          a new instance of the class and IPersistStreamInit::Load
//                 of the saved bytes.
#include "BenchOptions.h"
#include "BenchRoot.h"

#include "frame/BusLink.h"
#include "frame/DtmCalls.h"
#include "frame/Frame.h"
#include "frame/ServerRegistration.h"

#include "platform/base/text.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double TimeMs(const std::function<void()>& work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void Measure(frame::Frame& frame, const std::wstring& tag, const std::wstring& progId, unsigned runs)
{
    std::vector<double> save, saveToFile, load;
    std::string bytes;
    for (unsigned i = 0; i < runs; ++i) {
        save.push_back(TimeMs([&] { bytes = frame::DtmCalls(frame.Dtm(tag), tag).Save(false); }));
        saveToFile.push_back(TimeMs([&] { frame.SaveDtm(tag); }));
        CComPtr<IUnknown> fresh = frame::DtmCalls::Create(progId);
        load.push_back(TimeMs([&] { frame::DtmCalls(fresh, tag).Load(bytes); }));
    }
    std::printf("%-30ls data set %zu bytes  save %.3f ms  save to file %.3f ms  load %.3f ms  (medians of %u)\n", progId.c_str(),
                bytes.size(), Median(save), Median(saveToFile), Median(load), runs);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    unsigned runs = 20;
    bool help = false;
    cmdline::OptionParser parser("dataset_bench");
    parser.Add({"runs", 0, "N", "runs of each measurement (default 20)", cmdline::kOptional, cmdline::Number(runs, 1, 10000)});
    parser.Add({"help", 'h', "", "this text", cmdline::kOptional, cmdline::Flag(help)});
    if (int status = ReadBenchOptions(parser, help, "dataset_bench", "How long each DTM takes to save and to load its data set.", argc, argv); status >= 0)
        return status;
    try {
        BenchRoot root;
        if (frame::ServerRegistration::RegisterAll(BenchRoot::DtmFolder(DTM_FOLDER)).empty())
            throw std::runtime_error("no deliverables to register");
        frame::FrameOptions options;
        options.projectFolder = platform::FromUtf8((root.Path() / "project").string());
        frame::Frame frame(options);
        const std::wstring comm = frame.CreateDtm(frame::BusLink::kCommProgId, L"COM5", frame::BusLink::kPortDeviceType);
        const std::wstring sensor =
            frame.CreateChildDtm(frame::BusLink::kSensorProgId, comm, frame::BusLink::kChannel, frame::BusLink::kSensorDeviceType);
        Measure(frame, comm, frame::BusLink::kCommProgId, runs);
        Measure(frame, sensor, frame::BusLink::kSensorProgId, runs);
        frame.ReleaseAll();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "dataset_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
