#include "tools/render/RenderJob.h"

#include "host/Vst3Host.h"
#include "tools/render/AudioFile.h"
#include "tools/render/ParameterTable.h"
#include "tools/render/RenderProgress.h"
#include "tools/render/TestSignal.h"

#include <cmath>
#include <ostream>

namespace
{
constexpr double defaultSampleRate = 48000.0;

juce::String seconds (double value)
{
    return juce::String (value, 2) + " s";
}

juce::String decibels (double value)
{
    return (value > 0.0 ? "+" : "") + juce::String (value, 1) + " dBFS";
}

double toDb (double gain)
{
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
    bool open (const juce::String& path, std::string& error)
    {
        fromFile = path.isNotEmpty();
        if (fromFile)
            return reader.open (path.toStdString(), error);
        testSignal = makeTestSignal (defaultSampleRate);
        return true;
    }

    int numChannels() const { return fromFile ? reader.numChannels() : testSignal.getNumChannels(); }
    double sampleRate() const { return fromFile ? reader.sampleRate() : defaultSampleRate; }
    std::int64_t numFrames() const { return fromFile ? reader.numFrames() : testSignal.getNumSamples(); }
    double claimedSeconds() const { return fromFile ? reader.claimedSeconds() : 0.0; }

    int read (juce::AudioBuffer<float>& block, int firstChannel, int numFrames)
    {
        if (fromFile)
            return reader.read (block, firstChannel, numFrames);

        const int count = juce::jlimit (0, numFrames, testSignal.getNumSamples() - (int) position);
        for (int c = 0; c < testSignal.getNumChannels(); ++c)
        {
            if (count > 0)
                block.copyFrom (firstChannel + c, 0, testSignal, c, (int) position, count);
            block.clear (firstChannel + c, count, numFrames - count);
        }
        position += count;
        return count;
    }

private:
    bool fromFile = false;
    AudioFileReader reader;
    juce::AudioBuffer<float> testSignal;
    std::int64_t position = 0;
};

bool checkChannels (const juce::String& what, const InputSignal& signal, juce::String& error)
{
    if (signal.numChannels() >= 1 && signal.numChannels() <= 2)
        return true;
    error = what + " has " + juce::String (signal.numChannels()) + " channels; only mono and stereo are supported";
    return false;
}

void warnIfTruncated (std::ostream& diagnostics, const juce::String& what, const InputSignal& signal)
{
    const double claimed = signal.claimedSeconds();
    if (claimed <= 0.0)
        return;
    const double held = (double) signal.numFrames() / signal.sampleRate();
    warn (diagnostics, what + " is truncated: its header claims " + seconds (claimed) + " but it holds " + seconds (held)
                           + " (" + seconds (claimed - held) + " missing); rendering what it holds");
}

struct ResolvedParameter
{
    juce::String id;
    float normalised = 0.0f;
};

bool resolveParameters (const RenderSettings& settings, std::vector<ResolvedParameter>& resolved, juce::String& error)
{
    const ParameterTable table;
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
    bool on = false;
    for (const auto& p : resolved)
        if (p.id == id)
            on = p.normalised >= 0.5f;
    return on;
}

void warnAboutTheKey (std::ostream& diagnostics, const RenderSettings& settings,
                      const std::vector<ResolvedParameter>& resolved)
{
    const bool external = isSwitchedOn (resolved, "extKey");
    if (settings.sidechain.isNotEmpty() && ! external)
        warn (diagnostics, "the key file " + settings.sidechain
                               + " is not used while the external key is off (add --set extKey=on)");
    if (settings.sidechain.isEmpty() && external)
        warn (diagnostics, "extKey is on but no --sidechain file is given: the compressor is keyed by silence");
}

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
    auto layout = plugin.getBusesLayout();
    const auto mainSet = juce::AudioChannelSet::canonicalChannelSet (mainChannels);
    layout.inputBuses.getReference (0) = mainSet;
    layout.outputBuses.getReference (0) = mainSet;
    if (layout.inputBuses.size() > 1)
        layout.inputBuses.getReference (1) = keyChannels > 0 ? juce::AudioChannelSet::canonicalChannelSet (keyChannels)
                                                             : juce::AudioChannelSet::disabled();
    else if (keyChannels > 0)
    {
        error = "the plug-in has no sidechain input";
        return false;
    }

    if (! plugin.setBusesLayout (layout) || plugin.getBusesLayout() != layout)
    {
        error = "the plug-in refused a " + mainSet.getDescription() + " main bus"
                + (keyChannels > 0 ? " with a " + juce::AudioChannelSet::canonicalChannelSet (keyChannels).getDescription() + " key" : "");
        return false;
    }
    return true;
}

struct RenderCounts
{
    std::int64_t mainFrames = 0;
    std::int64_t keyFrames = 0;
    LevelMeter input;
    LevelMeter output;
};

// Streams the whole input plus the latency through the plug-in, block by
// block, and writes the output aligned with the input.
bool process (juce::AudioPluginInstance& plugin, InputSignal& main, InputSignal* key, AudioFileWriter& writer,
              int blockSize, RenderProgress& progress, RenderCounts& counts, juce::String& error)
{
    const int mainChannels = main.numChannels();
    const int latency = plugin.getLatencySamples();
    const int keyFirstChannel = key != nullptr ? plugin.getBus (true, 1)->getChannelIndexInProcessBlockBuffer (0) : 0;

    juce::AudioBuffer<float> block (juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()),
                                    blockSize);
    juce::AudioBuffer<float> output (mainChannels, blockSize);
    juce::MidiBuffer midi;
    bool mainEnded = false;
    bool keyEnded = key == nullptr;
    std::int64_t position = 0;
    std::string message;

    while (! mainEnded || position - latency < counts.mainFrames)
    {
        block.clear();
        if (! mainEnded)
        {
            const int got = main.read (block, 0, blockSize);
            counts.input.add (block, mainChannels, got);
            counts.mainFrames += got;
            mainEnded = got < blockSize;
        }
        if (! keyEnded)
        {
            const int got = key->read (block, keyFirstChannel, blockSize);
            counts.keyFrames += got;
            keyEnded = got < blockSize;
        }

        plugin.processBlock (block, midi);

        // Output sample i of this block belongs to input frame position + i - latency.
        const auto first = juce::jmax<std::int64_t> (0, latency - position);
        const auto last = mainEnded ? juce::jmin<std::int64_t> (blockSize, counts.mainFrames + latency - position) : blockSize;
        const int count = (int) juce::jmax<std::int64_t> (0, last - first);
        if (count > 0)
        {
            for (int c = 0; c < mainChannels; ++c)
                output.copyFrom (c, 0, block, c, (int) first, count);
            counts.output.add (output, mainChannels, count);
            if (! writer.write (output, count, message))
            {
                error = message;
                return false;
            }
        }
        position += blockSize;
        progress.update (juce::jmin (counts.mainFrames, position));
    }
    progress.finish();
    return true;
}

void printLevels (std::ostream& report, const char* label, const LevelMeter& levels)
{
    report << label << juce::String (levels.peakDb(), 1) << " dBFS peak, " << juce::String (levels.rmsDb(), 1)
           << " dBFS RMS" << std::endl;
}

// An error text from the file layer.
bool fail (const std::string& message, juce::String& error)
{
    error = message;
    return false;
}
} // namespace

void LevelMeter::add (const juce::AudioBuffer<float>& block, int numChannels, int numFrames)
{
    for (int c = 0; c < numChannels; ++c)
    {
        const float* samples = block.getReadPointer (c);
        for (int i = 0; i < numFrames; ++i)
        {
            const double x = samples[i];
            peak = std::max (peak, std::abs (x));
            sumOfSquares += x * x;
        }
    }
    count += (double) numChannels * numFrames;
}

double LevelMeter::peakDb() const { return toDb (peak); }
double LevelMeter::rmsDb() const { return toDb (count > 0.0 ? std::sqrt (sumOfSquares / count) : 0.0); }

bool runRender (const RenderSettings& settings, std::ostream& report, std::ostream& diagnostics, juce::String& error)
{
    std::string message;
    OutputTarget target;
    if (! resolveOutputTarget (settings.output.toStdString(), target, message))
        return fail (message, error);
    if (const auto extension = juce::File::createFileWithoutCheckingPath (target.path).getFileExtension();
        ! target.isStream() && extension.isNotEmpty() && ! extension.equalsIgnoreCase (".wav"))
    {
        error = "cannot write " + settings.output + ": only WAV output is written (give a name ending in .wav)";
        return false;
    }
    for (const auto& input : { settings.input, settings.sidechain })
        if (isSameExistingFile (target.path, input.toStdString()))
        {
            error = "the output would overwrite an input file: " + settings.output;
            return false;
        }

    std::vector<ResolvedParameter> resolved;
    if (! resolveParameters (settings, resolved, error))
        return false;

    InputSignal main;
    if (! main.open (settings.input, message))
        return fail (message, error);
    if (! checkChannels (settings.input, main, error))
        return false;

    InputSignal key;
    const bool hasKey = settings.sidechain.isNotEmpty();
    if (hasKey)
    {
        if (! key.open (settings.sidechain, message))
            return fail (message, error);
        if (! checkChannels (settings.sidechain, key, error))
            return false;
        if (key.sampleRate() != main.sampleRate())
        {
            error = "the key file " + settings.sidechain + " is at " + juce::String (key.sampleRate()) + " Hz but the input is at "
                    + juce::String (main.sampleRate()) + " Hz; give both at one rate";
            return false;
        }
    }
    if (main.numFrames() < 0 && target.isStream())
    {
        error = "cannot stream to " + settings.output + " an input whose length is only known at its end; write a file instead";
        return false;
    }

    warnIfTruncated (diagnostics, settings.input, main);
    if (hasKey)
        warnIfTruncated (diagnostics, settings.sidechain, key);
    warnAboutTheKey (diagnostics, settings, resolved);

    auto plugin = vst3host::loadPlugin (settings.plugin, main.sampleRate(), settings.blockSize, error);
    if (plugin == nullptr)
        return false;
    if (! arrangeBuses (*plugin, main.numChannels(), hasKey ? key.numChannels() : 0, error)
        || ! applyParameters (*plugin, resolved, error))
        return false;

    plugin->setProcessingPrecision (juce::AudioProcessor::singlePrecision);
    vst3host::prepareAndSettle (*plugin, main.sampleRate(), settings.blockSize);

    AudioFileWriter writer;
    if (! writer.open (target, main.numChannels(), main.sampleRate(), main.numFrames(), message))
        return fail (message, error);

    const auto clock = [] { return juce::Time::getMillisecondCounterHiRes() / 1000.0; };
    const double expectedSeconds = (double) main.numFrames() / main.sampleRate();
    RenderProgress progress (diagnostics, settings.showProgress && expectedSeconds >= RenderProgress::shortestShownSeconds,
                             main.numFrames(), clock);

    RenderCounts counts;
    const double started = clock();
    const bool processed = process (*plugin, main, hasKey ? &key : nullptr, writer, settings.blockSize, progress, counts, error);
    const double elapsed = clock() - started;
    plugin->releaseResources();
    if (! processed)
        return false;
    if (! writer.finish (message))
        return fail (message, error);

    const double duration = (double) counts.mainFrames / main.sampleRate();
    if (hasKey && counts.keyFrames < counts.mainFrames)
        warn (diagnostics, "the key file " + settings.sidechain + " ends at " + seconds ((double) counts.keyFrames / main.sampleRate())
                               + ", before the input (" + seconds (duration) + "): the rest is keyed by silence");
    if (counts.output.peakDb() > 0.0)
        warn (diagnostics, "the output peaks at " + decibels (counts.output.peakDb())
                               + ": it clips if converted to a fixed-point format (lower gain or mix)");

    report << "plug-in:  " << plugin->getName() << " " << plugin->getPluginDescription().version << ", latency "
           << plugin->getLatencySamples() << " samples (removed)" << std::endl;
    printLevels (report, "input:    ", counts.input);
    printLevels (report, "output:   ", counts.output);
    report << "rendered " << seconds (duration) << " of audio in " << seconds (elapsed) << " ("
           << juce::String (duration / juce::jmax (elapsed, 1.0e-6), 1) << "x real time) to " << settings.output << std::endl;
    return true;
}
