// The new trace header that the measured values page asks the core for
// after a unit change during a recording: the next sample writes the
// channel names and units again before its line, once.
#include "tests/device/FakeDeviceCore.h"

#include "ModbusHandler.h"

#include "tests/support/temproot.h"

#include "tests/support/virtualclock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class TraceHeader : public zeltest::TempRootTest {
protected:
    TraceHeader() : core("YVK-M")
    {
        clock->SetAutoAdvance(false);
        ModbusHandler(&core).VerifySensor(false);
        core.Take();
    }
    ~TraceHeader() override { core.logger.StopTrace(); }

    std::vector<std::string> Lines()
    {
        const fs::path folder = root.Path() / "drive_c" / "Talvoren" / "TraceSensor";
        std::vector<std::string> lines;
        if (!fs::exists(folder))
            return lines;
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string content = zeltest::ReadFile(entry.path());
            std::size_t start = 0;
            for (std::size_t end; (end = content.find("\r\n", start)) != std::string::npos; start = end + 2)
                lines.push_back(content.substr(start, end - start));
        }
        return lines;
    }

    testsupport::ScopedVirtualClock clock;
    devicefakes::FakeDeviceCore core;
};

} // namespace

TEST_F(TraceHeader, IsWrittenOnceByTheNextSample)
{
    TraceSettings settings;
    settings.state = DataLogger::kRecordTrace;
    settings.interval = L"10";
    settings.folder = L"C:\\Talvoren\\TraceSensor";
    core.logger.SetTraceSettings(settings);
    core.logger.ReadSensor();
    core.logger.ReadSensor();
    auto lines = Lines();
    // Two title lines, two header lines, two data lines.
    ASSERT_EQ(lines.size(), 6u);

    core.logger.RequestNewHeader();
    core.logger.ReadSensor();
    core.logger.ReadSensor();
    lines = Lines();
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[6], lines[2]);
    EXPECT_EQ(lines[7], lines[3]);
    EXPECT_EQ(lines[8].substr(20), lines[5].substr(20)) << "then the sample line";
    EXPECT_EQ(lines[9].substr(20), lines[5].substr(20)) << "and no header again";
}
