/*
 * Puts a simulator behind a COM port, either on a background thread of this process or as a child
 * program that prints its pseudo-terminal's path. The port is mapped once that path is known and
 * unmapped before the simulator stops, so it does not point at a closed line.
 */
#include "sim/SimHarness.h"

#include "platform/serial/portmap.h"
#include "platform/serial/pseudoterminal.h"

#include <cstdlib>
#include <stdexcept>

namespace sim {

SimHarness::SimHarness(const SimulatorOptions& options, unsigned comPort) : m_sim(options), m_comPort(comPort)
{
    // Throwing here leaves nothing to undo: no port is mapped yet, and the destructor does not
    // run.
    if (!m_sim.Open())
        throw std::runtime_error("cannot open a pseudo-terminal for the simulator");
    platform::MapComPort(m_comPort, m_sim.Path());
    m_sim.Start();
}

SimHarness::~SimHarness()
{
    platform::UnmapComPort(m_comPort);
    m_sim.Stop();
}

std::wstring SimHarness::PortName() const
{
    return L"\\\\.\\COM" + std::to_wstring(m_comPort);
}

SimProcess::~SimProcess()
{
    Stop();
}

std::string SimProcess::ZelsimProgram()
{
    const char* bin = std::getenv("ZELDTM_BIN");
    // An empty variable counts as unset; it would otherwise give "/zelsim".
    return bin && *bin ? std::string(bin) + "/zelsim" : std::string("zelsim");
}

bool SimProcess::Start(const std::vector<std::string>& args, unsigned comPort, const std::string& program)
{
    Stop();
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    // m_comPort is still 0 here, so the Stop on failure ends the child without unmapping anything.
    if (!m_child.Start(argv) || !m_child.ReadLine(m_path, 5000) || m_path.empty()) {
        Stop();
        return false;
    }
    // Its number stays taken once the program ends, as a line of this
    // process keeps its own (PseudoTerminal).
    platform::PseudoTerminal::HoldNumber(m_path);
    m_comPort = comPort;
    if (m_comPort)
        platform::MapComPort(m_comPort, m_path);
    return true;
}

void SimProcess::Stop()
{
    if (m_comPort)
        platform::UnmapComPort(m_comPort);
    m_comPort = 0;
    m_child.Stop();
    m_path.clear();
}

} // namespace sim
