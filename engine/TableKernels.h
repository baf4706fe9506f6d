#pragma once

// The light a calibration table gives at a run of drive levels, written once
// for any vector width: a level above 1e-4 reads the table (lookupDbTable in
// CellMath.h) at its level in dB, 20 log10 (level) less the detector's peak;
// any other level gives no light. Each lane takes elementary::log10, the
// table position, its whole part and the float interpolation with the scalar
// operations in their order, and chooses among the results as the scalar
// branches do, so every width gives the scalar lookup's bits.

#include "engine/ElementaryFunctions.h"
#include "engine/LaneVectors.h"

#include <cstring>
#include <limits>

namespace tablekernels
{
// A dB-indexed table as lookupDbTable reads it (entry k for k / 2 - 56 dB),
// and the detector's peak in dB that a level's dB is taken from.
struct Table
{
    const float* entries;
    int size;
    double peakDb;
};

// The light of `doubles` levels, read from levels and written to lights.
// Only a level above 1e-4 reads the table, and such a level is a positive
// normal number or +infinity: for the first log10OfNormal is log10 to the bit,
// and the second takes its log10 of +infinity on its own. What the other
// levels give is not used.
template <int doubles>
[[gnu::always_inline]] inline void tableLights (const double* levels, const Table& table, double* lights) noexcept
{
    using namespace lanevectors;
    using D = Doubles<doubles>;
    using F = Floats<doubles>;
    using I = SignedWords<doubles>;
    constexpr double infinity = std::numeric_limits<double>::infinity();

    const D level = load<D> (levels);
    const D logLevel = level == infinity ? broadcast<D> (infinity) : elementary::log10OfNormal (level);
    const D p = ((20.0 * logLevel - table.peakDb) + 56.0) * 2.0;
    const double last = static_cast<double> (table.size - 1);
    // Where the scalar lookup interpolates, p lies in (0, last), so its whole
    // part is an entry with one after it; elsewhere entry 0 is read and not used.
    const D at = (level > 1e-4) & (p > 0.0) & (p < last) ? p : broadcast<D> (0.0);
    const I entry = __builtin_convertvector (at, I);
    const F fraction = __builtin_convertvector (at - widenedToDoubles (entry), F);
    F low, high;
    for (int lane = 0; lane < doubles; ++lane)
    {
        low[lane] = table.entries[entry[lane]];
        high[lane] = table.entries[entry[lane] + 1];
    }
    const D interpolated = widenedToDoubles (low + (high - low) * fraction);

    const D beyond = p >= last ? broadcast<D> (static_cast<double> (table.entries[table.size - 1])) : interpolated;
    const D read = p > 0.0 ? beyond : broadcast<D> (0.0);
    store (lights, level > 1e-4 ? read : broadcast<D> (0.0));
}

// lights[i] = the table's light at levels[i], i from 0 to count - 1: whole
// vectors, then the last few in a vector padded with levels of 0.
template <int doubles>
[[gnu::always_inline]] inline void tableLightRun (const double* levels, int count, const Table& table, double* lights) noexcept
{
    // a copy that no store of a light can alias, held in registers
    const Table held = table;
    int i = 0;
    for (; i + doubles <= count; i += doubles)
        tableLights<doubles> (levels + i, held, lights + i);
    if (i == count)
        return;
    double padded[static_cast<unsigned> (doubles)] {};
    std::memcpy (padded, levels + i, static_cast<size_t> (count - i) * sizeof (double));
    tableLights<doubles> (padded, held, padded);
    std::memcpy (lights + i, padded, static_cast<size_t> (count - i) * sizeof (double));
}
} // namespace tablekernels
