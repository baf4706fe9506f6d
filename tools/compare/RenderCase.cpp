// The matrix's cases and their names.

#include "tools/compare/RenderCase.h"

namespace
{
// The leading hyphen is part of each label, and none gives an empty suffix.
const char* extraLabel (CaseExtra extra)
{
    switch (extra)
    {
        case CaseExtra::mixWithLevelMatch: return "-mix-match";
        case CaseExtra::keyListen: return "-listen";
        case CaseExtra::hushelBands: return "-hushel";
        case CaseExtra::none: break;
    }
    return "";
}
} // namespace

// Rate 44100, block 333, Mid/Side, Limit, the external key and the Hushel extra give
// "44100-333-MidSide-Limit-ext-key-hushel". The cast to int loses nothing, since every rate in the
// matrix is whole.
std::string RenderCase::name() const
{
    return std::to_string (static_cast<int> (rate)) + "-" + std::to_string (block) + "-" + stereoModeLabel (stereoMode)
           + (limit ? "-Limit-" : "-Compress-") + keyUseLabel (key) + extraLabel (extra);
}

// Each rate gives 18 plain cases (3 modes, 2 cells, 3 key uses) and 3 with an extra. 44.1 and 50
// kHz add 2 with blocks of 333 each, so the matrix has 109 cases, each with its own name.
std::vector<RenderCase> caseMatrix()
{
    constexpr int oddBlock = 333;
    std::vector<RenderCase> cases;
    for (double rate : { 44100.0, 48000.0, 50000.0, 96000.0, 192000.0 })
    {
        for (int mode = 0; mode < 3; ++mode)
            for (bool limit : { false, true })
                for (KeyUse key : { KeyUse::off, KeyUse::sections, KeyUse::external })
                    cases.push_back ({ rate, 512, mode, limit, key, CaseExtra::none });
        cases.push_back ({ rate, 512, 0, false, KeyUse::sections, CaseExtra::mixWithLevelMatch });
        cases.push_back ({ rate, 512, 2, false, KeyUse::external, CaseExtra::keyListen });
        cases.push_back ({ rate, 512, 1, true, KeyUse::off, CaseExtra::hushelBands });
        if (rate == 44100.0 || rate == 50000.0)
        {
            cases.push_back ({ rate, oddBlock, 0, false, KeyUse::sections, CaseExtra::none });
            cases.push_back ({ rate, oddBlock, 2, true, KeyUse::external, CaseExtra::hushelBands });
        }
    }
    return cases;
}
