// The exact comparison by which the stage tells a change of the Hushel settings.

#include "engine/HushelSettings.h"

bool HushelSettings::operator== (const HushelSettings& o) const
{
    return on == o.on && invert == o.invert && bandsIn == o.bandsIn && filtersIn == o.filtersIn
        && highPassHz == o.highPassHz && lowShelfHz == o.lowShelfHz && lowShelfDb == o.lowShelfDb
        && midHz == o.midHz && midDb == o.midDb && narrowMid == o.narrowMid
        && highShelfHz == o.highShelfHz && highShelfDb == o.highShelfDb && lowPassHz == o.lowPassHz;
}
