/*
 * Checks the gain cell's calibration records, each holding a compress table, a limit table, a
 * detector peak and a largest calibration error per oversampled rate. sharedAt builds the 176.4
 * and 192 kHz records once and caches them for every test; sameRecord compares records byte for
 * byte and recordDigest hashes the parts processing reads. The tests cover reading the target
 * curves, fixed check values, how entries rise, and bit-for-bit agreement between fresh builds,
 * shared copies, prepared cells and embedded records. A parameterized suite pins each oversampled
 * rate's build to a recorded digest.
 */
#include "engine/CellCalibration.h"
#include "engine/EmbeddedCalibrations.h"
#include "engine/GainCell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace
{
// Function-local statics build both records on the first call only; any rate other than exactly
// 176400 returns the 192 kHz record.
const CellCalibration& sharedAt (double oversampledRate)
{
    static CellCalibration at176400, at192000;
    static bool built = false;
    if (! built)
    {
        const GainCell cell;
        cell.sharedCalibration (176400.0, at176400);
        cell.sharedCalibration (192000.0, at192000);
        built = true;
    }
    return oversampledRate == 176400.0 ? at176400 : at192000;
}

// memcmp compares bits rather than values, so 0.0 and -0.0 differ and any change in a last bit
// fails the match.
bool sameRecord (const CellCalibration& a, const CellCalibration& b)
{
    return std::memcmp (a.compressTable, b.compressTable, sizeof a.compressTable) == 0
           && std::memcmp (a.limitTable, b.limitTable, sizeof a.limitTable) == 0
           && std::memcmp (&a.detectorPeakDb, &b.detectorPeakDb, sizeof (double)) == 0
           && std::memcmp (&a.maxCalibrationErrorDb, &b.maxCalibrationErrorDb, sizeof (double)) == 0;
}

// FNV-1a over what processing reads of a record, its tables and the detector
// peak, in the order sameRecord compares them. The largest miss is left out:
// a diagnostic, whose last bits follow the bisection's warm starts.
std::uint64_t recordDigest (const CellCalibration& c)
{
    // The standard 64-bit FNV-1a offset basis; each byte is xored in and then multiplied by the
    // FNV prime. The digest hashes the in-memory bytes, so it depends on the float layout as well
    // as the values.
    std::uint64_t digest = 0xcbf29ce484222325u;
    const auto add = [&digest] (const void* data, size_t size) {
        for (size_t k = 0; k < size; ++k)
        {
            digest ^= static_cast<const unsigned char*> (data)[k];
            digest *= 0x100000001b3u;
        }
    };
    add (c.compressTable, sizeof c.compressTable);
    add (c.limitTable, sizeof c.limitTable);
    add (&c.detectorPeakDb, sizeof (double));
    return digest;
}

// Returns the index of the first calibrated entry, or -1 when the whole table is zero.
int firstNonZero (const float* table)
{
    for (int k = 0; k < CellCalibration::tableSize; ++k)
        if (table[k] != 0.0f)
            return k;
    return -1;
}

struct CheckValue
{
    int entry;
    float value;
};

// Each failure names the table and the entry, so a drift shows which check value moved.
void expectCheckValues (const float* table, std::initializer_list<CheckValue> values, double tolerance, const char* name)
{
    for (const CheckValue& c : values)
        EXPECT_NEAR (table[c.entry], c.value, tolerance) << name << " entry " << c.entry;
}
} // namespace

// The checks fix the grid: -52 dB reads exactly entry 8 and -51.75 dB the midpoint of entries 8
// and 9, so entries lie 0.5 dB apart from -56 dB. 14 dB lands on (14 + 56) / 0.5 = 140, and
// anything higher holds there.
TEST (CellCalibration, TargetCurvesReadLinearlyAndHoldAtTheEnds)
{
    using namespace calibrationtargets;
    EXPECT_EQ (read (compress, -80.0), 0.0);
    EXPECT_EQ (read (compress, 14.0), compress[140]);
    EXPECT_EQ (read (limit, 300.0), limit[140]);
    EXPECT_NEAR (read (compress, -52.0), compress[8], 1e-12);
    EXPECT_NEAR (read (compress, -51.75), 0.5 * (double (compress[8]) + compress[9]), 1e-12);
    EXPECT_FLOAT_EQ (compress[140], 42.1626f);
    EXPECT_FLOAT_EQ (limit[140], 43.7362f);
}

TEST (CellCalibration, DetectorPeakAtBothRates)
{
    EXPECT_NEAR (sharedAt (192000.0).detectorPeakDb, 1.3044, 2e-4);
    EXPECT_NEAR (sharedAt (176400.0).detectorPeakDb, 1.3057, 2e-4);
}

// Above entries 105 and 103 the tables flatten into a 0.06 dB band. The compress table still rises
// about 0.0005 per entry: 83 entries from 105 to 188 give about 0.0415.
TEST (CellCalibration, TablesMatchTheirCheckValues)
{
    const CellCalibration& c = sharedAt (192000.0);
    EXPECT_EQ (firstNonZero (c.compressTable), 8);
    EXPECT_EQ (firstNonZero (c.limitTable), 11);
    expectCheckValues (c.compressTable, { { 8, 0.84f }, { 20, 2.29f }, { 40, 9.39f }, { 60, 19.28f }, { 80, 31.19f }, { 100, 52.58f } },
                       0.006, "compress");
    expectCheckValues (c.limitTable, { { 11, 0.97f }, { 20, 2.40f }, { 40, 10.00f }, { 60, 21.42f }, { 80, 37.99f } }, 0.006, "limit");

    for (int k = 105; k < CellCalibration::tableSize; ++k)
    {
        EXPECT_GE (c.compressTable[k], 57.035f) << k;
        EXPECT_LE (c.compressTable[k], 57.095f) << k;
    }
    for (int k = 103; k < CellCalibration::tableSize; ++k)
    {
        EXPECT_GE (c.limitTable[k], 58.405f) << k;
        EXPECT_LE (c.limitTable[k], 58.465f) << k;
    }
    EXPECT_NEAR (c.compressTable[188] - c.compressTable[105], 83 * 0.0005, 0.01);
}

// ASSERT_GT (first, 0) fails both on a table that is entirely zero (-1) and on one that is
// calibrated from entry 0. After that, every step must rise by more than zero and by less than 32
// dB.
TEST (CellCalibration, EachCalibratedEntryLiesWithin32dBAboveThePrevious)
{
    for (double rate : { 176400.0, 192000.0 })
    {
        const CellCalibration& c = sharedAt (rate);
        for (const float* table : { c.compressTable, c.limitTable })
        {
            const int first = firstNonZero (table);
            ASSERT_GT (first, 0);
            for (int k = 0; k < first; ++k)
                EXPECT_EQ (table[k], 0.0f);
            for (int k = first + 1; k < CellCalibration::tableSize; ++k)
            {
                EXPECT_GT (table[k], table[k - 1]) << rate << " entry " << k;
                EXPECT_LT (table[k], table[k - 1] + 32.0f) << rate << " entry " << k;
            }
        }
        EXPECT_GT (c.maxCalibrationErrorDb, 2.5) << rate;
        EXPECT_LT (c.maxCalibrationErrorDb, 3.1) << rate;
    }
}

// The records must differ somewhere, yet entries 0 to 100 agree within 0.03.
TEST (CellCalibration, TheTwoRatesGiveSlightlyDifferentTables)
{
    const CellCalibration& a = sharedAt (176400.0);
    const CellCalibration& b = sharedAt (192000.0);
    EXPECT_FALSE (sameRecord (a, b));
    for (int k = 0; k <= 100; ++k)
    {
        EXPECT_NEAR (a.compressTable[k], b.compressTable[k], 0.03) << k;
        EXPECT_NEAR (a.limitTable[k], b.limitTable[k], 0.03) << k;
    }
}

// Building, sharing and preparing must all yield the same bits. Each prepared cell's calibration
// member is compared with the cached record for its oversampled rate.
TEST (CellCalibration, FreshBuildSharedCopyAndPreparedCellAgreeBitForBit)
{
    const GainCell builder;
    CellCalibration fresh;
    builder.buildCalibration (192000.0, fresh);
    EXPECT_TRUE (sameRecord (fresh, sharedAt (192000.0)));

    CellCalibration again;
    builder.sharedCalibration (192000.0, again);
    EXPECT_TRUE (sameRecord (again, fresh));

    // 48 and 96 kHz share the oversampled rate 192 kHz, 44.1 and 88.2 kHz 176.4 kHz
    struct Case
    {
        double hostRate, oversampledRate;
    };
    for (const Case& c : { Case { 48000.0, 192000.0 }, Case { 96000.0, 192000.0 }, Case { 44100.0, 176400.0 }, Case { 88200.0, 176400.0 } })
    {
        GainCell cell;
        cell.prepare (c.hostRate, 2, nullptr);
        EXPECT_TRUE (sameRecord (cell.calibration, sharedAt (c.oversampledRate))) << c.hostRate;
    }
}

// Fourteen host rates reach only eleven oversampled rates, for example 48 and 96 kHz both reach
// 192 kHz. The lookup matches exactly, so 192000.5 and 0 return nullptr.
TEST (CellCalibration, EveryStandardHostRateHasAnEmbeddedCalibrationAndOtherRatesNone)
{
    for (double hostRate : { 8000.0, 11025.0, 16000.0, 22050.0, 32000.0, 44100.0, 48000.0, 64000.0, 88200.0, 96000.0,
                             176400.0, 192000.0, 352800.0, 384000.0 })
    {
        const CellCalibration* embedded = findEmbeddedCalibration (GainCell::oversamplingFactorFor (hostRate) * hostRate);
        ASSERT_NE (embedded, nullptr) << hostRate;
        GainCell cell;
        cell.prepare (hostRate, 2, nullptr);
        EXPECT_TRUE (sameRecord (cell.calibration, *embedded)) << hostRate;
    }
    EXPECT_EQ (embeddedCalibrationCount, 11);

    for (double oversampledRate : { 200000.0, 192000.5, 240000.0, 16000.0, 0.0 })
        EXPECT_EQ (findEmbeddedCalibration (oversampledRate), nullptr) << oversampledRate;
}

// 200 kHz has no embedded record, so sharedCalibration must build it, and repeated calls must give
// the fresh build's bits.
TEST (CellCalibration, ARateWithoutAnEmbeddedCalibrationIsBuiltOnceAndShared)
{
    // 50 kHz runs four times oversampled
    const GainCell builder;
    CellCalibration fresh;
    builder.buildCalibration (200000.0, fresh);
    EXPECT_NEAR (fresh.detectorPeakDb, 1.30, 0.01);

    CellCalibration first, second;
    builder.sharedCalibration (200000.0, first);
    builder.sharedCalibration (200000.0, second);
    EXPECT_TRUE (sameRecord (first, fresh));
    EXPECT_TRUE (sameRecord (second, fresh));
}

// Oversampled rates, with or without an embedded calibration (the standard
// host rates run at 32, 44.1, 64, 88.2, 128, 176.4, 192, 352.8, 384, 705.6 and
// 768 kHz; hosts at 3, 4, 50 and 60 kHz would run at 12, 16, 200 and 240 kHz,
// one at 128 kHz at 256 kHz), and the digests of the records the calibration
// built for them once its elementary functions were the engine's own
// (ElementaryFunctions.h), which give the same bits on every machine and
// system, and before the bisection of an entry started from a narrower
// bracket. The calibration must keep building them byte for byte, and the
// build must embed what it builds. At 12 kHz an entry lies 2.44 dB above the
// one before, beyond the narrower brackets: the bisection must find it in the
// full bracket.
struct RecordDigest
{
    double oversampledRate;
    // True when findEmbeddedCalibration must find this rate; the parameterized test asserts this.
    bool embedded;
    std::uint64_t digest;
};

// Eleven rows are marked embedded and five (12, 16, 200, 240 and 256 kHz) are built only at run
// time.
const RecordDigest recordDigests[] = {
    { 12000.0, false, 0x96cd1bf678be5ce5u },  { 16000.0, false, 0xb89028b46caf28e7u },
    { 32000.0, true, 0x89280ee7471c8b49u },   { 44100.0, true, 0x71347c141dc7ed97u },
    { 64000.0, true, 0x10b9ff695e6ab5aau },   { 88200.0, true, 0x1ce0e399ba7ea5efu },
    { 128000.0, true, 0xfb589a5f3f956670u },  { 176400.0, true, 0xb60c3a5259e241fau },
    { 192000.0, true, 0x332cc4f99a3b1082u },  { 200000.0, false, 0xecfb462b87a3e94bu },
    { 240000.0, false, 0x48b3ab504df0a1f7u }, { 256000.0, false, 0x1f37770d775eb02fu },
    { 352800.0, true, 0x890a34844628a627u },  { 384000.0, true, 0x86e58342d070a77cu },
    { 705600.0, true, 0xcb076861da7968c3u },  { 768000.0, true, 0x0a18fec9e0178c6cu },
};

// Lets gtest print a parameter as its rate instead of its raw bytes.
void PrintTo (const RecordDigest& c, std::ostream* out)
{
    *out << c.oversampledRate << " Hz";
}

// Covers only embedded to row; a row marked embedded without a record fails in the parameterized
// test's ASSERT_EQ.
TEST (CellCalibration, EveryEmbeddedRateHasARecordedDigest)
{
    for (int k = 0; k < embeddedCalibrationCount; ++k)
    {
        const double rate = embeddedCalibrations[k].oversampledRate;
        const auto recorded = std::find_if (std::begin (recordDigests), std::end (recordDigests),
                                            [rate] (const RecordDigest& c) { return c.oversampledRate == rate; });
        ASSERT_NE (recorded, std::end (recordDigests)) << rate;
        EXPECT_TRUE (recorded->embedded) << rate;
    }
}

class CellCalibrationAtARate : public testing::TestWithParam<RecordDigest>
{
};

// The run-time build of every rate, and for an embedded rate the record the
// build embedded beside it.
TEST_P (CellCalibrationAtARate, BuildsTheRecordItAlwaysBuiltAndEmbedsIt)
{
    const GainCell builder;
    CellCalibration built;
    builder.buildCalibration (GetParam().oversampledRate, built);
    // On a mismatch the newly built digest is printed in hex beside the expected one.
    EXPECT_EQ (recordDigest (built), GetParam().digest) << std::hex << "built 0x" << recordDigest (built);

    const CellCalibration* embedded = findEmbeddedCalibration (GetParam().oversampledRate);
    ASSERT_EQ (embedded != nullptr, GetParam().embedded);
    if (embedded != nullptr)
        EXPECT_TRUE (sameRecord (*embedded, built));
}

// Names truncate each rate to whole hertz, e.g. 176400Hz; the names stay unique because no two
// rates share an integer part.
INSTANTIATE_TEST_SUITE_P (Rates, CellCalibrationAtARate, testing::ValuesIn (recordDigests),
                          [] (const testing::TestParamInfo<RecordDigest>& info) {
                              return std::to_string (static_cast<int> (info.param.oversampledRate)) + "Hz";
                          });
