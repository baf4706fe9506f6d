// Signals that end the tool while it writes: no temporary file stays behind,
// and an output being replaced is left whole, old or new, with a message that
// says which. Each case runs in a child process of its own, and only that
// child is sent a signal.
#include "tools/render/AudioFile.h"
#include "tools/render/RenderSignals.h"

#include "tests/render/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace rendertest;

namespace
{
// Runs body in a child process whose standard error goes to errorPath, with
// every signal at its default action and no core file; the child ends when
// body returns.
pid_t startChild (const std::string& errorPath, const std::function<void()>& body)
{
    const pid_t child = fork();
    if (child == 0)
    {
        // Every signal as a freshly started tool meets it, whatever this process inherited.
        for (int s = 1; s <= SIGRTMAX; ++s)
            if (s != SIGKILL && s != SIGSTOP)
                std::signal (s, SIG_DFL);
        const rlimit noCore {};
        setrlimit (RLIMIT_CORE, &noCore);
        dup2 (open (errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDERR_FILENO);
        body();
        _exit (0);
    }
    return child;
}

// The signal that ended the child; 0 when it ended by itself.
int endingSignal (pid_t child)
{
    int status = 0;
    waitpid (child, &status, 0);
    return WIFSIGNALED (status) ? WTERMSIG (status) : 0;
}

// Opens a writer for target and writes frames of a tone, mono at 48 kHz.
void startWriting (AudioFileWriter& writer, const std::string& target, int frames)
{
    OutputTarget where;
    std::string error;
    juce::AudioBuffer<float> block (1, 65536);
    const auto tone = makeTone (1, 48000, 65536.0 / 48000.0, 440.0, 0.5);
    block.copyFrom (0, 0, tone.channels[0].data(), 65536);
    if (! resolveOutputTarget (target, where, error) || ! writer.open (where, 1, 48000.0, frames, error))
        _exit (10);
    for (int done = 0; done < frames; done += block.getNumSamples())
        if (! writer.write (block, std::min (block.getNumSamples(), frames - done), error))
            _exit (11);
}

// Whether the child still runs (it is not reaped here).
bool isRunning (pid_t child)
{
    siginfo_t info {};
    return waitid (P_PID, (id_t) child, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

std::string firstBytes (const std::string& path, size_t count)
{
    std::string bytes (count, '\0');
    const int descriptor = open (path.c_str(), O_RDONLY);
    const auto got = pread (descriptor, bytes.data(), count, 0);
    close (descriptor);
    return bytes.substr (0, (size_t) std::max<ssize_t> (0, got));
}
} // namespace

TEST (RenderSignals, EverySignalThatEndsTheToolRemovesItsTemporaryFileAndSaysSo)
{
    for (int signalNumber : { SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGXFSZ, SIGVTALRM,
                              SIGPROF, SIGRTMIN, SIGRTMAX })
    {
        ScratchFolder folder;
        const auto target = folder.path ("take.wav");
        writeBytes (target, "old");
        int ready[2];
        ASSERT_EQ (pipe (ready), 0);
        const pid_t child = startChild (folder.path ("stderr"), [&] {
            RenderSignals::install();
            AudioFileWriter writer;
            startWriting (writer, target, 48000);
            (void) ::write (ready[1], "!", 1);
            for (;;)
                pause();
        });
        char mark = 0;
        ASSERT_EQ (::read (ready[0], &mark, 1), 1) << signalNumber;
        close (ready[0]);
        close (ready[1]);
        kill (child, signalNumber);

        EXPECT_EQ (endingSignal (child), signalNumber);
        EXPECT_EQ (readBytes (target), "old") << signalNumber;
        EXPECT_EQ (folder.names(), juce::StringArray ({ "stderr", "take.wav" })) << signalNumber;
        const std::string name = sigabbrev_np (signalNumber) != nullptr ? std::string ("SIG") + sigabbrev_np (signalNumber)
                                                                        : "signal " + std::to_string (signalNumber);
        EXPECT_EQ (readBytes (folder.path ("stderr")),
                   "kestrow-render: stopped by " + name + ": " + target
                       + " was left as it was (the unfinished render was removed)\n");
    }
}

TEST (RenderSignals, ASignalWhileTheRenderIsCopiedIntoAHardLinkedFileWaitsUntilTheFileIsWhole)
{
    ScratchFolder folder;
    const auto target = folder.path ("take.wav");
    constexpr int frames = 16 << 20;  // 64 MB: the copy takes long enough to be interrupted
    writeBytes (target, "o");
    ASSERT_EQ (link (target.c_str(), folder.path ("also.wav").c_str()), 0);
    {
        AudioFileWriter writer;
        std::string error;
        startWriting (writer, folder.path ("reference.wav"), frames);
        ASSERT_TRUE (writer.finish (error)) << error;
    }

    // The signal is sent once the copy has begun; should the child have
    // finished before it landed (a loaded machine), the copy is tried again.
    int endedBy = 0;
    for (int attempt = 0; attempt < 5 && endedBy == 0; ++attempt)
    {
        writeBytes (target, std::string (1 << 20, 'o'));
        const pid_t child = startChild (folder.path ("stderr"), [&] {
            RenderSignals::install();
            AudioFileWriter writer;
            startWriting (writer, target, frames);
            std::string error;
            writer.finish (error);
        });
        while (firstBytes (target, 4) != "RIFF" && isRunning (child))
            ;
        kill (child, SIGTERM);
        endedBy = endingSignal (child);
    }

    EXPECT_EQ (endedBy, SIGTERM);
    const auto expected = readBytes (folder.path ("reference.wav"));
    EXPECT_TRUE (readBytes (target) == expected);
    EXPECT_TRUE (readBytes (folder.path ("also.wav")) == expected);
    EXPECT_EQ (folder.names(), juce::StringArray ({ "also.wav", "reference.wav", "stderr", "take.wav" }));
    EXPECT_EQ (readBytes (folder.path ("stderr")), "kestrow-render: stopped by SIGTERM, which came while the render was put "
                                                   "in place: " + target + " holds the whole new render\n");
}
