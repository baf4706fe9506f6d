// The engine's rows: an engine set for a row, timed over the programme, and the
// engine's prepare time and memory per instance.

#include "tools/bench/EngineRunner.h"

#include "engine/CompressorEngine.h"
#include "tools/bench/DenormalsFlushed.h"
#include "tools/bench/SystemInfo.h"

#include <chrono>
#include <memory>

namespace engineruns
{
namespace
{
// The resident growth is divided by this count, averaging the figure over eight engines.
constexpr int memoryInstances = 8;

// Writes every setting before prepare and reset, so prepare sees the final configuration. With the
// key off, the key settings stay default-constructed rather than having every section on.
std::unique_ptr<CompressorEngine> makeEngine (const BenchCase& c)
{
    auto engine = std::make_unique<CompressorEngine>();
    engine->channelSettings[0] = { 0.6, 0.4, c.limit };
    engine->channelSettings[1] = { 0.55, 0.4, c.limit };
    engine->stereoMode = c.stereoModeAt (0);
    engine->keySettings = c.key == KeyUse::off ? KeyFilterSettings {} : allKeySections (c.key == KeyUse::external);
    engine->mix = 0.9f;
    engine->active = ! c.bypassed;
    engine->prepare (c.rate, 2, c.block);
    engine->reset();
    return engine;
}
} // namespace

Measurement process (const BenchCase& c, const BenchProgramme& programme, const BenchTiming& timing)
{
    // Kept alive for the whole measurement, across every timed block.
    const DenormalsFlushed flushed;
    const auto engine = makeEngine (c);
    std::vector<float> left (static_cast<size_t> (c.block)), right (static_cast<size_t> (c.block));
    float* const channels[2] { left.data(), right.data() };
    const bool externalKey = c.key == KeyUse::external;

    // measureBlocks picks each block's start position and whether it is silent. The callback fills
    // the two buffers from the programme or with zeros before each call.
    return measureBlocks (c, timing, programme.left.size(), [&] (size_t position, bool silent) {
        if (silent)
        {
            std::fill (left.begin(), left.end(), 0.0f);
            std::fill (right.begin(), right.end(), 0.0f);
        }
        else
        {
            std::copy_n (programme.left.begin() + static_cast<long> (position), c.block, left.begin());
            std::copy_n (programme.right.begin() + static_cast<long> (position), c.block, right.begin());
        }
        // The key pointers follow the position even in silent blocks, so only the main input goes
        // quiet.
        engine->keyInputs[0] = externalKey ? programme.keyLeft.data() + position : nullptr;
        engine->keyInputs[1] = externalKey ? programme.keyRight.data() + position : nullptr;
        // Rewritten every block, as the processor does, so a case whose mode depends on position
        // switches modes during the run.
        engine->stereoMode = c.stereoModeAt (position);
        engine->process (channels, c.block);
    });
}

// Both calls prepare the same engine at block 512, so the second one times preparing again at an
// unchanged rate.
void timePrepare (double rate, double& firstUs, double& repeatedUs)
{
    using Clock = std::chrono::steady_clock;
    auto engine = std::make_unique<CompressorEngine>();
    const auto start = Clock::now();
    engine->prepare (rate, 2, 512);
    const auto first = Clock::now();
    engine->prepare (rate, 2, 512);
    const auto repeated = Clock::now();
    firstUs = std::chrono::duration<double, std::micro> (first - start).count();
    repeatedUs = std::chrono::duration<double, std::micro> (repeated - first).count();
}

double kibPerInstance()
{
    BenchCase c;
    c.key = KeyUse::sections;
    std::vector<std::unique_ptr<CompressorEngine>> engines;
    std::vector<float> left (512), right (512);
    float* const channels[2] { left.data(), right.data() };
    // Made before the baseline reading and kept alive, so setup shared by all engines is not
    // charged to the eight being measured.
    const auto first = makeEngine (c); // whatever a first engine sets up for the whole process
    const double before = residentKib();
    for (int i = 0; i < memoryInstances; ++i)
    {
        engines.push_back (makeEngine (c));
        // Each engine processes one block of silence (the vectors start zeroed), so memory touched
        // by a first process call also counts. A rise from 10000 to 12000 KiB gives 250 KiB per
        // instance.
        engines.back()->process (channels, 512);
    }
    return (residentKib() - before) / memoryInstances;
}
} // namespace engineruns
