#pragma once

// The text ID of each of the 43 parameters, written here once. The layout,
// the processor, the editor, the presets and the tools name them from here;
// the host, the saved state and the A/B slots know the parameters by these
// texts, so a text never changes. Listed in layout order, by section.
namespace parameterids
{
// The compressor's channels (the "2" twins are channel 2), the modes, mix and Level Match.
inline constexpr char reduction[] = "reduction";
inline constexpr char gain[] = "gain";
inline constexpr char mode[] = "mode";
inline constexpr char bypass[] = "bypass";
inline constexpr char stereo[] = "stereo";
inline constexpr char reduction2[] = "reduction2";
inline constexpr char gain2[] = "gain2";
inline constexpr char mode2[] = "mode2";
inline constexpr char meter[] = "meter";
inline constexpr char mix[] = "mix";
inline constexpr char match[] = "match";

// The key filter, the external key and Key Listen.
inline constexpr char scHz[] = "scHz";
inline constexpr char scSlope[] = "scSlope";
inline constexpr char emph[] = "emph";
inline constexpr char extKey[] = "extKey";
inline constexpr char extDb[] = "extDb";
inline constexpr char listen[] = "listen";
inline constexpr char lsOn[] = "lsOn";
inline constexpr char lsHz[] = "lsHz";
inline constexpr char lsDb[] = "lsDb";
inline constexpr char bellOn[] = "bellOn";
inline constexpr char bellHz[] = "bellHz";
inline constexpr char bellDb[] = "bellDb";
inline constexpr char bellQ[] = "bellQ";
inline constexpr char hsOn[] = "hsOn";
inline constexpr char hsHz[] = "hsHz";
inline constexpr char hsDb[] = "hsDb";
inline constexpr char lpOn[] = "lpOn";
inline constexpr char lpHz[] = "lpHz";
inline constexpr char lpSlope[] = "lpSlope";

// The Hushel section.
inline constexpr char huOn[] = "huOn";
inline constexpr char huHf[] = "huHf";
inline constexpr char huHfGain[] = "huHfGain";
inline constexpr char huMid[] = "huMid";
inline constexpr char huMidGain[] = "huMidGain";
inline constexpr char huHiQ[] = "huHiQ";
inline constexpr char huLf[] = "huLf";
inline constexpr char huLfGain[] = "huLfGain";
inline constexpr char huHp[] = "huHp";
inline constexpr char huLp[] = "huLp";
inline constexpr char huEqIn[] = "huEqIn";
inline constexpr char huFiltIn[] = "huFiltIn";
inline constexpr char huPhase[] = "huPhase";
} // namespace parameterids
