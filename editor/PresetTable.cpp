/*
 * Holds the sixteen built-in presets as one constant table, in menu order, together with the key
 * parameters every preset returns to their defaults. Presets reads each row: its reduction and
 * gain go to both channels, its limit flags become the two mode choices, and the key high-pass and
 * emphasis come from the row. The first row has an empty category and is the one an empty stored
 * name maps to.
 */
#include "editor/PresetTable.h"

#include "processor/ParameterIds.h"

// Columns: category, name, channel1Limit, stereoMode, channel2Limit, mix,
// keyHighPassHz, keyHighPassSlope, emphasisDb, reduction, gain.
const std::array<PresetEntry, numPresets> presetTable { {
    { "", "Default", 0, 0, 0, 1.0f, 0.0f, 0, 0.0f, 0.277466f, 0.321869f },
    { "Vocals", "Vocal Gentle", 0, 0, 0, 1.0f, 0.0f, 0, 0.0f, 0.25513f, 0.25464f },
    { "Vocals", "Vocal Leveler", 0, 0, 0, 1.0f, 0.0f, 0, 0.0f, 0.30493f, 0.27954f },
    { "Vocals", "Vocal Upfront", 0, 0, 0, 1.0f, 0.0f, 0, 0.0f, 0.36694f, 0.32007f },
    { "Vocals", "Vocal Peak Limit", 1, 0, 1, 1.0f, 0.0f, 0, 0.0f, 0.29761f, 0.27954f },
    { "Vocals", "Vocal Bright Control", 0, 0, 0, 1.0f, 0.0f, 0, 10.0f, 0.29419f, 0.2937f },
    { "Bass", "Bass Even", 0, 0, 0, 1.0f, 0.0f, 0, 0.0f, 0.28735f, 0.29517f },
    { "Bass", "Bass Tight Limit", 1, 0, 1, 1.0f, 0.0f, 0, 0.0f, 0.32349f, 0.32202f },
    { "Drums", "Drum Bus Glue", 0, 0, 0, 1.0f, 100.0f, 1, 0.0f, 0.32886f, 0.27856f },
    { "Drums", "Drums Parallel Squash", 1, 0, 1, 0.4f, 0.0f, 0, 0.0f, 0.50903f, 0.42505f },
    { "Instruments", "Keys Even", 0, 0, 0, 1.0f, 0.0f, 0, 0.0f, 0.34644f, 0.28003f },
    { "Instruments", "Lead Smooth", 0, 0, 0, 1.0f, 0.0f, 0, 0.0f, 0.33911f, 0.28735f },
    { "Instruments", "Pad Glue", 0, 0, 0, 1.0f, 0.0f, 0, 0.0f, 0.24536f, 0.26245f },
    { "Mix Bus", "Mix Bus Gentle", 0, 0, 0, 1.0f, 80.0f, 1, 0.0f, 0.16284f, 0.25317f },
    { "Mix Bus", "Mix Bus Parallel", 0, 0, 0, 0.5f, 0.0f, 0, 0.0f, 0.22534f, 0.29761f },
    { "Mix Bus", "Mix Bus M/S Glue", 0, 2, 0, 1.0f, 80.0f, 1, 0.0f, 0.1853f, 0.25757f },
} };

namespace ids = parameterids;

// The low shelf, bell, high shelf, low-pass and external-key parameters. The key high-pass and
// emphasis are absent because every row sets them. applyPreset resets these in this order, one
// gesture each.
const std::array<const char*, 15> presetResetIds { ids::extKey, ids::extDb, ids::lsOn, ids::lsHz, ids::lsDb,
                                                   ids::bellOn, ids::bellHz, ids::bellDb, ids::bellQ, ids::hsOn,
                                                   ids::hsHz, ids::hsDb, ids::lpOn, ids::lpHz, ids::lpSlope };
