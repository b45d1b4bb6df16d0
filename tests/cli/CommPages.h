// The fixture of the communication DTM's pages end to end: fdtframe's
// commands at operator level H (the operator-level file that offers it, the
// shipped password of level H), the sensors' password of level S at hand.
#pragma once

#include "tests/cli/BusCommands.h"
#include "tests/link/HexFile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zeltest {

// Bytes that count on, so no two nearby are alike.
inline hexfile::Bytes Counting(std::size_t length)
{
    hexfile::Bytes image(length);
    for (std::size_t i = 0; i < length; ++i)
        image[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return image;
}

class CommPages : public BusCommands {
protected:
    void SetUp() override
    {
        BusCommands::SetUp();
        if (IsSkipped())
            return;
        // The operator-level file offers level H; the shipped H password.
        WriteOperatorLevelFile();
        passwordFile = (root.Path() / "password.txt").string();
        zeltest::WriteFile(passwordFile, "91746035\n");
        // The sensors' password of level S.
        zeroFile = (root.Path() / "zero.txt").string();
        zeltest::WriteFile(zeroFile, "0\n");
    }
    // A page command of the communication DTM at level H on the link kind.
    std::vector<std::string> Comm(sim::SimHarness& sim, const std::string& link, std::vector<std::string> arguments)
    {
        arguments.insert(arguments.end(), {"--comm", "--link", link, "--login", "H", "--password-file", passwordFile, "--answer",
                                           "Operator level H=buttonYes"});
        return On(sim, std::move(arguments));
    }
    std::string Settings() const
    {
        return zeltest::ReadFile(root.Path() / "drive_c" / "Talvoren" / "Settings" / "TalvorenSettings.xml");
    }
    bool SaysDialog(const std::string& text) const { return Says("\": " + text + " ->"); }
    // An image of 300 bytes in a firmware file that fits the QJT-M sensor.
    hexfile::Bytes QjtFirmware() const
    {
        const hexfile::Bytes image = Counting(300);
        hexfile::WriteFirmwareFile(root, "QJTAM-02-FW03.hex", hexfile::SensorFile(image, {"Zel", "QJTAM-02", "QJTAM-01", "QJTAM-04", "0", "0"}));
        return image;
    }

    std::string passwordFile;
    std::string zeroFile;
};

} // namespace zeltest
