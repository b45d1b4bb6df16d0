/*
 * Judges whether a path is of the wrong kind or open to change by other users, and puts the
 * finding into words. The checks run in the order link, kind, owner, write bits, and stop at the
 * first trouble. The problem text is a phrase to follow the path's name, and the mend is a shell
 * command, left empty where none is offered.
 */
#include "platform/base/ownership.h"

#include "platform/base/shellword.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::string UserName(uid_t uid)
{
    // getpwuid returns storage that a later call may overwrite, so the name is copied at once.
    if (const struct passwd* user = ::getpwuid(uid))
        return user->pw_name;
    return "with the id " + std::to_string(uid);
}

std::string LinkTarget(const std::string& path)
{
    char target[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

} // namespace

// Takes a full st_mode, not just the permission bits. Whatever matches no test is called a
// symbolic link.
const char* KindName(unsigned mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISREG(mode))
        return "a file";
    if (S_ISFIFO(mode))
        return "a FIFO (a named pipe)";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    return "a symbolic link";
}

PlaceTrouble CheckPlace(const std::string& path, bool folder, bool linkFollowed, std::string& problem, std::string& mend)
{
    problem.clear();
    mend.clear();
    struct stat st {};
    // A path that cannot be examined, such as a missing one, counts as no trouble.
    if (::lstat(path.c_str(), &st) != 0)
        return PlaceTrouble::None;
    // The place a mend may act on: the path itself, or the real place a
    // followed link leads to, named as such.
    std::string place = path;
    if (S_ISLNK(st.st_mode)) {
        const std::string target = LinkTarget(path);
        if (!linkFollowed) {
            problem = "is a symbolic link (to " + target + "), which the system does not follow there";
            mend = "rm " + ShellWord(path);
            return PlaceTrouble::NotItsKind;
        }
        char real[PATH_MAX];
        // stat replaces the link's own data, so the checks below judge the target.
        if (::stat(path.c_str(), &st) != 0 || !::realpath(path.c_str(), real)) {
            problem = "is a symbolic link (to " + target + ") that leads nowhere";
            return PlaceTrouble::NotItsKind;
        }
        place = real;
        if (folder && !S_ISDIR(st.st_mode)) {
            problem = "is a symbolic link to " + place + ", " + KindName(st.st_mode) + ", not a folder";
            return PlaceTrouble::NotItsKind;
        }
    } else if (folder && !S_ISDIR(st.st_mode)) {
        problem = std::string("is ") + KindName(st.st_mode) + ", not a folder";
        return PlaceTrouble::NotItsKind;
    }
    // Where a file is expected, devices, sockets, FIFOs and folders get no owner or mode check.
    if (!folder && !S_ISREG(st.st_mode))
        return PlaceTrouble::None;
    const std::string which = place == path ? std::string() : "leads to " + place + ", which ";
    const uid_t me = ::geteuid();
    // Root's ownership is accepted as well as the user's own.
    if (st.st_uid != me && st.st_uid != 0) {
        problem = which + "belongs to user " + UserName(st.st_uid);
        const struct passwd* user = ::getpwuid(me);
        mend = "chown " + ShellWord(user ? std::string(user->pw_name) : std::to_string(me)) + " " + ShellWord(place);
        return PlaceTrouble::OthersMayChange;
    }
    const bool group = (st.st_mode & S_IWGRP) != 0;
    const bool others = (st.st_mode & S_IWOTH) != 0;
    if (!group && !others)
        return PlaceTrouble::None;
    char mode[16];
    // The mask drops the file type bits: 0100664 is shown as 664.
    std::snprintf(mode, sizeof mode, "%o", static_cast<unsigned>(st.st_mode & 07777));
    problem = which + "can be written by " + (group && others ? "its group and other users" : group ? "its group" : "other users") +
              " (mode " + mode + ")";
    mend = "chmod go-w " + ShellWord(place);
    return PlaceTrouble::OthersMayChange;
}

} // namespace platform
