// The sensor's operator login: the access mask and password written to the
// four registers from 4288 log in at a level, the mask and a new password
// written to the four registers from 4292 change a level's password.
//
// The sensor grants the level asked for only with that level's password
// ("U" needs none) and grants "U" otherwise; register 4288 then reads the
// granted mask and the password registers read 0, so a password is never
// read back. A password may be changed for the level logged in at and the
// levels below it.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace sim {

constexpr std::uint32_t kLoginRegister = 4288;
constexpr std::uint32_t kPasswordRegister = 4292;

// Access masks of the levels.
constexpr std::uint32_t kMaskU = 0x3, kMaskA = 0xC, kMaskS = 0x30, kMaskD = 0xC0, kMaskH = 0x300;

// The passwords by access mask of "A", "S", "D" and "H".
struct LevelPasswords {
    std::map<std::uint32_t, std::uint32_t> byMask{{kMaskA, 0}, {kMaskS, 0}, {kMaskD, 24681357}, {kMaskH, 97531864}};

    // The mask of a level letter ("A", "S", "D", "H"); 0 for any other text.
    static std::uint32_t MaskOf(const std::string& level);
};

class OperatorLogin {
public:
    explicit OperatorLogin(const LevelPasswords& passwords) : m_passwords(passwords) {}

    // The mask granted for a login with that mask and password.
    std::uint32_t Grant(std::uint32_t mask, std::uint32_t password) const;
    // Sets the level's password when the granted mask allows it; false (and
    // nothing changed) otherwise.
    bool Change(std::uint32_t grantedMask, std::uint32_t mask, std::uint32_t password);

private:
    static int Rank(std::uint32_t mask);
    LevelPasswords m_passwords;
};

} // namespace sim
