#pragma once

// The periodic steady state of one part of the gain cell's element, as the
// calibration searches it: Aitken extrapolation inside a bracket [0, top],
// starting from a previous result, one period at a time. The caller runs a
// period from nextStart() and hands the state at its end to periodEnded()
// until done(); result() is then the steady state. Internal to the calibration.

#include <algorithm>
#include <cmath>

namespace cellcalibration
{
class SteadyStateSearch
{
public:
    SteadyStateSearch() = default;
    SteadyStateSearch (double previous, double top) : upper (top), p (std::min (top, std::max (0.0, previous))) {}

    bool done() const { return finished; }
    double result() const { return p; }
    double nextStart() const { return checking ? p : e; }

    // Whether the next period checks an extrapolated state (a check that
    // passes makes that state the result).
    bool checksExtrapolated() const { return checking && iteration > 0; }

    void periodEnded (double end)
    {
        if (checking)
        {
            e = end;
            if (e > p)
                lower = p;
            else
                upper = p;
            finished = std::fabs (e - p) < (p + 1.0) * 1e-9;
            checking = false;
            return;
        }
        const double h = end;
        if (h > e)
            lower = std::max (e, lower);
        else
            upper = std::min (e, upper);

        const double v = h - 2.0 * e + p;
        double next = std::fabs (v) > 1e-300 ? p - (e - p) * (e - p) / v : e;
        if (! (next > lower && next < upper))
            next = (upper + lower) / 2.0;
        p = next;
        checking = true;
        finished = ++iteration == maxIterations;
    }

private:
    static constexpr int maxIterations = 20;
    double lower = 0.0;
    double upper = 0.0;
    double p = 0.0; // the state the search stands at
    double e = 0.0; // the state one period after p
    int iteration = 0;
    bool checking = true; // the next period runs from p, else it continues from e
    bool finished = false;
};
} // namespace cellcalibration
