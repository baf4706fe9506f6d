// The engine's elementary functions: within a few ulps of the C library over
// the ranges the engine feeds them, exact at the special values, the same bits
// at every vector width as the scalar call, and the same bits as recorded here
// (a digest per function over fixed inputs), so that another machine, system
// or compiler that gives other bits fails here first.

// The wider vectors are passed between functions compiled for the baseline
// here, where the compiler splits them; their calling convention does not
// matter inside this test.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "engine/ElementaryFunctions.h"
#include "tools/common/Noise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ios>
#include <iostream>
#include <limits>
#include <vector>

namespace
{
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

bool sameBits (double a, double b)
{
    return std::memcmp (&a, &b, sizeof a) == 0;
}

// How many units in the last place of reference value lies from it.
double ulpsApart (double value, double reference)
{
    if (value == reference)
        return 0.0;
    const double ulp = std::nextafter (std::fabs (reference), inf) - std::fabs (reference);
    return std::fabs (value - reference) / ulp;
}

template <typename V>
using Function = V (*) (V);

// One function with its vector forms and the C library's scalar one, the
// engine's range for it (spread evenly, or on a log scale), and its bound.
struct Case
{
    const char* name;
    double (*scalar) (double);
    Function<lanevectors::Doubles<2>> pair;
    Function<lanevectors::Doubles<4>> four;
    Function<lanevectors::Doubles<8>> eight;
    double (*library) (double);
    double low, high;
    bool logScale;
    double maxUlps;
    std::uint64_t digest;
};

#define KESTROW_FUNCTION(f) #f, elementary::f, elementary::f<lanevectors::Doubles<2>>, elementary::f<lanevectors::Doubles<4>>, \
                            elementary::f<lanevectors::Doubles<8>>
// (digests: FNV-1a over the results' bits, in input order)
const Case cases[] = {
    { KESTROW_FUNCTION (exp), [] (double x) { return std::exp (x); }, -745.0, 709.0, false, 1.5, 0xd11d9913b8f3752cu },
    { KESTROW_FUNCTION (expm1), [] (double x) { return std::expm1 (x); }, -40.0, 200.0, false, 2.5, 0x919b636f166a55b0u },
    { KESTROW_FUNCTION (log), [] (double x) { return std::log (x); }, 1e-300, 1e300, true, 1.5, 0x777e87e6f550127au },
    { KESTROW_FUNCTION (log10), [] (double x) { return std::log10 (x); }, 1e-300, 1e300, true, 2.0, 0x277df2d86b399389u },
    { KESTROW_FUNCTION (log1p), [] (double x) { return std::log1p (x); }, 1e-12, 1e12, true, 1.5, 0x58987bf8ff6989c1u },
    { KESTROW_FUNCTION (log2), [] (double x) { return std::log2 (x); }, 5.0, 1e6, true, 2.0, 0x5d8d720c869a9752u },
    { KESTROW_FUNCTION (exp2), [] (double x) { return std::exp2 (x); }, -30.0, 30.0, false, 1.5, 0x881c067e5f5a1d59u },
    { KESTROW_FUNCTION (exp10), [] (double x) { return std::pow (10.0, x); }, -3.0, 3.0, false, 1.5, 0x372142b198eb15bdu },
    { KESTROW_FUNCTION (sin), [] (double x) { return std::sin (x); }, -1e5, 1e5, false, 3.0, 0xfadf216ecc55a090u },
    { KESTROW_FUNCTION (cos), [] (double x) { return std::cos (x); }, -1e5, 1e5, false, 3.0, 0x12adb2e757f40accu },
    { KESTROW_FUNCTION (tan), [] (double x) { return std::tan (x); }, 0.0, 1.57, false, 3.5, 0x413cc5763d3dc0b5u },
};
#undef KESTROW_FUNCTION

// 4096 inputs across the case's range, made by arithmetic alone
std::vector<double> inputsOf (const Case& c)
{
    Noise noise (2024);
    std::vector<double> inputs;
    const double logLow = c.logScale ? elementary::log (c.low) : c.low;
    const double logHigh = c.logScale ? elementary::log (c.high) : c.high;
    for (int i = 0; i < 4096; ++i)
    {
        const double x = logLow + (logHigh - logLow) * (double) noise.unit();
        inputs.push_back (c.logScale ? elementary::exp (x) : x);
    }
    return inputs;
}

std::uint64_t digestOf (const std::vector<double>& values)
{
    std::uint64_t digest = 0xcbf29ce484222325u;
    for (double value : values)
        for (size_t k = 0; k < sizeof value; ++k)
        {
            digest ^= reinterpret_cast<const unsigned char*> (&value)[k];
            digest *= 0x100000001b3u;
        }
    return digest;
}

// Whether the C runtime's function is exact enough to hold the engine's to.
// The Windows build's runtime (msvcrt; under Wine, Wine's own) reduces large
// arguments of sin and cos less exactly than glibc: at 0x1.726cf9a6cp+16 its
// sin is 1127 ulps from glibc's correctly rounded value. There the engine's
// sin and cos are held by their recorded bits alone (GiveTheRecordedBits).
bool libraryHoldsTheEngineTo (const Case& c)
{
#if defined(_WIN32)
    return std::strcmp (c.name, "sin") != 0 && std::strcmp (c.name, "cos") != 0;
#else
    (void) c;
    return true;
#endif
}

// f's results for inputs, width at a time
template <typename V>
std::vector<double> byVectors (Function<V> f, const std::vector<double>& inputs)
{
    constexpr int width = lanevectors::widthOf<V>;
    std::vector<double> results (inputs.size());
    for (size_t i = 0; i + width <= inputs.size(); i += width)
        lanevectors::store (results.data() + i, f (lanevectors::load<V> (inputs.data() + i)));
    return results;
}
} // namespace

TEST (ElementaryFunctions, StayWithinTheirBoundOfTheLibraryOverTheEnginesRanges)
{
    for (const Case& c : cases)
    {
        if (! libraryHoldsTheEngineTo (c))
        {
            std::cout << c.name << " left out: this C runtime's is not exact enough for large arguments\n";
            continue;
        }
        double worst = 0.0, worstAt = 0.0;
        for (double x : inputsOf (c))
        {
            const double ulps = ulpsApart (c.scalar (x), c.library (x));
            if (ulps > worst)
                worst = ulps, worstAt = x;
        }
        EXPECT_LE (worst, c.maxUlps) << c.name << " at " << std::hexfloat << worstAt;
    }
}

TEST (ElementaryFunctions, EveryWidthGivesTheScalarBits)
{
    for (const Case& c : cases)
    {
        const std::vector<double> inputs = inputsOf (c);
        const std::vector<double> widths[] = { byVectors (c.pair, inputs), byVectors (c.four, inputs), byVectors (c.eight, inputs) };
        for (size_t i = 0; i < inputs.size(); ++i)
            for (const std::vector<double>& results : widths)
                ASSERT_TRUE (sameBits (results[i], c.scalar (inputs[i]))) << c.name << " at " << std::hexfloat << inputs[i];
    }
}

TEST (ElementaryFunctions, GiveTheRecordedBits)
{
    for (const Case& c : cases)
        EXPECT_EQ (digestOf (byVectors (c.pair, inputsOf (c))), c.digest) << c.name << std::hex << ": 0x" << digestOf (byVectors (c.pair, inputsOf (c)));
}

TEST (ElementaryFunctions, GiveExactResultsAtTheSpecialValues)
{
    struct Special
    {
        const char* name;
        double (*f) (double);
        double x, expected;
    };
    const Special specials[] = {
        { "exp", elementary::exp, 0.0, 1.0 },       { "exp", elementary::exp, -inf, 0.0 },
        { "exp", elementary::exp, inf, inf },       { "exp", elementary::exp, 710.0, inf },
        { "exp", elementary::exp, -746.0, 0.0 },    { "exp", elementary::exp, -745.0, 0x1p-1074 },
        { "exp", elementary::exp, notANumber, notANumber },       { "expm1", elementary::expm1, -0.0, -0.0 },
        { "expm1", elementary::expm1, 1e-300, 1e-300 }, { "expm1", elementary::expm1, -inf, -1.0 },
        { "expm1", elementary::expm1, inf, inf },   { "expm1", elementary::expm1, 709.78, 0x1.fe9ce5c4c52b4p+1023 },
        { "expm1", elementary::expm1, notANumber, notANumber },   { "log", elementary::log, 1.0, 0.0 },
        { "log", elementary::log, 0.0, -inf },      { "log", elementary::log, -1.0, notANumber },
        { "log", elementary::log, inf, inf },       { "log", elementary::log, 0x1p-1074, -0x1.74385446d71c3p+9 },
        { "log10", elementary::log10, 1e-310, -310.0 }, { "log10", elementary::log10, 1000.0, 3.0 },
        { "log10", elementary::log10, -0.0, -inf }, { "log10", elementary::log10, notANumber, notANumber },
        { "log1p", elementary::log1p, -0.0, -0.0 }, { "log1p", elementary::log1p, -1.0, -inf },
        { "log1p", elementary::log1p, -2.0, notANumber },  { "log1p", elementary::log1p, 1e-300, 1e-300 },
        { "log1p", elementary::log1p, inf, inf },   { "exp2", elementary::exp2, 10.0, 1024.0 },
        { "exp2", elementary::exp2, -1074.0, 0x1p-1074 }, { "exp2", elementary::exp2, 1024.0, inf },
        { "sin", elementary::sin, -0.0, -0.0 },     { "sin", elementary::sin, inf, notANumber },
        { "cos", elementary::cos, 0.0, 1.0 },       { "cos", elementary::cos, -inf, notANumber },
        { "tan", elementary::tan, -0.0, -0.0 },     { "tan", elementary::tan, notANumber, notANumber },
    };
    for (const Special& s : specials)
    {
        const double y = s.f (s.x);
        EXPECT_TRUE (std::isnan (s.expected) ? std::isnan (y) : sameBits (y, s.expected))
            << s.name << " (" << s.x << ") gives " << std::hexfloat << y << " against " << s.expected;
    }
}

// pow is exp (exponent log (base)): the rounding of the product grows with it,
// up to about an ulp for each unit of exponent log (base).
TEST (ElementaryFunctions, PowIsOneForAZeroExponentAndRaisesPositiveBases)
{
    EXPECT_EQ (elementary::pow (0.0, 0.0), 1.0);
    EXPECT_EQ (elementary::pow (inf, 0.0), 1.0);
    EXPECT_EQ (elementary::pow (0.0, 2.0), 0.0);
    EXPECT_EQ (elementary::pow (0.0, -1.0), inf);
    EXPECT_EQ (elementary::pow (1.0, 1e300), 1.0);
    for (double base : { 0.001, 0.5, 2.0, 10.0, 1e6 })
        for (double exponent : { -2.5, -1.0, 0.3, 1.0, 2.0, 3.7 })
            EXPECT_LE (ulpsApart (elementary::pow (base, exponent), std::pow (base, exponent)),
                       2.0 + std::fabs (exponent * std::log (base)))
                << base << " ^ " << exponent;
}

// The forms without special cases and clamps give the general functions' bits
// wherever their callers may use them: log10OfNormal on positive normal finite
// doubles, expInRange from -750 to 710 (and at both ends).
TEST (ElementaryFunctions, TheFormsWithoutSpecialCasesGiveTheGeneralBitsOnTheirRanges)
{
    struct Form
    {
        const char* name;
        double (*form) (double);
        double (*general) (double);
        double low, high;
        bool logScale;
    };
    const Form forms[] = {
        { "log10OfNormal", elementary::log10OfNormal, elementary::log10, 0x1p-1022, 0x1.fffffffffffffp+1023, true },
        { "expInRange", elementary::expInRange, elementary::exp, -750.0, 710.0, false },
    };
    for (const Form& f : forms)
    {
        Noise noise (2026);
        std::vector<double> inputs { f.low, f.high, 1.0 };
        const double low = f.logScale ? elementary::log (f.low) : f.low;
        const double high = f.logScale ? elementary::log (f.high) : f.high;
        for (int i = 0; i < 4096; ++i)
        {
            const double x = low + (high - low) * (double) noise.unit();
            inputs.push_back (std::clamp (f.logScale ? elementary::exp (x) : x, f.low, f.high));
        }
        for (double x : inputs)
            ASSERT_TRUE (sameBits (f.form (x), f.general (x))) << f.name << " at " << std::hexfloat << x;
    }
}
