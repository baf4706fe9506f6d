// Where a render's output may go and how it is replaced: files, links, FIFOs,
// folders, permissions and hard links.
#include "tools/render/AudioFile.h"
#include "tools/render/OutputTarget.h"
#include "tools/render/RenderSignals.h"

#include "tests/render/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace rendertest;

namespace
{
// Copies each channel of the Audio into one JUCE buffer of channels by frames, then runs open,
// write and finish in that order. The && chain stops at the first failure, so error holds that
// step's message and later steps never run. It returns true only when all three succeed.
bool writeWhole (const OutputTarget& target, const Audio& audio, std::string& error)
{
    // JUCE buffers take int sizes, so the channel and frame counts are cast from size_t.
    juce::AudioBuffer<float> block ((int) audio.channels.size(), (int) audio.numFrames());
    for (size_t c = 0; c < audio.channels.size(); ++c)
        block.copyFrom ((int) c, 0, audio.channels[c].data(), (int) audio.numFrames());
    // The writer is local. If write fails, it is destroyed without finish, and the failed-render
    // test below shows that such a writer leaves the old file in place.
    AudioFileWriter writer;
    return writer.open (target, block.getNumChannels(), audio.sampleRate, (std::int64_t) audio.numFrames(), error)
           && writer.write (block, block.getNumSamples(), error) && writer.finish (error);
}

bool isRegularFile (const std::string& path)
{
    struct stat info {};
    return lstat (path.c_str(), &info) == 0 && S_ISREG (info.st_mode);
}
} // namespace

// Each case gives a path, the kind it must resolve to, and the path the writer will really use
// after any symlink is followed.
TEST (OutputTarget, OnlyARegularOrMissingFileIsReplaced)
{
    ScratchFolder folder;
    writeBytes (folder.path ("old.wav"), "old");
    // The link's target is relative. It is expected to resolve to old.wav inside the scratch
    // folder, so a relative target is taken against the link's own folder.
    ASSERT_EQ (symlink ("old.wav", folder.path ("link.wav").c_str()), 0);
    // later.wav does not exist, yet the dangling link still resolves to a replaced file at
    // later.wav, so writing through it creates the link's target.
    ASSERT_EQ (symlink ("later.wav", folder.path ("dangling.wav").c_str()), 0);
    ASSERT_EQ (mkfifo (folder.path ("fifo").c_str(), 0600), 0);

    struct Case
    {
        std::string given;
        OutputTarget::Kind kind;
        std::string resolved;
    };
    // A FIFO resolves to a stream under its own name. Every descriptor name, from "-" to
    // "/proc/self/fd/63", keeps the given text as its path.
    const Case cases[] = {
        { folder.path ("old.wav"), OutputTarget::Kind::replacedFile, folder.path ("old.wav") },
        { folder.path ("new.wav"), OutputTarget::Kind::replacedFile, folder.path ("new.wav") },
        { folder.path ("link.wav"), OutputTarget::Kind::replacedFile, folder.path ("old.wav") },
        { folder.path ("dangling.wav"), OutputTarget::Kind::replacedFile, folder.path ("later.wav") },
        { folder.path ("fifo"), OutputTarget::Kind::stream, folder.path ("fifo") },
        { "-", OutputTarget::Kind::openDescriptor, "-" },
        { "/dev/stdout", OutputTarget::Kind::openDescriptor, "/dev/stdout" },
        { "/dev/fd/1", OutputTarget::Kind::openDescriptor, "/dev/fd/1" },
        { "/proc/self/fd/1", OutputTarget::Kind::openDescriptor, "/proc/self/fd/1" },
        { "/dev/fd/3", OutputTarget::Kind::openDescriptor, "/dev/fd/3" },
        { "/proc/self/fd/63", OutputTarget::Kind::openDescriptor, "/proc/self/fd/63" },
    };
    // ASSERT_TRUE stops the loop at the first path that fails to resolve, and it prints the path
    // with the error.
    for (const auto& c : cases)
    {
        OutputTarget target;
        std::string error;
        ASSERT_TRUE (resolveOutputTarget (c.given, target, error)) << c.given << ": " << error;
        EXPECT_EQ (target.kind, c.kind) << c.given;
        EXPECT_EQ (target.path, c.resolved) << c.given;
    }
}

// descriptorNamedBy returns the descriptor number a name stands for, or -1 for any other name.
TEST (OutputTarget, EveryNameOfADescriptorMeansThatDescriptor)
{
    // "-" and "/dev/stdout" give 1, "/dev/stdin" gives 0 and "/dev/stderr" gives 2. Both
    // "/dev/fd/N" and "/proc/self/fd/N" give N. A leading zero, an empty number, a trailing letter
    // or a sign each gives -1. So does 9999999999, which is larger than a 32-bit int's 2147483647.
    // A prefix anywhere but at the root, as in "/tmp/dev/fd/3", also gives -1.
    const std::pair<const char*, int> cases[] = {
        { "-", 1 }, { "/dev/stdout", 1 }, { "/dev/stdin", 0 }, { "/dev/stderr", 2 },
        { "/dev/fd/0", 0 }, { "/dev/fd/3", 3 }, { "/dev/fd/63", 63 }, { "/proc/self/fd/1", 1 }, { "/proc/self/fd/12", 12 },
        // Names the system does not give a descriptor, and names of files.
        { "/dev/fd/01", -1 }, { "/dev/fd/", -1 }, { "/dev/fd/3x", -1 }, { "/dev/fd/-3", -1 }, { "/dev/fd/9999999999", -1 },
        { "/dev/fdx/3", -1 }, { "/proc/self/fd", -1 }, { "out.wav", -1 }, { "/tmp/dev/fd/3", -1 },
    };
    for (const auto& [name, descriptor] : cases)
        EXPECT_EQ (descriptorNamedBy (name), descriptor) << name;

    // Resolving a descriptor name also stores the parsed number in target.descriptor, here 7.
    OutputTarget target;
    std::string error;
    ASSERT_TRUE (resolveOutputTarget ("/dev/fd/7", target, error)) << error;
    EXPECT_EQ (target.descriptor, 7);
}

// isSameFile compares an open descriptor with a path by device and inode, not by content.
TEST (OutputTarget, AnOpenDescriptorIsComparedWithAFileByDeviceAndInode)
{
    ScratchFolder folder;
    writeBytes (folder.path ("in.wav"), "in");
    // other.wav holds the same bytes as in.wav but is a separate inode, so it must compare
    // unequal.
    writeBytes (folder.path ("other.wav"), "in");
    ASSERT_EQ (link (folder.path ("in.wav").c_str(), folder.path ("hard.wav").c_str()), 0);
    // soft.wav is expected to match, so the path is followed through the symlink before it is
    // compared.
    ASSERT_EQ (symlink ("in.wav", folder.path ("soft.wav").c_str()), 0);
    // The descriptor is opened write-only for appending on in.wav and stays open for every
    // comparison below.
    const int appending = open (folder.path ("in.wav").c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE (appending, 0);

    struct Case
    {
        std::string name;
        bool same;
    };
    const Case cases[] = {
        { "in.wav", true }, { "hard.wav", true }, { "soft.wav", true }, { "other.wav", false }, { "missing.wav", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (isSameFile (appending, folder.path (c.name)), c.same) << c.name;
    // An empty path, like a missing file, counts as not the same file.
    EXPECT_FALSE (isSameFile (appending, ""));
    close (appending);
}

// A failed resolution returns false. Its error has the form "cannot write <path>: <system
// reason>", and a missing parent adds the folder it lacked.
TEST (OutputTarget, AFolderOrAMissingFolderIsAnErrorWithItsReason)
{
    ScratchFolder folder;
    struct Case
    {
        std::string given;
        std::string message;
    };
    const Case cases[] = {
        { folder.path (""), "cannot write " + folder.path ("") + ": Is a directory" },
        { folder.path ("none/out.wav"),
          "cannot write " + folder.path ("none/out.wav") + ": No such file or directory (no folder " + folder.path ("none") + ")" },
    };
    for (const auto& c : cases)
    {
        OutputTarget target;
        std::string error;
        EXPECT_FALSE (resolveOutputTarget (c.given, target, error)) << c.given;
        EXPECT_EQ (error, c.message);
    }
}

// After writing through link.wav, lstat must still see a symlink, and the audio lands in take.wav.
// A tone of 0.1 s at 48000 Hz gives 4800 frames. names() shows that no temporary file is left
// beside the two.
TEST (OutputTarget, WritingThroughALinkReplacesItsTargetAndKeepsTheLink)
{
    ScratchFolder folder;
    writeBytes (folder.path ("take.wav"), "old");
    ASSERT_EQ (symlink ("take.wav", folder.path ("link.wav").c_str()), 0);

    OutputTarget target;
    std::string error;
    ASSERT_TRUE (resolveOutputTarget (folder.path ("link.wav"), target, error));
    ASSERT_TRUE (writeWhole (target, makeTone (2, 48000, 0.1, 440.0, 0.5), error)) << error;

    struct stat info {};
    ASSERT_EQ (lstat (folder.path ("link.wav").c_str(), &info), 0);
    EXPECT_TRUE (S_ISLNK (info.st_mode));
    EXPECT_EQ (readAudio (folder.path ("link.wav")).numFrames(), 4800u);
    EXPECT_EQ (folder.names(), juce::StringArray ({ "link.wav", "take.wav" }));
}

// Opening a FIFO for writing blocks until a reader opens it, so the reader thread starts before
// the writer opens.
TEST (OutputTarget, AFifoIsWrittenAsAStreamAndStaysAFifo)
{
    ScratchFolder folder;
    const auto fifo = folder.path ("fifo");
    ASSERT_EQ (mkfifo (fifo.c_str(), 0600), 0);

    std::string received;
    std::thread reader ([&] { received = readBytes (fifo); });
    OutputTarget target;
    std::string error;
    ASSERT_TRUE (resolveOutputTarget (fifo, target, error));
    const auto tone = makeTone (1, 44100, 0.25, 440.0, 0.5);
    const bool written = writeWhole (target, tone, error);
    // The thread is joined before ASSERT_TRUE can return from the test. Destroying a std::thread
    // that can still be joined ends the process.
    reader.join();
    ASSERT_TRUE (written) << error;

    struct stat info {};
    ASSERT_EQ (lstat (fifo.c_str(), &info), 0);
    EXPECT_TRUE (S_ISFIFO (info.st_mode));

    // What the reader got is a complete WAV: the same bytes a file of the same audio holds.
    OutputTarget file;
    ASSERT_TRUE (resolveOutputTarget (folder.path ("same.wav"), file, error));
    ASSERT_TRUE (writeWhole (file, tone, error)) << error;
    EXPECT_EQ (received, readBytes (folder.path ("same.wav")));
    std::string log;
    // The tone is mono, 0.25 s at 44100 Hz, so 11025 frames must read back as the same samples.
    EXPECT_EQ (readAudio (folder.path ("same.wav"), &log).channels, tone.channels);
    // log collects readAudio's messages, and none of them may contain "should be".
    EXPECT_EQ (log.find ("should be"), std::string::npos) << log;
}

// By default, a write to a FIFO with no reader raises SIGPIPE, which would end the process. The
// test expects a Broken pipe error string instead, so RenderSignals::install runs before anything
// is written.
TEST (OutputTarget, AStreamWhoseReaderLeftReportsTheSystemsReason)
{
    RenderSignals::install();
    ScratchFolder folder;
    const auto fifo = folder.path ("fifo");
    ASSERT_EQ (mkfifo (fifo.c_str(), 0600), 0);
    // A non-blocking read end opens at once, without a writer. It lets writer.open of the FIFO
    // succeed on this thread.
    const int reader = open (fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE (reader, 0);

    OutputTarget target;
    std::string error;
    ASSERT_TRUE (resolveOutputTarget (fifo, target, error)) << error;
    AudioFileWriter writer;
    ASSERT_TRUE (writer.open (target, 2, 48000.0, 4800, error)) << error;
    // Closing the only reader after open means the next write finds no reader and fails with
    // EPIPE.
    close (reader);

    juce::AudioBuffer<float> block (2, 4800);
    block.clear();
    EXPECT_FALSE (writer.write (block, 4800, error));
    EXPECT_EQ (error, "cannot write " + fifo + ": Broken pipe");
}

// The writer is opened and written but never finished. Its destruction must leave take.wav's old
// bytes and remove whatever the writer created.
TEST (OutputTarget, AFailedRenderLeavesTheOldFileAndNoTemporaryFile)
{
    ScratchFolder folder;
    writeBytes (folder.path ("take.wav"), "old");
    OutputTarget target;
    std::string error;
    ASSERT_TRUE (resolveOutputTarget (folder.path ("take.wav"), target, error));
    {
        AudioFileWriter writer;
        ASSERT_TRUE (writer.open (target, 2, 48000.0, 100, error)) << error;
        juce::AudioBuffer<float> block (2, 100);
        block.clear();
        ASSERT_TRUE (writer.write (block, 100, error));
        // During the render the folder holds two names, take.wav and the writer's temporary file.
        EXPECT_EQ (folder.names().size(), 2);
    }
    EXPECT_EQ (readBytes (folder.path ("take.wav")), "old");
    EXPECT_EQ (folder.names(), juce::StringArray ({ "take.wav" }));
}

TEST (OutputTarget, AReplacedFileKeepsItsPermissions)
{
    ScratchFolder folder;
    const auto path = folder.path ("take.wav");
    writeBytes (path, "old");
    ASSERT_EQ (chmod (path.c_str(), 0640), 0);
    OutputTarget target;
    std::string error;
    ASSERT_TRUE (resolveOutputTarget (path, target, error));
    ASSERT_TRUE (writeWhole (target, makeTone (1, 48000, 0.01, 440.0, 0.5), error)) << error;

    struct stat info {};
    ASSERT_EQ (stat (path.c_str(), &info), 0);
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
    // file-type bits.
    EXPECT_EQ (info.st_mode & 07777, 0640u);
}

// mayWrite decides from a stat record and an identity alone, so each case builds its stat by hand.
// Only owner, group and mode are set.
TEST (OutputTarget, OnlyAUserTheSystemLetsWriteAFileMayReplaceIt)
{
    struct Case
    {
        const char* what;
        uid_t owner;
        gid_t group;
        mode_t mode;
        UserIdentity who;
        bool mayWrite;
    };
    const UserIdentity alice { 1000, { 1000, 20 } };
    // For the owner, only the owner bits count: mode 0464 refuses them even though the group may
    // write. The group bits apply when the file's group is in the identity's groups (20 here). The
    // superuser, uid 0, may write even a read-only file.
    const Case cases[] = {
        { "the owner's read-only file", 1000, 1000, 0444, alice, false },
        { "the owner's file", 1000, 1000, 0644, alice, true },
        { "the owner's file the group may write", 1000, 1000, 0464, alice, false },
        { "another user's file in a shared folder", 1001, 1001, 0644, alice, false },
        { "another user's file anyone may write", 1001, 1001, 0666, alice, true },
        { "a file the user's group may write", 1001, 20, 0664, alice, true },
        { "a file another group may write", 1001, 30, 0664, alice, false },
        { "a read-only file, for the superuser", 1001, 1001, 0444, UserIdentity { 0, { 0 } }, true },
    };
    for (const auto& c : cases)
    {
        struct stat file {};
        file.st_uid = c.owner;
        file.st_gid = c.group;
        // S_IFREG marks the made-up record as a regular file.
        file.st_mode = S_IFREG | c.mode;
        EXPECT_EQ (mayWrite (file, c.who), c.mayWrite) << c.what;
    }
}

TEST (OutputTarget, AProtectedFileOrFolderIsRefusedAsTheShellRefusesIt)
{
    ScratchFolder folder;
    writeBytes (folder.path ("take.wav"), "old");
    ASSERT_EQ (chmod (folder.path ("take.wav").c_str(), 0444), 0);
    struct stat file {};
    ASSERT_EQ (stat (folder.path ("take.wav").c_str(), &file), 0);
    // The owner identity takes the file's real uid, but uses 1000 when the test runs as root, so
    // the superuser rule never grants the write.
    const UserIdentity owner { file.st_uid == 0 ? 1000u : file.st_uid, { 12345 } };

    OutputTarget target;
    std::string error;
    ASSERT_TRUE (resolveOutputTarget (folder.path ("take.wav"), target, error));
    // checkMayWrite reports refusal in the same "cannot write <path>: Permission denied" form that
    // resolution errors use.
    EXPECT_FALSE (checkMayWrite (target, owner, error));
    EXPECT_EQ (error, "cannot write " + folder.path ("take.wav") + ": Permission denied");

    // A new file needs a folder the user may write.
    ASSERT_TRUE (resolveOutputTarget (folder.path ("new.wav"), target, error));
    const UserIdentity stranger { 54321, { 54321 } };
    EXPECT_FALSE (checkMayWrite (target, stranger, error));
    EXPECT_EQ (error, "cannot write " + folder.path ("new.wav") + ": Permission denied");
    EXPECT_TRUE (checkMayWrite (target, UserIdentity::current(), error)) << error;
    // None of the checks changes the existing file.
    EXPECT_EQ (readBytes (folder.path ("take.wav")), "old");
}

TEST (OutputTarget, AFileWithOtherHardLinksIsWrittenInPlaceSoEveryNameSeesTheNewAudio)
{
    ScratchFolder folder;
    // The old content is 100000 bytes. If the new WAV is shorter, an old tail left in place by an
    // in-place write would show in the byte comparison below.
    writeBytes (folder.path ("take.wav"), std::string (100000, 'o'));
    ASSERT_EQ (link (folder.path ("take.wav").c_str(), folder.path ("also.wav").c_str()), 0);
    ASSERT_EQ (chmod (folder.path ("take.wav").c_str(), 0640), 0);
    struct stat before {};
    ASSERT_EQ (stat (folder.path ("take.wav").c_str(), &before), 0);

    OutputTarget target;
    std::string error;
    ASSERT_TRUE (resolveOutputTarget (folder.path ("take.wav"), target, error));
    const auto tone = makeTone (2, 48000, 0.1, 440.0, 0.5);
    ASSERT_TRUE (writeWhole (target, tone, error)) << error;

    struct stat after {};
    ASSERT_EQ (stat (folder.path ("also.wav").c_str(), &after), 0);
    // The same inode, still with two links, shows the file was rewritten in place, not replaced by
    // a new file. Its mode stays 0640.
    EXPECT_EQ (after.st_ino, before.st_ino);
    EXPECT_EQ (after.st_nlink, 2u);
    EXPECT_EQ (after.st_mode & 07777, 0640u);
    EXPECT_EQ (readAudio (folder.path ("also.wav")).channels, tone.channels);
    EXPECT_EQ (readBytes (folder.path ("also.wav")), readBytes (folder.path ("take.wav")));
    EXPECT_EQ (folder.names(), juce::StringArray ({ "also.wav", "take.wav" }));
}

TEST (OutputTarget, AReplacedFileKeepsItsOwnerWhereTheSystemAllows)
{
    // Giving a file to another uid with chown needs the superuser, so the test is skipped
    // otherwise.
    if (geteuid() != 0)
        GTEST_SKIP() << "only the superuser may give a file to another user";
    ScratchFolder folder;
    const auto path = folder.path ("take.wav");
    writeBytes (path, "old");
    ASSERT_EQ (chown (path.c_str(), 65534, 65534), 0);
    OutputTarget target;
    std::string error;
    ASSERT_TRUE (resolveOutputTarget (path, target, error));
    ASSERT_TRUE (writeWhole (target, makeTone (1, 48000, 0.01, 440.0, 0.5), error)) << error;

    struct stat info {};
    ASSERT_EQ (stat (path.c_str(), &info), 0);
    EXPECT_EQ (info.st_uid, 65534u);
    EXPECT_EQ (info.st_gid, 65534u);
    // 0.01 s at 48000 Hz gives 480 frames.
    EXPECT_EQ (readAudio (path).numFrames(), 480u);
}

TEST (OutputTarget, ANameOfTheLongestLegalLengthIsWritten)
{
    ScratchFolder folder;
    // 251 characters plus ".wav" make 255, the usual limit for a single name.
    const auto path = folder.path (std::string (251, 'n') + ".wav");
    OutputTarget target;
    std::string error;
    ASSERT_TRUE (resolveOutputTarget (path, target, error));
    ASSERT_TRUE (writeWhole (target, makeTone (1, 48000, 0.01, 440.0, 0.5), error)) << error;
    EXPECT_EQ (readAudio (path).numFrames(), 480u);
    // One name after writing means no temporary file is left, even for a name this long.
    EXPECT_EQ (folder.names().size(), 1);
}

TEST (OutputTarget, APathOfTheLongestLegalLengthIsWritten)
{
    ScratchFolder folder;
    std::string path = folder.path ("");
    // Nested 200-character folders are added, each created and checked, until the path is within
    // 300 characters of PATH_MAX.
    while (path.size() < PATH_MAX - 300)
    {
        path += std::string (200, 'd');
        ASSERT_EQ (mkdir (path.c_str(), 0700), 0) << path.size();
        path += "/";
    }
    // The last name is padded so the whole path is PATH_MAX - 1 characters, leaving room for the
    // terminating NUL that PATH_MAX counts.
    path += std::string (PATH_MAX - 1 - path.size() - 4, 'n') + ".wav";
    ASSERT_EQ (path.size(), (size_t) PATH_MAX - 1);

    OutputTarget target;
    std::string error;
    ASSERT_TRUE (resolveOutputTarget (path, target, error)) << error;
    const auto tone = makeTone (1, 48000, 0.01, 440.0, 0.5);
    ASSERT_TRUE (writeWhole (target, tone, error)) << error;

    // The same bytes as at a short name (libsndfile itself opens no name this long).
    OutputTarget shortName;
    ASSERT_TRUE (resolveOutputTarget (folder.path ("short.wav"), shortName, error)) << error;
    ASSERT_TRUE (writeWhole (shortName, tone, error)) << error;
    EXPECT_EQ (readBytes (path), readBytes (folder.path ("short.wav")));
}

// The first pass moves the folder between write and finish, and the second removes it. finish must
// fail and name which of the two happened.
TEST (OutputTarget, AFolderMovedOrRemovedDuringTheRenderIsSaidAndAWholeRenderIsNamed)
{
    for (bool removed : { false, true })
    {
        ScratchFolder folder;
        ASSERT_EQ (mkdir (folder.path ("takes").c_str(), 0700), 0);
        const auto path = folder.path ("takes/take.wav");
        OutputTarget target;
        std::string error;
        ASSERT_TRUE (resolveOutputTarget (path, target, error)) << error;
        AudioFileWriter writer;
        ASSERT_TRUE (writer.open (target, 1, 48000.0, 4800, error)) << error;
        juce::AudioBuffer<float> block (1, 4800);
        block.clear();
        ASSERT_TRUE (writer.write (block, 4800, error)) << error;

        if (removed)
            juce::File (folder.path ("takes")).deleteRecursively (false);
        else
            ASSERT_EQ (rename (folder.path ("takes").c_str(), folder.path ("moved").c_str()), 0);
        EXPECT_FALSE (writer.finish (error));

        // Both messages begin with this sentence. A removed folder gives exactly this sentence,
        // since nothing remains to keep.
        const auto said = "cannot replace " + path + ": its folder was " + (removed ? "removed" : "moved") + " during the render";
        EXPECT_EQ (error.substr (0, said.size()), said);
        if (removed)
        {
            EXPECT_EQ (error, said);
            continue;
        }
        // For a moved folder, the message goes on to name the kept file. That file sits in the
        // folder's new place, with a name that begins with the target's name plus this suffix.
        const auto kept = "; the whole render is kept in " + folder.path ("moved/take.wav.kestrow-");
        ASSERT_EQ (error.substr (said.size(), kept.size()), kept);
        // The start index is said.size() plus the 30 characters of "; the whole render is kept in
        // ", so the substring runs to the end of error. It is the full kept path, and that file
        // must read back as 4800 frames.
        EXPECT_EQ (readAudio (error.substr (said.size() + kept.size() - folder.path ("moved/take.wav.kestrow-").size())).numFrames(),
                   4800u);
    }
}
