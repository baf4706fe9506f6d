// Renders of short generated files through the built bundle, in-process.

#include "tests/render/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace rendertest;

namespace
{
// Counts newline characters. Each diagnostic ends in one, so this is the number of warning lines.
int countLines (const std::string& text)
{
    return (int) std::count (text.begin(), text.end(), '\n');
}

// Runs the test from another working folder, and returns to the first at the end.
class WorkingFolder
{
public:
    // "." is opened as a directory descriptor before chdir. fchdir can then return even if the
    // folder entered is later removed, which the relative-names test relies on.
    explicit WorkingFolder (const std::string& folder) : before (open (".", O_RDONLY | O_DIRECTORY))
    {
        EXPECT_EQ (chdir (folder.c_str()), 0) << folder;
    }
    // A failure to return is reported through EXPECT rather than thrown, since this runs in a
    // destructor.
    ~WorkingFolder()
    {
        EXPECT_EQ (fchdir (before), 0);
        close (before);
    }

private:
    int before;
};
} // namespace

// Main input is mono or stereo, and the key is absent, mono or stereo. With Key Listen on, the
// output must follow the key when one is used, or else the input. The output keeps the input's
// channel count and frame count.
TEST (RenderBundle, EveryMainAndKeyLayoutIsKeyedByWhatItIsGiven)
{
    struct Case
    {
        int mainChannels;
        int keyChannels;
    };
    const Case cases[] = { { 1, 0 }, { 1, 1 }, { 1, 2 }, { 2, 0 }, { 2, 1 }, { 2, 2 } };

    for (const auto& c : cases)
    {
        ScratchFolder folder;
        const auto main = makeTone (c.mainChannels, 48000, 0.4, 200.0, 0.3, 1u);
        // jmax keeps at least one channel, because a key file is written even in the no-key cases,
        // where it is simply not passed.
        const auto key = makeTone (juce::jmax (1, c.keyChannels), 48000, 0.4, 1500.0, 0.6, 7u);
        ASSERT_TRUE (writeAudio (folder.path ("main.wav"), main));
        ASSERT_TRUE (writeAudio (folder.path ("key.wav"), key));

        // Key Listen puts the detector's signal on the output: the key file when one is given, else the input.
        auto settings = settingsFor (folder.path ("main.wav"), folder.path ("out.wav"), { { "listen", "on" } });
        if (c.keyChannels > 0)
        {
            settings.sidechain = folder.path ("key.wav");
            // A key file takes effect only with extKey on. The warning test shows that a key file
            // given alone is unused.
            settings.parameters.emplace_back ("extKey", "on");
        }
        const auto run = render (settings);
        ASSERT_TRUE (run.succeeded) << run.error;

        const auto out = readAudio (folder.path ("out.wav"));
        ASSERT_EQ (out.channels.size(), (size_t) c.mainChannels) << c.mainChannels << "/" << c.keyChannels;
        ASSERT_EQ (out.numFrames(), main.numFrames()) << c.mainChannels << "/" << c.keyChannels;
        const auto& expected = c.keyChannels > 0 ? key.channels[0] : main.channels[0];
        // The main and key tones are made with different arguments. A correlation above 0.8 with
        // the first channel of one of them shows which signal the detector heard.
        EXPECT_GT (correlation (out.channels[0], expected), 0.8) << "main " << c.mainChannels << ", key " << c.keyChannels;
        // No warnings are expected, since every key given here has extKey on and matches the
        // input's length.
        EXPECT_TRUE (run.diagnostics.empty()) << run.diagnostics;
    }
}

// The three stereo modes must give sample-identical results on a mono file. A second-channel
// reduction is set, so any mode that applied it would differ.
TEST (RenderBundle, AMonoInputIgnoresTheStereoMode)
{
    ScratchFolder folder;
    ASSERT_TRUE (writeAudio (folder.path ("mono.wav"), makeTone (1, 48000, 0.5, 200.0, 0.8)));

    std::vector<Audio> outputs;
    for (const char* mode : { "Stereo", "Dual L/R", "Mid/Side" })
    {
        const auto run = render (settingsFor (folder.path ("mono.wav"), folder.path ("out.wav"),
                                              { { "reduction", "70" }, { "reduction2", "10" }, { "stereo", mode } }));
        ASSERT_TRUE (run.succeeded) << run.error;
        outputs.push_back (readAudio (folder.path ("out.wav")));
    }
    ASSERT_EQ (outputs[0].channels.size(), 1u);
    EXPECT_EQ (outputs[1].channels, outputs[0].channels);
    EXPECT_EQ (outputs[2].channels, outputs[0].channels);
}

// Bypass must return the input exactly, with the same length and no shift, at each rate and block
// size. At 8000 Hz, 0.3 s is 2400 frames, less than a single 4096 block.
TEST (RenderBundle, BypassGivesTheInputBackWholeAndAligned)
{
    struct Case
    {
        int channels;
        int sampleRate;
        int blockSize;
    };
    for (const auto& c : { Case { 2, 44100, 512 }, Case { 1, 96000, 64 }, Case { 2, 8000, 4096 } })
    {
        ScratchFolder folder;
        const auto input = makeTone (c.channels, c.sampleRate, 0.3, 440.0, 0.5);
        ASSERT_TRUE (writeAudio (folder.path ("in.wav"), input));
        auto settings = settingsFor (folder.path ("in.wav"), folder.path ("out.wav"), { { "bypass", "on" } });
        settings.blockSize = c.blockSize;
        const auto run = render (settings);
        ASSERT_TRUE (run.succeeded) << run.error;

        const auto out = readAudio (folder.path ("out.wav"));
        EXPECT_EQ (out.sampleRate, c.sampleRate);
        // The whole channel vectors are compared, so a delay or an extra tail would fail as well
        // as a changed sample.
        EXPECT_EQ (out.channels, input.channels) << c.sampleRate << " Hz, block " << c.blockSize;
    }
}

TEST (RenderBundle, ACutInputRendersWhatItHoldsAndSaysSo)
{
    ScratchFolder folder;
    const auto path = folder.path ("cut.wav");
    ASSERT_TRUE (writeAudio (path, makeTone (2, 48000, 10.0, 300.0, 0.5), SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    // The file is cut after 27360 frames of 4 bytes each (stereo, 16-bit), starting 8 bytes after
    // the "data" tag, which is the tag and its size field. 27360 / 48000 = 0.57 s are held, so
    // 10.00 - 0.57 = 9.43 s are reported missing.
    ASSERT_EQ (truncate (path.c_str(), (off_t) (readBytes (path).find ("data") + 8 + 4 * 27360)), 0);

    const auto run = render (settingsFor (path, folder.path ("out.wav")));
    ASSERT_TRUE (run.succeeded) << run.error;
    EXPECT_EQ (readAudio (folder.path ("out.wav")).numFrames(), 27360u);
    EXPECT_EQ (run.diagnostics, "kestrow-render: warning: " + path
                                    + " is truncated: its header claims 10.00 s but it holds 0.57 s (9.43 s missing); "
                                      "rendering what it holds\n");
    EXPECT_NE (run.report.find ("rendered 0.57 s of audio"), std::string::npos) << run.report;
}

// For VOC the warning takes a different form. It gives no claimed length, only libsndfile's
// finding and the held seconds formatted to two decimals.
TEST (RenderBundle, ACutInputOfAFormatOnlyLibsndfileMeasuresSaysSo)
{
    ScratchFolder folder;
    const auto path = folder.path ("cut.voc");
    ASSERT_TRUE (writeAudio (path, makeTone (1, 48000, 1.0, 300.0, 0.5), SF_FORMAT_VOC | SF_FORMAT_PCM_16));
    cutInHalf (path);

    const auto run = render (settingsFor (path, folder.path ("out.wav")));
    ASSERT_TRUE (run.succeeded) << run.error;
    const auto held = (double) readAudio (folder.path ("out.wav")).numFrames() / 48000.0;
    // About half of the 1.0 s tone survives the cut, within 10 ms.
    EXPECT_NEAR (held, 0.5, 0.01);
    EXPECT_EQ (run.diagnostics, "kestrow-render: warning: " + path
                                    + " is truncated: libsndfile finds it shorter than its header states; rendering the "
                                    + juce::String (held, 2).toStdString() + " s it holds\n");
}

TEST (RenderBundle, AnInputWithAnOpenLengthIsRenderedToItsEnd)
{
    ScratchFolder folder;
    const auto path = folder.path ("piped.wav");
    ASSERT_TRUE (writeAudio (path, makeTone (2, 48000, 0.75, 300.0, 0.5), SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    // All length fields are set to 0xffffffff, so the header gives no usable length. The data must
    // be read until it ends.
    setWavLengthFields (path, 0xffffffffu);

    const auto run = render (settingsFor (path, folder.path ("out.wav")));
    ASSERT_TRUE (run.succeeded) << run.error;
    // 0.75 s at 48000 Hz is 36000 frames. No warning is expected, unlike for a cut file.
    EXPECT_EQ (readAudio (folder.path ("out.wav")).numFrames(), 36000u);
    EXPECT_TRUE (run.diagnostics.empty()) << run.diagnostics;
    EXPECT_NE (run.report.find ("rendered 0.75 s of audio"), std::string::npos) << run.report;
}

// Four problems that do not stop a render must each give exactly one line, starting with the
// tool's warning prefix.
TEST (RenderBundle, EachQuietProblemGetsOneWarningLine)
{
    struct Case
    {
        const char* what;
        double keySeconds;  // 0: no key file
        std::vector<std::pair<juce::String, juce::String>> parameters;
        std::string warning;
    };
    const Case cases[] = {
        { "a key file without the external key", 0.5, {}, "is not used while the external key is off (add --set extKey=On)" },
        { "the external key without a key file", 0.0, { { "extKey", "on" } },
          "extKey is on but no --sidechain file is given: the compressor is keyed by silence" },
        { "a key shorter than the input", 0.2, { { "extKey", "on" } },
          "ends at 0.20 s, before the input (0.50 s): the rest is keyed by silence" },
        { "an output above full scale", 0.0, { { "gain", "100" }, { "reduction", "0" } },
          ": it clips if converted to a fixed-point format (lower gain or mix)" },
    };
    for (const auto& c : cases)
    {
        ScratchFolder folder;
        ASSERT_TRUE (writeAudio (folder.path ("in.wav"), makeTone (2, 48000, 0.5, 300.0, 0.1)));
        auto settings = settingsFor (folder.path ("in.wav"), folder.path ("out.wav"), c.parameters);
        // The key file is written only when keySeconds is above 0. The 0.2 s key is shorter than
        // the 0.5 s input.
        if (c.keySeconds > 0.0)
        {
            ASSERT_TRUE (writeAudio (folder.path ("key.wav"), makeTone (1, 48000, c.keySeconds, 900.0, 0.5)));
            settings.sidechain = folder.path ("key.wav");
        }
        const auto run = render (settings);
        ASSERT_TRUE (run.succeeded) << c.what << ": " << run.error;
        EXPECT_EQ (countLines (run.diagnostics), 1) << c.what << ": " << run.diagnostics;
        // rfind with position 0 returning 0 is a starts-with test.
        EXPECT_EQ (run.diagnostics.rfind ("kestrow-render: warning: ", 0), 0u) << c.what;
        EXPECT_NE (run.diagnostics.find (c.warning), std::string::npos) << c.what << ": " << run.diagnostics;
    }
}

// A 44100 Hz key with a 48000 Hz input is refused with both rates named. The folder still holds
// only the two inputs, so nothing was written.
TEST (RenderBundle, AKeyAtAnotherRateIsAnErrorNamingBothRates)
{
    ScratchFolder folder;
    ASSERT_TRUE (writeAudio (folder.path ("in.wav"), makeTone (2, 48000, 0.2, 300.0, 0.5)));
    ASSERT_TRUE (writeAudio (folder.path ("key.wav"), makeTone (1, 44100, 0.2, 300.0, 0.5)));
    auto settings = settingsFor (folder.path ("in.wav"), folder.path ("out.wav"), { { "extKey", "on" } });
    settings.sidechain = folder.path ("key.wav");

    const auto run = render (settings);
    EXPECT_FALSE (run.succeeded);
    EXPECT_EQ (run.error.toStdString(), "the key file " + folder.path ("key.wav") + " is at 44100 Hz but the input is at 48000 Hz; "
                                                                      "give both at one rate");
    EXPECT_EQ (folder.names(), juce::StringArray ({ "in.wav", "key.wav" }));
}

// Three outputs are refused: a name not ending in .wav, the input itself, and a symlink to the
// input, which must be caught through its target. The folder keeps only its first two names, so no
// output or leftover file appears.
TEST (RenderBundle, RefusesOutputsItWouldGetWrong)
{
    ScratchFolder folder;
    ASSERT_TRUE (writeAudio (folder.path ("in.wav"), makeTone (1, 48000, 0.1, 300.0, 0.5)));
    // The link's target is relative, so it resolves to in.wav inside the scratch folder.
    ASSERT_EQ (symlink ("in.wav", folder.path ("alias.wav").c_str()), 0);
    struct Case
    {
        std::string output;
        std::string error;
    };
    const Case cases[] = {
        { folder.path ("out.flac"), "cannot write " + folder.path ("out.flac") + ": only WAV output is written (give a name ending in .wav)" },
        { folder.path ("in.wav"), "the output would overwrite an input file: " + folder.path ("in.wav") },
        { folder.path ("alias.wav"), "the output would overwrite an input file: " + folder.path ("alias.wav") },
    };
    for (const auto& c : cases)
    {
        const auto run = render (settingsFor (folder.path ("in.wav"), c.output));
        EXPECT_FALSE (run.succeeded) << c.output;
        EXPECT_EQ (run.error.toStdString(), c.error);
    }
    EXPECT_EQ (folder.names(), juce::StringArray ({ "alias.wav", "in.wav" }));
}

// Rendering into a FIFO must give the same bytes as rendering into a file. A FIFO cannot seek, so
// the header written first must already be final. lstat then confirms the FIFO was written in
// place and not replaced.
TEST (RenderBundle, AFifoGetsTheSameWavAFileWouldHold)
{
    ScratchFolder folder;
    ASSERT_TRUE (writeAudio (folder.path ("in.wav"), makeTone (2, 48000, 0.3, 300.0, 0.5)));
    const auto fifo = folder.path ("fifo");
    ASSERT_EQ (mkfifo (fifo.c_str(), 0600), 0);

    std::string received;
    // A reader thread is needed because opening a FIFO for writing blocks until its read end is
    // opened.
    std::thread reader ([&] { received = readBytes (fifo); });
    const auto streamed = render (settingsFor (folder.path ("in.wav"), fifo, { { "reduction", "60" } }));
    reader.join();
    ASSERT_TRUE (streamed.succeeded) << streamed.error;

    const auto filed = render (settingsFor (folder.path ("in.wav"), folder.path ("out.wav"), { { "reduction", "60" } }));
    ASSERT_TRUE (filed.succeeded) << filed.error;
    EXPECT_EQ (received, readBytes (folder.path ("out.wav")));

    struct stat info {};
    ASSERT_EQ (lstat (fifo.c_str(), &info), 0);
    EXPECT_TRUE (S_ISFIFO (info.st_mode));
}

// Damaged or cut FLAC and Ogg inputs stop decoding early, and the render must fail. The existing
// out.wav must still hold "old", and no other file may appear in the folder.
TEST (RenderBundle, AnInputThatStopsBeforeItsEndFailsAndLeavesTheOldOutput)
{
    struct Case
    {
        const char* name;
        int format;
        // The damage step is a plain function pointer, so cutInHalf and the captureless lambdas
        // can both be stored.
        void (*damage) (const std::string&);
    };
    const Case cases[] = {
        { "damaged.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, [] (const std::string& p) { damageTheMiddle (p, 2000); } },
        { "cut.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, cutInHalf },
        { "damaged.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, [] (const std::string& p) { damageTheMiddle (p, 2000); } },
        { "cut.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, cutInHalf },
    };
    for (const auto& c : cases)
    {
        ScratchFolder folder;
        const auto input = folder.path (c.name);
        ASSERT_TRUE (writeAudio (input, makeTone (2, 48000, 3.0, 300.0, 0.5), c.format));
        c.damage (input);
        writeBytes (folder.path ("out.wav"), "old");

        const auto run = render (settingsFor (input, folder.path ("out.wav")));
        EXPECT_FALSE (run.succeeded) << c.name;
        EXPECT_EQ (run.error.toStdString().rfind ("cannot read " + input + ": decoding stopped at ", 0), 0u) << run.error;
        EXPECT_EQ (readBytes (folder.path ("out.wav")), "old") << c.name;
        EXPECT_EQ (folder.names(), juce::StringArray ({ c.name, "out.wav" })) << c.name;
    }
}

// Into a FIFO the bytes already sent cannot be taken back, so the failure shows only in the
// result. The decode stop of the cut 3.0 s file is reported at a time beginning with 1.
TEST (RenderBundle, AStreamOfAnInputThatStopsBeforeItsEndFails)
{
    ScratchFolder folder;
    const auto input = folder.path ("cut.flac");
    ASSERT_TRUE (writeAudio (input, makeTone (2, 48000, 3.0, 300.0, 0.5), SF_FORMAT_FLAC | SF_FORMAT_PCM_16));
    cutInHalf (input);
    const auto fifo = folder.path ("fifo");
    ASSERT_EQ (mkfifo (fifo.c_str(), 0600), 0);

    std::string received;
    // The reader only unblocks the render's open. What it receives is not checked.
    std::thread reader ([&] { received = readBytes (fifo); });
    const auto run = render (settingsFor (input, fifo));
    reader.join();
    EXPECT_FALSE (run.succeeded);
    EXPECT_EQ (run.error.toStdString().rfind ("cannot read " + input + ": decoding stopped at 1.", 0), 0u) << run.error;
}

// Both the input and the output are FIFOs. A WAV whose header states its length can be streamed
// through, and it must give the same bytes as a render between files.
TEST (RenderBundle, AStreamWhoseHeaderStatesItsLengthIsStreamedOnAsAFileWouldBe)
{
    ScratchFolder folder;
    ASSERT_TRUE (writeAudio (folder.path ("in.wav"), makeTone (2, 48000, 0.3, 300.0, 0.5)));
    const auto input = folder.path ("in-fifo");
    const auto output = folder.path ("out-fifo");
    ASSERT_EQ (mkfifo (input.c_str(), 0600), 0);
    ASSERT_EQ (mkfifo (output.c_str(), 0600), 0);

    std::string received;
    // One thread feeds the input FIFO and another drains the output FIFO. Each of their opens
    // blocks until the render opens the matching end.
    std::thread producer ([&] { writeBytes (input, readBytes (folder.path ("in.wav"))); });
    std::thread reader ([&] { received = readBytes (output); });
    const auto streamed = render (settingsFor (input, output));
    producer.join();
    reader.join();
    ASSERT_TRUE (streamed.succeeded) << streamed.error;

    const auto filed = render (settingsFor (folder.path ("in.wav"), folder.path ("out.wav")));
    ASSERT_TRUE (filed.succeeded) << filed.error;
    EXPECT_EQ (received, readBytes (folder.path ("out.wav")));
}

// A cut Ogg file's length is known only by decoding to its end, so streaming it is refused. No
// reader is started here, so the refusal must come before the FIFO is opened for writing, which
// would block.
TEST (RenderBundle, AnInputOfUnmeasurableLengthIsNotStreamed)
{
    ScratchFolder folder;
    const auto input = folder.path ("cut.ogg");
    ASSERT_TRUE (writeAudio (input, makeTone (2, 48000, 3.0, 300.0, 0.5), SF_FORMAT_OGG | SF_FORMAT_VORBIS));
    cutInHalf (input);
    const auto fifo = folder.path ("fifo");
    ASSERT_EQ (mkfifo (fifo.c_str(), 0600), 0);

    const auto run = render (settingsFor (input, fifo));
    EXPECT_FALSE (run.succeeded);
    EXPECT_EQ (run.error.toStdString(), "cannot stream to " + fifo + " an input whose length is only known at its end; write a file instead");
}

TEST (RenderBundle, OnlyTheRatesThePluginIsMadeForAreRendered)
{
    struct Case
    {
        int rate;
        bool rendered;
    };
    for (const auto& c : { Case { 1, false }, Case { 7999, false }, Case { 8000, true }, Case { 384000, true },
                           Case { 384001, false }, Case { 100000000, false } })
    {
        ScratchFolder folder;
        const auto input = folder.path ("in.wav");
        ASSERT_TRUE (writeAudio (input, makeTone (2, 44100, 0.05, 300.0, 0.5)));
        auto bytes = readBytes (input);
        // The rate field at byte 24 of the WAV header is overwritten while the samples stay as
        // written at 44100. Both sides of each limit are tried: 7999 and 8000, 384000 and 384001.
        putLittleEndian32 (bytes, 24, (std::uint32_t) c.rate);
        writeBytes (input, bytes);
        writeBytes (folder.path ("out.wav"), "old");

        const auto run = render (settingsFor (input, folder.path ("out.wav")));
        EXPECT_EQ (run.succeeded, c.rendered) << c.rate << ": " << run.error;
        if (! c.rendered)
        {
            EXPECT_EQ (run.error.toStdString(), input + " is at " + std::to_string (c.rate) + " Hz; the plug-in renders 8000 to 384000 Hz");
            // A refused rate leaves the old output untouched.
            EXPECT_EQ (readBytes (folder.path ("out.wav")), "old");
        }
    }
}

// The data chunk size is set below what follows it. One second of stereo 16-bit at 48000 Hz is
// 192000 bytes. A stated 4000 bytes renders 1000 frames. A stated 0 bytes is an error.
TEST (RenderBundle, ADataChunkNamingFewerBytesThanFollowItIsSaidAndNoFramesIsAnError)
{
    struct Case
    {
        std::uint32_t stated;
        bool rendered;
    };
    for (const auto& c : { Case { 0, false }, Case { 4000, true } })
    {
        ScratchFolder folder;
        const auto input = folder.path ("crashed.wav");
        ASSERT_TRUE (writeAudio (input, makeTone (2, 48000, 1.0, 300.0, 0.5), SF_FORMAT_WAV | SF_FORMAT_PCM_16));
        setWavDataSize (input, c.stated);
        writeBytes (folder.path ("out.wav"), "old");

        const auto run = render (settingsFor (input, folder.path ("out.wav")));
        // The warning is expected in both cases, so it is given before the zero-frame check fails
        // the render.
        EXPECT_EQ (run.diagnostics, "kestrow-render: warning: " + input + ": its data chunk says " + std::to_string (c.stated)
                                        + " bytes but " + std::to_string (192000 - c.stated)
                                        + " bytes follow it (its header was never finished); only the bytes it says are read\n");
        EXPECT_EQ (run.succeeded, c.rendered) << run.error;
        if (c.rendered)
            EXPECT_EQ (readAudio (folder.path ("out.wav")).numFrames(), c.stated / 4);
        else
        {
            EXPECT_EQ (run.error.toStdString(), input + " holds no audio frames");
            EXPECT_EQ (readBytes (folder.path ("out.wav")), "old");
        }
    }
}

// outputDescriptorProblem is set directly, as descriptorProblem would report it. The test signal
// means no input file is needed.
TEST (RenderBundle, StandardOutputThatCannotTakeAudioIsRefusedBeforeAnythingRuns)
{
    for (const char* problem : { "it is closed", "it is a terminal" })
    {
        auto settings = settingsFor ({}, "-");
        settings.testSignal = true;
        settings.outputDescriptorProblem = problem;
        const auto run = render (settings);
        EXPECT_FALSE (run.succeeded);
        EXPECT_EQ (run.error, juce::String ("cannot write audio to standard output: ") + problem
                                  + "; redirect it to a file or a program, or give --out FILE");
    }
}

TEST (RenderBundle, StandardOutputIsCheckedForBeingClosedOrATerminal)
{
    int pipeEnds[2];
    ASSERT_EQ (pipe (pipeEnds), 0);
    // The write end of an open pipe raises no problem.
    EXPECT_EQ (descriptorProblem (pipeEnds[1]), "");
    close (pipeEnds[0]);
    close (pipeEnds[1]);
    // Once both ends are closed, the same descriptor number reads as closed.
    EXPECT_EQ (descriptorProblem (pipeEnds[1]), "it is closed");

    const int terminal = posix_openpt (O_RDWR | O_NOCTTY);
    // Where no pseudo-terminal can be opened, the terminal case is skipped rather than failed.
    if (terminal < 0)
        GTEST_SKIP() << "no pseudo-terminal here";
    EXPECT_EQ (descriptorProblem (terminal), "it is a terminal");
    close (terminal);
}

TEST (RenderBundle, NamesAreKeptAsTheirBytes)
{
    ScratchFolder folder;
    const auto input = folder.path ("caf\xe9.wav");
    // The output name is 250 copies of one non-ASCII byte plus ".wav", 254 bytes in all. Both
    // names must be used as their bytes: reading them back works, and the folder holds exactly two
    // entries.
    const auto output = folder.path (std::string (250, '\xe9') + ".wav");
    ASSERT_TRUE (writeAudio (input, makeTone (2, 48000, 0.1, 300.0, 0.5)));
    const auto run = render (settingsFor (input, output, { { "bypass", "On" } }));
    ASSERT_TRUE (run.succeeded) << run.error;
    EXPECT_EQ (readAudio (output).channels, readAudio (input).channels);
    EXPECT_EQ (folder.names().size(), 2);
}

// With no input and no --test-signal, an existing output is refused and keeps "old". With
// testSignal set, the built-in signal is written over it.
TEST (RenderBundle, TheBuiltInSignalReplacesAFileOnlyWhenAskedForByName)
{
    ScratchFolder folder;
    const auto output = folder.path ("demo.wav");
    writeBytes (output, "old");
    const auto refused = render (settingsFor ({}, output));
    EXPECT_FALSE (refused.succeeded);
    EXPECT_EQ (refused.error.toStdString(), output + " exists: give an input file to render, or --test-signal to render the built-in "
                                       "test signal over it");
    EXPECT_EQ (readBytes (output), "old");

    auto settings = settingsFor ({}, output);
    settings.testSignal = true;
    const auto run = render (settings);
    ASSERT_TRUE (run.succeeded) << run.error;
    EXPECT_EQ (readAudio (output).numFrames(), 288000u);
}

TEST (RenderBundle, EachSurprisingInputOrSettingGetsAWarning)
{
    struct Case
    {
        const char* what;
        int channels;
        std::vector<std::pair<juce::String, juce::String>> parameters;
        std::vector<std::string> warnings;
    };
    // Second-channel settings in Stereo mode warn once each, while Dual L/R uses them and stays
    // quiet. On a mono input the warning names the input. reduction and mix below 1 warn that the
    // value is percent, while gain 1 and huHfGain 0.5 do not. The leading space in " 0.25" is
    // dropped in the message.
    const Case cases[] = {
        { "second-channel settings in Stereo mode", 2, { { "reduction2", "60" }, { "gain2", "40" }, { "mode2", "Limit" } },
          { "reduction2 has no effect in Stereo mode (it sets the second channel in the other stereo modes)",
            "gain2 has no effect in Stereo mode (it sets the second channel in the other stereo modes)",
            "mode2 has no effect in Stereo mode (it sets the second channel in the other stereo modes)" } },
        { "second-channel settings in Dual L/R", 2, { { "stereo", "Dual L/R" }, { "reduction2", "60" } }, {} },
        { "second-channel settings on a mono input", 1, { { "stereo", "Mid/Side" }, { "gain2", "40" } },
          { "gain2 has no effect on a mono input" } },
        { "a fraction of a percent", 2, { { "reduction", "0.6" }, { "mix", " 0.25" }, { "gain", "1" }, { "huHfGain", "0.5" } },
          { "reduction=0.6 reads as 0.6 %: reduction is set in percent (for 60 %, give 60)",
            "mix=0.25 reads as 0.25 %: mix is set in percent (for 25 %, give 25)" } },
        { "non-finite samples", 2, {}, { "in.wav holds 3 samples that are no finite number (NaN or infinity), the first at 0.10 s" } },
        { "samples too large", 2, {},
          { "in.wav holds 2 samples of magnitude 10000 or more, which the plug-in takes as silence, the first at 0.20 s" } },
    };
    for (const auto& c : cases)
    {
        ScratchFolder folder;
        auto tone = makeTone (c.channels, 48000, 0.5, 300.0, 0.1);
        // Damage is chosen by the warning text. Sample 4800 at 48000 Hz is 0.10 s, the first of
        // three non-finite samples, at 4800, 9600 and 9601.
        if (c.warnings.size() == 1 && c.warnings[0].find ("finite") != std::string::npos)
        {
            tone.channels[0][4800] = std::numeric_limits<float>::quiet_NaN();
            tone.channels[1][9600] = std::numeric_limits<float>::infinity();
            tone.channels[0][9601] = -std::numeric_limits<float>::infinity();
        }
        if (c.warnings.size() == 1 && c.warnings[0].find ("magnitude") != std::string::npos)
        {
            // -10000 at sample 9600 (0.20 s) counts, so the bound is a magnitude of 10000 or more.
            // The 3e5 at 12000 makes two.
            tone.channels[1][9600] = -10000.0f;
            tone.channels[0][12000] = 3.0e5f;
        }
        ASSERT_TRUE (writeAudio (folder.path ("in.wav"), tone));
        const auto run = render (settingsFor (folder.path ("in.wav"), folder.path ("out.wav"), c.parameters));
        ASSERT_TRUE (run.succeeded) << c.what << ": " << run.error;
        std::string expected;
        for (const auto& warning : c.warnings)
            expected += "kestrow-render: warning: " + (warning.rfind ("in.wav", 0) == 0 ? folder.path ("") : "") + warning + "\n";
        EXPECT_EQ (run.diagnostics, expected) << c.what;
    }
}

// The reported time must be at least half the wall time of the whole call, minus 10 ms, so loading
// and preparing the plug-in are counted in it.
TEST (RenderBundle, TheSummaryCountsLoadingAndPreparingThePlugin)
{
    ScratchFolder folder;
    ASSERT_TRUE (writeAudio (folder.path ("in.wav"), makeTone (2, 48000, 0.05, 300.0, 0.5)));
    const auto started = std::chrono::steady_clock::now();
    const auto run = render (settingsFor (folder.path ("in.wav"), folder.path ("out.wav")));
    const double wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    ASSERT_TRUE (run.succeeded) << run.error;

    // "rendered 0.05 s of audio in X s (...)": X is nearly all of the call, most of it loading.
    const auto at = run.report.find ("of audio in ");
    ASSERT_NE (at, std::string::npos) << run.report;
    // 12 is the length of "of audio in ", so strtod starts at the number.
    const double summarised = std::strtod (run.report.c_str() + at + 12, nullptr);
    EXPECT_GE (summarised, 0.5 * wall - 0.01) << run.report << "the call took " << wall << " s";
}

// Relative names resolve against the working folder. After that folder is removed, a relative
// input or output is refused with its name in the message. Nothing is written in the scratch
// folder or beside the bundle.
TEST (RenderBundle, RelativeNamesMeanTheWorkingFolderAndAreRefusedWhenItIsGone)
{
    ScratchFolder folder;
    ASSERT_TRUE (writeAudio (folder.path ("in.wav"), makeTone (2, 48000, 0.1, 300.0, 0.5)));
    const auto besideTheBundle = vst3host::builtBundle().getParentDirectory().getChildFile ("out.wav");
    {
        WorkingFolder moved (folder.path (""));
        const auto run = render (settingsFor ("in.wav", "out.wav"));
        ASSERT_TRUE (run.succeeded) << run.error;
        EXPECT_EQ (readAudio (folder.path ("out.wav")).numFrames(), 4800u);
        // out.wav is removed so the later checks can expect in.wav alone.
        ASSERT_EQ (unlink (folder.path ("out.wav").c_str()), 0);
    }

    ASSERT_EQ (mkdir (folder.path ("gone").c_str(), 0700), 0);
    WorkingFolder moved (folder.path ("gone"));
    // The folder is removed while it is the working folder. WorkingFolder's saved descriptor still
    // lets its destructor return to the earlier one.
    ASSERT_EQ (rmdir (folder.path ("gone").c_str()), 0);
    struct Case
    {
        std::string input;
        std::string output;
        std::string relative;
    };
    const Case cases[] = {
        { folder.path ("in.wav"), "out.wav", "out.wav" },
        { "in.wav", folder.path ("out.wav"), "in.wav" },
    };
    for (const auto& c : cases)
    {
        const auto run = render (settingsFor (c.input, c.output));
        EXPECT_FALSE (run.succeeded) << c.relative;
        // The message carries the system's text for a missing folder between parentheses.
        EXPECT_EQ (run.error.toStdString(), "cannot find " + c.relative + ": the working folder cannot be read (No such file "
                                            "or directory); run from a folder that exists, or give the full path");
        EXPECT_EQ (folder.names(), juce::StringArray ({ "in.wav" }));
        EXPECT_FALSE (besideTheBundle.exists());
    }
}
