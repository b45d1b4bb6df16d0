// A USB serial converter's latency: the timer its driver reports, cut by
// the driver's low-latency mode while the port is open where the driver
// takes it, and the flag put back as it was found. The driver is played by
// the test: its device attributes in a folder of the test's own, its
// serial flags by the two calls. The port asks for the mode itself as it
// opens, and puts it back as it closes.
#include "platform/serial/portlatency.h"
#include "platform/serial/pseudoterminal.h"
#include "platform/serial/serialflags.h"
#include "platform/serial/serialport.h"

#include "tests/support/temproot.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// What the driver does with the flag and its timer.
struct Driver {
    bool offersFlags = true;
    bool takesFlag = true;
    bool lowLatency = false;
    fs::path timer;
    std::string normalTimer = "16";
    std::vector<bool> asked; // each SetLowLatency, in order
};

// The serial flags as such a driver answers them: the mode sets the timer
// to 1 ms, and off gives it back its own setting.
class DriverFlags : public platform::serial::SerialFlags {
public:
    explicit DriverFlags(Driver& driver) : SerialFlags(-1), m_driver(driver) {}
    bool LowLatency(bool& on) override
    {
        on = m_driver.lowLatency;
        return m_driver.offersFlags;
    }
    bool SetLowLatency(bool on) override
    {
        m_driver.asked.push_back(on);
        if (!m_driver.offersFlags || !m_driver.takesFlag)
            return false;
        m_driver.lowLatency = on;
        zeltest::WriteFile(m_driver.timer, (on ? std::string("1") : m_driver.normalTimer) + "\n");
        return true;
    }

private:
    Driver& m_driver;
};

class PortLatencyTest : public zeltest::TempRootTest {};

TEST_F(PortLatencyTest, TheLowLatencyModeCutsTheTimerWhileThePortIsOpenAndAPortThatRefusesItStaysAsItWas)
{
    const struct {
        const char* what;
        bool offersFlags;
        bool takesFlag;
        bool lowLatency; // as the port was found
        std::optional<std::string> timer; // the attribute as the driver reports it; none on a native port
        DWORD open;                       // the latency while open, in microseconds
        std::vector<bool> whileOpen;      // the flag changes asked for by then
        std::vector<bool> closed;         // and once closed
    } cases[] = {
        {"a converter that takes the mode", true, true, false, "16\n", 1000, {true}, {true, false}},
        {"a converter whose timer was set to 4 ms", true, true, false, "4\n", 1000, {true}, {true, false}},
        {"a driver that refuses the mode", true, false, false, "16\n", 16000, {true}, {true}},
        {"a driver without serial flags", false, false, false, "16\n", 16000, {}, {}},
        {"a converter in the mode already", true, true, true, "1\n", 1000, {}, {}},
        {"a port without a timer", true, true, false, std::nullopt, platform::serial::PortLatency::kDefaultMicroseconds, {}, {}},
        {"a timer that reads as no number", true, false, false, "x\n", platform::serial::PortLatency::kDefaultMicroseconds, {}, {}},
    };
    for (const auto& c : cases) {
        // The latency alone, and as the port's own open makes it (on a
        // pseudo-terminal, whose name the driver's attributes take).
        for (const bool opened : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (opened ? ", the port opened" : ", the latency alone"));
            const fs::path sysfs = root.Path() / (std::string(c.what) + (opened ? ", port" : ""));
            Driver driver{c.offersFlags, c.takesFlag, c.lowLatency, {}};
            const auto latencyOf = [&](const std::string& name, int) {
                driver.timer = sysfs / "class" / "tty" / name / "device" / "latency_timer";
                if (c.timer) {
                    fs::create_directories(driver.timer.parent_path());
                    zeltest::WriteFile(driver.timer, *c.timer);
                    driver.normalTimer = c.timer->substr(0, c.timer->find('\n'));
                }
                return std::make_unique<platform::serial::PortLatency>(name, std::make_unique<DriverFlags>(driver), sysfs.string());
            };
            if (opened) {
                platform::PseudoTerminal line;
                ASSERT_TRUE(line.Open());
                const HANDLE port = platform::serial::SerialPort::Open(line.Path(), nullptr, latencyOf);
                ASSERT_NE(port, INVALID_HANDLE_VALUE);
                EXPECT_EQ(driver.asked, c.whileOpen);
                EXPECT_TRUE(CloseHandle(port));
            } else {
                const auto latency = latencyOf("ttyUSB3", -1);
                latency->Lower();
                EXPECT_EQ(latency->Microseconds(), c.open);
                EXPECT_EQ(driver.asked, c.whileOpen);
            }
            EXPECT_EQ(driver.asked, c.closed);
            EXPECT_EQ(driver.lowLatency, c.lowLatency);
            if (c.timer) {
                EXPECT_EQ(zeltest::ReadFile(driver.timer), *c.timer);
            }
        }
    }
}

} // namespace
