// The accuracy of the engine's elementary functions (engine/ElementaryFunctions.h)
// and of the C library's, in ulps against MPFR's correctly rounded results,
// over the ranges the engine feeds each function: the largest error found
// over a million values spread across each range (evenly, or on a log scale).
//
//   kestrow-maths-accuracy [values per range]

#include "engine/ElementaryFunctions.h"
#include "tools/common/Noise.h"

#include <mpfr.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace
{
using MpfrFunction = int (*) (mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);

// |value - exact| in ulps of the correctly rounded result
double ulpsFromExact (double value, double x, MpfrFunction exact)
{
    mpfr_t argument, reference, difference;
    // MPFR works at 256 bits, far beyond a double's 53, so the reference and the difference carry
    // almost no error of their own.
    mpfr_inits2 (256, argument, reference, difference, static_cast<mpfr_ptr> (nullptr));
    mpfr_set_d (argument, x, MPFR_RNDN);
    exact (reference, argument, MPFR_RNDN);
    // The correctly rounded double whose ulp is the unit of the result.
    const double rounded = mpfr_get_d (reference, MPFR_RNDN);
    double ulps = 0.0;
    // When either value is infinite, a matching infinity counts as exact and anything else counts
    // as infinitely many ulps.
    if (std::isinf (rounded) || std::isinf (value))
        ulps = value == rounded ? 0.0 : std::numeric_limits<double>::infinity();
    else
    {
        mpfr_set_d (difference, value, MPFR_RNDN);
        // The subtraction is done at 256 bits, so the small error is not lost to cancellation in
        // double.
        mpfr_sub (difference, difference, reference, MPFR_RNDN);
        const double magnitude = std::fabs (rounded);
        // One ulp is the gap from |rounded| up to the next double; e.g. for 1.0 it is 2^-52.
        const double ulp = std::nextafter (magnitude, std::numeric_limits<double>::infinity()) - magnitude;
        ulps = std::fabs (mpfr_get_d (difference, MPFR_RNDN)) / ulp;
    }
    mpfr_clears (argument, reference, difference, static_cast<mpfr_ptr> (nullptr));
    return ulps;
}

// One function over one input range, with the engine's version, the C library's and MPFR's
// reference side by side.
struct Range
{
    const char* function;
    const char* feeds; // what in the engine reads it there
    double (*engine) (double);
    double (*library) (double);
    MpfrFunction exact;
    double low, high;
    // When true, values are spread evenly in the logarithm between low and high, which requires
    // both to be positive.
    bool logScale;
};

int mpfrExp10 (mpfr_ptr y, mpfr_srcptr x, mpfr_rnd_t rounding)
{
    return mpfr_exp10 (y, x, rounding);
}

// Several functions appear twice, once over the narrow range one part of the engine uses and once
// over a wider range or one nearer zero.
const Range ranges[] = {
    { "exp", "charging step, smoothing coefficients", elementary::exp, [] (double x) { return std::exp (x); }, mpfr_exp, -2.0, 1.0, false },
    { "exp", "whole range", elementary::exp, [] (double x) { return std::exp (x); }, mpfr_exp, -745.0, 709.0, false },
    { "expm1", "light in nepers, 0 to 60 dB", elementary::expm1, [] (double x) { return std::expm1 (x); }, mpfr_expm1, 0.0, 7.0, false },
    { "expm1", "near zero", elementary::expm1, [] (double x) { return std::expm1 (x); }, mpfr_expm1, 1e-12, 1e-2, true },
    { "log", "quality of the key bell", elementary::log, [] (double x) { return std::log (x); }, mpfr_log, 0.05, 20.0, true },
    { "log1p", "reachable conductance", elementary::log1p, [] (double x) { return std::log1p (x); }, mpfr_log1p, 1e-10, 1e4, true },
    { "log10", "element's 1 + G", elementary::log10, [] (double x) { return std::log10 (x); }, mpfr_log10, 1.0, 1e4, true },
    { "log10", "levels the tables read", elementary::log10, [] (double x) { return std::log10 (x); }, mpfr_log10, 1e-15, 1e3, true },
    { "log2", "key frequencies", elementary::log2, [] (double x) { return std::log2 (x); }, mpfr_log2, 5.0, 1e5, true },
    { "exp2", "key frequencies", elementary::exp2, [] (double x) { return std::exp2 (x); }, mpfr_exp2, 2.3, 16.7, false },
    { "exp10", "design gains, dB / 20 and dB / 40", elementary::exp10, [] (double x) { return std::pow (10.0, x); }, mpfrExp10, -2.0, 2.0, false },
    { "sin", "design w, 0 to pi", elementary::sin, [] (double x) { return std::sin (x); }, mpfr_sin, 0.0, 3.1415926, false },
    { "sin", "calibration sweep, i w", elementary::sin, [] (double x) { return std::sin (x); }, mpfr_sin, 0.0, 1e5, false },
    { "cos", "design w, 0 to pi", elementary::cos, [] (double x) { return std::cos (x); }, mpfr_cos, 0.0, 3.1415926, false },
    { "tan", "pre-warped w / 2, 0 to pi / 2", elementary::tan, [] (double x) { return std::tan (x); }, mpfr_tan, 1e-6, 1.55, true },
};
} // namespace

int main (int argc, char** argv)
{
    // atoi yields 0 for text that is not a number; then no values are tested and every worst
    // figure stays at 0.
    const int count = argc > 1 ? std::atoi (argv[1]) : 1000000;
    std::printf ("%-6s %-52s %10s %10s  %s\n", "", "range", "engine", "C library", "(max ulps; engine's worst at)");
    for (const Range& r : ranges)
    {
        // The same seed for every range, so each range draws the same sequence of u and runs can
        // be repeated.
        Noise noise (99);
        double worstEngine = 0.0, worstLibrary = 0.0, worstAt = r.low;
        for (int i = 0; i < count; ++i)
        {
            const double u = (double) noise.unit();
            // On a log scale x = low * (high / low)^u; e.g. low 1, high 1e4 and u 0.5 give 100,
            // where the even spread gives 5000.5.
            const double x = r.logScale ? r.low * std::pow (r.high / r.low, u) : r.low + (r.high - r.low) * u;
            const double engine = ulpsFromExact (r.engine (x), x, r.exact);
            // The strict comparison keeps the first x that reaches the worst error.
            if (engine > worstEngine)
                worstEngine = engine, worstAt = x;
            // Only the engine's worst argument is kept; the library's worst is tracked as a value
            // only.
            worstLibrary = std::fmax (worstLibrary, ulpsFromExact (r.library (x), x, r.exact));
        }
        char range[96];
        std::snprintf (range, sizeof range, "%g .. %g (%s)", r.low, r.high, r.feeds);
        // %.17g prints the worst argument with enough digits to rebuild that exact double.
        std::printf ("%-6s %-52s %10.3f %10.3f  %.17g\n", r.function, range, worstEngine, worstLibrary, worstAt);
    }
    return 0;
}
