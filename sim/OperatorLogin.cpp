/*
 * Checks passwords against a map keyed by access mask, and ranks the masks so that a granted level
 * can be compared with the one whose password is to change.
 */
#include "sim/OperatorLogin.h"

namespace sim {

std::uint32_t LevelPasswords::MaskOf(const std::string& level)
{
    if (level == "A")
        return kMaskA;
    if (level == "S")
        return kMaskS;
    if (level == "D")
        return kMaskD;
    if (level == "H")
        return kMaskH;
    return 0;
}

int OperatorLogin::Rank(std::uint32_t mask)
{
    switch (mask) {
    case kMaskA:
        return 1;
    case kMaskS:
        return 2;
    case kMaskD:
        return 3;
    case kMaskH:
        return 4;
    default:
        return 0;
    }
}

std::uint32_t OperatorLogin::Grant(std::uint32_t mask, std::uint32_t password) const
{
    const auto level = m_passwords.byMask.find(mask);
    return level != m_passwords.byMask.end() && level->second == password ? mask : kMaskU;
}

bool OperatorLogin::Change(std::uint32_t grantedMask, std::uint32_t mask, std::uint32_t password)
{
    const auto level = m_passwords.byMask.find(mask);
    // An unknown mask is refused whatever the level. With S granted (rank 2), A (1) and S (2) may
    // change, D (3) may not.
    if (level == m_passwords.byMask.end() || Rank(grantedMask) < Rank(mask))
        return false;
    level->second = password;
    return true;
}

} // namespace sim
