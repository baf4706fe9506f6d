#pragma once

#include <string>
#include <sys/stat.h>
#include <vector>

// Where a render's output goes, decided before anything is written.
//
// Only a regular file (or a name that does not exist yet) is replaced, by
// writing a temporary file beside it and renaming that over it once the whole
// render has succeeded; a symbolic link is followed, so its target is
// replaced and the link stays. Anything else that can be opened for writing
// (a character device such as /dev/null, a FIFO, or standard output) is
// written to directly, as a stream, and is never replaced. A name of one of
// the process's own descriptors (standard output, /dev/fd/N) is written as
// that descriptor is open: into a pipe, appended to a file opened with >>.
struct OutputTarget
{
    enum class Kind
    {
        replacedFile,   // path: the regular file (the link's target) to replace
        stream,         // path: the device or FIFO to open and write
        openDescriptor  // path: as given ("-", /dev/stdout, /dev/fd/N, /proc/self/fd/N); descriptor: N
    };

    Kind kind = Kind::replacedFile;
    std::string path;
    int descriptor = -1;

    bool isStream() const { return kind != Kind::replacedFile; }
};

// Decides how a path given to --out is written; false with a reason (for
// example a folder, or a missing folder) when it cannot be. A relative name
// is made absolute here, so it keeps its meaning whatever later changes the
// process's working folder (loading a plug-in does).
bool resolveOutputTarget (const std::string& path, OutputTarget& target, std::string& error);

// The name made absolute against the working folder (unchanged when it is
// absolute already); false with a reason when the working folder cannot be
// read (it was removed), so that a relative name means nothing.
bool absoluteName (const std::string& path, std::string& absolute, std::string& error);

// Who writes: the effective user and every group it acts in.
struct UserIdentity
{
    uid_t user = 0;
    std::vector<gid_t> groups;

    // The identity of this process.
    static UserIdentity current();

    // Whether this is the identity of this process.
    bool isThisProcess() const;
};

// Whether who may write a file of that status, as the system decides when a
// shell opens it for writing: the superuser always; the owner by the owner's
// write bit, a member of the file's group by the group's, anyone else by
// the others'.
bool mayWrite (const struct stat& file, const UserIdentity& who);

// Whether who may write the output target names: an existing file, or the
// folder a new one is made in; for this process as the system answers it
// (faccessat, which reads ACLs too), for another identity by mayWrite. False
// with "cannot write PATH: Permission denied", so a file the shell would
// refuse is never replaced.
bool checkMayWrite (const OutputTarget& target, const UserIdentity& who, std::string& error);

// The descriptor of the process's own a name means, -1 for none: "-" (as
// --out takes it) and /dev/stdout are 1, /dev/stdin 0, /dev/stderr 2,
// /dev/fd/N and /proc/self/fd/N are N. An output so named is written to as
// the descriptor is open, not reopened by the name its link shows.
int descriptorNamedBy (const std::string& path);

// True when both names refer to the same existing file (through links).
bool isSameExistingFile (const std::string& a, const std::string& b);

// True when the open descriptor and the existing file at path are one file
// (the same device and inode, as cat compares its output with its inputs).
bool isSameFile (int descriptor, const std::string& path);

// The system's reason for the last failed call, as a short text
// ("Permission denied", "No space left on device").
std::string systemReason (int errorNumber);
