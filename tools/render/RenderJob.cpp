#include "tools/render/RenderJob.h"

#include "tests/host/Vst3Host.h"
#include "tools/render/ParameterTable.h"
#include "tools/render/TestSignal.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <ostream>

namespace
{
constexpr double defaultSampleRate = 48000.0;
constexpr double longFileSeconds = 20.0;

struct Audio
{
    juce::AudioBuffer<float> buffer;
    double sampleRate = 0.0;
};

bool sameFile (const juce::File& a, const juce::File& b)
{
    return a != juce::File() && b != juce::File() && a.getLinkedTarget() == b.getLinkedTarget();
}

bool readWav (const juce::File& file, Audio& audio, juce::String& error)
{
    if (! file.existsAsFile())
    {
        error = "cannot read " + file.getFullPathName() + ": no such file";
        return false;
    }

    juce::AudioFormatManager formats;
    formats.registerFormat (new juce::WavAudioFormat(), true);
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
    {
        error = "cannot read " + file.getFullPathName() + ": not a WAV file";
        return false;
    }
    if (reader->numChannels < 1 || reader->numChannels > 2)
    {
        error = file.getFullPathName() + " has " + juce::String (reader->numChannels)
                + " channels; only mono and stereo are supported";
        return false;
    }
    if (reader->lengthInSamples > std::numeric_limits<int>::max() / 2 || reader->sampleRate <= 0.0)
    {
        error = file.getFullPathName() + " is too long or has no sample rate";
        return false;
    }

    audio.sampleRate = reader->sampleRate;
    audio.buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    if (! reader->read (&audio.buffer, 0, (int) reader->lengthInSamples, 0, true, true))
    {
        error = "cannot read the samples of " + file.getFullPathName();
        return false;
    }
    return true;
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
        auto* parameter = table.find (id);
        if (parameter == nullptr)
        {
            error = "unknown parameter ID '" + id + "' (see --help for the list)";
            return false;
        }

        const auto trimmed = text.trim();
        const auto& range = parameter->getNormalisableRange();
        const bool isNumber = trimmed.isNotEmpty() && trimmed.containsOnly ("0123456789.-+eE");
        const double value = trimmed.getDoubleValue();
        if (! isNumber || ! std::isfinite (value) || value < range.start || value > range.end)
        {
            error = "value '" + text + "' for '" + id + "' is not a number in " + juce::String (range.start)
                    + " .. " + juce::String (range.end);
            return false;
        }
        resolved.push_back ({ id, parameter->convertTo0to1 ((float) value) });
    }
    return true;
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

bool arrangeBuses (juce::AudioPluginInstance& plugin, int mainChannels, int keyChannels, juce::String& error)
{
    auto layout = plugin.getBusesLayout();
    const auto mainSet = juce::AudioChannelSet::canonicalChannelSet (mainChannels);
    layout.getMainInputChannelSet() = mainSet;
    layout.getMainOutputChannelSet() = mainSet;
    if (layout.inputBuses.size() > 1)
        layout.inputBuses.getReference (1) = keyChannels > 0 ? juce::AudioChannelSet::canonicalChannelSet (keyChannels)
                                                             : juce::AudioChannelSet::disabled();
    else if (keyChannels > 0)
    {
        error = "the plug-in has no sidechain input";
        return false;
    }

    if (! plugin.setBusesLayout (layout))
    {
        error = "the plug-in refused a " + mainSet.getDescription() + " layout";
        return false;
    }
    return true;
}

void copyBlock (const juce::AudioBuffer<float>& source, int sourceStart, juce::AudioBuffer<float>& block,
                int firstChannel, int numSamples)
{
    for (int c = 0; c < source.getNumChannels(); ++c)
    {
        const int available = juce::jlimit (0, numSamples, source.getNumSamples() - sourceStart);
        if (available > 0)
            block.copyFrom (firstChannel + c, 0, source, c, sourceStart, available);
        if (available < numSamples)
            block.clear (firstChannel + c, available, numSamples - available);
    }
}

// Runs the whole signal plus the latency through the plug-in and keeps the
// output aligned with the input.
juce::AudioBuffer<float> process (juce::AudioPluginInstance& plugin, const Audio& main, const Audio* key,
                                  int blockSize, std::ostream& progress)
{
    const int length = main.buffer.getNumSamples();
    const int mainChannels = main.buffer.getNumChannels();
    const int latency = plugin.getLatencySamples();
    const int total = length + latency;
    const bool showProgress = length > main.sampleRate * longFileSeconds;

    juce::AudioBuffer<float> output (mainChannels, length);
    juce::AudioBuffer<float> block (juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()),
                                    blockSize);
    juce::MidiBuffer midi;
    int lastPercent = -1;

    for (int position = 0; position < total; position += blockSize)
    {
        const int n = juce::jmin (blockSize, total - position);
        block.setSize (block.getNumChannels(), n, false, false, true);
        block.clear();
        copyBlock (main.buffer, position, block, 0, n);
        if (key != nullptr)
            copyBlock (key->buffer, position, block, mainChannels, n);

        plugin.processBlock (block, midi);

        for (int i = 0; i < n; ++i)
            if (const int target = position + i - latency; target >= 0 && target < length)
                for (int c = 0; c < mainChannels; ++c)
                    output.setSample (c, target, block.getSample (c, i));

        if (showProgress)
            if (const int percent = (int) (100.0 * (position + n) / total); percent / 10 != lastPercent / 10)
            {
                lastPercent = percent;
                progress << "  " << percent << " %" << std::endl;
            }
    }
    return output;
}

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, juce::String& error)
{
    juce::TemporaryFile temporary (file);
    {
        auto stream = temporary.getFile().createOutputStream();
        if (stream == nullptr)
        {
            error = "cannot write " + file.getFullPathName();
            return false;
        }
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), 32, {}, 0));
        if (writer == nullptr)
        {
            error = "cannot write a WAV file at " + juce::String (sampleRate) + " Hz";
            return false;
        }
        stream.release();
        if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
        {
            error = "cannot write " + file.getFullPathName();
            return false;
        }
    }
    if (! temporary.overwriteTargetFileWithTemporary())
    {
        error = "cannot replace " + file.getFullPathName();
        return false;
    }
    return true;
}

void printLevels (std::ostream& report, const char* label, const Levels& levels)
{
    report << label << juce::String (levels.peakDb, 1) << " dBFS peak, " << juce::String (levels.rmsDb, 1)
           << " dBFS RMS" << std::endl;
}
} // namespace

Levels measureLevels (const juce::AudioBuffer<float>& buffer)
{
    double peak = 0.0;
    double sumOfSquares = 0.0;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const double x = buffer.getSample (c, i);
            peak = std::max (peak, std::abs (x));
            sumOfSquares += x * x;
        }

    const double count = (double) buffer.getNumChannels() * buffer.getNumSamples();
    const auto toDb = [] (double gain) { return gain > 1.0e-10 ? 20.0 * std::log10 (gain) : -200.0; };
    return { toDb (peak), toDb (count > 0.0 ? std::sqrt (sumOfSquares / count) : 0.0) };
}

bool runRender (const RenderSettings& settings, std::ostream& report, std::ostream& progress, juce::String& error)
{
    if (sameFile (settings.output, settings.input) || sameFile (settings.output, settings.sidechain))
    {
        error = "the output would overwrite an input file: " + settings.output.getFullPathName();
        return false;
    }
    if (settings.blockSize < 1 || settings.blockSize > 65536)
    {
        error = "block size must be 1 .. 65536";
        return false;
    }

    Audio main;
    if (settings.input == juce::File())
        main = { makeTestSignal (defaultSampleRate), defaultSampleRate };
    else if (! readWav (settings.input, main, error))
        return false;

    Audio key;
    const bool hasKey = settings.sidechain != juce::File();
    if (hasKey)
    {
        if (! readWav (settings.sidechain, key, error))
            return false;
        if (key.sampleRate != main.sampleRate)
        {
            error = "the sidechain's sample rate differs from the input's";
            return false;
        }
    }

    std::vector<ResolvedParameter> resolved;
    if (! resolveParameters (settings, resolved, error))
        return false;

    auto plugin = vst3host::loadPlugin (settings.plugin, main.sampleRate, settings.blockSize, error);
    if (plugin == nullptr)
        return false;

    if (! arrangeBuses (*plugin, main.buffer.getNumChannels(), hasKey ? key.buffer.getNumChannels() : 0, error)
        || ! applyParameters (*plugin, resolved, error))
        return false;

    plugin->setProcessingPrecision (juce::AudioProcessor::singlePrecision);
    vst3host::prepareAndSettle (*plugin, main.sampleRate, settings.blockSize);

    const double duration = main.buffer.getNumSamples() / main.sampleRate;
    const auto started = juce::Time::getMillisecondCounterHiRes();
    const auto output = process (*plugin, main, hasKey ? &key : nullptr, settings.blockSize, progress);
    const double elapsed = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    plugin->releaseResources();

    if (! writeWav (settings.output, output, main.sampleRate, error))
        return false;

    report << "plug-in:  " << plugin->getName() << " " << plugin->getPluginDescription().version << ", latency "
           << plugin->getLatencySamples() << " samples (removed)" << std::endl;
    printLevels (report, "input:    ", measureLevels (main.buffer));
    printLevels (report, "output:   ", measureLevels (output));
    report << "rendered " << juce::String (duration, 2) << " s of audio in " << juce::String (elapsed, 2) << " s ("
           << juce::String (duration / juce::jmax (elapsed, 1.0e-6), 1) << "x real time) to "
           << settings.output.getFullPathName() << std::endl;
    return true;
}
