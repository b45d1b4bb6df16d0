// The real path in this process: the build's servers registered in the
// test's root and the simulator's port named as a serial cable, for a test
// that drives pages through the frame's page session (frame::Frame,
// frame::BusLink, frame::PageSession) and sees what the DTM does meanwhile.
#pragma once

#include "frame/ServerRegistration.h"

#include "platform/base/text.h"
#include "platform/serial/scriptedportenumerator.h"
#include "tests/support/temproot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace zeltest {

template <unsigned Port>
class PageSessionOnSim : public TempRootTest {
protected:
    static constexpr unsigned kPort = Port;
    void SetUp() override
    {
        const char* bin = std::getenv("ZELDTM_BIN");
        const std::string folder = bin ? bin : ".";
        for (const char* server : {"ZelCommDTM_Device.so", "ZelModbusDTM_Sensor.so"})
            if (!std::filesystem::exists(folder + "/" + server))
                GTEST_SKIP() << server << " is not built";
        for (const auto& outcome : frame::ServerRegistration::RegisterAll(platform::FromUtf8(folder)))
            ASSERT_EQ(outcome.result, S_OK) << platform::ToUtf8(outcome.file);
        auto ports = std::make_shared<platform::ScriptedPortEnumerator>();
        ports->SetFriendlyNames({L"Serial Cable (COM" + std::to_wstring(kPort) + L")"});
        platform::SetPortEnumerator(ports);
    }
    void TearDown() override { platform::SetPortEnumerator(nullptr); }
};

} // namespace zeltest
