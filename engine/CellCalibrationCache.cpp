// Where a gain cell's calibration comes from when prepare is given none: the
// build's embedded calibrations for the standard rates, else the process-wide
// cache, which builds each other rate once.

#include "engine/EmbeddedCalibrations.h"
#include "engine/GainCell.h"

#include <map>
#include <mutex>

namespace
{
// Calibrations already built in this process, by oversampled rate. The model
// parameters are constant, so the rate alone identifies a calibration.
struct CalibrationCache
{
    std::mutex lock;
    std::map<double, CellCalibration> byRate;
};

CalibrationCache& calibrationCache()
{
    static CalibrationCache cache;
    return cache;
}
} // namespace

const CellCalibration* findEmbeddedCalibration (double oversampledRate) noexcept
{
    for (int k = 0; k < embeddedCalibrationCount; ++k)
        if (embeddedCalibrations[k].oversampledRate == oversampledRate)
            return &embeddedCalibrations[k].calibration;
    return nullptr;
}

void GainCell::sharedCalibration (double oversampledRate, CellCalibration& result) const
{
    if (const CellCalibration* embedded = findEmbeddedCalibration (oversampledRate))
    {
        result = *embedded;
        return;
    }

    CalibrationCache& cache = calibrationCache();
    // Held while building, so that concurrent prepares at one rate build it once.
    const std::lock_guard<std::mutex> hold (cache.lock);
    auto found = cache.byRate.find (oversampledRate);
    if (found == cache.byRate.end())
    {
        CellCalibration built;
        buildCalibration (oversampledRate, built);
        found = cache.byRate.emplace (oversampledRate, built).first;
    }
    result = found->second;
}
