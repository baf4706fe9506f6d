#pragma once

// What a light level means to the gain element's charging step
// (CellElement::Light), written once for vectors of any width: the total
// conductance the light would give, the part of it the fast conductance can
// reach before it saturates, the rest, and the reachable part in dB. Lanes
// are independent levels and the elementary functions give a lane the scalar
// call's bits, so every width gives one level's terms bit for bit.

#include "engine/ElementaryFunctions.h"

namespace lightterms
{
constexpr double nepersPerDb = 0.11512925464970229; // ln(10) / 20
constexpr double dbPerNeper = 8.685889638065035;    // 20 / ln(10)

template <typename V>
[[gnu::always_inline]] inline void terms (V lightDb, double inverseSaturation, V& excess, V& reachable, V& reachableDb) noexcept
{
    const V scaled = lightDb * nepersPerDb;
    const V total = elementary::expm1 (scaled > 0.0 ? scaled : lanevectors::broadcast<V> (0.0)); // no light (or NaN): 0
    reachable = total / (1.0 + total * inverseSaturation);
    excess = total - reachable;
    reachableDb = elementary::log1p (reachable) * dbPerNeper;
}
} // namespace lightterms
