// Where the output goes: links followed, folders and permissions checked as the
// shell would, and whether two names are one file.

#include "tools/render/OutputTarget.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The folder part of a name: "." when it has no slash, "/" when its only slash leads it
// ("/out.wav"), else everything before the last slash, so "a/b/c.wav" gives "a/b".
std::string folderOf (const std::string& path)
{
    const auto slash = path.find_last_of ('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr (0, slash);
}

// Follows a chain of symbolic links to the name at its end, which need not
// exist yet (a link to a file still to be written).
bool followLinks (std::string path, std::string& target, std::string& error)
{
    // Forty links are the most followed, so a longer chain, or a loop of links, ends in the ELOOP
    // reason below instead of running on.
    constexpr int maximumLinks = 40;
    for (int step = 0; step < maximumLinks; ++step)
    {
        struct stat info {};
        // A name that does not exist, or exists and is no link, ends the chain as the target, so a
        // link to a file still to be written resolves to that file's name.
        if (lstat (path.c_str(), &info) != 0 || ! S_ISLNK (info.st_mode))
        {
            target = path;
            return true;
        }

        char buffer[PATH_MAX];
        // One byte of the buffer is held back, and the returned length, not a terminator, bounds
        // the link's text below.
        const auto length = readlink (path.c_str(), buffer, sizeof (buffer) - 1);
        if (length < 0)
        {
            error = "cannot follow the link " + path + ": " + systemReason (errno);
            return false;
        }
        const std::string link (buffer, (size_t) length);
        // A relative link is read against the folder of the link itself, not the working folder:
        // the link /out/x.wav pointing to "takes/y.wav" becomes /out/takes/y.wav.
        path = link.front() == '/' ? link : folderOf (path) + "/" + link;
    }
    error = "cannot follow the link " + path + ": " + systemReason (ELOOP);
    return false;
}
} // namespace

std::string systemReason (int errorNumber)
{
    return std::strerror (errorNumber);
}

bool resolveOutputTarget (const std::string& path, OutputTarget& target, std::string& error)
{
    // The process's own descriptors are taken before any link is followed, so /dev/stdout is
    // written as descriptor 1 is open, not reopened through the name its link shows.
    if (const int descriptor = descriptorNamedBy (path); descriptor >= 0)
    {
        target = { OutputTarget::Kind::openDescriptor, path, descriptor };
        return true;
    }

    std::string absolute;
    std::string resolved;
    // The name is made absolute before its links are followed, so a relative link's folder and the
    // result keep their meaning if the working folder later changes.
    if (! absoluteName (path, absolute, error) || ! followLinks (absolute, resolved, error))
        return false;

    struct stat info {};
    // An existing name is a folder (refused), a regular file (replaced), or anything else, such as
    // a device or FIFO (written as a stream).
    if (stat (resolved.c_str(), &info) == 0)
    {
        if (S_ISDIR (info.st_mode))
        {
            error = "cannot write " + path + ": " + systemReason (EISDIR);
            return false;
        }
        target = { S_ISREG (info.st_mode) ? OutputTarget::Kind::replacedFile : OutputTarget::Kind::stream, resolved };
        return true;
    }
    // Any failure but a missing name is reported as it stands; only a missing name can become a
    // new output.
    if (errno != ENOENT)
    {
        error = "cannot write " + path + ": " + systemReason (errno);
        return false;
    }

    struct stat folder {};
    // A new output needs an existing folder to be made in, and the message names that folder.
    if (stat (folderOf (resolved).c_str(), &folder) != 0 || ! S_ISDIR (folder.st_mode))
    {
        error = "cannot write " + path + ": " + systemReason (ENOENT) + " (no folder " + folderOf (resolved) + ")";
        return false;
    }
    target = { OutputTarget::Kind::replacedFile, resolved };
    return true;
}

UserIdentity UserIdentity::current()
{
    UserIdentity identity;
    identity.user = geteuid();
    // getgroups with a count of 0 returns how many groups there are; a failure gives -1, clamped
    // to 0 here.
    identity.groups.assign ((size_t) std::max (0, getgroups (0, nullptr)), 0);
    // The second call may fill fewer entries than first counted, so the list is cut to the number
    // it filled.
    identity.groups.resize ((size_t) std::max (0, getgroups ((int) identity.groups.size(), identity.groups.data())));
    // The effective group is added because the supplementary list need not hold it; a repeat does
    // not change the lookup in mayWrite.
    identity.groups.push_back (getegid());
    return identity;
}

bool mayWrite (const struct stat& file, const UserIdentity& who)
{
    // Only the first class that matches counts, so an owner without the owner's write bit is
    // refused even where group or others may write.
    if (who.user == 0)
        return true;
    if (file.st_uid == who.user)
        return (file.st_mode & S_IWUSR) != 0;
    if (std::find (who.groups.begin(), who.groups.end(), file.st_gid) != who.groups.end())
        return (file.st_mode & S_IWGRP) != 0;
    return (file.st_mode & S_IWOTH) != 0;
}

bool UserIdentity::isThisProcess() const
{
    const auto current = UserIdentity::current();
    // The groups are compared in order against a fresh reading, so the same groups in another
    // order count as another identity and go through mayWrite.
    return user == current.user && groups == current.groups;
}

bool checkMayWrite (const OutputTarget& target, const UserIdentity& who, std::string& error)
{
    if (target.kind == OutputTarget::Kind::openDescriptor)
        return true;
    struct stat info {};
    const bool exists = stat (target.path.c_str(), &info) == 0;
    // An existing output is checked itself; for a new one its folder is checked, needing write and
    // search (X_OK) on it.
    const auto checked = exists ? target.path : folderOf (target.path);
    // A folder that cannot be stat-ed is not refused here: this check refuses only a permission it
    // can see denied.
    if (! exists && stat (checked.c_str(), &info) != 0)
        return true;
    // For this process the system itself answers, ACLs and all.
    const int access = exists ? W_OK : W_OK | X_OK;
    if (who.isThisProcess() ? faccessat (AT_FDCWD, checked.c_str(), access, AT_EACCESS) == 0 : mayWrite (info, who))
        return true;
    error = "cannot write " + target.path + ": " + systemReason (EACCES);
    return false;
}

bool absoluteName (const std::string& path, std::string& absolute, std::string& error)
{
    // An empty name is returned as it is, like an absolute one, not joined to the working folder.
    if (path.empty() || path.front() == '/')
    {
        absolute = path;
        return true;
    }
    char folder[PATH_MAX];
    if (getcwd (folder, sizeof (folder)) == nullptr)
    {
        error = "cannot find " + path + ": the working folder cannot be read (" + systemReason (errno)
                + "); run from a folder that exists, or give the full path";
        return false;
    }
    // No slash is added after a working folder of "/" (folder[1] is then its terminator), so
    // "x.wav" there becomes "/x.wav", not "//x.wav".
    absolute = std::string (folder) + (folder[1] == 0 ? "" : "/") + path;
    return true;
}

int descriptorNamedBy (const std::string& path)
{
    if (path == "-" || path == "/dev/stdout")
        return STDOUT_FILENO;
    if (path == "/dev/stdin")
        return STDIN_FILENO;
    if (path == "/dev/stderr")
        return STDERR_FILENO;
    for (const std::string folder : { "/dev/fd/", "/proc/self/fd/" })
    {
        // Digits as the system names a descriptor: no sign, no leading zero.
        const auto number = path.substr (std::min (path.size(), folder.size()));
        // At most nine digits keep stoi within an int: "/dev/fd/12" gives 12, while "/dev/fd/012"
        // and "/dev/fd/" give -1.
        const bool digits = ! number.empty() && number.size() <= 9 && (number == "0" || number.front() != '0')
                            && std::all_of (number.begin(), number.end(), [] (char c) { return c >= '0' && c <= '9'; });
        // The prefix is checked only here; a path shorter than it yields an empty number, so it
        // fails either way.
        if (path.rfind (folder, 0) == 0 && digits)
            return std::stoi (number);
    }
    return -1;
}

bool isSameFile (int descriptor, const std::string& path)
{
    struct stat open {};
    struct stat named {};
    // Device and inode together identify a file; an empty path or a failed status means not the
    // same, never an error.
    return ! path.empty() && fstat (descriptor, &open) == 0 && stat (path.c_str(), &named) == 0
           && open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

bool isSameExistingFile (const std::string& a, const std::string& b)
{
    struct stat first {};
    struct stat second {};
    // stat follows links for both names, so a link and its target count as one file.
    return ! a.empty() && ! b.empty() && stat (a.c_str(), &first) == 0 && stat (b.c_str(), &second) == 0
           && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}
