// Putting a finished render in its output's place, by a rename or by a copy
// into the output, each synced, checked and locked against other renders.

#include "tools/render/OutputReplacement.h"

#include "tools/render/OutputTarget.h"
#include "tools/render/RenderSignals.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace
{
constexpr size_t copyChunkBytes = 1 << 20;
const std::string accessAclName = "system.posix_acl_access";

// Writes size bytes at offset; false with the system's reason.
bool writeAt (int descriptor, const char* bytes, size_t size, std::int64_t offset, std::string& reason)
{
    while (size > 0)
    {
        const auto written = ::pwrite (descriptor, bytes, size, (off_t) offset);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
        {
            reason = systemReason (written < 0 ? errno : EIO);
            return false;
        }
        bytes += written;
        size -= (size_t) written;
        offset += written;
    }
    return true;
}

// Copies every byte of from into to, from the start; copied counts the bytes written.
bool copyBytes (int from, int to, std::int64_t& copied, std::string& reason)
{
    std::vector<char> buffer (copyChunkBytes);
    for (;;)
    {
        const auto got = ::pread (from, buffer.data(), buffer.size(), (off_t) copied);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            reason = systemReason (errno);
        if (got <= 0)
            return got == 0;
        if (! writeAt (to, buffer.data(), (size_t) got, copied, reason))
            return false;
        copied += got;
    }
}

// Writes zeros over [from, to) of a file where it reads as zeros (a hole, or
// past its end), so those bytes take real blocks and the file reads the same.
bool writeZeros (int descriptor, std::int64_t from, std::int64_t to, std::string& reason)
{
    const std::vector<char> zeros (copyChunkBytes, 0);
    for (auto at = from; at < to; at += (std::int64_t) zeros.size())
        if (! writeAt (descriptor, zeros.data(), (size_t) std::min<std::int64_t> ((std::int64_t) zeros.size(), to - at), at, reason))
            return false;
    return true;
}

// Gives the file real blocks for its first size bytes where fallocate cannot
// reserve them (ext2, many network filesystems): its holes are written with
// zeros and it grows with zeros to size, then is synced; nothing it held
// changes. False with the system's reason.
bool reserveByWriting (int descriptor, std::int64_t oldSize, std::int64_t size, std::string& reason)
{
    for (std::int64_t at = 0; at < std::min (oldSize, size);)
    {
        const auto hole = lseek (descriptor, (off_t) at, SEEK_HOLE);
        if (hole < 0 || hole >= std::min (oldSize, size))
            break;
        auto data = lseek (descriptor, hole, SEEK_DATA);
        data = data < 0 ? (off_t) oldSize : data;
        if (! writeZeros (descriptor, hole, std::min<std::int64_t> (data, size), reason))
            return false;
        at = data;
    }
    if (! writeZeros (descriptor, oldSize, size, reason))
        return false;
    if (fsync (descriptor) != 0)
    {
        reason = systemReason (errno);
        return false;
    }
    return true;
}

// Reserves the first size bytes of a file of oldSize bytes; on failure the
// file is cut back to its old length, and reason says why.
bool reserveSpace (int descriptor, std::int64_t oldSize, std::int64_t size, std::string& reason)
{
    if (fallocate (descriptor, FALLOC_FL_KEEP_SIZE, 0, (off_t) size) == 0)
        return true;
    if (errno != EOPNOTSUPP && errno != ENOSYS)
    {
        reason = systemReason (errno);
        return false;
    }
    if (reserveByWriting (descriptor, oldSize, size, reason))
        return true;
    if (ftruncate (descriptor, (off_t) oldSize) != 0)
        reason += " (and it could not be cut back to its length: " + systemReason (errno) + ")";
    return false;
}

// The names of the file's extended attributes (the ACL's among them).
std::vector<std::string> attributeNames (int descriptor)
{
    std::vector<char> names (65536);
    const auto length = flistxattr (descriptor, names.data(), names.size());
    std::vector<std::string> found;
    for (ssize_t at = 0; at < length; at += (ssize_t) found.back().size() + 1)
        found.emplace_back (names.data() + at);
    return found;
}

// Gives to the extended attributes of from, as cp --preserve=all does, and
// removes those from has not (an ACL the new file took from its folder's
// default). Attributes the system does not let the tool write are left out,
// as cp leaves them out, but not the ACL, which decides who may write the
// file: false with the reason when it cannot be given.
bool copyAttributes (int from, int to, std::string& reason)
{
    const auto names = attributeNames (from);
    for (const auto& name : attributeNames (to))
        if (std::find (names.begin(), names.end(), name) == names.end() && fremovexattr (to, name.c_str()) != 0
            && name == accessAclName)
        {
            reason = "cannot take off the ACL it was made with: " + systemReason (errno);
            return false;
        }
    std::vector<char> value (65536);
    for (const auto& name : names)
    {
        const auto length = fgetxattr (from, name.c_str(), value.data(), value.size());
        const bool given = length >= 0 && fsetxattr (to, name.c_str(), value.data(), (size_t) length, 0) == 0;
        if (! given && name == accessAclName)
        {
            reason = "cannot give it the old file's ACL: " + systemReason (errno);
            return false;
        }
    }
    return true;
}

// $TMPDIR when it names a folder by its whole name, else /tmp.
std::string systemTemporaryFolder()
{
    const char* given = std::getenv ("TMPDIR");
    struct stat folder {};
    return given != nullptr && given[0] == '/' && stat (given, &folder) == 0 && S_ISDIR (folder.st_mode) ? given : "/tmp";
}

// A name for the temporary file: pattern with its trailing X's drawn at random.
std::string drawnName (std::string pattern, std::mt19937_64& draw)
{
    constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (auto at = pattern.size(); at > 0 && pattern[at - 1] == 'X'; --at)
        pattern[at - 1] = letters[draw() % (sizeof (letters) - 1)];
    return pattern;
}
} // namespace

std::string temporaryPattern (const std::string& path, long nameLimit)
{
    const std::string suffix = ".kestrow-XXXXXX";
    const auto slash = path.find_last_of ('/');
    const auto nameStart = slash == std::string::npos ? 0 : slash + 1;
    const auto room = (size_t) std::max<long> (1, nameLimit - (long) suffix.size());
    return path.substr (0, nameStart) + path.substr (nameStart, room) + suffix;
}

OutputReplacement::~OutputReplacement()
{
    discard();
}

bool OutputReplacement::create (const std::string& path, std::string& error)
{
    // The temporary file is made and later renamed through its folder's
    // descriptor, so its name fits wherever the output's does, and a folder
    // moved during the render is noticed.
    targetPath = path;
    const auto slash = path.find_last_of ('/');
    folderPath = slash == std::string::npos ? "." : path.substr (0, std::max<size_t> (1, slash));
    targetName = slash == std::string::npos ? path : path.substr (slash + 1);

    // A file in a folder the tool may not write (a file you may write, or
    // the write check would have refused it) is rendered in the system's
    // temporary folder and copied into the file in place.
    struct stat existing {};
    copiesInPlace = stat (path.c_str(), &existing) == 0 && faccessat (AT_FDCWD, folderPath.c_str(), W_OK | X_OK, AT_EACCESS) != 0;
    if (copiesInPlace)
        folderPath = systemTemporaryFolder();
    folder.reset (::open (folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    const long nameLimit = folder.isOpen() ? fpathconf (folder.get(), _PC_NAME_MAX) : -1;
    const auto pattern = temporaryPattern (targetName, nameLimit > 0 ? nameLimit : NAME_MAX);

    // Made as other tools make a new file, so the umask or the folder's
    // default ACL decides its mode.
    std::mt19937_64 draw (std::random_device {}());
    constexpr int attempts = 100;
    for (int attempt = 0; folder.isOpen() && ! temporary.isOpen() && attempt < attempts; ++attempt)
    {
        temporaryName = drawnName (pattern, draw);
        temporary.reset (openat (folder.get(), temporaryName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (! temporary.isOpen() && errno != EEXIST)
            break;
    }
    if (! temporary.isOpen())
    {
        error = "cannot write " + path + ": " + systemReason (errno);
        return false;
    }
    temporaryPath = folderPath + (folderPath == "/" ? "" : "/") + temporaryName;
    RenderSignals::temporaryStarted (folder.get(), temporaryName, path);
    return true;
}

bool OutputReplacement::finish (const std::function<void (const std::string&)>& say, std::string& error)
{
    if (! syncTemporary (error) || ! lockOutput (say, error))
    {
        discard();
        return false;
    }
    RenderSignals::placingStarted();
    const bool placed = putInPlace (error);
    RenderSignals::placingEnded (placed ? targetPath + " holds the whole new render" : error);
    lock.close();
    return placed;
}

bool OutputReplacement::syncTemporary (std::string& error)
{
    if (fsync (temporary.get()) == 0)
        return true;
    error = "cannot write " + targetPath + ": " + systemReason (errno)
            + " (the system could not write the render to the disk); it was left as it was";
    return false;
}

bool OutputReplacement::lockOutput (const std::function<void (const std::string&)>& say, std::string& error)
{
    // The lock is taken on the file the name holds once it is granted: a
    // render that waited for another renamed over the name locks again.
    for (bool waited = false;;)
    {
        lock.reset (::open (targetPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (! lock.isOpen() && errno == EACCES)
            lock.reset (::open (targetPath.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (! lock.isOpen() && errno == ENOENT)
            return true;
        if (! lock.isOpen())
        {
            error = "cannot open " + targetPath + " to lock it: " + systemReason (errno) + "; it was left as it was";
            return false;
        }
        if (flock (lock.get(), LOCK_EX | LOCK_NB) != 0)
        {
            if (! waited && say)
                say ("waiting for another render into " + targetPath + " to finish");
            waited = true;
            while (flock (lock.get(), LOCK_EX) != 0)
                if (errno != EINTR)
                {
                    error = "cannot lock " + targetPath + ": " + systemReason (errno) + "; it was left as it was";
                    return false;
                }
        }
        if (isSameFile (lock.get(), targetPath))
            return true;
    }
}

bool OutputReplacement::putInPlace (std::string& error)
{
    if (! isSameFile (folder.get(), folderPath))
        return keepAfterTheFolderMoved (error);

    struct stat old {};
    const bool replacing = lock.isOpen() && fstat (lock.get(), &old) == 0;
    if (replacing && (copiesInPlace || old.st_nlink > 1 || fchown (temporary.get(), old.st_uid, old.st_gid) != 0))
        return copyIntoOutput (error);
    return renameIntoPlace (replacing ? &old : nullptr, error);
}

bool OutputReplacement::renameIntoPlace (const struct stat* old, std::string& error)
{
    std::string reason;
    if (old != nullptr && (fchmod (temporary.get(), old->st_mode & 07777) != 0 || ! copyAttributes (lock.get(), temporary.get(), reason)))
    {
        error = "cannot replace " + targetPath + ": " + (reason.empty() ? systemReason (errno) : reason) + "; it was left as it was";
        discard();
        return false;
    }
    if (fsync (temporary.get()) != 0 || ! temporary.close())
    {
        error = "cannot write " + targetPath + ": " + systemReason (errno) + "; it was left as it was";
        discard();
        return false;
    }
    if (renameat (folder.get(), temporaryName.c_str(), folder.get(), targetName.c_str()) != 0)
    {
        error = "cannot replace " + targetPath + ": " + systemReason (errno) + "; it was left as it was";
        discard();
        return false;
    }
    temporaryPath.clear();
    RenderSignals::temporaryEnded();

    // A folder a filesystem cannot sync (EINVAL) keeps its entries as its files do.
    FileDescriptor entries (openat (folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (! entries.isOpen() || (fsync (entries.get()) != 0 && errno != EINVAL))
    {
        error = "cannot write " + targetPath + ": the new render was renamed into place, but its folder could not be synced ("
                + systemReason (errno) + "), so the change may not last";
        return false;
    }
    return true;
}

bool OutputReplacement::copyIntoOutput (std::string& error)
{
    FileDescriptor to (::open (targetPath.c_str(), O_WRONLY | O_CLOEXEC));
    struct stat made {};
    struct stat old {};
    if (! to.isOpen() || fstat (temporary.get(), &made) != 0 || fstat (to.get(), &old) != 0)
    {
        error = "cannot write " + targetPath + ": " + systemReason (errno) + "; it was left as it was";
        discard();
        return false;
    }

    std::string reason;
    if (! reserveSpace (to.get(), old.st_size, made.st_size, reason))
    {
        error = keepTemporary ("cannot write " + targetPath + ": " + reason + " while reserving the "
                             + std::to_string ((std::int64_t) made.st_size)
                             + " bytes of the new audio, so it was left as it was");
        return false;
    }

    std::int64_t copied = 0;
    if (! copyBytes (temporary.get(), to.get(), copied, reason) || ftruncate (to.get(), made.st_size) != 0
        || fsync (to.get()) != 0 || ! to.close())
    {
        error = keepTemporary ("cannot write " + targetPath + ": " + (reason.empty() ? systemReason (errno) : reason)
                             + " after " + std::to_string (copied) + " of " + std::to_string ((std::int64_t) made.st_size)
                             + " bytes, so it holds part of the new audio");
        return false;
    }
    discard();
    return true;
}

std::string OutputReplacement::keepTemporary (const std::string& what)
{
    const auto kept = what + "; the whole render is kept in " + temporaryPath;
    temporaryPath.clear();
    discard();
    return kept;
}

bool OutputReplacement::keepAfterTheFolderMoved (std::string& error)
{
    // Where the folder is now, as the system names it (with " (deleted)" once it is removed).
    char now[PATH_MAX] = {};
    const auto link = "/proc/self/fd/" + std::to_string (folder.get());
    const auto length = readlink (link.c_str(), now, sizeof (now) - 1);
    struct stat made {};
    const std::string removedMark = " (deleted)";
    const std::string current (now, (size_t) std::max<ssize_t> (0, length));
    const bool removed = length <= 0 || fstatat (folder.get(), temporaryName.c_str(), &made, 0) != 0
                         || (current.size() >= removedMark.size()
                             && current.compare (current.size() - removedMark.size(), removedMark.size(), removedMark) == 0);
    error = "cannot replace " + targetPath + ": its folder was " + (removed ? "removed" : "moved") + " during the render";
    if (! removed)
        error += "; the whole render is kept in " + current + (current == "/" ? "" : "/") + temporaryName;
    temporaryPath.clear();
    return false;
}

void OutputReplacement::discard()
{
    temporary.close();
    if (! temporaryPath.empty())
        unlinkat (folder.get(), temporaryName.c_str(), 0);
    temporaryPath.clear();
    RenderSignals::temporaryEnded();
}
