/*
 * Fill builds all six banks once and notes the shown set; AfterWrite then trades register windows
 * whenever the selection changes.
 */
#include "sim/CalibrationSetBanks.h"

#include "sim/fixtures/FixtureGroups.h"

namespace sim {

int CalibrationSetBanks::SetOf(std::uint32_t selection)
{
    for (int i = 0; i < 6; ++i)
        if (selection == (1u << i))
            return i;
    return -1;
}

void CalibrationSetBanks::Fill(const SensorProfile& profile, const RegisterStore& store)
{
    m_shown = SetOf(store.GetLong(kSelection));
    if (profile.Generation() != 'M' || m_shown < 0)
        return;
    for (int set = 0; set < 6; ++set) {
        RegisterStore bank;
        fixtures::FillCalibrationSet(profile, set, bank);
        m_banks[static_cast<std::size_t>(set)] = bank.Words(kFirst, kCount);
    }
}

void CalibrationSetBanks::AfterWrite(RegisterStore& store, std::uint32_t first, std::uint32_t count)
{
    // The selection is a long in registers 9474 and 9475, so a write to either half counts: first
    // 9475, count 1 passes.
    if (m_shown < 0 || !(first <= kSelection + 1 && kSelection < first + count))
        return;
    const int selected = SetOf(store.GetLong(kSelection));
    if (selected < 0 || selected == m_shown)
        return;
    // Save before SetWords overwrites the window, or writes to the shown set are lost.
    m_banks[static_cast<std::size_t>(m_shown)] = store.Words(kFirst, kCount);
    store.SetWords(kFirst, m_banks[static_cast<std::size_t>(selected)]);
    m_shown = selected;
}

} // namespace sim
