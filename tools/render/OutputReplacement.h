#pragma once

#include "tools/render/FileDescriptor.h"

#include <cstdint>
#include <functional>
#include <string>
#include <sys/stat.h>

// A render written to a temporary file (beside its output where it can be)
// and put in the output's place once it is whole. It is put there in one of two ways:
//
// - Renamed over the output (or to its name, for a new output). The new file
//   takes the old one's owner, mode, ACL and extended attributes first, as
//   cp --preserve=all gives them, and the folder is synced after the rename.
//   The output is either the old file or the whole new one, whatever
//   happens to the process or the machine; should syncing the folder fail,
//   the message says that the rename may not last.
// - Copied into the output in place, when it has other hard links, an
//   owner the new file cannot take, or a folder the tool may not write (the
//   temporary file is then made in $TMPDIR or /tmp), so every name sees the
//   new audio and the file keeps its owner, mode, ACL and attributes. The
//   space the new audio needs is reserved before any old byte is overwritten
//   (by fallocate, or where the filesystem has none by writing real blocks
//   past the old end and into its holes), so a full disk leaves the old file
//   as it was. Only a failing disk during the copy itself leaves part of the
//   new audio in it; the message then says so and names the whole render,
//   which is kept.
//
// Either way the new file is synced first, and every write, sync and close
// is checked: a render the system did not take whole never replaces
// anything. Replacing is one critical section among renders: an output is
// locked (flock) while it is replaced, and a second render into it waits.
// A new file is made as other tools make one (mode 0666 less the umask, or
// the folder's default ACL).
class OutputReplacement
{
public:
    OutputReplacement() = default;
    ~OutputReplacement();
    OutputReplacement (const OutputReplacement&) = delete;
    OutputReplacement& operator= (const OutputReplacement&) = delete;

    // Makes the temporary file beside path; false with a reason.
    bool create (const std::string& path, std::string& error);

    // The temporary file, open for reading and writing.
    int descriptor() const { return temporary.get(); }

    // Puts the finished temporary file in the output's place; false with a
    // message that says what failed and what the output and the render then
    // hold. say gets a line when the output is locked by another render.
    bool finish (const std::function<void (const std::string&)>& say, std::string& error);

    // Removes the temporary file (the render failed); the output stays.
    void discard();

private:
    bool syncTemporary (std::string& error);
    bool lockOutput (const std::function<void (const std::string&)>& say, std::string& error);
    bool putInPlace (std::string& error);
    bool renameIntoPlace (const struct stat* old, std::string& error);
    bool copyIntoOutput (std::string& error);
    bool keepAfterTheFolderMoved (std::string& error);
    // Keeps the temporary file, whole, and gives what followed by its name.
    std::string keepTemporary (const std::string& what);

    FileDescriptor folder;       // the folder that holds the temporary file
    FileDescriptor temporary;    // the temporary file
    FileDescriptor lock;         // the output, locked while it is replaced
    std::string targetPath;      // the output's whole name
    std::string folderPath;      // the temporary file's folder's name when it was made
    std::string targetName;      // the output's name in it
    std::string temporaryName;   // the temporary file's name in it
    std::string temporaryPath;   // the temporary file's whole name; empty once it is gone
    bool copiesInPlace = false;  // the temporary file is not beside the output
};

// The name of the temporary file written beside path: path's name (cut, on
// its bytes, to leave room in the system's limit of nameLimit bytes for a
// name) followed by ".kestrow-XXXXXX", whose X's are drawn at random.
std::string temporaryPattern (const std::string& path, long nameLimit);
