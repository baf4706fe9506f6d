// The bundle's rows: an instance loaded with a stereo sidechain and set for a row,
// timed over the programme, and the bundle's prepare time and memory per instance.

#include "tools/bench/BundleRunner.h"

#include "host/Vst3Host.h"
#include "processor/ParameterIds.h"
#include "tools/bench/SystemInfo.h"
#include "tools/common/HostedProgramme.h"

#include <chrono>

namespace bundleruns
{
namespace
{
namespace ids = parameterids;

// Number of extra instances whose resident growth is averaged into one figure.
constexpr int memoryInstances = 8;
} // namespace

Instance::Instance (const juce::File& bundle, double rate, int block, juce::String& error)
    : plugin (hostedprogramme::loadWithStereoSidechain (bundle, rate, block, error)), sampleRate (rate), blockSize (block)
{
    // When the load fails, plugin stays null and error holds the reason; only isLoaded may be
    // relied on then.
    if (plugin == nullptr)
        return;
    vst3host::prepareAndSettle (*plugin, rate, block);
    // At least four channels, so the copy in process has room for the main left and right and the
    // key left and right even if the plug-in reports fewer inputs.
    buffer.setSize (juce::jmax (4, plugin->getTotalNumInputChannels()), block);
}

Instance::~Instance()
{
    if (plugin != nullptr)
        plugin->releaseResources();
}

void Instance::set (const char* id, double value)
{
    hostedprogramme::setRealValue (*plugin, id, value);
}

void Instance::applyCase (const BenchCase& c)
{
    hostedprogramme::setCellsAndKey (*plugin, c.limit, c.key, c.bypassed);
}

void Instance::processSilence()
{
    // Cleared before each block because processBlock writes its output into the same buffer.
    buffer.clear();
    plugin->processBlock (buffer, midi);
}

Measurement Instance::process (const BenchCase& c, const BenchProgramme& programme, const BenchTiming& timing)
{
    applyCase (c);
    // Reset so that the first block always sets the stereo parameter; after that it is set only
    // when the case's mode changes at a position, as in the switching rows.
    stereoMode = -1;
    return measureBlocks (c, timing, programme.left.size(), [&] (size_t position, bool silent) {
        const int mode = c.stereoModeAt (position);
        if (mode != stereoMode)
        {
            set (ids::stereo, mode);
            stereoMode = mode;
        }
        if (silent)
        {
            processSilence();
            return;
        }
        const float* sources[4] { programme.left.data(), programme.right.data(), programme.keyLeft.data(),
                                  programme.keyRight.data() };
        for (int ch = 0; ch < juce::jmin (4, buffer.getNumChannels()); ++ch)
            buffer.copyFrom (ch, 0, sources[ch] + position, blockSize);
        plugin->processBlock (buffer, midi);
    });
}

bool timePrepare (const juce::File& bundle, double rate, double& firstUs, double& repeatedUs, juce::String& error)
{
    using Clock = std::chrono::steady_clock;
    // A block of 512 matches the prepare table's header.
    auto plugin = hostedprogramme::loadWithStereoSidechain (bundle, rate, 512, error);
    if (plugin == nullptr)
        return false;
    const auto start = Clock::now();
    plugin->prepareToPlay (rate, 512);
    const auto first = Clock::now();
    // Releasing between the two calls makes the repeated figure a prepare from the released state;
    // the release itself is not counted.
    plugin->releaseResources();
    const auto released = Clock::now();
    plugin->prepareToPlay (rate, 512);
    const auto repeated = Clock::now();
    plugin->releaseResources();
    firstUs = std::chrono::duration<double, std::micro> (first - start).count();
    repeatedUs = std::chrono::duration<double, std::micro> (repeated - released).count();
    return true;
}

double kibPerInstance (const juce::File& bundle, juce::String& error)
{
    Instance first (bundle, 48000.0, 512, error);
    if (! first.isLoaded())
        return 0.0;
    // The first instance stays outside the measurement, so loading the library once does not count
    // toward any instance.
    first.processSilence();

    std::vector<std::unique_ptr<Instance>> more;
    const double before = residentKib();
    // Stops adding instances once a load reports an error.
    for (int i = 0; i < memoryInstances && error.isEmpty(); ++i)
    {
        more.push_back (std::make_unique<Instance> (bundle, 48000.0, 512, error));
        if (more.back()->isLoaded())
            more.back()->processSilence();
    }
    return (residentKib() - before) / memoryInstances;
}
} // namespace bundleruns
