// The benchmark table's rows: each row's name, its stereo mode at a point of the
// programme, and the list of rows, whole or quick.

#include "tools/bench/BenchCase.h"

std::string BenchCase::name() const
{
    // The rate is truncated to an integer, so the label starts as "48000 512 ".
    const std::string head = std::to_string (static_cast<int> (rate)) + " " + std::to_string (block) + " ";
    // A switching row names no stereo mode and no Limit, since its mode alternates and it always
    // compresses.
    if (switching)
        return head + "switching Compress " + keyUseLabel (key);
    if (silence)
        return head + stereoModeLabel (stereoMode) + " Compress silence";
    // Bypassed takes precedence over Limit in the label.
    return head + stereoModeLabel (stereoMode) + " " + (bypassed ? "bypassed" : limit ? "Limit" : "Compress") + " " + keyUseLabel (key);
}

int BenchCase::stereoModeAt (size_t position) const
{
    if (! switching)
        return stereoMode;
    // Fifty milliseconds in samples: at 48000 the interval is 2400, so positions 0 to 2399 are
    // Stereo (0) and 2400 to 4799 Dual L/R (1).
    const auto interval = static_cast<size_t> (0.05 * rate);
    return (position / interval) % 2 == 0 ? 0 : 1;
}

std::vector<BenchCase> benchCases (bool quick)
{
    std::vector<BenchCase> cases;
    const std::vector<double> rates = quick ? std::vector<double> { 48000.0 } : std::vector<double> { 44100.0, 48000.0, 96000.0 };
    const std::vector<int> blocks = quick ? std::vector<int> { 512 } : std::vector<int> { 32, 512 };
    for (double rate : rates)
        for (int block : blocks)
        {
            // Three modes times Compress or Limit times three key uses gives 18 rows per rate and
            // block.
            for (int mode = 0; mode < 3; ++mode)
                for (bool limit : { false, true })
                    for (KeyUse key : { KeyUse::off, KeyUse::sections, KeyUse::external })
                        cases.push_back ({ rate, block, mode, limit, key, false, false, false });
            // Then a switching row and a bypassed row, plus a silence row only for blocks of 512:
            // a full run has 3 × 2 × 20 + 3 = 123 rows.
            cases.push_back ({ rate, block, 0, false, KeyUse::off, true, false, false });
            cases.push_back ({ rate, block, 0, false, KeyUse::off, false, true, false });
            if (block == 512)
                cases.push_back ({ rate, block, 0, false, KeyUse::off, false, false, true });
        }
    // A quick run has 21 rows at 48 kHz, and this adds one Stereo Compress row at 96 kHz for 22 in
    // all.
    if (quick)
        cases.push_back ({ 96000.0, 512, 0, false, KeyUse::off, false, false, false });
    return cases;
}
