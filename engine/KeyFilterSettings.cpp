// The exact comparison by which the engine tells a change of the key settings.

#include "engine/KeyFilterSettings.h"

bool KeyFilterSettings::operator== (const KeyFilterSettings& o) const
{
    return highPassHz == o.highPassHz && highPassSlope == o.highPassSlope
        && lowShelfOn == o.lowShelfOn && bellOn == o.bellOn
        && highShelfOn == o.highShelfOn && lowPassOn == o.lowPassOn
        && lowShelfHz == o.lowShelfHz && bellHz == o.bellHz
        && highShelfHz == o.highShelfHz && lowPassHz == o.lowPassHz
        && lowShelfDb == o.lowShelfDb && bellDb == o.bellDb
        && highShelfDb == o.highShelfDb && bellQ == o.bellQ
        && lowPassSlope == o.lowPassSlope && emphasisDb == o.emphasisDb
        && externalKey == o.externalKey && externalKeyDb == o.externalKeyDb;
}
