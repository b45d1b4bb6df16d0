#include "tests/support/frameprogram.h"

#include "platform/base/process.h"

#include <cstdlib>
#include <filesystem>

namespace zeltest {

std::string FrameProgram::Bin()
{
    const char* bin = std::getenv("ZELDTM_BIN");
    return bin ? bin : ".";
}

bool FrameProgram::ServersBuilt()
{
    for (const char* server : {"ZelCommDTM_Device.so", "ZelModbusDTM_Sensor.so"})
        if (!std::filesystem::exists(Bin() + "/" + server))
            return false;
    return true;
}

int FrameProgram::Run(std::vector<std::string> arguments, int timeoutMs)
{
    arguments.insert(arguments.begin(), Bin() + "/fdtframe");
    output.clear();
    return platform::RunProcess(arguments, timeoutMs, &output);
}

bool FrameProgram::Register()
{
    return Run({"register"}) == 0 && Says("registered ZelCommDTM_Device.so") && Says("registered ZelModbusDTM_Sensor.so");
}

std::string LineWith(const std::string& output, const std::string& text)
{
    auto at = output.find(text);
    if (at == std::string::npos)
        return {};
    auto start = output.rfind('\n', at);
    start = start == std::string::npos ? 0 : start + 1;
    return output.substr(start, output.find('\n', at) - start);
}

std::string FailureIn(const std::string& output)
{
    auto start = output.find("fdtframe: ");
    return start == std::string::npos ? "" : output.substr(start);
}

std::string LastLine(std::string text)
{
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text.substr(text.rfind('\n') + 1);
}

} // namespace zeltest
