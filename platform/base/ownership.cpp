#include "platform/base/ownership.h"

#include <cstdio>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::string UserName(uid_t uid)
{
    if (const struct passwd* user = ::getpwuid(uid))
        return user->pw_name;
    return "with the id " + std::to_string(uid);
}

} // namespace

bool OthersMayChange(const std::string& path, std::string& problem, std::string& mend)
{
    problem.clear();
    mend.clear();
    // What the name leads to: a link to a place of the user's own is as
    // good as the place.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    const uid_t me = ::geteuid();
    if (st.st_uid != me && st.st_uid != 0) {
        problem = "belongs to user " + UserName(st.st_uid);
        const struct passwd* user = ::getpwuid(me);
        mend = "chown " + (user ? std::string(user->pw_name) : std::to_string(me)) + " " + path;
        return true;
    }
    const bool group = (st.st_mode & S_IWGRP) != 0;
    const bool others = (st.st_mode & S_IWOTH) != 0;
    if (!group && !others)
        return false;
    char mode[16];
    std::snprintf(mode, sizeof mode, "%o", static_cast<unsigned>(st.st_mode & 07777));
    problem = std::string("can be written by ") + (group && others ? "its group and other users" : group ? "its group" : "other users") +
              " (mode " + mode + ")";
    mend = "chmod go-w " + path;
    return true;
}

} // namespace platform
