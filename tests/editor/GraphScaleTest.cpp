// The graph's arithmetic without a window: where frequencies, bins and levels sit,
// the key curve against the chain's own magnitude, and the key spectrum's peaks.
#include "editor/GraphScale.h"
#include "editor/KeyCurve.h"
#include "editor/KeySpectrum.h"
#include "engine/KeyFilterChain.h"
#include "tests/editor/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr double pi = 3.1415926535897932384626433832795;

// Lowest bin from 1 upward that binShown accepts at fs, or -1; bin 0 is never tried.
int firstShownBin (double fs)
{
    for (int k = 1; k < KeySpectrum::numBins; ++k)
        if (GraphScale::binShown (k, fs))
            return k;
    return -1;
}

// Highest bin that binShown accepts at fs, or -1.
int lastShownBin (double fs)
{
    for (int k = KeySpectrum::numBins - 1; k > 0; --k)
        if (GraphScale::binShown (k, fs))
            return k;
    return -1;
}

// A 12 dB bell at 1 kHz with Q 1, every other setting left at its default.
KeyFilterSettings bellAt1k()
{
    KeyFilterSettings s;
    s.bellOn = true;
    s.bellHz = 1000.0;
    s.bellDb = 12.0;
    s.bellQ = 1.0;
    return s;
}
} // namespace

TEST (GraphScale, FrequenciesSpreadLogarithmicallyFromTwentyHertzToTwentyKilohertz)
{
    EXPECT_FLOAT_EQ (GraphScale::frequencyFraction (20.0), 0.0f);
    EXPECT_FLOAT_EQ (GraphScale::frequencyFraction (20000.0), 1.0f);
    // The geometric mean of 20 Hz and 20 kHz, about 632 Hz, sits halfway on the log scale.
    EXPECT_FLOAT_EQ (GraphScale::frequencyFraction (std::sqrt (20.0 * 20000.0)), 0.5f);
}

TEST (GraphScale, SpectrumBinsShownDependOnTheSampleRate)
{
    EXPECT_EQ (firstShownBin (44100.0), 1);
    // With bins fs / 2048 wide, the last shown bin is the highest at or below 20 kHz: 928 × 44100
    // / 2048 ≈ 19983 Hz, 853 × 48000 / 2048 ≈ 19992 Hz.
    EXPECT_EQ (lastShownBin (44100.0), 928);
    EXPECT_EQ (firstShownBin (48000.0), 1);
    EXPECT_EQ (lastShownBin (48000.0), 853);
    // A rate of 0 is displayed as 48 kHz; any real rate passes through.
    EXPECT_EQ (GraphScale::displaySampleRate (0.0), 48000.0);
    EXPECT_EQ (GraphScale::displaySampleRate (96000.0), 96000.0);
}

TEST (GraphScale, LevelsOutsideTheRangesAreDrawnAtTheNearestEdge)
{
    struct Case
    {
        float db;
        float height;
    };
    // -90 dB and below sit at the bottom, -6 dB and above at the top, and -48 dB halfway between.
    for (const auto& c : { Case { -200.0f, 0.0f }, Case { -90.0f, 0.0f }, Case { -48.0f, 0.5f },
                           Case { -6.0f, 1.0f }, Case { 10.0f, 1.0f } })
        EXPECT_FLOAT_EQ (GraphScale::spectrumHeight (c.db), c.height) << c.db;

    // curveLevel takes a linear magnitude: unity is 0, silence clamps to -1, 1000 (60 dB) clamps
    // to 1, and 12 dB maps to 0.5.
    EXPECT_FLOAT_EQ (GraphScale::curveLevel (1.0), 0.0f);
    EXPECT_FLOAT_EQ (GraphScale::curveLevel (0.0), -1.0f);
    EXPECT_FLOAT_EQ (GraphScale::curveLevel (1000.0), 1.0f);
    EXPECT_NEAR (GraphScale::curveLevel (std::pow (10.0, 12.0 / 20.0)), 0.5f, 1e-6f);
}

TEST (KeyCurve, PointsAreTheChainsMagnitudeAtLogarithmicFrequencies)
{
    auto s = bellAt1k();
    s.highPassHz = 120.0;
    s.highPassSlope = 24;
    s.emphasisDb = 6.0;

    KeyCurve curve;
    // update returns true when it computed the curve.
    ASSERT_TRUE (curve.update (s, 44100.0));

    KeyFilterChain chain;
    chain.prepare (44100.0, 64);
    chain.setSettings (s, false);
    // Each point must equal, exactly, the chain's magnitude at that point's frequency passed
    // through curveLevel.
    for (int l = 0; l < KeyCurve::numPoints; ++l)
        EXPECT_EQ (curve.levels()[(size_t) l], GraphScale::curveLevel (chain.magnitudeAt (KeyCurve::pointFrequency (l))))
            << l;

    // Point 0 is 20 Hz and point 200 is 20 kHz.
    EXPECT_DOUBLE_EQ (KeyCurve::pointFrequency (0), 20.0);
    EXPECT_NEAR (KeyCurve::pointFrequency (200), 20000.0, 1e-9);
}

TEST (KeyCurve, IsFlatWithEverythingOff)
{
    KeyCurve curve;
    curve.update (KeyFilterSettings {}, 48000.0);
    for (const float level : curve.levels())
        EXPECT_EQ (level, 0.0f);
}

TEST (KeyCurve, ABellOfTwelveDecibelsPeaksHalfWayUpAtOneKilohertz)
{
    KeyCurve curve;
    curve.update (bellAt1k(), 48000.0);
    const auto& levels = curve.levels();
    const auto peak = std::max_element (levels.begin(), levels.end());
    // The peak reads 0.5 (12 dB) within tolerance at a point within 30 Hz of 1 kHz, since the
    // points sample discrete frequencies.
    EXPECT_NEAR (*peak, 0.5f, 0.002f);
    EXPECT_NEAR (KeyCurve::pointFrequency ((int) (peak - levels.begin())), 1000.0, 30.0);
}

TEST (KeyCurve, IsRecomputedOnlyWhenTheSettingsOrTheRateChange)
{
    KeyCurve curve;
    // true on the first call and whenever the rate or any setting differs from the previous call,
    // false when both repeat.
    EXPECT_TRUE (curve.update (bellAt1k(), 48000.0));
    EXPECT_FALSE (curve.update (bellAt1k(), 48000.0));
    EXPECT_TRUE (curve.update (bellAt1k(), 44100.0));

    auto louder = bellAt1k();
    louder.bellDb = 13.0;
    EXPECT_TRUE (curve.update (louder, 44100.0));
    EXPECT_FALSE (curve.update (louder, 44100.0));
}

TEST (KeyCurve, SettingsComeFromTheKeyParametersWithoutTheExternalKey)
{
    VantorProcessor processor;
    using editortest::setReal;
    // scHz 15 maps to a highPassHz of 0 (off) while 20 passes as 20; scSlope 2 maps to 24 and
    // lpSlope 0 to 6.
    setReal (processor, "scHz", 15.0f);
    setReal (processor, "scSlope", 2.0f);
    setReal (processor, "lpOn", 1.0f);
    setReal (processor, "lpSlope", 0.0f);
    setReal (processor, "bellOn", 1.0f);
    setReal (processor, "bellDb", -7.5f);
    setReal (processor, "emph", 9.0f);
    // The external key is switched on, yet the settings report externalKey false.
    setReal (processor, "extKey", 1.0f);

    auto s = KeyCurve::settingsFrom (processor);
    EXPECT_EQ (s.highPassHz, 0.0);
    EXPECT_EQ (s.highPassSlope, 24);
    EXPECT_TRUE (s.lowPassOn);
    EXPECT_EQ (s.lowPassSlope, 6);
    EXPECT_TRUE (s.bellOn);
    EXPECT_FLOAT_EQ ((float) s.bellDb, -7.5f);
    EXPECT_FLOAT_EQ ((float) s.emphasisDb, 9.0f);
    EXPECT_FALSE (s.externalKey);
    EXPECT_FALSE (s.lowShelfOn);

    setReal (processor, "scHz", 20.0f);
    EXPECT_NEAR (KeyCurve::settingsFrom (processor).highPassHz, 20.0, 0.01);
}

// A full-scale sine on bin 100, its newest 2048 samples spanning the wrap of the key ring.
TEST (KeySpectrum, AFullScaleSinePeaksAtZeroDecibelsInItsBinAndFallsAwayWhenSilent)
{
    // The scope is a ring masked with scopeSize - 1; the fftSize newest samples end at writeIndex
    // 1000, so they wrap past its end.
    std::vector<float> scope (KeySpectrum::scopeSize, 0.0f);
    const int writeIndex = 1000;
    for (int i = 0; i < KeySpectrum::fftSize; ++i)
        scope[(size_t) ((writeIndex - KeySpectrum::fftSize + i) & (KeySpectrum::scopeSize - 1))] =
            (float) std::sin (2.0 * pi * 100.0 * i / KeySpectrum::fftSize);

    juce::dsp::FFT fft (KeySpectrum::fftOrder);
    std::vector<float> work (2 * KeySpectrum::fftSize, 0.0f);
    // Levels start at initialDb.
    std::vector<float> levels (KeySpectrum::numBins, KeySpectrum::initialDb);
    KeySpectrum::update (scope.data(), writeIndex, fft, work.data(), levels.data());

    // Bin 100 holds exactly 100 cycles of the window and reads 0 dB; bin 99 reads about -6 dB, bin
    // 110 lies below -80 dB, and bin 100 is the maximum.
    EXPECT_NEAR (levels[100], 0.0f, 0.05f);
    EXPECT_NEAR (levels[99], -6.0f, 0.1f);
    EXPECT_LT (levels[110], -80.0f);
    EXPECT_EQ (std::max_element (levels.begin(), levels.end()) - levels.begin(), 100);

    const auto before = levels;
    std::fill (scope.begin(), scope.end(), 0.0f);
    // After the signal goes silent, every bin falls by exactly 1.2 dB in one update rather than
    // dropping to silence.
    KeySpectrum::update (scope.data(), writeIndex, fft, work.data(), levels.data());
    for (const int k : { 1, 99, 100, 500 })
        EXPECT_FLOAT_EQ (levels[(size_t) k], before[(size_t) k] - 1.2f) << k;
}

TEST (GraphScale, SpectrumPointsFollowEveryShownBin)
{
    std::vector<float> levels (KeySpectrum::numBins, -200.0f);
    levels[100] = -48.0f;
    // An arbitrary graph rectangle.
    const juce::Rectangle<float> rect (30.0f, 486.0f, 667.0f, 103.0f);
    std::vector<juce::Point<float>> points;
    GraphScale::spectrumPoints (levels.data(), 48000.0, rect, points);

    // One point per shown bin: bins 1 to 853 at 48 kHz.
    ASSERT_EQ (points.size(), 853u);
    // The first point is bin 1, at 48000 / 2048 Hz.
    EXPECT_FLOAT_EQ (points.front().x, rect.getX() + rect.getWidth() * GraphScale::frequencyFraction (48000.0 / 2048));
    // Points start at bin 1, so points[99] is bin 100: at -48 dB it sits mid-height, while bin 99
    // at -200 dB sits on the bottom edge.
    EXPECT_FLOAT_EQ (points[99].y, rect.getCentreY());
    EXPECT_FLOAT_EQ (points[98].y, rect.getBottom());
    // x rises strictly from point to point.
    for (size_t i = 1; i < points.size(); ++i)
        EXPECT_GT (points[i].x, points[i - 1].x) << i;
}
