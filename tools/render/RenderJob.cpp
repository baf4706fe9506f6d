// One render: inputs and output checked and opened, the parameters resolved and
// set, the blocks run through the bundle, and the warnings and levels reported.

#include "tools/render/RenderJob.h"

#include "engine/SampleMath.h"
#include "host/Vst3Host.h"
#include "processor/ParameterIds.h"
#include "tools/render/AudioFile.h"
#include "tools/render/ParameterTable.h"
#include "tools/render/RenderProgress.h"
#include "tools/render/RenderSignals.h"
#include "tools/render/TestSignal.h"

#include <cmath>
#include <fcntl.h>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
namespace ids = parameterids;

// Rate at which the built-in test signal is made and reported; file inputs report their own rate
// instead.
constexpr double defaultSampleRate = 48000.0;

juce::String seconds (double value)
{
    // Two decimals and a unit, e.g. 1.5 becomes "1.50 s".
    return juce::String (value, 2) + " s";
}

juce::String decibels (double value)
{
    // Only positive levels get an explicit "+", because negative ones already carry their sign;
    // e.g. 0.3 gives "+0.3 dBFS" and 0.0 gives "0.0 dBFS".
    return (value > 0.0 ? "+" : "") + juce::String (value, 1) + " dBFS";
}

double toDb (double gain)
{
    // Gains at or below 1e-10, including silence, are floored at -200 dB so log10 never sees zero;
    // e.g. 0.5 gives about -6.0 dB.
    return gain > 1.0e-10 ? 20.0 * std::log10 (gain) : -200.0;
}

void warn (std::ostream& diagnostics, const juce::String& text)
{
    diagnostics << "kestrow-render: warning: " << text << std::endl;
}

// The main signal: a file read block by block, or the built-in test signal.
class InputSignal
{
public:
    // With an empty path this uses the test signal instead of a file, and that choice is kept in
    // fromFile for every later query.
    bool open (const std::string& path, std::string& error)
    {
        fromFile = ! path.empty();
        if (fromFile)
            return reader.open (path, error);
        testSignal = makeTestSignal (defaultSampleRate);
        return true;
    }

    // Each query forwards to the reader for a file. For the test signal, expected and actual frame
    // counts are the buffer length, and a claimed length of zero marks it as never truncated.
    int numChannels() const { return fromFile ? reader.numChannels() : testSignal.getNumChannels(); }
    double sampleRate() const { return fromFile ? reader.sampleRate() : defaultSampleRate; }
    std::int64_t numFrames() const { return fromFile ? reader.numFrames() : testSignal.getNumSamples(); }
    std::int64_t expectedFrames() const { return fromFile ? reader.expectedFrames() : testSignal.getNumSamples(); }
    double claimedSeconds() const { return fromFile ? reader.claimedSeconds() : 0.0; }
    bool libraryFoundItTruncated() const { return fromFile && reader.libraryFoundItTruncated(); }
    std::int64_t statedDataBytes() const { return fromFile ? reader.statedDataBytes() : 0; }
    std::int64_t followingDataBytes() const { return fromFile ? reader.followingDataBytes() : 0; }

    // The only query that is not const, because for a file the reader may have to inspect the
    // stream to answer.
    bool streamGoesOnPastItsData() { return fromFile && reader.streamGoesOnPastItsData(); }

    // After the last frames: false with the reason when decoding stopped early.
    bool endedWhole (std::string& error) const { return ! fromFile || reader.endedWhole (error); }

    // Returns the number of frames written at firstChannel onward; a result below numFrames means
    // the signal has ended.
    int read (juce::AudioBuffer<float>& block, int firstChannel, int numFrames)
    {
        if (fromFile)
            return reader.read (block, firstChannel, numFrames);

        // Clamps to what is left of the test signal; e.g. with 1000 samples, position 900 and 512
        // requested, count is 100.
        const int count = juce::jlimit (0, numFrames, testSignal.getNumSamples() - (int) position);
        for (int c = 0; c < testSignal.getNumChannels(); ++c)
        {
            // The copy is skipped once nothing is left, but the clear below still runs, so past
            // the end the whole request becomes silence.
            if (count > 0)
                block.copyFrom (firstChannel + c, 0, testSignal, c, (int) position, count);
            // Zeroes the frames after count so a short last block never keeps stale samples.
            block.clear (firstChannel + c, count, numFrames - count);
        }
        position += count;
        return count;
    }

private:
    // Set by open and picks the source for every query and read.
    bool fromFile = false;
    AudioFileReader reader;
    juce::AudioBuffer<float> testSignal;
    // Frames of the test signal already handed out; only used when fromFile is false.
    std::int64_t position = 0;
};

// Builds a display name from the path's bytes for messages.
juce::String named (const std::string& path)
{
    return juce::String (path);
}

// The channel count and rate the plug-in takes.
bool checkLayout (const std::string& what, const InputSignal& signal, juce::String& error)
{
    // The error string must arrive empty, because the result is judged by whether a message was
    // set. Channel counts above two are refused, as are rates outside
    // lowestSampleRate..highestSampleRate; the negated comparison also catches a NaN rate.
    if (signal.numChannels() < 1 || signal.numChannels() > 2)
        error = named (what) + " has " + juce::String (signal.numChannels()) + " channels; only mono and stereo are supported";
    else if (! (signal.sampleRate() >= lowestSampleRate && signal.sampleRate() <= highestSampleRate))
        error = named (what) + " is at " + juce::String ((std::int64_t) signal.sampleRate()) + " Hz; the plug-in renders "
                + juce::String ((int) lowestSampleRate) + " to " + juce::String ((int) highestSampleRate) + " Hz";
    // True only when neither check set a message.
    return error.isEmpty();
}

// Held length is frames over rate; e.g. 96000 frames at 48000 Hz hold 2.00 s.
void warnIfTruncated (std::ostream& diagnostics, const std::string& what, const InputSignal& signal)
{
    const double claimed = signal.claimedSeconds();
    const double held = (double) signal.numFrames() / signal.sampleRate();
    // With no claimed length to compare, libsndfile's own truncation finding is reported instead,
    // with only the held length.
    if (claimed <= 0.0 && signal.libraryFoundItTruncated())
        warn (diagnostics, named (what) + " is truncated: libsndfile finds it shorter than its header states; rendering the "
                               + seconds (held) + " it holds");
    // A claimed length above zero means the header promised more than was found, and the missing
    // seconds are reported.
    if (claimed <= 0.0)
        return;
    warn (diagnostics, named (what) + " is truncated: its header claims " + seconds (claimed) + " but it holds " + seconds (held)
                           + " (" + seconds (claimed - held) + " missing); rendering what it holds");
}

void warnIfDataIsUnclaimed (std::ostream& diagnostics, const std::string& what, const InputSignal& signal)
{
    // Zero or a negative count means nothing follows the data chunk, so no warning is given.
    if (signal.followingDataBytes() <= 0)
        return;
    warn (diagnostics, named (what) + ": its data chunk says " + juce::String (signal.statedDataBytes()) + " bytes but "
                           + juce::String (signal.followingDataBytes())
                           + " bytes follow it (its header was never finished); only the bytes it says are read");
}

// The stream's counterpart of warnIfDataIsUnclaimed, known once it has been read.
void warnIfTheStreamGoesOn (std::ostream& diagnostics, const std::string& what, InputSignal& signal)
{
    if (signal.streamGoesOnPastItsData())
        warn (diagnostics, named (what) + ": its data chunk says " + juce::String (signal.statedDataBytes())
                               + " bytes but more bytes follow it on the stream (its header was never finished); only the "
                                 "bytes it says were read");
}

// "IN holds 3 samples that ..., the first at 0.10 s", for samples of one kind.
void warnIfAny (std::ostream& diagnostics, const std::string& what, const CountedSamples& samples,
                const juce::String& which, double sampleRate)
{
    // Nothing is said when no sample of this kind was seen.
    if (samples.count == 0)
        return;
    // firstFrame is a frame index, so dividing by the rate gives the time of the first sample;
    // e.g. frame 4800 at 48000 Hz reads "0.10 s".
    warn (diagnostics, named (what) + " holds " + juce::String (samples.count) + " samples " + which + ", the first at "
                           + seconds ((double) samples.firstFrame / sampleRate));
}

// Samples the plug-in takes as silence: no finite number, or too large.
void warnAboutUnusableSamples (std::ostream& diagnostics, const std::string& what, const LevelMeter& levels,
                               double sampleRate)
{
    // Non-finite and out-of-range samples are counted separately by LevelMeter::add, so each kind
    // gets its own warning.
    warnIfAny (diagnostics, what, levels.nonFinite(), "that are no finite number (NaN or infinity)", sampleRate);
    warnIfAny (diagnostics, what, levels.outOfRange(),
               "of magnitude " + juce::String ((int) samplemath::sampleLimit) + " or more, which the plug-in takes as silence",
               sampleRate);
}

// A parameter id paired with its value already turned into the 0..1 scale the plug-in takes.
struct ResolvedParameter
{
    juce::String id;
    // Normalised value handed to setValueNotifyingHost.
    float normalised = 0.0f;
};

// Values are kept in the order given and repeats are kept, so a later setting of the same id
// overrides an earlier one when applied. The first value the table rejects stops the run with the
// table's message.
bool resolveParameters (const ParameterTable& table, const RenderSettings& settings,
                        std::vector<ResolvedParameter>& resolved, juce::String& error)
{
    for (const auto& [id, text] : settings.parameters)
    {
        float normalised = 0.0f;
        if (! table.normalisedValue (id, text, normalised, error))
            return false;
        resolved.push_back ({ id, normalised });
    }
    return true;
}

// The last value set for a switch, else its default (off).
bool isSwitchedOn (const std::vector<ResolvedParameter>& resolved, const juce::String& id)
{
    // The loop never breaks, so the last matching entry wins; e.g. extKey=On then extKey=Off reads
    // as off.
    bool on = false;
    for (const auto& p : resolved)
        if (p.id == id)
            on = p.normalised >= 0.5f;
    return on;
}

// The last value set for a parameter, else its default; normalised.
float valueOf (const ParameterTable& table, const std::vector<ResolvedParameter>& resolved, const juce::String& id)
{
    // Starts from the table's default; the table must know the id, because the result of find is
    // used without a null check.
    float value = table.find (id)->getDefaultValue();
    for (const auto& p : resolved)
        if (p.id == id)
            value = p.normalised;
    return value;
}

// The settings of the second channel act only in Dual L/R and Mid/Side, and
// only on a stereo input.
void warnAboutTheSecondChannel (std::ostream& diagnostics, const ParameterTable& table, int mainChannels,
                                const std::vector<ResolvedParameter>& resolved)
{
    // Index of the linked "Stereo" choice in the stereo parameter's plain scale.
    constexpr int linkedStereo = 0;  // "Stereo": reduction, gain and mode set both channels
    auto* stereo = table.find (ids::stereo);
    // Turns the normalised value back to a choice index, rounded, and compares it with the linked
    // index.
    const bool linked = juce::roundToInt (stereo->convertFrom0to1 (valueOf (table, resolved, ids::stereo))) == linkedStereo;
    // On a mono input the reason is the input, whatever the mode. Otherwise the text names the
    // linked mode through the parameter's own label for that choice.
    const juce::String where = mainChannels == 1 ? "on a mono input"
                                                 : "in " + stereo->getText (stereo->convertTo0to1 ((float) linkedStereo), 64)
                                                       + " mode (it sets the second channel in the other stereo modes)";
    // Warns once per entry, so a second-channel parameter given twice is warned about twice.
    for (const auto& p : resolved)
        if ((p.id == ids::reduction2 || p.id == ids::gain2 || p.id == ids::mode2) && (linked || mainChannels == 1))
            warn (diagnostics, p.id + " has no effect " + where);
}

// Reduction, Gain and Mix are set in percent; a fraction below one percent
// is more likely a value meant on the scale of 0 to 1.
void warnAboutFractionsOfAPercent (std::ostream& diagnostics, const ParameterTable& table, const RenderSettings& settings)
{
    // Works on the raw texts rather than the resolved values, so the warning can quote what was
    // typed.
    for (const auto& [id, text] : settings.parameters)
    {
        if (! table.readsAsAFractionOfAPercent (id, text))
            continue;
        const auto typed = text.trim();
        // The value the user probably meant; e.g. Mix=0.5 suggests 50.
        const auto meant = juce::String (typed.getDoubleValue() * 100.0);
        warn (diagnostics, id + "=" + typed + " reads as " + typed + " %: " + id + " is set in percent (for " + meant
                               + " %, give " + meant + ")");
    }
}

void warnAboutTheKey (std::ostream& diagnostics, const RenderSettings& settings,
                      const std::vector<ResolvedParameter>& resolved)
{
    const bool external = isSwitchedOn (resolved, ids::extKey);
    if (! settings.sidechain.empty() && ! external)
        warn (diagnostics, "the key file " + named (settings.sidechain)
                               + " is not used while the external key is off (add --set extKey=On)");
    if (settings.sidechain.empty() && external)
        warn (diagnostics, "extKey is on but no --sidechain file is given: the compressor is keyed by silence");
}

// Sets values in the order resolved, so for a repeated id the last value is the one that stays.
// Stops at the first id the hosted plug-in lacks, leaving the earlier ones already set.
bool applyParameters (juce::AudioPluginInstance& plugin, const std::vector<ResolvedParameter>& resolved,
                      juce::String& error)
{
    for (const auto& p : resolved)
    {
        auto* hosted = vst3host::findParameter (plugin, p.id);
        if (hosted == nullptr)
        {
            error = "the plug-in has no parameter '" + p.id + "'";
            return false;
        }
        hosted->setValueNotifyingHost (p.normalised);
    }
    return true;
}

// Gives the plug-in a main bus as wide as the input and a key bus as wide as
// the key file (disabled without one), and checks that it took them.
bool arrangeBuses (juce::AudioPluginInstance& plugin, int mainChannels, int keyChannels, juce::String& error)
{
    // Starts from the plug-in's current layout, so any bus this function does not touch keeps its
    // setting.
    auto layout = plugin.getBusesLayout();
    const auto mainSet = juce::AudioChannelSet::canonicalChannelSet (mainChannels);
    // Input and output of the main bus get the same width, so the output has as many channels as
    // the input.
    layout.inputBuses.getReference (0) = mainSet;
    layout.outputBuses.getReference (0) = mainSet;
    // A second input bus is taken as the key bus; it is disabled when no key file is given.
    if (layout.inputBuses.size() > 1)
        layout.inputBuses.getReference (1) = keyChannels > 0 ? juce::AudioChannelSet::canonicalChannelSet (keyChannels)
                                                             : juce::AudioChannelSet::disabled();
    else if (keyChannels > 0)
    {
        error = "the plug-in has no sidechain input";
        return false;
    }

    // Both the call's result and the layout read back are checked, so a plug-in that reports
    // success but keeps a different layout is still refused.
    if (! plugin.setBusesLayout (layout) || plugin.getBusesLayout() != layout)
    {
        error = "the plug-in refused a " + mainSet.getDescription() + " main bus"
                + (keyChannels > 0 ? " with a " + juce::AudioChannelSet::canonicalChannelSet (keyChannels).getDescription() + " key" : "");
        return false;
    }
    return true;
}

// Running totals of one render. The frame counts grow as blocks are read and decide when the
// render loop stops and where output ends.
struct RenderCounts
{
    std::int64_t mainFrames = 0;
    std::int64_t keyFrames = 0;
    LevelMeter input;
    LevelMeter key;
    LevelMeter output;
};

// Reads the next block of a signal into block, or fails when the signal
// stopped before its end; ended is set once it has given its last frame.
bool readBlock (InputSignal& signal, juce::AudioBuffer<float>& block, int firstChannel, int blockSize,
                LevelMeter& levels, std::int64_t& frames, bool& ended, juce::String& error)
{
    const int got = signal.read (block, firstChannel, blockSize);
    // Wraps the signal's own channels, starting at firstChannel, as a buffer of just the frames
    // read, so the meter sees neither other channels nor the cleared tail.
    juce::AudioBuffer<float> channels (block.getArrayOfWritePointers() + firstChannel, signal.numChannels(), got);
    levels.add (channels, signal.numChannels(), got);
    frames += got;
    // A short read marks the end; when the length is an exact multiple of the block size, the end
    // shows as a later read of zero frames.
    ended = got < blockSize;
    std::string message;
    // Only at the end does the signal report whether decoding stopped early; its message becomes
    // the render's error.
    if (ended && ! signal.endedWhole (message))
    {
        error = message;
        return false;
    }
    return true;
}

// Streams the whole input plus the latency through the plug-in, block by
// block, and writes the output aligned with the input.
bool process (juce::AudioPluginInstance& plugin, InputSignal& main, InputSignal* key, AudioFileWriter& writer,
              int blockSize, RenderProgress& progress, RenderCounts& counts, juce::String& error)
{
    const int mainChannels = main.numChannels();
    const int latency = plugin.getLatencySamples();
    // The key is written at the key bus's first channel in the shared process buffer; without a
    // key this index is not used.
    const int keyFirstChannel = key != nullptr ? plugin.getBus (true, 1)->getChannelIndexInProcessBlockBuffer (0) : 0;

    // One buffer serves for both input and output, so it needs the larger of the two channel
    // counts.
    juce::AudioBuffer<float> block (juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()),
                                    blockSize);
    juce::AudioBuffer<float> output (mainChannels, blockSize);
    juce::MidiBuffer midi;
    bool mainEnded = false;
    // Without a key, the key counts as already ended and is never read.
    bool keyEnded = key == nullptr;
    std::int64_t position = 0;
    std::string message;

    // Keeps running after the main input ends, feeding silence, until the output has reached every
    // input frame despite the plug-in's latency.
    while (! mainEnded || position - latency < counts.mainFrames)
    {
        // Clearing first means channels not filled by a read, and blocks after a signal's end,
        // reach the plug-in as silence.
        block.clear();
        if (! mainEnded && ! readBlock (main, block, 0, blockSize, counts.input, counts.mainFrames, mainEnded, error))
            return false;
        if (! keyEnded && ! readBlock (*key, block, keyFirstChannel, blockSize, counts.key, counts.keyFrames, keyEnded, error))
            return false;

        plugin.processBlock (block, midi);

        // Output sample i of this block belongs to input frame position + i - latency.
        const auto first = juce::jmax<std::int64_t> (0, latency - position);
        // Once the input has ended, the input's total frames bound the output. E.g. with latency
        // 64, block 512 and 1000 frames: block 0 writes samples 64..511 (448), block 1 writes all
        // 512, block 2 writes 40, which totals 1000.
        const auto last = mainEnded ? juce::jmin<std::int64_t> (blockSize, counts.mainFrames + latency - position) : blockSize;
        // Blocks lying wholly within the latency give a count of zero and write nothing.
        const int count = (int) juce::jmax<std::int64_t> (0, last - first);
        if (count > 0)
        {
            // Only the main channels are copied out, starting at the first sample that belongs to
            // an input frame.
            for (int c = 0; c < mainChannels; ++c)
                output.copyFrom (c, 0, block, c, (int) first, count);
            counts.output.add (output, mainChannels, count);
            if (! writer.write (output, count, message))
            {
                error = message;
                return false;
            }
        }
        // Position counts frames sent to the plug-in, including the silent ones past the input's
        // end.
        position += blockSize;
        // Progress is capped at the input's length, so the latency tail does not run it past 100%.
        progress.update (juce::jmin (counts.mainFrames, position));
    }
    progress.finish();
    return true;
}

void printLevels (std::ostream& report, const char* label, const LevelMeter& levels)
{
    // One report line: peak and RMS in dBFS to one decimal.
    report << label << juce::String (levels.peakDb(), 1) << " dBFS peak, " << juce::String (levels.rmsDb(), 1)
           << " dBFS RMS" << std::endl;
}

// An error text from the file layer.
bool fail (const std::string& message, juce::String& error)
{
    // Copies the file layer's message into the caller's error and gives false, so a failure can be
    // returned in one statement.
    error = message;
    return false;
}
// The extension of a file name, from its last dot on, read on its bytes.
std::string extensionOf (const std::string& path)
{
    // A dot before the last slash belongs to a directory name, so it is ignored; e.g. "/a.b/c" has
    // no extension, while "out.WAV" gives ".WAV".
    const auto slash = path.find_last_of ('/');
    const auto dot = path.find_last_of ('.');
    return dot == std::string::npos || (slash != std::string::npos && dot < slash) ? std::string() : path.substr (dot);
}

// Where the output goes, checked before anything is read or loaded.
bool checkOutput (const RenderSettings& settings, OutputTarget& target, juce::String& error)
{
    std::string message;
    // Resolves the output to a file path or a descriptor and checks that this user may write it,
    // before any input is opened.
    if (! resolveOutputTarget (settings.output, target, message)
        || ! checkMayWrite (target, UserIdentity::current(), message))
        return fail (message, error);

    struct stat existing {};
    // Only a path that already exists counts as being replaced; stream targets never do.
    const bool replaces = ! target.isStream() && stat (target.path.c_str(), &existing) == 0;
    const auto extension = extensionOf (target.path);
    const auto descriptorName = target.descriptor == STDOUT_FILENO
                                    ? juce::String ("standard output")
                                    : "descriptor " + juce::String (target.descriptor) + " (" + named (target.path) + ")";
    // The checks form one chain, so only the first problem found is reported; the input loop below
    // is skipped once an error is set.
    if (target.kind == OutputTarget::Kind::openDescriptor && target.descriptor == STDERR_FILENO)
        error = "cannot write audio to standard error: the tool's messages go there; give --out FILE";
    else if (target.kind == OutputTarget::Kind::openDescriptor && ! settings.outputDescriptorProblem.empty())
        error = "cannot write audio to " + descriptorName + ": " + named (settings.outputDescriptorProblem)
                + "; redirect it to a file or a program, or give --out FILE";
    else if (! target.isStream() && ! extension.empty() && ! juce::String (extension).equalsIgnoreCase (".wav"))
        error = "cannot write " + named (settings.output) + ": only WAV output is written (give a name ending in .wav)";
    else if (settings.input.empty() && ! settings.testSignal && replaces)
        error = named (settings.output)
                + " exists: give an input file to render, or --test-signal to render the built-in test signal over it";
    // Compares the output with both the input and the key file, whether through an open descriptor
    // or an existing path.
    for (const auto& input : { settings.input, settings.sidechain })
    {
        if (! error.isEmpty())
            break;
        if (target.kind == OutputTarget::Kind::openDescriptor && isSameFile (target.descriptor, input))
            error = "cannot write audio to " + descriptorName + ": it is open on the input file " + named (input)
                    + "; redirect it elsewhere";
        else if (isSameExistingFile (target.path, input))
            error = "the output would overwrite an input file: " + named (settings.output);
    }
    return error.isEmpty();
}

bool openInputs (const RenderSettings& settings, const OutputTarget& target, InputSignal& main, InputSignal& key,
                 juce::String& error)
{
    std::string message;
    std::string absolute;
    for (const auto& input : { settings.input, settings.sidechain })
    {
        // Both names are checked before anything is opened, so a closed standard input, or a name
        // that cannot be made absolute, fails before any reading.
        if (settings.standardInputClosed && descriptorNamedBy (input) == STDIN_FILENO)
            return fail ("cannot read " + input + ": standard input is closed; give a file, or a pipe on standard input", error);
        if (! absoluteName (input, absolute, message))
            return fail (message, error);
    }
    // An empty input name opens the built-in test signal.
    if (! main.open (settings.input, message))
        return fail (message, error);
    if (! checkLayout (settings.input, main, error))
        return false;

    if (! settings.sidechain.empty())
    {
        if (! key.open (settings.sidechain, message))
            return fail (message, error);
        if (! checkLayout (settings.sidechain, key, error))
            return false;
        // Rates must match exactly, because the key is read block for block alongside the input at
        // the input's rate.
        if (key.sampleRate() != main.sampleRate())
        {
            error = "the key file " + named (settings.sidechain) + " is at " + juce::String (key.sampleRate())
                    + " Hz but the input is at " + juce::String (main.sampleRate()) + " Hz; give both at one rate";
            return false;
        }
    }
    // A negative expected length means the length is known only at the end. The writer is opened
    // with that count in runRender, so such an input is refused when the output is a stream.
    if (main.expectedFrames() < 0 && target.isStream())
    {
        error = "cannot stream to " + named (settings.output)
                + " an input whose length is only known at its end; write a file instead";
        return false;
    }
    return true;
}
} // namespace

std::string descriptorProblem (int descriptor)
{
    // fcntl's F_GETFD fails on a descriptor that is not open, so -1 means closed.
    if (fcntl (descriptor, F_GETFD) == -1)
        return "it is closed";
    if (isatty (descriptor) != 0)
        return "it is a terminal";
    // An empty string means the descriptor is open and not a terminal.
    return {};
}

void CountedSamples::add (std::int64_t frame)
{
    // A negative firstFrame marks that none has been seen yet. min is still needed because
    // channels are scanned one after another, so a later channel can report an earlier frame.
    firstFrame = firstFrame < 0 ? frame : std::min (firstFrame, frame);
    ++count;
}

// Frames are counted per frame, but peak and RMS run over every sample of every channel given.
void LevelMeter::add (const juce::AudioBuffer<float>& block, int numChannels, int numFrames)
{
    for (int c = 0; c < numChannels; ++c)
    {
        const float* samples = block.getReadPointer (c);
        for (int i = 0; i < numFrames; ++i)
        {
            const double x = samples[i];
            if (! std::isfinite (x))
            {
                // Non-finite samples are left out of the peak and RMS entirely.
                notFinite.add (frames + i);
                continue;
            }
            // Samples at or above the limit are counted, yet still enter the peak and RMS.
            if (std::abs (x) >= samplemath::sampleLimit)
                tooLarge.add (frames + i);
            peak = std::max (peak, std::abs (x));
            sumOfSquares += x * x;
            count += 1.0;
        }
    }
    // Advances once per block, so the frame indices above stay positions in time, not sample
    // counts.
    frames += numFrames;
}

double LevelMeter::peakDb() const { return toDb (peak); }
// RMS over all counted samples; with none counted it falls to the -200 dB floor.
double LevelMeter::rmsDb() const { return toDb (count > 0.0 ? std::sqrt (sumOfSquares / count) : 0.0); }

bool runRender (const RenderSettings& settings, std::ostream& report, std::ostream& diagnostics, juce::String& error)
{
    const auto clock = [] { return juce::Time::getMillisecondCounterHiRes() / 1000.0; };
    // Start time for the elapsed figure in the report, on the same clock that RenderProgress uses.
    const double started = clock();

    OutputTarget target;
    // Checks the output first, so a bad target fails before inputs are read or the plug-in is
    // loaded.
    if (! checkOutput (settings, target, error))
        return false;
    // Outcome message on record from here on, while the output has not been written to yet.
    RenderSignals::setOutcome (settings.output + " was left as it was (nothing had been written to it)");

    const ParameterTable table;
    std::vector<ResolvedParameter> resolved;
    // Parameter texts are resolved before inputs are opened, so a bad value fails without touching
    // files.
    if (! resolveParameters (table, settings, resolved, error))
        return false;

    InputSignal main;
    InputSignal key;
    const bool hasKey = ! settings.sidechain.empty();
    if (! openInputs (settings, target, main, key, error))
        return false;

    warnIfTruncated (diagnostics, settings.input, main);
    warnIfDataIsUnclaimed (diagnostics, settings.input, main);
    if (hasKey)
    {
        warnIfTruncated (diagnostics, settings.sidechain, key);
        warnIfDataIsUnclaimed (diagnostics, settings.sidechain, key);
    }
    warnAboutFractionsOfAPercent (diagnostics, table, settings);
    warnAboutTheKey (diagnostics, settings, resolved);
    warnAboutTheSecondChannel (diagnostics, table, main.numChannels(), resolved);
    // A known-empty input stops the run before the plug-in loads. Inputs whose length appears only
    // at their end are caught again after processing.
    if (main.numFrames() == 0)
    {
        error = named (settings.input) + " holds no audio frames";
        return false;
    }

    auto plugin = vst3host::loadPlugin (settings.plugin, main.sampleRate(), settings.blockSize, error);
    if (plugin == nullptr)
        return false;
    // Fails on a bus layout the plug-in refuses, or on a parameter it lacks.
    if (! arrangeBuses (*plugin, main.numChannels(), hasKey ? key.numChannels() : 0, error)
        || ! applyParameters (*plugin, resolved, error))
        return false;

    // Single precision matches the float buffers used in process.
    plugin->setProcessingPrecision (juce::AudioProcessor::singlePrecision);
    vst3host::prepareAndSettle (*plugin, main.sampleRate(), settings.blockSize);

    std::string message;
    AudioFileWriter writer;
    const auto expectedFrames = main.expectedFrames();
    if (! writer.open (target, main.numChannels(), main.sampleRate(), expectedFrames, message))
        return fail (message, error);

    const double expectedSeconds = (double) expectedFrames / main.sampleRate();
    // Progress is shown when the length is unknown (negative), or when it is at least
    // shortestShownSeconds.
    const bool longEnough = expectedFrames < 0 || expectedSeconds >= RenderProgress::shortestShownSeconds;
    RenderProgress progress (diagnostics, settings.showProgress && longEnough, expectedFrames, main.sampleRate(), clock);

    RenderCounts counts;
    const bool processed = process (*plugin, main, hasKey ? &key : nullptr, writer, settings.blockSize, progress, counts, error);
    // Resources are released before the result is checked, so a failed render also releases them.
    plugin->releaseResources();
    if (! processed)
        return false;
    // Covers inputs that announced an unknown length and then gave no frames.
    if (counts.mainFrames == 0)
    {
        error = named (settings.input) + " holds no audio frames";
        return false;
    }
    const auto say = [&diagnostics] (const std::string& line) { diagnostics << "kestrow-render: " + line + "\n" << std::flush; };
    // finish reports its own lines through say, which adds the tool's prefix and flushes each
    // line.
    if (! writer.finish (message, say))
        return fail (message, error);
    const double elapsed = clock() - started;

    // Only after the whole input has been read can a stream show data past its stated chunk.
    warnIfTheStreamGoesOn (diagnostics, settings.input, main);
    if (hasKey)
        warnIfTheStreamGoesOn (diagnostics, settings.sidechain, key);
    const double duration = (double) counts.mainFrames / main.sampleRate();
    warnAboutUnusableSamples (diagnostics, settings.input, counts.input, main.sampleRate());
    if (hasKey)
        warnAboutUnusableSamples (diagnostics, settings.sidechain, counts.key, main.sampleRate());
    // Key frames are timed at the input's rate, since openInputs has made both rates equal.
    if (hasKey && counts.keyFrames < counts.mainFrames)
        warn (diagnostics, "the key file " + named (settings.sidechain) + " ends at "
                               + seconds ((double) counts.keyFrames / main.sampleRate()) + ", before the input ("
                               + seconds (duration) + "): the rest is keyed by silence");
    // Above 0 dBFS the float output is kept as it is, but it would clip in a fixed-point format.
    if (counts.output.peakDb() > 0.0)
        warn (diagnostics, "the output peaks at " + decibels (counts.output.peakDb())
                               + ": it clips if converted to a fixed-point format (lower gain or mix)");

    report << "plug-in:  " << plugin->getName() << " " << plugin->getPluginDescription().version << ", latency "
           << plugin->getLatencySamples() << " samples (removed)" << std::endl;
    printLevels (report, "input:    ", counts.input);
    printLevels (report, "output:   ", counts.output);
    // Real-time factor is audio length over elapsed time, with elapsed floored at a microsecond so
    // it never divides by zero; e.g. 10 s rendered in 0.5 s reads "20.0x".
    report << "rendered " << seconds (duration) << " of audio in " << seconds (elapsed) << " ("
           << juce::String (duration / juce::jmax (elapsed, 1.0e-6), 1) << "x real time) to "
           << settings.output << std::endl;
    return true;
}
